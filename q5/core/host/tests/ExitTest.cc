/*
 * Tests how run_protected ends a run. A returned value, exit_with_status and fatal_exit each give
 * a status, and exceptions become messages with status 1. Also covers that the shutdown handler
 * runs once, that raise_exit_status keeps the first error, and that exit_with_status outside
 * run_protected ends the process.
 */
#include "q5/core/host/Exit.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace {

struct ExitTest : testing::Test {
  void TearDown() override { q5::exit_status = 0; }

  int run(const std::function<int()>& body) {
    testing::internal::CaptureStderr();
    int status = q5::run_protected(body);
    err = testing::internal::GetCapturedStderr();
    return status;
  }
  std::string err;
};

TEST_F(ExitTest, HowARunEnds) {
  EXPECT_EQ(run([] { return 0; }), 0);
  EXPECT_EQ(run([] { return 3; }), 3);
  EXPECT_EQ(run([]() -> int { q5::exit_with_status(255); }), 255);
  EXPECT_EQ(q5::exit_status, 255);
  EXPECT_EQ(run([]() -> int { q5::fatal_exit("Broken\n"); }), 1);
  EXPECT_EQ(err, "Broken\n");
  // bad_alloc prints "Out of memory"; other exceptions print "Fatal: " followed by what().
  EXPECT_EQ(run([]() -> int { throw std::bad_alloc(); }), 1);
  EXPECT_EQ(err, "Out of memory\n");
  EXPECT_EQ(run([]() -> int { throw std::runtime_error("odd"); }), 1);
  EXPECT_EQ(err, "Fatal: odd\n");
}

TEST_F(ExitTest, FatalExitShutsDownOnce) {
  // Static, so the captureless handler can count its calls.
  static int shutdowns = 0;
  q5::set_shutdown_handler([] {
    ++shutdowns;
    // fatal_exit inside the handler does not call the handler again: one shutdown, and only
    // "again\n" is printed, since the first message is empty.
    q5::fatal_exit("again\n");  // a failure while shutting down still ends the run
  });
  EXPECT_EQ(run([]() -> int { q5::fatal_exit(""); }), 1);
  EXPECT_EQ(shutdowns, 1);
  EXPECT_EQ(err, "again\n");
}

TEST_F(ExitTest, FirstErrorStatusStays) {
  q5::exit_status = 0;
  // The first nonzero status stays; the later 10 does not replace 1.
  q5::raise_exit_status(1);
  q5::raise_exit_status(10);
  EXPECT_EQ(q5::exit_status, 1);
}

TEST(ExitDeathTest, WithoutAFrameTheProcessExits) {
  EXPECT_EXIT(q5::exit_with_status(7), testing::ExitedWithCode(7), "");
}

}  // namespace
