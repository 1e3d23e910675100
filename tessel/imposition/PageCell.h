// One page position of a press sheet, with what it shows on each side
// (0 front, 1 back): the page head's rotation, the page number within the
// signature, the pending flag of page-numbering mode, and its rectangles.
//
// Rectangles are in millimetres in the content coordinates of their own
// side (origin at the left trim edge of the side's first column and the top
// trim edge of its first row, y downward). The sheet computes them
// (TemplateSheet::ComputeCells, ComputeBleedRects); screen rectangles come
// from the view layout.
#pragma once

#include <array>

#include "tessel/imposition/ImpositionValues.h"
#include "tessel/imposition/ScreenRect.h"
#include "tessel/model/DRect.h"

namespace tessel {

class DrawingContext;

class PageCell {
public:
  // Quarter turns clockwise of the page head as the view shows it: 0 head
  // up, 1 right, 2 down, 3 left. Any value is taken modulo 4.
  int Rotation(int side) const { return rotation_[SideIndex(side)]; }
  void SetRotation(int side, int quarterTurns) { rotation_[SideIndex(side)] = NormalRotation(quarterTurns); }
  static int NormalRotation(int quarterTurns) { return ((quarterTurns % 4) + 4) % 4; }

  // 1-based page number within the signature, 1 on creation. The build may
  // put other values into instances; a negative number is drawn grey. It is
  // changed through TemplateSheet::SetPageNumber, which keeps the
  // signature's page count right.
  int PageNumber(int side) const { return number_[SideIndex(side)]; }

  // A side's mark, drawn cross-hatched: set while page numbering still
  // waits for the side, and on the side the Page Parameters dialog edits
  // (the dialog clears both when it closes).
  bool Pending(int side) const { return pending_[SideIndex(side)]; }
  void SetPending(int side, bool pending) { pending_[SideIndex(side)] = pending; }

  const DRect& Rect(int side) const { return rect_[SideIndex(side)]; }
  const DRect& BleedRect(int side) const { return bleed_[SideIndex(side)]; }
  // Shingling narrows the rectangles of the build's instances; the sheet's
  // next ComputeCells makes them whole again.
  void SetRect(int side, const DRect& rect) { rect_[SideIndex(side)] = rect; }

  const ScreenRect& Screen(int side) const { return screen_[SideIndex(side)]; }
  void SetScreen(int side, const ScreenRect& rect) { screen_[SideIndex(side)] = rect; }

  // Shift given by shingling, in mm.
  double Creep() const { return creep_; }
  void SetCreep(double creep) { creep_ = creep; }

  // Draws the cell on its screen rectangle of `side` (TemplateDrawing.cc):
  // a small page with its outer top corner folded down (the dog-ear shows
  // parity: top-right for odd numbers, top-left for even ones, turned with
  // the head), filled with the current brush, or cross-hatched in white
  // while the number is pending; a line along the head; the number's
  // digits at the centre with the caller's text alignment, black, or light
  // grey for a negative number.
  void Draw(DrawingContext& dc, int side) const;

  // Everything of `other`, except that the pending flags are cleared.
  void CopyFrom(const PageCell& other) {
    *this = other;
    pending_ = {false, false};
  }

private:
  friend class TemplateSheet;
  std::array<int, 2> rotation_{0, 0};
  std::array<int, 2> number_{1, 1};
  std::array<bool, 2> pending_{false, false};
  std::array<ScreenRect, 2> screen_{};
  std::array<DRect, 2> rect_{DRect::Empty(), DRect::Empty()};
  std::array<DRect, 2> bleed_{DRect::Empty(), DRect::Empty()};
  double creep_ = 0;
};

}  // namespace tessel
