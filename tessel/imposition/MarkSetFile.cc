#include "tessel/imposition/MarkSetFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform/AtomicFile.h"
#include "tessel/imposition/MarkList.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/PathUtils.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/model/UiSink.h"

namespace tessel {

namespace {

const char* TextOr(std::string_view section, int id, const char* builtIn) {
  const char* text = CatalogText(section, id);
  return text ? text : builtIn;
}

// printf's %s and %d filled from a catalog text, which a translation may
// have reworded but not re-typed (the catalog refuses other conversions).
std::string SyntaxMessage(const std::string& path, int line) {
  const std::string format = TextOr("MarkSettings", 1, "Syntax error in the mark file \"%s\" at line %d");
  const int size = std::snprintf(nullptr, 0, format.c_str(), path.c_str(), line);
  if (size < 0) return format;
  std::string out(std::size_t(size) + 1, '\0');
  std::snprintf(out.data(), out.size(), format.c_str(), path.c_str(), line);
  out.resize(std::size_t(size));
  return out;
}

struct LoadFailure {
  bool syntax = false;
  std::string message;
};

// Reads into a list of its own; `marks` takes it only when all of it read.
std::optional<LoadFailure> Load(const std::filesystem::path& path, TemplateSheet* sheet, SheetMarkList& marks) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return LoadFailure{false, "Cannot open the mark file \"" + path.string() + "\": " + std::strerror(errno)};
  SheetMarkList read;
  try {
    CKeywordReader reader;
    reader.OpenFile(file.get());
    ReadMarkList(reader, read, sheet);
  } catch (const KeywordSyntaxError& e) {
    return LoadFailure{true, SyntaxMessage(path.string(), e.line)};
  } catch (const std::system_error& e) {
    return LoadFailure{false, "Cannot read the mark file \"" + path.string() + "\": " + e.what()};
  }
  marks = std::move(read);
  return std::nullopt;
}

}  // namespace

std::filesystem::path MarkSetFolder() { return GetMarksFolder(); }

void SaveMarkSetFile(const std::filesystem::path& path, const SheetMarkList& marks) {
  std::string text;
  WriteMarkList(text, marks);
  platform::WriteFileAtomically(path, text);
}

std::optional<std::string> LoadMarkSetFile(const std::filesystem::path& path, TemplateSheet* sheet,
                                           SheetMarkList& marks) {
  if (auto failure = Load(path, sheet, marks)) return failure->message;
  return std::nullopt;
}

bool LoadMarkSetFile(const std::filesystem::path& path, TemplateSheet* sheet, SheetMarkList& marks, UiSink& sink) {
  const auto failure = Load(path, sheet, marks);
  if (!failure) return true;
  if (failure->syntax) {
    sink.ShowMessage(TextOr("MessageBox", 501, "Error"), failure->message, TextOr("MessageBox", 3, "OK"), 1, 1, 4);
  } else {
    sink.Beep();
    sink.ReportFileError(path, failure->message);
  }
  return false;
}

}  // namespace tessel
