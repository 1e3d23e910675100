// Arbitrary bytes run as a PostScript program on a fresh interpreter with
// the core and number operators. Every run must end in a result or an
// unwinding of the language, never in a crash; a watchdog thread ends
// endless loops through the Ctrl+C bit, as the user would.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "q5/core/Arithmetic.h"
#include "q5/core/Errors.h"
#include "q5/core/Exec.h"
#include "q5/core/Interrupts.h"
#include "q5/core/Operators.h"

using namespace q5;

namespace {

using Clock = std::chrono::steady_clock;
std::atomic<std::int64_t> deadline{0};

void watchdog() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::int64_t d = deadline.load();
    if (d && Clock::now().time_since_epoch().count() > d) set_interrupt(kInterruptCtrlC);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    register_core_operators();
    register_arithmetic_operators();
    std::thread(watchdog).detach();
    return true;
  }();
  (void)ready;
  if (size > 65535) return 0;
  build_fresh_interpreter();
  OBJ program = make_string_from_bytes(data, size);
  program.set_exec(true);
  deadline = (Clock::now() + std::chrono::milliseconds(50)).time_since_epoch().count();
  run_framed([&] { interpret(program); });
  deadline = 0;
  interrupt_flags.store(0);
  return 0;
}
