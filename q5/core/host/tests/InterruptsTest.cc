#include "q5/core/host/Interrupts.h"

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
  // Waits for the bit, timing nothing: it comes after one period (half a
  // second); the bound of twenty periods only guards against a hang.
  for (int i = 0; i < 200 && !(q5::interrupt_flags.load() & q5::kInterruptHeartbeat); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(q5::interrupt_flags.load() & q5::kInterruptHeartbeat);
}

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

// A hold keeps a stop from interrupting and raises it when it ends; a
// second signal during the hold still ends the process.
TEST(InterruptsDeathTest, AHeldStopIsRaisedAfterTheHoldAndASecondEndsTheProcess) {
  EXPECT_EXIT(
      {
        q5::install_ctrl_c_handler();
        q5::interrupt_flags.store(0);
        {
          q5::INTERRUPT_HOLD hold;
          std::raise(SIGTERM);
          if (q5::interrupt_flags.load() & q5::kInterruptCtrlC) ::_exit(3);
          if (!q5::stop_requested()) ::_exit(4);
          {
            q5::INTERRUPT_HOLD inner;
          }
          if (q5::interrupt_flags.load() & q5::kInterruptCtrlC) ::_exit(5);
          q5::reset_interrupts();
          if (q5::interrupt_flags.load() & q5::kInterruptCtrlC) ::_exit(6);
        }
        if (!(q5::interrupt_flags.load() & q5::kInterruptCtrlC)) ::_exit(7);
        std::raise(SIGHUP);
        ::_exit(8);
      },
      testing::ExitedWithCode(255), "");
}

}  // namespace
