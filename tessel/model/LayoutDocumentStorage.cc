// Opening, saving and closing a layout document, and the process-wide list
// of open documents.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/InputFile.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/model/UiSink.h"
#include "tessel/model/WorkFileMessage.h"

namespace tessel {
namespace {

// The largest layout document read: a document of thousands of placed
// pages stays far below it.
constexpr std::uint64_t kMaxLayoutDocumentBytes = 256 << 20;

std::vector<CDocumentTESSEL*>& OpenList() {
  static std::vector<CDocumentTESSEL*> documents;
  return documents;
}

std::string StorageText(const char* section, int id) {
  const char* text = CatalogText(section, id);
  return text ? text : "";
}

const char* Argument(const std::string& text) { return text.c_str(); }
int Argument(int number) { return number; }

// A catalog text's printf conversions (the catalog admits only those its
// built-in text has) filled with the values, in the built-in text's order;
// a text may leave out trailing values.
template <typename... Values>
std::string FormatCatalog(const char* section, int id, const Values&... values) {
  const std::string format = StorageText(section, id);
  const int size = std::snprintf(nullptr, 0, format.c_str(), Argument(values)...);
  if (size < 0) return format;
  std::string out(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(out.data(), out.size(), format.c_str(), Argument(values)...);
  out.resize(static_cast<std::size_t>(size));
  return out;
}

// The document is whole, but a work file it names is not what it was when
// the document was saved: say which file and what is wrong with it, and
// how to get the document back, not that the document is damaged.
std::string WorkFileFaultMessage(const CPageLayoutSet::WorkFileFault& fault, const std::string& document) {
  std::string message;
  if (fault.page > 0) {
    const int count = static_cast<int>(std::min<std::size_t>(fault.pageCount, INT_MAX));
    message = count == 1 ? FormatCatalog("LayoutDoc", 5, fault.path, fault.page, document)
                         : FormatCatalog("LayoutDoc", 6, fault.path, fault.page, document, count);
  } else {
    message = FormatCatalog("LayoutDoc", 4, fault.path, document, WorkFileFailureReason(fault.path, fault.openCode));
  }
  return message + "\n" + StorageText("LayoutDoc", 7);
}

// The path a file is known by whether or not it exists yet; two names of
// one file (links, "..") compare equal.
std::filesystem::path CanonicalTarget(const std::string& path) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::absolute(path, error).lexically_normal() : canonical;
}

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

const std::vector<CDocumentTESSEL*>& CDocumentTESSEL::GetOpenDocuments() { return OpenList(); }

void CDocumentTESSEL::RegisterOpen() {
  std::vector<CDocumentTESSEL*>& list = OpenList();
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void CDocumentTESSEL::UnregisterOpen() { std::erase(OpenList(), this); }

void CDocumentTESSEL::Serialize(bool loading, CKeywordReader& reader, const std::string& path) {
  if (loading) set_.Read(reader, path);
}

bool CDocumentTESSEL::OnOpenDocument(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, &std::fclose);
  try {
    file.reset(platform::OpenInputFile(path, "layout document", kMaxLayoutDocumentBytes));
  } catch (const platform::InputFileError& e) {
    sink_.Beep();
    sink_.ReportFileError(path, e.what());
    return false;
  }
  try {
    CKeywordReader reader;
    reader.OpenFile(file.get());
    Serialize(true, reader, path);
  } catch (const std::system_error& e) {
    sink_.Beep();
    sink_.ReportFileError(path, "Cannot read the layout document \"" + path + "\": " + platform::WriteFailureReason(e));
    return false;
  }
  if (set_.errorLine > 0) {
    std::string message;
    if (set_.workFileFault) {
      message = WorkFileFaultMessage(*set_.workFileFault, path);
    } else {
      message = FormatCatalog("LayoutDoc", 2, path, set_.errorLine);
      if (!set_.errorDetail.empty()) message += "\n" + set_.errorDetail;
    }
    ShowError(message);
    return false;
  }
  AddJobTabs();
  pathName_ = path;
  SetTitle(FileNameOf(path));
  MarkSaved();
  RegisterOpen();
  return true;
}

bool CDocumentTESSEL::OnSaveDocument(const std::string& path) {
  // Another window's document would be overwritten under it.
  const std::filesystem::path target = CanonicalTarget(path);
  for (const CDocumentTESSEL* other : OpenList()) {
    if (other == this || other->pathName_.empty() || CanonicalTarget(other->pathName_) != target) continue;
    ShowError(FormatCatalog("LayoutDoc", 1, path));
    return false;
  }
  int leftOut = 0;
  try {
    std::string text;
    set_.Write(text, &leftOut);
    platform::WriteFileAtomically(path, text);
  } catch (const std::exception& e) {
    sink_.ReportFileError(path, std::string("Cannot save the layout document \"") + path + "\": " + platform::WriteFailureReason(e));
    return false;
  }
  if (leftOut > 0)
    sink_.Warning(std::to_string(leftOut) + (leftOut == 1 ? " element was" : " elements were") + " left out of \"" +
                  path +
                  "\": the work file it shows is no longer part of the document, or there is no layout to hold it.");
  set_.fileName = FileNameOf(path);
  set_.documentPath = path;
  pathName_ = path;
  SetTitle(FileNameOf(path));
  MarkSaved();
  return true;
}

void CDocumentTESSEL::OnCloseDocument() {
  UnregisterOpen();
  if (!OpenList().empty()) return;
  sink_.UpdatePlacerBar();
  sink_.SetNoActiveView();
}

}  // namespace tessel
