#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "platform/TempFolder.h"
#include "pdfio/Document.h"
#include "pdfio/Stack.h"
#include "pdfio/tests/PdfBuilder.h"

using namespace PDFIO;
using pdfio_test::PdfBuilder;
using pdfio_test::ThreePages;

namespace {

std::string WriteFile(const std::string& bytes) {
  auto path = platform::MakeTempFile("reader", ".pdf").string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The document, or the error code its opening raised (0 when it opened).
struct Opened {
  std::unique_ptr<Document> document;
  int error = 0;
};

Opened OpenBytes(const std::string& bytes) {
  Opened result;
  std::string path = WriteFile(bytes);
  try {
    result.document.reset(Document::Open(path.c_str(), 0, nullptr));
  } catch (PDFIO_ERROR_CODE code) {
    result.error = code;
  }
  return result;
}

template <class F>
int ReaderErrorOf(F&& f) {
  try {
    f();
  } catch (PDFIO_ERROR_CODE code) {
    PopTo(0);
    return code;
  }
  return 0;
}

// The value of `n 0 R` rendered as an integer (or -1 when it is not one).
int IntOf(Document& document, int number, int generation = 0) {
  Object o = Object::Ref(number, generation, &document);
  return Object::Resolve(o) == PDFOBJ_INT ? o.IntValue() : -1;
}

int PageCount(Document& document) {
  Object count;
  document.GetPage(count, INT32_MAX);
  return count.GetInt();
}

const std::string kTrailer3 = "/Size 7 /Root 1 0 R";

}  // namespace

TEST(PdfioReader, OpensATableFileAndFindsPages) {
  PdfBuilder b = ThreePages();
  b.Table(kTrailer3);
  Opened o = OpenBytes(b.data);
  ASSERT_EQ(o.error, 0);
  Document& d = *o.document;
  EXPECT_EQ(d.minorVersion, 4);
  EXPECT_EQ(d.size, 7);
  EXPECT_EQ(d.nextObjectNumber, 7);
  EXPECT_EQ(d.usesXrefStreams, 0);
  EXPECT_EQ(d.rootReference.Type(), PDFOBJ_REF);
  EXPECT_EQ(d.root.Type(), PDFOBJ_DICT);
  EXPECT_EQ(PageCount(d), 3);
  Object page;
  d.GetPage(page, 2);
  EXPECT_EQ(page.Type(), PDFOBJ_REF);
  EXPECT_EQ(page.RefNumber(), 5);
  d.GetPage(page, 3);
  EXPECT_EQ(page.Type(), PDFOBJ_INT);
  EXPECT_EQ(page.IntValue(), 3);
  EXPECT_EQ(Document::Open("/nonexistent/file.pdf", 0, nullptr), nullptr);
}

TEST(PdfioReader, HeaderAndStartxrefErrors) {
  PdfBuilder b = ThreePages();
  b.Table(kTrailer3);
  EXPECT_EQ(OpenBytes(std::string(1000, 'j') + b.data).error, 0);  // offsets are found by searching
  EXPECT_EQ(OpenBytes(std::string(2100, 'j') + b.data).error, PDFIO_ERR_SYNTAX);
  EXPECT_EQ(OpenBytes("%PDF-2.0\n" + b.data.substr(9)).error, 0);
  EXPECT_EQ(OpenBytes("%PDF-3.0\n" + b.data.substr(9)).error, PDFIO_ERR_SYNTAX);
  EXPECT_EQ(OpenBytes("no header at all").error, PDFIO_ERR_SYNTAX);
  EXPECT_EQ(OpenBytes("%PDF-1.4\n1 0 obj 1 endobj\n").error, PDFIO_ERR_SYNTAX);  // no startxref

  // "startxref" with its number right at the end reads no section: the
  // file is reconstructed from its object headers and its trailer.
  std::string atEnd = b.data.substr(0, b.data.rfind("startxref")) + "startxref\n" +
                      std::to_string(b.data.find("xref\n0 1"));
  Opened rebuilt = OpenBytes(atEnd);
  ASSERT_EQ(rebuilt.error, 0);
  EXPECT_TRUE(rebuilt.document->reconstructed);
  EXPECT_EQ(PageCount(*rebuilt.document), 3);

  // A startxref offset a few bytes off still finds the table.
  std::int64_t xref = static_cast<std::int64_t>(b.data.find("xref\n0 1"));
  std::string off = b.data.substr(0, b.data.rfind("startxref")) + "startxref\n" + std::to_string(xref - 5) +
                    "\n%%EOF\n";
  Opened shifted = OpenBytes(off);
  ASSERT_EQ(shifted.error, 0);
  EXPECT_EQ(PageCount(*shifted.document), 3);
}

TEST(PdfioReader, TrailerChecks) {
  struct {
    std::string trailer;
    int error;
  } cases[] = {
      {"/Size 7 /Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]", 0},
      {"/Size 7 /Root 1 0 R /ID [<0011223344556677> <0011223344556677>]", 0},  // any length
      {"/Size 7 /Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF>]", PDFIO_ERR_RANGE},
      {"/Size 7 /Root 1 0 R /ID [1 2]", PDFIO_ERR_TYPE},
      {"/Size 7", PDFIO_ERR_TYPE},
      {"/Size 7 /Root << >>", PDFIO_ERR_TYPE},
      {"/Size 7 /Root 1 0 R /Encrypt << /Filter /Standard >>", PDFIO_ERR_INVALID},
  };
  for (auto& c : cases) {
    PdfBuilder b = ThreePages();
    b.Table(c.trailer);
    EXPECT_EQ(OpenBytes(b.data).error, c.error) << c.trailer;
  }
}

TEST(PdfioReader, FailedOpenRestoresTheStack) {
  PdfBuilder b = ThreePages();
  b.Table("/Size 7 /Root 1 0 R /Broken [1 2 (x) <<");  // the trailer parse fails half way
  PushInt(1);
  PushInt(2);
  EXPECT_NE(OpenBytes(b.data).error, 0);
  EXPECT_EQ(StackCount(), 2);
  ClearStack();
}

TEST(PdfioReader, IncrementalUpdatesAndPrevChains) {
  PdfBuilder b = ThreePages();
  b.Obj(7, "1");
  std::int64_t first = b.Table("/Size 8 /Root 1 0 R");
  b.Obj(7, "2");
  std::int64_t second = b.Table("/Size 8 /Root 1 0 R /Prev " + std::to_string(first), false);
  Opened o = OpenBytes(b.data);
  ASSERT_EQ(o.error, 0);
  EXPECT_EQ(IntOf(*o.document, 7), 2);  // the newest section wins
  EXPECT_EQ(PageCount(*o.document), 3);  // older objects through /Prev

  // A /Prev pointing at its own section ends the chain.
  PdfBuilder self = ThreePages();
  std::int64_t at = static_cast<std::int64_t>(self.data.size());
  self.Table("/Size 7 /Root 1 0 R /Prev " + std::to_string(at));
  EXPECT_EQ(OpenBytes(self.data).error, 0);

  // A cycle through two sections is a damaged file, not a hang: it is
  // reconstructed, and the object written last wins.
  std::string cycle = b.data;
  std::size_t firstTrailer = cycle.find("/Size 8 /Root 1 0 R >>");
  cycle.replace(firstTrailer, 22, "/Size 8 /Root 1 0 R /Prev " + std::to_string(second) + " >>");
  Opened cycled = OpenBytes(cycle);
  ASSERT_EQ(cycled.error, 0);
  EXPECT_TRUE(cycled.document->reconstructed);
  EXPECT_EQ(IntOf(*cycled.document, 7), 2);
  EXPECT_EQ(PageCount(*cycled.document), 3);
}

TEST(PdfioReader, LoadingObjectsFromDamagedFiles) {
  PdfBuilder b = ThreePages();
  b.Obj(7, "77");
  b.Obj(9, "99");  // present in the file, in no section
  b.Table("/Size 8 /Root 1 0 R");
  // Remove object 9 from the table: it must be found from the end.
  std::string data = b.data;
  std::size_t entry9 = data.find("9 1\n");
  data.erase(entry9, 4 + 20);
  // Object 8 as a free entry whose header exists with generation 0.
  Opened o = OpenBytes(data);
  ASSERT_EQ(o.error, 0);
  Document& d = *o.document;
  EXPECT_EQ(IntOf(d, 9), 99);
  EXPECT_EQ(IntOf(d, 10), -1);  // nowhere: null
  EXPECT_EQ(d.FindXrefSlot(0, 0), nullptr) << "a free entry never satisfies generation 0";
  EXPECT_NE(d.FindXrefSlot(0, 65535), nullptr);

  // Every offset shifted: objects are found by the widening search.
  std::string shifted = b.data;
  shifted.insert(shifted.find("1 0 obj"), std::string(300, ' '));
  Opened s = OpenBytes(shifted);
  ASSERT_EQ(s.error, 0);
  EXPECT_EQ(PageCount(*s.document), 3);
  EXPECT_EQ(IntOf(*s.document, 7), 77);

  // A body without "endobj" ends at the next header.
  std::string missing = b.data;
  std::size_t endobj7 = missing.find("endobj", b.OffsetOf(7));
  missing.replace(endobj7, 6, "      ");
  Opened m = OpenBytes(missing);
  ASSERT_EQ(m.error, 0);
  EXPECT_EQ(IntOf(*m.document, 7), 77);
  EXPECT_EQ(IntOf(*m.document, 9), 99);
}

TEST(PdfioReader, ReferenceChainLimit) {
  for (int chain : {4095, 4096}) {
    PdfBuilder b = ThreePages();
    for (int n = 10; n < 10 + chain - 1; ++n) b.Obj(n, std::to_string(n + 1) + " 0 R");
    b.Obj(10 + chain - 1, "42");
    b.Table("/Size " + std::to_string(10 + chain) + " /Root 1 0 R");
    Opened o = OpenBytes(b.data);
    ASSERT_EQ(o.error, 0);
    Object ref = Object::Ref(10, 0, o.document.get());
    int error = ReaderErrorOf([&] { Object::Resolve(ref); });
    if (chain == 4095) {
      EXPECT_EQ(error, 0);
      EXPECT_EQ(ref.IntValue(), 42);
    } else {
      EXPECT_EQ(error, PDFIO_ERR_INVALID);
    }
  }
}

// An object the table lists in use whose header was overwritten after the
// file was opened (far from what the opening read, so that the bytes come
// from the disk): null for a reader of the world's files, kept as null;
// damage at every load for a reader of our own files, never a null that a
// page would be drawn without.
TEST(PdfioReader, AnObjectLostFromItsPlace) {
  PdfBuilder b = ThreePages();
  b.StreamObj(8, "", std::string(200000, ' '));
  const std::int64_t at = b.Obj(7, "77");
  b.StreamObj(9, "", std::string(200000, ' '));
  b.Table("/Size 10 /Root 1 0 R");
  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict);
    const std::string path = WriteFile(b.data);
    std::unique_ptr<Document> d(Document::Open(path.c_str(), 0, nullptr));
    ASSERT_TRUE(d);
    d->lostObjectsFail = strict;
    std::fstream(path, std::ios::in | std::ios::out | std::ios::binary).seekp(at) << "xxxxxxx";
    for (int load = 0; load < 2; ++load) {
      if (strict) {
        EXPECT_EQ(ReaderErrorOf([&] { IntOf(*d, 7); }), PDFIO_ERR_SYNTAX);
      } else {
        EXPECT_EQ(IntOf(*d, 7), -1);
      }
    }
    EXPECT_EQ(StackCount(), 0);
  }
}

