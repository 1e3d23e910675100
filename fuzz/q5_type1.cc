// Fuzz bytes as the charstrings and subroutines of a Type 1 font whose
// every glyph is shown, drawn through charpath and measured by
// stringwidth. Input: byte 0 picks lenIV (-1 or 4), PaintType (0 or 2) and
// the number of subroutines (0..7); each subroutine is a length byte and
// that many bytes; the rest splits in three at the bytes 0xFF 0xFE into
// the glyphs g, A (the seac base) and acute (its accent). The interpreter
// must end every glyph with a result or an error of the language, never a
// crash, a read past a charstring or a run without end.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/q5_bounded_program.h"
#include "fuzz/q5_graphics_world.h"
#include "q5/core/language/Arithmetic.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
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

q5::testing::RecordingDevice& device() {
  static q5::testing::RecordingDevice d;
  return d;
}

// The flex procedure and a StandardEncoding with the seac names, as the
// start-up world has them.
constexpr char kWorld[] =
    "systemdict /StandardEncoding 256 array dup 65 /A put dup 194 /acute put put "
    "/FlxProc { pop 16 2 roll grestore 14 -2 roll pop pop 12 -6 roll curveto curveto } bind def ";

void start_fonts() {
  q5_fuzz::reset_graphics(device());
  device().clear();
  q5_fuzz::reset_fonts();
  dictstack_push(roots.internaldict);
  OBJ world = make_string_from_bytes(kWorld, sizeof kWorld - 1);
  world.set_exec(true);
  run_framed([&] { interpret(world); });
  op_end(nullptr);
}

std::string font_program(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return "";
  const std::uint8_t flags = data[0];
  std::size_t at = 1;
  std::string subrs;
  for (int i = 0; i < (flags & 7) && at < size; ++i) {
    const std::size_t length = data[at++];
    const std::size_t n = std::min(length, size - at);
    subrs += q5_fuzz::hex_string(data + at, n) + " ";
    at += n;
  }
  std::vector<std::string> glyphs;
  std::size_t start = at;
  for (std::size_t i = at; i + 1 < size && glyphs.size() < 2; ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xFE) {
      glyphs.push_back(q5_fuzz::hex_string(data + start, i - start));
      start = i + 2;
      ++i;
    }
  glyphs.push_back(q5_fuzz::hex_string(data + start, size > start ? size - start : 0));
  while (glyphs.size() < 3) glyphs.push_back("<8b8b0d0e>");
  // Written without << >>, which the start-up world defines.
  std::string s = "/T 12 dict dup begin /FontType 1 def /FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 0 0 0] def ";
  s += std::string("/PaintType ") + ((flags & 8) ? "2" : "0") + " def /StrokeWidth -10 def /WeightVector [0.25 0.75] def ";
  s += "/Encoding [/g /A /acute /.notdef] def ";
  s += std::string("/Private 4 dict dup begin /lenIV ") + ((flags & 16) ? "4" : "-1") + " def /Subrs [" + subrs +
       "] def /OtherSubrs [{} {} {} {} {pop}] def end def ";
  s += "/CharStrings 5 dict dup begin /.notdef <8b8b0d0e> def /g " + glyphs[0] + " def /A " + glyphs[1] +
       " def /acute " + glyphs[2] + " def end def end definefont 40 scalefont setfont\n";
  s += "{ 100 100 moveto <00010203> show } stopped clear\n";
  s += "{ newpath 0 0 moveto <00010203> 1 1 eq charpath } stopped clear\n";
  s += "{ <00010203> stringwidth } stopped clear\n";
  s += "{ /g glyphshow } stopped clear\n";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string program = font_program(data, size);
  if (program.empty()) return 0;
  q5_fuzz::run_in_font_world(program, std::chrono::milliseconds(50), start_fonts);
  return 0;
}
