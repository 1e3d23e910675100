// Helpers of the tests that read whole documents: files written at test
// time, stream data read through a document, qpdf's view of the same data.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "pdfio/Document.h"
#include "pdfio/Object.h"
#include "pdfio/Stream.h"
#include "pdfio/tests/FilterTestSupport.h"

namespace filter_test {

inline std::string ReadText(PDFIO::Stream* stream) {
  std::unique_ptr<PDFIO::Stream> owned(stream);
  std::string out;
  char chunk[4096];
  for (;;) {
    const std::int64_t n = owned->Read(chunk, sizeof chunk);
    if (n <= 0) break;
    out.append(chunk, std::size_t(n));
  }
  return out;
}

// The data of stream object `number`, decoded (or raw but decrypted).
inline std::string StreamData(PDFIO::Document* doc, int number, int decode = 1) {
  PDFIO::Object ref = PDFIO::Object::Ref(number, 0, doc);
  return ReadText(PDFIO::Object::OpenStream(ref, decode));
}

// The PDFIO error that `f` raises, or 0.
template <class F>
int ErrorOf(F&& f) {
  try {
    f();
  } catch (PDFIO_ERROR_CODE code) {
    return code;
  }
  return 0;
}

struct DocumentCloser {
  void operator()(PDFIO::Document* d) const { delete d; }
};
using DocumentPtr = std::unique_ptr<PDFIO::Document, DocumentCloser>;

inline DocumentPtr OpenDocument(const std::filesystem::path& path, const char* password = nullptr) {
  return DocumentPtr(PDFIO::Document::Open(path.c_str(), 0, password));
}

inline std::string WriteTemp(const std::string& data, const char* suffix = ".pdf") {
  const auto path = platform::MakeTempFile("doc", suffix);
  std::ofstream(path, std::ios::binary) << data;
  return path.string();
}

// qpdf's decoded data of one stream object.
inline std::string QpdfStreamData(const std::string& path, int number, const std::string& password = "") {
  const auto out = platform::MakeTempFile("qpdf", ".bin");
  const std::string command = "qpdf --password='" + password + "' --show-object=" + std::to_string(number) +
                              " --filtered-stream-data '" + path + "' > '" + out.string() + "' 2>/dev/null";
  RunCommand(command);  // qpdf exits 3 on warnings; the data is what counts
  const Bytes data = ReadFile(out);
  return std::string(data.begin(), data.end());
}

// The folder of real-world PDF files, or empty (with a note) when absent.
inline std::filesystem::path CorpusFolder() {
  if (const char* env = std::getenv("TESSEL_CORPUS")) return std::filesystem::path(env) / "pdf";
  const char* source = std::getenv("TESSEL_SOURCE_DIR");
  const auto beside = std::filesystem::path(source ? source : ".") / ".." / "shared" / "corpus" / "pdf";
  if (std::filesystem::is_directory(beside)) return beside;
  return {};
}

}  // namespace filter_test
