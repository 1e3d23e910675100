/*
 * Checks the folder helpers against the running test binary and the environment, with EnvGuard
 * restoring any variable a test changes. The temporary-folder cases run part of the work in a
 * fresh process of this same binary. That process writes its folder's path to a report file, and
 * the parent then checks that the folder has gone.
 */
#include "platform/Folders.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/tests/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Sets one environment variable, or unsets it for a null value, for the guard's lifetime. The
// destructor puts back the earlier value, or unsets the variable again if it had none.
struct EnvGuard {
  EnvGuard(const char* name, const char* value) : name(name) {
    if (const char* old = std::getenv(name)) saved = old, had = true;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~EnvGuard() {
    if (had) setenv(name, saved.c_str(), 1); else unsetenv(name);
  }
  const char* name;
  std::string saved;
  bool had = false;
};

}  // namespace

TEST(Folders, ProgramFolderIsTheExecutablesFolder) {
  fs::path exe = platform::ProgramPath();
  // Holds only when the suite binary is named platform_tests.
  EXPECT_EQ(exe.filename(), "platform_tests");
  EXPECT_TRUE(fs::is_regular_file(exe));
  EXPECT_EQ(platform::ProgramFolder(), exe.parent_path());
}

TEST(Folders, XdgVariablesAndTheirDefaults) {
  EnvGuard home("HOME", "/home/someone");
  {
    EnvGuard cfg("XDG_CONFIG_HOME", "/cfg");
    EnvGuard data("XDG_DATA_HOME", "/data");
    EXPECT_EQ(platform::UserConfigFolder(), fs::path("/cfg/Nordquill/Tessel"));
    EXPECT_EQ(platform::UserDataFolder(), fs::path("/data/Nordquill/Tessel"));
  }
  {
    EnvGuard cfg("XDG_CONFIG_HOME", "relative/cfg");  // not absolute: ignored
    EnvGuard data("XDG_DATA_HOME", nullptr);
    // The inner guards of the first block have restored both variables by now, so these defaults
    // are built from the HOME that the outer guard pinned.
    EXPECT_EQ(platform::UserConfigFolder(), fs::path("/home/someone/.config/Nordquill/Tessel"));
    EXPECT_EQ(platform::UserDataFolder(), fs::path("/home/someone/.local/share/Nordquill/Tessel"));
  }
}

TEST(Folders, EnsureFolderMakesParents) {
  fs::path base = platform::PrivateTempFolder() / "ensure";
  platform::EnsureFolder(base / "a" / "b");
  EXPECT_TRUE(fs::is_directory(base / "a" / "b"));
  platform::EnsureFolder(base / "a" / "b");  // already there
  std::ofstream(base / "file") << "x";
  // A regular file in the middle of the path cannot become a folder, so EnsureFolder throws
  // instead of returning quietly.
  EXPECT_THROW(platform::EnsureFolder(base / "file" / "sub"), fs::filesystem_error);
}

TEST(TempFolder, PrivateAndUniqueFiles) {
  const fs::path& dir = platform::PrivateTempFolder();
  // Comparing addresses shows that every call returns the same path object.
  EXPECT_EQ(&dir, &platform::PrivateTempFolder());
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::path a = platform::MakeTempFile("q5par.", ".tmp");
  fs::path b = platform::MakeTempFile("q5par.", ".tmp");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), dir);
  EXPECT_TRUE(a.filename().string().starts_with("q5par."));
  EXPECT_EQ(a.extension(), ".tmp");
}

// Run by the next test in a fresh process of this same binary.
TEST(TempFolder, ChildMakesFolderAndExits) {
  const char* out = std::getenv("TEMPFOLDER_CHILD_OUT");
  if (!out) GTEST_SKIP() << "helper of RemovedWhenTheProcessExits";
  // The extra file makes the folder non-empty, so its removal at exit has to take the contents
  // too.
  std::ofstream(platform::PrivateTempFolder() / "left-over") << "data";
  std::ofstream(out) << platform::PrivateTempFolder().string();
  if (fork() == 0) std::exit(0);  // a forked child's exit must not remove the parent's folder
  wait(nullptr);
  ASSERT_TRUE(fs::is_directory(platform::PrivateTempFolder()));
}

TEST(TempFolder, RemovedWhenTheProcessExits) {
  fs::path report = platform::MakeTempFile("child-report.", ".txt");
  std::string cmd = std::string(tessel::test_support::kRunOwnCase) + "TEMPFOLDER_CHILD_OUT='" + report.string() + "' '" + platform::ProgramPath().string() +
                    "' --gtest_filter=TempFolder.ChildMakesFolderAndExits >/dev/null";
  // The child's output is discarded. A zero status means the helper case passed, including its
  // check that the folder outlived the forked grandchild's exit.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string childFolder;
  std::getline(std::ifstream(report), childFolder);
  ASSERT_FALSE(childFolder.empty());
  // The child got a folder of its own, and after it ended that folder no longer exists.
  EXPECT_NE(fs::path(childFolder), platform::PrivateTempFolder());
  EXPECT_FALSE(fs::exists(childFolder));
}
