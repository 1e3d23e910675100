// Fuzz input run as a PostScript program on a fresh interpreter, with a time
// limit: a watchdog thread sets the Ctrl+C bit once the run's deadline has
// passed, as the user would, so endless loops end in an interrupt.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <thread>

#include "q5/core/host/Console.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Vm.h"

namespace q5_fuzz {

// Programs longer than this are not run (they add nothing but time).
constexpr std::size_t kMaxProgramSize = 65535;

inline std::atomic<std::int64_t>& run_deadline() {
  static std::atomic<std::int64_t> deadline{0};
  return deadline;
}

// The sandbox of the execution fuzzers: files and the environment out of
// reach (the access policy refuses everything), printed text dropped, host
// questions answered no, and a collection hook that ends a run whose VM
// grows past 256 MB.
inline void quiet_sandbox() {
  struct QUIET_HOST : q5::HostLink {
    void write_text(std::string_view) override {}
    void flush_text() override {}
    char ask_overwrite(std::string_view) override { return 'N'; }
    char ask_convert_last_page() override { return 'N'; }
  };
  static QUIET_HOST host;
  auto refuse = [](const char*) { return false; };
  q5::file_access_policy = {refuse, refuse, refuse};
  q5::set_host_link(&host);
  q5::set_collect_hook([] {
    q5::clear_interrupt(q5::kInterruptCollect);
    if (q5::vm_used_total() > (std::int64_t{256} << 20)) q5::set_interrupt(q5::kInterruptCtrlC);
  });
}

// Starts the watchdog once per process.
inline void start_watchdog() {
  static bool started = [] {
    std::thread([] {
      using Clock = std::chrono::steady_clock;
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::int64_t d = run_deadline().load();
        if (d && Clock::now().time_since_epoch().count() > d) q5::set_interrupt(q5::kInterruptCtrlC);
      }
    }).detach();
    return true;
  }();
  (void)started;
}

// Builds a fresh interpreter and runs the bytes as a program for at most
// `limit`; whatever the program raised stays inside the run. `prepare` runs
// after the interpreter is built (a module's own start, such as graphics).
inline void run_bounded_program(const std::uint8_t* data, std::size_t size,
                                std::chrono::milliseconds limit = std::chrono::milliseconds(50),
                                void (*prepare)() = nullptr) {
  if (size > kMaxProgramSize) return;
  start_watchdog();
  q5::build_fresh_interpreter();
  if (prepare) prepare();
  q5::OBJ program = q5::make_string_from_bytes(data, size);
  program.set_exec(true);
  run_deadline() = (std::chrono::steady_clock::now() + limit).time_since_epoch().count();
  q5::run_framed([&] { q5::interpret(program); });
  run_deadline() = 0;
  q5::interrupt_flags.store(0);
}

}  // namespace q5_fuzz
