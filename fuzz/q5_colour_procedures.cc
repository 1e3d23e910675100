// Arbitrary bytes as a colour space, halftone, colour rendering dictionary
// or transfer procedure, installed and then painted with through a writer.
// The first byte picks the writer (bit 0: the PDF writer or the PostScript
// page-file writer) and the operator that installs the object (the rest of
// it); the other bytes are the object's text. The procedures in such
// objects (CIE decode and encode procedures, TransformPQR, spot functions,
// tint transforms, transfer, black generation and undercolour removal) run
// while the writer paints or sets up painting, and may do anything the
// language allows: the run must end in a result or an error of the
// language, never in a crash, a freed state in use or unbounded memory.
// Seeds: the contexts and operators of the colour-procedure table test.
#include <cstdint>
#include <iterator>
#include <string>

#include "fuzz/q5_writer_run.h"

namespace {

// How the object (on the stack) is installed. A colour space gets a colour
// of one to four components, whichever it takes.
const char* const kInstallers[] = {
    "setcolorspace { 0.5 setcolor } stopped { clear } if { 0.5 0.5 0.5 setcolor } stopped { clear } if "
    "{ 0.5 0.5 0.5 0.5 setcolor } stopped { clear } if",
    "sethalftone 0.5 setgray",
    "setcolorrendering [/CIEBasedABC << /WhitePoint [0.9505 1 1.089] >>] setcolorspace 0.3 0.4 0.5 setcolor",
    "settransfer 0.5 setgray",
    "60 45 3 -1 roll setscreen 0.5 setgray",
    "dup dup dup setcolortransfer 0.2 0.5 0.7 setrgbcolor",
    "dup setblackgeneration setundercolorremoval 0.2 0.5 0.7 setrgbcolor",
};

std::string program_for(std::uint8_t choice, const std::uint8_t* data, std::size_t size) {
  std::string p = q5_fuzz::kWriterPageDevice;
  p += "/Object " + q5_fuzz::hex_string(data, size) + " cvx def\n";
  p += std::string("{ Object ") + kInstallers[choice % std::size(kInstallers)] + " } stopped pop clear\n";
  p += "{ 10 10 100 100 rectfill 0 0 moveto 200 200 lineto stroke } stopped pop\n";
  p += "{ gsave 50 50 translate 20 20 scale 2 2 8 [2 0 0 2 0 0] <00FF80C0> image grestore } stopped pop\n";
  return p + "showpage\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return q5_fuzz::run_writer_input(data, size, program_for);
}
