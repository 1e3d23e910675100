// Writing documents: the object syntax, new files checked by qpdf and
// rendered by poppler, the stamp, cancelling and failing saves.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "pdfio/AtomicOutputStream.h"
#include "pdfio/crypto/WorkFileStamp.h"
#include "pdfio/tests/PdfBuilder.h"
#include "pdfio/tests/WriterSupport.h"
#include "platform/TempFolder.h"

using namespace PDFIO;
using namespace pdfio_test;
namespace fs = std::filesystem;

namespace {

std::string TempPdf(const char* name) { return platform::MakeTempFile(name, ".pdf").string(); }

// What WriteObject makes of a value.
std::string Written(Document* document, const Object& value) {
  // Writes the value into a fresh memory stream and returns its bytes as text. writerSpace is
  // reset before each call so every case starts from the same writer state.
  MemoryStream out;
  document->writerSpace = false;
  document->WriteObject(value, &out);
  out.Flush();
  return std::string(reinterpret_cast<const char*>(out.Data()), static_cast<std::size_t>(out.Length()));
}

struct DocumentCloser {
  void operator()(Document* d) const { delete d; }
};
using DocumentPtr = std::unique_ptr<Document, DocumentCloser>;

// Creates a document at path with one page of the default 200 by 100 points drawing content.
// Returns a null pointer when Create fails.
DocumentPtr CreateOnePage(const std::string& path, const std::string& content) {
  DocumentPtr document(Document::Create(path.c_str()));
  if (!document) return document;
  AddPageTree(document.get(), {MakePage(document.get(), content)});
  return document;
}

}  // namespace

// Each case parses PDF text and compares the writer's bytes. Tokens keep only the spaces that
// separate them, and each dictionary entry after the first follows a CRLF. Strings come out in hex
// or as literal strings with escapes, as the expected texts show.
TEST(WriterSyntax, ObjectsComeOutWithMinimalSpacing) {
  auto path = TempPdf("syntax");
  DocumentPtr d(Document::Create(path.c_str()));
  ASSERT_TRUE(d);
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"[1 2.5 -3 true null/N 4]", "[1 2.5 -3 true null/N 4]"},
      {"<</Type/Page/MediaBox[0 0 612 792]>>", "<</Type/Page\r\n/MediaBox[0 0 612 792]>>"},
      {"/A#20B#23", "/A#20B#23"},
      {"(a\\)b)", "(a\\)b)"},
      {"<808182ff>", "<808182ff>"},
      {"(line\nnext\\\\)", "(line\\nnext\\\\)"},
      {"<0001>", "<0001>"},
      {"<41004142>", "(A\\000AB)"},
      {"0.1", "0.1"},
      {"[/a/b 1 2]", "[/a/b 1 2]"},
  };
  for (const Case& c : cases) {
    try {
      EXPECT_EQ(Written(d.get(), Parse(d.get(), c.text)), c.expected) << c.text;
    } catch (PDFIO_ERROR_CODE e) {
      ADD_FAILURE() << c.text << " raised " << e;
    }
  }

  // A name built in code keeps its space, parentheses and percent sign, and each is written as #
  // and two hex digits.
  Object name = Object::NameObject(N("Sp ace(%)"));
  EXPECT_EQ(Written(d.get(), name), "/Sp#20ace#28#25#29");

  // A dictionary whose only entry sits in its second slot starts a line there.
  Object dict = Object::NewDict(3);
  dict.DictValue()->slots[1].key = N("K");
  // The slot is filled directly rather than through SetKey, so the test raises the key's reference
  // count itself.
  dict.DictValue()->slots[1].key->AddRef();
  dict.DictValue()->slots[1].value = Object::Int(1);
  EXPECT_EQ(Written(d.get(), dict), "<<\r\n/K 1>>");

  // References: to a new object of this document only.
  Object ref;
  // The first object added to a fresh document gets number 1, so both items come out as "1 0 R".
  d->AddObject(ref, Object::Int(7));
  Object array = Object::NewArray(0);
  array.ArrayValue()->items = {ref, ref};
  EXPECT_EQ(Written(d.get(), array), "[1 0 R 1 0 R]");
  auto otherPath = TempPdf("other");
  DocumentPtr other(Document::Create(otherPath.c_str()));
  Object foreign;
  other->AddObject(foreign, Object::Int(1));
  // A reference into another document has no form in this one, so writing it throws.
  EXPECT_THROW(Written(d.get(), foreign), PDFIO_ERROR_CODE);
}

