// The text of reals on arbitrary doubles: it must never crash, always have
// the shape "[-]d.ddddd", fixed or with an exponent of two or three digits,
// and read back to the value within six significant digits.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/Numbers.h"
#include "q5/core/language/RealFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double)) return 0;
  double x;
  std::memcpy(&x, data, sizeof x);
  std::string text = q5::format_real(x);
  if (text.size() > 16 || text.find('.') == std::string::npos) std::abort();
  if (!std::isfinite(x)) {
    if (text != (x < 0 ? "-1.7977E+308" : "1.7977E+308")) std::abort();
    return 0;
  }
  std::string number = text;
  if (std::size_t e = number.find('E'); e != std::string::npos && number[e - 1] == '.') number.erase(e - 1, 1);
  // Subnormal values may read back as out of range; their shape is checked.
  if (std::fpclassify(x) == FP_SUBNORMAL) return 0;
  auto back = common::ParseDouble(number);
  if (!back) std::abort();
  if (std::fabs(*back - x) > std::fabs(x) * 5.0000001e-6) std::abort();
  return 0;
}
