// A file listed for fault removal goes when the process dies of a fault,
// whether the fault signal ends it or (in a sanitizer build) the
// sanitizer's report does; a file that was never listed, or was unlisted,
// stays. Each fault happens in a child of the test.
#include "platform/FaultCleanup.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/tests/TestFolder.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FAULT_TEST_SANITIZED 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define FAULT_TEST_SANITIZED 1
#endif

namespace {

namespace fs = std::filesystem;

struct FaultCleanupTest : tessel::test_support::FolderTest {
  // Runs `fault` in a child that has listed `listed` and listed and then
  // unlisted `unlisted`; whether the child died other than by exit(0).
  template <class FAULT>
  bool child_faults(const fs::path& listed, const fs::path& unlisted, FAULT fault) {
    std::ofstream(listed) << "half";
    std::ofstream(unlisted) << "whole";
    const pid_t pid = ::fork();
    if (pid == 0) {
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      platform::FaultRemoval kept(listed.string());
      platform::FaultRemoval dropped(unlisted.string());
      dropped.Release();
      fault();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
};

TEST_F(FaultCleanupTest, AFaultSignalRemovesTheListedFileOnly) {
  const fs::path listed = folder() / "$listed$.$$$", unlisted = folder() / "kept.pdf";
  EXPECT_TRUE(child_faults(listed, unlisted, [] { *static_cast<volatile int*>(nullptr) = 1; }));
  EXPECT_FALSE(fs::exists(listed));
  EXPECT_TRUE(fs::exists(unlisted));
}

#ifdef FAULT_TEST_SANITIZED
// The sanitizer reports a use after free and ends the process itself,
// with no signal the handler would see.
TEST_F(FaultCleanupTest, ASanitizerReportRemovesTheListedFileOnly) {
  const fs::path listed = folder() / "$listed$.$$$", unlisted = folder() / "kept.pdf";
  EXPECT_TRUE(child_faults(listed, unlisted, [] {
    int* volatile freed = new int(1);
    delete freed;
    std::exit(*freed);
  }));
  EXPECT_FALSE(fs::exists(listed));
  EXPECT_TRUE(fs::exists(unlisted));
}
#endif

}  // namespace
