// Fuzz bytes as a TrueType file: T42Buildfont makes a Type 42 font and a
// FontType 11 font of it, and every glyph is shown, drawn through charpath
// and measured. Input: byte 0 is where the sfnts array is cut in two (its
// value x 8, so both strings may have odd lengths); the rest is the file.
// Every glyph must end with a result or an error of the language, never a
// crash, a read past the data, an endless composite or an unbounded
// allocation.
#include <chrono>
#include <cstdint>
#include <string>

#include "fuzz/q5_bounded_program.h"
#include "fuzz/q5_graphics_world.h"
#include "q5/core/vm/Dict.h"
#include "q5/devices/tests/RecordingDevice.h"
#include "q5/fonts/FontOps.h"
#include "q5/graphics/state/GState.h"

using namespace q5;

namespace {

q5::testing::RecordingDevice& device() {
  static q5::testing::RecordingDevice d;
  return d;
}

void start_fonts() {
  q5_fuzz::reset_graphics(device());
  device().clear();
  q5_fuzz::reset_fonts();
  const OBJ k = name_obj(std::string_view("T42Buildfont"));
  dict_put(roots.userdict, k, *dict_get(roots.internaldict, k), NEED_WRITE);
}

std::string font_program(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return "";
  const std::size_t cut = std::min<std::size_t>(data[0] * std::size_t{8}, size - 1);
  std::string s = "/sfnts [" + q5_fuzz::hex_string(data + 1, cut) + " " + q5_fuzz::hex_string(data + 1 + cut, size - 1 - cut) + "] def\n";
  // The glyphs of the Type 42 font by name (at most 100) and by code.
  s += "{ sfnts 3 T42Buildfont /T exch definefont 40 scalefont setfont "
       "0 T /CharStrings get { pop 1 index 100 lt { 100 100 moveto glyphshow } { pop } ifelse 1 add } forall pop "
       "newpath 0 0 moveto <000102034142436162> true charpath <00414261> stringwidth } stopped clear\n";
  // The same glyphs by CID, with Identity and through a map.
  s += "{ sfnts /Identity T42Buildfont /C exch definefont 40 scalefont setfont "
       "0 1 99 { 100 100 moveto glyphshow } for } stopped clear\n";
  s += "{ sfnts <0000000100020003ffff> T42Buildfont /M exch definefont 40 scalefont setfont "
       "-1 1 6 { 100 100 moveto glyphshow } for } stopped clear\n";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16384) return 0;
  const std::string program = font_program(data, size);
  if (program.empty()) return 0;
  q5_fuzz::run_in_font_world(program, std::chrono::milliseconds(50), start_fonts);
  return 0;
}
