#include "tessel/output/SheetPdf.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Numbers.h"
#include "common/TextDecode.h"
#include "pdfio/AtomicOutputStream.h"
#include "pdfio/Error.h"
#include "pdfio/Stack.h"
#include "pdfio/Writer.h"
#include "tessel/output/Halftones.h"
#include "tessel/output/ResourceMerge.h"

using namespace PDFIO;

namespace tessel::output {
namespace {

Name* Key(const char* text) { return InternName(text); }
Object NameValue(const char* text) { return Object::NameObject(InternName(text)); }

Object Parsed(Document* document, const std::string& text) {
  document->PushParsed(text.c_str());
  Object value;
  PopObject(value);
  return value;
}

// Whole numbers as integers, as "%g" shows them; others as reals.
Object Numbers(std::initializer_list<double> values) {
  Object array = Object::NewArray(0);
  for (double v : values) {
    const bool whole = v == static_cast<double>(static_cast<std::int32_t>(v)) && v > -2e9 && v < 2e9;
    array.ArrayValue()->items.push_back(whole ? Object::Int(static_cast<std::int32_t>(v)) : Object::Real(v));
  }
  return array;
}

Object Get(const Object& dict, const char* key) {
  Object value;
  if (dict.Type() == PDFOBJ_DICT) dict.Lookup(value, Key(key));
  return value;
}

Object Resolved(Object value) {
  Object::Resolve(value);
  return value;
}

// Reals separated by single blanks.
void WriteNumbers(Stream& out, std::initializer_list<double> values) {
  bool first = true;
  for (double v : values) {
    if (!first) out.PutC(' ');
    first = false;
    out.WriteReal(v);
  }
}

// Six significant digits without an exponent and trailing zeros, as the
// screen comments show frequencies and angles.
std::string ShortNumber(double v) {
  int digits = 1;
  for (double a = std::fabs(v); a >= 10 && digits < 6; a /= 10) ++digits;
  return common::FormatTrimmed(v, 6 - digits);
}

std::string LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "D:%Y%m%d%H%M%S", &local);
  return text;
}

// A text string value for /Info.
Object InfoText(const std::string& utf8) { return Object::NewString(PdfTextString(utf8)); }

// Raises now the error that the save would meet in copying what the
// page's resources of the merged categories reach (each object once per
// output document; see Document::CheckImport). A page placed again, and
// pages that share one resource dictionary, are checked once.
void CheckCopiedResources(Document* document, const Object& pageResources) {
  const Object resources = Resolved(pageResources);
  if (resources.Type() != PDFOBJ_DICT || document->checkedResources.count(resources.DictValue())) return;
  for (int category = 0; category < kCategoryCount; ++category) {
    Object entries;
    resources.Lookup(entries, CategoryName(category));
    document->CheckImport(entries);
  }
  document->checkedResources.emplace(resources.DictValue(), resources);
}

const char* const kCourier =
    "<</Type/Font/Subtype/Type1/BaseFont/Courier/Encoding<</Differences[213/Ocircumflex 245/ocircumflex]"
    "/BaseEncoding/WinAnsiEncoding>>>>";

}  // namespace

double SheetUserUnit(double width, double height) {
  const double side = std::max(width, height);
  if (!(side <= kMaxSheetPoints)) ThrowLimitError();
  // 1, 2 and 5 times a power of ten: their inverses are written exactly.
  for (double unit : {1.0, 2.0, 5.0, 10.0, 20.0})
    if (side <= kMaxPageUnits * unit) return unit;
  ThrowLimitError();
}

char* EscapePdfString(const char* src, char* dst) {
  char* at = dst;
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(src); *s; ++s) {
    const unsigned c = *s;
    if (c == 8) {
      *at++ = '\\', *at++ = 'b';
    } else if (c == 12) {
      *at++ = '\\', *at++ = 'f';
    } else if (c == '\\') {
      *at++ = '\\', *at++ = '\\';
    } else if (c < 8 || c == 11 || (c >= 14 && c < 32) || c == '(' || c == ')' || c >= 127) {
      *at++ = '\\';
      *at++ = static_cast<char>('0' + (c >> 6));
      *at++ = static_cast<char>('0' + ((c >> 3) & 7));
      *at++ = static_cast<char>('0' + (c & 7));
    } else {
      *at++ = static_cast<char>(c);  // tab, line feed and carriage return included
    }
  }
  *at = 0;
  return dst;
}

std::string LoginName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
}

std::string PdfTextString(const std::string& text) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 128;
  if (ascii) return text;
  const std::string utf8 = common::DecodeText(text);
  std::string out = "\xFE\xFF";
  auto unit = [&out](unsigned u) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += static_cast<std::size_t>(extra) + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

