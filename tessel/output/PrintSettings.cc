/*
 * Keeps the print dialog's choices in named per-user settings and applies the dialog's state when
 * it is confirmed. Load copies each stored value into a PrintSettings, and Store writes them back
 * after pruning the printer entries. ConfirmPrintDialog checks the range first, then trims the
 * colour list, stores the settings and fills the result from the controls.
 */
#include "tessel/output/PrintSettings.h"

#include "tessel/model/RegSettings.h"

namespace tessel::output {

namespace {

// The numbers after the name are the lowest value, the highest and the default, so a bad
// PrintRange falls back to 1, all layouts.
CRegIntSetting OutputType("OutputType", 0, 2, 0);
CRegIntSetting WritePSPrintAs("WritePSPrintAs", 0, 2, 0);
CRegIntSetting PrintRange("PrintRange", 0, 2, 1);
CRegValueSetting LayoutSize("LayoutSize", 0);
CRegValueSetting AllTypeAsColor("AllTypeAsColor", 0);
CRegValueSetting Fit2Page("Fit2Page", 0);
CRegValueSetting PrintPageNames("PrintPageNames", 0);
CRegStringListSetting Printer("Printer");

}  // namespace

void PrintSettings::Load() {
  outputType = OutputType.Get();
  writePSPrintAs = WritePSPrintAs.Get();
  printRange = PrintRange.Get();
  // A stored flag is on for any value but 0, so 5 reads as true.
  layoutSize = LayoutSize.Get() != 0;
  allTypeAsColor = AllTypeAsColor.Get() != 0;
  fit2Page = Fit2Page.Get() != 0;
  printPageNames = PrintPageNames.Get() != 0;
  printers = Printer.Get();
}

void PrintSettings::Store(const std::vector<std::string>& listed) {
  OutputType.Set(outputType);
  WritePSPrintAs.Set(writePSPrintAs);
  PrintRange.Set(printRange);
  LayoutSize.Set(layoutSize ? 1 : 0);
  AllTypeAsColor.Set(allTypeAsColor ? 1 : 0);
  Fit2Page.Set(fit2Page ? 1 : 0);
  PrintPageNames.Set(printPageNames ? 1 : 0);
  // The pruning edits `printers` itself, so afterwards the object holds only what was written.
  KeepListedPrinters(printers, listed);
  Printer.Set(printers);
}

RangeParse ConfirmPrintDialog(PrintSettings& settings, const std::vector<std::string>& listed,
                              const PrintDialogShown& shown, std::vector<int>& layouts, int currentLayout,
                              std::vector<std::string>& colours, PrintDialogResult& result) {
  // Settings are stored only once the dialog closes, so a range error
  // followed by Cancel leaves the last confirmed ones in place.
  RangeParse range = FilterLayouts(layouts, currentLayout, shown.rangeMode, shown.rangeText, shown.oddEven);
  if (!range.ok) return range;

  std::vector<std::string> kept;
  // A colour past the end of colourChecked is kept: colours {C, M, Y} with flags {true, false}
  // keep C and Y.
  for (std::size_t i = 0; i < colours.size(); ++i)
    if (i >= shown.colourChecked.size() || shown.colourChecked[i]) kept.push_back(colours[i]);
  colours = std::move(kept);

  // Only "Where:" is taken from the dialog here; the output type and the options are stored as the
  // settings already hold them.
  settings.writePSPrintAs = shown.where;
  settings.Store(listed);

  const PrintControls& c = shown.controls;
  result.outputType = settings.outputType;
  result.where = shown.where;
  // The result copies the controls' states, forced or not; raster is set when the controls report
  // the printer as not capable.
  result.raster = !c.capable;
  result.allTypeAsColor = c.colourPreview.checked;
  result.printPageNames = c.pageNames.checked;
  result.fit2Page = c.fitToPage.checked;
  result.layoutSize = c.layoutSize.checked;
  result.printToFile = c.printToFile.checked;
  return range;
}

}  // namespace tessel::output
