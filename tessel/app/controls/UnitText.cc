#include "tessel/app/controls/UnitText.h"

#include <algorithm>
#include <cmath>

#include "common/Numbers.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/NumberPrefix.h"

namespace tessel {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// The 1-based position of `text` among `names`, 0 when it is none of them.
int NameIndex(const std::vector<std::string>& names, std::string_view text) {
  for (std::size_t k = 0; k < names.size(); ++k)
    if (SameNoCase(names[k], text)) return int(k) + 1;
  return 0;
}

// The name for a value `distance` beyond the range end, 0 when none: only
// whole distances from 1 up to the number of names have one. The distance
// is compared as a double first, so a huge one never overflows an int.
int NameFor(double distance, const std::vector<std::string>& names) {
  if (!(distance >= 1) || distance >= double(names.size()) + 1) return 0;
  return int(distance);
}

}  // namespace

void UnitText::Setup(double minimum, double maximum, int decimals, const MeasureUnits* units, int options) {
  units_ = units;
  minimum_ = minimum;
  maximum_ = maximum;
  decimals_ = decimals;
  belowNames.clear();
  aboveNames.clear();
  default_ = minimum;
  options_ = options;
}

std::string UnitText::Show(double v) {
  state_ = kEmpty;
  if (v == kNoValue || !std::isfinite(v)) return {};
  if (v < minimum_) {
    if (int k = NameFor(minimum_ - v, belowNames)) {
      special_ = -k;
      state_ = kName;
      return belowNames[std::size_t(k - 1)];
    }
  } else if (v > maximum_) {
    if (int k = NameFor(v - maximum_, aboveNames)) {
      special_ = k;
      state_ = kName;
      return aboveNames[std::size_t(k - 1)];
    }
  }
  const double w = units_ ? units_->Convert(v, 0, -1) : v;
  // A unit with a tiny factor can carry a huge length past the double
  // range; such a value has no text.
  if (!std::isfinite(w)) return {};
  displayed_ = w;
  state_ = kNumber;
  std::string text = common::FormatFixed(w, decimals_);
  if (units_) text += ' ' + units_->GetName(-1, true);
  return text;
}

double UnitText::Read(std::string_view text) const {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  std::string t(text);
  std::replace(t.begin(), t.end(), ',', '.');
  if (t.empty()) return options_ & kEmptyIsNoValue ? kNoValue : default_;
  if (int k = NameIndex(belowNames, t)) return minimum_ - k;
  if (int k = NameIndex(aboveNames, t)) return maximum_ + k;

  double v = 0;
  if (ParseDecimalPrefix(t, v) == 0 || !std::isfinite(v)) v = 0;
  // Rounded to the decimals shown, as the text will show it.
  if (auto shown = common::ParseDouble(common::FormatFixed(v, decimals_))) v = *shown;
  if (units_) v = units_->Convert(v, -1, 0);
  if (v < minimum_) v = minimum_;
  if (v > maximum_) v = maximum_;
  return v;
}

double UnitText::ToUnit(double millimetres, int unit) const {
  if (!units_ || millimetres == kNoValue) return millimetres;
  return units_->Convert(millimetres, 0, unit);
}

double UnitText::Step(double current, int delta, bool shift, bool ctrl) const {
  if (state_ == kEmpty) return current;
  if (state_ == kName) {
    const auto below = int(belowNames.size()), above = int(aboveNames.size());
    if (special_ < 0) {
      const double base = minimum_ + special_;
      if (delta < 0) return base + 1;
      return delta > 0 && -special_ < below ? base - 1 : base;
    }
    const double base = maximum_ + special_;
    if (delta > 0) return base - 1;
    return delta < 0 && special_ < above ? base + 1 : base;
  }
  double step = delta;
  if (shift) step *= 10;
  if (ctrl) step *= 0.1;
  double v = displayed_ - step;  // the up arrow (-1) makes the value larger
  if (units_) v = units_->Convert(v, -1, 0);
  if (v < minimum_) return belowNames.empty() ? minimum_ : minimum_ - 1;
  if (v > maximum_) return aboveNames.empty() ? maximum_ : maximum_ + 1;
  return v;
}

}  // namespace tessel