std::string OutputErrorText(PDFIO_ERROR_CODE code) {
  if (code == PDFIO_ERR_IO && !LastOutputFailure().empty()) return LastOutputFailure();
  return ErrorText(code);
}

std::string CreateFailureText() {
  return LastOutputFailure().empty() ? "cannot make a file in its folder" : LastOutputFailure();
}

Document* CreateOutputPdf(const char* path) {
  Document* document = Document::Create(path);
  if (!document) return nullptr;
  try {
    const std::string time = LocalTime();
    const std::string title = "TESSEL - " + std::filesystem::path(path).stem().string();
    Object info = Object::NewDict(6);
    info.SetKey(Key("CreationDate"), Object::NewString(time));
    info.SetKey(Key("Producer"), Object::NewString("Tessel3"));
    info.SetKey(Key("Creator"), Object::NewString("Tessel3"));
    info.SetKey(Key("Author"), InfoText(LoginName()));
    info.SetKey(Key("Title"), InfoText(title));
    info.SetKey(Key("ModDate"), Object::NewString(time));
    Object trailer = Object::NewDict(1);
    trailer.SetKey(Key("Info"), StoreNewObject(document, info));
    document->extraTrailer = trailer;
  } catch (...) {
    document->Discard();
    delete document;
    throw;
  }
  return document;
}

bool SaveOutputPdf(Document*& document, SaveProgressCallback progress) {
  Document* owned = document;
  document = nullptr;
  if (!owned) return false;
  bool cancelled = false;
  owned->progressCallback = [&cancelled, progress](std::int32_t done, std::int32_t total) {
    if (progress && progress(done, total) == 0) cancelled = true;
    return cancelled ? 0 : 1;
  };
  try {
    owned->Save(owned->appendStream ? owned->appendStream : owned->fileStream);
  } catch (...) {
    owned->Discard();
    delete owned;
    ClearStack();
    throw;
  }
  if (cancelled) owned->Discard();
  delete owned;
  ClearStack();
  return !cancelled;
}

CSheetPageWriter::CSheetPageWriter() = default;
CSheetPageWriter::~CSheetPageWriter() = default;

Object CSheetPageWriter::EnsurePageTree() {
  Document* document = document_;
  if (document->root.IsNull()) {
    Object treeReference = StoreNewObject(document, Object());
    Object catalog = Object::NewDict(3);
    catalog.SetKey(Key("Type"), NameValue("Catalog"));
    catalog.SetKey(Key("Pages"), treeReference);
    document->root = catalog;
    document->rootReference = StoreNewObject(document, catalog);
  }
  pagesReference_ = Get(document->root, "Pages");
  pages_ = Resolved(pagesReference_);
  if (pages_.IsNull()) {
    pages_ = Object::NewDict(3);
    pages_.SetKey(Key("Type"), NameValue("Pages"));
    pages_.SetKey(Key("Kids"), Object::NewArray(0));
    pages_.SetKey(Key("Count"), Object::Int(0));
    SetReferencedObject(pagesReference_, pages_);
  }
  if (pages_.Type() != PDFOBJ_DICT) ThrowTypeError();
  Object kids = Resolved(Get(pages_, "Kids"));
  if (kids.Type() != PDFOBJ_ARRAY) ThrowTypeError();
  return kids;
}

