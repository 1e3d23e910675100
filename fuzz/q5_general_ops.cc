// Arbitrary bytes run as a PostScript program on a fresh interpreter with
// the core, the general operators (stack, arrays, strings, attributes,
// files) and the arithmetic ones. Files and the environment are out of
// reach (the access policy refuses everything) and printed text is dropped. Every run must end in a
// result or an unwinding of the language, never in a crash; a watchdog ends
// endless loops, and a collection hook ends a run whose VM grows too big.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>

#include "q5/core/Arithmetic.h"
#include "q5/core/Console.h"
#include "q5/core/Errors.h"
#include "q5/core/Exec.h"
#include "q5/core/GeneralOps.h"
#include "q5/core/Interrupts.h"
#include "q5/core/Operators.h"
#include "q5/core/Vm.h"

using namespace q5;

namespace {

using Clock = std::chrono::steady_clock;
std::atomic<std::int64_t> deadline{0};
constexpr std::int64_t kVmLimit = 256 << 20;

void watchdog() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::int64_t d = deadline.load();
    if (d && Clock::now().time_since_epoch().count() > d) set_interrupt(kInterruptCtrlC);
  }
}

void limit_vm() {
  clear_interrupt(kInterruptCollect);
  if (vm_used_total() > kVmLimit) set_interrupt(kInterruptCtrlC);
}

struct QUIET_HOST : HostLink {
  void write_text(std::string_view) override {}
  void flush_text() override {}
  char ask_overwrite(std::string_view) override { return 'N'; }
  char ask_convert_last_page() override { return 'N'; }
};

bool refuse(const char*) { return false; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QUIET_HOST host;
  static bool ready = [] {
    register_core_operators();
    register_general_operators();
    register_arithmetic_operators();
    file_access_policy = {refuse, refuse, refuse};
    set_host_link(&host);
    set_collect_hook(limit_vm);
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
