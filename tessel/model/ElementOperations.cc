#include "tessel/model/ElementOperations.h"

#include <algorithm>
#include <map>

#include "tessel/model/LayoutDocument.h"
#include "tessel/model/UniqueIds.h"

namespace tessel {
namespace {

// How many places the selected runs of the layout can move up (down)
// before the top (bottom) element is selected: the unselected elements
// above the highest (below the lowest) selected one; 0 without a selection.
long FreePlaces(const CPageLayout& layout, bool up) {
  const CElementRefList& list = layout.OwnElements();
  const std::size_t n = list.GetCount();
  long free = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (list[up ? n - 1 - k : k]->selected) return free;
    ++free;
  }
  return 0;
}

int HighestGroup(const CPageLayoutSet& set) {
  CElementRefList snapshot;
  TakeElementSnapshot(set, snapshot);
  int highest = 0;
  for (const ElementRef& e : snapshot) highest = std::max(highest, e->group);
  return highest;
}

bool StepSelection(CPageLayout& layout, bool up) {
  if (FreePlaces(layout, up) == 0) return false;
  layout.ShiftSelectedRuns(up ? 1 : -1);
  return true;
}

}  // namespace

// ---- Change selection ----

COpChangeSelection::COpChangeSelection(CPageLayoutSet* set, const std::vector<int>& request)
    : CPageLayoutOperation(set, kOpChangeSelection, 0) {
  CElementRefList snapshot;
  TakeElementSnapshot(*set, snapshot);
  // The states as the recorded pairs leave them, one request after the
  // other: a pair is recorded only where it changes the state, so undo,
  // walking back, always restores the selection before.
  std::map<int, int> states;
  auto record = [&](const CLayoutElement& e, int state) {
    const auto [at, added] = states.try_emplace(e.id, e.selected ? 1 : 0);
    if (at->second == state) return;
    at->second = state;
    pairs_.push_back(e.id);
    pairs_.push_back(state);
  };
  for (std::size_t i = 0; i + 1 < request.size(); i += 2) {
    const int id = request[i], state = request[i + 1] ? 1 : 0;
    if (id == 0) {
      for (const ElementRef& e : snapshot)
        if (e->selectable) record(*e, state);
      continue;
    }
    const auto named = std::find_if(snapshot.begin(), snapshot.end(), [id](const ElementRef& e) { return e->id == id; });
    if (named == snapshot.end()) continue;
    const int group = (*named)->group;
    record(**named, state);
    if (group == 0) continue;
    for (const ElementRef& e : snapshot)
      if (e->group == group) record(*e, state);
  }
}

int COpChangeSelection::SetStates(CDocumentTESSEL& document, bool forward) {
  const std::size_t n = pairs_.size() / 2;
  const ElementIndex elements(*set_);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = 2 * (forward ? k : n - 1 - k);
    CLayoutElement* e = elements.Find(pairs_[i]);
    if (!e) continue;
    e->selected = forward ? pairs_[i + 1] : 1 - pairs_[i + 1];
    document.RequestRedraw();
  }
  set_->UpdateSelection();
  document.RequestPlacerBarUpdate();
  return n > 0 ? 1 : 0;
}

// ---- Move ----

COpMove::COpMove(CPageLayoutSet* set, double dx, double dy, int mergeableFlag)
    : CPageLayoutOperation(set, kOpMove, 1), dx_(dx), dy_(dy) {
  mergeable = mergeableFlag;
}

int COpMove::Apply(CDocumentTESSEL& document) {
  order_.Record(*set_);
  Shift(document, dx_, dy_);
  order_.Settle(*set_);
  return 1;
}

int COpMove::Revert(CDocumentTESSEL& document) {
  Shift(document, -dx_, -dy_);
  order_.Restore(*set_);
  return 1;
}

int COpMove::Shift(CDocumentTESSEL& document, double dx, double dy) {
  for (const ElementRef& e : SelectedElements(*set_)) e->Move(dx, dy);
  if (set_->UpdatePasteboard()) document.RequestWorkFileListUpdate(0);
  set_->UpdateSelection();
  document.RequestRedraw();
  document.RequestPlacerBarUpdate();
  return 1;
}

std::unique_ptr<CPageLayoutOperation> COpMove::Merge(const CPageLayoutOperation& other) const {
  const auto& later = static_cast<const COpMove&>(other);
  auto merged = std::make_unique<COpMove>(set_, dx_ + later.dx_, dy_ + later.dy_, 1);
  // Undo of the pair goes back to the order before the first move.
  merged->order_ = ElementListOrder::Before(order_, later.order_);
  return merged;
}

// ---- Copy ----

COpCopy::COpCopy(CPageLayoutSet* set, double dx, double dy) : CPageLayoutOperation(set, kOpCopy, 1), dx_(dx), dy_(dy) {
  for (const ElementRef& e : SelectedElements(*set)) {
    sourceIds_.push_back(e->id);
    newIds_.push_back(static_cast<int>(NextUniqueId()));
  }
}

void COpCopy::RaiseRequests(CDocumentTESSEL& document) const {
  document.RequestRedraw();
  document.RequestPlacerBarUpdate();
  document.RequestWorkFileListUpdate(0);
}

