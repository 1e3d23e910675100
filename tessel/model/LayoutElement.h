// Everything that lies on a layout is a layout element: a page of a work
// file, an image mark or a printer's mark. CLayoutElement is their common
// base. It owns the geometry all kinds share (where the element sits, which
// part of its source is shown, how that part is turned, mirrored and
// scaled), the five box kinds that views, operations and output ask for,
// and the element's identity, group, lock and selection state.
//
// Units and axes: millimetres, origin at the layout's top-left corner, x to
// the right and y downwards; "left" and "top" are the smaller values.
// Source coordinates are the same with their origin at the source's
// top-left corner.
//
// Box kinds (GetBox):
//   1 placed box: (x, y) and the shown source part after scales and turn
//   2 bounds box: the placed box grown by the margins (all 0 today)
//   3 selection box, 4 crop box: copies of the placed box
//   5 page box: the whole source as placed, computed on request
//
// Elements are reference counted: every holder (layouts, the pasteboard,
// the clipboard, selection snapshots, operations) holds them through an
// ElementRef, and the last one dropped deletes the element. Counts are not
// atomic: elements live on the user-interface thread.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/RefCounted.h"
#include "tessel/model/DRect.h"
#include "tessel/model/DeviceRect.h"
#include "tessel/model/PlacementTransform.h"

namespace tessel {

class DrawingContext;
class CPageLayout;
class CPageLayoutSet;
class CPlateColor;
class ScreenBuffer;
class CSheetPageWriter;
class ViewMapper;
class ElementRef;

// Box kinds.
enum BoxKind { kPlacedBox = 1, kBoundsBox = 2, kSelectionBox = 3, kCropBox = 4, kPageBox = 5 };

// Size types: which part of the source is placed. The base shows the whole
// source for every type; the page element picks the work page's boxes.
enum SizeType {
  kSizeWholeNoCorrection = -1,  // whole source, the size correction not applied
  kSizeWhole = 0,
  kSizeBoundingBox = 1,
  kSizeLogicalBox = 2,
  kSizeTrimBox = 3,
  kSizeOwnCrop = 4,  // the element's own crop rectangle, no correction
};

class CLayoutElement : public common::RefCounted {
public:
  // ---- The operations every kind answers (the kinds override some). ----

  // Drops the element's resources; kinds add theirs.
  ~CLayoutElement() override;

  // A new element of the same kind and values bearing `id`. The copy lies
  // on no layout until it is inserted into one.
  virtual ElementRef Clone(int id) const = 0;
  // The element's name for lists and labels; the kinds define the modes.
  virtual std::string GetSourceName(int mode) const = 0;

  // Recomputes the shown source part and the stored boxes from the size
  // type, correction, position and transform. Every change of geometry ends
  // with it.
  virtual void UpdateBoxes();

  // Edges and sizes of the box of a kind (see GetBox).
  virtual double GetLeft(int kind) const;
  virtual double GetRight(int kind) const;
  virtual double GetTop(int kind) const;
  virtual double GetBottom(int kind) const;
  // Copies box kinds 1 to 4, computes kind 5; any other kind leaves `out`
  // as the caller set it (callers pass DRect::Empty()).
  virtual void GetBox(int kind, DRect& out) const;
  // The box of a kind in layout pixels of the mapper: left and top rounded
  // half away from zero, right and bottom the last pixel before the edge
  // plus one (so the rectangle's right and bottom are exclusive). Any other
  // kind leaves `out` unchanged.
  virtual void GetDeviceBox(int kind, IRect& out, const ViewMapper& mapper) const;

  // Moves the element so that the given edge of box kind 1 or 2 lies at
  // `value`; for other kinds only the boxes are recomputed.
  virtual void SetLeft(int kind, double value);
  virtual void SetRight(int kind, double value);
  virtual void SetTop(int kind, double value);
  virtual void SetBottom(int kind, double value);

