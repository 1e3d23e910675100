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

// The turns, mirrors and alignments may send elements to the pasteboard
// or back (each to the end of the other list); their undo puts the layout's
// list and the pasteboard back in their former order.

// "Rotate": a quarter turn clockwise; undo turns back.
class COpRotate : public CPageLayoutOperation {
public:
  explicit COpRotate(CPageLayoutSet* set) : CPageLayoutOperation(set, kOpRotate, 1) {}
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;
  int Turn(CDocumentTESSEL& document, bool clockwise);

private:
  ElementListOrder order_;
};

// "XMirror" and "YMirror": left-right and top-bottom; each flip is its own
// undo.
class OpMirror : public CPageLayoutOperation {
public:
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

protected:
  OpMirror(CPageLayoutSet* set, int name) : CPageLayoutOperation(set, name, 1) {}

private:
  int Flip(CDocumentTESSEL& document);
  ElementListOrder order_;
};

class COpXMirror : public OpMirror {
public:
  explicit COpXMirror(CPageLayoutSet* set) : OpMirror(set, kOpXMirror) {}
};

class COpYMirror : public OpMirror {
public:
  explicit COpYMirror(CPageLayoutSet* set) : OpMirror(set, kOpYMirror) {}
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
class OpAlign : public CPageLayoutOperation {
public:
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

protected:
  enum Axis { kLeftEdges, kTopEdges };
  enum Target { kLow, kHigh, kCentre };
  OpAlign(CPageLayoutSet* set, int name, int mode, Axis axis, Target target);

private:
  int mode_;
  Axis axis_;
  Target target_;
  std::vector<ElementValue<double>> oldEdges_;
  ElementListOrder order_;
};

class COpAlignLeft : public OpAlign {
public:
  COpAlignLeft(CPageLayoutSet* set, int mode) : OpAlign(set, kOpAlignLeft, mode, kLeftEdges, kLow) {}
};

class COpAlignRight : public OpAlign {
public:
  COpAlignRight(CPageLayoutSet* set, int mode) : OpAlign(set, kOpAlignRight, mode, kLeftEdges, kHigh) {}
};

// Lines the centres up on one vertical line: moves in x.
class COpCenterVertically : public OpAlign {
public:
  COpCenterVertically(CPageLayoutSet* set, int mode) : OpAlign(set, kOpCenterVertically, mode, kLeftEdges, kCentre) {}
};

class COpAlignTop : public OpAlign {
public:
  COpAlignTop(CPageLayoutSet* set, int mode) : OpAlign(set, kOpAlignTop, mode, kTopEdges, kLow) {}
};

class COpAlignBottom : public OpAlign {
public:
  COpAlignBottom(CPageLayoutSet* set, int mode) : OpAlign(set, kOpAlignBottom, mode, kTopEdges, kHigh) {}
};

// Lines the centres up on one horizontal line: moves in y.
class COpCenterHorizontally : public OpAlign {
public:
  COpCenterHorizontally(CPageLayoutSet* set, int mode)
      : OpAlign(set, kOpCenterHorizontally, mode, kTopEdges, kCentre) {}
};

}  // namespace tessel