TEST(PdfioReader, ObjectThatRefersToItselfWhileLoading) {
  // An object stream whose /Length is the stream itself: loading it needs
  // the object being loaded.
  PdfBuilder b = ThreePages();
  b.Obj(7, "<< /Length 7 0 R >>\nstream\nabc\nendstream");
  b.Table("/Size 8 /Root 1 0 R");
  Opened o = OpenBytes(b.data);
  ASSERT_EQ(o.error, 0);
  Object seven = Object::Ref(7, 0, o.document.get());
  Object::Resolve(seven);
  EXPECT_EQ(ReaderErrorOf([&] { delete Object::OpenStream(seven, 0); }), PDFIO_ERR_TYPE);  // a dictionary, not a length
}

TEST(PdfioReader, ObjectLoadedMidParseKeepsToItsOwnEntries) {
  // "8 0 R 0 R" loads object 8 while object 7's "[" is still open: a "]"
  // in object 8 must not close object 7's array (that shrank the stack
  // under the entries object 7 was still checking, and took object 8's own
  // value with it).
  struct Case {
    const char* eight;
    int value;  // object 8 as an integer, -1 when it is none
  };
  for (const Case& c : {Case{"]", -1}, Case{"] ]", -1}, Case{"] 9", 9}, Case{"] ] 9", 9}}) {
    SCOPED_TRACE(c.eight);
    PdfBuilder b = ThreePages();
    b.Obj(7, "[ 8 0 R 0 R ]");
    b.Obj(8, c.eight);
    b.Obj(9, "42");
    b.Table("/Size 10 /Root 1 0 R");
    Opened o = OpenBytes(b.data);
    ASSERT_EQ(o.error, 0);
    Object seven = Object::Ref(7, 0, o.document.get());
    ReaderErrorOf([&] { Object::Resolve(seven); });
    EXPECT_EQ(StackCount(), 0);
    EXPECT_EQ(IntOf(*o.document, 8), c.value);
  }
}

