/*
 * Implements undoable operations on the layouts of a CPageLayoutSet: going to, inserting,
 * deleting, rotating, resizing or minimalizing layouts, and changing the origin, gutter and
 * guidelines. Each constructor records what both directions need, mostly from the set's state at
 * that moment. Apply changes the set and Revert undoes it; both return 1 on success and 0 when the
 * layout they need is missing or the operation was rejected. After changing the set, operations
 * raise document requests (redraw, zoom, placer bar, lists) so the views refresh.
 */
#include "tessel/model/LayoutOperations.h"

#include <algorithm>
#include <cmath>

#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"

namespace tessel {
namespace {

// Ids of the selected elements of the current layout and the pasteboard,
// in snapshot order.
std::vector<int> SelectedIds(const CPageLayoutSet& set) {
  // Empty when the set has no current layout. The snapshot holds references, so the elements stay
  // alive while their flags are read.
  std::vector<int> ids;
  const CPageLayout* layout = set.GetCurrentLayout();
  if (!layout) return ids;
  CElementRefList snapshot;
  layout->GetElements(snapshot, CPageLayout::kOwnElements | CPageLayout::kPasteboardElements);
  for (const ElementRef& e : snapshot)
    if (e->selected) ids.push_back(e->id);
  return ids;
}

// The guideline list with one pair applied: the old position's first equal
// entry removed, then the new position inserted in order unless it is
// already there.
void ApplyGuidePair(std::vector<double>& guides, double from, double to) {
  // kNoGuide as the old position means nothing is removed, and as the new position means nothing
  // is added. Example: on {10, 30} the pair (10, 20) removes 10 and inserts 20 before 30, giving
  // {20, 30}.
  if (from != COpModifyGuidelines::kNoGuide) {
    auto at = std::find(guides.begin(), guides.end(), from);
    if (at != guides.end()) guides.erase(at);
  }
  if (to == COpModifyGuidelines::kNoGuide) return;
  // Inserting before the first guide that is not smaller keeps an ascending list ascending; an
  // equal guide already present is not doubled.
  auto at = std::find_if(guides.begin(), guides.end(), [to](double g) { return g >= to; });
  if (at != guides.end() && *at == to) return;
  guides.insert(at, to);
}

int GuidelineName(const std::vector<double>* vertical, const std::vector<double>* horizontal) {
  const std::size_t nv = vertical ? vertical->size() : 0, nh = horizontal ? horizontal->size() : 0;
  // A name for a single change needs exactly one pair in one direction: two values in one list and
  // none in the other.
  const std::vector<double>* single = nv == 2 && nh == 0 ? vertical : nv == 0 && nh == 2 ? horizontal : nullptr;
  if (!single) return kOpModifyGuidelines;
  // The pair (kNoGuide, 50) makes a new guide, (40, 50) moves one and (40, kNoGuide) deletes one.
  if ((*single)[0] == COpModifyGuidelines::kNoGuide) return kOpNewGuideline;
  if ((*single)[1] != COpModifyGuidelines::kNoGuide) return kOpMoveGuideline;
  return kOpDeleteGuideline;
}

void ApplyGuidePairs(std::vector<double>& guides, const std::vector<double>* pairs) {
  if (!pairs) return;
  // A trailing value without its partner is ignored; writing i + 1 < size also avoids unsigned
  // wrap on an empty list.
  for (std::size_t i = 0; i + 1 < pairs->size(); i += 2) ApplyGuidePair(guides, (*pairs)[i], (*pairs)[i + 1]);
}

std::vector<double> Shifted(const std::vector<double>& guides, double by) {
  std::vector<double> out = guides;
  for (double& g : out) g += by;
  return out;
}

}  // namespace

// ---- Goto and insert ----

COpGotoLayout::COpGotoLayout(CPageLayoutSet* set, int n) : COpGotoLayout(set, n, kOpGotoLayout, 0) {}

// The old index and the selection are taken when the operation is built, so Revert returns to the
// state before Apply.
COpGotoLayout::COpGotoLayout(CPageLayoutSet* set, int n, int name, int modifies)
    : CPageLayoutOperation(set, name, modifies),
      oldIndex_(set->GetCurrentLayoutIndex()),
      newIndex_(n),
      selectedIds_(SelectedIds(*set)) {}

void COpGotoLayout::RaiseRequests(CDocumentTESSEL& document) const {
  document.RequestZoomToFit();
  document.RequestPlacerBarUpdate();
  document.RequestLayoutListUpdate();
}

int COpGotoLayout::Apply(CDocumentTESSEL& document) {
  // A target index with no layout rejects the operation without changing anything.
  if (!set_->GetLayout(newIndex_)) return 0;
  groupRecord_.clear();
  // groupRecord_ is cleared and handed to SetCurrentLayout with flag 1; Return passes the same
  // record back with flag 0.
  set_->SetCurrentLayout(newIndex_, &groupRecord_, 1);
  RaiseRequests(document);
  return 1;
}

void COpGotoLayout::Return() { set_->SetCurrentLayout(oldIndex_, &groupRecord_, 0); }

int COpGotoLayout::Revert(CDocumentTESSEL& document) {
  Return();
  // The selection is restored from the ids captured in the constructor, then the set's selection
  // state is rebuilt.
  for (int id : selectedIds_) set_->SetElementSelected(id, 1);
  set_->UpdateSelection();
  RaiseRequests(document);
  return 1;
}

// The new layout goes right after the current one at the earliest and at the end at the latest.
// With current index 2 and 5 layouts, n = 0 becomes 3 and n = 9 becomes 5.
COpInsertLayout::COpInsertLayout(CPageLayoutSet* set, int n)
    : COpGotoLayout(set, std::clamp(n, set->GetCurrentLayoutIndex() + 1, set->GetLayoutCount()), kOpInsertLayout, 1) {}

void COpInsertLayout::RaiseRequests(CDocumentTESSEL& document) const {
  document.RequestRedraw();
  document.RequestPlacerBarUpdate();
  document.RequestLayoutListUpdate();
}

int COpInsertLayout::Apply(CDocumentTESSEL& document) {
  const CPageLayout* current = set_->GetCurrentLayout();
  if (!current) return 0;
  // The new layout takes the width, height and source sheet of the current one.
  set_->InsertLayout(newIndex_, current->GetWidth(), current->GetHeight(), current->GetSourceSheet());
  groupRecord_.clear();
  set_->SetCurrentLayout(newIndex_, &groupRecord_, 1);
  RaiseRequests(document);
  return 1;
}

int COpInsertLayout::Revert(CDocumentTESSEL& document) {
  // Going back first means the inserted layout is no longer current when it is removed.
  Return();
  set_->RemoveLayoutAt(newIndex_);
  for (int id : selectedIds_) set_->SetElementSelected(id, 1);
  set_->UpdateSelection();
  RaiseRequests(document);
  return 1;
}

// ---- Delete ----

COpDeleteLayout::COpDeleteLayout(CPageLayoutSet* set)
    : CPageLayoutOperation(set, kOpDeleteLayout, 1), index_(set->GetCurrentLayoutIndex()) {
  // Size, sheet and name are captured at construction; without a current layout they keep their
  // defaults.
  if (const CPageLayout* current = set->GetCurrentLayout()) {
    width_ = current->GetWidth();
    height_ = current->GetHeight();
    sourceSheet_ = current->GetSourceSheet();
    name_ = current->name;
  }
}

void COpDeleteLayout::RaiseRequests(CDocumentTESSEL& document) const {
  document.RequestWorkFileListUpdate(0);
  document.RequestRedraw();
  document.RequestPlacerBarUpdate();
  document.RequestZoomToFit();
  document.RequestLayoutListUpdate();
}

int COpDeleteLayout::Apply(CDocumentTESSEL& document) {
  // The only layout stays: a document always shows one.
  CPageLayout* layout = set_->GetCurrentLayout();
  // The operation is rejected if the current layout has changed since it was built, so index_
  // still names the layout being deleted.
  if (!layout || set_->GetCurrentLayoutIndex() != index_ || set_->GetLayoutCount() < 2) return 0;
  elements_.RemoveAll();
  // Elements are always taken from the front. Each is added to elements_ before RemoveElement, so
  // that list's reference keeps it alive after the layout lets go; the position outputs are not
  // used.
  while (!layout->OwnElements().IsEmpty()) {
    CLayoutElement* e = layout->OwnElements()[0];
    elements_.Add(e);
    int isPasteboard = 0;
    long position = 0;
    set_->RemoveElement(layout, e->id, &isPasteboard, &position);
  }
  groupRecord_.clear();
  // The view moves to the next layout, or to the previous one when deleting the last, before the
  // layout is removed, so the current layout never points at it.
  const bool last = index_ == set_->GetLayoutCount() - 1;
  set_->SetCurrentLayout(last ? index_ - 1 : index_ + 1, &groupRecord_, 1);
  set_->RemoveLayoutAt(index_);
  RaiseRequests(document);
  return 1;
}

int COpDeleteLayout::Revert(CDocumentTESSEL& document) {
  // The name is saved with the layout: without it the document would not
  // be what it was before the delete.
  set_->InsertLayout(index_, width_, height_, sourceSheet_)->name = name_;
  set_->SetCurrentLayout(index_, &groupRecord_, 0);
  long k = 0;
  // Elements go back at positions 0, 1, 2 in the order they were taken off, which rebuilds the
  // original order; elements_ is then emptied to drop the operation's references.
  for (const ElementRef& e : elements_) set_->ReinsertElement(e, 0, k++);
  elements_.RemoveAll();
  RaiseRequests(document);
  return 1;
}

// ---- Rotate ----

COpRotateLayout::COpRotateLayout(CPageLayoutSet* set, int n)
    : CPageLayoutOperation(set, n < 0 ? kOpRotateAllLayouts : kOpRotateLayout, 1), n_(n < 0 ? -1 : n) {}

int COpRotateLayout::Apply(CDocumentTESSEL& document) { return Turn(document, true); }
// Revert turns the other way, which undoes the quarter turn exactly.
int COpRotateLayout::Revert(CDocumentTESSEL& document) { return Turn(document, false); }

int COpRotateLayout::Turn(CDocumentTESSEL& document, bool clockwise) {
  // A negative n_ covers every layout, otherwise only layout n_ is turned; both ends are checked
  // before any layout changes.
  const int first = n_ < 0 ? 0 : n_, last = n_ < 0 ? set_->GetLayoutCount() - 1 : n_;
  if (!set_->GetLayout(first) || !set_->GetLayout(last)) return 0;
  for (int i = first; i <= last; ++i) {
    CPageLayout* layout = set_->GetLayout(i);
    const DRect frame{0, 0, layout->GetWidth(), layout->GetHeight()};
    // Only the layout's own elements turn, inside a frame of the layout's size before the turn.
    for (const ElementRef& e : layout->OwnElements()) e->RotateInRect(frame, clockwise);
    // SetSize keeps the pasteboard in place around the current layout.
    layout->SetSize(frame.y1, frame.x1);
    // Selection, zoom and placer bar are refreshed only for the layout on screen.
    if (layout == set_->GetCurrentLayout()) {
      set_->UpdateSelection();
      document.RequestZoomToFit();
      document.RequestPlacerBarUpdate();
    }
  }
  return 1;
}

// ---- Resize and minimalize ----

COpResizeLayout::COpResizeLayout(CPageLayoutSet* set, int n, double width, double height)
    : CPageLayoutOperation(set,
                           width == 0 ? (n < 0 ? kOpMinimalizeAllLayouts : kOpMinimalizeLayout)
                                      : (n < 0 ? kOpResizeAllLayouts : kOpResizeLayout),
                           1) {
  // geometry_ holds six values per layout: the old width and height, the new width and height, and
  // the x and y shift that Apply takes away.
  first_ = n < 0 ? 0 : n;
  last_ = n < 0 ? set->GetLayoutCount() - 1 : n;
  // A layout has a positive, finite size.
  const bool sized = width == 0 || (width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height));
  // A rejected operation gets an empty range, with last_ below first_, which Resize treats as
  // failure.
  if (!sized || !set->GetLayout(first_) || !set->GetLayout(last_)) {
    last_ = first_ - 1;  // nothing to resize: rejected
    return;
  }
  for (int i = first_; i <= last_; ++i) {
    const CPageLayout* layout = set->GetLayout(i);
    const double w = layout->GetWidth(), h = layout->GetHeight();
    geometry_.insert(geometry_.end(), {w, h});
    // A resize to a given size leaves the elements where they are (shift 0).
    if (width != 0) {
      geometry_.insert(geometry_.end(), {width, height, 0, 0});
    } else if (layout->OwnElements().IsEmpty()) {
      // An empty layout keeps its size when minimalized.
      geometry_.insert(geometry_.end(), {w, h, 0, 0});
    } else {
      // For a minimalize, the union of the elements' bounds boxes gives the new size, and its
      // top-left corner gives the shift. A union of 15..115 by 20..70 gives {w, h, 100, 50, 15,
      // 20}.
      DRect b = DRect::Empty();
      for (const ElementRef& e : layout->OwnElements()) {
        b.x0 = std::min(b.x0, e->GetLeft(kBoundsBox));
        b.y0 = std::min(b.y0, e->GetTop(kBoundsBox));
        b.x1 = std::max(b.x1, e->GetRight(kBoundsBox));
        b.y1 = std::max(b.y1, e->GetBottom(kBoundsBox));
      }
      geometry_.insert(geometry_.end(), {b.x1 - b.x0, b.y1 - b.y0, b.x0, b.y0});
    }
  }
}

