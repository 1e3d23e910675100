// Function dictionaries and arrays: sampled (FunctionType 0), exponential
// interpolation (2), stitching (3), and arrays of one-output functions.
//
// A FUNCTION is built for one use (one shading, one operator call) and
// deleted by its creator, also when an error unwinds past it. Sampled
// functions read their samples in place from the DataSource string or the
// bytes a file already holds (a ReusableStreamDecode file holds all of
// them), so the source must outlive the function; the creators keep the
// dictionary on a stack the collector sees for that time.
//
// Bad dictionaries raise the errors the language gives them. On top of
// those: sample bit offsets are 64-bit (n x Size product x 32 bits passes
// 2^32); nesting (Functions arrays, or a cycle through PDF references) is
// bounded at MAX_FUNCTION_DEPTH and the functions one build makes at
// MAX_FUNCTION_NODES (limitcheck); a Domain of zero width evaluates to the
// start of its Encode range without dividing by zero; Order 3 with more
// than MAX_CUBIC_INPUTS inputs interpolates linearly; non-finite numbers in
// Domain, Range, Encode, Decode, Bounds, C0, C1 or N are a rangecheck.
// FunctionType 4 (calculator) is refused with rangecheck: the PDF input
// turns such functions into procedures or sampled functions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "q5/core/vm/Obj.h"

namespace q5 {

// The most inputs (Domain pairs) and outputs (Range pairs).
constexpr int MAX_FUNCTION_INPUTS = 8;
constexpr int MAX_FUNCTION_OUTPUTS = 16;
constexpr int MAX_FUNCTION_DEPTH = 16;
constexpr int MAX_FUNCTION_NODES = 4096;
// Cubic interpolation reads 4^m samples per output: with more inputs than
// this, Order 3 interpolates linearly (2^m), so that one evaluation of the
// largest function stays within a few thousand reads.
constexpr int MAX_CUBIC_INPUTS = 4;
// The most samples (outputs x grid points) of a sampled function.
constexpr std::int64_t MAX_FUNCTION_SAMPLES = 268435455;

enum FUNCTION_KIND : int { FUNCTION_SAMPLED = 0, FUNCTION_ARRAY = 1, FUNCTION_EXPONENTIAL = 2, FUNCTION_STITCHING = 3 };

class FUNCTION {
public:
  virtual ~FUNCTION() = default;
  // m inputs to n outputs; returns n. Raises nothing.
  virtual int eval(const double* inputs, double* outputs) = 0;
  // Pops m numbers (the last input on top), pushes n reals, output 0 first:
  // stackunderflow when too few operands, typecheck for a non-number.
  int eval_on_stack();

  int kind = 0;
  int m = 0;                  // inputs
  int n = 0;                  // outputs
  std::vector<double> domain;  // m pairs
  std::vector<double> range;   // n pairs, or empty: no clipping
};

// Builds the function of a dictionary or array (a PDF reference is loaded
// first). The errors above; nothing is left allocated after one.
std::unique_ptr<FUNCTION> function_create(const OBJ& function);

// The function of a procedure { function evalfun }, as the PDF input makes
// of functions of types 0, 2 and 3 and arrays of them; null for any other
// procedure.
const OBJ* evaluated_function(const OBJ& proc);

// interpolate(x, x0, x1, y0, y1): y0 when the interval has no width.
double function_interpolate(double x, double x0, double x1, double y0, double y1);

// Registers the internal operator that evaluates a function dictionary or
// array on the operand stack.
void register_function_operators();

}  // namespace q5
