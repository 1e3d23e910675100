// The base of the marks drawn as lines and symbols at chosen points of the
// sheet's grid: crop, folding and registration marks. Each side keeps a
// list of grid positions, row position first, column position second; the
// kind turns the corners of each point (MarkGrid::Classify) into what it
// prints, laid out `distance` mm beyond the trim edges with `lineLength` mm
// lines (or symbols of that size).
#pragma once

#include <array>
#include <vector>

#include "tessel/imposition/SheetMark.h"

namespace tessel {

// A mark line in sheet millimetres: vertical lines run down from (x, y),
// horizontal ones to the right.
struct MarkLine {
  double x = 0, y = 0, length = 0;
  friend bool operator==(const MarkLine&, const MarkLine&) = default;
};

class SheetLineMark : public SheetMark {
public:
  // Base values; with a line mark also the lengths and both position lists.
  void CopyValues(const SheetMark& other) override;

  // lineLength + distance on a side edge of the content when a pair of the
  // side's list lies on it (column position 0, 4C - 2; row position 0,
  // 4R - 2); 0 otherwise, when the mark is not on the side, and for pairs
  // outside the grid.
  double SpaceLeft(int side) const override;
  double SpaceRight(int side) const override;
  double SpaceTop(int side) const override;
  double SpaceBottom(int side) const override;

  // Rebuilds the computed geometry of the front, and of the back unless
  // the sheet is Single Sided, for each side whose bit `sides` holds; the
  // other sides keep theirs. Pairs outside the grid and an unpaired last
  // value give nothing.
  void Layout() override;

  // The record of crop and folding marks: the common values, then the line
  // values (lengths, the two counts, the values of both lists).
  void Write(std::string& out) const override;
  void Read(CKeywordReader& reader) override;

  // Mark line length (the symbol's diameter for registration marks), the
  // stroke width and the gap to the trim edges, all in mm.
  double lineLength = 10.0;
  double lineWidth = 0.1;
  double distance = 3.0;
  // Per side: row position, column position, row position, ...
  std::array<std::vector<int>, 2> positions;

protected:
  SheetLineMark(TemplateSheet* sheet, MarkKind kind) : SheetMark(sheet, kind) {}

  void WriteLineValues(MarkRecordWriter& record) const;
  // Replaces both position lists with the record's; an unpaired last value
  // of a list is dropped.
  void ReadLineValues(CKeywordReader& reader);

  // The side's computed lists are emptied before its corners come.
  virtual void ClearSide(int side) = 0;
  virtual void AddCorner(int side, const GridCorner& corner) = 0;

private:
  // lineLength + distance when a pair of the side's list inside the grid
  // lies on the first (last) column or row position, else 0.
  double EdgeSpace(int side, bool column, bool last) const;
};

}  // namespace tessel
