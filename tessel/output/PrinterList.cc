/*
 * Holds the dialog's printer entries: the two file outputs at indexes 0 and 1, then one entry per
 * queue, so entry i of a queue is printers_[i - 2]. Initial picks the entry shown first, and
 * ControlInput turns a chosen entry into control inputs while moving its remembered flags into the
 * settings.
 */
#include "tessel/output/PrinterList.h"

#include <algorithm>

namespace tessel::output {

PrinterList::PrinterList(std::vector<platform::PrinterInfo> printers) : printers_(std::move(printers)) {
  names_ = {std::string(kPdfFileEntry), std::string(kPostScriptFileEntry)};
  for (const auto& p : printers_) names_.push_back(p.name);
}

std::size_t PrinterList::Initial(int outputType) const {
  if (outputType == 0 || outputType == 1) return static_cast<std::size_t>(outputType);
  if (printers_.empty()) return 0;
  auto byDefault = std::find_if(printers_.begin(), printers_.end(), [](const auto& p) { return p.isDefault; });
  // A default queue third in the list gives index 4; with no default the first queue, index 2, is
  // used.
  return 2 + static_cast<std::size_t>(byDefault == printers_.end() ? 0 : byDefault - printers_.begin());
}

const platform::PrinterInfo* PrinterList::Printer(std::size_t index) const {
  return index >= 2 && index - 2 < printers_.size() ? &printers_[index - 2] : nullptr;
}

PrintControlInput PrinterList::ControlInput(std::size_t index, PrintSettings& settings,
                                             const platform::PrinterCaps& caps) const {
  PrintControlInput in;
  // An index past the end reads as the last entry: with three names, 9 becomes 2.
  in.outputType = OutputTypeOf(std::min(index, names_.size() - 1));
  const PrinterFlags flags = settings.ForPrinter(names_[std::min(index, names_.size() - 1)]);
  settings.layoutSize = flags.layoutSize;
  settings.fit2Page = flags.fit2Page;
  in.layoutSize = flags.layoutSize;
  in.fit2Page = flags.fit2Page;
  in.allTypeAsColor = settings.allTypeAsColor;
  in.printPageNames = settings.printPageNames;
  // For the file outputs the PostScript and file-port inputs keep PrintControlInput's defaults.
  if (const platform::PrinterInfo* printer = Printer(index)) {
    in.postScriptCapable = caps.acceptsPostScript;
    in.filePort = printer->FilePort();
  }
  return in;
}

}  // namespace tessel::output
