// Reading the number at the start of a text the way the C library's decimal
// conversion does (the longest prefix of sign, digits, point and exponent),
// but independent of the locale.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessel {

// The number of bytes used, 0 when the text does not begin with a number
// (then value is 0.0). Values beyond the double range give an infinity,
// values below it zero, as the C library does. No hexadecimal forms, no
// "inf" or "nan" words, no leading white space.
std::size_t ParseDecimalPrefix(std::string_view text, double& value);

}  // namespace tessel
