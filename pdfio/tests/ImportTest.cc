// Importing objects of other open documents into a new one, and incremental
// updates in both cross-reference flavours, with qpdf and poppler as oracles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>

#include "pdfio/tests/PdfBuilder.h"
#include "pdfio/tests/WriterSupport.h"
#include "platform/TempFolder.h"

using namespace PDFIO;
using namespace pdfio_test;
namespace fs = std::filesystem;

namespace {

// Deletes the Document through unique_ptr, so documents are destroyed on every way out of a test,
// including a failed ASSERT.
struct ImportDocumentCloser {
  void operator()(Document* d) const { delete d; }
};
using ImportDocumentPtr = std::unique_ptr<Document, ImportDocumentCloser>;

std::string ImportTempPdf(const char* name) {
  // MakeTempFile creates the file, and it is removed so that a test can tell whether a save
  // created it.
  auto path = platform::MakeTempFile(name, ".pdf").string();
  fs::remove(path);
  return path;
}

// A one-page source whose page draws form 5, which shows text in font 6,
// an image 7 and a square; the form's /Length is the indirect object 8.
// With `objectStreams` the font sits in object stream 9 and a
// cross-reference stream (10) ends the file.
std::string SourceWithForm(const char* colour, const char* pixels, bool objectStreams = false) {
  // Version 1.5 is needed for the object stream and the cross-reference stream. The high bytes in
  // the comment line mark the file as binary.
  PdfBuilder b(objectStreams ? "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n" : "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
           "/Resources << /XObject << /Fm0 5 0 R >> >> >>");
  b.StreamObj(4, "", "/Fm0 Do");
  // The form draws text, then the 2x2 image scaled to 80 by 80 at (100,20), then a 50-point square
  // in the given colour.
  std::string form = std::string("BT /F1 24 Tf 10 150 Td (Hello) Tj ET q 80 0 0 80 100 20 cm /Im0 Do Q ") + colour +
                     " rg 10 10 50 50 re f";
  b.Obj(5, "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Font << /F1 6 0 R >> "
           "/XObject << /Im0 7 0 R >> >> /Length 8 0 R >>\nstream\n" + form + "\nendstream");
  const char* font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  if (!objectStreams) b.Obj(6, font);
  // The length is given explicitly because the pixel strings contain NUL bytes. 2x2 RGB at 8 bits
  // is 12 bytes.
  b.StreamObj(7, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
              std::string(pixels, 12));
  // Object 8 holds the form's byte count and is the target of its indirect /Length.
  b.Obj(8, std::to_string(form.size()));
  if (!objectStreams) {
    b.Table("/Size 9 /Root 1 0 R");
    return b.data;
  }
  b.ObjStm(9, {{6, font}});
  // Entry types: 0 is the free-list head with generation 65535, 2 puts object 6 at index 0 of
  // stream 9, and 1 gives a file offset.
  std::map<int, std::vector<std::uint32_t>> entries{{0, {0, 0, 65535}}, {6, {2, 9, 0}}};
  for (int n : {1, 2, 3, 4, 5, 7, 8, 9}) entries[n] = {1, static_cast<std::uint32_t>(b.OffsetOf(n)), 0};
  // The cross-reference stream is written next at the current end, so its own offset is the data
  // size now.
  entries[10] = {1, static_cast<std::uint32_t>(b.data.size()), 0};
  b.XrefStream(10, entries, "/Size 11 /Root 1 0 R");
  return b.data;
}

std::string WriteFile(const char* name, const std::string& bytes) {
  std::string path = ImportTempPdf(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The first page's /Resources /XObject /Fm0 of an open document.
Object FormOf(Document* document) {
  // Page, resources and XObject dictionary are resolved in turn, but the form is not, so the
  // caller gets a reference into the source document.
  Object page, resources, xobjects, form;
  document->GetPage(page, 0);
  Object::Resolve(page);
  page.Lookup(resources, Atom(NameId::kResources));
  Object::Resolve(resources);
  resources.Lookup(xobjects, Atom(NameId::kXObject));
  Object::Resolve(xobjects);
  xobjects.Lookup(form, N("Fm0"));
  return form;  // still the reference
}

int CountObjects(const std::string& bytes) {
  int n = 0;
  // Counts object headers with generation 0 ending in CRLF, the form the writer produces.
  for (std::size_t at = bytes.find(" 0 obj\r\n"); at != std::string::npos; at = bytes.find(" 0 obj\r\n", at + 1)) ++n;
  return n;
}

// Mean and largest channel difference between a render and a region of another.
void Compare(const Render& whole, int offsetX, const Render& part, double& mean, int& largest) {
  long long sum = 0;
  largest = 0;
  for (int y = 0; y < part.height; ++y)
    for (int x = 0; x < part.width; ++x)
      for (int c = 0; c < 3; ++c) {
        // Only a horizontal offset is supported. A vertical region is compared by first copying
        // those rows into their own Render.
        int d = std::abs(int(whole.At(x + offsetX, y)[c]) - int(part.At(x, y)[c]));
        sum += d;
        largest = std::max(largest, d);
      }
  // The mean is over every channel of every pixel of `part`.
  mean = double(sum) / (part.width * part.height * 3.0);
}

}  // namespace

TEST(Import, ASheetOfTwoSourcesCopiesEachObjectOnceAndRendersLikeThem) {
  REQUIRE_TOOL("qpdf", "qpdf");
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  const char redPixels[] = "\xff\0\0\0\xff\0\0\0\xff\xff\xff\0";
  const char greyPixels[] = "\x20\x20\x20\x80\x80\x80\xc0\xc0\xc0\xf0\xf0\xf0";
  std::string a = WriteFile("sourceA", SourceWithForm("0 0 1", redPixels));
  // Source B uses an object stream and a cross-reference stream, so both reading paths are
  // imported.
  std::string b = WriteFile("sourceB", SourceWithForm("0 0.6 0", greyPixels, true));
  std::string sheet = ImportTempPdf("sheet");
  {
    ImportDocumentPtr docA(Document::Open(a.c_str(), 0, nullptr));
    ImportDocumentPtr docB(Document::Open(b.c_str(), 0, nullptr));
    ASSERT_TRUE(docA && docB);
    ImportDocumentPtr out(Document::Create(sheet.c_str()));
    Object xobjects = Object::NewDict(4);
    xobjects.SetKey(N("FA"), FormOf(docA.get()));
    // Both keys hold the same reference, which must produce one copy.
    xobjects.SetKey(N("FA2"), FormOf(docA.get()));  // the same form twice
    xobjects.SetKey(N("FB"), FormOf(docB.get()));
    Object resources = Object::NewDict(2);
    resources.SetKey(Atom(NameId::kXObject), xobjects);
    AddPageTree(out.get(), {MakePage(out.get(), "q /FA Do Q q 1 0 0 1 200 0 cm /FB Do Q q 1 0 0 1 0 200 cm /FA2 Do Q",
                                     400, 400, resources)});
    out->Save(out->fileStream);
  }
  ClearStack();

  CommandResult check = RunCommand("qpdf --check " + Quote(sheet));
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
  // 4 objects of the sheet, and form, font and image of each source once.
  std::string bytes = ReadAll(sheet);
  EXPECT_EQ(CountObjects(bytes), 4 + 3 + 3);
  // The indirect /Length of the source's form is written as a number.
  EXPECT_FALSE(std::regex_search(bytes, std::regex("/Length \\d+ \\d+ R")));

  Render whole = RenderPage(sheet);
  Render ra = RenderPage(a), rb = RenderPage(b);
  ASSERT_EQ(whole.width, 400);
  ASSERT_EQ(ra.width, 200);
  ASSERT_EQ(rb.width, 200);
  double mean;
  int largest;
  // Limits of mean 1 and largest 60 allow for edge differences in rasterisation.
  Compare(whole, 0, ra, mean, largest);  // upper left: FA2 placed at y 200
  EXPECT_LT(mean, 1.0);
  EXPECT_LT(largest, 60);
  Render lower;
  lower.width = 400;
  lower.height = 200;
  // The render stores rows top first, so the lower half starts 200 rows of 400 RGB pixels in.
  lower.rgb.assign(whole.rgb.begin() + 400 * 200 * 3, whole.rgb.end());
  Compare(lower, 0, ra, mean, largest);
  EXPECT_LT(mean, 1.0);
  Compare(lower, 200, rb, mean, largest);
  EXPECT_LT(mean, 1.0);
  EXPECT_LT(largest, 60);
}

TEST(Import, EncryptedSourcesAreCopiedDecrypted) {
  REQUIRE_TOOL("qpdf", "qpdf");
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  const char pixels[] = "\xff\0\0\0\xff\0\0\0\xff\xff\xff\0";
  std::string plain = WriteFile("plain", SourceWithForm("0 0 1", pixels));
  Render expected = RenderPage(plain);
  // RC4 40 and 128 bits, and AES-128 (whose data is shorter than its /Length).
  for (const char* how : {"40 --", "128 --use-aes=n --", "128 --use-aes=y --"}) {
    SCOPED_TRACE(how);
    std::string source = ImportTempPdf("encrypted");
    // The empty user password lets Open succeed with no password. qpdf needs --allow-weak-crypto
    // for RC4, and `--` ends its encryption options.
    ASSERT_EQ(RunCommand("qpdf --allow-weak-crypto --encrypt '' owner " + std::string(how) + " " + Quote(plain) + " " + Quote(source)).status, 0);
    std::string sheet = ImportTempPdf("from-encrypted");
    {
      ImportDocumentPtr in(Document::Open(source.c_str(), 0, nullptr));
      ASSERT_TRUE(in);
      ImportDocumentPtr out(Document::Create(sheet.c_str()));
      Object xobjects = Object::NewDict(2);
      xobjects.SetKey(N("F"), FormOf(in.get()));
      Object resources = Object::NewDict(2);
      resources.SetKey(Atom(NameId::kXObject), xobjects);
      AddPageTree(out.get(), {MakePage(out.get(), "/F Do", 200, 200, resources)});
      out->Save(out->fileStream);
    }
    ClearStack();
    CommandResult check = RunCommand("qpdf --check " + Quote(sheet));
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
    // The imported objects are written unencrypted, so the sheet has no /Encrypt.
    EXPECT_EQ(ReadAll(sheet).find("/Encrypt"), std::string::npos);
    Render copy = RenderPage(sheet);
    ASSERT_EQ(copy.width, expected.width);
    double mean;
    int largest;
    Compare(copy, 0, expected, mean, largest);
    EXPECT_LT(mean, 1.0);
    EXPECT_LT(largest, 60);
  }
}

TEST(Import, ReferencesToScalarsAreInlinedAndChainsCollapse) {
  PdfBuilder b;
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // /Value refers to a number, /Chain to a reference to a dictionary, /Name to a name, and /Deep
  // nests the number inside an array.
  b.Obj(3, "<< /Value 4 0 R /Chain 5 0 R /Name 7 0 R /Nested [<< /Deep 4 0 R >>] >>");
  b.Obj(4, "42");
  b.Obj(5, "6 0 R");
  b.Obj(6, "<< /End true >>");
  b.Obj(7, "/Hello");
  b.Table("/Size 8 /Root 1 0 R");
  std::string source = WriteFile("scalars", b.data);
  ImportDocumentPtr in(Document::Open(source.c_str(), 0, nullptr));
  std::string path = ImportTempPdf("inlined");
  ImportDocumentPtr out(Document::Create(path.c_str()));
  AddPageTree(out.get(), {MakePage(out.get(), "")});
  out->extraTrailer = Object::NewDict(2);
  // Only the extra trailer entry pulls object 3, and through it the others, into the output.
  out->extraTrailer.SetKey(N("Extra"), Object::Ref(3, 0, in.get()));
  out->Save(out->fileStream);
  ClearStack();
  std::string bytes = ReadAll(path);
  EXPECT_NE(bytes.find("/Value 42"), std::string::npos);
  // The writer puts no space between a key and a name value.
  EXPECT_NE(bytes.find("/Name/Hello"), std::string::npos);
  EXPECT_NE(bytes.find("/Deep 42"), std::string::npos);
  // Two objects come from the source: 3 and 6 (5 was only a link to 6).
  EXPECT_EQ(CountObjects(bytes), 4 + 2);
  // The copies were inlined, not the source: its loaded object still refers.
  Object loaded = Object::Ref(3, 0, in.get()), value, nested, deep;
  // The source's own copy of object 3 must still hold references after the import.
  Object::Resolve(loaded);
  loaded.Lookup(value, N("Value"));
  EXPECT_EQ(value.Type(), PDFOBJ_REF);
  loaded.Lookup(nested, N("Nested"));
  ASSERT_EQ(nested.Type(), PDFOBJ_ARRAY);
  ASSERT_EQ(nested.ArrayValue()->items.size(), 1u);
  nested.ArrayValue()->items[0].Lookup(deep, N("Deep"));
  EXPECT_EQ(deep.Type(), PDFOBJ_REF);
  // A second document made from the same source inlines the same values.
  std::string again = ImportTempPdf("inlined-again");
  // The second document checks that inlining did not change anything the first import left behind
  // in the source.
  ImportDocumentPtr second(Document::Create(again.c_str()));
  AddPageTree(second.get(), {MakePage(second.get(), "")});
  second->extraTrailer = Object::NewDict(2);
  second->extraTrailer.SetKey(N("Extra"), Object::Ref(3, 0, in.get()));
  second->Save(second->fileStream);
  ClearStack();
  bytes = ReadAll(again);
  EXPECT_NE(bytes.find("/Value 42"), std::string::npos);
  EXPECT_NE(bytes.find("/Deep 42"), std::string::npos);
}

// A value of another document checked before the save fails as its save
// fails, with the same error, and passes where the save writes it; nothing
// is copied by the check. Object 3 of the source is the value.
TEST(Import, ACheckRaisesWhatTheSaveWould) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> objects;  // besides 1 and 2
    const char* stream;                                 // object 5 as a stream with this dictionary
  };
  const Case cases[] = {
      {"sound", {{3, "<< /A [4 0 R 5 0 R] /B 6 0 R >>"}, {4, "[3 0 R]"}, {6, "7 0 R"}, {7, "/End"}, {8, "2"}},
       "/Length 8 0 R"},
      {"reference to itself", {{3, "<< /A 4 0 R >>"}, {4, "4 0 R"}}, nullptr},
      {"references to each other", {{3, "[4 0 R]"}, {4, "6 0 R"}, {6, "4 0 R"}}, nullptr},
      {"value that is a loop", {{3, "3 0 R"}}, nullptr},
      {"stream length that loops", {{3, "[5 0 R]"}, {8, "8 0 R"}}, "/Length 8 0 R"},
      {"stream length that is no number", {{3, "[5 0 R]"}, {8, "[2]"}}, "/Length 8 0 R"},
      {"stream length that refers to nothing", {{3, "[5 0 R]"}}, "/Length 9 0 R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (const auto& [number, body] : c.objects) b.Obj(number, body);
    if (c.stream) b.Obj(5, std::string("<< ") + c.stream + " >>\nstream\nab\nendstream");
    b.Table("/Size 10 /Root 1 0 R");
    const std::string source = WriteFile("checked", b.data);
    ImportDocumentPtr in(Document::Open(source.c_str(), 0, nullptr));
    // After an error the stack is cleared before the code is returned, so the next run starts
    // fresh.
    auto codeOf = [](const std::function<void()>& run) {
      try {
        run();
        return 0;
      } catch (PDFIO_ERROR_CODE code) {
        ClearStack();
        return static_cast<int>(code);
      }
    };
    const std::string path = ImportTempPdf("checked-out");
    ImportDocumentPtr out(Document::Create(path.c_str()));
    AddPageTree(out.get(), {MakePage(out.get(), "")});
    const Object value = Object::Ref(3, 0, in.get());
    const int checked = codeOf([&] { out->CheckImport(value); });
    // The check must copy nothing into the import map.
    EXPECT_EQ(out->importMap.Count(), 0u);
    if (checked == 0) {
      // A passing check leaves no state that changes a second check.
      EXPECT_EQ(codeOf([&] { out->CheckImport(value); }), 0) << "checked twice";
    }
    out->extraTrailer = Object::NewDict(1);
    out->extraTrailer.SetKey(N("Extra"), value);
    const int saved = codeOf([&] { out->Save(out->fileStream); });
    EXPECT_EQ(checked, saved);
    EXPECT_EQ(saved == 0, std::string(c.what) == "sound") << saved;
    // A failed save leaves the document to be discarded rather than saved again.
    if (saved != 0) out->Discard();
  }
}

TEST(Import, ADocumentClosedBeforeTheSaveCannotBeCopied) {
  PdfBuilder b = ThreePages();
  b.Table("/Size 7 /Root 1 0 R");
  std::string source = WriteFile("closed", b.data);
  ImportDocumentPtr in(Document::Open(source.c_str(), 0, nullptr));
  Object content;
  in->GetPage(content, 0);
  Object::Resolve(content);
  // The same Object is used as the dictionary and as the result of the lookup.
  content.Lookup(content, Atom(NameId::kContents));  // a stream of the source
  std::string path = ImportTempPdf("closedout");
  ImportDocumentPtr out(Document::Create(path.c_str()));
  out->extraTrailer = Object::NewDict(2);
  out->extraTrailer.SetKey(N("Data"), content);
  out->AddObject(out->rootReference, Parse(out.get(), "<</Type/Catalog>>"));
  // The source is closed while the output still refers to its stream.
  in->Close();
  EXPECT_THROW(out->Save(out->fileStream), PDFIO_ERROR_CODE);
  // The failed save must not leave a file, which is why ImportTempPdf removes the file first.
  EXPECT_FALSE(fs::exists(path));
  ClearStack();
}

namespace {

// Opens `path` for update and adds a page drawing a green square to its
// page tree (the tree's node and the catalog are rewritten).
void AddPageByUpdate(const std::string& path, const SaveProgressCallback& progress = nullptr) {
  // Mode 1 is the one that can append. The read-only test below opens with 0 and its save to
  // appendStream fails.
  ImportDocumentPtr d(Document::Open(path.c_str(), 1, nullptr));
  ASSERT_TRUE(d);
  Object pagesRef, pages, kids;
  d->root.Lookup(pagesRef, Atom(NameId::kPages));
  // `pagesRef` stays a reference for the new page's /Parent, while `pages` is resolved for
  // editing.
  pages = pagesRef;
  Object::Resolve(pages);
  Object page = MakePage(d.get(), "0 1 0 rg 10 10 30 30 re f");
  page.SetKey(Atom(NameId::kParent), pagesRef);
  Object pageRef;
  d->AddObject(pageRef, page);
  pages.Lookup(kids, Atom(NameId::kKids));
  Object::Resolve(kids);
  // Kids and Count are edited in place on the loaded node, so the update rewrites that node.
  kids.ArrayValue()->items.push_back(pageRef);
  // A missing /Count counts as 0.
  pages.SetKey(Atom(NameId::kCount), Object::Int(pages.GetIntValue(Atom(NameId::kCount), 0) + 1));
  d->progressCallback = progress;
  d->Save(d->appendStream);
}

int PagesOf(const std::string& path) {
  ImportDocumentPtr d(Document::Open(path.c_str(), 0, nullptr));
  Object count;
  // An index past the last page puts an integer into `count`, which is read as the page count.
  // Anything else gives -1.
  d->GetPage(count, 1000);
  return count.Type() == PDFOBJ_INT ? count.IntValue() : -1;
}

}  // namespace

TEST(Update, TableAndStreamFlavoursReopenAndPassTheChecks) {
  REQUIRE_TOOL("qpdf", "qpdf");
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  std::string table = ImportTempPdf("update-table");
  {
    ImportDocumentPtr d(Document::Create(table.c_str()));
    AddPageTree(d.get(), {MakePage(d.get(), "1 0 0 rg 0 0 50 50 re f")});
    d->Save(d->fileStream);
  }
  // A file whose pages sit in an object stream behind a cross-reference stream.
  PdfBuilder b("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.ObjStm(5, {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
               {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>"}});
  b.StreamObj(4, "", "1 0 0 rg 0 0 50 50 re f");
  // Pages 2 and 3 are at indices 0 and 1 of object stream 5.
  std::map<int, std::vector<std::uint32_t>> entries{{0, {0, 0, 65535}}, {2, {2, 5, 0}}, {3, {2, 5, 1}}};
  for (int n : {1, 4, 5}) entries[n] = {1, static_cast<std::uint32_t>(b.OffsetOf(n)), 0};
  entries[6] = {1, static_cast<std::uint32_t>(b.data.size()), 0};
  b.XrefStream(6, entries, "/Size 7 /Root 1 0 R");
  std::string stream = WriteFile("update-stream", b.data);

  for (const std::string& path : {table, stream}) {
    const std::string before = ReadAll(path);
    AddPageByUpdate(path);
    ClearStack();
    const std::string after = ReadAll(path);
    ASSERT_GT(after.size(), before.size()) << path;
    // The old bytes must be a prefix of the new file.
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << "the update only appends";
    // The update must keep the flavour of the file it updates: a cross-reference stream only after
    // a stream-based file.
    EXPECT_EQ(after.find("/Type/XRef", before.size()) != std::string::npos, path == stream) << path;
    CommandResult check = RunCommand("qpdf --check " + Quote(path));
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
    EXPECT_EQ(PagesOf(path), 2) << path;
    ImportDocumentPtr reopened(Document::Open(path.c_str(), 0, nullptr));
    EXPECT_TRUE(reopened->HasWorkFileStamp()) << path;
    Render second = RenderPage(path, 2);
    ASSERT_GT(second.width, 0);
    // The square covers 10 to 40 in PDF space with y upward, so render row height-20 lies inside
    // it. Green must be high and red low.
    EXPECT_GT(second.At(20, second.height - 20)[1], 200);  // the green square
    EXPECT_LT(second.At(20, second.height - 20)[0], 60);
  }
}

TEST(Update, ACancelledOrFailedUpdateLeavesTheOriginalByteIdentical) {
  PdfBuilder b = ThreePages();
  b.Table("/Size 7 /Root 1 0 R");
  std::string path = WriteFile("update-cancel", b.data);
  for (int cancelAt : {0, 2, 1000}) {
    int calls = 0;
    AddPageByUpdate(path, [&](std::int32_t done, std::int32_t total) {
      int call = calls++;
      // Returning 0 cancels. With 0 or 2 the callback cancels on that call, and with 1000 it
      // cancels on the final call where done equals total, unless that is the first call.
      return call == cancelAt || (cancelAt == 1000 && done == total && call > 0) ? 0 : 1;
    });
    ClearStack();
    EXPECT_EQ(ReadAll(path), b.data) << cancelAt;
  }
  // A failure half-way through the objects.
  {
    ImportDocumentPtr d(Document::Open(path.c_str(), 1, nullptr));
    Object bad;
    d->AddObject(bad, Parse(d.get(), "<</A 1>>"));
    // An infinite real cannot be written, so the save fails after other objects have been handled.
    d->AddObject(bad, Object::Real(INFINITY));
    d->extraTrailer = Object::NewDict(2);
    d->extraTrailer.SetKey(N("Bad"), bad);
    EXPECT_THROW(d->Save(d->appendStream), PDFIO_ERROR_CODE);
  }
  ClearStack();
  EXPECT_EQ(ReadAll(path), b.data);
  // A document opened read-only has nothing to save to.
  ImportDocumentPtr readOnly(Document::Open(path.c_str(), 0, nullptr));
  EXPECT_THROW(readOnly->Save(readOnly->appendStream), PDFIO_ERROR_CODE);
}

TEST(Update, AnEncryptedDocumentIsNotUpdated) {
  PdfBuilder b = ThreePages();
  b.Table("/Size 7 /Root 1 0 R");
  std::string path = WriteFile("update-encrypted", b.data);
  ImportDocumentPtr d(Document::Open(path.c_str(), 1, nullptr));
  // As the security handler leaves a document it has opened with a key.
  d->streamCrypt.method = kCryptRC4;
  Object extra;
  d->AddObject(extra, Object::Int(1));
  try {
    d->Save(d->appendStream);
    ADD_FAILURE();
  } catch (PDFIO_ERROR_CODE e) {
    EXPECT_EQ(e, PDFIO_ERR_INVALID);
  }
  EXPECT_EQ(ReadAll(path), b.data);

  // A file that qpdf encrypted with AES, as the security handler opens it.
  REQUIRE_TOOL("qpdf", "qpdf");
  std::string aes = ImportTempPdf("update-aes");
  ASSERT_EQ(RunCommand("qpdf --encrypt '' owner 128 --use-aes=y -- " + Quote(path) + " " + Quote(aes)).status, 0);
  const std::string before = ReadAll(aes);
  ImportDocumentPtr encrypted(Document::Open(aes.c_str(), 1, nullptr));
  ASSERT_TRUE(encrypted);
  // `extra` is reused only as the place to receive the new reference.
  encrypted->AddObject(extra, Object::Int(1));
  EXPECT_THROW(encrypted->Save(encrypted->appendStream), PDFIO_ERROR_CODE);
  EXPECT_EQ(ReadAll(aes), before);
}