TEST(PdfioReader, ParseInterruptedByALoadGoesOnWhereItStopped) {
  // Loading object 8 in the middle of object 7 moves the file stream and
  // the lexer; object 7 must still be read to its end, brackets included,
  // and a stream whose dictionary is a reference must not take another
  // object's dictionary as its own.
  PdfBuilder b = ThreePages();
  b.Obj(7, "[ [ 8 0 R 0 R (after) ] [ 1 2 ] ]");
  b.Obj(8, "[ [ 3");
  b.Obj(9, "5 0 R\nstream\nabc\nendstream");
  b.Obj(5, "<< /Kind /Shared >>");
  b.Obj(10, "<< /X 8 0 R 0 R /Length 3 >>\nstream\nxyz\nendstream");
  b.Table("/Size 11 /Root 1 0 R");
  Opened o = OpenBytes(b.data);
  ASSERT_EQ(o.error, 0);
  Document& d = *o.document;

  Object seven = Object::Ref(7, 0, &d);
  ASSERT_EQ(ReaderErrorOf([&] { Object::Resolve(seven); }), 0);
  ASSERT_EQ(seven.Type(), PDFOBJ_ARRAY);
  ASSERT_EQ(seven.GetCount(), 2);
  Object inner, element;
  seven.GetAt(inner, 0);
  ASSERT_EQ(inner.GetCount(), 2);
  inner.GetAt(element, 1);
  EXPECT_EQ(element.StringBytes(), "after");
  seven.GetAt(inner, 1);
  EXPECT_EQ(inner.GetCount(), 2);
  EXPECT_EQ(StackCount(), 0);

  // The stream keyword right after a load still finds its data.
  Object ten = Object::Ref(10, 0, &d);
  std::unique_ptr<Stream> data(Object::OpenStream(ten, 0));
  char bytes[8] = {};
  EXPECT_EQ(data->Read(bytes, sizeof bytes), 3);
  EXPECT_STREQ(bytes, "xyz");

  Object nine = Object::Ref(9, 0, &d);
  EXPECT_EQ(ReaderErrorOf([&] { Object::Resolve(nine); }), PDFIO_ERR_TYPE);
  Object five = Object::Ref(5, 0, &d);
  EXPECT_EQ(ReaderErrorOf([&] { delete Object::OpenStream(five, 0); }), PDFIO_ERR_TYPE);
}

