/*
 * Builds a unit table from newline-separated triples of name, abbreviation and millimetres per
 * unit, and converts values between any two entries. The application can install one table for
 * Program() to hand out in place of a built-in default.
 */
#include "tessel/model/MeasureUnits.h"

#include <cmath>

#include "common/Numbers.h"

namespace tessel {

namespace {

const MeasureUnits* installedUnits = nullptr;

}  // namespace

MeasureUnits::MeasureUnits(std::string_view text, int current) {
  std::vector<std::string_view> lines;
  // A trailing newline adds no empty last line, because the loop stops once the text is used up.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  for (std::size_t i = 0; i + 2 < lines.size(); i += 3) {
    const auto factor = common::ParseDouble(lines[i + 2]);
    // The negated comparison also rejects NaN. A rejected triple drops only itself; the following
    // triples still line up in threes.
    if (!factor || !(*factor > 0) || !std::isfinite(*factor)) continue;
    units_.push_back({std::string(lines[i]), std::string(lines[i + 1]), *factor});
  }
  if (units_.empty()) units_.push_back({"Millimeter", "mm", 1.0});
  current_ = current >= 0 && current < Count() ? current : 0;
}

const MeasureUnits::Unit* MeasureUnits::Find(int unit) const {
  if (unit == -1) unit = current_;
  return unit >= 0 && unit < Count() ? &units_[std::size_t(unit)] : nullptr;
}

double MeasureUnits::Convert(double value, int fromUnit, int toUnit) const {
  const Unit* from = Find(fromUnit);
  const Unit* to = Find(toUnit);
  // An unknown index counts as factor 1. Example with the default table: Convert(10, 1, 0) = 10 ×
  // 25.4 / 1 = 254 millimetres.
  return value * (from ? from->factor : 1.0) / (to ? to->factor : 1.0);
}

std::string MeasureUnits::GetName(int unit, bool abbreviation) const {
  const Unit* u = Find(unit);
  if (!u) return {};
  return abbreviation ? u->abbreviation : u->name;
}

const MeasureUnits& MeasureUnits::Program() {
  // The default table is built on first use and kept for the program's life. The installed pointer
  // is not owned here.
  static const MeasureUnits defaults;
  return installedUnits ? *installedUnits : defaults;
}

void MeasureUnits::InstallProgram(const MeasureUnits* units) { installedUnits = units; }

}  // namespace tessel
