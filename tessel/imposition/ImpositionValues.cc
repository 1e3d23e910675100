#include "tessel/imposition/ImpositionValues.h"

#include <cmath>

#include "common/Numbers.h"

namespace tessel {

namespace {
int signatureCounter = 1;
int sheetCounter = 1;

int Draw(int& counter) {
  // Ids are int32 in the formats that show them; after the last one the
  // counter starts again at 1 rather than handing out 0 or negatives.
  int id = counter;
  counter = counter == INT32_MAX ? 1 : counter + 1;
  return id;
}
}  // namespace

int SideIndex(int side) {
  if (side != kFront && side != kBack)
    throw std::out_of_range("side " + std::to_string(side) + " is neither 0 (front) nor 1 (back)");
  return side;
}

ImpositionValueError::ImpositionValueError(std::string fieldName, std::string text, std::string_view rule)
    : std::invalid_argument(fieldName + " " + text + " refused: " + std::string(rule)),
      field(std::move(fieldName)),
      value(std::move(text)) {}

std::string DescribeValue(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return common::FormatShortest(value);
}

void CheckFinite(std::string_view field, double value) {
  if (!std::isfinite(value)) throw ImpositionValueError(std::string(field), DescribeValue(value), "must be a finite number");
}

void CheckNotNegative(std::string_view field, double value) {
  if (!std::isfinite(value) || value < 0)
    throw ImpositionValueError(std::string(field), DescribeValue(value), "must be a finite number of 0 or more");
}

void CheckPositive(std::string_view field, double value) {
  if (!std::isfinite(value) || value <= 0)
    throw ImpositionValueError(std::string(field), DescribeValue(value), "must be a finite number above 0");
}

void CheckRange(std::string_view field, std::int64_t value, std::int64_t lo, std::int64_t hi) {
  if (value < lo || value > hi)
    throw ImpositionValueError(std::string(field), std::to_string(value),
                               "must be " + std::to_string(lo) + " to " + std::to_string(hi));
}

void CheckWorkStyle(int style) { CheckRange("work style", style, kSheetwiseTurn, kSingleSided); }

void CheckGrid(int rows, int columns) {
  CheckRange("rows", rows, 1, kMaxGridRowsOrColumns);
  CheckRange("columns", columns, 1, kMaxGridRowsOrColumns);
  const std::int64_t cells = std::int64_t(rows) * columns;
  if (cells > kMaxGridCells)
    throw ImpositionValueError("cells", std::to_string(rows) + " x " + std::to_string(columns),
                               "a sheet holds at most " + std::to_string(kMaxGridCells) + " cells");
}

int NextSignatureId() { return Draw(signatureCounter); }
int NextSheetId() { return Draw(sheetCounter); }

void ResetImpositionIds() {
  signatureCounter = 1;
  sheetCounter = 1;
}

FixedMargins UnpackFixedMargins(double value) {
  const double thousands = std::trunc(value / 1000);
  // Near the top of the range the packed value keeps the first margin only
  // to about 1e-8 mm; a typed margin has at most four decimals (two in
  // inches), so the nanometre grid gives back exactly the double it was.
  // Dividing the hundredths (rather than multiplying by 0.01) does the same
  // for the second margin.
  const double first = value - 1000 * thousands;
  const double rounded = std::round(first * 1e6) / 1e6;
  return {std::isfinite(rounded) ? rounded : first, thousands / 100};
}

double PackFixedMargins(double first, double second) {
  if (!std::isfinite(first) || first < 0 || first >= 1000)
    throw ImpositionValueError("fixed margin", DescribeValue(first), "must be at least 0 and below 1000 mm");
  if (!std::isfinite(second) || second < 0 || second > 1e6)
    throw ImpositionValueError("fixed margin", DescribeValue(second), "must be 0 to 1000000 mm");
  return 1000 * std::round(second * 100) + first;
}

}  // namespace tessel
