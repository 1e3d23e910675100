// The number parser on arbitrary text: it must never crash, and whatever it
// accepts must format and read back to the same value.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/Numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto v = common::ParseDouble(text)) {
    if (!std::isfinite(*v)) std::abort();
    auto back = common::ParseDouble(common::FormatShortest(*v));
    if (!back || *back != *v) std::abort();
    for (int decimals : {0, 2, 5}) {
      auto fixed = common::ParseDouble(common::FormatFixed(*v, decimals));
      if (!fixed || std::fabs(*fixed - *v) > std::pow(10.0, -decimals) * 0.5 * (1 + 1e-12) + std::fabs(*v) * 1e-15)
        std::abort();
    }
  }
  if (auto i = common::ParseInt64(text)) {
    if (common::ParseInt64(common::FormatInt(*i)) != *i) std::abort();
  }
  return 0;
}
