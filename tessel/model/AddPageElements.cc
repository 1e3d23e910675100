/*
 * Implements the undoable "Add page(s)" compound and its steps. COpAddPageElements::Apply
 * deselects the current layout's selected elements and remembers their ids, then applies its steps
 * in order, taking back those already done if one fails. Revert undoes the steps from last to
 * first and selects the remembered ids again. Each COpPlaceElement either creates or switches to a
 * layout, remembering the previously current index, or adds one page element under an id fixed
 * when the step is built.
 */
#include "tessel/model/AddPageElements.h"

#include <algorithm>

#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/UniqueIds.h"

namespace tessel {

// ---- The compound ----

COpAddPageElements::COpAddPageElements(CPageLayoutSet* set) : CPageLayoutOperation(set, kOpAddPages, 1) {}

int COpAddPageElements::Apply(CDocumentTESSEL& document) {
  // Cleared on each run so that Reselect restores only what this Apply deselected.
  deselected_.clear();
  if (CPageLayout* layout = set_->GetCurrentLayout()) {
    CElementRefList snapshot;
    layout->GetElements(snapshot, CPageLayout::kOwnElements | CPageLayout::kPasteboardElements);
    for (const ElementRef& e : snapshot) {
      if (!e->selected) continue;
      deselected_.push_back(e->id);
      e->selected = 0;
    }
  }
  // The first run comes before any step exists.
  if (subOperations_.empty()) return 1;
  for (std::size_t i = 0; i < subOperations_.size(); ++i) {
    if (!subOperations_[i]->Apply(document)) {
      // Steps [0, i) succeeded, so a failure at i = 2 reverts steps 1 and then 0, and the model is
      // as it was before this Apply.
      RevertSteps(document, i);
      Reselect();
      RefreshViews(document);
      return 0;
    }
  }
  RefreshViews(document);
  return 1;
}

int COpAddPageElements::Revert(CDocumentTESSEL& document) {
  for (std::size_t i = subOperations_.size(); i-- > 0;) {
    if (!subOperations_[i]->Revert(document)) {
      // Steps after i were already reverted, so they are applied again in order. This leaves the
      // whole compound applied and the selection unchanged.
      ReapplySteps(document, i + 1);
      RefreshViews(document);
      return 0;
    }
  }
  Reselect();
  RefreshViews(document);
  return 1;
}

void COpAddPageElements::RevertSteps(CDocumentTESSEL& document, std::size_t count) {
  while (count-- > 0) subOperations_[count]->Revert(document);
}

void COpAddPageElements::ReapplySteps(CDocumentTESSEL& document, std::size_t from) {
  for (std::size_t i = from; i < subOperations_.size(); ++i) subOperations_[i]->Apply(document);
}

// An id that is no longer there is skipped.
void COpAddPageElements::Reselect() {
  for (int id : deselected_) set_->SetElementSelected(id, 1);
}

void COpAddPageElements::RefreshViews(CDocumentTESSEL& document) {
  set_->UpdateSelection();
  document.RequestWorkFileListUpdate(0);
  document.RequestRedraw();
  document.RequestPlacerBarUpdate();
  document.RequestLayoutListUpdate();
}

// ---- The steps ----

COpPlaceElement::COpPlaceElement(CPageLayoutSet* set, int n)
    : CPageLayoutOperation(set, kOpNone, 1), previousIndex_(set->GetCurrentLayoutIndex()) {
  const int count = set->GetLayoutCount();
  // n >= count means the layout does not exist yet. For example, count 3 and n 5 give create_ true
  // and layoutIndex_ 3, and a negative n gives index 0.
  create_ = n > count - 1;
  // A layout further on than the next is made as the next.
  layoutIndex_ = std::clamp(n, 0, count);
}

// The element id is drawn once here, so every Apply of this step, including a redo, creates the
// element under the same id.
COpPlaceElement::COpPlaceElement(CPageLayoutSet* set, std::uint32_t workFileId, int page, double x, double y,
                                 int orientation, int xMirror, int yMirror, int invert, int transparency, int sizeType,
                                 double sizeCorrection, double xScale, double yScale)
    : CPageLayoutOperation(set, kOpNone, 1),
      workFileId_(workFileId),
      page_(page),
      elementId_(static_cast<int>(NextUniqueId())) {
  values_.x = x;
  values_.y = y;
  values_.transform.Set(orientation, xMirror, yMirror, xScale, yScale, invert);
  values_.transparent = transparency;
  values_.sizeType = sizeType;
  values_.sizeCorrection = sizeCorrection;
}

int COpPlaceElement::Apply(CDocumentTESSEL&) { return IsPageStep() ? ApplyPageStep() : ApplyLayoutStep(); }

int COpPlaceElement::ApplyLayoutStep() {
  if (create_) {
    // Without a current layout the new one takes the default size.
    const CPageLayout* current = set_->GetCurrentLayout();
    const double w = current ? current->GetWidth() : settings::DefaultLayoutWidth.Get();
    const double h = current ? current->GetHeight() : settings::DefaultLayoutHeight.Get();
    set_->InsertLayout(layoutIndex_, w, h, current ? current->GetSourceSheet() : nullptr);
  } else if (!set_->GetLayout(layoutIndex_)) {
    return 0;
  }
  // Emptied so the record holds only what this SetCurrentLayout call stores; Revert passes the
  // same record back.
  groupRecord_.clear();
  set_->SetCurrentLayout(layoutIndex_, &groupRecord_, 1);
  return 1;
}

int COpPlaceElement::ApplyPageStep() {
  // Fails when there is no current layout or the work file's page is no longer in the document.
  if (!set_->GetCurrentLayout() || !set_->GetDocWorkPage(workFileId_, page_)) return 0;
  ElementRef element(new CPageElement(set_, workFileId_, page_, elementId_, values_));
  // Added already selected, so the pages just placed become the new selection.
  element->selected = 1;
  set_->AddElementToCurrent(element);
  return 1;
}

int COpPlaceElement::Revert(CDocumentTESSEL&) {
  if (IsPageStep()) {
    set_->RemoveElement(nullptr, elementId_);
    return 1;
  }
  // Restores the layout that was current when the step was built, then removes the layout this
  // step created, if it created one.
  set_->SetCurrentLayout(previousIndex_, &groupRecord_, 0);
  if (create_) set_->RemoveLayoutAt(layoutIndex_);
  return 1;
}

}  // namespace tessel
