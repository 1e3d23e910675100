/*
 * Tests the path helpers: taking the last component, making an absolute path with an optional
 * extension, and refusing names longer than `kMaxPathLength`.
 */
#include "q5/core/files/PathNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(PathNames, FileName) {
  EXPECT_EQ(q5::path_file_name("/a/b/c.ps"), "c.ps");
  EXPECT_EQ(q5::path_file_name("c.ps"), "c.ps");
  // A trailing slash leaves an empty last component, so the file name is empty.
  EXPECT_EQ(q5::path_file_name("/a/b/"), "");
}

TEST(PathNames, FullPathWithExtension) {
  struct Case {
    const char* name;
    const char* extension;
    bool replace;
    const char* expected;
  };
  const Case cases[] = {
      {"/tmp/job", ".ps", false, "/tmp/job.ps"},
      {"/tmp/job.eps", ".ps", false, "/tmp/job.eps"},
      {"/tmp/job.eps", ".VM", true, "/tmp/job.VM"},
      {"/tmp/job.eps", "", true, "/tmp/job"},
      {"/tmp/job.tar.gz", ".ini", true, "/tmp/job.tar.ini"},
      // Only the last component's dot counts.
      {"/tmp/dir.d/job", ".ini", true, "/tmp/dir.d/job.ini"},
      {"/tmp/a/../b/./job", "", false, "/tmp/b/job"},
  };
  // With `replace` false an existing extension is kept. With `replace` true only the last one is
  // swapped, and an empty extension strips it. `.` and `..` are resolved in the result.
  for (const Case& c : cases) EXPECT_EQ(q5::make_full_path(c.name, c.extension, c.replace), c.expected) << c.name;

  // A relative name is made absolute against the current working directory.
  EXPECT_EQ(q5::make_full_path("job.ps", "", false), (fs::current_path() / "job.ps").string());
}

TEST(PathNames, OverLongNamesAreRefused) {
  std::string name = "/tmp/" + std::string(q5::kMaxPathLength, 'x');
  EXPECT_THROW(q5::make_full_path(name, "", false), q5::PathTooLong);
  // "/" plus (kMaxPathLength - 4) characters plus ".ps" is exactly kMaxPathLength long and is
  // accepted. ".pss" makes it one longer and throws, so the limit is inclusive.
  std::string just_fits = "/" + std::string(q5::kMaxPathLength - 4, 'x');
  EXPECT_NO_THROW(q5::make_full_path(just_fits, ".ps", false));
  EXPECT_THROW(q5::make_full_path(just_fits, ".pss", false), q5::PathTooLong);
}

}  // namespace
