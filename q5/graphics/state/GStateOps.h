// The operators that read and write single members of the graphics state:
// the stack, line parameters, gray, RGB, HSB and CMYK colour, erasepage,
// the font-cache parameters, initgraphics, initmatrix and nulldevice.
//
// Every number operand passes one finiteness check: NaN or an infinity is
// undefinedresult with the operands left on the stack, as is every other
// error of these operators; the state is then unchanged.
#pragma once

#include "q5/core/vm/Obj.h"

namespace q5 {

// The number at operand depth n: typecheck for another type,
// undefinedresult when it is not finite.
double graphics_number(int n);
// The same clamped to 0..1 (the colour operators).
double get_unit_real(int n);
// Greatest common divisor of the absolute values (halftone cells).
int gcd(int a, int b);

// sethsbcolor's conversion, and currenthsbcolor's.
void hsb_to_rgb(double h, double s, double v, double rgb[3]);
void rgb_to_hsb(double r, double g, double b, double hsb[3]);

// The font-cache size, kept beside the state (the limits are the user
// parameters MaxFontItem and MinFontCompress).
extern int font_cache_size;

// Registers the operator list in systemdict.
void register_gstate_operators();

}  // namespace q5
