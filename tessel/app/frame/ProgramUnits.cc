#include "tessel/app/frame/ProgramUnits.h"

#include <memory>

#include "tessel/model/MeasureUnits.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {

namespace settings {
CRegIntSetting MeasureIndex("MeasureIndex", 0, 1, 0);
}  // namespace settings

namespace {
std::unique_ptr<MeasureUnits> programUnits;
}  // namespace

const MeasureUnits& InstallProgramUnits() {
  const char* text = CatalogText("TesselApp", 1);
  auto units = std::make_unique<MeasureUnits>(text ? std::string_view(text) : MeasureUnits::kDefaultText,
                                              settings::MeasureIndex.Get());
  // The new table is the program's before the old one goes.
  MeasureUnits::InstallProgram(units.get());
  programUnits = std::move(units);
  return *programUnits;
}

}  // namespace tessel
