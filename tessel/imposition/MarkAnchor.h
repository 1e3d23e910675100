// Where a block mark (text, calibration, image) sits: a point or a line of
// the sheet's grid or of the sheet itself (MarkPlacementType), with
// offsets. Points and offsets are kept per side (0 front, 1 back); the
// mark settings edit both sides together.
#pragma once

#include <array>

#include "tessel/imposition/MarkGrid.h"

namespace tessel {

class CKeywordReader;
class MarkRecordWriter;

struct MarkAnchor {
  int type = kPageBasedPoint;
  // Point placements: column and row positions (grid positions, or 0..2
  // for sheet based points), and the offsets added to the point.
  std::array<int, 2> column{0, 0};
  std::array<int, 2> row{0, 0};
  std::array<double, 2> offsetX{0, 0};
  std::array<double, 2> offsetY{0, 0};
  // Line placements: non-zero for a vertical line; the position across the
  // line (a grid position for gutter based lines, 0 first edge, 1 centre,
  // 2 last edge for sheet based ones); the block's distance from the line;
  // how much shorter than the line the block is at each end.
  int vertical = 1;
  int linePosition = 0;
  std::array<double, 2> lineOffset{0, 0};
  double lineInset = 0;

  // Back to the values above.
  void Reset() { *this = MarkAnchor(); }
  // The type and both sides of the column and row.
  void SetPoint(int placement, int columnPosition, int rowPosition);
  // The type, the direction and the line position.
  void SetLine(int placement, int isVertical, int position);
  // SetPoint, and both sides of the offsets.
  void InitPoint(int placement, int columnPosition, int rowPosition, double x, double y);
  // SetLine, and both sides of the line offset, and the inset.
  void InitLine(int placement, int isVertical, int position, double offset, double inset);

  // The two offsets the mark settings show as X and Y (front side): a
  // point's offsets; for a vertical line X is the distance from the line
  // and Y the length taken off its ends, for a horizontal line the other
  // way round.
  std::array<double, 2> EditedOffsets() const;
  // An X (axis 0) or Y (axis 1) offset typed in the mark settings, to the
  // field EditedOffsets shows it from: point offsets and the distance from
  // a line on both sides, the length taken off a line's ends once.
  void SetEditedOffset(int axis, double value);
  // Whether a block turned by `rotation` quarter turns lies along the
  // line: upright (odd) on a vertical line, lying (even) on a horizontal
  // one. Any turn fits a point.
  bool RotationFits(int rotation) const;
  // The turn a block takes on this anchor: `rotation` when it fits, else
  // one step to the line's parity (even + 1, odd - 1); a turn outside
  // 0 .. 3 becomes 1 on a vertical line and 0 on a horizontal one.
  int FittedRotation(int rotation) const;

  // The anchor's pieces of a block record: version 1 and the type, the
  // point values of both sides, then the line values.
  void Write(MarkRecordWriter& record) const;
  // Throws KeywordSyntaxError for a version other than 1 or a bad value.
  void Read(CKeywordReader& reader);

  friend bool operator==(const MarkAnchor&, const MarkAnchor&) = default;
};

}  // namespace tessel
