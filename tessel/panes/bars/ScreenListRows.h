// The rows of the Screens pane and what its commands do with them, apart
// from the widgets: the texts of every row for a layout set in its screen
// mode, whether a refresh can rewrite the shown rows in place, which
// screens a selection stands for, the values the Screen Edit dialog starts
// with, and the copies handed to "Modify screen". Also the pane's settings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tessel/model/RegSettings.h"
#include "tessel/model/Screen.h"

namespace tessel {

class CPageLayoutSet;

namespace settings {
// Widths of the list's three columns; -1 until the pane first sized them.
extern CRegIntSetting ScreenList_ColumnWidth0;
extern CRegIntSetting ScreenList_ColumnWidth1;
extern CRegIntSetting ScreenList_ColumnWidth2;
// The mode list's choice while no document is active.
extern CRegIntSetting DefaultScreenMode;
}  // namespace settings

// "%g lpi  %g°" from the catalog (section "ScreenBar", entry 8) with the two
// numbers in the general form of six digits, locale-free; a number that is
// not finite shows as "inf", "-inf" or "nan". A catalog text that does not
// take exactly two %g is not used: the built-in one is.
std::string ScreenValueText(double frequency, double angle);
// Column 0: the screen's plate colour. A screen named after no plate is
// the default screen of a work file's composite pages, which prints every
// colorant of those pages that has no screen of its own: it is named after
// them (`compositePlates`, in the order the file first uses them), joined
// by ", ".
std::string ScreenPlatesText(const CScreen& screen, const std::vector<std::string>& compositePlates);
// Column 1: the value text, or "undefined" for a frequency of 0.
std::string OriginalScreenText(const CScreen& screen);
// Column 2: the replacement's value text, or empty without a replacement.
std::string ReplacementScreenText(const CScreen& screen);

struct ScreenRow {
  // 0 for a work file's header row; 1 for a row of the global list; else
  // the unique id of the document work file the screen belongs to.
  std::uint32_t itemData = 0;
  // Per work file: the row of the file's header (for a header, its own).
  int headerRow = -1;
  bool header = false;
  std::array<std::string, 3> texts;
};

struct ScreenRows {
  int mode = 0;  // the screen mode the rows were made for
  std::vector<ScreenRow> rows;
};

// The rows for the set as it stands: in the global mode one per global
// screen; per work file a header row with the file's name (name and
// extension) followed by a row per screen of that file, in the set's order.
// A default screen of composite pages names the plates of its file; in the
// global mode, those of every file of the set.
ScreenRows MakeScreenRows(const CPageLayoutSet& set);

// True when `now` has the same rows as `shown` (mode, count, headers and
// the file each row belongs to), so that rewriting column 2 in place shows
// the set correctly; otherwise the list must be rebuilt.
bool SameRowShape(const ScreenRows& shown, const ScreenRows& now);

// The position in its work file's screen list of the screen on `row`.
inline int ScreenIndexOfRow(int row, int headerRow) { return row - headerRow - 1; }

// Copies of the screens the rows stand for, and in the per-work-file mode
// the id of each copy's document work file (same order).
struct CollectedScreens {
  ScreenList screens;
  std::vector<std::uint32_t> ids;
};

// The screens of the selected rows (ascending row order), or of every row
// when `selected` is empty. Header rows, rows of a file no longer in the
// set and rows past the end of a list collect nothing, nor does anything
// when the set's mode is no longer the one the rows were made for.
CollectedScreens CollectScreens(const CPageLayoutSet& set, const ScreenRows& rows, std::vector<int> selected);

// Where the Screen Edit dialog starts for the sample screen: its
// replacement when it has one; else its own frequency (150 for 0) and its
// own angle.
struct ScreenEditStart {
  double frequency;
  double angle;
};
ScreenEditStart StartValues(const CScreen& sample);

// Gives every copy the replacement from the dialog: a value the dialog did
// not ask for (nullopt) is left for "Modify screen" to complete from the
// live screen (COpModifyScreen::kNotGiven).
void SetReplacements(ScreenList& copies, std::optional<double> frequency, std::optional<double> angle);
// Takes every copy back to its original: replacement 0 and 0.
void ResetReplacements(ScreenList& copies);

// The first widths of the three columns for a list `width` pixels wide:
// half, half of the rest, and what remains.
std::array<int, 3> InitialScreenColumnWidths(int width);

}  // namespace tessel
