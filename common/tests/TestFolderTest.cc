#include "common/tests/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/TempFolder.h"

namespace fs = std::filesystem;
using tessel::test_support::FolderTest;
using tessel::test_support::TestFolder;

namespace {

class TestFolderFixture : public FolderTest {};

TEST_F(TestFolderFixture, IsTheTestsOwnAndEmpty) {
  EXPECT_EQ(folder(), platform::PrivateTempFolder() / "TestFolderFixture-IsTheTestsOwnAndEmpty");
  ASSERT_TRUE(fs::is_directory(folder()));
  EXPECT_TRUE(fs::is_empty(folder()));
}

TEST(TestFolder, IsEmptiedWhenMadeAndRemovedAfterAPassingTest) {
  fs::path path;
  {
    TestFolder first;
    path = first.path();
    fs::create_directories(path / "sub");
    std::ofstream(path / "sub" / "left.txt") << "from an earlier run";
    TestFolder again;  // the same test's folder, as a rerun of the test finds it
    EXPECT_EQ(again.path(), path);
    EXPECT_TRUE(fs::is_empty(path));
  }
  EXPECT_FALSE(fs::exists(path));
}

class TestFolderNames : public FolderTest, public ::testing::WithParamInterface<int> {};

TEST_P(TestFolderNames, OfAParameterisedTestIsOneFolder) {
  EXPECT_EQ(folder(), platform::PrivateTempFolder() / ("Numbers-TestFolderNames-OfAParameterisedTestIsOneFolder-" +
                                                      std::to_string(GetParam())));
  EXPECT_TRUE(fs::is_directory(folder()));
}

INSTANTIATE_TEST_SUITE_P(Numbers, TestFolderNames, ::testing::Values(0, 1));

// A failed test's folder stays. The test runs itself again as a child with
// TESSEL_TEST_FOLDER_CHILD set: the child fails on purpose and prints what
// became of a folder given up after the failure, before its program ends
// (which removes the whole private folder).
TEST(TestFolder, IsKeptAfterAFailedTest) {
  if (std::getenv("TESSEL_TEST_FOLDER_CHILD") != nullptr) {
    ADD_FAILURE() << "the failure that keeps the folder (expected, in the child run)";
    fs::path path;
    {
      TestFolder folder;
      path = folder.path();
      std::ofstream(path / "look.txt") << "kept";
    }
    std::printf("\n[folder %s]\n", fs::exists(path / "look.txt") ? "kept" : "removed");
    return;
  }
  const std::string command = std::string(tessel::test_support::kRunOwnCase) + "TESSEL_TEST_FOLDER_CHILD=1 " + fs::read_symlink("/proc/self/exe").string() +
                              " --gtest_filter=TestFolder.IsKeptAfterAFailedTest 2>&1";
  FILE* child = ::popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, child)) > 0;) output.append(buffer, n);
  const int status = ::pclose(child);
  EXPECT_NE(output.find("[folder kept]"), std::string::npos) << output;
  EXPECT_NE(status, 0) << "the child's test was to fail\n" << output;
}

}  // namespace
