// The interrupt word polled by the execution loop at every step, and its two
// asynchronous sources: Ctrl+C and the heartbeat thread. The word is atomic
// because those sources set bits while the main thread clears others.
#pragma once

#include <atomic>
#include <cstdint>

namespace q5 {

inline constexpr std::uint32_t kInterruptCollect = 1u << 0;    // VM threshold reached
inline constexpr std::uint32_t kInterruptCtrlC = 1u << 1;      // never cleared during a run
inline constexpr std::uint32_t kInterruptHeartbeat = 1u << 2;  // progress report due
inline constexpr std::uint32_t kInterruptCancel = 1u << 3;     // the host has gone: end the run with status 1
inline constexpr std::uint32_t kInterruptStopped = 1u << 4;    // a stop signal came: a second one ends the process
inline constexpr std::uint32_t kInterruptHeld = 1u << 5;       // a stop signal only marks kInterruptStopped

extern std::atomic<std::uint32_t> interrupt_flags;
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "the Ctrl+C handler sets bits");

inline void set_interrupt(std::uint32_t bits) { interrupt_flags.fetch_or(bits, std::memory_order_relaxed); }
inline void clear_interrupt(std::uint32_t bits) { interrupt_flags.fetch_and(~bits, std::memory_order_relaxed); }

// Ctrl+C sets kInterruptCtrlC and kInterruptStopped; a second one restores
// the terminal and ends the process at once with status 255. Installed with
// SA_RESTART, so a blocking read simply goes on after the first. SIGTERM and
// SIGHUP end the run the same way, so that it ends through the normal exit
// (the private temp folder removed) rather than being killed.
void install_ctrl_c_handler();

// The output file being written under a temporary name, which a second
// stop signal removes as it ends the process; nullptr or "" for none. The
// name is copied (up to 4095 bytes; a longer one is not registered).
void set_signal_cleanup_path(const char* path);

// Clears the word for a fresh interpreter, all but a stop signal that came
// (the run still ends) and a hold in force.
void reset_interrupts();

// Whether a stop signal (Ctrl+C, SIGTERM, SIGHUP) came during this run.
inline bool stop_requested() {
  return interrupt_flags.load(std::memory_order_relaxed) & (kInterruptStopped | kInterruptCtrlC);
}

// While one lives, a stop signal does not interrupt: what is being written
// (a page, the end of the output file) is finished first. A stop that came
// before or during the hold is raised again when the hold ends; a second
// signal still ends the process at once.
class INTERRUPT_HOLD {
public:
  INTERRUPT_HOLD();
  ~INTERRUPT_HOLD();
  INTERRUPT_HOLD(const INTERRUPT_HOLD&) = delete;
  INTERRUPT_HOLD& operator=(const INTERRUPT_HOLD&) = delete;

private:
  bool outer_;  // the outermost hold releases
  bool raised_;  // the stop was raised when the hold began
};

// Starts the detached thread that sets kInterruptHeartbeat every 500 ms.
// Called once from main; later calls do nothing.
void start_heartbeat_thread();

}  // namespace q5
