/*
 * Ctrl+C handling is a lock-free state machine on interrupt_flags. The first signal marks a stop,
 * and also kInterruptCtrlC unless a hold is in force. When a stop is already marked, the handler
 * removes the registered temporary file, restores the terminal and exits. INTERRUPT_HOLD and
 * reset_interrupts change the same bits from the main thread, and the heartbeat thread only ORs
 * its own bit in.
 */
#include "q5/core/host/Interrupts.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "q5/core/host/Terminal.h"

namespace q5 {

std::atomic<std::uint32_t> interrupt_flags{0};

namespace {

// The handler reads the name while the main thread may be changing it:
// the flag says which of the two buffers is whole.
char cleanup_paths[2][4096];
std::atomic<int> cleanup_current{-1};

extern "C" void ctrl_c_handler(int) {
  std::uint32_t was = interrupt_flags.load();
  for (;;) {
    if (was & (kInterruptStopped | kInterruptCtrlC)) {
      if (const int i = cleanup_current.load(); i >= 0) ::unlink(cleanup_paths[i]);
      restore_terminal_from_signal();
      ::_exit(255);
    }
    const std::uint32_t now = was | kInterruptStopped | ((was & kInterruptHeld) ? 0 : kInterruptCtrlC);
    // When another thread changed the word since it was read, the exchange fails and reloads was,
    // so the decision is made again; a second signal arriving meanwhile is still seen.
    if (interrupt_flags.compare_exchange_weak(was, now)) return;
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

void set_signal_cleanup_path(const char* path) {
  const std::size_t n = path ? std::strlen(path) : 0;
  if (n == 0 || n >= sizeof cleanup_paths[0]) {
    cleanup_current.store(-1);
    return;
  }
  // Copies into the buffer the handler is not pointed at, and only then publishes its index, so
  // the handler never sees a half-written name; successive calls alternate between the two
  // buffers.
  const int next = cleanup_current.load() == 0 ? 1 : 0;
  std::memcpy(cleanup_paths[next], path, n + 1);
  cleanup_current.store(next);
}

void reset_interrupts() {
  const std::uint32_t was = interrupt_flags.fetch_and(kInterruptStopped | kInterruptHeld);
  if ((was & kInterruptStopped) && !(was & kInterruptHeld)) set_interrupt(kInterruptCtrlC);
}

INTERRUPT_HOLD::INTERRUPT_HOLD() {
  const std::uint32_t was = interrupt_flags.fetch_or(kInterruptHeld);
  outer_ = !(was & kInterruptHeld);
  // Remembers a Ctrl+C already pending, so that clearing it on the next line does not lose it; the
  // destructor raises it again.
  raised_ = was & kInterruptCtrlC;
  if (outer_) clear_interrupt(kInterruptCtrlC);
}

INTERRUPT_HOLD::~INTERRUPT_HOLD() {
  if (!outer_) return;
  // A signal between the two steps finds neither bit held and raises the
  // stop itself.
  const std::uint32_t was = interrupt_flags.fetch_and(~kInterruptHeld);
  if (raised_ || (was & kInterruptStopped)) set_interrupt(kInterruptCtrlC);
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
