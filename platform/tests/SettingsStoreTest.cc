/*
 * Exercises the text settings file behind SettingsStore in five areas. Values are kept by key and
 * name along with their type, and each change replaces the file whole. Instances sharing a file
 * merge each other's changes, damaged lines are tolerated, and the store falls back to memory when
 * the file cannot be used. Each test starts from a folder under the private temporary folder,
 * which FreshFile empties first.
 */
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/TempFolder.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr const char* kKey = "Software\\Nordquill\\Tessel";

// Removes any folder left by an earlier run and returns the file path inside it. The folder itself
// is not created, so the store's writes have to make it.
fs::path FreshFile(const char* name) {
  const fs::path folder = PrivateTempFolder() / "settings" / name;
  fs::remove_all(folder);
  return folder / "settings.conf";
}

std::string ReadStoreFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SettingsStore, ValuesSurviveARestartWithTheirTypes) {
  const fs::path file = FreshFile("restart");
  {
    SettingsStore store(file);
    EXPECT_TRUE(store.WriteDword(kKey, "LayoutDefaultRotation", 3));
    EXPECT_TRUE(store.WriteString(kKey, "DefaultLayoutWidth", "1000.00"));
    // Quotes, a backslash, a line break and UTF-8 bytes in names and strings must survive escaping
    // into the file and back.
    EXPECT_TRUE(store.WriteString(kKey, "Odd \"name\"", "line\nbreak \\ \"q\" \xc3\xa9"));
    // The largest 32-bit value checks that a dword is stored unsigned without loss.
    EXPECT_TRUE(store.WriteDword("Other\\Key", "Max", 0xFFFFFFFFu));
  }
  SettingsStore store(file);
  EXPECT_EQ(store.ReadDword(kKey, "LayoutDefaultRotation"), 3u);
  EXPECT_EQ(store.ReadString(kKey, "DefaultLayoutWidth"), "1000.00");
  EXPECT_EQ(store.ReadString(kKey, "Odd \"name\""), "line\nbreak \\ \"q\" \xc3\xa9");
  EXPECT_EQ(store.ReadDword("Other\\Key", "Max"), 0xFFFFFFFFu);
  // The other type, another key or another name reads as missing.
  EXPECT_EQ(store.ReadString(kKey, "LayoutDefaultRotation"), std::nullopt);
  EXPECT_EQ(store.ReadDword(kKey, "DefaultLayoutWidth"), std::nullopt);
  EXPECT_EQ(store.ReadDword("Other\\Key", "LayoutDefaultRotation"), std::nullopt);
  // Names are matched case-sensitively.
  EXPECT_EQ(store.ReadDword(kKey, "layoutdefaultrotation"), std::nullopt);
  // A key is written as a bracketed header, and each string as a line of quoted name, =sz: and
  // quoted value.
  EXPECT_NE(ReadStoreFile(file).find("[Software\\Nordquill\\Tessel]\n\"DefaultLayoutWidth\"=sz:\"1000.00\"\n"),
            std::string::npos);
}

TEST(SettingsStore, EveryChangeReplacesTheFileWhole) {
  const fs::path file = FreshFile("atomic");
  SettingsStore store(file);
  ASSERT_TRUE(store.WriteDword(kKey, "A", 1));
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  ASSERT_TRUE(store.WriteDword(kKey, "B", 2));
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old one
  // No temporary file is left beside the store; only the file and its lock may exist.
  for (const auto& e : fs::directory_iterator(file.parent_path())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "settings.conf" || name == "settings.conf.lock") << name;
  }
  EXPECT_TRUE(store.DeleteValue(kKey, "A"));
  // Deleting a value that is no longer there reports false.
  EXPECT_FALSE(store.DeleteValue(kKey, "A"));
  // Fresh instances read the file, which shows that the delete and the earlier write were both
  // saved.
  EXPECT_EQ(SettingsStore(file).ReadDword(kKey, "A"), std::nullopt);
  EXPECT_EQ(SettingsStore(file).ReadDword(kKey, "B"), 2u);
}