void CSheetPageWriter::BeginPage(Document* document, double width, double height, int sheet, const char* plate) {
  if (!document) ThrowInvalid();
  document_ = document;
  width_ = width;
  height_ = height;
  Object kids = EnsurePageTree();

  pageReference_ = StoreNewObject(document, Object());
  kids.ArrayValue()->items.push_back(pageReference_);
  const int count = static_cast<int>(kids.ArrayValue()->items.size());
  pages_.SetKey(Key("Count"), Object::Int(count));

  contentsReference_ = StoreNewObject(document, Object());
  content_ = std::make_unique<MemoryStream>();

  Object function = Object::NewDict(3);
  function.SetKey(Key("FunctionType"), Object::Int(4));
  function.SetKey(Key("Domain"), Numbers({0, 1}));
  function.SetKey(Key("Range"), Numbers({0, 1}));
  inversionReference_ = StoreNewObject(document, function);
  auto* code = new MemoryStream();
  code->WriteString("{1 exch sub}\r\n");
  AttachStreamData(inversionReference_, function, code, 1);

  page_ = Object::NewDict(8);
  page_.SetKey(Key("Type"), NameValue("Page"));
  page_.SetKey(Key("Parent"), pagesReference_);
  page_.SetKey(Key("Contents"), contentsReference_);
  const double unit = SheetUserUnit(width, height);
  Object box = Numbers({0, 0});
  box.ArrayValue()->items.push_back(Object::Real(width / unit));
  box.ArrayValue()->items.push_back(Object::Real(height / unit));
  page_.SetKey(Key("MediaBox"), box);
  if (unit > 1) {
    // The page's units are `unit` points; everything drawn is in points.
    page_.SetKey(Key("UserUnit"), Object::Int(static_cast<std::int32_t>(unit)));
    if (document->majorVersion == 1 && document->minorVersion < 6) document->minorVersion = 6;
    WriteNumbers(*content_, {1 / unit, 0, 0, 1 / unit, 0, 0});
    content_->WriteString(" cm\r\n");
  }
  names_.Reset();
  pageSpaces_.clear();
  inkImages_.clear();
  pageSpacesDict_ = Object();
  resources_ = Object::NewDict(6);
  resources_.SetKey(Key("ProcSet"), Parsed(document, "[/PDF/Text/ImageB/ImageC/ImageI]"));
  Object states = Parsed(document, "<</OPon<</OP true>>/OPoff<</OP false>>>>");
  Object inversion = Object::NewDict(1);
  inversion.SetKey(Key("TR"), inversionReference_);
  Object ordered = Object::NewDict(3);
  ordered.SetKey(Key("INV"), inversion);
  ordered.SetKey(Key("OPon"), Get(states, "OPon"));
  ordered.SetKey(Key("OPoff"), Get(states, "OPoff"));
  resources_.SetKey(Key("ExtGState"), ordered);
  Object fonts = Object::NewDict(1);
  fonts.SetKey(Key("Courier"), StoreNewObject(document, Parsed(document, kCourier)));
  resources_.SetKey(Key("Font"), fonts);
  page_.SetKey(Key("Resources"), resources_);

  if (sheet != document->separationSheet) {
    document->separationSheet = sheet;
    document->separationList.Clear();
    document->separationListReference.Clear();
  }
  if (plate) {
    if (document->separationList.IsNull()) {
      document->separationList = Object::NewArray(0);
      document->separationListReference = StoreNewObject(document, document->separationList);
    }
    document->separationList.ArrayValue()->items.push_back(pageReference_);
    SetReferencedObject(document->separationListReference, document->separationList);
    Object info = Object::NewDict(2);
    info.SetKey(Key("Pages"), document->separationListReference);
    info.SetKey(Key("DeviceColorant"), NameValue(plate));
    page_.SetKey(Key("SeparationInfo"), info);
  }
  SetReferencedObject(pageReference_, page_);
  AddPageLabel(count - 1, sheet, plate);
}

// Plate pages are labelled "plate: sheet". Once the file has labels, a
// composite page that follows a plate page gets a plain decimal label of
// its own page number, and composite pages before the first plate page are
// covered from index 0, so no composite page shows a plate's label.
void CSheetPageWriter::AddPageLabel(int index, int sheet, const char* plate) {
  Document* document = document_;
  Object labelsReference = Get(document->root, "PageLabels");
  if (!plate && labelsReference.IsNull()) return;
  if (labelsReference.IsNull()) {
    Object labels = Object::NewDict(1);
    labels.SetKey(Key("Nums"), Object());
    labelsReference = StoreNewObject(document, labels);
    document->root.SetKey(Key("PageLabels"), labelsReference);
  }
  Object labels = Resolved(labelsReference);
  if (labels.Type() != PDFOBJ_DICT) ThrowTypeError();
  Object nums = Resolved(Get(labels, "Nums"));
  if (nums.Type() != PDFOBJ_ARRAY) {
    nums = Object::NewArray(0);
    labels.SetKey(Key("Nums"), nums);
    if (index > 0) {
      nums.ArrayValue()->items.push_back(Object::Int(0));
      nums.ArrayValue()->items.push_back(Parsed(document, "<</S/D>>"));
    }
  }
  auto& items = nums.ArrayValue()->items;
  Object entry = Object::NewDict(3);
  entry.SetKey(Key("S"), NameValue("D"));
  if (plate) {
    entry.SetKey(Key("P"), Object::NewString(std::string(plate) + ": "));
    entry.SetKey(Key("St"), Object::Int(sheet));
  } else {
    // Only after a plate page: a run of composite pages continues the
    // decimal range its first page starts.
    const bool afterPlate = !items.empty() && !Get(items.back(), "P").IsNull();
    if (!afterPlate) return;
    entry.SetKey(Key("St"), Object::Int(index + 1));
  }
  items.push_back(Object::Int(index));
  items.push_back(entry);
}

