/*
 * Merges a placed page's resource categories into a sheet's resources through a ResourceNames
 * index. Each page entry may first be rebased (patterns) or replaced by an ink copy (images). It
 * is then added under its own name or, on a clash, under a suffixed free name that the RenameMap
 * records. New objects go to the output document, and page dictionaries are read from resolved
 * copies.
 */
#include "tessel/output/ResourceMerge.h"

#include "pdfio/Stack.h"
#include "tessel/model/PdfValues.h"

using namespace PDFIO;
using tessel::pdf::ResolvedCopy;

namespace tessel::output {
namespace {

// The matrix of a pattern: the identity unless /Matrix is an array of six
// numbers.
Matrix PatternMatrix(const Object& pattern) {
  Object value;
  pattern.Lookup(value, Atom(NameId::kMatrix));
  // Resolving follows an indirect /Matrix to its array.
  Object::Resolve(value);
  Matrix m;
  // A missing key, a non-array or a count other than six keeps the identity.
  if (value.Type() != PDFOBJ_ARRAY || value.GetCount() != 6) return m;
  double v[6];
  for (int i = 0; i < 6; ++i) {
    Object item = tessel::pdf::At(value, i);
    if (item.Type() == PDFOBJ_INT)
      v[i] = item.IntValue();
    else if (item.Type() == PDFOBJ_REAL)
      v[i] = item.RealValue();
    else
      return m;
  }
  return Matrix(v[0], v[1], v[2], v[3], v[4], v[5]);
}

}  // namespace

Object StoreNewObject(Document* document, const Object& value) {
  Object reference;
  document->AddObject(reference, value);
  return reference;
}

Object CopyKeepingStream(const Object& dictionary) {
  Object source = ResolvedCopy(dictionary);
  Object copy;
  source.ShallowCopy(copy);
  // A stream dictionary gets a new StreamInfo copied from the source's, so the copy does not hold
  // the source's descriptor.
  if (source.Type() == PDFOBJ_DICT && source.DictValue()->stream)
    copy.DictValue()->stream = std::make_unique<StreamInfo>(*source.DictValue()->stream);
  return copy;
}

void MakeResourceSuffix(std::string& text, int n) {
  if (n < 0) n = 0;
  // The suffix is bijective base 26 with the most significant letter first: n = 27 recurses with 0
  // for "a", then adds 27 % 26 = 1, "b", giving "ab".
  if (n >= 26) MakeResourceSuffix(text, n / 26 - 1);
  text += static_cast<char>('a' + n % 26);
}

void RebasePattern(Object* pattern, const Matrix& placement, Document* out) {
  const Object source = ResolvedCopy(*pattern);
  if (source.Type() != PDFOBJ_DICT) return;
  Object copy = CopyKeepingStream(source);
  // A pattern-space point goes through its own matrix, then the placement.
  Matrix m = placement;
  m.Concat(PatternMatrix(source));
  // Pushing the matrix and popping it back yields it as an array object for /Matrix.
  m.Push();
  Object array;
  PopObject(array);
  // The copy gets the combined matrix and is stored in `out` as a new object, so the page's
  // pattern object is left as it was and `*pattern` becomes a reference to the copy.
  copy.SetKey(Atom(NameId::kMatrix), array);
  *pattern = StoreNewObject(out, copy);
}

void MergePageResources(RenameMap& map, ResourceNames& names, Object* sheetResources, const Object& pageResources,
                        const Matrix* placement, Document* out, const InkImages* ink) {
  // Both sides are resolved from copies, so an indirect resource dictionary is handled like a
  // direct one.
  Object sheet = *sheetResources;
  if (Object::Resolve(sheet) != PDFOBJ_DICT) return;
  const Object page = ResolvedCopy(pageResources);
  if (page.Type() != PDFOBJ_DICT) return;
  for (int category = 0; category < kCategoryCount; ++category) {
    Name* categoryKey = InternName(CategoryKey(category));
    Object entries;
    page.Lookup(entries, categoryKey);
    if (Object::Resolve(entries) != PDFOBJ_DICT) continue;
    // Slots are read from a snapshot: the page's dictionary may be the
    // sheet's own when a caller merges a page twice.
    const std::vector<DictSlot> slots = entries.DictValue()->slots;
    for (const DictSlot& slot : slots) {
      if (!slot.key) continue;
      Object value = slot.value;
      // Without a placement, patterns are merged as the page holds them.
      if (category == kPattern && placement) RebasePattern(&value, *placement, out);
      if (category == kXObject && ink && ink->copies) InkImage(&value, ink->space, out, *ink->copies);
      Name* key = slot.key;
      if (names.Holds(sheet, categoryKey, key)) {
        // On a clash the entry takes the first free suffix of its name, and the category's map
        // dictionary is made on first use to record old -> new.
        key = names.FreeSuffixed(sheet, categoryKey, slot.key);
        if (map.category[category].Type() != PDFOBJ_DICT) map.category[category] = Object::NewDict(4);
        map.category[category].SetKey(slot.key, Object::NameObject(key));
      }
      // The page category's entry count is the capacity used when the sheet lacks this category.
      names.Add(sheet, categoryKey, key, value, slots.size());
    }
  }
}

void MergePageResources(RenameMap& map, Object* sheetResources, const Object& pageResources,
                        const Matrix* placement, Document* out) {
  ResourceNames names;
  // A fresh index per call indexes the sheet's categories again on every merge.
  MergePageResources(map, names, sheetResources, pageResources, placement, out);
}

}  // namespace tessel::output
