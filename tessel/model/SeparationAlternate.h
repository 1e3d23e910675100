// The alternate colour a work file gives a spot colour: the CMYK its
// /Separation colour space's tint transform yields at full tint. Marks on
// the sheet print a plate colour in that alternate, so a colour no book
// knows looks the same in a mark as on the pages.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "pdfio/Object.h"

namespace tessel {

using CmykAlternate = std::array<double, 4>;

// For [/Separation /Name /DeviceCMYK function] (resolved): true with the
// colorant's name and the function's C, M, Y and K at tint 1, each clamped
// to 0..1. Exponential functions (type 2) and calculator functions
// (type 4) are evaluated; others, other alternate spaces and malformed
// values give false. Never throws for a bad function: a calculator
// function runs a bounded number of operators on a bounded stack.
bool SeparationAlternate(const PDFIO::Object& space, std::string& name, CmykAlternate& cmyk);

// Runs calculator code ("{ ... }") on the operands in `stack` (bottom
// first, each a real) with PostScript's arithmetic on 32-bit integers, and
// leaves the results there; false on a syntax error, an unknown or failing
// operator, a result that is no number, or when a bound is passed. Exposed
// for tests and the fuzz target.
bool RunCalculator(std::string_view code, std::vector<double>& stack);

}  // namespace tessel