TEST(PdfioReader, XrefStreamsObjectStreamsAndUpdates) {
  PdfBuilder b("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::int64_t stm = b.ObjStm(10, {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 20] >>"},
                                  {4, "(in stream)"},
                                  {5, "40"}});
  std::map<int, std::vector<std::uint32_t>> entries = {
      {0, {0, 0, 65535}}, {1, {1, static_cast<std::uint32_t>(b.OffsetOf(1)), 0}}, {2, {2, 10, 0}},
      {3, {2, 10, 1}},    {4, {2, 10, 2}},  {5, {2, 10, 3}}, {10, {1, static_cast<std::uint32_t>(stm), 0}}};
  std::int64_t first = b.XrefStream(11, entries, "/Size 12 /Root 1 0 R");
  (void)first;
  Opened o = OpenBytes(b.data);
  ASSERT_EQ(o.error, 0);
  Document& d = *o.document;
  EXPECT_EQ(d.usesXrefStreams, 1);
  EXPECT_EQ(PageCount(d), 1);
  Object four = Object::Ref(4, 0, &d);
  Object::Resolve(four);
  EXPECT_EQ(four.StringBytes(), "in stream");
  EXPECT_EQ(IntOf(d, 5), 40);

  // An update replaces object 5 of the object stream; the stream's copy
  // must not come back.
  PdfBuilder u = b;
  u.Obj(5, "50");
  std::map<int, std::vector<std::uint32_t>> update = {{5, {1, static_cast<std::uint32_t>(u.OffsetOf(5)), 0}}};
  u.XrefStream(12, update, "/Size 13 /Root 1 0 R /Prev " + std::to_string(first));
  Opened ou = OpenBytes(u.data);
  ASSERT_EQ(ou.error, 0);
  EXPECT_EQ(IntOf(*ou.document, 4), -1);  // a string
  EXPECT_EQ(IntOf(*ou.document, 5), 50);

  // Loading the object stream's dictionary first must not stop it from
  // being expanded later.
  Opened od = OpenBytes(b.data);
  ASSERT_EQ(od.error, 0);
  Object direct = Object::Ref(10, 0, od.document.get());
  Object::Resolve(direct);
  EXPECT_EQ(IntOf(*od.document, 5), 40);
}

