/*
 * Installs one handler for SIGINT, SIGTERM and SIGHUP that records a Ctrl+C flag in
 * interrupt_flags. It also starts at most one detached thread that raises a heartbeat flag every
 * 500 ms.
 */
#include "q5/core/Interrupts.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "q5/core/Terminal.h"

namespace q5 {

std::atomic<std::uint32_t> interrupt_flags{0};

namespace {

extern "C" void ctrl_c_handler(int) {
  // The first signal only sets the flag. A second one, arriving while the flag is still set,
  // restores the terminal and ends the process with status 255.
  if (interrupt_flags.fetch_or(kInterruptCtrlC) & kInterruptCtrlC) {
    restore_terminal_from_signal();
    ::_exit(255);
  }
}

}  // namespace

void install_ctrl_c_handler() {
  struct sigaction action = {};
  action.sa_handler = ctrl_c_handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void start_heartbeat_thread() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return;
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      set_interrupt(kInterruptHeartbeat);
    }
  }).detach();
}

}  // namespace q5