int COpResizeLayout::Apply(CDocumentTESSEL& document) { return Resize(document, true); }
int COpResizeLayout::Revert(CDocumentTESSEL& document) { return Resize(document, false); }

int COpResizeLayout::Resize(CDocumentTESSEL& document, bool apply) {
  // Also fails when layouts have been removed since the operation was built.
  if (last_ < first_ || !set_->GetLayout(last_)) return 0;
  // Apply moves the elements by minus the shift, so the union's top-left lands at (0, 0); Revert
  // moves them back and restores the old size. With the shift (15, 20), Apply moves by (-15, -20)
  // and Revert by (15, 20).
  const double sign = apply ? -1 : 1;
  for (int i = first_; i <= last_; ++i) {
    const double* g = &geometry_[static_cast<std::size_t>(i - first_) * 6];
    const double dx = sign * g[4], dy = sign * g[5];
    CPageLayout* layout = set_->GetLayout(i);
    // Guidelines move with the elements only while the resized layout is the current one.
    if (layout == set_->GetCurrentLayout())
      set_->SetGuidelines(Shifted(set_->VerticalGuides(), dx), Shifted(set_->HorizontalGuides(), dy));
    for (const ElementRef& e : layout->OwnElements()) e->Move(dx, dy);
    layout->SetSize(apply ? g[2] : g[0], apply ? g[3] : g[1]);
  }
  set_->UpdateSelection();
  document.RequestZoomToFit();
  document.RequestPlacerBarUpdate();
  return 1;
}

