// Stream data read through a document's filter chains, checked against the
// bytes put in and against qpdf's decoding of the same file.
#include <gtest/gtest.h>
#include <zlib.h>

#include "pdfio/tests/DocumentTestSupport.h"
#include "pdfio/tests/PdfBuilder.h"

using namespace filter_test;

namespace {

std::string Deflate(const std::string& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), 9);
  out.resize(size);
  return out;
}

std::string HexStreamData(const std::string& data) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : data) out += {kDigits[c >> 4], kDigits[c & 15], c % 7 ? ' ' : '\n'};
  return out + ">";
}

struct Case {
  const char* what;
  std::string dict;     // the stream dictionary's entries besides /Length
  std::string encoded;  // the stored bytes
  std::string decoded;  // what reading it must give
};

// zlib data whose Adler-32 checksum is wrong, the data before it whole.
std::string WrongChecksum(std::string deflated) {
  deflated.back() ^= 1;
  return deflated;
}

std::vector<Case> Cases() {
  const std::string text = "BT /F1 12 Tf 72 712 Td (Filters in a chain) Tj ET\n";
  std::string rows;  // PNG Up rows of 4 bytes: type 2, then differences
  std::string plain_rows;
  for (int r = 0; r < 6; ++r) {
    rows += '\x02';
    for (int i = 0; i < 4; ++i) {
      rows += char(r == 0 ? 10 * i : 1);
      plain_rows += char(10 * i + r);
    }
  }
  return {
      {"Flate", "/Filter /FlateDecode", Deflate(text), text},
      {"abbreviations in an array", "/Filter [/AHx /Fl]", HexStreamData(Deflate(text)), text},
      {"PNG Up after Flate", "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >>", Deflate(rows),
       plain_rows},
      {"parameters in an array", "/Filter [/AHx /Fl] /DecodeParms [null << /Predictor 12 /Columns 4 >>]",
       HexStreamData(Deflate(rows)), plain_rows},
      {"one filter, its parameters in an array", "/Filter /FlateDecode /DecodeParms [<< /Predictor 12 /Columns 4 >>]",
       Deflate(rows), plain_rows},
      {"Flate with a wrong checksum", "/Filter /FlateDecode", WrongChecksum(Deflate(text)), text},
      {"LZW", "/Filter /LZWDecode", std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9), "-----A---B"},
      {"RunLength", "/Filter /RL", std::string("\x02" "abc" "\xFF" "x" "\x80", 7), "abcxx"},
      {"ASCII85", "/Filter /A85", "87cURD]i,\"Ebo80~>", "Hello World!"},
      {"no filter", "", text, text},
  };
}

}  // namespace

TEST(FilterChain, DecodesWhatWasEncodedAndAgreesWithQpdf) {
  pdfio_test::PdfBuilder b;
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  const auto cases = Cases();
  for (size_t i = 0; i < cases.size(); ++i) b.StreamObj(int(i) + 3, cases[i].dict, cases[i].encoded);
  b.Table("/Size " + std::to_string(cases.size() + 3) + " /Root 1 0 R");
  const std::string path = WriteTemp(b.data);
  auto doc = OpenDocument(path);
  ASSERT_TRUE(doc);
  const bool have_qpdf = HaveTool("qpdf", "qpdf");
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(StreamData(doc.get(), int(i) + 3), cases[i].decoded) << cases[i].what;
    if (have_qpdf) {
      EXPECT_EQ(QpdfStreamData(path, int(i) + 3), cases[i].decoded) << cases[i].what;
    }
  }
}

