// The dialog's printer list over the print service: "PDF File" and "Device
// Independent PostScript File" above the queues, the entry shown first, and
// what the output-dependent controls need of the chosen entry (its
// remembered options, whether it takes PostScript, whether its device is a
// file).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/RawPrinter.h"
#include "tessel/output/PrintDialogModel.h"
#include "tessel/output/PrintSettings.h"

namespace tessel::output {

class PrinterList {
public:
  explicit PrinterList(std::vector<platform::PrinterInfo> printers);

  // The entries in order: the two file outputs, then the queues.
  const std::vector<std::string>& Names() const { return names_; }
  // The entry shown first: the file output last chosen; for a printer the
  // service's default queue, else its first one, else "PDF File" when the
  // service lists none (stopped, or no queue).
  std::size_t Initial(int outputType) const;
  // OutputType of an entry: 0 and 1 the file outputs, 2 a queue.
  static int OutputTypeOf(std::size_t index) { return index < 2 ? static_cast<int>(index) : 2; }
  // The queue of an entry; null for a file output or past the end.
  const platform::PrinterInfo* Printer(std::size_t index) const;

  // What the controls depend on for entry `index`: its remembered flags
  // become the settings' LayoutSize and Fit2Page (the entries pruned as the
  // lookup does), a queue takes PostScript as `caps` say and prints to a
  // file when its device is one. The caller adds what the document and the
  // operator's print-to-file check say.
  PrintControlInput ControlInput(std::size_t index, PrintSettings& settings, const platform::PrinterCaps& caps) const;

private:
  std::vector<platform::PrinterInfo> printers_;
  std::vector<std::string> names_;
};

}  // namespace tessel::output
