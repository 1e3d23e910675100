// Arbitrary bytes run as a PostScript program on a fresh interpreter with
// the core and number operators. Every run must end in a result or an
// unwinding of the language, never in a crash; endless loops end through
// the Ctrl+C bit, as the user would end them.
#include <cstdint>

#include "fuzz/q5_bounded_program.h"
#include "q5/core/language/Arithmetic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    q5::register_core_operators();
    q5::register_arithmetic_operators();
    return true;
  }();
  (void)ready;
  q5_fuzz::run_bounded_program(data, size);
  return 0;
}
