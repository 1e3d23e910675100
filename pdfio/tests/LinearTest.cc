// Work that must grow linearly with the file: walking every page of a large
// flat tree, many references to objects that do not exist, many free
// cross-reference entries, and an object stream that cannot be expanded. The
// fixtures are written here. Each case checks what the linear form does and
// the quadratic one did not (one walk, no section per miss, no search for a
// free entry, one expansion); the times are in bench/pdfio_pages.cc.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdfio/Document.h"
#include "pdfio/Stack.h"
#include "pdfio/tests/DocumentTestSupport.h"
#include "pdfio/tests/PdfBuilder.h"

using namespace PDFIO;
using pdfio_test::PageTreeFile;
using pdfio_test::PdfBuilder;
using filter_test::ErrorOf;
using filter_test::WriteTemp;

namespace {

int SectionCount(const Document& d) {
  int n = 0;
  for (XrefSection* s = d.sections; s; s = s->next) ++n;
  return n;
}

}  // namespace

TEST(PdfioLinear, AFlatTreeOf16000PagesIsWalkedOnce) {
  const int pages = 16000;
  std::unique_ptr<Document> d(Document::Open(WriteTemp(PageTreeFile(pages, false)).c_str(), 0, nullptr));
  ASSERT_TRUE(d);
  Object count;
  ASSERT_EQ(d->GetPage(count, INT32_MAX).GetInt(), pages);
  for (int i = 0; i < pages; ++i) {
    Object page;
    d->GetPage(page, i);
    ASSERT_EQ(page.Type(), PDFOBJ_REF);
    ASSERT_EQ(page.RefNumber(), 3 + i);
    Object::Resolve(page);
    Object::InheritKey(page, Atom(NameId::kMediaBox));
    Object box, width;
    page.Lookup(box, Atom(NameId::kMediaBox));
    ASSERT_EQ(box.GetAt(width, 2).GetNumber(), i % 7 == 3 ? 100 + i % 500 : 612) << i;
  }
  // Lookups read the index, not the tree: emptied in place (which callers
  // must announce, see below), the tree still gives every page.
  Object node, kids;
  d->root.GetTyped(node, Atom(NameId::kPages), PDFOBJ_DICT);
  node.GetTyped(kids, Atom(NameId::kKids), PDFOBJ_ARRAY);
  kids.ArrayValue()->items.clear();
  Object last;
  d->GetPage(last, pages - 1);
  EXPECT_EQ(last.RefNumber(), 3 + pages - 1);
  EXPECT_EQ(d->GetPage(count, INT32_MAX).GetInt(), pages);
  d->DropPageIndex();
  EXPECT_EQ(d->GetPage(count, INT32_MAX).GetInt(), 0);
}

TEST(PdfioLinear, TheIndexFollowsTheWritersChanges) {
  std::string path = WriteTemp(PageTreeFile(3, false));
  std::unique_ptr<Document> d(Document::Open(path.c_str(), 1, nullptr));
  ASSERT_TRUE(d);
  Object count;
  EXPECT_EQ(d->GetPage(count, INT32_MAX).GetInt(), 3);
  // A page added as an update adds one: a new object, then the node's
  // /Kids and /Count.
  Object pagesRef, pages, kids, pageRef;
  d->root.Lookup(pagesRef, Atom(NameId::kPages));
  pages = pagesRef;
  Object::Resolve(pages);
  Object page = Object::NewDict(3);
  page.SetKey(Atom(NameId::kType), Object::NameObject(Atom(NameId::kPage)));
  page.SetKey(Atom(NameId::kParent), pagesRef);
  d->AddObject(pageRef, page);
  pages.Lookup(kids, Atom(NameId::kKids));
  Object::Resolve(kids);
  kids.ArrayValue()->items.push_back(pageRef);
  pages.SetKey(Atom(NameId::kCount), Object::Int(4));
  EXPECT_EQ(d->GetPage(count, INT32_MAX).GetInt(), 4);
  Object fourth;
  d->GetPage(fourth, 3);
  EXPECT_EQ(fourth.RefNumber(), pageRef.RefNumber());
  // Another catalog is another tree.
  Object catalog = Object::NewDict(2), node = Object::NewDict(3);
  node.SetKey(Atom(NameId::kKids), Object::NewArray(0));
  catalog.SetKey(Atom(NameId::kPages), node);
  d->root = catalog;
  EXPECT_EQ(d->GetPage(count, INT32_MAX).GetInt(), 0);
  // A damaged tree fails every lookup the same way.
  node.SetKey(Atom(NameId::kKids), Object::NewArray(1));
  d->DropPageIndex();
  EXPECT_EQ(ErrorOf([&] { d->GetPage(count, 0); }), PDFIO_ERR_TYPE);
  EXPECT_EQ(ErrorOf([&] { d->GetPage(count, INT32_MAX); }), PDFIO_ERR_TYPE);
  PopTo(0);
  d->Discard();
}

