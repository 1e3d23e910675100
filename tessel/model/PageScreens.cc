/*
 * Gathers the halftone screens that a PDF page or form uses into a singly linked list of screen
 * blocks. CollectPageScreens starts Collect, which resolves the object's resources. Collect first
 * descends into each form XObject listed there, then reads each graphics state's HT and HT2
 * entries through ReadHalftoneType5. Each new find is prepended to the list. One FormWalk, shared
 * across the recursion, holds the forms currently being walked and a visit count, and the form
 * limits throw once passed.
 */
#include "tessel/model/PageScreens.h"

#include <set>

#include "pdfio/Error.h"
#include "tessel/model/PdfValues.h"

namespace tessel {
namespace {

using PDFIO::Atom;
using PDFIO::Object;
namespace NameId = PDFIO::NameId;

using pdf::Resolved;
using pdf::ResolvedCopy;

std::string NameText(const PDFIO::Name* name) {
  // A missing or empty name reads as "(nullname)", so a colorant or spot-function text is never
  // empty.
  if (!name || name->View().empty()) return "(nullname)";
  return std::string(name->View());
}

double NumberOrZero(const Object& value) {
  // A missing entry or any non-number yields 0 rather than rejecting the halftone.
  if (value.Type() == PDFOBJ_INT) return value.IntValue();
  if (value.Type() == PDFOBJ_REAL) return value.RealValue();
  return 0;
}

// Puts the whole list `front` before `list`.
void Prepend(ScreenBlockList& list, CScreenBlock* front) {
  if (!front) return;
  // Walks to the tail of `front` and hangs the existing list after it, so front A→B onto list C
  // gives A→B→C, all owned by `list`.
  CScreenBlock* tail = front;
  while (tail->next) tail = tail->next;
  tail->next = list.release();
  list.reset(front);
}

struct FormWalk {
  std::set<const PDFIO::DictData*> open;  // forms being collected now
  // Counts every form entered during the whole walk, not only the open ones, so a form reached
  // along many branches is counted each time.
  int visits = 0;
};

CScreenBlock* Collect(const Object& reference, FormWalk& walk, int depth);

void CollectForms(const Object& resources, ScreenBlockList& list, FormWalk& walk, int depth) {
  const Object xobjects = Resolved(resources, NameId::kXObject);
  if (xobjects.Type() != PDFOBJ_DICT) return;
  const PDFIO::DictData* dict = xobjects.DictValue();
  for (std::size_t i = 0; i < dict->slots.size(); ++i) {
    if (!dict->slots[i].key) continue;
    const Object entry = dict->slots[i].value;
    const Object form = ResolvedCopy(entry);
    if (form.Type() != PDFOBJ_DICT) continue;
    const Object subtype = Resolved(form, NameId::kSubtype);
    if (subtype.Type() != PDFOBJ_NAME || subtype.AtomValue() != Atom(NameId::kForm)) continue;
    // A form that lists itself, directly or through others, among its
    // resources is collected once.
    if (walk.open.count(form.DictValue())) continue;
    // Checked before descending: the count includes this form, and depth + 1 is the depth at which
    // the nested Collect runs.
    if (++walk.visits > kMaxFormVisits || depth + 1 > kMaxFormDepth) PDFIO::ThrowLimitError();
    // Passes the unresolved entry because Collect requires a reference and throws a type error for
    // anything else.
    Prepend(list, Collect(entry, walk, depth + 1));
  }
}

void CollectGraphicsStates(const Object& resources, ScreenBlockList& list) {
  const Object states = Resolved(resources, NameId::kExtGState);
  if (states.Type() != PDFOBJ_DICT) return;
  const PDFIO::DictData* dict = states.DictValue();
  for (std::size_t i = 0; i < dict->slots.size(); ++i) {
    if (!dict->slots[i].key) continue;
    const Object state = ResolvedCopy(dict->slots[i].value);
    if (state.Type() != PDFOBJ_DICT) continue;
    const PDFIO::DictData* entries = state.DictValue();
    for (std::size_t j = 0; j < entries->slots.size(); ++j) {
      PDFIO::Name* key = entries->slots[j].key;
      // Keys are compared as atom pointers; every other graphics-state entry is skipped.
      if (key != Atom(NameId::kHT) && key != Atom(NameId::kHT2)) continue;
      CScreenBlock* block = ReadHalftoneType5(entries->slots[j].value);
      if (!block) continue;
      // Records the state dictionary and key so that ScreenOrigin::Is can later match this block
      // to the entry it came from.
      block->origin.state = state;
      block->origin.key = key;
      Prepend(list, block);
    }
  }
}

CScreenBlock* Collect(const Object& reference, FormWalk& walk, int depth) {
  if (reference.Type() != PDFOBJ_REF) PDFIO::ThrowTypeError();
  const Object page = ResolvedCopy(reference);
  if (page.Type() != PDFOBJ_DICT) return nullptr;
  const Object resources = Resolved(page, NameId::kResources);
  if (resources.Type() != PDFOBJ_DICT) return nullptr;
  // Marked open only while its resources are walked, so the same form reached along a separate
  // branch is collected again.
  walk.open.insert(page.DictValue());
  ScreenBlockList list;
  CollectForms(resources, list, walk, depth);
  // Graphics states are prepended after the forms, so this object's own screens come ahead of
  // those of its forms.
  CollectGraphicsStates(resources, list);
  walk.open.erase(page.DictValue());
  return list.release();
}

}  // namespace

bool ScreenOrigin::Is(const Object& dictionary, const PDFIO::Name* entryKey) const {
  return IsSet() && entryKey == key && dictionary.Type() == PDFOBJ_DICT &&
         dictionary.DictValue() == state.DictValue();
}

bool CScreenEntry::ReadHalftone(const Object& halftone, const char* colorantName) {
  const Object dict = ResolvedCopy(halftone);
  if (dict.Type() != PDFOBJ_DICT) return false;
  const Object type = Resolved(dict, NameId::kHalftoneType);
  // Only type 1 halftones are read; for anything else the entry is left unchanged and the result
  // is false.
  if (type.Type() != PDFOBJ_INT || type.IntValue() != 1) return false;
  colorant = colorantName;
  const Object spot = Resolved(dict, NameId::kSpotFunction);
  // An absent or non-name spot function is taken to be Round.
  spotFunction = spot.Type() == PDFOBJ_NAME ? NameText(spot.AtomValue()) : "Round";
  frequency = NumberOrZero(Resolved(dict, NameId::kFrequency));
  angle = NumberOrZero(Resolved(dict, NameId::kAngle));
  const Object accurateScreens = Resolved(dict, NameId::kAccurateScreens);
  accurate = accurateScreens.Type() == PDFOBJ_BOOL ? accurateScreens.IntValue() : 0;
  return true;
}

CScreenBlock* NewScreenBlock(int n) {
  auto* block = new CScreenBlock;
  // A negative count gives a block with no entries.
  block->count = n > 0 ? n : 0;
  block->entries.resize(block->count);
  return block;
}

void FreeScreenBlocks(CScreenBlock* list) {
  while (list) {
    CScreenBlock* next = list->next;
    delete list;
    list = next;
  }
}

CScreenBlock* ReadHalftoneType5(const Object& halftone) {
  const Object dict = ResolvedCopy(halftone);
  if (dict.Type() != PDFOBJ_DICT) return nullptr;
  const Object type = Resolved(dict, NameId::kHalftoneType);
  if (type.Type() != PDFOBJ_INT) return nullptr;
  if (type.IntValue() == 1) {
    ScreenBlockList block(NewScreenBlock(1));
    // A lone type 1 halftone becomes a one-entry block with the colorant "Default".
    block->entries[0].ReadHalftone(dict, "Default");
    return block.release();
  }
  if (type.IntValue() != 5) return nullptr;
  // Components are the values that are type 1 halftones; /Type,
  // /HalftoneType and the like take no entry.
  const PDFIO::DictData* data = dict.DictValue();
  std::vector<CScreenEntry> entries;
  for (const PDFIO::DictSlot& slot : data->slots) {
    if (!slot.key) continue;
    CScreenEntry entry;
    if (entry.ReadHalftone(slot.value, NameText(slot.key).c_str())) entries.push_back(std::move(entry));
  }
  // A type 5 dictionary without any type 1 component gives no block, rather than an empty one.
  if (entries.empty()) return nullptr;
  ScreenBlockList block(NewScreenBlock(static_cast<int>(entries.size())));
  // The entries vector replaces the presized one; since both have the same size, count stays
  // correct.
  block->entries = std::move(entries);
  return block.release();
}

CScreenBlock* CollectPageScreens(const Object& pageOrForm) {
  FormWalk walk;
  return Collect(pageOrForm, walk, 0);
}

}  // namespace tessel
