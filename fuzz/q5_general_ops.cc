// Arbitrary bytes run as a PostScript program on a fresh interpreter with
// the core, the general operators (stack, arrays, strings, attributes,
// files) and the arithmetic ones. Files and the environment are out of
// reach (the access policy refuses everything) and printed text is dropped. Every run must end in a
// result or an unwinding of the language, never in a crash; endless loops
// end through the Ctrl+C bit, and a collection hook ends a run whose VM
// grows too big.
#include <cstdint>

#include "fuzz/q5_bounded_program.h"
#include "q5/core/language/Arithmetic.h"
#include "q5/core/language/GeneralOps.h"

using namespace q5;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    register_core_operators();
    register_general_operators();
    register_arithmetic_operators();
    q5_fuzz::quiet_sandbox();
    return true;
  }();
  (void)ready;
  q5_fuzz::run_bounded_program(data, size);
  return 0;
}
