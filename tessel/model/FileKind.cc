#include "tessel/model/FileKind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string_view>

#include "pdfio/Document.h"
#include "pdfio/Error.h"
#include "pdfio/Limits.h"
#include "pdfio/Stack.h"

namespace tessel {
namespace {

// The first bytes of the file, as many as the PDF reader searches for its
// header; empty when it cannot be read.
std::string Head(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string head(PDFIO::kHeaderWindow, '\0');
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  head.resize(got);
  return head;
}

std::string Lowercase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool IsEps(std::string_view head) {
  // The DOS binary header of an EPS file with a preview picture.
  if (head.size() >= 4 && head.substr(0, 4) == "\xC5\xD0\xD3\xC6") return true;
  const std::string_view firstLine = head.substr(0, head.find_first_of("\r\n"));
  return firstLine.starts_with("%!PS-Adobe-") && firstLine.find(" EPSF-") != std::string_view::npos;
}

// The kind of a file with a PDF header: its cross-reference data and
// trailer read, its objects not.
FileKind PdfKind(const std::string& path) {
  PDFIO::Stream* file = PDFIO::Stream::OpenFile(path.c_str(), 0);
  if (!file) return FileKind::kDamagedPdf;
  auto document = std::make_unique<PDFIO::Document>();
  document->fileStream = file;
  file->SetBuffer(nullptr, 16384);
  const int depth = PDFIO::StackCount();
  try {
    document->ReadStructure();
    // Only the structure is read, not the security handler: a file whose
    // password we do not have is still recognised.
    PDFIO::Object encrypt;
    const PDFIO::Object& trailer = document->Trailer();
    if (trailer.Type() == PDFOBJ_DICT) trailer.Lookup(encrypt, PDFIO::Atom(PDFIO::NameId::kEncrypt));
    if (!encrypt.IsNull()) return FileKind::kEncrypted;
    return document->HasWorkFileStamp() ? FileKind::kWorkFile : FileKind::kPdf;
  } catch (PDFIO_ERROR_CODE) {
    PDFIO::PopTo(depth);
    return FileKind::kDamagedPdf;
  }
}

}  // namespace

FileKind ClassifyFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0)
    return FileKind::kUnreadable;
  if (st.st_size == 0) return FileKind::kEmpty;
  const std::string head = Head(path);
  if (IsEps(head)) return FileKind::kEps;
  if (head.starts_with("%!")) return FileKind::kPostScript;
  if (head.find("%PDF-") != std::string::npos) return PdfKind(path);
  // A PostScript program needs no "%!" line: the converter runs whatever
  // is no PDF as PostScript. The name says what the operator took it for.
  const std::string extension = Lowercase(std::filesystem::path(path).extension().string());
  if (extension == ".eps" || extension == ".epsf") return FileKind::kEps;
  if (extension == ".ps" || extension == ".prn") return FileKind::kPostScript;
  return FileKind::kOther;
}

bool IsNoWorkFile(FileKind kind) {
  switch (kind) {
    case FileKind::kEmpty:
    case FileKind::kPostScript:
    case FileKind::kEps:
    case FileKind::kOther:
    case FileKind::kPdf: return true;
    case FileKind::kUnreadable:
    case FileKind::kDamagedPdf:
    case FileKind::kEncrypted:
    case FileKind::kWorkFile: return false;
  }
  return false;
}

}  // namespace tessel
