/*
 * Tests the interrupt flags: the heartbeat thread must set its bit within about five seconds of
 * polling, and the Ctrl-C handler must set its bit on the first SIGINT and end the process with
 * status 255 on the second.
 */
#include "q5/core/Interrupts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

TEST(Interrupts, HeartbeatSetsItsBit) {
  q5::clear_interrupt(q5::kInterruptHeartbeat);
  q5::start_heartbeat_thread();
  q5::start_heartbeat_thread();
  // Waits without timing anything: the bit must come within a few periods.
  for (int i = 0; i < 100 && !(q5::interrupt_flags.load() & q5::kInterruptHeartbeat); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(q5::interrupt_flags.load() & q5::kInterruptHeartbeat);
}

// Exit 3 means the first SIGINT set no bit; exit 4 means the second SIGINT returned.
TEST(InterruptsDeathTest, FirstCtrlCSetsTheBitSecondExits255) {
  EXPECT_EXIT(
      {
        q5::install_ctrl_c_handler();
        q5::clear_interrupt(q5::kInterruptCtrlC);
        std::raise(SIGINT);
        if (!(q5::interrupt_flags.load() & q5::kInterruptCtrlC)) ::_exit(3);
        std::raise(SIGINT);
        ::_exit(4);
      },
      testing::ExitedWithCode(255), "");
}

}  // namespace
