#include "tessel/output/Halftones.h"

#include <set>

#include "pdfio/Stack.h"
#include "tessel/model/PdfValues.h"
#include "tessel/output/ResourceMerge.h"

using namespace PDFIO;
using tessel::pdf::ResolvedCopy;

namespace tessel::output {
namespace {

Object Entry(const Object& dict, int key) {
  Object value;
  dict.Lookup(value, Atom(key));
  return value;
}

Object ShallowOf(const Object& dict) {
  Object copy;
  dict.ShallowCopy(copy);
  return copy;
}

bool HasOrigin(const CScreenBlock* list) {
  for (; list; list = list->next)
    if (list->origin.IsSet()) return true;
  return false;
}

struct FormWalk {
  std::set<const DictData*> open;  // forms being rewritten now
  int visits = 0;
};

// One page or form being rewritten: `dict` and its /Resources are copied
// on the first change, and the copies collect the new entries.
class Rewriter {
public:
  Rewriter(Document* out, Object* dict, const CScreenBlock* list, const Object& transfer, FormWalk& walk, int depth)
      : out_(out), dict_(dict), list_(list), transfer_(transfer), walk_(walk), depth_(depth) {}

  bool Run() {
    original_ = ResolvedCopy(*dict_);
    if (original_.Type() != PDFOBJ_DICT) return false;
    resources_ = ResolvedCopy(Entry(original_, NameId::kResources));
    if (resources_.Type() != PDFOBJ_DICT) return false;
    walk_.open.insert(original_.DictValue());
    RewriteForms();
    walk_.open.erase(original_.DictValue());
    RewriteGraphicsStates();
    return replaced_;
  }

private:
  void Replace() {
    if (replaced_) return;
    Object copy = CopyKeepingStream(original_);
    newResources_ = ShallowOf(resources_);
    copy.SetKey(Atom(NameId::kResources), newResources_);
    *dict_ = copy;
    replaced_ = true;
  }

  // A copy of the resource category `key` set into the new resources, as a
  // new object when the old one was given by reference.
  Object CopyCategory(int key) {
    Replace();
    const Object entry = Entry(resources_, key);
    Object copy = ShallowOf(ResolvedCopy(entry));
    newResources_.SetKey(Atom(key), entry.Type() == PDFOBJ_REF ? StoreNewObject(out_, copy) : copy);
    return copy;
  }

  void RewriteForms() {
    const Object xobjects = ResolvedCopy(Entry(resources_, NameId::kXObject));
    if (xobjects.Type() != PDFOBJ_DICT) return;
    Object copied;
    const std::vector<DictSlot> slots = xobjects.DictValue()->slots;
    for (const DictSlot& slot : slots) {
      if (!slot.key) continue;
      Object form = ResolvedCopy(slot.value);
      if (form.Type() != PDFOBJ_DICT) continue;
      const Object subtype = ResolvedCopy(Entry(form, NameId::kSubtype));
      if (subtype.Type() != PDFOBJ_NAME || subtype.AtomValue() != Atom(NameId::kForm)) continue;
      // A form among its own resources (directly or through others) has
      // been rewritten where the walk first met it.
      if (walk_.open.count(form.DictValue())) continue;
      if (++walk_.visits > kMaxFormVisits || depth_ + 1 > kMaxFormDepth) ThrowLimitError();
      if (!Rewriter(out_, &form, list_, transfer_, walk_, depth_ + 1).Run()) continue;
      if (copied.IsNull()) copied = CopyCategory(NameId::kXObject);
      copied.SetKey(slot.key, StoreNewObject(out_, form));
    }
  }

  void RewriteGraphicsStates() {
    const Object states = ResolvedCopy(Entry(resources_, NameId::kExtGState));
    if (states.Type() != PDFOBJ_DICT) return;
    if (transfer_.IsNull() && !HasOrigin(list_)) return;
    Object copied = CopyCategory(NameId::kExtGState);
    const std::vector<DictSlot> slots = states.DictValue()->slots;
    for (const DictSlot& slot : slots) {
      if (!slot.key) continue;
      const Object state = ResolvedCopy(slot.value);
      if (state.Type() != PDFOBJ_DICT) continue;
      Object stateCopy;  // made once per graphics state, on its first change
      auto copyState = [&]() -> Object& {
        if (stateCopy.IsNull()) {
          stateCopy = ShallowOf(state);
          copied.SetKey(slot.key, slot.value.Type() == PDFOBJ_REF ? StoreNewObject(out_, stateCopy) : stateCopy);
        }
        return stateCopy;
      };
      const std::vector<DictSlot> entries = state.DictValue()->slots;
      for (const DictSlot& entry : entries) {
        Name* key = entry.key;
        if (key == Atom(NameId::kHT) || key == Atom(NameId::kHT2)) {
          for (const CScreenBlock* block = list_; block; block = block->next) {
            if (!block->origin.Is(state, key)) continue;
            copyState().SetKey(key, StoreNewObject(out_, MakeHalftoneType5(*block, transfer_, out_)));
          }
        } else if ((key == Atom(NameId::kTR) || key == Atom(NameId::kTR2)) && !transfer_.IsNull()) {
          copyState().SetKey(key, transfer_);
        }
      }
    }
  }

  Document* out_;
  Object* dict_;
  const CScreenBlock* list_;
  const Object& transfer_;
  FormWalk& walk_;
  int depth_;
  Object original_, resources_, newResources_;
  bool replaced_ = false;
};

}  // namespace

Object MakeHalftoneType1(const CScreenEntry& entry, const Object& transfer) {
  Object halftone = Object::NewDict(6);
  halftone.SetKey(Atom(NameId::kHalftoneType), Object::Int(1));
  halftone.SetKey(Atom(NameId::kFrequency), Object::Real(entry.frequency));
  halftone.SetKey(Atom(NameId::kAngle), Object::Real(entry.angle));
  halftone.SetKey(Atom(NameId::kSpotFunction), Object::NameObject(InternName(entry.spotFunction)));
  if (entry.accurate) halftone.SetKey(Atom(NameId::kAccurateScreens), Object::Bool(true));
  if (!transfer.IsNull()) halftone.SetKey(Atom(NameId::kTR), transfer);
  return halftone;
}

Object MakeHalftoneType5(const CScreenBlock& block, const Object& transfer, Document* out) {
  if (block.entries.size() == 1) return MakeHalftoneType1(block.entries[0], transfer);
  // Every component states its transfer, so none falls back on a transfer
  // the page set elsewhere.
  const Object componentTransfer = transfer.IsNull() ? Object::NameObject(Atom(NameId::kIdentity)) : transfer;
  Object halftone = Object::NewDict(block.entries.size() + 1);
  halftone.SetKey(Atom(NameId::kHalftoneType), Object::Int(5));
  for (const CScreenEntry& entry : block.entries)
    halftone.SetKey(InternName(entry.colorant), StoreNewObject(out, MakeHalftoneType1(entry, componentTransfer)));
  return halftone;
}

bool RewritePageScreens(Document* out, Object* dict, const CScreenBlock* list, const Object& transfer) {
  // Without a screen read from the page and without a transfer nothing can
  // change, and the page's forms need no walk.
  if (transfer.IsNull() && !HasOrigin(list)) return false;
  FormWalk walk;
  return Rewriter(out, dict, list, transfer, walk, 0).Run();
}

}  // namespace tessel::output