TEST(SettingsStore, TwoProgramsKeepEachOthersChanges) {
  const fs::path file = FreshFile("two");
  SettingsStore first(file);
  SettingsStore second(file);
  ASSERT_TRUE(first.WriteDword(kKey, "A", 1));
  ASSERT_TRUE(second.WriteDword(kKey, "B", 2));
  EXPECT_EQ(first.ReadDword(kKey, "B"), 2u);  // seen without a restart
  // first's memory predates B, yet its write must not drop B from the file.
  ASSERT_TRUE(first.WriteDword(kKey, "C", 3));
  SettingsStore third(file);
  EXPECT_EQ(third.ReadDword(kKey, "A"), 1u);
  EXPECT_EQ(third.ReadDword(kKey, "B"), 2u);
  EXPECT_EQ(third.ReadDword(kKey, "C"), 3u);
}

TEST(SettingsStore, DamagedLinesLoseOnlyTheirValue) {
  const fs::path file = FreshFile("damaged");
  fs::create_directories(file.parent_path());
  // CRLF endings, a comment, a value before any key header and a last line without a newline are
  // mixed in, with one fault per damaged line.
  std::ofstream(file, std::ios::binary) << "; comment\r\n"
                                           "\"Orphan\"=dword:1\r\n"
                                           "[Software\\Nordquill\\Tessel]\r\n"
                                           "\"Good\"=dword:7\r\n"
                                           "\"Neg\"=dword:-1\r\n"
                                           "\"Big\"=dword:4294967296\r\n"
                                           "\"Open=sz:\"x\"\r\n"
                                           "\"Text\"=sz:\"a\\qb\"\r\n"
                                           "\"Trail\"=sz:\"a\" junk\r\n"
                                           "\"Unknown\"=binary:00\r\n"
                                           "[Broken\r\n"
                                           "\"Lost\"=dword:2\r\n"
                                           "[Software\\Nordquill\\Tessel]\r\n"
                                           "\"Last\"=sz:\"ok\"";
  SettingsStore store(file);
  EXPECT_EQ(store.ReadDword(kKey, "Good"), 7u);
  EXPECT_EQ(store.ReadString(kKey, "Last"), "ok");
  // Each of these is lost. Orphan has no key; Neg and Big fall outside a 32-bit dword; Open and
  // Trail break the quoting. Text has an unknown escape and Unknown an unknown type. Lost sits
  // under the broken header and does not join the key before it.
  for (const char* name : {"Orphan", "Neg", "Big", "Open", "Text", "Trail", "Unknown", "Lost"}) {
    EXPECT_EQ(store.ReadDword(kKey, name), std::nullopt) << name;
    EXPECT_EQ(store.ReadString(kKey, name), std::nullopt) << name;
  }
  // Serializing what was parsed and parsing it again gives the same content, so a rewrite keeps
  // the good values and none of the damaged ones.
  EXPECT_EQ(SettingsStore::Parse(SettingsStore::Serialize(SettingsStore::Parse(ReadStoreFile(file)))),
            SettingsStore::Parse(ReadStoreFile(file)));
}

TEST(SettingsStore, UnusableFolderOrKeyKeepsValuesInMemoryOnly) {
  const fs::path blocker = FreshFile("blocked").parent_path();
  fs::create_directories(blocker.parent_path());
  // A regular file in place of the folder makes saving fail, yet the value is still kept in
  // memory.
  std::ofstream(blocker) << "a file where the folder should be";
  SettingsStore store(blocker / "settings.conf");
  EXPECT_FALSE(store.WriteDword(kKey, "A", 1));
  EXPECT_EQ(store.ReadDword(kKey, "A"), 1u);
  // A key containing a closing bracket is refused outright, as is a key with a line break.
  EXPECT_FALSE(store.WriteDword("Bad]Key", "A", 1));
  EXPECT_FALSE(SettingsStore::ValidKey("Line\nBreak"));

  // A pipe where the file should be is not read (it would block).
  const fs::path pipe = FreshFile("pipe");
  fs::create_directories(pipe.parent_path());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  SettingsStore piped(pipe);
  // The read simply finds nothing.
  EXPECT_EQ(piped.ReadDword(kKey, "A"), std::nullopt);

  // An empty path makes a memory-only store, whose writes report success.
  SettingsStore memory{fs::path()};
  EXPECT_TRUE(memory.WriteString(kKey, "S", "x"));
  EXPECT_EQ(memory.ReadString(kKey, "S"), "x");
}

}  // namespace
}  // namespace platform
