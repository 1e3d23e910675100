/*
 * Turns a layout set into the Screens pane's rows and maps rows back to screens, with no widgets
 * involved. MakeScreenRows builds the rows for the set's screen mode, and SameRowShape compares
 * two such row lists. CollectScreens combines the rows last shown with the live set to copy
 * screens. SetReplacements or ResetReplacements then edit those copies before they go into a
 * "Modify screen" operation. The pane's four settings, the value texts and the first column widths
 * are also defined here.
 */
#include "tessel/panes/bars/ScreenListRows.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "common/Numbers.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/model/WorkFile.h"
#include "tessel/model/WorkFileOperations.h"

namespace tessel {

namespace settings {
CRegIntSetting ScreenList_ColumnWidth0("ScreenList_ColumnWidth0", -1, 10000, -1);
CRegIntSetting ScreenList_ColumnWidth1("ScreenList_ColumnWidth1", -1, 10000, -1);
CRegIntSetting ScreenList_ColumnWidth2("ScreenList_ColumnWidth2", -1, 10000, -1);
CRegIntSetting DefaultScreenMode("DefaultScreenMode", 0, 1, 0);
}  // namespace settings

namespace {

// The dialog's starting frequency for a screen whose own frequency is 0.
constexpr double kDefaultFrequency = 150;

std::string Text(int id) {
  const char* text = CatalogText("ScreenBar", id);
  // A missing catalog entry gives an empty string rather than null.
  return text ? text : "";
}

// As "%g" writes it, also for the values a file should never hold.
std::string General(double value) {
  // Non-finite values are handled here, before the formatter, which writes at most 6 significant
  // digits.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return common::FormatGeneral(value, 6);
}

// The work file's name as the header row shows it.
std::string FileName(const CDocWorkFile& file) {
  // Without a work file the path is empty, and so is the name.
  const std::string& path = file.workFile ? file.workFile->path : std::string();
  // filename() drops the directories and keeps the name with its extension.
  return std::filesystem::path(path).filename().string();
}

bool HasName(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return EqualNamesNoCase(n, name); });
}

// Adds the colorants of a work file's composite pages to `plates`, each
// name once (letter case aside).
void AddCompositePlates(const CDocWorkFile& file, std::vector<std::string>& plates) {
  if (!file.workFile) return;
  // The comparison ignores case, so the first spelling met is the one kept, in order of first use.
  for (const auto& color : file.workFile->separationColors)
    if (!HasName(plates, color->name)) plates.push_back(color->name);
}

// The plates a default screen of `screens` prints: those of `plates` that
// no screen of the list names (a plate with a screen of its own keeps it).
std::vector<std::string> DefaultScreenPlates(std::vector<std::string> plates, const ScreenList& screens) {
  // A plate that a screen of the list names has its own screen, so the default screen does not
  // print it.
  std::erase_if(plates, [&](const std::string& plate) {
    return std::any_of(screens.begin(), screens.end(), [&](const CScreen& s) { return EqualNamesNoCase(s.Name(), plate); });
  });
  return plates;
}

ScreenRow ScreenRowOf(const CScreen& screen, std::uint32_t itemData, int headerRow,
                      const std::vector<std::string>& compositePlates) {
  ScreenRow row;
  row.itemData = itemData;
  row.headerRow = headerRow;
  row.texts = {ScreenPlatesText(screen, compositePlates), OriginalScreenText(screen), ReplacementScreenText(screen)};
  return row;
}

// The screen a row stands for, or null.
const CScreen* ScreenOfRow(const CPageLayoutSet& set, const ScreenRows& rows, int row, std::uint32_t* id) {
  // A row outside the rows list stands for no screen.
  if (row < 0 || static_cast<std::size_t>(row) >= rows.rows.size()) return nullptr;
  const ScreenRow& r = rows.rows[row];
  const ScreenList* list = nullptr;
  int index = row;
  // Global mode: the row number is the index into the global list directly, and *id is left as the
  // caller set it.
  if (rows.mode == 1) {
    list = &set.GlobalScreens();
  } else {
    if (r.header) return nullptr;
    const DocWorkFileRef file = set.FindDocWorkFile(r.itemData);
    if (!file) return nullptr;
    list = &file->screens;
    // For example, a header on row 4 and row 6 give 6 - 4 - 1 = 1, the file's second screen. The
    // file is looked up by id, so the rows of a removed file give null.
    index = ScreenIndexOfRow(row, r.headerRow);
    *id = r.itemData;
  }
  // The live list may be shorter than when the rows were made.
  if (index < 0 || static_cast<std::size_t>(index) >= list->size()) return nullptr;
  return &(*list)[index];
}

}  // namespace

// Walks the catalog format: the first %g takes the frequency and the second the angle, %% gives
// one %, and every other character is copied. For example, "%g / %g" with 150 and 45 gives "150 /
// 45". A third %g, or a lone % at the end, is copied as it stands.
std::string ScreenValueText(double frequency, double angle) {
  const std::string format = Text(8);
  const double values[2] = {frequency, angle};
  std::string text;
  int used = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        text += '%';
        ++i;
        continue;
      }
      if (format[i + 1] == 'g' && used < 2) {
        text += General(values[used++]);
        ++i;
        continue;
      }
    }
    text += format[i];
  }
  return text;
}