TEST(FilterChain, RefusedFiltersAndRawData) {
  pdfio_test::PdfBuilder b;
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.StreamObj(3, "/Filter /DCTDecode", "\xFF\xD8 not really a JPEG");
  b.StreamObj(4, "/Filter /NoSuchDecode", "data");
  b.StreamObj(5, "/Filter 12", "data");
  b.StreamObj(6, "/Filter /FlateDecode", "this is not zlib data");
  b.StreamObj(7, "/Filter /FlateDecode /DecodeParms << /Predictor 3 >>", Deflate("x"));
  b.StreamObj(8, "/Filter /Crypt", "no encryption: the data as it is");
  b.StreamObj(9, "/Filter [/AHx /Fl] /DecodeParms [null]", HexStreamData(Deflate("x")));
  // A Crypt filter that does nothing must not stop the filters after it.
  b.StreamObj(10, "/Filter [/Crypt /FlateDecode]", Deflate("after crypt"));
  // One filter with an empty parameter array; parameters of no kind.
  b.StreamObj(11, "/Filter /FlateDecode /DecodeParms []", Deflate("x"));
  b.StreamObj(12, "/Filter /FlateDecode /DecodeParms 12", Deflate("x"));
  b.StreamObj(13, "/Filter [/FlateDecode] /DecodeParms (x)", Deflate("x"));
  b.Table("/Size 14 /Root 1 0 R");
  auto doc = OpenDocument(WriteTemp(b.data));
  ASSERT_TRUE(doc);
  EXPECT_EQ(ErrorOf([&] { StreamData(doc.get(), 3); }), PDFIO_ERR_UNSUPPORTED);
  EXPECT_EQ(StreamData(doc.get(), 3, 0), "\xFF\xD8 not really a JPEG");
  EXPECT_EQ(ErrorOf([&] { StreamData(doc.get(), 4); }), PDFIO_ERR_UNSUPPORTED);
  EXPECT_EQ(ErrorOf([&] { StreamData(doc.get(), 5); }), PDFIO_ERR_TYPE);
  EXPECT_EQ(ErrorOf([&] { StreamData(doc.get(), 6); }), PDFIO_ERR_IO);
  EXPECT_EQ(ErrorOf([&] { StreamData(doc.get(), 7); }), PDFIO_ERR_RANGE);
  EXPECT_EQ(StreamData(doc.get(), 8), "no encryption: the data as it is");
  EXPECT_EQ(ErrorOf([&] { StreamData(doc.get(), 9); }), PDFIO_ERR_RANGE);
  EXPECT_EQ(StreamData(doc.get(), 10), "after crypt");
  EXPECT_EQ(ErrorOf([&] { StreamData(doc.get(), 11); }), PDFIO_ERR_RANGE);
  EXPECT_EQ(ErrorOf([&] { StreamData(doc.get(), 12); }), PDFIO_ERR_TYPE);
  EXPECT_EQ(ErrorOf([&] { StreamData(doc.get(), 13); }), PDFIO_ERR_TYPE);
}

// Real files: every stream our filters decode must equal qpdf's decoding.
// Cross-reference streams and object streams are Flate data too, so the
// files that use them only open when the chain works.
TEST(FilterChain, CorpusStreamsEqualQpdfDecoding) {
  const auto corpus = CorpusFolder();
  if (corpus.empty()) GTEST_SKIP() << "no corpus: set TESSEL_CORPUS or put it in ../shared/corpus";
  if (!HaveTool("qpdf", "qpdf")) return;
  int files = 0, streams = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("qpdf-", 0) != 0 || name == "qpdf-encrypted-40-bit-R3.pdf") continue;
    // Only files qpdf reads without complaint: damaged ones it repairs in
    // ways of its own (such as guessing stream lengths).
    if (!RunCommand("qpdf --check '" + entry.path().string() + "' >/dev/null 2>&1")) continue;
    const auto folder = platform::MakeTempFile("streams", "");
    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    // qpdf writes each stream's decoded data to <folder>/s-<number>.
    RunCommand("qpdf --json=2 --json-stream-data=file --json-stream-prefix='" + (folder / "s").string() +
               "' --decode-level=generalized '" + entry.path().string() + "' >/dev/null 2>&1");
    DocumentPtr doc;
    if (ErrorOf([&] { doc = OpenDocument(entry.path()); }) || !doc) continue;  // the reader's tests cover opening
    ++files;
    for (const auto& data_file : std::filesystem::directory_iterator(folder)) {
      const int number = std::stoi(data_file.path().filename().string().substr(2));
      std::string ours;
      const int error = ErrorOf([&] { ours = StreamData(doc.get(), number); });
      if (error == PDFIO_ERR_UNSUPPORTED) continue;  // image codecs
      const Bytes theirs = ReadFile(data_file.path());
      EXPECT_EQ(error, 0) << name << " object " << number;
      EXPECT_EQ(ours, std::string(theirs.begin(), theirs.end())) << name << " object " << number;
      ++streams;
    }
  }
  EXPECT_GE(files, 8);
  EXPECT_GT(streams, 20);
}
