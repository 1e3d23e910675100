// The measurement units lengths are shown in. Every length is kept in
// millimetres; the views and dialogs show it in the current unit, chosen
// once at start-up. A table is made from a text of lines in threes: the
// unit's name, its abbreviation and its factor (millimetres per unit).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel {

class MeasureUnits {
public:
  static constexpr std::string_view kDefaultText = "Millimeter\nmm\n1.0\nInch\n\"\n25.4\n";

  // Unit records from `text`; a triple whose factor is not a positive
  // number, and an incomplete last triple, are left out. A text that gives
  // no unit at all gives millimetres alone. A current index outside the
  // table means unit 0.
  explicit MeasureUnits(std::string_view text = kDefaultText, int current = 0);

  int Count() const { return static_cast<int>(units_.size()); }
  int Current() const { return current_; }
  // value x factor(from) / factor(to); -1 for either unit is the current
  // one. Millimetres to the current unit: Convert(v, 0, -1).
  double Convert(double value, int fromUnit, int toUnit) const;
  // The unit's name, or with `abbreviation` its abbreviation; -1 is the
  // current unit. Empty for an index outside the table.
  std::string GetName(int unit, bool abbreviation) const;

  // The program's table: the one the application installed at start-up, or
  // the default table with millimetres current. The caller keeps the
  // installed table alive; null goes back to the default.
  static const MeasureUnits& Program();
  static void InstallProgram(const MeasureUnits* units);

private:
  struct Unit {
    std::string name, abbreviation;
    double factor = 1;
  };
  const Unit* Find(int unit) const;

  std::vector<Unit> units_;
  int current_ = 0;
};

}  // namespace tessel