TEST(WriterSyntax, ValuesWithoutAPdfFormAreRefused) {
  auto path = TempPdf("invalid");
  DocumentPtr d(Document::Create(path.c_str()));
  // Each non-finite real must throw PDFIO_ERR_INVALID; ADD_FAILURE is reached only if Written
  // returns.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    try {
      Written(d.get(), Object::Real(bad));
      ADD_FAILURE() << bad;
    } catch (PDFIO_ERROR_CODE e) {
      EXPECT_EQ(e, PDFIO_ERR_INVALID);
    }
  }
  // Mark and XrefEntry values have no PDF syntax either and must raise the same code.
  for (const Object& bad : {Object::Mark(), Object::XrefEntry(0)}) {
    try {
      Written(d.get(), bad);
      ADD_FAILURE();
    } catch (PDFIO_ERROR_CODE e) {
      EXPECT_EQ(e, PDFIO_ERR_INVALID);
    }
  }
  // A value nested past the limit is refused, not written into a crash.
  Object deep = Object::Int(1);
  // Each pass wraps the previous value in a new one-item array, ending with 2000 arrays around the
  // integer 1.
  for (int i = 0; i < 2000; ++i) {
    Object outer = Object::NewArray(0);
    outer.ArrayValue()->items.push_back(deep);
    deep = outer;
  }
  try {
    Written(d.get(), deep);
    ADD_FAILURE();
  } catch (PDFIO_ERROR_CODE e) {
    EXPECT_EQ(e, PDFIO_ERR_LIMIT);
  }
}

TEST(WriterStreams, ShortOrIncompressibleDataStaysAsItIs) {
  auto path = TempPdf("streams");
  DocumentPtr d(Document::Create(path.c_str()));
  struct Case {
    std::string data;
    bool compressed;
  } cases[] = {
      {std::string(20, 'a'), false},
      {std::string(2000, 'a'), true},
      {"0123456789abcdefghijklmnopqrstu", false},  // deflates by less than 20 bytes
  };
  // AddStream compresses by default. A Filter entry appears, and Length drops below the data size,
  // exactly for the cases marked compressed: 20 bytes stay raw, while 2000 repeated bytes are
  // deflated.
  for (const Case& c : cases) {
    Object ref = AddStream(d.get(), "<<>>", c.data);
    Object value = ref;
    Object::Resolve(value);
    Object filter;
    value.Lookup(filter, Atom(NameId::kFilter));
    EXPECT_EQ(!filter.IsNull(), c.compressed) << c.data.size();
    EXPECT_EQ(value.GetIntValue(Atom(NameId::kLength), -1) < static_cast<int>(c.data.size()), c.compressed);
  }
  // Data with a filter of its own is not deflated again.
  Object jpeg = AddStream(d.get(), "<</Filter/DCTDecode>>", std::string(500, 'x'));
  Object::Resolve(jpeg);
  // Length stays 500, the size of the data as given.
  EXPECT_EQ(jpeg.GetIntValue(Atom(NameId::kLength), -1), 500);
}

