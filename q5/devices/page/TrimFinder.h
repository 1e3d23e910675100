// The trim-box finder: watches the strokes the writers paint, keeps the
// horizontal and vertical segments in registration black that can be crop
// marks (the outermost candidates per corner), and at the end of the page
// derives the trim box the marks point at. A program may also state the box
// itself through statusdict addtrimpoint, which wins over crop marks.
//
// Geometry is in device space until trim_get_box converts the box to points
// of the default user space (origin at the bottom left of the page).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "q5/core/language/BBox.h"

namespace q5 {

// The best crop marks of one orientation. The candidate box holds the
// coordinate of the chosen mark per corner side; the keys pick the
// outermost mark (its far end plus 0.9 times its coordinate); the ends are
// the inner ends of the chosen marks, which tell whether they stand off the
// box. An empty set accepts the first segment of every kind.
struct CROPMARKSET {
  static constexpr double kMax = BBOX::kMax;
  // The candidate box.
  double left_x = kMax, bottom_y = kMax, right_x = -kMax, top_y = -kMax;
  // Smallest lower end + 0.9 x (verticals), smallest left end + 0.9 y
  // (horizontals), largest upper end + 0.9 x, largest right end + 0.9 y.
  double left_key = kMax, bottom_key = kMax, right_key = -kMax, top_key = -kMax;
  // The right end of the bottom mark, the upper end of the left mark, the
  // left end of the top mark, the lower end of the right mark.
  double bottom_end = kMax, left_end = kMax, top_end = -kMax, right_end = -kMax;

  bool box_empty() const { return left_x > right_x || bottom_y > top_y; }
};

// A best set and a second best whose mark coordinates differ from the
// best's, corner by corner.
struct CROPMARKPAIR {
  CROPMARKSET best, second;
};

// Everything the finder keeps, in one object so tests can reset it.
struct TRIM_FINDER {
  bool search = false;    // "/findtrim", "/getbox", "/trimdebug"
  bool get_box_only = false;  // "/getbox": the writers only feed the finder
  bool debug = false;     // "/trimdebug"; read nowhere

  CROPMARKPAIR width_pair, width_pair_mirrored;  // marks of the last device line width
  CROPMARKSET all_widths, all_widths_mirrored;   // marks of every width
  BBOX explicit_box;                             // from addtrimpoint
  bool changed = false;
  double prev_x = 0, prev_y = 0;

  // Values of the last stroke that changed a collection; they survive pages.
  double last_linewidth = 0, last_invdet = 0, last_device_linewidth = 0;
};
extern TRIM_FINDER trim_finder;

// Empties the collections and the explicit box (the flags and the
// remembered stroke values stay).
void trim_reset();

// Feeds the current stroke of the graphics state to the finder; the
// writers call it for each visible stroke, before they write it.
void trim_examine_stroke();

// Trim box kinds of trim_get_box.
constexpr int TRIM_NONE = 0;        // out all zero
constexpr int TRIM_ALL_WIDTHS = 1;  // crop marks of all line widths agreed
constexpr int TRIM_ONE_WIDTH = 2;   // crop marks of one line width agreed
constexpr int TRIM_EXPLICIT = 3;    // addtrimpoint

// The page's trim box in points of the default user space and its kind;
// empties the collections.
int trim_get_box(BBOX& out);

// The DSC text for the PostScript writer's page trailer (calls trim_get_box).
std::string trim_write_dsc();

// The "/findtrim", "/getbox", "/trimdebug" switches; addtrimpoint; the
// reset hook.
bool trim_switch(std::string_view word, std::string_view value);
void trim_finder_reset_hook();
void register_trim_finder();

}  // namespace q5
