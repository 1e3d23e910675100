/*
 * Each operation acts on the elements selected in its layout set and asks the document for a
 * redraw or refresh. Turns, mirrors and alignments record the list order before changing geometry,
 * settle it afterwards and restore it on undo. Their frame is recomputed from the current
 * selection on every call. Lock and alignment undo find elements again by id and skip those that
 * no longer exist.
 */
#include "tessel/model/TransformOperations.h"

#include "tessel/model/LayoutDocument.h"

namespace tessel {
namespace {

// The bounding box of the selected elements as they lie now.
DRect CurrentSelectionBounds(CPageLayoutSet& set) {
  // The selection is updated first so the bounds match it as it is now.
  set.UpdateSelection();
  return set.GetSelectionBounds();
}

}  // namespace

int COpRotate::Apply(CDocumentTESSEL& document) {
  order_.Record(*set_);
  // Record runs before any element can move to or from the pasteboard.
  Turn(document, true);
  order_.Settle(*set_);
  return 1;
}

int COpRotate::Revert(CDocumentTESSEL& document) {
  // Undo turns back first, then puts the lists in their recorded order.
  Turn(document, false);
  order_.Restore(*set_);
  return 1;
}

int COpRotate::Turn(CDocumentTESSEL& document, bool clockwise) {
  const DRect frame = CurrentSelectionBounds(*set_);
  for (const ElementRef& e : SelectedElements(*set_)) e->RotateInRect(frame, clockwise);
  RefreshGeometry(*set_, document);
  return 1;
}

int OpMirror::Apply(CDocumentTESSEL& document) {
  order_.Record(*set_);
  Flip(document);
  order_.Settle(*set_);
  return 1;
}

int OpMirror::Revert(CDocumentTESSEL& document) {
  Flip(document);
  order_.Restore(*set_);
  return 1;
}

int OpMirror::Flip(CDocumentTESSEL& document) {
  const DRect frame = CurrentSelectionBounds(*set_);
  // One class serves both mirrors, told apart by the operation's name id.
  const bool x = GetNameId() == kOpXMirror;
  for (const ElementRef& e : SelectedElements(*set_)) x ? e->MirrorX(frame) : e->MirrorY(frame);
  RefreshGeometry(*set_, document);
  return 1;
}

int COpInvert::Apply(CDocumentTESSEL& document) {
  for (const ElementRef& e : SelectedElements(*set_)) e->Invert();
  document.RequestRedraw();
  return 1;
}

int COpChangeTransparency::Apply(CDocumentTESSEL& document) {
  // Any nonzero value becomes 0, and 0 becomes 1.
  for (const ElementRef& e : SelectedElements(*set_)) e->transparent = e->transparent ? 0 : 1;
  document.RequestRedraw();
  return 1;
}

// ---- Lock ----

COpLock::COpLock(CPageLayoutSet* set, int lock) : CPageLayoutOperation(set, lock ? kOpLock : kOpUnlock, 1), lock_(lock) {
  // Former states come from the selection at construction time.
  for (const ElementRef& e : SelectedElements(*set)) oldStates_.push_back({e->id, e->locked});
}

int COpLock::Apply(CDocumentTESSEL& document) {
  for (const ElementRef& e : SelectedElements(*set_)) e->locked = lock_;
  set_->UpdateSelection();
  document.RequestPlacerBarUpdate();
  return 1;
}

int COpLock::Revert(CDocumentTESSEL& document) {
  const ElementIndex elements(*set_);
  for (const auto& [id, locked] : oldStates_)
    if (CLayoutElement* e = elements.Find(id)) e->locked = locked;
  set_->UpdateSelection();
  document.RequestPlacerBarUpdate();
  return 1;
}

// ---- Alignment ----

OpAlign::OpAlign(CPageLayoutSet* set, int name, int mode, Axis axis, Target target)
    : CPageLayoutOperation(set, name, 1), mode_(mode), axis_(axis), target_(target) {}

int OpAlign::Apply(CDocumentTESSEL& document) {
  const CPageLayout* layout = set_->GetCurrentLayout();
  // Without a current layout nothing moves, and Apply returns 0.
  if (!layout) return 0;
  const DRect s = CurrentSelectionBounds(*set_);
  const bool x = axis_ == kLeftEdges;
  const double low = x ? s.x0 : s.y0, high = x ? s.x1 : s.y1;
  const double size = x ? layout->GetWidth() : layout->GetHeight();
  order_.Record(*set_);
  // Cleared so that applying again keeps only this run's edges.
  oldEdges_.clear();
  for (const ElementRef& e : SelectedElements(*set_)) {
    const double first = x ? e->GetLeft(kBoundsBox) : e->GetTop(kBoundsBox);
    const double last = x ? e->GetRight(kBoundsBox) : e->GetBottom(kBoundsBox);
    double offset;
    // In mode 0 each element moves on its own: a low of 10 and a left edge of 30 give -20. In mode
    // 1 every element gets one offset: width 100 and a selection ending at 80 give 20 for the high
    // edge.
    if (mode_ == 0)
      offset = target_ == kLow ? low - first : target_ == kHigh ? high - last : (low + high) / 2 - (first + last) / 2;
    else
      offset = target_ == kLow ? -low : target_ == kHigh ? size - high : size / 2 - (low + high) / 2;
    // The edge is recorded before the move, and undo sets only that edge back.
    oldEdges_.push_back({e->id, first});
    if (x)
      e->SetLeft(kBoundsBox, first + offset);
    else
      e->SetTop(kBoundsBox, first + offset);
  }
  RefreshGeometry(*set_, document);
  order_.Settle(*set_);
  return 1;
}

int OpAlign::Revert(CDocumentTESSEL& document) {
  const ElementIndex elements(*set_);
  for (const auto& [id, edge] : oldEdges_) {
    CLayoutElement* e = elements.Find(id);
    if (!e) continue;
    if (axis_ == kLeftEdges)
      e->SetLeft(kBoundsBox, edge);
    else
      e->SetTop(kBoundsBox, edge);
  }
  RefreshGeometry(*set_, document);
  order_.Restore(*set_);
  return 1;
}

}  // namespace tessel
