// Random strings shown through composite fonts of every map type (nested
// ones included, under matrices of their own), and random glyph programs of
// a type 54321 font. The first input byte chooses: even, the rest is a
// string shown (show, widthshow, stringwidth, cshow, charpath) with the
// composite font chosen by the second byte; odd, the rest is the program of
// two glyphs /A and /B that may place each other as components, shown and
// measured. Every run must end in a result or an error of the language with
// the show state back, never a crash, a hang or unbounded memory.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/q5_bounded_program.h"
#include "fuzz/q5_graphics_world.h"
#include "q5/core/language/Arithmetic.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Params.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/Save.h"
#include "q5/devices/tests/RecordingDevice.h"
#include "q5/fonts/FontOps.h"
#include "q5/fonts/Show.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/GStateOps.h"
#include "q5/graphics/state/PageGeometry.h"

using namespace q5;

namespace {

// Type 3 leaves, composites of map types 2 to 8 over them, two composites
// nested in others, and the font /G of glyph programs.
const char* const kFonts =
    "/leaf { 10 dict begin /Id exch def /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def "
    "/FontBBox [0 0 1000 1000] def /Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for "
    "/BuildChar { exch pop 8 mod 100 mul 200 add 0 setcharwidth 0 0 moveto 100 0 rlineto 0 300 rlineto fill } def "
    "Id currentdict end definefont } def "
    "/L0 0 leaf def /L1 1 leaf def /L2 2 leaf def /L3 3 leaf def "
    "/t0 { 12 dict begin /FontMatrix exch def /FDepVector exch def /Encoding exch def /FMapType exch def "
    "/FontType 0 def currentdict end } def "
    "/E [ 0 1 511 { 4 mod } for ] def /D [L0 L1 L2 L3] def "
    "/C [ "
    "/F2 2 E D [1 0 0 1 0 0] t0 definefont "
    "/F3 3 E D [1 0 0.2 1 0 0] t0 definefont "
    "/F4 4 E D [1 0 0 1 0 0] t0 definefont "
    "/F5 5 E D [0.5 0 0 0.5 0 0] t0 definefont "
    "/F6 6 E D [1 0 0 1 0 0] t0 dup /SubsVector <01 0040 0100 2000> put definefont "
    "/F7 7 E D [1 0 0 1 3 0] t0 definefont "
    "/F8 8 E D [1 0 0 1 0 0] t0 definefont "
    "] def "
    "/N2 /N2 2 E [L0 C 1 get L2 C 3 get] [2 0 0 1 0 0] t0 definefont def "
    "/N3 /N3 3 E [N2 L1 C 6 get C 0 get] [1 0 0 1 0 0] t0 definefont def "
    "/C [ C aload pop N2 N3 ] def "
    "/G 10 dict begin /FontType 54321 def /FontMatrix [0.01 0 0 0.01 0 0] def /FontBBox [0 0 100 100] def "
    "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for Encoding 65 /A put Encoding 66 /B put "
    "/Metrics 1 dict def /CharStrings 3 dict def currentdict end definefont pop ";

std::string hex(const std::uint8_t* data, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string h = "<";
  for (std::size_t i = 0; i < size; ++i) {
    h += digits[data[i] >> 4];
    h += digits[data[i] & 15];
  }
  return h + ">";
}

std::string program(const std::uint8_t* data, std::size_t size) {
  std::string p = kFonts;
  p += "10 10 moveto ";
  const auto shows = [](const std::string& s) {
    return "{ " + s + " show } stopped pop " + "{ 3 0 321 " + s + " widthshow } stopped pop " + "{ " + s +
           " stringwidth } stopped pop " + "{ { pop pop pop } " + s + " cshow } stopped pop " + "{ " + s +
           " true charpath } stopped pop newpath 10 10 moveto ";
  };
  if (data[0] % 2 == 0) {
    const int font = size > 1 ? data[1] % 9 : 0;
    const std::string s = hex(data + 2, size > 2 ? size - 2 : 0);
    p += "C " + std::to_string(font) + " get 20 scalefont setfont " + shows(s);
  } else {
    // The bytes after the second split into /A and /B where it says.
    const std::uint8_t* body = data + (size > 1 ? 2 : 1);
    const std::size_t n = size > 1 ? size - 2 : 0;
    const std::size_t cut = size > 1 ? data[1] % (n + 1) : 0;
    p += "/G findfont dup /CharStrings get dup /A " + hex(body, cut) + " put /B " + hex(body + cut, n - cut) + " put ";
    p += "/G findfont 50 scalefont setfont " + shows("(AB)") +
         "{ /A glyphshow } stopped pop ";
  }
  return p + "clear";
}

q5::testing::RecordingDevice& device() {
  static q5::testing::RecordingDevice d;
  return d;
}

void start_graphics() {
  q5_fuzz::reset_graphics(device());
  device().clear();
  q5_fuzz::reset_fonts();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  const std::string text = program(data, size);
  q5_fuzz::run_in_font_world(text, std::chrono::milliseconds(100), start_graphics);
  // Every show ended: its stack is empty and no glyph level is left.
  if (show_top != 0 || glyph_depth != 0) std::abort();
  return 0;
}