TEST(PdfioReader, StreamUpdateAppendedToATableFile) {
  // A 1.4 file with a table, updated by appending a cross-reference stream
  // (as the converter writes updates): each section is read by its kind.
  PdfBuilder b = ThreePages();
  b.Obj(7, "1");
  std::int64_t table = b.Table("/Size 8 /Root 1 0 R");
  b.Obj(7, "2");
  b.XrefStream(8, {{7, {1, static_cast<std::uint32_t>(b.OffsetOf(7)), 0}}},
               "/Size 9 /Root 1 0 R /Prev " + std::to_string(table));
  Opened o = OpenBytes(b.data);
  ASSERT_EQ(o.error, 0);
  EXPECT_EQ(IntOf(*o.document, 7), 2);
  EXPECT_EQ(PageCount(*o.document), 3);
  EXPECT_EQ(o.document->usesXrefStreams, 1);

  // And the other way round: a table update over a stream file.
  PdfBuilder s("%PDF-1.5\n");
  s.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  s.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  s.Obj(7, "1");
  std::int64_t stream = s.XrefStream(
      8, {{1, {1, static_cast<std::uint32_t>(s.OffsetOf(1)), 0}}, {2, {1, static_cast<std::uint32_t>(s.OffsetOf(2)), 0}},
          {7, {1, static_cast<std::uint32_t>(s.OffsetOf(7)), 0}}},
      "/Size 9 /Root 1 0 R");
  s.written = {{1, s.OffsetOf(1)}, {2, s.OffsetOf(2)}, {7, s.OffsetOf(7)}, {8, s.OffsetOf(8)}};
  s.Obj(7, "3");
  s.Table("/Size 9 /Root 1 0 R /Prev " + std::to_string(stream), false);
  Opened t = OpenBytes(s.data);
  ASSERT_EQ(t.error, 0);
  EXPECT_EQ(IntOf(*t.document, 7), 3);
  EXPECT_EQ(t.document->usesXrefStreams, 0);
}

