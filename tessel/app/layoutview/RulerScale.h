// The numbers behind a ruler beside the layout view: which values its
// labelled ticks carry, how many unlabelled ticks lie between them, and
// where each tick falls, for the view's mapping and the current unit.
// The horizontal ruler reads x values, the vertical one y values; both run
// the same rules.
//
// The major spacing starts at 1 (in the current unit) and grows tenfold
// until a label fits between two ticks; the number of minor ticks depends
// on the major spacing's length in pixels: 9 from 31 pixels, 3 from 13, a
// single one at the half from 9, none below. Values left of (above) the
// document origin are labelled without their sign.
#pragma once

#include <array>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace tessel {

class MeasureUnits;
class ViewMapper;

// What a ruler reads from its view.
struct RulerView {
  const ViewMapper* mapper = nullptr;  // null: the view shows no layout
  bool horizontal = true;
  int length = 0;             // the ruler's length along its axis, pixels
  int offset = 0;             // the view's client area's start in ruler pixels
  int digitWidth = 6;         // width of "0" in the ruler's font
  double layoutSize = 0;      // the current layout's width (height), mm
  const MeasureUnits* units = nullptr;  // null: the program's units
};

// One tick: ruler pixel `at`, drawn from `from` to 20 across the ruler
// (20 itself left out); labelled ticks carry their text.
struct RulerTick {
  int at = 0;
  int from = 0;
  std::string label;
  friend bool operator==(const RulerTick&, const RulerTick&) = default;
};

class RulerScale {
public:
  // Recomputes the spacings and the first and last labelled values. With
  // force 0 nothing happens unless the view's scroll, the ruler's length,
  // the layout's size or the document origin changed since the last time
  // (and then the new values are kept); force 1 always recomputes and
  // keeps nothing. Returns whether the ruler should repaint now (force 0
  // and something changed, or no layout).
  bool Update(int force, const RulerView& view);

  // The ticks to draw, in order: each labelled tick, then its minor ticks.
  std::vector<RulerTick> Ticks(const RulerView& view) const;

  // The major, minor and half spacing in millimetres.
  std::array<double, 3> SpacingsMm(const RulerView& view) const;

  double majorSpacing = 1.0, minorSpacing = 0, halfSpacing = 0.5;  // current unit
  int minorTicks = 0;
  double start = 0, end = 0;  // current unit
  int mark = INT_MIN;         // ruler pixel of the cursor mark; INT_MIN: none

  // The lengths drawn: labelled ticks from 11, minor ticks from 15, the
  // middle minor tick and a single one from 13; all end at 20.
  static constexpr int kMajorFrom = 11, kMinorFrom = 15, kMiddleFrom = 13, kTickEnd = 20;
  // Ticks a ruler draws at most (a damaged mapping cannot make it loop).
  static constexpr int kMaxLabels = 4096;

private:
  int lastScroll_ = INT_MIN, lastLength_ = INT_MIN;
  double lastLayoutSize_ = std::nan(""), lastDocOrigin_ = std::nan("");
};

// "%ld" of |trunc(value)|, the value saturated at the long range (NaN 0).
std::string RulerLabel(double value);

}  // namespace tessel
