/*
 * Builds PDF fixture files laid out as work files: a catalog, a page tree and page labels, plus a
 * document info dictionary and an optional all-pages dictionary that are reached through extra
 * trailer keys. Each page gets content, halftones, spot color spaces, looping resources and an
 * info object with previews. WriteWorkFile calls the helpers in a fixed order and collects the
 * numbers of objects that must refer to themselves. After the writer saves, the file is read back
 * and patched in place for those self-references and, optionally, for a broken /ID.
 * StandardFixtures returns named WorkFile settings, mostly variants of one composite page with an
 * entry missing or damaged.
 */
#include "tools/workfile-fixtures/WorkFileBuilder.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "pdfio/Document.h"
#include "pdfio/Stack.h"
#include "pdfio/Writer.h"
#include "platform/AtomicFile.h"

using namespace PDFIO;

namespace workfile_fixtures {
namespace {

Name* Key(const char* text) { return InternName(text); }

// Whole numbers are written as integers, the rest as reals.
Object Num(double value) {
  // The 2e9 bound keeps the cast inside the int32 range. For example, 150 becomes Int 150, while
  // 14.17 becomes a Real. Even a whole 3e9 becomes a Real, and NaN fails the equality test and
  // becomes a Real too.
  if (std::fabs(value) < 2e9 && value == std::floor(value)) return Object::Int(static_cast<std::int32_t>(value));
  return Object::Real(value);
}

// Takes any range of doubles, such as a std::array or a vector, and runs each value through Num.
// So {0, 0, 595.28, 841.89} gives two integers followed by two reals.
template <typename Numbers>
Object NumArray(const Numbers& values) {
  Object array = Object::NewArray(0);
  for (double v : values) array.ArrayValue()->items.push_back(Num(v));
  return array;
}

Object Array(std::vector<Object> items) {
  Object array = Object::NewArray(0);
  array.ArrayValue()->items = std::move(items);
  return array;
}

Object NameValue(const std::string& text) { return Object::NameObject(Key(text.c_str())); }

// Registers an empty placeholder with the document and returns its reference. The value is filled
// in later by SetReferencedObject or AttachStreamData, so a reference can be handed out before its
// object exists. If nothing ever fills it, the reference dangles.
Object NewRef(Document* document) {
  Object reference;
  document->AddObject(reference, Object());
  return reference;
}

// The stream bytes are copied into a new memory stream, which is attached together with
// `dictionary` to a fresh object.
Object Stream(Document* document, Object dictionary, const std::string& data) {
  Object reference = NewRef(document);
  auto* memory = new MemoryStream();
  memory->Write(data.data(), static_cast<std::int64_t>(data.size()));
  AttachStreamData(reference, dictionary, memory, 1);
  return reference;
}

// A preview image: a smooth gradient, rows from the top of the page down.
Object PreviewImage(Document* document, const Preview& preview, const std::string& given,
                    const std::string& colorSpace) {
  // Uses three bytes per pixel for RGB and one for gray, so width*height*components bytes are
  // reserved.
  const int components = preview.rgb ? 3 : 1;
  std::string pixels;
  pixels.reserve(static_cast<std::size_t>(preview.width) * preview.height * components);
  for (int y = 0; y < preview.height; ++y)
    for (int x = 0; x < preview.width; ++x)
      for (int c = 0; c < components; ++c)
        pixels.push_back(static_cast<char>((x * 255 / std::max(1, preview.width - 1) + c * 60 + y) & 0xFF));
  // Given pixel bytes replace the gradient entirely, whatever their length.
  if (!given.empty()) pixels = given;
  Object dict = Object::NewDict(8);
  dict.SetKey(Atom(NameId::kType), NameValue("XObject"));
  dict.SetKey(Atom(NameId::kSubtype), NameValue("Image"));
  dict.SetKey(Atom(NameId::kWidth), Object::Int(preview.width));
  dict.SetKey(Atom(NameId::kHeight), Object::Int(preview.height));
  dict.SetKey(Atom(NameId::kBitsPerComponent), Object::Int(8));
  // An explicit colorSpace wins; otherwise the space follows preview.rgb.
  const std::string space = !colorSpace.empty() ? colorSpace : preview.rgb ? "DeviceRGB" : "DeviceGray";
  dict.SetKey(Atom(NameId::kColorSpace), NameValue(space));
  return Stream(document, dict, pixels);
}

Object Type1Halftone(const Halftone& h) {
  // Always uses the Round spot function; only the frequency and angle come from `h`.
  Object dict = Object::NewDict(5);
  dict.SetKey(Atom(NameId::kType), NameValue("Halftone"));
  dict.SetKey(Atom(NameId::kHalftoneType), Object::Int(1));
  dict.SetKey(Atom(NameId::kFrequency), Num(h.frequency));
  dict.SetKey(Atom(NameId::kAngle), Num(h.angle));
  dict.SetKey(Atom(NameId::kSpotFunction), NameValue("Round"));
  return dict;
}

// One default screen is a type 1 halftone; several colorants make a type 5
// halftone, which always has a /Default entry.
Object HalftoneOf(const std::vector<Halftone>& halftones) {
  // AddPage calls this only with a non-empty list. Each entry is keyed by its colorant, and an
  // empty colorant is keyed as /Default.
  if (halftones.size() == 1 && halftones[0].colorant.empty()) return Type1Halftone(halftones[0]);
  Object dict = Object::NewDict(halftones.size() + 3);
  dict.SetKey(Atom(NameId::kType), NameValue("Halftone"));
  dict.SetKey(Atom(NameId::kHalftoneType), Object::Int(5));
  bool hasDefault = false;
  for (const Halftone& h : halftones) {
    hasDefault = hasDefault || h.colorant.empty();
    dict.SetKey(Key(h.colorant.empty() ? "Default" : h.colorant.c_str()), Type1Halftone(h));
  }
  // When every entry names a colorant, the first one is copied as /Default. For example, {Cyan,
  // Magenta} gives /Cyan, /Magenta and /Default, where /Default equals Cyan.
  if (!hasDefault) dict.SetKey(Key("Default"), Type1Halftone(halftones[0]));
  return dict;
}

// The writer refuses an object that refers to itself: such an object is
// written holding this number, and the number is replaced by the reference
// in the written file (see WriteSelfReferences).
constexpr std::int32_t kSelfReferenceMark = 987654321;

// A new object that the written file makes hold a reference to itself.
Object SelfReferringObject(Document* document, std::vector<std::int32_t>& selfReferences) {
  Object reference = NewRef(document);
  // The placeholder holds the mark integer, and its object number is recorded. WriteSelfReferences
  // later finds "N 0 obj" in the file and swaps the mark for "N 0 R".
  SetReferencedObject(reference, Object::Int(kSelfReferenceMark));
  selfReferences.push_back(reference.RefNumber());
  return reference;
}

Object SpotColorSpaces(Document* document, const std::vector<SpotColor>& spots,
                       std::vector<std::int32_t>& selfReferences) {
  // Each spot becomes its own object holding [/Separation /colorant /DeviceCMYK function], entered
  // under spot.resource.
  Object spaces = Object::NewDict(spots.size());
  for (const SpotColor& spot : spots) {
    Object function = spot.selfReference ? SelfReferringObject(document, selfReferences) : NewRef(document);
    if (!spot.selfReference) {
      // The tint transform is a type 4 (PostScript calculator) function. It maps one input in 0..1
      // to four CMYK outputs, each in 0..1, and its program is spot.code followed by CRLF.
      Object dict = Object::NewDict(4);
      dict.SetKey(Atom(NameId::kFunctionType), Object::Int(4));
      dict.SetKey(Atom(NameId::kDomain), NumArray(std::array<double, 2>{0, 1}));
      dict.SetKey(Atom(NameId::kRange), NumArray(std::array<double, 8>{0, 1, 0, 1, 0, 1, 0, 1}));
      function = Stream(document, dict, spot.code + "\r\n");
    }
    Object space;
    document->AddObject(space, Array({NameValue("Separation"), NameValue(spot.colorant), NameValue("DeviceCMYK"),
                                      function}));
    spaces.SetKey(Key(spot.resource.c_str()), space);
  }
  return spaces;
}

// Enters each looping resource under /Loop in its category of `resources`.
void AddLoopingResources(Document* document, const std::vector<LoopingResource>& loops, Object& resources,
                         std::vector<std::int32_t>& selfReferences) {
  // Each loop's /Loop value starts as a self-referring object. With dictionary text, the text is
  // parsed onto the stack and popped off, and loop.key is pointed at that self-referring object.
  // The dictionary is then stored either as a plain object or, when loop.data is set, as a stream,
  // and /Loop points at that instead.
  for (const LoopingResource& loop : loops) {
    Object value = SelfReferringObject(document, selfReferences);
    if (!loop.dictionary.empty()) {
      document->PushParsed(loop.dictionary.c_str());
      Object dict;
      PopObject(dict);
      dict.SetKey(Key(loop.key.c_str()), value);
      if (loop.data.empty())
        document->AddObject(value, dict);
      else
        value = Stream(document, dict, loop.data);
    }
    Object category;
    resources.Lookup(category, Key(loop.category.c_str()));
    // A missing category, or one that is not a dictionary, is replaced by a new dictionary before
    // /Loop is set in it.
    if (category.Type() != PDFOBJ_DICT) {
      category = Object::NewDict(1);
      resources.SetKey(Key(loop.category.c_str()), category);
    }
    category.SetKey(Key("Loop"), value);
  }
}

// Omit keys are paths such as "DocInfo/TrimInfo" or "Page/PageSize", or just "DocInfo" for the
// trailer entry.
bool Omitted(const WorkFile& file, const std::string& key) { return file.omit.count(key) != 0; }

void SetUnlessOmitted(const WorkFile& file, Object& dict, const char* where, const char* key, const Object& value) {
  // For example, where "Page" and key "BBox" checks "Page/BBox". The path names no page, so the
  // omission applies to every page.
  if (!Omitted(file, std::string(where) + "/" + key)) dict.SetKey(Key(key), value);
}

// Page dictionary, content and resources of one page; returns the page's
// reference. The objects that are to refer to themselves are added to
// `selfReferences`.
Object AddPage(Document* document, const Page& page, const Object& pagesRef,
               std::vector<std::int32_t>& selfReferences) {
  // The page reference is taken first so that /SeparationInfo /Pages can name the page itself. The
  // dictionary is attached only at the end.
  Object pageRef = NewRef(document);
  Object resources = Object::NewDict(2);
  std::string content = page.content;
  if (!page.halftones.empty()) {
    Object state = Object::NewDict(2);
    state.SetKey(Atom(NameId::kType), NameValue("ExtGState"));
    state.SetKey(Atom(NameId::kHT), HalftoneOf(page.halftones));
    Object states = Object::NewDict(1);
    states.SetKey(Key("GS0"), state);
    resources.SetKey(Atom(NameId::kExtGState), states);
    // The halftone is installed through ExtGState /GS0. The prepended "gs" operator applies it
    // before any of the page's drawing.
    content = "/GS0 gs\n" + content;
  }
  if (!page.spotColors.empty())
    resources.SetKey(Atom(NameId::kColorSpace), SpotColorSpaces(document, page.spotColors, selfReferences));
  AddLoopingResources(document, page.loopingResources, resources, selfReferences);
  Object dict = Object::NewDict(8);
  dict.SetKey(Atom(NameId::kType), NameValue("Page"));
  dict.SetKey(Atom(NameId::kParent), pagesRef);
  dict.SetKey(Atom(NameId::kMediaBox), NumArray(std::array<double, 4>{0, 0, page.width, page.height}));
  // "dangling" points /Contents at a placeholder that is never filled. "loop" points it at a
  // self-referring object, and "absent" writes no /Contents. Any other value, including empty,
  // writes the content stream.
  if (page.contentsDamage == "dangling")
    dict.SetKey(Atom(NameId::kContents), NewRef(document));
  else if (page.contentsDamage == "loop")
    dict.SetKey(Atom(NameId::kContents), SelfReferringObject(document, selfReferences));
  else if (page.contentsDamage != "absent")
    dict.SetKey(Atom(NameId::kContents), Stream(document, Object::NewDict(2), content));
  dict.SetKey(Atom(NameId::kResources), resources);
  // A plate page records its colorant and a /Pages array that holds only itself.
  if (!page.plate.empty()) {
    Object info = Object::NewDict(2);
    info.SetKey(Atom(NameId::kPages), Array({pageRef}));
    info.SetKey(Atom(NameId::kDeviceColorant), NameValue(page.plate));
    dict.SetKey(Atom(NameId::kSeparationInfo), info);
  }
  SetReferencedObject(pageRef, dict);
  return pageRef;
}

Object PageInfo(Document* document, const WorkFile& file, const Page& page) {
  Object info = Object::NewDict(8);
  // Previews are paired by index with previewPixels. A preview without pixels gets the generated
  // gradient.
  if (!page.previews.empty()) {
    std::vector<Object> images;
    for (std::size_t i = 0; i < page.previews.size(); ++i)
      images.push_back(PreviewImage(document, page.previews[i],
                                    i < page.previewPixels.size() ? page.previewPixels[i] : std::string(),
                                    page.previewColorSpace));
    SetUnlessOmitted(file, info, "Page", "Preview", Array(images));
  }
  // ScreenList, PageSize, PageOffset and BBox are written even when empty unless omitted. TrimInfo
  // is written only when it is set, and Preview and UsedSeparations only when they are non-empty.
  SetUnlessOmitted(file, info, "Page", "ScreenList", NumArray(page.screenList));
  SetUnlessOmitted(file, info, "Page", "PageSize", NumArray(std::array<double, 2>{page.width, page.height}));
  SetUnlessOmitted(file, info, "Page", "PageOffset", NumArray(page.pageOffset));
  SetUnlessOmitted(file, info, "Page", "BBox", NumArray(page.bbox));
  if (page.trimInfo) SetUnlessOmitted(file, info, "Page", "TrimInfo", NumArray(*page.trimInfo));
  if (!page.usedSeparations.empty()) {
    std::vector<Object> names;
    for (const std::string& name : page.usedSeparations) names.push_back(NameValue(name));
    SetUnlessOmitted(file, info, "Page", "UsedSeparations", Array(names));
  }
  Object reference;
  document->AddObject(reference, info);
  return reference;
}

Object AllPagesDict(const AllPagesInfo& all) {
  std::vector<Object> colors, screens, entries;
  for (const std::string& text : all.colors) colors.push_back(Object::NewString(text));
  for (const std::string& text : all.screens) screens.push_back(Object::NewString(text));
  // Each separation page adds two entries: either its non-negative pagesIndex or an inline
  // dictionary, followed by its page number. So a page referring to index 0 with number 1 adds "0
  // 1".
  for (const SeparationPage& page : all.pages) {
    if (page.pagesIndex >= 0) {
      entries.push_back(Object::Int(page.pagesIndex));
    } else {
      Object info = Object::NewDict(4);
      info.SetKey(Atom(NameId::kPageSize), NumArray(page.pageSize));
      info.SetKey(Atom(NameId::kTrimInfo), NumArray(page.trimInfo));
      info.SetKey(Atom(NameId::kBBox), NumArray(page.bbox));
      std::vector<Object> plates;
      for (int index : page.plates) plates.push_back(Object::Int(index));
      info.SetKey(Atom(NameId::kPlates), Array(plates));
      entries.push_back(info);
    }
    entries.push_back(Object::Int(page.pageNumber));
  }
  Object dict = Object::NewDict(4);
  // /Count is the number of separation pages, not the number of entries, which is twice as many.
  dict.SetKey(Atom(NameId::kCount), Object::Int(static_cast<std::int32_t>(all.pages.size())));
  dict.SetKey(Atom(NameId::kColors), Array(colors));
  dict.SetKey(Atom(NameId::kScreenList), Array(screens));
  dict.SetKey(Atom(NameId::kAllPages), Array(entries));
  return dict;
}

// The PDF text of a value, as the writer puts it into the file.
std::string TextOf(Document* document, const Object& value) {
  MemoryStream out;
  // Clears the document's writerSpace flag before writing, and the flag stays cleared afterwards.
  document->writerSpace = false;
  document->WriteObject(value, &out);
  out.Flush();
  return std::string(reinterpret_cast<const char*>(out.Data()), static_cast<std::size_t>(out.Length()));
}

// Breaks the stamp of a written file: the last word of the second /ID
// string no longer fits the others. Only the trailer changes, which lies
// after every offset the file records.
void RemoveStamp(Document* document, const std::string& path) {
  Object id = document->fileIdentifier, first, second;
  id.GetAt(first, 0);
  id.GetAt(second, 1);
  // Flips the low bit of byte 12, which relies on the second ID string being longer than 12 bytes.
  std::string bytes(second.StringBytes());
  bytes[12] = static_cast<char>(bytes[12] ^ 1);
  // Both texts are produced by the writer's own serialization, so `before` matches the bytes in
  // the file.
  const std::string before = TextOf(document, id);
  const std::string after = TextOf(document, Array({first, Object::NewString(bytes)}));
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string data = text.str();
  // rfind picks the last /ID, the one in the final trailer; if there is none, the call throws.
  std::size_t at = data.rfind("/ID" + before);
  if (at == std::string::npos) ThrowInvalid();
  // The offset at+3 skips "/ID" itself and replaces only the array text.
  data.replace(at + 3, before.size(), after);
  platform::WriteFileAtomically(path, data);
}

// Makes each object of `numbers` in the written file hold a reference to
// itself in place of kSelfReferenceMark, padded to the same length so that
// every offset stays.
void WriteSelfReferences(const std::string& path, const std::vector<std::int32_t>& numbers) {
  // With no self-references, the saved file is left untouched.
  if (numbers.empty()) return;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string data = text.str();
  const std::string mark = std::to_string(kSelfReferenceMark);
  for (std::int32_t number : numbers) {
    // The leading newline stops "7 0 obj" from matching inside "17 0 obj".
    const std::string head = "\n" + std::to_string(number) + " 0 obj";
    const std::size_t object = data.find(head);
    const std::size_t at = object == std::string::npos ? object : data.find(mark, object);
    // The mark must start within head.size()+2 bytes of the header, that is, as the object's own
    // value. For head "\n7 0 obj" (8 chars), it must start by object+10; otherwise the call
    // throws.
    if (at == std::string::npos || at > object + head.size() + 2) ThrowInvalid();
    std::string reference = std::to_string(number) + " 0 R";
    // The reference is padded with spaces to the mark's nine characters, so "7 0 R" becomes "7 0 R
    // " and no byte moves.
    reference.resize(mark.size(), ' ');
    data.replace(at, mark.size(), reference);
  }
  platform::WriteFileAtomically(path, data);
}

}  // namespace

void WriteWorkFile(const std::string& path, const WorkFile& file) {
  std::unique_ptr<Document> document(Document::Create(path.c_str()));
  // A null document means the file could not be created, which is reported as an I/O error.
  if (!document) ThrowIoError();
  Document* d = document.get();
  // Records the stack depth so that a failure can pop anything pushed on the way, such as parsed
  // loop dictionaries, before rethrowing.
  const int depth = StackCount();
  try {
    // The converter's order: catalog, page tree, page labels, document dictionary, then the pages.
    Object catalogRef = NewRef(d), pagesRef = NewRef(d), labelsRef = NewRef(d), docRef = NewRef(d);
    std::vector<Object> kids, labels, entries;
    std::vector<std::int32_t> selfReferences;
    std::array<double, 4> box{0, 0, 0, 0};
    bool anyBox = false;
    for (std::size_t i = 0; i < file.pages.size(); ++i) {
      const Page& page = file.pages[i];
      // The page info objects are created before each page's own objects, following the order
      // given above.
      Object info = PageInfo(d, file, page);
      kids.push_back(AddPage(d, page, pagesRef, selfReferences));
      entries.push_back(info);
      // DocInfo /Pages gets three entries per page: the info reference, the source page, and "C"
      // for a composite page or "S" plus the plate, as in "SCyan".
      entries.push_back(Object::Int(page.sourcePage));
      entries.push_back(Object::NewString(page.plate.empty() ? std::string("C") : "S" + page.plate));
      Object label = Object::NewDict(3);
      label.SetKey(Atom(NameId::kS), NameValue("D"));
      // Labels use decimal numbering starting at sourcePage, keyed by the zero-based page index.
      // Plate pages get a prefix such as "Cyan: ".
      if (!page.plate.empty()) label.SetKey(Atom(NameId::kP), Object::NewString(page.plate + ": "));
      label.SetKey(Atom(NameId::kSt), Object::Int(page.sourcePage));
      labels.push_back(Object::Int(static_cast<std::int32_t>(i)));
      labels.push_back(label);
      // Only boxes with positive width and height join the union. The first one seeds it so that
      // the all-zero start is not included. If no page qualifies, /BBox stays [0 0 0 0], as in the
      // no-trim fixture.
      if (page.bbox[2] > page.bbox[0] && page.bbox[3] > page.bbox[1]) {
        if (!anyBox) box = page.bbox;
        box = {std::min(box[0], page.bbox[0]), std::min(box[1], page.bbox[1]), std::max(box[2], page.bbox[2]),
               std::max(box[3], page.bbox[3])};
        anyBox = true;
      }
    }
    // Removes trailing entries, clamped to the number there are. For example, short-pages has 6
    // entries and drops the last "C", leaving 5.
    const int drop = std::min<int>(file.dropPagesEntries, static_cast<int>(entries.size()));
    entries.resize(entries.size() - drop);

    Object tree = Object::NewDict(3);
    tree.SetKey(Atom(NameId::kType), NameValue("Pages"));
    tree.SetKey(Atom(NameId::kKids), Array(kids));
    tree.SetKey(Atom(NameId::kCount), Object::Int(static_cast<std::int32_t>(kids.size())));
    SetReferencedObject(pagesRef, tree);
    Object labelTree = Object::NewDict(1);
    labelTree.SetKey(Atom(NameId::kNums), Array(labels));
    SetReferencedObject(labelsRef, labelTree);
    Object catalog = Object::NewDict(3);
    catalog.SetKey(Atom(NameId::kType), NameValue("Catalog"));
    catalog.SetKey(Atom(NameId::kPages), pagesRef);
    catalog.SetKey(Atom(NameId::kPageLabels), labelsRef);
    SetReferencedObject(catalogRef, catalog);
    // The root is given both as the object and as its reference.
    d->root = catalog;
    d->rootReference = catalogRef;

    Object docInfo = Object::NewDict(6);
    SetUnlessOmitted(file, docInfo, "DocInfo", "Pages", Array(entries));
    SetUnlessOmitted(file, docInfo, "DocInfo", "InputFile", Object::NewString(file.inputFile));
    SetUnlessOmitted(file, docInfo, "DocInfo", "BBox", NumArray(box));
    // Writes a number array when trimSize is set, and otherwise trimText, such as "mixed" or
    // "none".
    SetUnlessOmitted(file, docInfo, "DocInfo", "TrimInfo",
                     file.trimSize ? NumArray(*file.trimSize) : Object::NewString(file.trimText));
    // /Count follows file.pages, whatever entries were dropped.
    SetUnlessOmitted(file, docInfo, "DocInfo", "Count", Object::Int(static_cast<std::int32_t>(file.pages.size())));
    SetReferencedObject(docRef, docInfo);

    d->extraTrailer = Object::NewDict(2);
    // Omitting "DocInfo" removes only the trailer link; the docInfo object is still written.
    if (!Omitted(file, "DocInfo")) d->extraTrailer.SetKey(Atom(NameId::kWQ5DocInfo), docRef);
    if (file.allPages) d->extraTrailer.SetKey(Atom(NameId::kWQ5AllPagesInfo), AllPagesDict(*file.allPages));
    // The marks stay objects of their own rather than being put in place
    // of their references.
    if (!selfReferences.empty()) d->importOptions |= 1;
    d->Save(d->fileStream);
    // Self-references are patched before the stamp. RemoveStamp rereads the file and so keeps
    // those patches.
    WriteSelfReferences(path, selfReferences);
    if (!file.stamp) RemoveStamp(d, path);
  } catch (...) {
    // Restores the stack depth recorded on entry before passing the error on.
    PopTo(depth);
    throw;
  }
}

std::vector<std::pair<std::string, WorkFile>> StandardFixtures() {
  // Each fixture is a name paired with its settings. The later ones copy composite or mixed and
  // change a single setting.
  std::vector<std::pair<std::string, WorkFile>> set;

  WorkFile composite;
  {
    Page page;
    page.previews = {{120, 170, true}, {60, 85, true}};
    page.halftones = {{"", 150, 45}};
    page.screenList = {150, 45, 0, 0};
    page.usedSeparations = {"DeviceRGB", "PANTONE 185 C"};
    page.content = "0.2 0.4 0.6 rg 50 50 200 100 re f 0 0.91 0.76 0 k 300 300 100 100 re f";
    composite.pages = {page};
  }
  set.emplace_back("composite", composite);

  WorkFile separated;  // the four plates of one printed page, one PDF page each
  for (const char* plate : {"Cyan", "Magenta", "Yellow", "Black"}) {
    Page page;
    page.plate = plate;
    page.usedSeparations = {plate};
    page.previews = {{60, 85, false}};
    page.halftones = {{"", 133, 15}};
    page.screenList = {0, 0};
    page.content = "0 g 40 40 100 200 re f";
    separated.pages.push_back(page);
  }
  set.emplace_back("separated", separated);

  WorkFile mixed;
  {
    Page a, b;
    b.width = 420.94;
    b.height = 595.28;
    b.trimInfo = std::array<double, 5>{1, 14.17, 14.17, 406.77, 581.1};
    b.bbox = {10, 10, 410.94, 585.28};
    b.sourcePage = 2;
    b.pageOffset = {0, 1, -1, 0, 595.28, 0};
    mixed.pages = {a, b};
    // Without trimSize, DocInfo /TrimInfo becomes the string "mixed".
    mixed.trimSize.reset();
    mixed.trimText = "mixed";
  }
  set.emplace_back("mixed-trim", mixed);

  WorkFile untrimmed;
  {
    Page page;
    page.trimInfo.reset();
    // A zero box is left out of the union, so DocInfo /BBox stays [0 0 0 0].
    page.bbox = {0, 0, 0, 0};
    page.usedSeparations.clear();
    page.screenList.clear();
    page.content = "";
    untrimmed.pages = {page};
    untrimmed.trimSize.reset();
    untrimmed.trimText = "none";
  }
  set.emplace_back("no-trim", untrimmed);

  WorkFile screens;
  {
    Page page;
    // Two colorants plus one default screen make a type 5 halftone with /Cyan, /Magenta and
    // /Default.
    page.halftones = {{"Cyan", 133, 15}, {"Magenta", 133, 75}, {"", 150, 45}};
    page.screenList = {133, 15, 133, 75, 0, 0};
    page.usedSeparations = {"Cyan", "Magenta", "Yellow", "Black"};
    page.content = "0.5 0.5 0 0 k 60 60 200 200 re f";
    screens.pages = {page};
  }
  set.emplace_back("halftone-type5", screens);

  WorkFile allPages = composite;
  {
    Page second = composite.pages[0];
    second.sourcePage = 2;
    allPages.pages.push_back(second);
    AllPagesInfo all;
    all.colors = {"1 (Cyan) 0 1 0 0 0 0", "1 (PANTONE 185 C) 4 0 0.91 0.76 0 0"};
    all.screens = {"1 (Cyan) 133 15", "1 (PANTONE 185 C) 150 45"};
    all.pages.push_back({0, {}, {}, {}, {}, 1});
    SeparationPage own;
    own.plates = {0, 1};
    own.pageSize = {595.28, 841.89};
    own.trimInfo = {1, 28.35, 28.35, 566.93, 813.54};
    own.bbox = {20, 20, 575.28, 821.89};
    own.pageNumber = 2;
    all.pages.push_back(own);
    allPages.allPages = all;
  }
  set.emplace_back("all-pages-info", allPages);

  WorkFile unstamped = composite;
  // With stamp false, WriteWorkFile breaks the /ID after saving.
  unstamped.stamp = false;
  set.emplace_back("no-stamp", unstamped);

  WorkFile noDocInfo = composite;
  // Drops only the trailer's DocInfo key; the dictionary object is still written.
  noDocInfo.omit = {"DocInfo"};
  set.emplace_back("missing-docinfo", noDocInfo);

  WorkFile noTrim = composite;
  noTrim.omit = {"DocInfo/TrimInfo"};
  set.emplace_back("missing-doc-triminfo", noTrim);

  WorkFile noSize = composite;
  noSize.omit = {"Page/PageSize"};
  set.emplace_back("missing-page-size", noSize);

  WorkFile noOffset = composite;
  noOffset.omit = {"Page/PageOffset"};
  set.emplace_back("missing-page-offset", noOffset);

  WorkFile shortPages = mixed;
  // Mixed has two pages and so 6 DocInfo /Pages entries. Dropping one leaves 5 while /Count stays
  // 2.
  shortPages.dropPagesEntries = 1;
  set.emplace_back("short-pages", shortPages);
  return set;
}

}  // namespace workfile_fixtures