TEST(PdfioReader, HybridFileSeesTheStreamAfterTheTable) {
  PdfBuilder b = ThreePages();
  b.Obj(7, "7");
  std::int64_t stm = b.ObjStm(9, {{8, "88"}, {7, "700"}});
  // The table lists 1-7 and 9; object 8 is only in the cross-reference stream.
  b.written = {};
  std::int64_t xs = b.XrefStream(10, {{7, {2, 9, 1}}, {8, {2, 9, 0}}}, "/Size 11", false);
  (void)stm;
  b.written[10] = xs;
  b.Table("/Size 11 /Root 1 0 R /XRefStm " + std::to_string(xs));
  Opened o = OpenBytes(b.data);
  ASSERT_EQ(o.error, 0);
  EXPECT_EQ(IntOf(*o.document, 8), 88);
  EXPECT_EQ(IntOf(*o.document, 7), 7);  // the table's entry comes first
}

TEST(PdfioReader, BadCrossReferenceStreams) {
  struct {
    std::string dict;
    int error;
  } cases[] = {
      {"/Type /XRef /W [1 5 1] /Size 3 /Root 1 0 R", PDFIO_ERR_RANGE},
      {"/Type /XRef /W [1 2] /Size 3 /Root 1 0 R", PDFIO_ERR_RANGE},
      {"/Type /XRef /W [0 0 0] /Size 3 /Root 1 0 R", PDFIO_ERR_RANGE},
      {"/Type /XRef /W [1 -1 1] /Size 3 /Root 1 0 R", PDFIO_ERR_RANGE},
      {"/Type /XRef /W [1 2 1] /Index [0] /Root 1 0 R", PDFIO_ERR_RANGE},
      {"/Type /XRef /W [1 2 1] /Index 5 /Root 1 0 R", PDFIO_ERR_TYPE},
      {"/Type /XRef /W [1 2 1] /Size 2147483647 /Root 1 0 R", PDFIO_ERR_LIMIT},
      {"/Type /XRef /W [1 2 1] /Index [8388600 100] /Root 1 0 R", PDFIO_ERR_LIMIT},
      {"/Type /XRef /W [1 2 1] /Size 100000 /Root 1 0 R", 0},  // short data: the section ends with it
      {"/Type /Foo /W [1 2 1] /Size 3 /Root 1 0 R", PDFIO_ERR_SYNTAX},
      {"/Type /XRef /W [1 2 1] /Size 3 /Root 1 0 R /Filter /FlateDecode", PDFIO_ERR_IO},  // not zlib data
      {"/Type /XRef /W [1 2 1] /Size 3 /Root 1 0 R /Filter /JBIG2Decode", PDFIO_ERR_UNSUPPORTED},
  };
  for (auto& c : cases) {
    PdfBuilder b("%PDF-1.5\n");
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    std::int64_t at = static_cast<std::int64_t>(b.data.size());
    std::string bytes = std::string("\x01\x00\x09\x00", 4) + std::string("\x01\x00\x30\x00", 4);
    b.data += "3 0 obj\n<< " + c.dict + " /Length " + std::to_string(bytes.size()) + " >>\nstream\n" + bytes +
              "\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    // The stream itself is refused with its error; the file opens by
    // reconstruction (the dictionary of its cross-reference stream is its
    // trailer), unless a limit of the library was met or no dictionary
    // names itself a cross-reference stream.
    Opened o = OpenBytes(b.data);
    if (c.error == PDFIO_ERR_LIMIT || c.dict.find("/Type /XRef") == std::string::npos) {
      EXPECT_EQ(o.error, c.error) << c.dict;
      continue;
    }
    ASSERT_EQ(o.error, 0) << c.dict;
    EXPECT_EQ(o.document->reconstructed, c.error != 0) << c.dict;
    EXPECT_EQ(PageCount(*o.document), 0) << c.dict;
    EXPECT_EQ(ReaderErrorOf([&] {
                XrefSection* read = o.document->ReadXrefStream(at);
                while (read) delete std::exchange(read, read->next);
              }),
              c.error)
        << c.dict;
  }
  // A huge table count fails before it costs memory.
  PdfBuilder t = ThreePages();
  t.Table(kTrailer3);
  std::string huge = t.data;
  huge.replace(huge.find("xref\n0 1\n"), 9, "xref\n0 2000000000\n");
  EXPECT_EQ(OpenBytes(huge).error, PDFIO_ERR_LIMIT);
  std::string many = t.data;
  many.replace(many.find("xref\n0 1\n"), 9, "xref\n0 8000000\n");
  // Entries end long before the count: the table is unreadable and the
  // file is reconstructed from its object headers.
  Opened rebuilt = OpenBytes(many);
  ASSERT_EQ(rebuilt.error, 0);
  EXPECT_EQ(PageCount(*rebuilt.document), 3);
}

