/*
 * Records each sheet-writer call as a row and gathers the page's content bytes in a memory stream.
 * When BeginPage gets a document, it also builds a catalog, page tree and page through the PDF
 * library. Calls must come in order: BeginPage makes the stream that Content, SetOverprint and
 * SetSeparationColor write to, and they throw outside a page. BeginPage reserves empty objects for
 * the page and its contents. EndPage saves the content text, fills those objects, and clears the
 * stream and document.
 */
#include "tessel/model/tests/RecordingSheetWriter.h"

#include <stdexcept>

#include "common/Numbers.h"
#include "pdfio/Document.h"
#include "pdfio/Stack.h"
#include "pdfio/Writer.h"

using namespace PDFIO;

namespace tessel {
namespace {

Object NameValue(const char* text) { return Object::NameObject(InternName(text)); }

// AddObject fills reference with a new indirect reference to value.
Object NewRef(Document* document, const Object& value) {
  Object reference;
  document->AddObject(reference, value);
  return reference;
}

// Every entry is written as a real, e.g. the MediaBox 0 0 width height.
Object Numbers(std::initializer_list<double> values) {
  Object array = Object::NewArray(0);
  for (double v : values) array.ArrayValue()->items.push_back(Object::Real(v));
  return array;
}

std::string Num(double v) { return common::FormatShortest(v); }

// The page tree of the document, made on the first page: returns its root
// dictionary, whose /Kids the new page joins.
Object PageTree(Document* document) {
  // A null root means no page exists yet, so a Pages tree with no kids and a catalog pointing to
  // it are made once.
  if (document->root.IsNull()) {
    Object tree = Object::NewDict(3);
    tree.SetKey(InternName("Type"), NameValue("Pages"));
    tree.SetKey(InternName("Kids"), Object::NewArray(0));
    tree.SetKey(InternName("Count"), Object::Int(0));
    Object catalog = Object::NewDict(2);
    catalog.SetKey(InternName("Type"), NameValue("Catalog"));
    catalog.SetKey(InternName("Pages"), NewRef(document, tree));
    document->root = catalog;
    document->rootReference = NewRef(document, catalog);
  }
  // Follows the catalog's /Pages reference to the tree dictionary that BeginPage adds the page to.
  Object treeRef, tree;
  document->root.Lookup(treeRef, InternName("Pages"));
  tree = treeRef;
  Object::Resolve(tree);
  return tree;
}

}  // namespace

RecordingSheetWriter::RecordingSheetWriter() = default;
RecordingSheetWriter::~RecordingSheetWriter() = default;

void RecordingSheetWriter::BeginPage(Document* document, double width, double height, int sheet,
                                      const char* plate) {
  // A null plate is shown as "-".
  rows_.push_back("BeginPage " + Num(width) + " " + Num(height) + " " + common::FormatInt(sheet) + " " +
                  (plate ? plate : "-"));
  document_ = document;
  height_ = height;
  // Each page gets a fresh stream, and spaces_ restarts, so colour-space names begin again at cs1.
  content_ = std::make_unique<MemoryStream>();
  spaces_ = 0;
  // Without a document, only rows and content text are kept.
  if (!document) return;
  Object tree = PageTree(document);
  // Reserved empty now and filled in EndPage, once the page dictionary and its content are
  // complete.
  pageRef_ = NewRef(document, Object());
  contentsRef_ = NewRef(document, Object());
  Object kids;
  tree.Lookup(kids, InternName("Kids"));
  kids.ArrayValue()->items.push_back(pageRef_);
  // Count follows the number of kids, so the third page sets it to 3.
  tree.SetKey(InternName("Count"), Object::Int(static_cast<std::int32_t>(kids.ArrayValue()->items.size())));

  // These are the OPon and OPoff graphics states that SetOverprint selects by name.
  Object states = Object::NewDict(2), on = Object::NewDict(1), off = Object::NewDict(1);
  on.SetKey(InternName("OP"), Object::Bool(true));
  off.SetKey(InternName("OP"), Object::Bool(false));
  states.SetKey(InternName("OPon"), on);
  states.SetKey(InternName("OPoff"), off);
  Object courier = Object::NewDict(4);
  courier.SetKey(InternName("Type"), NameValue("Font"));
  courier.SetKey(InternName("Subtype"), NameValue("Type1"));
  courier.SetKey(InternName("BaseFont"), NameValue("Courier"));
  courier.SetKey(InternName("Encoding"), NameValue("WinAnsiEncoding"));
  Object fonts = Object::NewDict(1);
  fonts.SetKey(InternName("Courier"), NewRef(document, courier));
  // Starts empty; SetSeparationColor adds one entry per call.
  colorSpaces_ = Object::NewDict(4);
  resources_ = Object::NewDict(3);
  resources_.SetKey(InternName("ExtGState"), states);
  resources_.SetKey(InternName("Font"), fonts);
  resources_.SetKey(InternName("ColorSpace"), colorSpaces_);

  page_ = Object::NewDict(6);
  page_.SetKey(InternName("Type"), NameValue("Page"));
  Object parent;
  document->root.Lookup(parent, InternName("Pages"));
  page_.SetKey(InternName("Parent"), parent);
  page_.SetKey(InternName("Contents"), contentsRef_);
  page_.SetKey(InternName("MediaBox"), Numbers({0, 0, width, height}));
  page_.SetKey(InternName("Resources"), resources_);
}

Stream& RecordingSheetWriter::Content() {
  // Throws when called before BeginPage or after EndPage.
  if (!content_) throw std::logic_error("sheet writer: content outside a page");
  return *content_;
}

std::string RecordingSheetWriter::ContentText() const {
  // After EndPage this returns the saved text; before any page it is empty.
  if (!content_) return finishedContent_;
  // Flushes so that Data and Length cover everything written.
  content_->Flush();
  return std::string(reinterpret_cast<const char*>(content_->Data()), static_cast<std::size_t>(content_->Length()));
}

void RecordingSheetWriter::SetOverprint(bool on) {
  rows_.push_back(std::string("SetOverprint ") + (on ? "1" : "0"));
  Content().WriteString(on ? "/OPon gs " : "/OPoff gs ");
}

void RecordingSheetWriter::SetSeparationColor(const char* colorant, const double cmyk[4]) {
  rows_.push_back(std::string("SetSeparationColor ") + colorant + " " + Num(cmyk[0]) + " " + Num(cmyk[1]) + " " +
                  Num(cmyk[2]) + " " + Num(cmyk[3]));
  // The pre-increment numbers spaces from one: the first call is cs1, the second cs2. The name is
  // written even without a document.
  const std::string name = "cs" + common::FormatInt(++spaces_);
  if (document_) {
    // An exponential function with N 1 maps tint 0 to C0 (no ink) and tint 1 to the given CMYK,
    // linearly in between.
    Object tint = Object::NewDict(5);
    tint.SetKey(InternName("FunctionType"), Object::Int(2));
    tint.SetKey(InternName("Domain"), Numbers({0, 1}));
    tint.SetKey(InternName("C0"), Numbers({0, 0, 0, 0}));
    tint.SetKey(InternName("C1"), Numbers({cmyk[0], cmyk[1], cmyk[2], cmyk[3]}));
    tint.SetKey(InternName("N"), Object::Int(1));
    Object space = Object::NewArray(0);
    space.ArrayValue()->items = {NameValue("Separation"), NameValue(colorant), NameValue("DeviceCMYK"), tint};
    colorSpaces_.SetKey(InternName(name.c_str()), NewRef(document_, space));
  }
  // Selects the space for both fill (cs) and stroke (CS).
  Content().WriteString(("/" + name + " cs /" + name + " CS ").c_str());
}

void RecordingSheetWriter::PlacePage(Object, const CPagePlacement& p, double x, double y, const double box[4],
                                      CScreenBlock* screens) {
  // Only a row is recorded; of screens, only whether it is null shows.
  rows_.push_back("PlacePage " + Num(x) + " " + Num(y) + " [" + Num(box[0]) + " " + Num(box[1]) + " " +
                  Num(box[2]) + " " + Num(box[3]) + "] rot " + common::FormatInt(p.rotation) + " scale " +
                  Num(p.xScale) + " " + Num(p.yScale) + (p.xMirror ? " mx" : "") + (p.yMirror ? " my" : "") +
                  (p.invert ? " inv" : "") + (p.transparent ? " tr" : "") + (screens ? " screens" : "") +
                  (p.inkName.empty() ? "" : " ink " + p.inkName + " " + Num(p.inkCmyk[0]) + " " + Num(p.inkCmyk[1]) +
                                                " " + Num(p.inkCmyk[2]) + " " + Num(p.inkCmyk[3])));
}

void RecordingSheetWriter::EndPage() {
  rows_.push_back("EndPage");
  // Saved before the stream is released, so ContentText still answers after the page ends.
  finishedContent_ = ContentText();
  if (document_) {
    // The stream is released to AttachStreamData with the contents reference, so the reset below
    // does not destroy it.
    auto* data = content_.release();
    Object dict = Object::NewDict(2);
    AttachStreamData(contentsRef_, dict, data, 1);
    SetReferencedObject(pageRef_, page_);
  }
  // Without a document, the stream is destroyed here; Content throws until the next BeginPage.
  content_.reset();
  document_ = nullptr;
}

// document must be non-null; it is saved to its own file stream, deleted, and set to null.
void SaveAndClose(Document*& document) {
  document->Save(document->fileStream);
  delete document;
  document = nullptr;
  ClearStack();
}

}  // namespace tessel