TEST(PdfioLinear, SixtyThousandDanglingReferences) {
  // Catalog 1, pages 2, page 3 whose /Annots (object 4) holds references to
  // numbers no section holds.
  const int dangling = 60000;
  PdfBuilder b;
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
  b.Obj(3, "<< /Type /Page /Parent 2 0 R /Annots 4 0 R >>");
  std::string refs = "[";
  for (int i = 0; i < dangling; ++i) refs += std::to_string(1000 + i) + " 0 R ";
  b.Obj(4, refs + "]");
  b.Table("/Size 5 /Root 1 0 R");
  std::unique_ptr<Document> d(Document::Open(WriteTemp(b.data).c_str(), 0, nullptr));
  ASSERT_TRUE(d);
  const int sections = SectionCount(*d);
  Object list = Object::Ref(4, 0, d.get());
  ASSERT_EQ(Object::Resolve(list), PDFOBJ_ARRAY);
  ASSERT_EQ(list.GetCount(), dangling);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < dangling; ++i) {
      Object item;
      list.GetAt(item, i);
      ASSERT_EQ(Object::Resolve(item), PDFOBJ_NULL) << i;
    }
  }
  // Each miss is remembered once, outside the list of sections that every
  // lookup walks (a section per miss made each miss cost them all).
  EXPECT_EQ(SectionCount(*d), sections);
  EXPECT_EQ(d->missingObjects.size(), static_cast<std::size_t>(dangling));
  Object page;
  d->GetPage(page, 0);
  EXPECT_EQ(page.RefNumber(), 3);
}

TEST(PdfioLinear, SixThousandFreeEntriesHoldNoObjects) {
  // Objects 5 .. 6004 are written, then freed by an update whose
  // cross-reference stream lists them as free (type 0). A free entry names
  // no object: the bodies still in the file are not searched for.
  const int freed = 6000;
  PdfBuilder b("%PDF-1.5\n");
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
  b.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
  for (int i = 0; i < freed; ++i) b.Obj(5 + i, std::to_string(i));
  const int first = 5 + freed;
  b.Table("/Size " + std::to_string(first) + " /Root 1 0 R");
  const std::string prev = b.data.substr(b.data.rfind("startxref") + 10);
  std::map<int, std::vector<std::uint32_t>> entries;
  for (int i = 0; i < freed; ++i) entries[5 + i] = {0, 0, 1};
  entries[first] = {1, static_cast<std::uint32_t>(b.data.size()), 0};
  b.XrefStream(first, entries,
               "/Size " + std::to_string(first + 1) + " /Root 1 0 R /Prev " + std::to_string(std::stoll(prev)));
  std::unique_ptr<Document> d(Document::Open(WriteTemp(b.data).c_str(), 0, nullptr));
  ASSERT_TRUE(d);
  const std::int64_t budget = d->searchBudget;
  for (int i = 0; i < freed; ++i) {
    Object o = Object::Ref(5 + i, 0, d.get());
    ASSERT_EQ(Object::Resolve(o), PDFOBJ_NULL) << 5 + i;
  }
  EXPECT_EQ(d->searchBudget, budget);
  Object page;
  d->GetPage(page, 0);
  EXPECT_EQ(page.RefNumber(), 3);
}

