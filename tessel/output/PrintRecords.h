// The PostScript the print job sends around each page file: the plate
// comment, the page size or the coordinate set-up from the printer's device
// caps, and the save that keeps the page file's own showpage and page-size
// operators away from the printer.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The page file goes to the printer in pass-through records of at most
// 65,533 bytes: a file of up to that length as one record (an empty file as
// one empty record), a longer one as (length - 1) / 65,533 full records and
// a last record with the rest, 1 to 65,533 bytes.
inline constexpr std::size_t kMaxRecordBytes = 65533;
struct RecordSplit {
  std::uintmax_t fullRecords = 0;
  std::size_t lastRecord = 0;
  std::uintmax_t Count() const { return fullRecords + 1; }
  // The length of record `i` (counted from 0).
  std::size_t Length(std::uintmax_t i) const { return i < fullRecords ? kMaxRecordBytes : lastRecord; }
  bool operator==(const RecordSplit&) const = default;
};
RecordSplit SplitIntoRecords(std::uintmax_t length);

// The printer's paper as its caps give it, in millimetres (width, height);
// zeros for caps without a resolution.
struct PaperSize {
  double widthMm = 0, heightMm = 0;
};
PaperSize PaperSizeMm(const platform::PrinterCaps& caps);

// Whether the layout lands whole on the printer's paper: always when it is
// printed at its own size (layoutSize) or fitted to the page; otherwise
// only when it lies within the paper as it stands, neither turned nor
// scaled (half a millimetre of slack for the caps' rounding to pixels).
// A layout that does not is printed from its lower left corner, the rest
// cut off.
bool SheetFitsPaper(const PrintPageSetup& page);

// The records before the page file, in order.
std::vector<std::string> PrologRecords(const PrintPageSetup& page);
// The record after it.
std::string RestoreRecord();

}  // namespace tessel::output
