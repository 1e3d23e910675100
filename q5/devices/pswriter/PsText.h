// The text forms of the PostScript page-file writer: numbers, integers,
// operator lines, strings and whole objects (colour spaces, functions,
// halftone procedures) as they go into a page file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "q5/core/vm/Obj.h"
#include "q5/devices/pswriter/OutStream.h"

namespace q5 {

// The deepest nesting of arrays, procedures and dictionaries the object form
// writes.
constexpr int PS_OBJECT_MAX_DEPTH = 100;

// A number followed by a blank: "0" below 1e-6 in magnitude, else the
// general form with seven significant digits. A value that is not finite is
// undefinedresult.
void ps_number(OUTSTREAM& out, double v);
// The same number without the blank.
std::string ps_number_text(double v);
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
// and procedures element by element (a PDF function's procedure as the
// code of ps_function_procedure), dictionaries where `dictionaries` is
// true. undefinedresult for anything else, and for nesting deeper than
// PS_OBJECT_MAX_DEPTH (with "Function nesting overflow" on the console).
void ps_object(OUTSTREAM& out, const OBJ& o, bool dictionaries);

// The procedure { function evalfun } the PDF input makes of a function
// dictionary or array, as PostScript code that computes the function
// (with its braces when `braces`): exponential and stitching functions by
// their formulas, sampled functions and arrays of functions as a table of
// their values over the domain, interpolated linearly. False, writing
// nothing, for any other procedure; a bad function raises its error.
bool ps_function_procedure(OUTSTREAM& out, const OBJ& proc, bool braces);

// A procedure of `inputs` numbers giving `outputs` numbers, as a table of
// its values (`eval`) over a grid of `domain` (low and high of each input)
// interpolated linearly between the grid points, with its braces: the form
// of a procedure that cannot be written as text.
using TABLE_EVAL = std::function<void(const double* in, double* out)>;
void ps_sampled_procedure(OUTSTREAM& out, int inputs, int outputs, const std::vector<double>& domain,
                          const TABLE_EVAL& eval);

}  // namespace q5