TEST(PdfioReader, ObjectStreamsThatContainThemselves) {
  for (bool pair : {false, true}) {
    PdfBuilder b("%PDF-1.5\n");
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    std::map<int, std::vector<std::uint32_t>> entries = {
        {1, {1, static_cast<std::uint32_t>(b.OffsetOf(1)), 0}},
        {2, {1, static_cast<std::uint32_t>(b.OffsetOf(2)), 0}},
        {5, {2, 6, 0}},
        {6, {2, pair ? 7u : 6u, 0}},
        {7, {2, 6, 1}}};
    b.XrefStream(8, entries, "/Size 9 /Root 1 0 R");
    Opened o = OpenBytes(b.data);
    ASSERT_EQ(o.error, 0);
    Object five = Object::Ref(5, 0, o.document.get());
    EXPECT_EQ(ReaderErrorOf([&] { Object::Resolve(five); }), PDFIO_ERR_INVALID) << pair;
  }
}

TEST(PdfioReader, StreamData) {
  PdfBuilder b = ThreePages();
  b.StreamObj(7, "/Filter /DCTDecode", "xyz");  // an image codec: never decoded here
  b.Obj(8, "3");
  b.Obj(9, "<< /Length 8 0 R >>\nstream\nabcdef\nendstream");
  b.Table("/Size 10 /Root 1 0 R");
  Opened o = OpenBytes(b.data);
  ASSERT_EQ(o.error, 0);
  auto readAll = [&](int number, int decode) {
    Object ref = Object::Ref(number, 0, o.document.get());
    std::unique_ptr<Stream> s(Object::OpenStream(ref, decode));
    std::string out;
    for (int c; (c = s->GetC()) >= 0;) out.push_back(static_cast<char>(c));
    return out;
  };
  EXPECT_EQ(readAll(6, 1), "0 0 m 10 10 l S");
  EXPECT_EQ(readAll(9, 1), "abc");  // an indirect /Length
  EXPECT_EQ(readAll(7, 0), "xyz");  // raw data needs no decoder
  EXPECT_EQ(ReaderErrorOf([&] { readAll(7, 1); }), PDFIO_ERR_UNSUPPORTED);
  EXPECT_EQ(ReaderErrorOf([&] { readAll(8, 1); }), PDFIO_ERR_TYPE);
  // The document's descriptor stays usable after stream chains are deleted.
  EXPECT_EQ(readAll(6, 1).size(), 15u);
}

