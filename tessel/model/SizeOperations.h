// Operations on which part of a placed source is shown and at what scale:
// the size type of the selected elements, and the size correction, the
// horizontal and vertical scale and the crop of the single selected
// element. The last four merge, so that a value stepped with a spin
// control is one undo entry. Undo puts every value back exactly, the
// element's position included, and the order of the layout's list and the
// pasteboard when the change sent an element across.
#pragma once

#include <vector>

#include "tessel/model/ElementSnapshot.h"
#include "tessel/model/PageLayoutOperation.h"

namespace tessel {

// "Change sizetype" of every selected element that has a size type (an
// element of type -1 is passed over); the shown content stays where it is
// on the layout. Choosing the type every one has already records nothing.
class COpChangeSizeType : public CPageLayoutOperation {
public:
  COpChangeSizeType(CPageLayoutSet* set, int sizeType);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

private:
  struct Old {
    int id;
    int type;
    double x, y;
  };
  int type_;
  std::vector<Old> old_;
  ElementListOrder order_;
};

// The operations on the single selected element find it again by the id
// it had when they were built; without one (or when it is gone) they do
// nothing and are not recorded.
class SingleElementOperation : public CPageLayoutOperation {
protected:
  SingleElementOperation(CPageLayoutSet* set, int name, int mergeable);
  // On the element with unique id `id` instead of the single selected one.
  SingleElementOperation(CPageLayoutSet* set, int name, int mergeable, int id);
  CLayoutElement* Element() const { return set_->FindElement(id_); }
  // After Apply changed the element: the selection, pasteboard and views.
  int Refresh(CDocumentTESSEL& document);
  // The same after Revert, then the lists' order from before the first
  // Apply of the merged steps.
  int RefreshReverted(CDocumentTESSEL& document);
  // Called by each Apply before it changes the element.
  void RecordOrder() { order_.Record(*set_); }
  // A merged operation reverts to where the earlier one started.
  void TakeOrderOf(const SingleElementOperation& earlier, const SingleElementOperation& later) {
    order_ = ElementListOrder::Before(earlier.order_, later.order_);
  }
  int id_;

private:
  ElementListOrder order_;
};

// "Size correction": built mergeable always.
class COpSizeCorrection : public SingleElementOperation {
public:
  COpSizeCorrection(CPageLayoutSet* set, double correction);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;
  std::unique_ptr<CPageLayoutOperation> Merge(const CPageLayoutOperation& other) const override;

private:
  double new_, old_;
  double oldX_ = 0, oldY_ = 0;
};

// "X scaling" and "Y scaling": the scale along the layout's axis, which is
// the transform's other scale while the element lies a quarter turned.
class COpXScaling : public SingleElementOperation {
public:
  COpXScaling(CPageLayoutSet* set, double scale, int mergeable) : COpXScaling(set, scale, mergeable, true) {}
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;
  std::unique_ptr<CPageLayoutOperation> Merge(const CPageLayoutOperation& other) const override;

protected:
  COpXScaling(CPageLayoutSet* set, double scale, int mergeable, bool horizontal);

private:
  void SetScale(CLayoutElement& e, double scale) const;
  bool horizontal_;
  double new_, old_ = 1;
};

class COpYScaling : public COpXScaling {
public:
  COpYScaling(CPageLayoutSet* set, double scale, int mergeable) : COpXScaling(set, scale, mergeable, false) {}
};

// "Crop" to a rectangle on the layout. Undo restores the crop rectangle,
// the size type and the position the element had, so that nothing of the
// crop stays behind in the element.
class COpCrop : public SingleElementOperation {
public:
  // Crops the single selected element.
  COpCrop(CPageLayoutSet* set, double x0, double y0, double x1, double y1, int mergeable);
  // Crops the element with unique id `elementId`, however many are
  // selected (the layout view's handles crop the top-most selected page).
  COpCrop(CPageLayoutSet* set, int elementId, double x0, double y0, double x1, double y1, int mergeable);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;
  std::unique_ptr<CPageLayoutOperation> Merge(const CPageLayoutOperation& other) const override;

private:
  DRect new_;
  int oldType_ = 0;
  DRect oldBox_ = DRect::Empty();  // the crop box on the layout
  DRect oldCropRect_{0, 0, 0, 0};  // a page's own crop rectangle
  double oldX_ = 0, oldY_ = 0;
};

}  // namespace tessel
