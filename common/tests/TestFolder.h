// A folder of the running test's own in the process's private temporary
// folder, for the files a test writes and the programs it runs read:
//   class JobTest : public tessel::test_support::FolderTest { ... };
//   write_file(folder() / "job.ps", ...);
// It is named after the test ("<suite>-<test>"), emptied and made before
// the test and removed after it, unless the test failed: then it is kept
// for a look until the test program ends (the private folder goes with the
// program). A fixture that derives from another fixture holds a TestFolder
// instead.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/TempFolder.h"

// Not tessel::testing: test sources are compiled together in batches, and
// that name would hide ::testing from the tessel tests that write testing::.
namespace tessel::test_support {

// Starts a shell command that runs this test program again for one of its
// cases: without the sharding variables, which would hand that case to
// another shard of a sharded run and leave the command with no test to run.
inline constexpr const char* kRunOwnCase = "env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS ";

// "<suite>-<test>" of the running test; the '/' of a parameterised test's
// names becomes '-', so that the folder is a single one.
inline std::string test_folder_name() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  std::replace(name.begin(), name.end(), '/', '-');
  return name;
}

// The running test's folder, empty from construction (a test's fixture is
// made when the test starts) to destruction, which removes it unless the
// test has failed.
class TestFolder {
 public:
  TestFolder() : path_(platform::PrivateTempFolder() / test_folder_name()) {
    std::filesystem::remove_all(path_);  // left by an earlier failed run of the same test
    std::filesystem::create_directories(path_);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  ~TestFolder() {
    if (::testing::Test::HasFailure()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A fixture with the running test's folder. The folder is made with the
// fixture, before the members of a derived fixture, so they may name files
// in it.
class FolderTest : public ::testing::Test {
 protected:
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  TestFolder folder_;
};

}  // namespace tessel::test_support