void CSheetPageWriter::EndPage() {
  if (!content_) ThrowInvalid();
  Object contents = Object::NewDict(2);
  AttachStreamData(contentsReference_, contents, content_.release(), 1);
  SetReferencedObject(pageReference_, page_);
  document_ = nullptr;
}

Stream& CSheetPageWriter::Content() {
  if (!content_) ThrowInvalid();
  return *content_;
}

void CSheetPageWriter::SetOverprint(bool on) { Content().WriteString(on ? "/OPon gs " : "/OPoff gs "); }

Object CSheetPageWriter::AddResourceName(const char* category, const char* prefix) {
  return Object::NameObject(names_.FreeNumbered(resources_, Key(category), prefix));
}

void CSheetPageWriter::AddResource(const char* category, Name* name, const Object& value) {
  names_.Add(resources_, Key(category), name, value);
}

// One colour space (with its tint function) per colorant and CMYK value:
// stored once for all the pages this writer makes in a document and named
// once per page, however many mark lines select it.
void CSheetPageWriter::SetSeparationColor(const char* colorant, const double cmyk[4]) {
  const std::string text = std::string("/") + SeparationSpace(colorant, cmyk, nullptr)->Text();
  Content().WriteString((text + " cs " + text + " CS ").c_str());
}

Name* CSheetPageWriter::SeparationSpace(const char* colorant, const double cmyk[4], Object* reference) {
  if (!document_) ThrowInvalid();
  const std::string colour = std::string(reinterpret_cast<const char*>(cmyk), 4 * sizeof(double)) + colorant;
  // A colour-space dictionary replaced by another holds none of the names.
  const Object spaces = Resolved(Get(resources_, "ColorSpace"));
  if (spaces.Type() != PDFOBJ_DICT || pageSpacesDict_.Type() != PDFOBJ_DICT ||
      spaces.DictValue() != pageSpacesDict_.DictValue())
    pageSpaces_.clear();
  auto named = pageSpaces_.find(colour);
  if (named == pageSpaces_.end()) {
    StoredSpace& stored = storedSpaces_[colour];
    // The object is ours only while this document resolves it to our array.
    const Object current = stored.reference.IsNull() ? Object() : Resolved(stored.reference);
    if (current.Type() != PDFOBJ_ARRAY || current.ArrayValue() != stored.space.ArrayValue()) {
      Object tint = Object::NewDict(5);
      tint.SetKey(Key("FunctionType"), Object::Int(2));
      tint.SetKey(Key("Domain"), Numbers({0, 1}));
      tint.SetKey(Key("C0"), Numbers({0, 0, 0, 0}));
      tint.SetKey(Key("C1"), Numbers({cmyk[0], cmyk[1], cmyk[2], cmyk[3]}));
      tint.SetKey(Key("N"), Object::Int(1));
      stored.space = Object::NewArray(0);
      stored.space.ArrayValue()->items = {NameValue("Separation"), NameValue(colorant), NameValue("DeviceCMYK"), tint};
      stored.reference = StoreNewObject(document_, stored.space);
    }
    // The name object holds the atom until the dictionary does.
    const Object nameObject = AddResourceName("ColorSpace", "cs");
    Name* name = nameObject.AtomValue();
    AddResource("ColorSpace", name, stored.reference);
    pageSpacesDict_ = Resolved(Get(resources_, "ColorSpace"));
    named = pageSpaces_.emplace(colour, name).first;
  }
  if (reference) *reference = storedSpaces_[colour].reference;
  return named->second;
}

void CSheetPageWriter::SetScreens(const CScreenBlock* block, const Object& transfer) {
  // A block without entries makes no halftone.
  if (!document_ || !block || block->entries.empty()) ThrowInvalid();
  Object name = AddResourceName("ExtGState", "ht");
  Object state = Object::NewDict(1);
  state.SetKey(Key("HT"), MakeHalftoneType5(*block, transfer, document_));
  AddResource("ExtGState", name.AtomValue(), StoreNewObject(document_, state));
  Content().WriteString((std::string("/") + name.AtomValue()->Text() + " gs ").c_str());
}