TEST(PdfioLinear, EverySearchIsChargedToTheBudget) {
  PdfBuilder b = pdfio_test::ThreePages();
  b.Table("/Size 7 /Root 1 0 R");
  std::unique_ptr<Document> d(Document::Open(WriteTemp(b.data).c_str(), 0, nullptr));
  ASSERT_TRUE(d);
  // A search from the start of the file, failed and successful.
  std::int64_t budget = d->searchBudget;
  EXPECT_EQ(d->SearchBackwards(0, "99 0 obj"), 0);
  EXPECT_LE(d->searchBudget, budget - static_cast<std::int64_t>(b.data.size()) / 2);
  budget = d->searchBudget;
  EXPECT_EQ(d->SearchBackwards(0, "6 0 obj"), 1);
  EXPECT_LT(d->searchBudget, budget);
  // With the budget spent, an object at its offset is still found, and a
  // search from the start gives up.
  d->searchBudget = 0;
  EXPECT_EQ(d->SearchBackwards(b.OffsetOf(5), "5 0 obj"), 1);
  EXPECT_EQ(d->SearchBackwards(0, "99 0 obj"), 0);
}

TEST(PdfioLinear, ABrokenObjectStreamIsExpandedOnce) {
  // 2,000 objects in an object stream whose /N does not match its data.
  const int objects = 2000;
  PdfBuilder b("%PDF-1.5\n");
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  std::vector<std::pair<int, std::string>> body;
  std::map<int, std::vector<std::uint32_t>> entries{{0, {0, 0, 65535}}};
  const int stream = 10 + objects;
  for (int i = 0; i < objects; ++i) {
    body.push_back({10 + i, "<< /N " + std::to_string(i) + " >>"});
    entries[10 + i] = {2, static_cast<std::uint32_t>(stream), static_cast<std::uint32_t>(i)};
  }
  const std::int64_t at = b.ObjStm(stream, body);
  const std::string n = "/N " + std::to_string(objects) + " ";
  b.data.replace(b.data.find(n, at), n.size(), "/N " + std::to_string(objects + 1) + " ");
  for (int k : {1, 2, stream}) entries[k] = {1, static_cast<std::uint32_t>(b.OffsetOf(k)), 0};
  entries[stream + 1] = {1, static_cast<std::uint32_t>(b.data.size()), 0};
  b.XrefStream(stream + 1, entries, "/Size " + std::to_string(stream + 2) + " /Root 1 0 R");
  const std::string path = WriteTemp(b.data);
  std::unique_ptr<Document> d(Document::Open(path.c_str(), 0, nullptr));
  ASSERT_TRUE(d);
  auto resolve = [&](int number) {
    const int error = ErrorOf([&] {
      Object o = Object::Ref(number, 0, d.get());
      Object::Resolve(o);
    });
    PopTo(0);
    return error;
  };
  ASSERT_EQ(resolve(10), PDFIO_ERR_RANGE);
  // The stream's data now reads as a syntax error: a new expansion would
  // say so, the failed one is not repeated for each of its objects.
  std::string broken = b.data;
  const std::size_t data = broken.find("stream\n", at) + 7;
  broken.replace(data, broken.find("\nendstream", data) - data, broken.find("\nendstream", data) - data, ')');
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << broken;
  for (int i = 1; i < objects; ++i) ASSERT_EQ(resolve(10 + i), PDFIO_ERR_RANGE) << i;
}

TEST(PdfioLinear, ManyTrailersOfAReconstructionAreNotEachParsedToTheEnd) {
  // 20,000 "trailer" lines that open a dictionary none closes, and no
  // startxref: a reconstruction whose every candidate parse ran to the end
  // of the file would read it 20,000 times over. Only the newest few are
  // tried; none has a /Root, so the file is refused.
  PdfBuilder b;
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  for (int i = 0; i < 20000; ++i) b.data += "trailer\n<< /Size 3 /Note word\n";
  PushInt(7);
  EXPECT_EQ(ErrorOf([&] { std::unique_ptr<Document>(Document::Open(WriteTemp(b.data).c_str(), 0, nullptr)); }),
            PDFIO_ERR_SYNTAX);
  EXPECT_EQ(StackCount(), 1);
  ClearStack();
  // The same with one good trailer at the end opens.
  b.data += "trailer\n<< /Size 3 /Root 1 0 R >>\n";
  std::unique_ptr<Document> d;
  ASSERT_EQ(ErrorOf([&] { d.reset(Document::Open(WriteTemp(b.data).c_str(), 0, nullptr)); }), 0);
  EXPECT_TRUE(d->reconstructed);
  Object count;
  EXPECT_EQ(d->GetPage(count, INT32_MAX).GetInt(), 0);
}
