// The text of a real number as cvs and the printing operators write it: six
// significant digits, fixed notation for exponents -4 to 5 and exponent
// notation with at least two exponent digits otherwise ("1.5", "2.0",
// "123457.0", "0.001", "1.5E+06", "1.E+06", "1.E+100", "-0.25"). Infinities
// and NaN read "1.7977E+308", with the sign of an infinity.
#pragma once

#include <string>

namespace q5 {

std::string format_real(double x);

}  // namespace q5