std::string ScreenPlatesText(const CScreen& screen, const std::vector<std::string>& compositePlates) {
  // A named screen shows its name. An unnamed one joins the plates: {"Cyan", "Spot"} gives "Cyan,
  // Spot", and no plates give an empty text.
  if (!screen.Name().empty()) return screen.Name();
  std::string text;
  for (const std::string& plate : compositePlates) text += (text.empty() ? "" : ", ") + plate;
  return text;
}

std::string OriginalScreenText(const CScreen& screen) {
  // Frequency 0 shows catalog text 7 in place of numbers.
  return screen.frequency == 0 ? Text(7) : ScreenValueText(screen.frequency, screen.angle);
}

std::string ReplacementScreenText(const CScreen& screen) {
  // A replacement frequency of 0 means no replacement, so the column is empty.
  return screen.replacementFrequency == 0 ? std::string()
                                          : ScreenValueText(screen.replacementFrequency, screen.replacementAngle);
}

ScreenRows MakeScreenRows(const CPageLayoutSet& set) {
  ScreenRows rows;
  // Any mode other than 1 is treated as 0, the same folding the bar and CollectScreens use.
  rows.mode = set.GetScreenMode() == 1 ? 1 : 0;
  if (rows.mode == 1) {
    std::vector<std::string> plates;
    // Global mode: the composite plates of every file are pooled, and then those with a global
    // screen of their own are removed.
    for (const DocWorkFileRef& file : set.WorkFiles()) AddCompositePlates(*file, plates);
    plates = DefaultScreenPlates(std::move(plates), set.GlobalScreens());
    // Global rows carry itemData 1 and no header row.
    for (const CScreen& screen : set.GlobalScreens()) rows.rows.push_back(ScreenRowOf(screen, 1, -1, plates));
    return rows;
  }
  for (const DocWorkFileRef& file : set.WorkFiles()) {
    // The header's own row number is stored in every row of its file, so ScreenIndexOfRow can find
    // each screen's index.
    const int headerRow = static_cast<int>(rows.rows.size());
    ScreenRow header;
    header.header = true;
    header.headerRow = headerRow;
    header.texts[0] = FileName(*file);
    rows.rows.push_back(std::move(header));
    std::vector<std::string> plates;
    AddCompositePlates(*file, plates);
    plates = DefaultScreenPlates(std::move(plates), file->screens);
    for (const CScreen& screen : file->screens) rows.rows.push_back(ScreenRowOf(screen, file->id, headerRow, plates));
  }
  return rows;
}

bool SameRowShape(const ScreenRows& shown, const ScreenRows& now) {
  // Only the structure is compared, never the texts; column 2 is the one the bar rewrites in
  // place.
  if (shown.mode != now.mode || shown.rows.size() != now.rows.size()) return false;
  for (std::size_t i = 0; i < now.rows.size(); ++i) {
    const ScreenRow &a = shown.rows[i], &b = now.rows[i];
    if (a.header != b.header || a.itemData != b.itemData || a.headerRow != b.headerRow) return false;
  }
  return true;
}

CollectedScreens CollectScreens(const CPageLayoutSet& set, const ScreenRows& rows, std::vector<int> selected) {
  CollectedScreens collected;
  // Rows made for another mode no longer match the set's lists, so nothing is collected.
  if (rows.mode != (set.GetScreenMode() == 1 ? 1 : 0)) return collected;
  if (selected.empty()) {
    // An empty selection means every row; header rows are then skipped by ScreenOfRow.
    selected.resize(rows.rows.size());
    for (std::size_t i = 0; i < selected.size(); ++i) selected[i] = static_cast<int>(i);
  }
  std::sort(selected.begin(), selected.end());
  // After sorting, a row selected twice gives one copy, and the copies come in ascending row
  // order.
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  for (int row : selected) {
    std::uint32_t id = 0;
    const CScreen* screen = ScreenOfRow(set, rows, row, &id);
    if (!screen) continue;
    collected.screens.push_back(*screen);
    // ids grow only in the per-work-file mode and stay parallel to screens.
    if (rows.mode == 0) collected.ids.push_back(id);
  }
  return collected;
}

ScreenEditStart StartValues(const CScreen& sample) {
  // A nonzero replacement frequency means a replacement exists: the dialog starts from it.
  if (sample.replacementFrequency != 0) return {sample.replacementFrequency, sample.replacementAngle};
  // With frequency 0 the dialog starts at 150, with the screen's own angle even then.
  return {sample.frequency != 0 ? sample.frequency : kDefaultFrequency, sample.angle};
}

void SetReplacements(ScreenList& copies, std::optional<double> frequency, std::optional<double> angle) {
  for (CScreen& screen : copies) {
    // A value not given becomes kNotGiven, for the operation to complete from the live screen.
    screen.replacementFrequency = frequency.value_or(COpModifyScreen::kNotGiven);
    screen.replacementAngle = angle.value_or(COpModifyScreen::kNotGiven);
  }
}

void ResetReplacements(ScreenList& copies) {
  for (CScreen& screen : copies) {
    // A replacement of 0 and 0 is read as none, for example by ReplacementScreenText.
    screen.replacementFrequency = 0;
    screen.replacementAngle = 0;
  }
}

// For example, width 301 gives first = 150, second = 151 / 2 = 75 and third = 76; a negative width
// gives three zeros.
std::array<int, 3> InitialScreenColumnWidths(int width) {
  width = std::max(width, 0);
  const int first = width / 2;
  const int second = (width - first) / 2;
  return {first, second, width - first - second};
}

}  // namespace tessel
