/*
 * Tests IniFile parsing, lookups, edits that keep the rest of the text, refusal of text that would
 * change the structure, Windows-1252 decoding, and loading and saving files.
 */
#include "q5/core/host/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/TempFolder.h"

namespace {

using q5::IniFile;

TEST(IniFile, ReadsLikeTheProfileFunctions) {
  IniFile ini = IniFile::parse(
      "; comment\r\n"
      "[Other]\r\n"
      "DeflatePDF=7\r\n"
      "  [ settings ]  \r\n"
      "  deflatepdf =  0  \r\n"
      "Quoted=\" a b \"\r\n"
      "Empty=\r\n"
      "junk line\r\n"
      "Eq=a=b\n"
      "[Settings]\n"
      "Late=1\n");
  // Section and key names match regardless of case, with blanks around brackets, names and values
  // trimmed. Surrounding quotes are removed but the blanks inside them are kept. A value is split
  // at the first '=', and the line without '=' is skipped.
  EXPECT_EQ(ini.get("Settings", "DeflatePDF"), "0");
  EXPECT_EQ(ini.get("SETTINGS", "DEFLATEPDF"), "0");
  EXPECT_EQ(ini.get("Other", "DeflatePDF"), "7");
  EXPECT_EQ(ini.get("Settings", "Quoted"), " a b ");
  EXPECT_EQ(ini.get("Settings", "Empty"), "");
  EXPECT_EQ(ini.get("Settings", "Eq"), "a=b");
  EXPECT_EQ(ini.get("Settings", "Missing"), std::nullopt);
  EXPECT_EQ(ini.get("Nowhere", "DeflatePDF"), std::nullopt);
}

TEST(IniFile, SetKeepsEverythingElse) {
  IniFile ini = IniFile::parse("; keep me\n[Settings]\nA=1\nodd line\n\n[Other]\nB=2\n");
  ini.set("settings", "a", "5");
  ini.set("Settings", "C", "3");
  ini.set("New", "D", "4");
  // Setting an existing key also takes the new key spelling ("a=5"). A new key goes after the
  // section's last line before the blank line, and a new section is added at the end after a blank
  // line.
  EXPECT_EQ(ini.text(), "; keep me\n[Settings]\na=5\nodd line\nC=3\n\n[Other]\nB=2\n\n[New]\nD=4\n");
  IniFile empty;
  empty.set("Settings", "X", "");
  EXPECT_EQ(empty.text(), "[Settings]\nX=\n");
}

TEST(IniFile, RefusesTextThatWouldChangeTheStructure) {
  IniFile ini;
  EXPECT_THROW(ini.set("Settings", "K", "a\n[Evil]\nX=1"), std::invalid_argument);
  EXPECT_THROW(ini.set("Settings", "K=1", "v"), std::invalid_argument);
  EXPECT_THROW(ini.set("Set]tings", "K", "v"), std::invalid_argument);
  EXPECT_THROW(ini.set("Settings", "", "v"), std::invalid_argument);
  EXPECT_EQ(ini.text(), "");
}

TEST(IniFile, Windows1252FilesAreDecoded) {
  // Byte 0xE9 is read as a Windows-1252 character and returned as its two-byte UTF-8 form.
  IniFile ini = IniFile::parse("[Settings]\nName=caf\xE9\n");
  EXPECT_EQ(ini.get("Settings", "Name"), "caf\xC3\xA9");
}

TEST(IniFile, LoadAndSave) {
  auto file = platform::PrivateTempFolder() / "ini-test.ini";
  // A missing file loads as empty, and saving into a missing folder returns false.
  EXPECT_EQ(IniFile::load(file).text(), "");
  IniFile ini;
  ini.set("Settings", "K", "v");
  ASSERT_TRUE(ini.save(file));
  EXPECT_EQ(IniFile::load(file).get("Settings", "K"), "v");
  EXPECT_FALSE(ini.save(platform::PrivateTempFolder() / "no-such-folder" / "x.ini"));
}

}  // namespace