int COpCopy::Apply(CDocumentTESSEL& document) {
  CPageLayout* layout = set_->GetCurrentLayout();
  if (!layout) return 0;
  // Copies of group g join group g + offset: a new group per copied group,
  // different groups staying different. The offset is the highest number
  // in use, which is the next free number less one while the numbers have
  // no gaps; with a gap below a copied group, that would put the copies
  // into a group already there.
  const int offset = HighestGroup(*set_);
  const ElementIndex elements(*set_);
  for (std::size_t k = 0; k < sourceIds_.size(); ++k) {
    CLayoutElement* source = elements.Find(sourceIds_[k]);
    if (!source) continue;
    source->selected = 0;
    ElementRef copy = source->Clone(newIds_[k]);
    if (!copy) continue;
    copy->Move(dx_, dy_);
    if (copy->group != 0) copy->group += offset;
    copy->selected = 1;
    layout->InsertElement(copy, false, -1);
    copy->LockPreview();
  }
  set_->UpdatePasteboard();
  set_->UpdateSelection();
  RaiseRequests(document);
  return 1;
}

int COpCopy::Revert(CDocumentTESSEL& document) {
  for (int id : newIds_) set_->RemoveElement(nullptr, id);
  const ElementIndex elements(*set_);
  for (int id : sourceIds_)
    if (CLayoutElement* e = elements.Find(id)) e->selected = 1;
  set_->UpdateSelection();
  RaiseRequests(document);
  return 1;
}

// ---- Delete ----

COpDelete::COpDelete(CPageLayoutSet* set) : CPageLayoutOperation(set, kOpDelete, 1) {}

void COpDelete::RaiseRequests(CDocumentTESSEL& document) const {
  document.RequestWorkFileListUpdate(0);
  document.RequestRedraw();
  document.RequestPlacerBarUpdate();
}

int COpDelete::Apply(CDocumentTESSEL& document) {
  ownPositions_.clear();
  pasteboardPositions_.clear();
  ownElements_.RemoveAll();
  pasteboardElements_.RemoveAll();
  for (const ElementRef& e : SelectedElements(*set_)) {
    int onPasteboard = 0;
    long position = 0;
    if (!set_->RemoveElement(nullptr, e->id, &onPasteboard, &position)) continue;
    (onPasteboard ? pasteboardPositions_ : ownPositions_).push_back(position);
    (onPasteboard ? pasteboardElements_ : ownElements_).Add(e.get());
  }
  RaiseRequests(document);
  return 1;
}

int COpDelete::Revert(CDocumentTESSEL& document) {
  // The last removed goes back first, so every position is counted as it
  // was when its element left.
  for (std::size_t k = pasteboardPositions_.size(); k-- > 0;)
    set_->ReinsertElement(pasteboardElements_.At(k), 1, pasteboardPositions_[k]);
  for (std::size_t k = ownPositions_.size(); k-- > 0;)
    set_->ReinsertElement(ownElements_.At(k), 0, ownPositions_[k]);
  RaiseRequests(document);
  return 1;
}

// ---- Group and ungroup ----

COpGroup::COpGroup(CPageLayoutSet* set, int name) : CPageLayoutOperation(set, name, 1) {
  for (const ElementRef& e : SelectedElements(*set)) oldGroups_.push_back({e->id, e->group});
}

int COpGroup::Apply(CDocumentTESSEL&) {
  const CPageLayout* layout = set_->GetCurrentLayout();
  if (!layout) return 0;
  const std::vector<ElementRef> selected = SelectedElements(*set_);
  // The numbers the selection leaves are free for the new group.
  for (const ElementRef& e : selected) e->group = 0;
  const int group = layout->NextFreeGroup();
  for (const ElementRef& e : selected) e->group = group;
  return 1;
}

int COpGroup::Revert(CDocumentTESSEL&) {
  const ElementIndex elements(*set_);
  for (const auto& [id, group] : oldGroups_)
    if (CLayoutElement* e = elements.Find(id)) e->group = group;
  return 1;
}

int COpUngroup::Apply(CDocumentTESSEL&) {
  for (const ElementRef& e : SelectedElements(*set_)) e->group = 0;
  return 1;
}

// ---- Stacking order ----

bool StepSelectionForward(CPageLayout& layout) { return StepSelection(layout, true); }
bool StepSelectionBackward(CPageLayout& layout) { return StepSelection(layout, false); }

COpBringForward::COpBringForward(CPageLayoutSet* set, int toFront)
    : COpBringForward(set, toFront, toFront ? kOpBringToFront : kOpForward, true) {}

COpBringForward::COpBringForward(CPageLayoutSet* set, int all, int name, bool up)
    : CPageLayoutOperation(set, name, 1), all_(all), up_(up) {}

COpSendBackward::COpSendBackward(CPageLayoutSet* set, int toBack)
    : COpBringForward(set, toBack, toBack ? kOpSendToBack : kOpBackward, false) {}

int COpBringForward::Stack(CDocumentTESSEL& document, long steps, bool forward) {
  CPageLayout* layout = set_->GetCurrentLayout();
  if (!layout) return 0;
  const bool up = forward == up_;
  if (forward) {
    // Repeated steps move every run alike, one place past one unselected
    // element each, until the leading run reaches the end: as many steps
    // as unselected elements lie beyond it, made here at once.
    const long free = FreePlaces(*layout, up);
    steps_ = steps == 0 ? free : std::min(steps, free);
    steps = steps_;
  }
  if (steps > 0) layout->ShiftSelectedRuns(up ? steps : -steps);
  document.RequestRedraw();
  return 1;
}

}  // namespace tessel
