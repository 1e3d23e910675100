// A unit edit's text on arbitrary input: whatever is typed reads as a
// finite value within the range, a named value or the empty-text value;
// once shown and read again (rounded to the unit shown), it stays put.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tessel/app/controls/UnitText.h"
#include "tessel/model/MeasureUnits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tessel::MeasureUnits millimetres(tessel::MeasureUnits::kDefaultText, 0);
  static const tessel::MeasureUnits inches(tessel::MeasureUnits::kDefaultText, 1);
  if (size == 0) return 0;
  // The first byte picks the edit: unit, decimals, options.
  const uint8_t pick = data[0];
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const tessel::MeasureUnits* units = pick & 1 ? &inches : pick & 2 ? nullptr : &millimetres;
  const int decimals = (pick >> 2) % 5;
  const int options = pick >> 6;

  tessel::UnitText t;
  t.Setup(-500, 5000, decimals, units, options);
  t.belowNames = {"Auto"};
  t.aboveNames = {"Max", "All"};
  const double v = t.Read(text);
  const bool named = v == -501 || v == 5001 || v == 5002;
  if (std::isnan(v)) std::abort();
  if (v == tessel::UnitText::kNoValue) {
    if (!(options & tessel::UnitText::kEmptyIsNoValue)) std::abort();
  } else if (!named && (v < -500 || v > 5000)) {
    std::abort();
  }
  const double normalised = t.Read(t.Show(v));
  const std::string shown = t.Show(normalised);
  const double again = t.Read(shown);
  if (std::fabs(again - normalised) > 1e-9 * (1 + std::fabs(normalised))) std::abort();
  t.Show(again);
  if (std::isnan(t.Step(again, pick & 0x10 ? 1 : -1, pick & 0x20, pick & 0x40))) std::abort();
  return 0;
}
