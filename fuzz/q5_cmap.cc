// Random CMap text (or a CMap file's) run between begincmap and endcmap
// with the CIDInit operators in reach, then, when a CMap was finished, a
// fixed string of every byte value decoded through it with mapchar code by
// code; then the same text read as a ToUnicode CMap's (for its mappings,
// without running it) and the string decoded through that. Every run
// must end in a result or an error of the language, never a crash, a hang
// or unbounded memory.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/q5_bounded_program.h"
#include "fuzz/q5_graphics_world.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/devices/tests/RecordingDevice.h"
#include "q5/fonts/FontOps.h"

using namespace q5;

namespace {

const char* const kOperators[] = {
    "begincmap",     "endcmap",        "usecmap",          "begincodespacerange", "endcodespacerange",
    "begincidrange", "endcidrange",    "begincidchar",     "endcidchar",          "beginbfrange",
    "endbfrange",    "beginbfchar",    "endbfchar",        "beginnotdefrange",    "endnotdefrange",
    "beginnotdefchar", "endnotdefchar", "usefont",         "mapchar",  "pdfsupport_tounicode"};

// The bytes as hexadecimal digits.
void append_hex(std::string& p, const std::uint8_t* data, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  for (std::size_t i = 0; i < size; ++i) {
    p += digits[data[i] >> 4];
    p += digits[data[i] & 15];
  }
}

// A base CMap /B for usecmap, the input's CMap /M, then decoding.
std::string program(const std::uint8_t* data, std::size_t size) {
  std::string p =
      "/CMaps 4 dict def "
      "/B 12 dict def B begin begincmap 2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange "
      "1 begincidrange <00> <7F> 1 endcidrange 1 beginbfchar <8000> /b endbfchar endcmap end "
      "12 dict begin { begincmap ";
  p.append(reinterpret_cast<const char*>(data), size);
  p += "\n endcmap } stopped currentdict end exch { pop } { /M exch def } ifelse clear "
       "/S <";
  std::uint8_t every[256];
  for (int b = 0; b < 256; ++b) every[b] = std::uint8_t(b);
  append_hex(p, every, sizeof every);
  p += "> def /D { { S length 0 eq { exit } if dup S mapchar pop /S exch def pop } loop pop } def "
       "currentdict /M known { M { D } stopped pop } if clear "
       "/S <";
  append_hex(p, every, sizeof every);
  // The text in strings of at most 32 KB.
  p += "> def { [ ";
  for (std::size_t at = 0; at < size; at += 32768) {
    p += "<";
    append_hex(p, data + at, std::min<std::size_t>(32768, size - at));
    p += "> ";
  }
  p += "] pdfsupport_tounicode D } stopped pop clear";
  return p;
}

q5::testing::RecordingDevice& device() {
  static q5::testing::RecordingDevice d;
  return d;
}

void start() {
  q5_fuzz::reset_graphics(device());
  device().clear();
  q5_fuzz::reset_fonts();
  // The CIDInit operators in userdict; usecmap takes the dictionary /B by
  // name.
  for (const char* name : kOperators) {
    const OBJ key = name_obj(std::string_view(name));
    if (OBJ* op = dict_get(roots.pdfsupport, key)) dict_put(roots.userdict, key, *op, NEED_WRITE);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A whole CMap file (a poppler-data seed) gives the text between its
  // begincmap and endcmap, at most 64 KB of it, so that every run stays
  // short.
  std::string_view body(reinterpret_cast<const char*>(data), size);
  if (const std::size_t at = body.find("begincmap"); at != std::string_view::npos) {
    body.remove_prefix(at + 9);
    if (const std::size_t end = body.rfind("endcmap"); end != std::string_view::npos) body = body.substr(0, end);
  }
  if (body.size() > 65536) body = body.substr(0, 65536);
  const std::string text = program(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
  q5_fuzz::run_in_font_world(text, std::chrono::milliseconds(100), start);
  return 0;
}
