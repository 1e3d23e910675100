/*
 * Tests how the program-wide measure unit table is built at startup from a stored "MeasureIndex"
 * setting and an optional text catalog. For each case, the fixture resets the settings store and
 * catalog, writes fresh files into the test folder, then installs the units. Each case checks that
 * the returned table is the installed program table and that its selected unit and abbreviation
 * match. The cases expect a missing or out-of-range index to select unit 0.
 */
#include "tessel/app/frame/ProgramUnits.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "common/tests/TestFolder.h"
#include "platform/SettingsStore.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {
namespace {

constexpr const char* kKey = "Software\\Nordquill\\Tessel";

class ProgramUnits : public test_support::FolderTest {
protected:
  // Clears the settings, the catalog and the installed program table, so later tests start from
  // empty global state.
  void TearDown() override {
    ResetSettings();
    TextCatalog::Instance().Reset();
    MeasureUnits::InstallProgram(nullptr);
  }
  // A start of the program as far as its units go: the settings store
  // (holding `index` when given), the catalog file, then the table.
  const MeasureUnits& Start(std::optional<std::uint32_t> index, const char* catalogFile) {
    ResetSettings();
    TextCatalog::Instance().Reset();
    const auto store = folder() / "tessel.conf";
    // Deleting the old file keeps a previous case's stored index from leaking into a case that
    // gives none.
    std::filesystem::remove(store);
    OpenSettingsKey(kKey, store);
    if (index) SettingsStoreInUse()->WriteDword(kKey, "MeasureIndex", *index);
    const auto strings = folder() / "tessel.str";
    std::filesystem::remove(strings);
    // The temporary stream is flushed and closed at the end of this statement, before the catalog
    // is loaded.
    if (catalogFile) std::ofstream(strings) << catalogFile;
    LoadTextCatalog(strings, false);
    return InstallProgramUnits();
  }
};

TEST_F(ProgramUnits, IndexAndCatalogText) {
  const char* kThree =
      "[TesselApp]\n1 = \"Point\\npt\\n0.3527777778\\nPica\\npc\\n4.2333333333\\nMillimeter\\nmm\\n1\\n\"\n";
  // The second entry has a factor of 0, and the expected results below treat it as not becoming a
  // unit.
  const char* kOneGood = "[TesselApp]\n1 = \"Centimeter\\ncm\\n10\\nNothing\\nno\\n0\\n\"\n";
  struct Case {
    std::optional<std::uint32_t> index;
    const char* file;
    const char* abbreviation;
    int current;
  } const cases[] = {
      {std::nullopt, nullptr, "mm", 0},
      {1, nullptr, "\"", 1},
      {7, nullptr, "mm", 0},
      {0xFFFFFFFFu, nullptr, "mm", 0},  // -1
      {std::nullopt, kThree, "pt", 0},
      {1, kThree, "pc", 1},
      {7, kThree, "pt", 0},
      {0xFFFFFFFFu, kThree, "pt", 0},
      {1, kOneGood, "cm", 0},  // the table has one unit: index 1 is unit 0
  };
  for (const Case& c : cases) {
    // 99 marks a case with no stored index in the failure trace.
    SCOPED_TRACE(testing::Message() << (c.index ? int(*c.index) : 99) << (c.file ? " with file" : ""));
    const MeasureUnits& units = Start(c.index, c.file);
    EXPECT_EQ(&MeasureUnits::Program(), &units);
    EXPECT_EQ(units.GetName(-1, true), c.abbreviation);
    EXPECT_EQ(units.Current(), c.current);
  }
}

}  // namespace
}  // namespace tessel
