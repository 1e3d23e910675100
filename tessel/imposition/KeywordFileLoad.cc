/*
 * Opens a keyword file within a size limit, hands a reader on it to the caller's read function,
 * and turns a failure into a KeywordFileFailure carrying the user's message.
 * ReportKeywordFileFailure then shows a syntax failure in a message box, and any other failure as
 * a beep and a file error report.
 */
#include "tessel/imposition/KeywordFileLoad.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include "platform/InputFile.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/model/UiSink.h"

namespace tessel {

namespace {

// printf's %s and %d filled from a catalog text, which a translation may
// have reworded but not re-typed (the catalog refuses other conversions).
std::string SyntaxMessage(const std::string& format, const std::string& path, int line) {
  // With no buffer and size 0, snprintf only measures the filled text; a negative result (a format
  // it cannot use) leaves the catalog text as it stands.
  const int size = std::snprintf(nullptr, 0, format.c_str(), path.c_str(), line);
  if (size < 0) return format;
  std::string out(std::size_t(size) + 1, '\0');
  std::snprintf(out.data(), out.size(), format.c_str(), path.c_str(), line);
  out.resize(std::size_t(size));
  return out;
}

}  // namespace

const char* CatalogTextOr(const char* section, int id, const char* builtIn) {
  const char* text = CatalogText(section, id);
  return text ? text : builtIn;
}

std::optional<KeywordFileFailure> LoadKeywordFile(const std::filesystem::path& path, const char* kind,
                                                  const std::string& syntaxFormat,
                                                  const std::function<void(CKeywordReader&)>& read) {
  // The fclose deleter closes the file on every return below, the failures included; while it
  // stays null nothing is closed.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, &std::fclose);
  try {
    file.reset(platform::OpenInputFile(path, kind, kMaxKeywordFileBytes));
  } catch (const platform::InputFileError& e) {
    return KeywordFileFailure{false, e.what()};
  }
  try {
    CKeywordReader reader;
    reader.OpenFile(file.get());
    read(reader);
  } catch (const KeywordSyntaxError& e) {
    std::string message = SyntaxMessage(syntaxFormat, path.string(), e.line);
    if (!e.detail.empty()) message += ": " + e.detail;
    return KeywordFileFailure{true, message};
  } catch (const std::system_error& e) {
    return KeywordFileFailure{false,
                              std::string("Cannot read the ") + kind + " \"" + path.string() + "\": " + e.what()};
  }
  return std::nullopt;
}

void ReportKeywordFileFailure(const std::filesystem::path& path, const KeywordFileFailure& failure, UiSink& sink) {
  if (failure.syntax) {
    sink.ShowMessage(CatalogTextOr("MessageBox", 501, "Error"), failure.message, CatalogTextOr("MessageBox", 3, "OK"),
                     1, 1, 4);
  } else {
    sink.Beep();
    sink.ReportFileError(path, failure.message);
  }
}

}  // namespace tessel