TEST(PdfioPages, NestedTreesAndInheritance) {
  PdfBuilder b;
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Obj(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 /MediaBox [0 0 1 1] >>");
  b.Obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 30 40] >>");
  b.Obj(4, "<< /Type /Page /Parent 3 0 R >>");
  b.Obj(5, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 5 5] >>");
  b.Obj(6, "<< /Type /Page /Parent 2 0 R >>");
  b.Table("/Size 7 /Root 1 0 R");
  Opened o = OpenBytes(b.data);
  ASSERT_EQ(o.error, 0);
  Document& d = *o.document;
  Object page;
  d.GetPage(page, 2);
  EXPECT_EQ(page.RefNumber(), 6);
  d.GetPage(page, 0);
  EXPECT_EQ(page.RefNumber(), 4);
  Object::Resolve(page);
  Object::InheritKey(page, Atom(NameId::kMediaBox));
  Object box;
  page.Lookup(box, Atom(NameId::kMediaBox));
  Object w;
  EXPECT_EQ(box.GetAt(w, 2).GetNumber(), 30);
  // The page itself changed in its document.
  Object again = Object::Ref(4, 0, &d);
  Object::Resolve(again);
  EXPECT_EQ(again.GetCount(), 3);
  EXPECT_EQ(PageCount(d), 3);

  struct {
    const char* kids;
    int error;
  } bad[] = {
      {"<< /Type /Pages /Kids [2 0 R] /Count 5 >>", PDFIO_ERR_SYNTAX},  // a cycle
      {"<< /Type /Pages /Kids [7 0 R] /Count 5 >>", PDFIO_ERR_SYNTAX},  // a page without /Type
      {"<< /Type /Pages /Kids [8 0 R] /Count 5 >>", PDFIO_ERR_TYPE},    // not a dictionary
      {"<< /Type /Pages /Count 5 >>", PDFIO_ERR_UNSUPPORTED},
  };
  for (auto& c : bad) {
    PdfBuilder t;
    t.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    t.Obj(2, c.kids);
    t.Obj(7, "<< /Parent 2 0 R >>");
    t.Obj(8, "42");
    t.Table("/Size 9 /Root 1 0 R");
    Opened ot = OpenBytes(t.data);
    ASSERT_EQ(ot.error, 0);
    EXPECT_EQ(ReaderErrorOf([&] { ot.document->GetPage(page, 1); }), c.error) << c.kids;
  }
  // An empty node (no kids, /Count 0) holds no pages; the pages beside it
  // and behind it read.
  PdfBuilder e;
  e.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  e.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 2 >>");
  e.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
  e.Obj(4, "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>");
  e.Obj(5, "<< /Type /Page /Parent 2 0 R >>");
  e.Table("/Size 6 /Root 1 0 R");
  Opened oe = OpenBytes(e.data);
  ASSERT_EQ(oe.error, 0);
  EXPECT_EQ(PageCount(*oe.document), 2);
  oe.document->GetPage(page, 1);
  EXPECT_EQ(page.RefNumber(), 5);

  // A catalog whose /Pages names the page itself: that page is the document.
  PdfBuilder s;
  s.Obj(1, "<< /Type /Catalog /Pages 3 0 R >>");
  s.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  s.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
  s.Table("/Size 4 /Root 1 0 R");
  Opened os = OpenBytes(s.data);
  ASSERT_EQ(os.error, 0);
  EXPECT_EQ(PageCount(*os.document), 1);
  os.document->GetPage(page, 0);
  EXPECT_EQ(page.RefNumber(), 3);

  // A /Parent cycle ends with an error, not a hang.
  PdfBuilder p;
  p.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  p.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 3 0 R >>");
  p.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
  p.Table("/Size 4 /Root 1 0 R");
  Opened op = OpenBytes(p.data);
  ASSERT_EQ(op.error, 0);
  Object three = Object::Ref(3, 0, op.document.get());
  Object::Resolve(three);
  EXPECT_EQ(ReaderErrorOf([&] { Object::InheritKey(three, Atom(NameId::kRotate)); }), PDFIO_ERR_SYNTAX);
}

TEST(PdfioReader, DiscardingAnUpdateKeepsTheOriginalFile) {
  PdfBuilder b = ThreePages();
  b.Table(kTrailer3);
  std::string path = WriteFile(b.data);
  Document* d = Document::Open(path.c_str(), 1, "secret");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->password, "secret");
  d->appendStream->WriteString("7 0 obj\n(appended)\nendobj\n");
  d->appendStream->Flush();
  d->Discard();
  delete d;
  std::ifstream in(path, std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(after, b.data);
}
