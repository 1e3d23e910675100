// Fuzz bytes as a CIDFontType 0 font: a first line of numbers (FDBytes,
// GDBytes, SDBytes, CIDCount, then each of two FDs' SubrMapOffset and
// SubrCount), the rest GlyphData (split in two strings, so reads cross a
// string's end). Every CID below CIDCount (at most 64) and the CID at
// CIDCount are drawn by glyphshow. Every glyph must end with a result or an
// error of the language, never a crash, a read past the data or a run
// without end.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/q5_bounded_program.h"
#include "fuzz/q5_graphics_world.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/devices/tests/RecordingDevice.h"
#include "q5/fonts/FontOps.h"

using namespace q5;

namespace {

q5::testing::RecordingDevice& device() {
  static q5::testing::RecordingDevice d;
  return d;
}

std::string& glyph_data() {
  static std::string bytes;
  return bytes;
}

void start_fonts() {
  q5_fuzz::reset_graphics(device());
  device().clear();
  q5_fuzz::reset_fonts();
  const std::string& data = glyph_data();
  const std::size_t half = data.size() / 2;
  OBJ pieces = make_array(2, current_alloc_vm_byte());
  array_elements(pieces)[0] = make_string_from_bytes(data.data(), half);
  array_elements(pieces)[1] = make_string_from_bytes(data.data() + half, data.size() - half);
  dict_put(roots.userdict, name_obj(std::string_view("GD")), pieces, NEED_WRITE);
}

// The font program for the header's numbers.
std::string program(const std::string& header) {
  std::istringstream in(header);
  long v[8] = {1, 3, 2, 60, 0, 0, 0, 0};
  for (long& x : v)
    if (!(in >> x)) break;
  const long count = v[3] < 0 ? 0 : v[3] > 64 ? 64 : v[3];
  auto n = [](long x) { return std::to_string(x < -2147483647L ? -2147483647L : x > 2147483647L ? 2147483647L : x); };
  std::string p = "{ /F << /CIDFontType 0 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1000 1000] /CIDCount " + n(count) +
                  " /FDBytes " + n(v[0]) + " /GDBytes " + n(v[1]) + " /CIDMapOffset 0 /GlyphData GD /FDArray [";
  for (int fd = 0; fd < 2; ++fd)
    p += " << /FontMatrix [0.001 0 0 0.001 0 0] /Private << /lenIV " + std::string(fd == 0 ? "-1" : "4") +
         " /SubrMapOffset " + n(v[4 + 2 * fd]) + " /SDBytes " + n(v[2]) + " /SubrCount " + n(v[5 + 2 * fd]) + " >> >>";
  p += " ] >> definefont 100 scalefont setfont } stopped { clear } {\n"
       "  0 1 " + n(count) + " { newpath 100 100 moveto { glyphshow } stopped clear } for\n"
       "} ifelse\n";
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65535) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t line = bytes.find('\n');
  const std::string header = line == std::string::npos ? std::string() : bytes.substr(0, line);
  glyph_data() = line == std::string::npos ? bytes : bytes.substr(line + 1);
  const std::string text = program(header);
  q5_fuzz::run_in_font_world(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                             std::chrono::milliseconds(200), start_fonts);
  return 0;
}
