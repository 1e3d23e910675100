/*
 * Undoable layout operations that change an element's size type, size correction, axis scale or
 * crop. Each keeps the old values (taken in its constructor, or in Apply for the size type),
 * applies the new value, then refreshes geometry and settles the stacking order; Revert puts the
 * old values back, returns the element to a recorded top-left corner where one was kept, and
 * restores the order. Single-element operations keep an element id, and when Element() finds
 * nothing, Apply and Revert return 0. Merge builds one operation that holds the earlier
 * operation's old values and the later one's new value.
 */
#include "tessel/model/SizeOperations.h"

#include <cmath>

#include "tessel/model/PageElement.h"

namespace tessel {
namespace {

// The element's placed box back at a recorded top-left corner.
void PlaceAt(CLayoutElement& e, double x, double y) {
  e.SetLeft(kPlacedBox, x);
  e.SetTop(kPlacedBox, y);
}

}  // namespace

// ---- Change sizetype ----

COpChangeSizeType::COpChangeSizeType(CPageLayoutSet* set, int sizeType)
    : CPageLayoutOperation(set, kOpChangeSizeType, 1), type_(sizeType) {}

int COpChangeSizeType::Apply(CDocumentTESSEL& document) {
  // The order is recorded before any element changes, so Revert can restore it with
  // order_.Restore.
  order_.Record(*set_);
  old_.clear();
  bool changed = false;
  for (const ElementRef& e : SelectedElements(*set_)) {
    // Marks have no size type to choose.
    const int type = e->hasSizeType ? e->GetSizeType() : kSizeWholeNoCorrection;
    // Marks and elements already at whole-no-correction are neither changed nor recorded.
    if (type == kSizeWholeNoCorrection) continue;
    old_.push_back({e->id, type, e->GetX(), e->GetY()});
    // An element already at type_ is still recorded, so Revert returns it to its corner, but it
    // does not count as a change: for a selection of types {whole-no-correction, type_, other},
    // old_ holds two entries and changed is true.
    if (type == type_) continue;
    changed = true;
    e->SetSizeType(type_, true);
  }
  // Selection, pasteboard and redraw are touched only when some type changed; a pasteboard update
  // reporting true also asks for the work-file list.
  if (changed) {
    set_->UpdateSelection();
    if (set_->UpdatePasteboard()) document.RequestWorkFileListUpdate(0);
    document.RequestRedraw();
  }
  document.RequestPlacerBarUpdate();
  order_.Settle(*set_);
  return changed ? 1 : 0;
}

int COpChangeSizeType::Revert(CDocumentTESSEL& document) {
  const ElementIndex elements(*set_);
  // Elements are found by id in an index built once; one removed since Apply is skipped.
  for (const Old& o : old_) {
    CLayoutElement* e = elements.Find(o.id);
    if (!e) continue;
    e->SetSizeType(o.type, true);
    // The corner is set after the size type, so the recorded position is what remains.
    PlaceAt(*e, o.x, o.y);
  }
  RefreshGeometry(*set_, document);
  order_.Restore(*set_);
  return 1;
}

// ---- The single selected element ----

namespace {
int SingleId(const CPageLayoutSet& set) {
  const ElementRef& single = set.Selection().single;
  // 0 when no single element is selected.
  return single ? single->id : 0;
}
}  // namespace

SingleElementOperation::SingleElementOperation(CPageLayoutSet* set, int name, int mergeableFlag)
    : SingleElementOperation(set, name, mergeableFlag, SingleId(*set)) {}

SingleElementOperation::SingleElementOperation(CPageLayoutSet* set, int name, int mergeableFlag, int id)
    : CPageLayoutOperation(set, name, 1), id_(id) {
  mergeable = mergeableFlag;
}

int SingleElementOperation::Refresh(CDocumentTESSEL& document) {
  RefreshGeometry(*set_, document);
  order_.Settle(*set_);
  return 1;
}

int SingleElementOperation::RefreshReverted(CDocumentTESSEL& document) {
  RefreshGeometry(*set_, document);
  order_.Restore(*set_);
  return 1;
}

COpSizeCorrection::COpSizeCorrection(CPageLayoutSet* set, double correction)
    : SingleElementOperation(set, kOpSizeCorrection, 1), new_(correction), old_(0) {
  // Old values are read here, before Apply changes the element.
  if (const CLayoutElement* e = Element()) {
    old_ = e->GetSizeCorrection();
    oldX_ = e->GetX();
    oldY_ = e->GetY();
  }
}

int COpSizeCorrection::Apply(CDocumentTESSEL& document) {
  CLayoutElement* e = Element();
  if (!e) return 0;
  RecordOrder();
  e->SetSizeCorrection(new_);
  return Refresh(document);
}

int COpSizeCorrection::Revert(CDocumentTESSEL& document) {
  CLayoutElement* e = Element();
  if (!e) return 0;
  e->SetSizeCorrection(old_);
  PlaceAt(*e, oldX_, oldY_);
  return RefreshReverted(document);
}

std::unique_ptr<CPageLayoutOperation> COpSizeCorrection::Merge(const CPageLayoutOperation& other) const {
  const auto& later = static_cast<const COpSizeCorrection&>(other);
  // The merged operation takes the later correction but this one's id, old correction and corner,
  // so one Revert goes back to the state before the first change.
  auto merged = std::make_unique<COpSizeCorrection>(set_, later.new_);
  merged->id_ = id_;
  merged->old_ = old_;
  merged->oldX_ = oldX_;
  merged->oldY_ = oldY_;
  merged->TakeOrderOf(*this, later);
  return merged;
}

// ---- Scaling ----

COpXScaling::COpXScaling(CPageLayoutSet* set, double scale, int mergeableFlag, bool horizontal)
    : SingleElementOperation(set, horizontal ? kOpXScaling : kOpYScaling, mergeableFlag),
      horizontal_(horizontal),
      new_(scale) {
  if (const CLayoutElement* e = Element()) {
    // The scale along the layout's axis lies in the transform's other
    // scale while the element is a quarter turned.
    const CPlacementTransform& t = e->GetTransform();
    // An odd orientation code is a quarter turn. Example: code 1 with horizontal true gives turned
    // true, so horizontal != turned is false and old_ is t.yScale.
    const bool turned = (t.GetOrientationCode() & 1) != 0;
    old_ = horizontal != turned ? t.xScale : t.yScale;
  }
}

int COpXScaling::Apply(CDocumentTESSEL& document) {
  CLayoutElement* e = Element();
  // A scale of zero leaves nothing to see or pick, and one that is not a
  // number no size at all: refused, so the undo list stays as it was.
  if (!e || new_ == 0 || !std::isfinite(new_)) return 0;
  RecordOrder();
  SetScale(*e, new_);
  return Refresh(document);
}

int COpXScaling::Revert(CDocumentTESSEL& document) {
  CLayoutElement* e = Element();
  if (!e) return 0;
  SetScale(*e, old_);
  return RefreshReverted(document);
}

void COpXScaling::SetScale(CLayoutElement& e, double scale) const {
  if (horizontal_)
    e.SetScaleX(scale);
  else
    e.SetScaleY(scale);
}

std::unique_ptr<CPageLayoutOperation> COpXScaling::Merge(const CPageLayoutOperation& other) const {
  const auto& later = static_cast<const COpXScaling&>(other);
  // The y variant is rebuilt through COpYScaling; both take the later scale and this operation's
  // id and old scale.
  std::unique_ptr<COpXScaling> merged = horizontal_ ? std::make_unique<COpXScaling>(set_, later.new_, 1)
                                                    : std::make_unique<COpYScaling>(set_, later.new_, 1);
  merged->id_ = id_;
  merged->old_ = old_;
  merged->TakeOrderOf(*this, later);
  return merged;
}

// ---- Crop ----

COpCrop::COpCrop(CPageLayoutSet* set, double x0, double y0, double x1, double y1, int mergeableFlag)
    : COpCrop(set, SingleId(*set), x0, y0, x1, y1, mergeableFlag) {}

COpCrop::COpCrop(CPageLayoutSet* set, int elementId, double x0, double y0, double x1, double y1, int mergeableFlag)
    : SingleElementOperation(set, kOpCrop, mergeableFlag, elementId), new_{x0, y0, x1, y1} {
  // With no element nothing is recorded, and Apply and Revert then return 0.
  const CLayoutElement* e = Element();
  if (!e) return;
  oldType_ = e->GetSizeType();
  e->GetBox(kCropBox, oldBox_);
  oldX_ = e->GetX();
  oldY_ = e->GetY();
  // Only page elements keep a crop rect, which Revert hands back to RestoreCrop.
  if (const auto* page = dynamic_cast<const CPageElement*>(e)) oldCropRect_ = page->GetCropRect();
}

int COpCrop::Apply(CDocumentTESSEL& document) {
  CLayoutElement* e = Element();
  if (!e) return 0;
  RecordOrder();
  e->SetCrop(new_);
  return Refresh(document);
}

int COpCrop::Revert(CDocumentTESSEL& document) {
  CLayoutElement* e = Element();
  if (!e) return 0;
  // A page element restores rect, type and corner in one call; another element gets its old crop
  // box back if it had its own crop, else its old size type.
  if (auto* page = dynamic_cast<CPageElement*>(e))
    page->RestoreCrop(oldCropRect_, oldType_, oldX_, oldY_);
  else if (oldType_ == kSizeOwnCrop)
    e->SetCrop(oldBox_);
  else
    e->SetSizeType(oldType_, true);
  return RefreshReverted(document);
}

std::unique_ptr<CPageLayoutOperation> COpCrop::Merge(const CPageLayoutOperation& other) const {
  const auto& later = static_cast<const COpCrop&>(other);
  const DRect& b = later.new_;
  auto merged = std::make_unique<COpCrop>(set_, id_, b.x0, b.y0, b.x1, b.y1, 1);
  merged->oldType_ = oldType_;
  merged->oldBox_ = oldBox_;
  merged->oldCropRect_ = oldCropRect_;
  merged->oldX_ = oldX_;
  merged->oldY_ = oldY_;
  merged->TakeOrderOf(*this, later);
  return merged;
}

}  // namespace tessel
