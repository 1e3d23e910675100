/*
 * Checks small shared helpers. These are the union of empty rectangles, path strings with either
 * backslash or slash separators, directory creation and existence checks, the working folders
 * derived from XDG_DATA_HOME, and the unique id counter. The folder cases use a private temp
 * folder. The id case resets the shared counter first, so its numbers do not depend on earlier
 * ids.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/TempFolder.h"
#include "tessel/model/DRect.h"
#include "tessel/model/PathUtils.h"
#include "tessel/model/UniqueIds.h"

namespace fs = std::filesystem;

namespace tessel {
namespace {

// An empty rectangle must not act as a point at 0,0: a union with it neither grows a negative
// rectangle toward the origin nor changes anything.
TEST(DRect, EmptyUnionWorksAtNegativeCoordinates) {
  DRect r = DRect::Empty();
  EXPECT_TRUE(r.IsEmpty());
  r.Union({-30, -20, -10, -5});
  EXPECT_EQ(r, (DRect{-30, -20, -10, -5}));
  r.Union(DRect::Empty());
  EXPECT_EQ(r, (DRect{-30, -20, -10, -5}));
  r.Union({0, 0, 5, 5});
  EXPECT_EQ(r, (DRect{-30, -20, 5, 5}));
}

// A drive root "C:\" and a lone "/" keep their separator, but a lone "\" becomes empty. Adding
// uses the separator the path already has, and an empty path gets "/".
TEST(PathUtils, RemoveAndAddTrailingBackslash) {
  const std::pair<const char*, const char*> remove[] = {
      {"C:\\", "C:\\"}, {"C:\\jobs\\", "C:\\jobs"}, {"\\", ""}, {"", ""}, {"/", "/"}, {"/tmp/x/", "/tmp/x"}, {"a", "a"}};
  for (auto [in, out] : remove) EXPECT_EQ(RemoveTrailingBackslash(in), out) << in;
  const std::pair<const char*, const char*> add[] = {
      {"", "/"}, {"/tmp", "/tmp/"}, {"/tmp/", "/tmp/"}, {"C:\\jobs", "C:\\jobs\\"}, {"C:\\jobs\\", "C:\\jobs\\"}};
  for (auto [in, out] : add) EXPECT_EQ(AddTrailingBackslash(in), out) << in;
}

// Parts are chosen by or-ed flags and joined in drive, folder, name, extension order, and 0 gives
// an empty string. The extension starts at the last dot, so the name keeps "book.final".
TEST(PathUtils, SplitPath) {
  const char* unc = "\\\\server\\share\\jobs\\2024\\book.final.pdf";
  EXPECT_EQ(SplitPath(unc, kPathDrive), "\\\\server\\share");
  EXPECT_EQ(SplitPath(unc, kPathFolder | kPathName), "\\jobs\\2024\\book.final");
  EXPECT_EQ(SplitPath(unc, kPathExtension), ".pdf");
  EXPECT_EQ(SplitPath(unc, 0), "");
  EXPECT_EQ(SplitPath("C:\\a\\b.tsl", kPathDrive | kPathFolder), "C:\\a\\");
  EXPECT_EQ(SplitPath("/home/u/doc.tsl", kPathFolder), "/home/u/");
  EXPECT_EQ(SplitPath("/home/u/doc.tsl", kPathName | kPathExtension), "doc.tsl");
  // A share without a following backslash is no drive.
  EXPECT_EQ(SplitPath("\\\\server\\share", kPathDrive), "");
  EXPECT_EQ(SplitPath("\\\\server\\share", kPathFolder), "\\\\server\\");
}

// A separator in the folder's own style is added only when missing. StoredFileName keeps what
// follows the last separator or a drive colon.
TEST(PathUtils, JoinPathAndStoredFileName) {
  EXPECT_EQ(JoinPath("/jobs", "a.pdf"), "/jobs/a.pdf");
  EXPECT_EQ(JoinPath("/jobs/", "a.pdf"), "/jobs/a.pdf");
  EXPECT_EQ(JoinPath("C:\\jobs", "a.pdf"), "C:\\jobs\\a.pdf");
  EXPECT_EQ(JoinPath("C:\\jobs\\", "a.pdf"), "C:\\jobs\\a.pdf");
  EXPECT_EQ(StoredFileName("C:\\jobs\\x\\a.pdf"), "a.pdf");
  EXPECT_EQ(StoredFileName("C:a.pdf"), "a.pdf");
  EXPECT_EQ(StoredFileName("/home/u/a.pdf"), "a.pdf");
  EXPECT_EQ(StoredFileName("a.pdf"), "a.pdf");
}

// A trailing slash is accepted, levels that already exist count as success, and FileExists also
// holds for a directory.
TEST(PathUtils, CreateDirectoryTreeAndExistence) {
  const fs::path base = platform::PrivateTempFolder() / "tree";
  fs::create_directories(base / "one");
  const std::string deep = (base / "one" / "two" / "three").string() + "/";
  EXPECT_FALSE(DirectoryExists(deep));
  EXPECT_TRUE(CreateDirectoryTree(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(CreateDirectoryTree(deep));  // all exist already
  EXPECT_TRUE(FileExists((base / "one").string()));
  EXPECT_FALSE(FileExists((base / "none").string()));
  // A file in the way makes the tree impossible.
  std::FILE* f = std::fopen((base / "file").c_str(), "w");
  std::fclose(f);
  EXPECT_FALSE(CreateDirectoryTree((base / "file" / "sub").string()));
  EXPECT_FALSE(DirectoryExists((base / "file").string()));
}

// Scripts and presets folders are created on request below XDG_DATA_HOME; the temp and program
// folders still exist once it is unset.
TEST(PathUtils, WorkingFoldersAreCreatedInTheUserDataFolder) {
  const fs::path home = platform::PrivateTempFolder() / "xdg-data";
  fs::create_directories(home);
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  EXPECT_EQ(GetMarksFolder(), home / "Nordquill" / "Tessel" / "Marks");
  EXPECT_TRUE(fs::is_directory(GetDefaultScriptsFolder()));
  EXPECT_EQ(GetSystemScriptsFolder(), home / "Nordquill" / "Tessel" / "Scripts" / "System");
  EXPECT_TRUE(fs::is_directory(GetPresetsFolder()));
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_TRUE(fs::is_directory(GetTempFolder()));
  EXPECT_TRUE(fs::is_directory(GetProgramFolder()));
}

TEST(UniqueIds, StartAtOneAndNeverZero) {
  // Reset restarts the counter, so the next id is 1 again.
  ResetUniqueIds();
  EXPECT_EQ(NextUniqueId(), 1u);
  EXPECT_EQ(NextUniqueId(), 2u);
  ResetUniqueIds();
  EXPECT_EQ(NextUniqueId(), 1u);
}

}  // namespace
}  // namespace tessel
