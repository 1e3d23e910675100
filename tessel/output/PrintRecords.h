// The PostScript the print job sends around each page file: the plate
// comment, the page size or the coordinate set-up from the printer's device
// caps, and the save that keeps the page file's own showpage and page-size
// operators away from the printer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/RawPrinter.h"

namespace tessel::output {

struct PrintPageSetup {
  std::string plateName;  // empty for a composite page
  bool layoutSize = false;
  bool fit2Page = false;
  double widthMm = 0, heightMm = 0;  // the layout
  platform::PrinterCaps caps;
};

// A length in millimetres as whole points, rounded up; a value a hair above
// a whole number (215.9 mm is 612.0000000001 points) is that number.
int PointsRoundedUp(double mm);

// The records before the page file, in order.
std::vector<std::string> PrologRecords(const PrintPageSetup& page);
// The record after it.
std::string RestoreRecord();

}  // namespace tessel::output
