// Fuzz bytes as CFF data: CFFBuildfont makes a font of them (the data split
// in two strings, so reads cross a string's end), and every glyph of its
// CharStrings is drawn by glyphshow (names, or CIDs when the data is
// CID-keyed), then a string of all codes is shown, turned into a path and
// measured. Every glyph must end with a result or an error of the language,
// never a crash, a read past the data or a run without end.
#include <chrono>
#include <cstdint>
#include <string>

#include "fuzz/q5_bounded_program.h"
#include "fuzz/q5_graphics_world.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/devices/tests/RecordingDevice.h"
#include "q5/fonts/FontOps.h"
#include "q5/graphics/state/GState.h"

using namespace q5;

namespace {

q5::testing::RecordingDevice& device() {
  static q5::testing::RecordingDevice d;
  return d;
}

std::string& input() {
  static std::string bytes;
  return bytes;
}

// The accent names in StandardEncoding, as the start-up world has them.
constexpr char kWorld[] = "systemdict /StandardEncoding 256 array dup 65 /A put dup 194 /acute put put ";

constexpr char kProgram[] =
    "{ /F CFFData CFFBuildfont definefont 1000 scalefont setfont } stopped { clear } {\n"
    "  currentfont /CharStrings get { pop { newpath 0 0 moveto glyphshow } stopped clear } forall\n"
    "  /all 256 string def 0 1 255 { all exch dup put } for\n"
    "  { 100 100 moveto all show } stopped clear\n"
    "  { newpath 0 0 moveto all false charpath } stopped clear\n"
    "  { all stringwidth } stopped clear\n"
    "} ifelse\n";

void start_fonts() {
  q5_fuzz::reset_graphics(device());
  device().clear();
  q5_fuzz::reset_fonts();
  OBJ world = make_string_from_bytes(kWorld, sizeof kWorld - 1);
  world.set_exec(true);
  run_framed([&] { interpret(world); });
  const std::string& data = input();
  const std::size_t half = data.size() / 2;
  OBJ pieces = make_array(2, current_alloc_vm_byte());
  array_elements(pieces)[0] = make_string_from_bytes(data.data(), half);
  array_elements(pieces)[1] = make_string_from_bytes(data.data() + half, data.size() - half);
  dict_put(roots.userdict, name_obj(std::string_view("CFFData")), pieces, NEED_WRITE);
  const OBJ build = name_obj(std::string_view("CFFBuildfont"));
  dict_put(roots.userdict, build, *dict_get(roots.internaldict, build), NEED_WRITE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65535) return 0;
  input().assign(reinterpret_cast<const char*>(data), size);
  q5_fuzz::run_in_font_world(reinterpret_cast<const std::uint8_t*>(kProgram), sizeof kProgram - 1,
                             std::chrono::milliseconds(200), start_fonts);
  return 0;
}
