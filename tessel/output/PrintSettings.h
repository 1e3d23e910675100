// The print dialog's settings in the per-user settings store: the output,
// the "Where:" choice, the print range and the four options the operator
// chose last, and the per-printer memory of two of them ("Printer"
// entries "%c,%c,%s"). They are read when the dialog opens and written when
// it is confirmed, never on Cancel.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tessel/output/PrintDialogModel.h"

namespace tessel::output {

// The two entries of the printer list above the printers.
inline constexpr std::string_view kPdfFileEntry = "PDF File";
inline constexpr std::string_view kPostScriptFileEntry = "Device Independent PostScript File";

class PrintSettings {
public:
  int outputType = 0;      // 0 "PDF File", 1 "Device Independent PostScript File", 2 a printer
  int writePSPrintAs = 0;  // "Where:": 0 a single file, 1 a file per layout, 2 a file per plate
  int printRange = 1;      // 0 the current layout, 1 all layouts, 2 the listed layouts
  bool layoutSize = false;
  bool allTypeAsColor = false;
  bool fit2Page = false;
  bool printPageNames = false;
  std::vector<std::string> printers;  // the "Printer" entries

  // Reads every value; one missing, of the other type or out of its range
  // reads as its default (a flag is on for any number but 0).
  void Load();
  // Writes every value. The printer entries keep only those that name an
  // entry of `listed` (compared without case) and are well formed.
  void Store(const std::vector<std::string>& listed);

  // The remembered flags of the printer-list entry `name` (the entries
  // pruned as FindPrinterEntry does), and their change.
  PrinterFlags ForPrinter(std::string_view name) { return FindPrinterEntry(printers, name); }
  void SetForPrinter(std::string_view name, PrinterFlags flags) { SetPrinterEntry(printers, name, flags); }
};

// What the dialog shows when the operator confirms it.
struct PrintDialogShown {
  int rangeMode = 1;             // the range button checked: 0 current, 1 all, 2 listed
  std::string rangeText;         // the listed layouts' text
  int oddEven = 0;               // 0 odd and even, 1 odd, 2 even layouts
  std::vector<bool> colourChecked;  // per colour of the list; missing counts as checked
  int where = 0;                 // the "Where:" list's entry
  PrintControls controls;        // the controls' states (UpdateControls)
};

// What the job reads after OK: the forced states where the dialog forced
// them, not the operator's remembered choices.
struct PrintDialogResult {
  int outputType = 0;
  int where = 0;
  bool raster = false;  // the printer takes no PostScript
  bool allTypeAsColor = false;
  bool printPageNames = false;
  bool fit2Page = false;
  bool layoutSize = false;
  bool printToFile = false;
};

// OK: the layout list as the range says (then odd or even), the colours
// left checked, and the settings stored: the output and "Where:", the
// operator's own choices of range and options, and the printer entries of
// `listed` entries only. A range error (text 10) or a range that leaves no
// layout (text 11) keeps the dialog open: the lists, the store and `result`
// are left as they were.
RangeParse ConfirmPrintDialog(PrintSettings& settings, const std::vector<std::string>& listed,
                              const PrintDialogShown& shown, std::vector<int>& layouts, int currentLayout,
                              std::vector<std::string>& colours, PrintDialogResult& result);

}  // namespace tessel::output
