// The program's table of measurement units, made once at start-up.
#pragma once

#include "tessel/model/RegSettings.h"

namespace tessel {

class MeasureUnits;

namespace settings {
// The current measurement unit: 0 millimetres, 1 inches (the units text of
// the catalog may name others, but only these two can be chosen).
extern CRegIntSetting MeasureIndex;
}  // namespace settings

// Builds the table from the current text of catalog entry "TesselApp" 1
// with MeasureIndex as its current unit, and installs it as the program's
// table (MeasureUnits::Program). The table lives until the next call; the
// current unit does not change while the program runs. Call it after the
// settings key is open and the catalog file has been read.
const MeasureUnits& InstallProgramUnits();

}  // namespace tessel
