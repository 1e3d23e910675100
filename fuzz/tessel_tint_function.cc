// The calculator that evaluates work files' tint transforms, on arbitrary
// code: every run ends within its bounds, without a trap or undefined
// arithmetic, and a run that succeeds leaves finite numbers.
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tessel/model/SeparationAlternate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view code(reinterpret_cast<const char*>(data), size);
  std::vector<double> stack{1};
  if (tessel::RunCalculator(code, stack))
    for (double v : stack)
      if (!std::isfinite(v)) __builtin_trap();
  return 0;
}