TEST(WriterFile, OnePageFilePassesTheOraclesAndCarriesTheStamp) {
  REQUIRE_TOOL("qpdf", "qpdf");
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  auto path = TempPdf("onepage");
  // The target is removed first, so the check that nothing exists before the save is meaningful.
  fs::remove(path);
  {
    DocumentPtr d = CreateOnePage(path, "1 0 0 rg 20 20 100 50 re f");
    ASSERT_TRUE(d);
    Object info = Parse(d.get(), "<</Producer(Tessel test)>>");
    Object infoRef;
    d->AddObject(infoRef, info);
    d->extraTrailer = Object::NewDict(2);
    d->extraTrailer.SetKey(Atom(NameId::kInfo), infoRef);
    // Nothing is at the target until the save completes.
    EXPECT_FALSE(fs::exists(path));
    // The document is deleted at the end of this block, before the file is read back.
    d->Save(d->fileStream);
  }
  ClearStack();
  std::string bytes = ReadAll(path);
  EXPECT_EQ(bytes.rfind("%PDF-1.3\r\n%\xC2\x98\xDF\x95\r\n", 0), 0u);
  // Six xref entries: the free object 0 plus the content stream, page tree, page, catalog and info
  // dictionary added above.
  EXPECT_NE(bytes.find("xref\r\n0 6\r\n0000000000 65535 f\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("1 0 obj\r\n"), std::string::npos);

  CommandResult check = RunCommand("qpdf --check " + Quote(path));
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
  std::string pdfinfo = RunCommand("pdfinfo " + Quote(path)).out;
  ASSERT_NE(pdfinfo.find("Pages:"), std::string::npos) << pdfinfo;
  EXPECT_EQ(std::stoi(pdfinfo.substr(pdfinfo.find("Pages:") + 6)), 1);

  Render render = RenderPage(path);
  // At 72 dpi one point is one pixel, so the 200 by 100 MediaBox renders as 200 by 100 pixels.
  ASSERT_EQ(render.width, 200);
  ASSERT_EQ(render.height, 100);
  // The rectangle spans x 20 to 120 and y 20 to 70 from the bottom. PDF y 45 is image row 100 - 45
  // = 55, since rows count downward.
  const unsigned char* inside = render.At(70, 100 - 45);  // inside the red box (y up in PDF)
  EXPECT_GT(inside[0], 200);
  EXPECT_LT(inside[1], 60);
  // A high green value at this point rules out the red fill.
  const unsigned char* outside = render.At(150, 10);
  EXPECT_GT(outside[1], 200);

  DocumentPtr reopened(Document::Open(path.c_str(), 0, nullptr));
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(reopened->HasWorkFileStamp());
  Object id = reopened->fileIdentifier, first, second;
  id.GetAt(first, 0);
  id.GetAt(second, 1);
  EXPECT_EQ(first.StringBytes(), second.StringBytes());
  Object producer, info;
  reopened->Trailer().Lookup(info, Atom(NameId::kInfo));
  Object::Resolve(info);
  info.Lookup(producer, Atom(NameId::kProducer));
  EXPECT_EQ(producer.StringBytes(), "Tessel test");
}

TEST(WriterStamp, OnlyASixteenByteSecondIdWithTheEquationCounts) {
  // Twelve given bytes then four zeros; after StampId the array passes IsStampedId, and its 32 hex
  // digits are reused below.
  std::uint8_t good[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  StampId(good);
  EXPECT_TRUE(IsStampedId(good, 16));
  std::string hex;
  for (std::uint8_t b : good) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", b);
    hex += text;
  }
  // Only a second /ID string with these same 16 bytes counts. Appending "00" makes 17 bytes, the
  // first 30 digits give 15, and 30 digits plus "ff" keep 16 bytes but change the last one.
  struct Case {
    std::string id;
    bool stamped;
  } cases[] = {
      {"", false},
      {"/ID [<" + hex + ">]", false},
      {"/ID [<" + hex + "> <" + hex + ">]", true},
      {"/ID [<" + hex + "> <" + hex + "00>]", false},
      {"/ID [<" + hex + "> <" + hex.substr(0, 30) + ">]", false},
      {"/ID [<" + hex + "> <" + hex.substr(0, 30) + "ff>]", false},
  };
  for (const Case& c : cases) {
    PdfBuilder b = ThreePages();
    // The trailer of the three-page file gets the /ID variant under test.
    b.Table("/Size 7 /Root 1 0 R " + c.id);
    auto path = TempPdf("stamp");
    std::ofstream(path, std::ios::binary) << b.data;
    Document* d = nullptr;
    try {
      d = Document::Open(path.c_str(), 0, nullptr);
    } catch (PDFIO_ERROR_CODE) {
      // A one-element /ID or a 15-byte string is refused by the reader.
      EXPECT_FALSE(c.stamped) << c.id;
      continue;
    }
    ASSERT_TRUE(d);
    EXPECT_EQ(d->HasWorkFileStamp(), c.stamped) << c.id;
    delete d;
  }
}

TEST(WriterFile, CancellingOrFailingLeavesNoFile) {
  // 0 cancels at the first progress call and 3 at the fourth. -1 cancels only once done equals
  // total on a later call. The callback returns 0 to cancel and 1 to go on.
  for (int cancelAt : {0, 3, -1}) {
    auto path = TempPdf("cancel");
    fs::remove(path);
    DocumentPtr d = CreateOnePage(path, "0 0 10 10 re f");
    int calls = 0;
    d->progressCallback = [&](std::int32_t done, std::int32_t total) {
      int call = calls++;
      if (cancelAt >= 0) return call == cancelAt ? 0 : 1;
      return done == total && call > 0 ? 0 : 1;  // cancel after everything was written
    };
    d->Save(d->fileStream);
    EXPECT_FALSE(fs::exists(path)) << cancelAt;
    // A cancelled save also leaves the document without a file stream.
    EXPECT_EQ(d->fileStream, nullptr);
    ClearStack();
  }
  // A save that fails half-way (an unwritable value) leaves no file either.
  auto path = TempPdf("failed");
  fs::remove(path);
  DocumentPtr d = CreateOnePage(path, "0 0 10 10 re f");
  Object bad;
  // A NaN real among the objects makes Save throw part-way through.
  d->AddObject(bad, Object::Real(std::nan("")));
  EXPECT_THROW(d->Save(d->fileStream), PDFIO_ERROR_CODE);
  EXPECT_FALSE(fs::exists(path));
  ClearStack();
  // An unwritable place gives no document.
  EXPECT_EQ(Document::Create("/nonexistent-folder/x.pdf"), nullptr);
}

// A second Save on the same document must add an update after the first file's bytes and put /Prev
// in the new trailer. The reopened file must keep the stamp and have the /Note entry.
TEST(WriterFile, ASecondSaveAppendsAnUpdateOfTheSameFile) {
  REQUIRE_TOOL("qpdf", "qpdf");
  auto path = TempPdf("twice");
  DocumentPtr d = CreateOnePage(path, "0 0 1 rg 0 0 50 50 re f");
  d->Save(d->fileStream);
  const std::string first = ReadAll(path);
  Object extra;
  d->AddObject(extra, Parse(d.get(), "<</Note(second)>>"));
  d->extraTrailer = Object::NewDict(2);
  d->extraTrailer.SetKey(N("Note"), extra);
  d->Save(d->fileStream);
  d.reset();
  ClearStack();
  const std::string both = ReadAll(path);
  ASSERT_GT(both.size(), first.size());
  // The first save's bytes must be an exact prefix of the grown file.
  EXPECT_EQ(both.compare(0, first.size(), first), 0);
  EXPECT_NE(both.find("/Prev "), std::string::npos);
  CommandResult check = RunCommand("qpdf --check " + Quote(path));
  EXPECT_EQ(check.status, 0) << check.out;
  DocumentPtr reopened(Document::Open(path.c_str(), 0, nullptr));
  EXPECT_TRUE(reopened->HasWorkFileStamp());
  Object note;
  reopened->Trailer().Lookup(note, N("Note"));
  EXPECT_EQ(Object::Resolve(note), PDFOBJ_DICT);
}
