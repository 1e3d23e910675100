/*
 * Tests the settings file round trip. Each fixture test starts from cleared settings with the
 * program's settings registered, syncs a file in its own test folder, and then checks both the
 * values loaded into program_settings and the file's bytes. Command-line overrides, the integer
 * parsing of values and the file's location are checked separately. The first-run file is compared
 * with a reference file found through the TESSEL_SOURCE_DIR environment variable.
 */
#include "q5/core/host/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/tests/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary mode so line endings are compared exactly as written.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes in binary mode so the "\r\n" endings in a test's text reach the file unchanged.
void write_settings_file(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// The settings file of a first run, byte for byte.
std::string first_run_ini() {
  // EXPECT_NE reports a missing variable as a failure but lets the test go on; the empty string
  // returned then makes the comparison fail as well.
  const char* source = std::getenv("TESSEL_SOURCE_DIR");
  EXPECT_NE(source, nullptr) << "TESSEL_SOURCE_DIR is not set";
  return source ? read_file(fs::path(source) / "q5/core/host/tests/data/first-run.ini") : std::string();
}

struct SettingsTest : tessel::test_support::FolderTest {
  // The "sub" folder is never made by the test, so the first-run test relies on sync creating it.
  fs::path file = folder() / "sub" / "q5.ini";
  // Settings are cleared and registered again before each test and cleared in TearDown, so values
  // loaded or overridden in one test never carry into the next.
  void SetUp() override {
    q5::clear_settings();
    q5::program_settings = q5::ProgramSettings{};
    q5::register_program_settings();
  }
  void TearDown() override {
    q5::clear_settings();
    q5::program_settings = q5::ProgramSettings{};
  }
};

TEST_F(SettingsTest, FirstRunWritesEverySettingWithItsDefault) {
  q5::sync_settings_file(file, true);
  EXPECT_EQ(read_file(file), first_run_ini());
  // A second run reads them and rewrites nothing.
  auto before = fs::last_write_time(file);
  q5::sync_settings_file(file, true);
  EXPECT_EQ(fs::last_write_time(file), before);
  EXPECT_EQ(read_file(file), first_run_ini());
}

TEST_F(SettingsTest, FileValuesWinAndEmptyOrMissingKeysAreWrittenBack) {
  fs::create_directories(file.parent_path());
  // The hand-written file mixes key case, a number with trailing junk (5000abc reads as 5000), an
  // empty value (MinMIPDim falls back to 64), a non-number (LORESX reads as 0), padded text that
  // is trimmed in the value, a comment and a second section.
  write_settings_file(file,
             "; tuned by hand\r\n[settings]\r\ndeflatepdf = 0\r\nSetupSpace=5000abc\r\nMinMIPDim=\r\n"
             "LORESX=junk\r\ndefault_parameters= /silent /o=x \r\n[Other]\r\nKeep=1\r\n");
  q5::sync_settings_file(file, true);
  const auto& p = q5::program_settings;
  EXPECT_EQ(p.DeflatePDF, 0);
  EXPECT_EQ(p.SetupSpace, 5000);
  EXPECT_EQ(p.MinMIPDim, 64);
  EXPECT_EQ(p.LORESX, 0);
  EXPECT_EQ(p.default_parameters, "/silent /o=x");
  // CRLF becomes LF and existing lines keep their text; only the empty MinMIPDim is filled in,
  // keys absent from the file are appended with their defaults before the next section, and
  // [Other] is left untouched.
  EXPECT_EQ(read_file(file),
            "; tuned by hand\n[settings]\ndeflatepdf = 0\nSetupSpace=5000abc\nMinMIPDim=64\nLORESX=junk\n"
            "default_parameters= /silent /o=x \nLCaseNames=1\nroundcoords=0\nPassJPEG=1\nBinImages=1\nFix1pix=1\n"
            "LORESY=480\nMAXPVBITMAP=0\nJobPassword=0\nUpgradeDigests=\n"
            "FontResourcePath=Resource/Font/:/usr/share/fonts/type1/urw-base35/\n"
            "CMapResourcePath=Resource/CMap/:/usr/share/poppler/cMap/\nCIDFontResourcePath=Resource/CIDFont/\n"
            "[Other]\nKeep=1\n");
}

TEST_F(SettingsTest, OverridesApplyForTheRunOnly) {
  q5::sync_settings_file(file, true);
  std::string before = read_file(file);
  // An override is "//Name=value" or "//Name#value". Everything after the first separator is the
  // value, so "/o=a#b" survives whole, and a refused override leaves the earlier value.
  EXPECT_TRUE(q5::apply_setting_override("//DeflatePDF=0"));
  EXPECT_EQ(q5::program_settings.DeflatePDF, 0);
  EXPECT_TRUE(q5::apply_setting_override("//SetupSpace#5000"));
  EXPECT_EQ(q5::program_settings.SetupSpace, 5000);
  EXPECT_FALSE(q5::apply_setting_override("//deflatepdf=1"));  // names are case-sensitive
  EXPECT_FALSE(q5::apply_setting_override("//Deflate=1"));     // and must match in length
  EXPECT_FALSE(q5::apply_setting_override("/DeflatePDF=1"));
  EXPECT_FALSE(q5::apply_setting_override("//DeflatePDF"));
  EXPECT_EQ(q5::program_settings.DeflatePDF, 0);
  EXPECT_TRUE(q5::apply_setting_override("//default_parameters=/o=a#b"));
  EXPECT_EQ(q5::program_settings.default_parameters, "/o=a#b");
  EXPECT_EQ(read_file(file), before);
}

TEST_F(SettingsTest, UnwritableFileLeavesTheDefaults) {
  // A plain file where the folder should be makes the settings file impossible to create; the
  // defaults stay, as SetupSpace keeping 20000 shows.
  fs::path blocked = folder() / "plain-file";
  write_settings_file(blocked, "x");
  q5::sync_settings_file(blocked / "q5.ini", true);
  EXPECT_EQ(q5::program_settings.SetupSpace, 20000);
}

TEST(Settings, LeadingInt) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // From the cases: leading spaces are skipped, an optional sign is taken with the digits after
  // it, reading stops at the first other character, results saturate at the 32-bit limits, and
  // text with no leading digit gives 0, so "0x10" stops at the x.
  const Case cases[] = {{"42", 42},       {"  -7x", -7},          {"+3", 3},       {"abc", 0}, {"", 0},
                        {"12.9", 12},     {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"0x10", 0}};
  for (const Case& c : cases) EXPECT_EQ(q5::leading_int(c.text), c.value) << c.text;
}

TEST(Settings, FileLivesInTheUserConfigFolder) {
  // The old value is saved and restored afterwards, so the change does not leak into other tests
  // in the process.
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
  fs::path path = q5::settings_file_path();
  EXPECT_EQ(path.parent_path(), fs::path("/tmp/xdg-test/Nordquill/Q5"));
  EXPECT_EQ(path.extension(), ".ini");
  if (old)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
