// The print dialog without its widgets: the print-range text, the odd /
// even filter, the per-printer memory of two options ("Printer" entries
// "%c,%c,%s"), the states of the output-type dependent controls and the
// filtering done when the operator confirms.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::output {

// An inclusive range of zero-based layout indexes; `last` -1 is "to the end".
struct LayoutRange {
  int first = 0;
  int last = 0;
};

struct RangeParse {
  bool ok = false;
  int text = 0;              // catalog text of the error: 10 syntax, 11 nothing selected
  std::size_t caret = 0;     // where the parser stopped, for the edit field's caret
  std::vector<LayoutRange> ranges;
};

// Items split at "," and ";": n, a-b, -b, a-, and "-" alone (skipped);
// numbers count from 1. A syntax error gives text 10 with the caret where
// the parser stopped (after the item for a reversed range); no range at all
// gives text 11.
RangeParse ParsePrintRange(std::string_view text);

// Keeps the indexes of `layouts` that lie in one of the ranges.
void KeepInRanges(std::vector<int>& layouts, const std::vector<LayoutRange>& ranges);

// choice 0 keeps all, 1 the odd layouts and 2 the even ones, counted from 1
// as the range field and the label count them (1 keeps 1, 3, 5, ...).
void KeepOddEven(std::vector<int>& layouts, int choice);

// The layout list at OK: printRange 0 keeps the current layout, 2 the
// layouts in `rangeText`; then, except for the current layout, the odd /
// even choice. A list left empty is refused with text 11 (a range of
// layouts the document does not have, or a filter that leaves nothing).
RangeParse FilterLayouts(std::vector<int>& layouts, int current, int printRange, std::string_view rangeText,
                         int oddEven);

// Looks up `name` in the per-printer list: invalid entries and later
// duplicates are removed, a missing name is appended as "0,0,<name>".
struct PrinterFlags {
  bool layoutSize = false;
  bool fit2Page = false;
};
PrinterFlags FindPrinterEntry(std::vector<std::string>& entries, std::string_view name);
// Rewrites (or appends) the entry of `name`.
void SetPrinterEntry(std::vector<std::string>& entries, std::string_view name, PrinterFlags flags);
// Removes entries whose names are not in `names` (compared without case),
// and malformed ones.
void KeepListedPrinters(std::vector<std::string>& entries, const std::vector<std::string>& names);

// What the controls show for one choice of output.
struct PrintControlInput {
  int outputType = 2;            // 0 PDF file, 1 PostScript file, 2 a printer
  bool postScriptCapable = true; // for a printer: it takes PostScript pass-through
  bool filePort = false;         // for a printer: its device is a file
  bool printToFile = false;      // the operator's check
  bool layoutSize = false;       // the printer's remembered flags
  bool fit2Page = false;
  bool hasPlateLists = false;
  bool allTypeAsColor = false;
  bool printPageNames = false;
  bool hasColours = false;
};

struct ControlState {
  bool checked = false;
  bool enabled = false;
  bool operator==(const ControlState&) const = default;
};

struct PrintControls {
  bool properties = false;   // "&Properties" enabled
  bool capable = false;      // the PostScript-capable flag the job reads
  bool whereList = false;    // the "Where:" list shown (file outputs)
  ControlState printToFile, layoutSize, colourPreview, separations, fitToPage, pageNames;
  bool colourList = false;   // the colour check list enabled
};

PrintControls UpdateControls(const PrintControlInput& in);

}  // namespace tessel::output
