/*
 * Sorts PDF colour spaces by how their colours turn into an amount of ink, and turns grey images
 * into images drawn in a plate's ink space. InkSpaceOf reads a name or array space, and InkAmount
 * turns a colour's components into an ink amount from 0 to 1. ReadPageInkSpaces fills a ContentInk
 * with the page's named spaces, which SpaceNamed consults later. InkImage copies a grey or
 * single-tint image into the output document with the ink space and a turned /Decode, caching the
 * copies in the caller's InkImageCopies. PDF read errors are caught, and the spaces or images
 * involved keep their own colours.
 */
#include "tessel/output/PlateInk.h"

#include <algorithm>
#include <cstdint>

#include "pdfio/Error.h"
#include "tessel/model/PdfValues.h"
#include "tessel/output/ResourceMerge.h"

using namespace PDFIO;

namespace tessel::output {
namespace {

Name* InkKey(const char* text) { return InternName(text); }

// Looks `key` up only when `dictionary` is a dictionary, then resolves an indirect result.
// Anything else yields a default-constructed object, which callers test by type.
Object InkValue(const Object& dictionary, const char* key) {
  Object value;
  if (dictionary.Type() == PDFOBJ_DICT) dictionary.Lookup(value, InkKey(key));
  Object::Resolve(value);
  return value;
}

bool IsNumber(const Object& value) { return value.Type() == PDFOBJ_INT || value.Type() == PDFOBJ_REAL; }

double NumberOf(const Object& value) {
  return value.Type() == PDFOBJ_INT ? value.IntValue() : value.RealValue();
}

// Any name not matched here, such as /Pattern or /Indexed, is kOwn with no components, so its
// paints keep their colours.
InkSpace InkSpaceOfName(std::string_view name) {
  if (name == "DeviceGray" || name == "G" || name == "CalGray") return {InkModel::kGray, 1, 1};
  if (name == "DeviceRGB" || name == "RGB" || name == "CalRGB") return {InkModel::kRgb, 3, 1};
  if (name == "DeviceCMYK" || name == "CMYK") return {InkModel::kCmyk, 4, 1};
  return {InkModel::kOwn, 0, 0};
}

InkSpace InkSpaceOfArray(const Object& space) {
  const Object family = pdf::At(space, 0);
  if (family.Type() != PDFOBJ_NAME) return {InkModel::kOwn, 0, 0};
  const std::string_view name = family.AtomValue()->View();
  // A Cal array such as [/CalRGB dict] gets the same model as the bare name.
  if (name == "CalGray" || name == "CalRGB") return InkSpaceOfName(name);
  if (name == "Lab") return {InkModel::kLab, 3, 1};
  // The component count comes from the ICC stream's /N; a missing /N or any count other than 1, 3
  // or 4 is kOwn. Only the four-component case starts at ink 0.
  if (name == "ICCBased") {
    const Object n = InkValue(pdf::At(space, 1), "N");
    if (n.Type() != PDFOBJ_INT) return {InkModel::kOwn, 0, 0};
    if (n.IntValue() == 1) return {InkModel::kGray, 1, 1};
    if (n.IntValue() == 3) return {InkModel::kRgb, 3, 1};
    if (n.IntValue() == 4) return {InkModel::kCmyk, 4, 0};
    return {InkModel::kOwn, 0, 0};
  }
  // A Separation colour has one tint, whatever its alternate space.
  if (name == "Separation") return {InkModel::kTints, 1, 1};
  if (name == "DeviceN") {
    const Object names = pdf::At(space, 1);
    // Colours of up to four tints are turned, as the others are at most four numbers.
    if (names.Type() != PDFOBJ_ARRAY || names.GetCount() < 1 || names.GetCount() > 4) return {InkModel::kOwn, 0, 0};
    return {InkModel::kTints, names.GetCount(), 1};
  }
  return {InkModel::kOwn, 0, 0};
}

}  // namespace

// Damage found while resolving throws PDFIO_ERROR_CODE, which is caught so the space counts as
// kOwn; an empty array is kOwn too.
InkSpace InkSpaceOf(const Object& value) {
  try {
    const Object space = pdf::ResolvedCopy(value);
    if (space.Type() == PDFOBJ_NAME) return InkSpaceOfName(space.AtomValue()->View());
    if (space.Type() == PDFOBJ_ARRAY && space.GetCount() >= 1) return InkSpaceOfArray(space);
  } catch (PDFIO_ERROR_CODE) {
  }
  return {InkModel::kOwn, 0, 0};
}

double InkAmount(const InkSpace& space, const double* v) {
  // Clamps to 0..1. Examples: RGB 1 0 0 has grey 0.3, so ink 0.7; CMYK 0 0 0 0.5 gives 0.5, and 1
  // 1 1 0 gives 1; DeviceN tints 0.6 and 0.7 sum to 1.3 and clamp to 1; Lab L* 25 gives 0.75. `v`
  // must hold space.components values, and kOwn always gives 0.
  auto unit = [](double x) { return x > 1 ? 1.0 : x > 0 ? x : 0.0; };  // NaN gives 0
  switch (space.model) {
    case InkModel::kGray: return 1 - unit(v[0]);
    case InkModel::kRgb: return 1 - unit(0.3 * unit(v[0]) + 0.59 * unit(v[1]) + 0.11 * unit(v[2]));
    case InkModel::kCmyk: return unit(0.3 * unit(v[0]) + 0.59 * unit(v[1]) + 0.11 * unit(v[2]) + unit(v[3]));
    case InkModel::kTints: {
      double sum = 0;
      for (int i = 0; i < space.components; ++i) sum += unit(v[i]);
      return unit(sum);
    }
    case InkModel::kLab: return 1 - unit(v[0] / 100);
    case InkModel::kOwn: break;
  }
  return 0;
}

InkSpace ContentInk::SpaceNamed(std::string_view name) const {
  // Device family names are answered directly, so a page resource with the same name cannot change
  // them.
  if (name == "DeviceGray" || name == "DeviceRGB" || name == "DeviceCMYK") return InkSpaceOfName(name);
  const auto found = pageSpaces.find(name);
  return found == pageSpaces.end() ? InkSpace{InkModel::kOwn, 0, 0} : found->second;
}

void ReadPageInkSpaces(const Object& resources, ContentInk& ink) {
  // Cleared first, so the previously placed page's spaces never apply to this page, even when this
  // page's resources cannot be read.
  ink.pageSpaces.clear();
  try {
    const Object spaces = InkValue(pdf::ResolvedCopy(resources), "ColorSpace");
    if (spaces.Type() != PDFOBJ_DICT) return;
    // Slots without a key are skipped, and emplace keeps the first space when a name repeats.
    for (const DictSlot& slot : spaces.DictValue()->slots)
      if (slot.key) ink.pageSpaces.emplace(std::string(slot.key->View()), InkSpaceOf(slot.value));
  } catch (PDFIO_ERROR_CODE) {
    // A damaged dictionary names no spaces: their paints keep their colours.
  }
}

void InkImage(Object* image, const Object& inkSpace, Document* out, InkImageCopies& copies) {
  // Images are indirect objects; the key names the object and the space.
  std::string key;
  // A cache key is made only when the image and the ink space are both references. It combines the
  // source document's address, the object number and generation, and the ink space's object
  // number. A direct image is converted anew each time.
  if (image->Type() == PDFOBJ_REF && inkSpace.Type() == PDFOBJ_REF) {
    key = std::to_string(reinterpret_cast<std::uintptr_t>(image->RefDocument())) + " " +
          std::to_string(image->RefNumber()) + " " + std::to_string(image->RefGeneration()) + " " +
          std::to_string(inkSpace.RefNumber());
    if (const auto copied = copies.find(key); copied != copies.end()) {
      *image = copied->second;
      return;
    }
  }
  Object source;
  try {
    source = pdf::ResolvedCopy(*image);
    // Each early return leaves the image untouched: anything that is not an image stream, an image
    // mask, or any space other than grey or a single tint. A single tint also covers a one-name
    // DeviceN.
    if (source.Type() != PDFOBJ_DICT || !source.DictValue()->stream) return;
    const Object subtype = InkValue(source, "Subtype");
    if (subtype.Type() != PDFOBJ_NAME || subtype.AtomValue()->View() != "Image") return;
    const Object mask = InkValue(source, "ImageMask");
    if (mask.Type() == PDFOBJ_BOOL && mask.IntValue()) return;
    const InkSpace space = InkSpaceOf(InkValue(source, "ColorSpace"));
    const bool gray = space.model == InkModel::kGray;
    if (!gray && !(space.model == InkModel::kTints && space.components == 1)) return;
    double decode[2] = {0, 1};
    const Object given = InkValue(source, "Decode");
    // A /Decode must be exactly two numbers; any other form leaves the image as it is.
    if (!given.IsNull()) {
      if (given.Type() != PDFOBJ_ARRAY || given.GetCount() != 2) return;
      for (int i = 0; i < 2; ++i) {
        const Object d = pdf::At(given, i);
        if (!IsNumber(d)) return;
        decode[i] = NumberOf(d);
      }
    }
    // A grey g is the ink 1 - g; a tint is the ink itself.
    if (gray) decode[0] = 1 - decode[0], decode[1] = 1 - decode[1];
    // Example for grey: the default [0 1] becomes [1 0], so a black sample decodes to tint 1, full
    // ink, while a tint image keeps its values. The copy keeps the stream, receives the ink space
    // and the new Decode, and is stored in `out`; its reference replaces *image.
    Object copy = CopyKeepingStream(source);
    copy.SetKey(InkKey("ColorSpace"), inkSpace);
    Object array = Object::NewArray(0);
    array.ArrayValue()->items = {Object::Real(decode[0]), Object::Real(decode[1])};
    copy.SetKey(InkKey("Decode"), array);
    *image = StoreNewObject(out, copy);
    if (!key.empty()) copies[key] = *image;
  } catch (PDFIO_ERROR_CODE) {
    // An image this cannot read is copied as it is; the save reports damage.
  }
}

}  // namespace tessel::output
