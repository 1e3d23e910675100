// Operations on which elements are selected, where they are and how they
// stack: changing the selection, moving, copying, deleting, grouping and
// ungrouping the selection, and moving it up or down the stacking order of
// the current layout. Apart from "Change selection", which names its
// elements, each works on the selected elements of the current layout and
// the pasteboard; the stacking steps on the current layout's own elements
// only (the first lies lowest).
#pragma once

#include <vector>

#include "tessel/model/ElementSnapshot.h"
#include "tessel/model/PageLayoutOperation.h"

namespace tessel {

// "Change selection". The request is (id, state) pairs one after the
// other; id 0 stands for every selectable element. A named element brings
// every element of its group. Only the pairs that change a state (taking
// the earlier pairs of the request as done) are recorded, so that undo
// always gives back the selection before; a request that changes nothing
// is not recorded.
class COpChangeSelection : public CPageLayoutOperation {
public:
  COpChangeSelection(CPageLayoutSet* set, const std::vector<int>& pairs);
  int Apply(CDocumentTESSEL& document) override { return SetStates(document, true); }
  int Revert(CDocumentTESSEL& document) override { return SetStates(document, false); }
  int SetStates(CDocumentTESSEL& document, bool forward);
  const std::vector<int>& RecordedPairs() const { return pairs_; }

private:
  std::vector<int> pairs_;
};

// "Move" by an offset; steps built mergeable add up into one. Elements
// moved off the layout go to the pasteboard and back; undo gives both
// lists back their order.
class COpMove : public CPageLayoutOperation {
public:
  COpMove(CPageLayoutSet* set, double dx, double dy, int mergeable);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;
  std::unique_ptr<CPageLayoutOperation> Merge(const CPageLayoutOperation& other) const override;

private:
  int Shift(CDocumentTESSEL& document, double dx, double dy);
  double dx_, dy_;
  ElementListOrder order_;
};

// "Copy": each selected element is copied onto the current layout at an
// offset and the copies become the selection. The copies' ids are taken
// when the operation is built, so a redo makes them again under the same
// ids; the copies of each group form a new group.
class COpCopy : public CPageLayoutOperation {
public:
  COpCopy(CPageLayoutSet* set, double dx, double dy);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;
  const std::vector<int>& NewIds() const { return newIds_; }

private:
  void RaiseRequests(CDocumentTESSEL& document) const;
  double dx_, dy_;
  std::vector<int> sourceIds_, newIds_;
};

// "Delete": the selected elements leave their lists; undo puts each back
// at its place in the stacking order.
class COpDelete : public CPageLayoutOperation {
public:
  explicit COpDelete(CPageLayoutSet* set);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

private:
  void RaiseRequests(CDocumentTESSEL& document) const;
  std::vector<long> ownPositions_, pasteboardPositions_;
  CElementRefList ownElements_, pasteboardElements_;
};

// "Group" and "Ungroup". The groups the selected elements had are recorded
// when the operation is built and given back by undo. "Group" first frees
// the numbers the selection uses, then gives every selected element the
// lowest free one, on every apply alike.
class COpGroup : public CPageLayoutOperation {
public:
  explicit COpGroup(CPageLayoutSet* set) : COpGroup(set, kOpGroup) {}
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

protected:
  COpGroup(CPageLayoutSet* set, int name);
  std::vector<ElementValue<int>> oldGroups_;
};

class COpUngroup : public COpGroup {
public:
  explicit COpUngroup(CPageLayoutSet* set) : COpGroup(set, kOpUngroup) {}
  int Apply(CDocumentTESSEL& document) override;
};

// One step of the stacking order: every run of selected own elements of
// the layout changes place with the unselected element above (below) it.
// Nothing moves, and the result is false, when the top (bottom) element is
// selected or the layout has fewer than two elements.
bool StepSelectionForward(CPageLayout& layout);
bool StepSelectionBackward(CPageLayout& layout);

// "Forward" one step, or "Bring to front": steps until the top element is
// selected. A selection that is not one run may so end with unselected
// elements between its runs. Undo makes as many steps back.
class COpBringForward : public CPageLayoutOperation {
public:
  COpBringForward(CPageLayoutSet* set, int toFront);
  int Apply(CDocumentTESSEL& document) override { return Stack(document, all_ ? 0 : 1, true); }
  int Revert(CDocumentTESSEL& document) override { return Stack(document, steps_, false); }
  int GetStepCount() const { return steps_; }

protected:
  COpBringForward(CPageLayoutSet* set, int all, int name, bool up);
  // `steps` steps (0: as many as can be made) up when `forward`, else the
  // other way; the steps made are counted on the way forward.
  int Stack(CDocumentTESSEL& document, long steps, bool forward);

  int all_;
  long steps_ = 0;
  bool up_;
};

// "Backward" one step, or "Send to back".
class COpSendBackward : public COpBringForward {
public:
  COpSendBackward(CPageLayoutSet* set, int toBack);
};

}  // namespace tessel
