// Locale-independent number formatting and parsing.
//
// Every number that goes into or comes out of a file, a PDF, a PostScript
// program or the command line passes through here, so that the decimal
// separator never depends on the user's locale and rounding is the same
// everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace common {

// Thrown when a value cannot be written in the requested form (NaN or an
// infinity where the output format has no way to say it).
class NumberFormatError : public std::domain_error {
public:
  using std::domain_error::domain_error;
};

// Fixed notation with exactly `decimals` digits after the point (none and no
// point when decimals is 0). Rounding works on the shortest decimal form of
// the value, half away from zero: 210.125 -> "210.13", 2.675 -> "2.68",
// -0.5 at 0 places -> "-1". A result that rounds to zero has no minus sign.
std::string FormatFixed(double value, int decimals);

// As FormatFixed, then trailing zeros after the point and a bare point are
// removed: 1.50 -> "1.5", 2.000 -> "2". The compact form for PDF and PostScript.
std::string FormatTrimmed(double value, int decimals);

// The shortest plain decimal text (no exponent) that reads back to exactly
// the same double: 0.1 -> "0.1", 1e-7 -> "0.0000001", -0.0 -> "0".
std::string FormatShortest(double value);

std::string FormatInt(std::int64_t value);

// The general form with `precision` significant digits, as C's "%.<p>g"
// gives it in the C locale: fixed notation for exponents -5 to p-1, else
// "d.ddde+XX"; trailing zeros and a bare point removed ("%1.7g" is
// precision 7, "%g" precision 6). NaN and infinities throw
// NumberFormatError.
std::string FormatGeneral(double value, int precision);

// Whole-text parsers: an optional sign, digits with an optional point and,
// for doubles, an optional exponent. Surrounding white space, trailing
// characters, hexadecimal forms, NaN, infinities and values out of range
// give nullopt.
std::optional<double> ParseDouble(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);
std::optional<std::int32_t> ParseInt32(std::string_view text);

}  // namespace common
