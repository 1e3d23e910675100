#include "tessel/model/WorkFileMessage.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "pdfio/Error.h"
#include "platform/InputFile.h"
#include "tessel/model/FileKind.h"
#include "tessel/model/WorkFile.h"

namespace tessel {
namespace {

// "is damaged (<what>)", said of a page that failed with `code`.
std::string IsDamaged(int code) {
  return std::string("is damaged (") + PDFIO::ErrorText(static_cast<PDFIO_ERROR_CODE>(code)) + ")";
}

// "its page N is damaged (<what>)" when the work file fails to load in
// one of its pages; empty otherwise. The file is loaded once more for it
// (a failure is rare, and the caller may have read only its summary).
std::string DamagedPageReason(const std::string& path) {
  CWorkFile file;
  const int code = file.Open(CWorkFile::kCloseAfterReading, path);
  if (code == 0 || file.failedPage == 0) return {};
  return "its page " + std::to_string(file.failedPage) + " " + IsDamaged(code);
}

// The reason for a file of that kind; the file is known to be there and
// readable.
std::string KindReason(const std::string& path, int code, FileKind kind) {
  const char* error = PDFIO::ErrorText(static_cast<PDFIO_ERROR_CODE>(code));
  switch (kind) {
    case FileKind::kEmpty: return "the file is empty";
    case FileKind::kPostScript: return "it is a PostScript file: convert it with q5 first";
    case FileKind::kEps: return "it is an EPS file: convert it with q5 first";
    case FileKind::kOther: return "it is neither a PDF nor a PostScript file";
    case FileKind::kPdf: return "it is a PDF file, not a work file: convert it with q5 first";
    case FileKind::kDamagedPdf: return std::string("it is a damaged PDF file (") + error + ")";
    case FileKind::kEncrypted: return "it is encrypted; decrypt it first";
    case FileKind::kUnreadable: return error;
    case FileKind::kWorkFile: break;
  }
  if (std::string reason = DamagedPageReason(path); !reason.empty()) return reason;
  return std::string("it is a damaged work file (") + error + ")";
}

std::string Reason(const std::string& path, int code, FileKind kind) {
  if (::access(path.c_str(), F_OK) != 0) return platform::OpenFailureReason(errno);
  if (std::string reason = platform::NotAFileReason(path); !reason.empty()) return reason;
  if (::access(path.c_str(), R_OK) != 0) return platform::OpenFailureReason(errno);
  if (code == PDFIO_ERR_NO_TRIM_INFO) return "it has no trim information: convert it with /findtrim";
  if (code == PDFIO_ERR_NAME_TOO_LONG)
    return "it holds a name longer than 127 bytes, the most a PDF reader takes: convert it again";
  return KindReason(path, code, kind);
}

}  // namespace

std::string WorkFileFailureReason(const std::string& path, int code) {
  return Reason(path, code, ClassifyFile(path));
}

NotAddedFile NotAdded(const std::string& path, int code) {
  const FileKind kind = ClassifyFile(path);
  return {path, Reason(path, code, kind), IsNoWorkFile(kind)};
}

std::string WorkFileFailureMessage(const std::string& path, int code) {
  return "The work file \"" + path + "\" cannot be opened: " + WorkFileFailureReason(path, code) + ".";
}

DamagedPageError::DamagedPageError(const std::string& path, int page, int code)
    : std::runtime_error("page " + std::to_string(page) + " of the work file \"" + path + "\" " + IsDamaged(code)) {}

}  // namespace tessel
