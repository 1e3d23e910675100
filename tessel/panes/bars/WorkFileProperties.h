// The property rows of a work file as the File Browser and Work Files panes
// list them (label, value), made from the file's metadata alone, and the
// locale-free filling of the catalog formats those rows and the panes use.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tessel/model/Screen.h"

namespace tessel {

class CWorkFile;
class MeasureUnits;

// One argument of a catalog format: text for %s, a number for the numeric
// conversions.
using FormatArg = std::variant<std::string, double>;

// Fills `format` printf-fashion with the conversions %s, %d/%i, %u, %f, %g,
// %e (flags, width and precision as printf takes them) and %%, numbers
// through the locale-free formatter. Empty when the format's conversions do
// not take the arguments given (kind or count).
std::string FillFormat(std::string_view format, const std::vector<FormatArg>& args);
// The entry's text of section "FileBrowserBar" filled; a text that does not
// take the arguments is replaced by its built-in text.
std::string BrowserText(int id, const std::vector<FormatArg>& args = {});

struct PropertyRow {
  std::string label;
  std::string value;
  friend bool operator==(const PropertyRow&, const PropertyRow&) = default;
};

// The rows of a file whose metadata is loaded (a summary load is enough):
// Filename (`fileName`, or the name of the file's own path when empty),
// Pagesize (only with a work page), Trim size, Number of plates (the work
// pages), Number of pages (the separation pages), Plate colors, then one
// row per run of consecutive screens whose names are equal letter case
// aside. Lengths in the current unit of `units`.
std::vector<PropertyRow> WorkFilePropertyRows(const CWorkFile& file, const MeasureUnits& units,
                                              std::string_view fileName = {});

// The rows after the file name: from Pagesize on, with `pageCount` as
// Number of pages and one row per run of equally named `screens`. The
// Work Files pane gives a document's own counts and screen copies.
std::vector<PropertyRow> WorkFileDetailRows(const CWorkFile& file, const MeasureUnits& units, int pageCount,
                                            const ScreenList& screens);

// The single row of a file that did not open as a work file with `code`:
// "Not a preprocessed pdf" for a file that is no work file at all, "Cannot
// be opened" for a work file or a PDF that cannot be read, each with the
// reason a drop of the file gives (NotAdded) as its value.
std::vector<PropertyRow> NotAWorkFileRows(const std::string& path, int code);

// Opens `path` into `file` with the summary flags (kSummaryOnly |
// kCloseAfterReading | 2) when it is a regular file; anything else (a
// folder, a FIFO, a device, a missing file) is refused before it is opened,
// so nothing blocks. 0 or the PDFIO error code; -1 for a refused kind.
int OpenWorkFileSummary(CWorkFile& file, const std::string& path);

// The flags the panes open a file's metadata with.
inline constexpr int kSummaryFlags = 14;

}  // namespace tessel