void CSheetPageWriter::PlacePage(Object page, const CPagePlacement& placement, double x, double y,
                                 const double box[4], CScreenBlock* screens) {
  if (!document_ || !content_ || !box) ThrowInvalid();
  // The placed page is a copy, so inheriting /Resources or rewriting its
  // screens leaves the work file's page as it was.
  Object source = Resolved(page);
  if (source.Type() != PDFOBJ_DICT) ThrowTypeError();
  Object copy;
  source.ShallowCopy(copy);
  Object::InheritKey(copy, Key("Resources"));
  // Damage in what the save will copy fails this placement, whose caller
  // can say which page it is, rather than the save of the whole file.
  CheckCopiedResources(document_, Get(copy, "Resources"));

  const Matrix& P = placement.matrix;
  double X0, Y0, X1, Y1;
  P.TransformPoint(X0, Y0, box[0], box[1]);
  P.TransformPoint(X1, Y1, box[2], box[3]);
  if (X0 > X1) std::swap(X0, X1);
  if (Y0 > Y1) std::swap(Y0, Y1);

  // A point is mirrored first, then scaled, then turned.
  Matrix M;
  if (placement.rotation != 0) M.Rotate(placement.rotation);
  M.Scale(placement.xScale, placement.yScale);
  if (placement.xMirror) M.Scale(-1, 1);
  if (placement.yMirror) M.Scale(1, -1);
  // The transformed box's lower-left corner lands on (x, y).
  M.e = x - M.a * (M.a >= 0 ? box[0] : box[2]) - M.c * (M.c >= 0 ? box[1] : box[3]);
  M.f = y - M.b * (M.b >= 0 ? box[0] : box[2]) - M.d * (M.d >= 0 ? box[1] : box[3]);
  Matrix inverse = P;
  inverse.Invert();  // a singular offset matrix fails here, before any output
  Matrix F = M;
  F.Concat(inverse);

  double cx, cy, w, h;
  F.TransformPoint(cx, cy, X0, Y0);
  F.TransformVector(w, h, X1 - X0, Y1 - Y0);
  if (w < 0) cx += w, w = -w;
  if (h < 0) cy += h, h = -h;

  // A plate drawn in its ink: its colour space comes first, so that the
  // plate's images can be copied into it as its resources are merged.
  const bool inked = !placement.inkName.empty();
  ContentInk ink;
  InkImages inkImages;
  if (inked) {
    const Name* space = SeparationSpace(placement.inkName.c_str(), placement.inkCmyk.data(), &inkImages.space);
    ink.space = space->View();
    ink.overprint = "OPon";
    ReadPageInkSpaces(Get(copy, "Resources"), ink);
    inkImages.copies = &inkImages_;
  }

  Stream& out = Content();
  out.WriteString("q ");
  const Object transfer = placement.invert ? inversionReference_ : Object();
  RewritePageScreens(document_, &copy, screens, transfer);
  const Object contents = Get(copy, "Contents");
  for (const CScreenBlock* block = screens; block; block = block->next) {
    if (block->entries.empty()) continue;
    const CScreenEntry& first = block->entries[0];
    // A line break in a decoded name would end the comment and leave the
    // rest of the name to be read as operators.
    std::string spot = first.spotFunction;
    for (char& c : spot)
      if (c == '\r' || c == '\n') c = '?';
    const std::string line =
        "% screen: " + ShortNumber(first.frequency) + " " + ShortNumber(first.angle) + " " + spot + "\r\n";
    out.Write(line.data(), static_cast<std::int64_t>(line.size()));
  }
  for (const CScreenBlock* block = screens; block; block = block->next) {
    if (block->origin.IsSet() || block->entries.empty()) continue;
    SetScreens(block, transfer);
    break;
  }
  MergePageResources(renameMap_, names_, &resources_, Get(copy, "Resources"), &F, document_,
                     inked ? &inkImages : nullptr);
  if (placement.invert) out.WriteString("/INV gs ");
  out.WriteString("n ");
  WriteNumbers(out, {cx, cy, w, h});
  out.WriteString(" re W n ");
  if (placement.transparent) {
    out.WriteString("1 g 0 0 0 0");
  } else {
    out.WriteString("1 g ");
    WriteNumbers(out, {cx, cy, w, h});
  }
  out.WriteString(" re f 0 g\r\n");
  F.Write(out);
  out.WriteString(" cm\r\n");
  // The plate starts in its ink at full tint, as a page starts in black,
  // over what lies below.
  if (inked) out.WriteString(("/OPon gs /" + ink.space + " cs /" + ink.space + " CS\r\n").c_str());
  out.WriteString("% ===START OF TRANSLATED STREAM===\r\n");
  TranslatePageContents(&out, contents, &renameMap_, inked ? &ink : nullptr);
  out.WriteString("\r\n% ===END OF TRANSLATED STREAM===\r\nQ\r\n");
}

}  // namespace tessel::output
