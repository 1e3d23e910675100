/*
 * Tests the settings that are read lazily from a settings store, which is opened on a key and kept
 * in a file: the first Get of a setting loads it and checks its type and range, and Set writes
 * straight to the store. The fixture points the store at a file inside a fresh test folder.
 * Restart stands in for a new process, so a value written through the store is only seen by a
 * setting once Restart has run. The cases cover range checks, values of the wrong type, doubles
 * rounded to two decimals, string lists that end at a gap, and running with no key open.
 */
#include "tessel/model/RegSettings.h"

#include <gtest/gtest.h>

#include "common/tests/TestFolder.h"
#include "platform/SettingsStore.h"

namespace fs = std::filesystem;

namespace tessel {
namespace {

// Every test reads and writes under this one key, which OpenSettingsKey binds to the fixture's
// file.
constexpr const char* kKey = "Software\\Nordquill\\Tessel";

class RegSettings : public tessel::test_support::FolderTest {
protected:
  void SetUp() override {
    // In a folder not made yet: the store makes it when it first writes.
    file_ = folder() / "reg" / "tessel.conf";
    // Restart here means each test starts with no setting loaded and the store open on a file that
    // does not exist yet.
    Restart();
  }
  // The settings objects are shared across tests, so without this reset, values loaded in one test
  // would carry into the next.
  void TearDown() override { ResetSettings(); }
  // A new process: every setting unread, the store read again from its file.
  void Restart() {
    // Resetting before reopening matters: otherwise a setting could keep a value it read from the
    // previous store.
    ResetSettings();
    OpenSettingsKey(kKey, file_);
  }
  // Valid only while a key is open; the last test shows that SettingsStoreInUse can be null.
  platform::SettingsStore& Store() { return *SettingsStoreInUse(); }
  fs::path file_;
};

TEST_F(RegSettings, StoredValuesAndTheirChecks) {
  using namespace settings;
  // Each case writes one raw value through the store and then reads the typed setting. get returns
  // double, so integer and real settings can share one table.
  struct Case {
    const char* what;
    void (*store)(platform::SettingsStore&);
    double (*get)();
    double expected;
  };
  // Traced: the DWORD 0xFFFFFFFF is refused like 7, leaving the default 0. The text " 2.5mm" keeps
  // its leading number, 2.5. "abc" and "0.00" both fall below the scaling minimum, so the default
  // 1.0 stands. A value of the wrong kind, such as text for a DWORD or a DWORD for a real, counts
  // as missing.
  const Case cases[] = {
      {"rotation 7 is out of range", [](auto& s) { s.WriteDword(kKey, "LayoutDefaultRotation", 7); },
       [] { return double(LayoutDefaultRotation.Get()); }, 0},
      {"rotation 3", [](auto& s) { s.WriteDword(kKey, "LayoutDefaultRotation", 3); },
       [] { return double(LayoutDefaultRotation.Get()); }, 3},
      {"rotation -1 is out of range", [](auto& s) { s.WriteDword(kKey, "LayoutDefaultRotation", 0xFFFFFFFFu); },
       [] { return double(LayoutDefaultRotation.Get()); }, 0},
      {"rotation as text is missing", [](auto& s) { s.WriteString(kKey, "LayoutDefaultRotation", "2"); },
       [] { return double(LayoutDefaultRotation.Get()); }, 0},
      {"scaling 0.00 below minimum", [](auto& s) { s.WriteString(kKey, "LayoutDefaultScalingX", "0.00"); },
       [] { return LayoutDefaultScalingX.Get(); }, 1.0},
      {"scaling abc reads 0.0", [](auto& s) { s.WriteString(kKey, "LayoutDefaultScalingX", "abc"); },
       [] { return LayoutDefaultScalingX.Get(); }, 1.0},
      {"scaling nan", [](auto& s) { s.WriteString(kKey, "LayoutDefaultScalingX", "nan"); },
       [] { return LayoutDefaultScalingX.Get(); }, 1.0},
      {"scaling 2.5 with trailing text", [](auto& s) { s.WriteString(kKey, "LayoutDefaultScalingX", " 2.5mm"); },
       [] { return LayoutDefaultScalingX.Get(); }, 2.5},
      {"scaling as a number is missing", [](auto& s) { s.WriteDword(kKey, "LayoutDefaultScalingX", 2); },
       [] { return LayoutDefaultScalingX.Get(); }, 1.0},
      {"size correction abc", [](auto& s) { s.WriteString(kKey, "LayoutDefaultSizeCorrection", "abc"); },
       [] { return LayoutDefaultSizeCorrection.Get(); }, 0.0},
      {"size correction -3.5", [](auto& s) { s.WriteString(kKey, "LayoutDefaultSizeCorrection", "-3.50"); },
       [] { return LayoutDefaultSizeCorrection.Get(); }, -3.5},
      {"width beyond maximum", [](auto& s) { s.WriteString(kKey, "DefaultLayoutWidth", "1e9"); },
       [] { return DefaultLayoutWidth.Get(); }, 1000.0},
      {"page name flag has no range", [](auto& s) { s.WriteDword(kKey, "FilmView_DrawPageName", 77); },
       [] { return double(FilmView_DrawPageName.Get()); }, 77},
      {"page name flag as text keeps default", [](auto& s) { s.WriteString(kKey, "FilmView_DrawPageName", "0"); },
       [] { return double(FilmView_DrawPageName.Get()); }, 1},
      {"missing gutter", [](auto&) {}, [] { return LayoutDefaultGutter.Get(); }, 5.0},
  };
  for (const Case& c : cases) {
    // Removing the file and restarting gives each case an empty store and unloaded settings;
    // otherwise the previous case's stored or cached value would be read.
    fs::remove(file_);
    Restart();
    c.store(Store());
    EXPECT_EQ(c.get(), c.expected) << c.what;
  }
}

// Set writes 7 unchecked and leaves the setting unloaded. The range check runs only when the first
// Get loads the value, so 7 comes back as the default 0.
TEST_F(RegSettings, SetWritesWithoutRangeCheckAndFirstGetChecks) {
  settings::LayoutDefaultRotation.Set(7);
  EXPECT_EQ(Store().ReadDword(kKey, "LayoutDefaultRotation"), 7u);
  EXPECT_FALSE(settings::LayoutDefaultRotation.Loaded());
  EXPECT_EQ(settings::LayoutDefaultRotation.Get(), 0);  // loaded now, and 7 is out of range
  settings::LayoutDefaultRotation.Set(2);
  EXPECT_EQ(settings::LayoutDefaultRotation.Get(), 2);
}

TEST_F(RegSettings, DoubleIsStoredWithItsDecimals) {
  EXPECT_EQ(settings::LayoutDefaultScalingY.Get(), 1.0);
  settings::LayoutDefaultScalingY.Set(1.256);
  EXPECT_EQ(Store().ReadString(kKey, "LayoutDefaultScalingY"), "1.26");
  settings::LayoutDefaultGutter.Set(5);
  EXPECT_EQ(Store().ReadString(kKey, "LayoutDefaultGutter"), "5.00");
  settings::LayoutDefaultSizeCorrection.Set(-0.125);
  EXPECT_EQ(Store().ReadString(kKey, "LayoutDefaultSizeCorrection"), "-0.13");
  EXPECT_EQ(settings::LayoutDefaultScalingY.Get(), 1.256);  // the running program keeps its value
  Restart();
  EXPECT_EQ(settings::LayoutDefaultScalingY.Get(), 1.26);
  EXPECT_EQ(settings::LayoutDefaultGutter.Get(), 5.0);
}

// A list is stored as numbered values: Test_Recent1, Test_Recent2 and so on. Setting a shorter
// list deletes the surplus numbers, here 3 to 5.
TEST_F(RegSettings, StringAndStringList) {
  CRegStringSetting folder("Test_LastFolder", "/default");
  CRegStringListSetting recent("Test_Recent");
  EXPECT_EQ(folder.Get(), "/default");
  EXPECT_TRUE(recent.Get().empty());
  // A path with escaped bytes must come back byte for byte after Restart.
  folder.Set("/jobs/\xc3\xa9");
  recent.Set({"a", "b", "c", "d", "e"});
  recent.Set({"x", "y"});
  EXPECT_EQ(Store().ReadString(kKey, "Test_Recent1"), "x");
  EXPECT_EQ(Store().ReadString(kKey, "Test_Recent2"), "y");
  for (const char* gone : {"Test_Recent3", "Test_Recent4", "Test_Recent5"})
    EXPECT_EQ(Store().ReadString(kKey, gone), std::nullopt) << gone;
  Restart();
  EXPECT_EQ(folder.Get(), "/jobs/\xc3\xa9");
  EXPECT_EQ(recent.Get(), (std::vector<std::string>{"x", "y"}));

  // A gap ends the list; a string of the wrong type keeps the current text.
  Store().DeleteValue(kKey, "Test_Recent1");
  Store().WriteString(kKey, "Test_Recent1", "first");
  // Deleting entry 2 leaves a gap, so entry 3, written just after, is never read.
  Store().DeleteValue(kKey, "Test_Recent2");
  Store().WriteString(kKey, "Test_Recent3", "third");
  // A DWORD stored under a string setting is not taken, and Get returns the default.
  Store().WriteDword(kKey, "Test_LastFolder", 5);
  Restart();
  EXPECT_EQ(recent.Get(), (std::vector<std::string>{"first"}));
  EXPECT_EQ(folder.Get(), "/default");
}

// With no store open, Set has nowhere to write, so Get loads nothing and returns the default.
TEST_F(RegSettings, WithoutAKeyDefaultsApplyAndNothingIsStored) {
  ResetSettings();  // no OpenSettingsKey
  settings::LayoutDefaultSizeType.Set(3);
  EXPECT_EQ(settings::LayoutDefaultSizeType.Get(), 0);  // nothing to load: the default
  EXPECT_EQ(settings::DefaultLayoutHeight.Get(), 1000.0);
  // A key the store refuses leaves no store in use, and nothing is written to the file.
  OpenSettingsKey("Bad]Key", file_);
  EXPECT_EQ(SettingsStoreInUse(), nullptr);
  EXPECT_FALSE(fs::exists(file_));
}

}  // namespace
}  // namespace tessel