// ---- Origin, gutter, guidelines ----

COpChangeOrigin::COpChangeOrigin(CPageLayoutSet* set, double x, double y)
    : CPageLayoutOperation(set, kOpChangeOrigin, 1), x_(x), y_(y) {}

int COpChangeOrigin::Apply(CDocumentTESSEL& document) {
  // Apply swaps the stored origin with the set's, so calling it again restores the previous
  // origin.
  const double x = set_->originX, y = set_->originY;
  set_->SetOrigin(x_, y_);
  x_ = x;
  y_ = y;
  document.RequestLayoutGeometryUpdate();
  return 1;
}

COpChangeGutter::COpChangeGutter(CPageLayoutSet* set, double newGutter, double oldGutter, int mergeable)
    : CPageLayoutOperation(set, kOpChangeGutter, 1), new_(newGutter), old_(oldGutter) {
  this->mergeable = mergeable;
}

int COpChangeGutter::Apply(CDocumentTESSEL& document) {
  set_->gutter = new_;
  document.placerBarRefreshMask |= 1;
  return 1;
}

int COpChangeGutter::Revert(CDocumentTESSEL& document) {
  set_->gutter = old_;
  document.placerBarRefreshMask |= 1;
  return 1;
}

std::unique_ptr<CPageLayoutOperation> COpChangeGutter::Merge(const CPageLayoutOperation& other) const {
  // Only another gutter change merges. The result keeps this change's old gutter and the later
  // change's new gutter, so 5 to 6 followed by 6 to 7 becomes one mergeable change from 5 to 7.
  const auto* later = dynamic_cast<const COpChangeGutter*>(&other);
  if (!later) return nullptr;
  return std::make_unique<COpChangeGutter>(set_, later->new_, old_, 1);
}

COpModifyGuidelines::COpModifyGuidelines(CPageLayoutSet* set, const std::vector<double>* verticalChanges,
                                         const std::vector<double>* horizontalChanges)
    : CPageLayoutOperation(set, GuidelineName(verticalChanges, horizontalChanges), 1),
      oldVertical_(set->VerticalGuides()),
      newVertical_(set->VerticalGuides()),
      oldHorizontal_(set->HorizontalGuides()),
      newHorizontal_(set->HorizontalGuides()) {
  // The new lists are computed once here from the guides present at construction; Apply and Revert
  // only set whole lists.
  ApplyGuidePairs(newVertical_, verticalChanges);
  ApplyGuidePairs(newHorizontal_, horizontalChanges);
}

int COpModifyGuidelines::Apply(CDocumentTESSEL& document) {
  set_->SetGuidelines(newVertical_, newHorizontal_);
  document.RequestRedraw();
  return 1;
}

int COpModifyGuidelines::Revert(CDocumentTESSEL& document) {
  set_->SetGuidelines(oldVertical_, oldHorizontal_);
  document.RequestRedraw();
  return 1;
}

}  // namespace tessel
