// Operations on a document's layouts as a whole and on the settings of the
// layout set: going to, inserting, deleting, turning, resizing and
// minimalizing layouts, and changing the origin, the gutter and the
// guidelines. Each Apply and Revert returns 1 once the operation was built
// on values that exist; an operation built on values that do not (an index
// past the layouts, deleting the only layout) is rejected by its first
// Apply and never recorded.
//
// Operations that change the current layout keep the group-renumbering
// record that CPageLayoutSet::SetCurrentLayout fills when entering a layout
// and reads back when leaving it again on undo.
#pragma once

#include <string>
#include <vector>

#include "tessel/model/LayoutElement.h"
#include "tessel/model/PageLayoutOperation.h"

namespace tessel {

class CPageLayout;

// "Goto layout": not a modification.
class COpGotoLayout : public CPageLayoutOperation {
public:
  COpGotoLayout(CPageLayoutSet* set, int n);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

protected:
  COpGotoLayout(CPageLayoutSet* set, int n, int name, int modifies);
  virtual void RaiseRequests(CDocumentTESSEL& document) const;
  // Back to the old layout with the groups as they were, and the elements
  // selected at construction selected again.
  void Return();

  int oldIndex_;
  int newIndex_;
  std::vector<int> selectedIds_;
  std::vector<int> groupRecord_;
};

// "Insert layout": a new layout of the current one's size after it, made
// current. An index at or before the current layout is taken as the one
// right after it.
class COpInsertLayout : public COpGotoLayout {
public:
  COpInsertLayout(CPageLayoutSet* set, int n);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

private:
  void RaiseRequests(CDocumentTESSEL& document) const override;
};

// "Delete layout": the current layout goes, the next one (the previous one
// for the last) becomes current; undo brings it back at its index with the
// same size, name and elements in the same order.
class COpDeleteLayout : public CPageLayoutOperation {
public:
  explicit COpDeleteLayout(CPageLayoutSet* set);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

private:
  void RaiseRequests(CDocumentTESSEL& document) const;

  CElementRefList elements_;
  double width_ = 0, height_ = 0;
  CPageLayout* sourceSheet_ = nullptr;
  std::string name_;
  int index_;
  std::vector<int> groupRecord_;
};

// "Rotate layout" (n) or "Rotate all layouts" (n negative): a quarter turn
// clockwise of the layout with its own elements; undo turns it back.
class COpRotateLayout : public CPageLayoutOperation {
public:
  COpRotateLayout(CPageLayoutSet* set, int n);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;
  int Turn(CDocumentTESSEL& document, bool clockwise);

private:
  int n_;
};

// Resizing one layout (n) or all (n negative) to width x height, or, with
// width 0, minimalizing them: each layout shrinks to its own elements'
// bounds, which move to the origin (the guides move with them on the
// current layout). The sizes are fixed at construction; a size that is not
// positive and finite is rejected.
class COpResizeLayout : public CPageLayoutOperation {
public:
  COpResizeLayout(CPageLayoutSet* set, int n, double width, double height);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

private:
  int Resize(CDocumentTESSEL& document, bool apply);

  int first_ = 0, last_ = -1;
  // Per layout: old width, old height, new width, new height, shift x, shift y.
  std::vector<double> geometry_;
};

// "Change origo": swaps the set's origin with the stored one, so undo is
// the same routine.
class COpChangeOrigin : public CPageLayoutOperation {
public:
  COpChangeOrigin(CPageLayoutSet* set, double x, double y);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override { return ApplyAgain(document); }

private:
  double x_, y_;
};

// "Change gutter"; steps of a spin control merge into one.
class COpChangeGutter : public CPageLayoutOperation {
public:
  COpChangeGutter(CPageLayoutSet* set, double newGutter, double oldGutter, int mergeable);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;
  std::unique_ptr<CPageLayoutOperation> Merge(const CPageLayoutOperation& other) const override;

private:
  double new_, old_;
};

// Guideline edits as (old position, new position) pairs; kNoGuide as the
// old position adds a guideline, as the new one deletes it. A single pair
// names the step "New", "Move" or "Delete guideline", anything else
// "Modify guidelines".
class COpModifyGuidelines : public CPageLayoutOperation {
public:
  static constexpr double kNoGuide = 1.7976931348623157e308;
  COpModifyGuidelines(CPageLayoutSet* set, const std::vector<double>* verticalChanges,
                      const std::vector<double>* horizontalChanges);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

private:
  std::vector<double> oldVertical_, newVertical_, oldHorizontal_, newHorizontal_;
};

}  // namespace tessel