  virtual double GetBoxWidth(int kind) const;
  virtual double GetBoxHeight(int kind) const;

  // Layout distance from the page box's left (top) edge to the placed box's.
  virtual double GetInsetX() const;
  virtual double GetInsetY() const;

  // Margins around the placed box that make the bounds box; 0 for all kinds.
  virtual double GetMarginLeft() const;
  virtual double GetMarginTop() const;
  virtual double GetMarginRight() const;
  virtual double GetMarginBottom() const;

  // The effective transform (used to draw and output the source) becomes
  // the element's own; page elements combine it with their work page's.
  virtual void CommitTransform();

  // Mirrors the element left-right (top-bottom) inside `frame`: its placed
  // box goes to the mirror place and the shown content is mirrored.
  virtual void MirrorX(const DRect& frame);
  virtual void MirrorY(const DRect& frame);
  // A quarter turn inside `frame`, as if the whole frame turned about its
  // top-left corner: clockwise, or counter-clockwise.
  virtual void RotateInRect(const DRect& frame, bool clockwise);
  // Codes 1..3 add that many clockwise quarter turns, 4..7 set orientation
  // 0..3; others change nothing. Kinds with direction-dependent values
  // adjust them before calling the base.
  virtual void Rotate(int code);
  virtual void Move(double dx, double dy);
  // Toggles output inversion; the boxes do not change.
  virtual void Invert();

  virtual int IsSeparated() const;
  virtual int IsComposite() const;
  // Empties `out` and returns 1 in the base.
  virtual int GetPlateColors(CPlateColor& out, bool useAliases, bool ignorePlateName) const;
  // Non-zero when the element has nothing to show for its current plate
  // name: it is neither drawn nor output.
  virtual int IsUnavailable() const = 0;

  virtual int GetSizeType() const;
  // The part of the source that a size type selects, in source
  // coordinates; the base gives the whole source for every type.
  virtual void GetSourceBox(int sizeType, DRect& out) const;
  // Crops the element to a layout rectangle; only page elements crop.
  virtual void SetCrop(const DRect& layoutRect);
  virtual double GetSizeCorrection() const;

  // Draws the element into the layout view. `update` is the part of the
  // window being repainted, in client pixels; drawing stays inside it.
  // `pixels` is the view's off-screen picture (elements with previews write
  // into it), `columns` scratch space of at least one int per picture
  // column. The base draws the frame of box kind 2 one pixel thick, with
  // the black pen (white when selected) and the null brush, and leaves pen
  // and brush as it found them.
  virtual void Draw(const ViewMapper& mapper, DrawingContext& dc, ScreenBuffer& pixels, const IRect& update,
                    std::span<int> columns);

  // Binding to the source (work page or image); 1 when bound.
  virtual int AttachSource();
  virtual void DetachSource();
  virtual void LockPreview();
  virtual void UnlockPreview();

  // Called when the element is put on or taken from a layout.
  virtual void OnAddedToLayout(CPageLayout* layout);
  virtual void OnRemovedFromLayout();

  // Appends the element's record, "BeginElement" to "EndElement", each line
  // indented by `indent` blanks and ended with CR LF.
  virtual void Write(std::string& out, int indent) const = 0;
  // Writes the element into the sheet's PDF content.
  virtual void WritePdf(CSheetPageWriter& writer) const = 0;

  // ---- Geometry changes that keep the content in place. ----

  // Sets the size type. With keepContent the source content stays where it
  // is on the layout (the page box does not move) and only the shown part
  // changes; without it the placed box keeps its top-left corner.
  void SetSizeType(int type, bool keepContent);
  // Sets the size correction (mm added on every side of the shown part;
  // negative shrinks it) around unchanged content.
  void SetSizeCorrection(double value);
  // The scale along the layout's x (y) axis: the transform's other scale
  // when the element lies turned by a quarter turn. The top-left corner
  // stays.
  void SetScaleX(double scale);
  void SetScaleY(double scale);

