// "Add page(s)": pages dropped on the layout view become one undo step.
// The view executes the compound first (it deselects everything), then
// executes each step into it: a layout step whenever the following pages
// go to the next layout (created when it does not exist), and a page step
// per page. Undo removes the pages and the layouts made for them and
// selects again what was selected; redo makes the same elements under the
// same unique ids.
//
// The compound is all or nothing: when a step fails (a redo whose work
// file has left the document), the steps already done are taken back and
// the selection is restored before it returns 0, so the model always
// matches the undo list and a later redo never makes an id twice.
#pragma once

#include <cstdint>
#include <vector>

#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayoutOperation.h"

namespace tessel {

class COpAddPageElements : public CPageLayoutOperation {
public:
  explicit COpAddPageElements(CPageLayoutSet* set);

  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;
  // The selection summary and the refreshes a change of pages needs; the
  // view calls it after the last step.
  void RefreshViews(CDocumentTESSEL& document);

  // Ids of the elements the last Apply deselected, in snapshot order.
  const std::vector<int>& DeselectedIds() const { return deselected_; }

private:
  // Takes back steps [0, count) (after a failed Apply) or applies them
  // again (after a failed Revert), last first resp. first first.
  void RevertSteps(CDocumentTESSEL& document, std::size_t count);
  void ReapplySteps(CDocumentTESSEL& document, std::size_t from);
  void Reselect();

  std::vector<int> deselected_;
};

// A nameless step of "Add page(s)": go to (and create) a layout, or place
// one page on the current layout.
class COpPlaceElement : public CPageLayoutOperation {
public:
  // The layout step: layout n, created when it does not exist yet (past
  // the end it is appended).
  COpPlaceElement(CPageLayoutSet* set, int n);
  // The page step: page `page` of document work file `workFileId` at (x, y)
  // with these placement values; the element's unique id is reserved now.
  COpPlaceElement(CPageLayoutSet* set, std::uint32_t workFileId, int page, double x, double y, int orientation,
                  int xMirror, int yMirror, int invert, int transparency, int sizeType, double sizeCorrection,
                  double xScale, double yScale);

  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

  bool IsPageStep() const { return layoutIndex_ < 0; }
  int GetElementId() const { return elementId_; }
  int GetLayoutIndex() const { return layoutIndex_; }
  bool Creates() const { return create_; }

private:
  int ApplyLayoutStep();
  int ApplyPageStep();

  // Layout step.
  int layoutIndex_ = -1;  // -1 marks the page step
  bool create_ = false;
  int previousIndex_ = -1;
  std::vector<int> groupRecord_;
  // Page step.
  std::uint32_t workFileId_ = 0;
  int page_ = 0;
  int elementId_ = 0;
  PageElementValues values_;
};

}  // namespace tessel
