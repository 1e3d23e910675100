// The text rules of a unit edit, apart from the widget: how a length in
// millimetres is shown in the current unit (or as a named value beyond the
// range), and how a typed text reads back. Numbers are written and read
// without regard to the locale; a comma typed as the decimal separator is a
// point.
#pragma once

#include <cfloat>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

class MeasureUnits;

class UnitText {
public:
  // The value of an empty edit with kEmptyIsNoValue, and the value that
  // shows an empty text.
  static constexpr double kNoValue = DBL_MAX;
  // Option bits.
  static constexpr int kEnterCommits = 1;
  static constexpr int kEmptyIsNoValue = 2;

  enum Display { kEmpty = 0, kNumber = 1, kName = 2 };

  // Binds the units (null: the value has no unit, is never converted and is
  // shown without an abbreviation), sets the range and the decimals, empties
  // both name lists, makes the minimum the default value and keeps the
  // options.
  void Setup(double minimum, double maximum, int decimals, const MeasureUnits* units, int options);

  // The text that shows `millimetres`, recording what is shown (display
  // state, special index, displayed number). kNoValue, and a value that is
  // not a number or infinite, give an empty text.
  std::string Show(double millimetres);

  // The value in millimetres a text stands for: kNoValue or the default for
  // an empty text (by the options), a named value, or else the number the
  // text begins with, rounded to the decimals, converted from the current
  // unit and clamped to the range. A text that does not begin with a number
  // (also "nan", "inf" and numbers beyond the double range) reads as 0,
  // clamped. Never NaN.
  double Read(std::string_view text) const;

  // Millimetres in `unit` of the bound table (0 millimetres, -1 the
  // current unit); unchanged without units or for kNoValue.
  double ToUnit(double millimetres, int unit) const;

  // Where a spin step goes from what is shown now (Show or Read and Show
  // first): `delta` -1 is the up arrow, +1 the down arrow; with `shift` the
  // step is ten units, with `ctrl` a tenth (after the Shift factor).
  // Returns the new value in millimetres, or the current one when nothing
  // moves (an empty text, the last named value).
  double Step(double current, int delta, bool shift, bool ctrl) const;

  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  int Decimals() const { return decimals_; }
  int Options() const { return options_; }
  void SetOptions(int options) { options_ = options; }
  double DefaultValue() const { return default_; }
  void SetDefaultValue(double millimetres) { default_ = millimetres; }
  const MeasureUnits* Units() const { return units_; }
  Display State() const { return state_; }
  int SpecialIndex() const { return special_; }
  double DisplayedNumber() const { return displayed_; }

  // Named values: the k-th name below the range (from 1) stands for
  // minimum - k, the k-th above it for maximum + k.
  std::vector<std::string> belowNames;
  std::vector<std::string> aboveNames;

private:
  double minimum_ = 0, maximum_ = 0, default_ = 0, displayed_ = 0;
  int decimals_ = 0, options_ = 0, special_ = 0;
  Display state_ = kEmpty;
  const MeasureUnits* units_ = nullptr;
};

}  // namespace tessel
