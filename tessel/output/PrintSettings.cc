#include "tessel/output/PrintSettings.h"

#include "tessel/model/RegSettings.h"

namespace tessel::output {

namespace {

CRegIntSetting OutputType("OutputType", 0, 2, 0);
CRegIntSetting WritePSPrintAs("WritePSPrintAs", 0, 2, 0);
CRegIntSetting PrintRange("PrintRange", 0, 2, 1);
CRegValueSetting LayoutSize("LayoutSize", 0);
CRegValueSetting AllTypeAsColor("AllTypeAsColor", 0);
CRegValueSetting Fit2Page("Fit2Page", 0);
CRegValueSetting PrintPageNames("PrintPageNames", 0);
CRegStringListSetting Printer("Printer");

}  // namespace

void CPrintSettings::Load() {
  outputType = OutputType.Get();
  writePSPrintAs = WritePSPrintAs.Get();
  printRange = PrintRange.Get();
  layoutSize = LayoutSize.Get() != 0;
  allTypeAsColor = AllTypeAsColor.Get() != 0;
  fit2Page = Fit2Page.Get() != 0;
  printPageNames = PrintPageNames.Get() != 0;
  printers = Printer.Get();
}

void CPrintSettings::Store(const std::vector<std::string>& listed) {
  OutputType.Set(outputType);
  WritePSPrintAs.Set(writePSPrintAs);
  PrintRange.Set(printRange);
  LayoutSize.Set(layoutSize ? 1 : 0);
  AllTypeAsColor.Set(allTypeAsColor ? 1 : 0);
  Fit2Page.Set(fit2Page ? 1 : 0);
  PrintPageNames.Set(printPageNames ? 1 : 0);
  KeepListedPrinters(printers, listed);
  Printer.Set(printers);
}

}  // namespace tessel::output
