/*
 * Implements the geometry shared by all layout elements and the list of counted element
 * references. UpdateBoxes derives the shown source part and the placed, selection, bounds and crop
 * boxes from the size type with its correction, the position (x_, y_), the source size and
 * transform_. Every setter changes one of those inputs and ends by calling it, so the stored boxes
 * never lag behind. Setters that touch transform_ first copy it into effectiveTransform_ through
 * CommitTransform. The page box and the insets are not stored but computed on request from the
 * shown part inside the whole source.
 */
#include "tessel/model/LayoutElement.h"

#include <stdexcept>

#include "tessel/model/DrawingContext.h"
#include "tessel/model/FrameDrawing.h"
#include "tessel/model/PlateColor.h"
#include "tessel/model/ViewMapper.h"

namespace tessel {

CLayoutElement::CLayoutElement(CPageLayoutSet* owner, int elementId) : owner_(owner) { id = elementId; }

// Every value is copied except layout_, which starts null, so the clone belongs to no layout until
// OnAddedToLayout is called for it.
CLayoutElement::CLayoutElement(const CLayoutElement& other)
    : common::RefCounted(other),
      transparent(other.transparent),
      plateName(other.plateName),
      id(other.id),
      group(other.group),
      selected(other.selected),
      selectable(other.selectable),
      locked(other.locked),
      scalable(other.scalable),
      croppable(other.croppable),
      hasSizeType(other.hasSizeType),
      inLayoutColors(other.inLayoutColors),
      owner_(other.owner_),
      layout_(nullptr),
      transform_(other.transform_),
      effectiveTransform_(other.effectiveTransform_),
      x_(other.x_),
      y_(other.y_),
      sourceWidth_(other.sourceWidth_),
      sourceHeight_(other.sourceHeight_),
      placedBox_(other.placedBox_),
      selectionBox_(other.selectionBox_),
      boundsBox_(other.boundsBox_),
      cropBox_(other.cropBox_),
      sourceBox_(other.sourceBox_),
      sizeType_(other.sizeType_),
      sizeCorrection_(other.sizeCorrection_) {}

CLayoutElement::~CLayoutElement() = default;

void CLayoutElement::UpdateBoxes() {
  DRect box;
  // The base gives the whole source here whatever the type; kinds that override GetSourceBox feed
  // their own part in.
  GetSourceBox(sizeType_, box);
  // Types -1 and 4 take the selected box exactly as it is, without the correction.
  if (sizeType_ != kSizeWholeNoCorrection && sizeType_ != kSizeOwnCrop) {
    // Example: c = 3 on a part 10..110 gives 7..113; c = -60 on a part 100 wide fails the test 100
    // > 120, so nothing shrinks.
    const double c = sizeCorrection_;
    // A shrinking correction that would use up a side leaves the box as it is.
    if (box.Width() > -2 * c && box.Height() > -2 * c) box = {box.x0 - c, box.y0 - c, box.x1 + c, box.y1 + c};
  }
  // The box is clamped to the source, and the negated test also replaces a NaN edge by 0. A
  // positive correction on the whole source, 0..210 becoming -3..213, is clamped back to 0..210,
  // so the correction shows only on smaller parts.
  if (!(box.x0 >= 0)) box.x0 = 0;
  if (!(box.y0 >= 0)) box.y0 = 0;
  if (box.x1 > sourceWidth_) box.x1 = sourceWidth_;
  if (box.y1 > sourceHeight_) box.y1 = sourceHeight_;
  sourceBox_ = box;

  // Layout size of the shown part. A 210 by 297 part at scale 1 with an odd orientation code (a
  // quarter turn) has w and h swapped, so the placed box is 297 wide and 210 tall, with its
  // top-left corner at (x_, y_).
  double w = box.Width() * transform_.xScale;
  double h = box.Height() * transform_.yScale;
  if (transform_.GetOrientationCode() & 1) std::swap(w, h);
  placedBox_ = {x_, y_, x_ + w, y_ + h};
  // In the base the selection and crop boxes are plain copies of the placed box, and the bounds
  // box adds margins that are 0 here, so all four match.
  selectionBox_ = placedBox_;
  boundsBox_ = {placedBox_.x0 - GetMarginLeft(), placedBox_.y0 - GetMarginTop(), placedBox_.x1 + GetMarginRight(),
                placedBox_.y1 + GetMarginBottom()};
  cropBox_ = placedBox_;
}

double CLayoutElement::GetLeft(int kind) const {
  // Starting from DRect::Empty means a kind GetBox does not know yields the empty rectangle's
  // edge.
  DRect box = DRect::Empty();
  GetBox(kind, box);
  return box.x0;
}

double CLayoutElement::GetRight(int kind) const {
  DRect box = DRect::Empty();
  GetBox(kind, box);
  return box.x1;
}

double CLayoutElement::GetTop(int kind) const {
  DRect box = DRect::Empty();
  GetBox(kind, box);
  return box.y0;
}

double CLayoutElement::GetBottom(int kind) const {
  DRect box = DRect::Empty();
  GetBox(kind, box);
  return box.y1;
}

void CLayoutElement::GetBox(int kind, DRect& out) const {
  switch (kind) {
    case kPlacedBox: out = placedBox_; break;
    case kBoundsBox: out = boundsBox_; break;
    case kSelectionBox: out = selectionBox_; break;
    case kCropBox: out = cropBox_; break;
    // The whole source, sized by the transform, placed so that the shown part lands at (x_, y_);
    // its left edge is x_ minus GetInsetX.
    case kPageBox: {
      double w = sourceWidth_, h = sourceHeight_;
      transform_.TransformSize(w, h);
      const double left = x_ - GetInsetX(), top = y_ - GetInsetY();
      out = {left, top, left + w, top + h};
      break;
    }
    default: break;
  }
}

void CLayoutElement::GetDeviceBox(int kind, IRect& out, const ViewMapper& mapper) const {
  // Kinds outside 1..5 return before out is touched.
  if (kind < kPlacedBox || kind > kPageBox) return;
  DRect box;
  GetBox(kind, box);
  using M = ViewMapper;
  out.left = mapper.DocToDeviceX(box.x0, M::kNoDocOrigin, M::kLayout, M::kRoundX);
  out.top = mapper.DocToDeviceY(box.y0, M::kNoDocOrigin, M::kLayout, M::kRoundY);
  // The +1 is done in 64-bit arithmetic and then saturated, so an edge at the largest int pixel
  // does not wrap to a negative value.
  out.right = SaturateToInt(mapper.DocToDeviceX(box.x1, M::kNoDocOrigin, M::kLayout, M::kEdgeX) + 1LL);
  out.bottom = SaturateToInt(mapper.DocToDeviceY(box.y1, M::kNoDocOrigin, M::kLayout, M::kEdgeY) + 1LL);
}

// For the bounds box the left margin is added back: with a 2 mm margin and value 10, x_ becomes 12
// and the bounds box's left edge lands at 10. Other kinds change nothing but still recompute the
// boxes.
void CLayoutElement::SetLeft(int kind, double value) {
  if (kind == kPlacedBox)
    x_ = value;
  else if (kind == kBoundsBox)
    x_ = value + (placedBox_.x0 - boundsBox_.x0);
  UpdateBoxes();
}

// Uses the current widths, which a move does not change: value 100, placed width 30 and right
// margin 2 give x_ = 68, a placed right edge at 98 and a bounds right edge at 100.
void CLayoutElement::SetRight(int kind, double value) {
  if (kind == kPlacedBox)
    x_ = value - placedBox_.Width();
  else if (kind == kBoundsBox)
    x_ = value - (boundsBox_.x1 - placedBox_.x1) - placedBox_.Width();
  UpdateBoxes();
}

void CLayoutElement::SetTop(int kind, double value) {
  if (kind == kPlacedBox)
    y_ = value;
  else if (kind == kBoundsBox)
    y_ = value + (placedBox_.y0 - boundsBox_.y0);
  UpdateBoxes();
}

void CLayoutElement::SetBottom(int kind, double value) {
  if (kind == kPlacedBox)
    y_ = value - placedBox_.Height();
  else if (kind == kBoundsBox)
    y_ = value - (boundsBox_.y1 - placedBox_.y1) - placedBox_.Height();
  UpdateBoxes();
}

double CLayoutElement::GetBoxWidth(int kind) const { return GetRight(kind) - GetLeft(kind); }
double CLayoutElement::GetBoxHeight(int kind) const { return GetBottom(kind) - GetTop(kind); }

// The shown part's offset inside the placed whole source. Which of its four
// margins lies at the layout's left (top) depends on the quarter turns, and
// a mirror across that axis brings the opposite margin there.
namespace {

// b picks the shown part's left (0), top (1), right (2) or bottom (3) margin inside the whole
// source, scaled by the transform's scale for that source axis.
double InsetFor(int b, const DRect& s, double w, double h, const CPlacementTransform& t) {
  switch (b) {
    case 0: return s.x0 * t.xScale;
    case 1: return s.y0 * t.yScale;
    case 2: return (w - s.x1) * t.xScale;
    default: return (h - s.y1) * t.yScale;
  }
}

}  // namespace

double CLayoutElement::GetInsetX() const {
  const int o = transform_.orientation & 3;
  // With o clockwise quarter turns, b is the source side now at the layout's left: o = 1 gives 3,
  // the bottom margin, because a clockwise turn brings the source's bottom to the left.
  int b = (4 - o) % 4;
  // The mirror flag checked is the one for the source axis lying along layout x: xMirror when
  // unturned or half turned, yMirror after an odd number of turns.
  if ((o % 2 == 0) ? transform_.xMirror : transform_.yMirror) b = (b + 2) % 4;
  return InsetFor(b, sourceBox_, sourceWidth_, sourceHeight_, transform_);
}

double CLayoutElement::GetInsetY() const {
  const int o = transform_.orientation & 3;
  int b = (4 - o) % 4;
  // For o = 1 without a mirror, b is 3 and the index passed below is 0, the left margin, which a
  // clockwise turn brings to the top.
  if ((o % 2 == 0) ? transform_.yMirror : transform_.xMirror) b = (b + 2) % 4;
  // Seen from the top edge the margins come a quarter turn later.
  return InsetFor((b + 1) % 4, sourceBox_, sourceWidth_, sourceHeight_, transform_);
}

// Base margins are 0, so the bounds box equals the placed box unless a kind overrides these.
double CLayoutElement::GetMarginLeft() const { return 0.0; }
double CLayoutElement::GetMarginTop() const { return 0.0; }
double CLayoutElement::GetMarginRight() const { return 0.0; }
double CLayoutElement::GetMarginBottom() const { return 0.0; }

void CLayoutElement::CommitTransform() { effectiveTransform_ = transform_; }

void CLayoutElement::MirrorX(const DRect& frame) {
  // The distance from the frame's right edge becomes the distance from its left. Frame 0..100 and
  // placed box 10..30 give x_ = 70, so the box moves to 70..90; the width is unchanged by the
  // mirror.
  x_ = frame.x0 + (frame.x1 - placedBox_.x1);
  // Mirrors the source axis that lies along layout x: source x when the orientation is even,
  // source y when it is odd.
  if (transform_.orientation % 2 == 0)
    transform_.SetXMirror(1);
  else
    transform_.SetYMirror(1);
  // Committing before UpdateBoxes leaves the effective transform and the boxes in agreement when
  // the call returns.
  CommitTransform();
  UpdateBoxes();
}

void CLayoutElement::MirrorY(const DRect& frame) {
  y_ = frame.y0 + (frame.y1 - placedBox_.y1);
  if (transform_.orientation % 2 == 0)
    transform_.SetYMirror(1);
  else
    transform_.SetXMirror(1);
  CommitTransform();
  UpdateBoxes();
}

void CLayoutElement::RotateInRect(const DRect& frame, bool clockwise) {
  // The box is copied first because Rotate recomputes placedBox_. Clockwise, the distance from the
  // frame's bottom becomes the distance from its left, and the distance from its left becomes the
  // distance from its top. In a 200 by 100 frame, a box at x 10..30, y 20..60 gets x_ = 40 and y_
  // = 10, and after the turn swaps its sides it spans x 40..80, y 10..30 in the turned 100 by 200
  // frame.
  const DRect box = placedBox_;
  if (clockwise) {
    x_ = frame.x0 + (frame.y1 - box.y1);
    y_ = frame.y0 + (box.x0 - frame.x0);
    // The position is set before Rotate, whose UpdateBoxes places the turned box there.
    Rotate(1);
  } else {
    x_ = frame.x0 + (box.y0 - frame.y0);
    y_ = frame.y0 + (frame.x1 - box.x1);
    Rotate(3);
  }
}

void CLayoutElement::Rotate(int code) {
  transform_.Rotate(code);
  CommitTransform();
  UpdateBoxes();
}

// Only the position changes, so the transform is not committed again.
void CLayoutElement::Move(double dx, double dy) {
  x_ += dx;
  y_ += dy;
  UpdateBoxes();
}

// Committing carries the inversion into the effective transform; no box changes, so UpdateBoxes is
// not needed.
void CLayoutElement::Invert() {
  transform_.SetInvert(1);
  CommitTransform();
}

int CLayoutElement::IsSeparated() const { return 0; }
int CLayoutElement::IsComposite() const { return 0; }

int CLayoutElement::GetPlateColors(CPlateColor& out, bool, bool) const {
  out = CPlateColor();
  return 1;
}

int CLayoutElement::GetSizeType() const { return sizeType_; }

// The size type is ignored: every type shows 0..width by 0..height.
void CLayoutElement::GetSourceBox(int, DRect& out) const { out = {0, 0, sourceWidth_, sourceHeight_}; }

void CLayoutElement::SetCrop(const DRect&) {}

double CLayoutElement::GetSizeCorrection() const { return sizeCorrection_; }

void CLayoutElement::Draw(const ViewMapper& mapper, DrawingContext& dc, ScreenBuffer&, const IRect& update,
                          std::span<int>) {
  if (IsUnavailable()) return;
  IRect box;
  GetDeviceBox(kBoundsBox, box, mapper);
  // The previously selected brush and pen are kept and reselected afterwards, pen first, leaving
  // the context as it was.
  const Brush oldBrush = dc.SelectBrush(Brush::Null());
  const Pen oldPen = dc.SelectPen(selected ? Pen::White() : Pen::Black());
  // The update rectangle is already in client pixels; only the box moves.
  DrawFrameLines(dc, mapper.ConvertRect(box, ViewMapper::kLayout, ViewMapper::kClient), update, 1);
  dc.SelectPen(oldPen);
  dc.SelectBrush(oldBrush);
}

int CLayoutElement::AttachSource() { return 1; }
void CLayoutElement::DetachSource() {}
void CLayoutElement::LockPreview() {}
void CLayoutElement::UnlockPreview() {}

// Stored as a plain pointer; this link adds nothing to the element's count.
void CLayoutElement::OnAddedToLayout(CPageLayout* layout) { layout_ = layout; }
void CLayoutElement::OnRemovedFromLayout() { layout_ = nullptr; }

template <class Change>
void CLayoutElement::KeepContent(Change change) {
  // The insets are read before the change; afterwards the placed box is moved by how much they
  // changed, so x_ minus the inset (the page box's left edge) stays put. With an inset of 5 before
  // and 8 after, the box moves 3 to the right.
  const double ix = GetInsetX(), iy = GetInsetY();
  change();
  UpdateBoxes();
  // After UpdateBoxes, placedBox_.x0 equals x_; SetLeft runs UpdateBoxes again with the shifted
  // position.
  SetLeft(kPlacedBox, placedBox_.x0 - (ix - GetInsetX()));
  SetTop(kPlacedBox, placedBox_.y0 - (iy - GetInsetY()));
}

void CLayoutElement::SetSizeType(int type, bool keepContent) {
  // Without keepContent only the boxes are recomputed, so x_ and y_, the placed top-left corner,
  // stay.
  if (!keepContent) {
    sizeType_ = type;
    UpdateBoxes();
    return;
  }
  KeepContent([&] { sizeType_ = type; });
}

void CLayoutElement::SetSizeCorrection(double value) {
  KeepContent([&] { sizeCorrection_ = value; });
}

// After a quarter turn layout x runs along source y, so its scale is the transform's yScale.
void CLayoutElement::SetScaleX(double scale) {
  if (transform_.GetOrientationCode() & 1)
    transform_.yScale = scale;
  else
    transform_.xScale = scale;
  CommitTransform();
  UpdateBoxes();
}

void CLayoutElement::SetScaleY(double scale) {
  if (transform_.GetOrientationCode() & 1)
    transform_.xScale = scale;
  else
    transform_.yScale = scale;
  CommitTransform();
  UpdateBoxes();
}

// ---- CElementRefList ----
// Entries leave the list before their references drop, so an element's
// destructor never sees a half-changed list.

void CElementRefList::Insert(std::size_t pos, CLayoutElement* element) {
  // Positions past the end clamp to the end, so any pos is accepted.
  if (pos > items_.size()) pos = items_.size();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(pos), ElementRef(element));
}

void CElementRefList::RemoveAt(std::size_t pos) {
  // at throws std::out_of_range before the list changes. The entry moves into dropped, whose
  // reference is released when the function returns, after the erase.
  ElementRef dropped = std::move(items_.at(pos));
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
}

bool CElementRefList::Remove(const CLayoutElement* element) {
  // Only the first match is removed; other entries holding the same element stay.
  const long i = IndexOf(element);
  if (i < 0) return false;
  RemoveAt(static_cast<std::size_t>(i));
  return true;
}

// Linear search by pointer identity.
long CElementRefList::IndexOf(const CLayoutElement* element) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == element) return static_cast<long>(i);
  return -1;
}

void CElementRefList::RemoveAll() {
  // The swap leaves items_ empty before dropped releases every reference at scope exit.
  std::vector<ElementRef> dropped;
  dropped.swap(items_);
}

}  // namespace tessel
