// Operations that turn, mirror, invert, lock or align the selected
// elements of the current layout and the pasteboard. Turning and mirroring
// act on the selection as a whole, inside the bounding box of the selected
// elements' bounds boxes; the alignments move the selected elements'
// bounds boxes to the selection's edges or centre line (mode 0, each
// element alone) or the selection as a block to the layout's (mode 1).
// None of them merges, and none looks at the locked flag: the commands
// that build them decide what locked elements allow.
#pragma once

#include <vector>

#include "tessel/model/ElementSnapshot.h"
#include "tessel/model/PageLayoutOperation.h"

namespace tessel {

// "Rotate": a quarter turn clockwise; undo turns back.
class COpRotate : public CPageLayoutOperation {
public:
  explicit COpRotate(CPageLayoutSet* set) : CPageLayoutOperation(set, kOpRotate, 1) {}
  int Apply(CDocumentTESSEL& document) override { return Turn(document, true); }
  int Revert(CDocumentTESSEL& document) override { return Turn(document, false); }
  int Turn(CDocumentTESSEL& document, bool clockwise);
};

// "XMirror" and "YMirror": left-right and top-bottom; each is its own undo.
class COpXMirror : public CPageLayoutOperation {
public:
  explicit COpXMirror(CPageLayoutSet* set) : CPageLayoutOperation(set, kOpXMirror, 1) {}
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override { return ApplyAgain(document); }
};

class COpYMirror : public CPageLayoutOperation {
public:
  explicit COpYMirror(CPageLayoutSet* set) : CPageLayoutOperation(set, kOpYMirror, 1) {}
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override { return ApplyAgain(document); }
};

// "Invert" and "Change transparency" toggle a flag of each element.
class COpInvert : public CPageLayoutOperation {
public:
  explicit COpInvert(CPageLayoutSet* set) : CPageLayoutOperation(set, kOpInvert, 1) {}
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override { return ApplyAgain(document); }
};

class COpChangeTransparency : public CPageLayoutOperation {
public:
  explicit COpChangeTransparency(CPageLayoutSet* set) : CPageLayoutOperation(set, kOpChangeTransparency, 1) {}
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override { return ApplyAgain(document); }
};

// "Lock" (lock 1) or "Unlock" (0); undo gives each element its former state.
class COpLock : public CPageLayoutOperation {
public:
  COpLock(CPageLayoutSet* set, int lock);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

private:
  int lock_;
  std::vector<ElementValue<int>> oldStates_;
};

// The six alignments. Each Apply records the edge it moves of every
// selected element (left for the horizontal moves, top for the vertical
// ones) and undo puts it back.
class COpAlign : public CPageLayoutOperation {
public:
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

protected:
  enum Axis { kLeftEdges, kTopEdges };
  enum Target { kLow, kHigh, kCentre };
  COpAlign(CPageLayoutSet* set, int name, int mode, Axis axis, Target target);

private:
  int mode_;
  Axis axis_;
  Target target_;
  std::vector<ElementValue<double>> oldEdges_;
};

class COpAlignLeft : public COpAlign {
public:
  COpAlignLeft(CPageLayoutSet* set, int mode) : COpAlign(set, kOpAlignLeft, mode, kLeftEdges, kLow) {}
};

class COpAlignRight : public COpAlign {
public:
  COpAlignRight(CPageLayoutSet* set, int mode) : COpAlign(set, kOpAlignRight, mode, kLeftEdges, kHigh) {}
};

// Lines the centres up on one vertical line: moves in x.
class COpCenterVertically : public COpAlign {
public:
  COpCenterVertically(CPageLayoutSet* set, int mode) : COpAlign(set, kOpCenterVertically, mode, kLeftEdges, kCentre) {}
};

class COpAlignTop : public COpAlign {
public:
  COpAlignTop(CPageLayoutSet* set, int mode) : COpAlign(set, kOpAlignTop, mode, kTopEdges, kLow) {}
};

class COpAlignBottom : public COpAlign {
public:
  COpAlignBottom(CPageLayoutSet* set, int mode) : COpAlign(set, kOpAlignBottom, mode, kTopEdges, kHigh) {}
};

// Lines the centres up on one horizontal line: moves in y.
class COpCenterHorizontally : public COpAlign {
public:
  COpCenterHorizontally(CPageLayoutSet* set, int mode)
      : COpAlign(set, kOpCenterHorizontally, mode, kTopEdges, kCentre) {}
};

}  // namespace tessel
