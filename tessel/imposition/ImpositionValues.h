// Shared vocabulary of the imposition engine: press-sheet sides, work
// styles, the limits every setter enforces, the error a refused value
// raises, the process-wide id counters of signatures and sheets, and the
// packing of two fixed margins into one positioning value.
//
// Sides are 0 (front) and 1 (back) everywhere in the engine. Dialogs and
// operations that think of "1 = front" convert where they call in.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessel {

inline constexpr int kFront = 0;
inline constexpr int kBack = 1;

// The side as an array index; any other value is a programming error and
// throws std::out_of_range, never an out-of-bounds read.
int SideIndex(int side);

// How a press sheet is printed. The turn styles mirror the back across the
// vertical axis, the tumble styles across the horizontal one.
enum WorkStyle : int {
  kSheetwiseTurn = 0,
  kSheetwiseTumble = 1,
  kWorkAndTurn = 2,
  kWorkAndTumble = 3,
  kSingleSided = 4,
};
constexpr bool IsTurnStyle(int style) { return style == kSheetwiseTurn || style == kWorkAndTurn; }
constexpr bool IsTumbleStyle(int style) { return style == kSheetwiseTumble || style == kWorkAndTumble; }

// Bounds of a sheet's cell grid. Rows and columns are checked one by one
// and their product in 64 bits, so no grid can wrap into a small array or
// ask for an allocation the program cannot make.
inline constexpr int kMaxGridRowsOrColumns = 1000;
inline constexpr std::int64_t kMaxGridCells = 100000;

// A value a setter refused. what() names the field and the value and says
// what would have been accepted; the object is left exactly as it was.
class ImpositionValueError : public std::invalid_argument {
public:
  ImpositionValueError(std::string field, std::string value, std::string_view rule);
  const std::string field;
  const std::string value;
};

// Throwing checks used by the setters (field names are the user's words).
void CheckFinite(std::string_view field, double value);
void CheckPositive(std::string_view field, double value);  // finite and > 0
void CheckNotNegative(std::string_view field, double value);  // finite and >= 0
void CheckRange(std::string_view field, std::int64_t value, std::int64_t lo, std::int64_t hi);
void CheckWorkStyle(int style);
// Rows and columns each 1..kMaxGridRowsOrColumns, at most kMaxGridCells cells.
void CheckGrid(int rows, int columns);

// A double as the error messages show it ("inf" and "nan" included).
std::string DescribeValue(double value);

// Ids of signatures and template sheets: two process-wide counters, each
// handing out 1, 2, 3, ...; ids are not stored in files.
int NextSignatureId();
int NextSheetId();
// Both counters back to their first value (tests only).
void ResetImpositionIds();

// An automatic-size sheet with fixed margins keeps both margins of one axis
// in its positioning value: value = 1000 * R + L, where L (left or top) is
// below 1000 mm and R (right or bottom) counts whole hundredths of a
// millimetre. 1234005.5 holds L = 5.5 and R = 12.34.
struct FixedMargins {
  double first = 0;   // left or top
  double second = 0;  // right or bottom
};
FixedMargins UnpackFixedMargins(double value);
// The inverse, for the dialogs: refuses a first margin outside 0..1000
// (exclusive) or a second margin outside 0..1000000 mm; the second
// margin is rounded to the hundredth it can keep.
double PackFixedMargins(double first, double second);

}  // namespace tessel
