#include "tessel/model/WorkFileMessage.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "pdfio/Document.h"
#include "pdfio/Error.h"
#include "pdfio/Stack.h"
#include "platform/InputFile.h"
#include "tessel/model/WorkFile.h"

namespace tessel {
namespace {

// True when the file's trailer has an /Encrypt entry. Only the structure is
// read, not the security handler, so a file whose password we do not have
// is still recognised.
bool IsEncryptedPdf(const std::string& path) {
  PDFIO::Stream* file = PDFIO::Stream::OpenFile(path.c_str(), 0);
  if (!file) return false;
  auto document = std::make_unique<PDFIO::Document>();
  document->fileStream = file;
  file->SetBuffer(nullptr, 16384);
  const int depth = PDFIO::StackCount();
  try {
    document->ReadStructure();
    PDFIO::Object encrypt;
    const PDFIO::Object& trailer = document->Trailer();
    if (trailer.Type() == PDFOBJ_DICT) trailer.Lookup(encrypt, PDFIO::Atom(PDFIO::NameId::kEncrypt));
    return !encrypt.IsNull();
  } catch (PDFIO_ERROR_CODE) {
    PDFIO::PopTo(depth);
    return false;
  }
}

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

}  // namespace

std::string WorkFileFailureReason(const std::string& path, int code) {
  if (::access(path.c_str(), F_OK) != 0) return platform::OpenFailureReason(errno);
  if (std::string reason = platform::NotAFileReason(path); !reason.empty()) return reason;
  if (::access(path.c_str(), R_OK) != 0) return platform::OpenFailureReason(errno);
  if (code == PDFIO_ERR_NO_TRIM_INFO) return "it has no trim information: convert it with /findtrim";
  if (code == PDFIO_ERR_NAME_TOO_LONG)
    return "it holds a name longer than 127 bytes, the most a PDF reader takes: convert it again";
  if (IsEncryptedPdf(path)) return "it is encrypted; decrypt it first";
  if (std::string reason = DamagedPageReason(path); !reason.empty()) return reason;
  return PDFIO::ErrorText(static_cast<PDFIO_ERROR_CODE>(code));
}

std::string NotAddedLine(const std::string& path, int code) {
  return path + ": " + WorkFileFailureReason(path, code);
}

std::string WorkFileFailureMessage(const std::string& path, int code) {
  return "The work file \"" + path + "\" cannot be opened: " + WorkFileFailureReason(path, code) + ".";
}

DamagedPageError::DamagedPageError(const std::string& path, int page, int code)
    : std::runtime_error("page " + std::to_string(page) + " of the work file \"" + path + "\" " + IsDamaged(code)) {}

}  // namespace tessel
