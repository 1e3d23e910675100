// Arbitrary bytes run as a PostScript program on a fresh interpreter with
// the core, the general operators (stack, arrays, strings, attributes,
// files) and the arithmetic ones. Files and the environment are out of
// reach (the access policy refuses everything) and printed text is dropped. Every run must end in a
// result or an unwinding of the language, never in a crash; endless loops
// end through the Ctrl+C bit, and a collection hook ends a run whose VM
// grows too big.
#include <cstdint>
#include <string_view>

#include "fuzz/q5_bounded_program.h"
#include "q5/core/Arithmetic.h"
#include "q5/core/Console.h"
#include "q5/core/GeneralOps.h"
#include "q5/core/Vm.h"

using namespace q5;

namespace {

constexpr std::int64_t kVmLimit = 256 << 20;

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
    return true;
  }();
  (void)ready;
  q5_fuzz::run_bounded_program(data, size);
  return 0;
}
