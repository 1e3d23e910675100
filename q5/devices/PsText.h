// The text forms of the PostScript page-file writer: numbers, integers,
// operator lines, strings and whole objects (colour spaces, functions,
// halftone procedures) as they go into a page file.
#pragma once

#include <cstdint>
#include <string_view>

#include "q5/core/Obj.h"
#include "q5/devices/OutStream.h"

namespace q5 {

// The deepest nesting of arrays, procedures and dictionaries the object form
// writes.
constexpr int PS_OBJECT_MAX_DEPTH = 100;

// A number followed by a blank: "0" below 1e-6 in magnitude, else the
// general form with seven significant digits. A value that is not finite is
// undefinedresult.
void ps_number(OUTSTREAM& out, double v);
// An integer followed by a blank.
void ps_int(OUTSTREAM& out, std::int64_t v);
// The operator text and CR LF.
void ps_operator(OUTSTREAM& out, std::string_view text);
// The cheaper of a hexadecimal string (upper-case digits, CR LF after every
// 64 digits) and a literal string with escapes.
void ps_string(OUTSTREAM& out, std::string_view bytes);
// A device coordinate in points rounded to 0.001, as a number.
double ps_round_point(double v);

// An object as text: numbers, booleans, strings, names (as strings when
// their text would not scan back as one name), operators by name,
// executable names by their value (a procedure's elements inline), arrays
// and procedures element by element, dictionaries where `dictionaries` is
// true. undefinedresult for anything else, and for nesting deeper than
// PS_OBJECT_MAX_DEPTH (with "Function nesting overflow" on the console).
void ps_object(OUTSTREAM& out, const OBJ& o, bool dictionaries);

}  // namespace q5