  // ---- State read by views, operations and output. ----

  CPageLayoutSet* GetOwner() const { return owner_; }
  CPageLayout* GetLayout() const { return layout_; }
  const CPlacementTransform& GetTransform() const { return transform_; }
  const CPlacementTransform& GetEffectiveTransform() const { return effectiveTransform_; }
  double GetX() const { return x_; }
  double GetY() const { return y_; }
  double GetSourceWidth() const { return sourceWidth_; }
  double GetSourceHeight() const { return sourceHeight_; }
  // The part of the source shown now (after correction and clamping).
  const DRect& GetShownSourceBox() const { return sourceBox_; }

  // Identity and state the operations set directly.
  int transparent = 0;  // white parts of the source are not drawn
  std::string plateName;  // the plate shown; empty: the element's own
  int id = 0;
  int group = 0;  // 0: in no group
  int selected = 0;
  int selectable = 1;
  int locked = 0;
  // Capabilities; the page element sets them.
  int scalable = 0;
  int croppable = 0;
  int hasSizeType = 0;
  int inLayoutColors = 0;

protected:
  // An element of `owner` with the identity transform, size type 0, no
  // correction, empty boxes and no source size; kinds complete it and end
  // their constructors with CommitTransform and UpdateBoxes.
  CLayoutElement(CPageLayoutSet* owner, int id);
  // For Clone: the same values, on no layout, with its own reference count.
  CLayoutElement(const CLayoutElement& other);
  CLayoutElement& operator=(const CLayoutElement&) = delete;

  CPageLayoutSet* const owner_;
  CPageLayout* layout_ = nullptr;
  CPlacementTransform transform_;
  CPlacementTransform effectiveTransform_;
  double x_ = 0, y_ = 0;
  double sourceWidth_ = 0, sourceHeight_ = 0;
  DRect placedBox_ = DRect::Empty();
  DRect selectionBox_ = DRect::Empty();
  DRect boundsBox_ = DRect::Empty();
  DRect cropBox_ = DRect::Empty();
  DRect sourceBox_ = DRect::Empty();
  int sizeType_ = kSizeWhole;
  double sizeCorrection_ = 0;

private:
  // Sets a value through `change`, then moves the element so that its
  // content stays where it was.
  template <class Change>
  void KeepContent(Change change);
};

// A counted reference to an element: assigning adds a reference to the new
// element, then drops one from the old; dropping the last deletes it.
class ElementRef : public common::Ref<CLayoutElement> {
public:
  using common::Ref<CLayoutElement>::Ref;
  ElementRef() = default;
  ElementRef(const common::Ref<CLayoutElement>& other) : common::Ref<CLayoutElement>(other) {}
  template <class Kind>
  ElementRef(const common::Ref<Kind>& other) : common::Ref<CLayoutElement>(other.get()) {}

  void Assign(CLayoutElement* element) { *this = ElementRef(element); }
  void Release() { reset(); }
};

// An ordered list of element references: adding takes a reference, removing
// or emptying drops one per entry, and so does destroying the list.
class CElementRefList {
public:
  std::size_t GetCount() const { return items_.size(); }
  bool IsEmpty() const { return items_.empty(); }
  CLayoutElement* operator[](std::size_t i) const { return items_.at(i).get(); }
  const ElementRef& At(std::size_t i) const { return items_.at(i); }

  void Add(CLayoutElement* element) { items_.emplace_back(element); }
  // Before position `pos`; a position past the end appends.
  void Insert(std::size_t pos, CLayoutElement* element);
  // Removes the entry at `pos` (std::out_of_range past the end).
  void RemoveAt(std::size_t pos);
  // Removes the first entry holding `element`; false when there is none.
  bool Remove(const CLayoutElement* element);
  // The index of `element`, or -1.
  long IndexOf(const CLayoutElement* element) const;
  void RemoveAll();

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

private:
  std::vector<ElementRef> items_;
};

}  // namespace tessel
