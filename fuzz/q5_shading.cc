// Shading dictionaries chosen by the first bytes of the input, over the rest
// as data: the shading type, colour space, bits per coordinate, component
// and flag (valid and not), Decode ranges, VerticesPerRow, and a Function
// of every kind (sampled at any bit depth and size, exponential, stitching,
// arrays) whose samples are the same bytes. shfill hands the shading to a
// device that reads every record it gets and builds the shading raster's
// lookup table; the function is also evaluated through evalfun. Every
// outcome must be a result or an error of the language, never a crash, a
// hang or unbounded memory. Data beyond 4096 bytes is not used.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/q5_bounded_program.h"
#include "fuzz/q5_graphics_world.h"
#include "q5/core/language/Arithmetic.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/language/Params.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/Save.h"
#include "q5/devices/tests/RecordingDevice.h"
#include "q5/graphics/paint/Function.h"
#include "q5/graphics/paint/Image.h"
#include "q5/graphics/paint/ImageChain.h"
#include "q5/graphics/paint/Pattern.h"
#include "q5/graphics/paint/Shading.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

using namespace q5;

namespace {

constexpr std::size_t kMaxData = 4096;
constexpr int kLookupsPerRun = 4;

class ShadingDevice : public q5::testing::RecordingDevice {
public:
  int shfill(const OBJ& shading) override { return shading_shfill(shading); }
  int paint_shading(SHADING* s) override {
    double sum = 0;
    if (s->type >= 4) {
      const auto* m = static_cast<const SHADING_MESH_PARAMS*>(s->params);
      const int points = s->type <= 5 ? 3 : 16;
      const int values = (s->type <= 5 ? 3 : 4) * s->nvalues;
      for (int k = 0; k < points; ++k) sum += m->points[k][0] + m->points[k][1];
      for (int k = 0; k < values; ++k) sum += s->colors[k];
    }
    checksum += sum;
    if (s->function && lookups++ < kLookupsPerRun) {
      img.width = 16;
      device_pipeline_lookup(*s, nullptr, (lookups & 1) != 0);
    }
    return 0;
  }
  // Shading patterns reach pattern_fill, as on a device that paints.
  void fill() override {
    RecordingDevice::fill();
    if (gstate.pattern_kind != 0) pattern_fill(RULE_NONZERO, this);
  }
  double checksum = 0;
  int lookups = 0;
};

ShadingDevice& device() {
  static ShadingDevice d;
  return d;
}

void start_graphics() {
  q5_fuzz::reset_graphics(device());
  device().clear();
  device().lookups = 0;
  const OBJ k = name_obj(std::string_view("evalfun"));
  dict_put(roots.userdict, k, *dict_get(roots.internaldict, k), NEED_WRITE);
}

std::string hex(const std::uint8_t* data, std::size_t size) {
  std::string s = "<";
  char two[3];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(two, sizeof two, "%02X", data[i]);
    s += two;
  }
  return s + ">";
}

template <std::size_t N>
int pick(std::uint8_t byte, const int (&choices)[N]) {
  return choices[byte % N];
}

// The function the choice byte names, over the data as samples.
std::string function_text(std::uint8_t kind, std::uint8_t bits, std::uint8_t size, int outputs, int inputs,
                          const std::string& data) {
  const int sample_bits[] = {1, 2, 4, 8, 12, 16, 24, 32, 3};
  std::string range, c0, c1, domain;
  for (int j = 0; j < outputs; ++j) {
    range += " 0 1";
    c0 += " 0";
    c1 += " 1";
  }
  for (int i = 0; i < inputs; ++i) domain += " 0 1";
  const std::string exponential = "<< /FunctionType 2 /Domain [0 1] /C0 [" + c0 + "] /C1 [" + c1 + "] /N " +
                                  std::to_string(size % 4) + " >>";
  std::string sizes;
  for (int i = 0; i < inputs; ++i) sizes += " " + std::to_string(1 + (size >> (i * 3)) % 9);
  const std::string sampled = "<< /FunctionType 0 /Domain [" + domain + "] /Range [" + range + "] /Size [" + sizes +
                              "] /BitsPerSample " + std::to_string(pick(bits, sample_bits)) + " /Order " +
                              std::to_string(1 + (bits >> 4) % 3) + " /DataSource " + data + " >>";
  switch (kind % 6) {
    case 0: return "";
    case 1: return sampled;
    case 2: return exponential;
    case 3:
      return "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 1 0] /Functions [" + exponential + " " +
             (inputs == 1 ? sampled : exponential) + "] >>";
    case 4: {
      // One single-output function per output.
      std::string parts;
      for (int j = 0; j < outputs; ++j)
        parts += "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [" + std::to_string(j % 2) + "] /N 1 >> ";
      return "[" + parts + "]";
    }
    default: return "<< /FunctionType " + std::to_string(size % 6) + " /Domain [0 1] >>";
  }
}

std::string program_for(const std::uint8_t* data, std::size_t size) {
  std::uint8_t h[10] = {};
  for (std::size_t i = 0; i < 10 && i < size; ++i) h[i] = data[i];
  const std::size_t skip = size < 10 ? size : 10;
  const std::string bytes = hex(data + skip, std::min(size - skip, kMaxData));

  const int type = h[0] % 9;  // 0 and 8 are not shading types
  const char* const spaces[] = {"/DeviceGray", "/DeviceRGB", "/DeviceCMYK", "[/Indexed /DeviceRGB 3 <FF000000FF000000FF000000>]",
                                "[/Separation /Spot /DeviceCMYK {0 0 0}]", "[/DeviceN [/A /B] /DeviceGray {add 2 div}]"};
  const int ncomps[] = {1, 3, 4, 1, 1, 2};
  const int space = h[1] % 6;
  const int coord_bits[] = {1, 2, 4, 8, 12, 16, 24, 32, 0, 33};
  const int comp_bits[] = {1, 2, 4, 8, 12, 16, 17};
  const int flag_bits[] = {0, 2, 4, 8, 9};
  const int inputs = type == 1 ? 2 : 1;
  // A function with the wrong output count now and then.
  const int outputs = (h[5] & 0x80) ? 1 + h[5] % 3 : ncomps[space];
  const std::string function = function_text(h[5], h[6], h[7], outputs, inputs, bytes);
  const int nvalues = function.empty() ? ncomps[space] : 1;
  std::string decode = h[9] & 1 ? " 0 612 0 792" : " 612 0 -100 900";
  for (int k = 0; k < nvalues + (h[9] >> 7); ++k) decode += h[9] & 2 ? " 0 1" : " 1 0";

  std::string dict = "<< /ShadingType " + std::to_string(type) + " /ColorSpace " + spaces[space];
  if (!function.empty()) dict += " /Function " + function;
  if (h[8] & 1) dict += " /BBox [10 20 " + std::to_string(h[8]) + " 300]";
  if (h[8] & 2) dict += " /Background [" + std::string(h[8] & 4 ? " 0.5" : "") + " 0 0 0 0]";
  if (h[8] & 8) dict += " /Extend [true false]";
  dict += " /Coords [0 0 100 " + std::to_string(h[7]) + " 50 200]";
  if (type >= 4 && (h[9] & 4)) {
    // Array data: the bytes as numbers.
    std::string numbers;
    for (std::size_t i = skip; i < size && i < skip + kMaxData / 8; ++i) numbers += " " + std::to_string(data[i] % 8);
    dict += " /DataSource [" + numbers + "]";
  } else {
    dict += " /DataSource " + bytes;
  }
  dict += " /BitsPerCoordinate " + std::to_string(pick(h[2], coord_bits)) + " /BitsPerComponent " +
          std::to_string(pick(h[3], comp_bits)) + " /BitsPerFlag " + std::to_string(pick(h[4], flag_bits)) +
          " /VerticesPerRow " + std::to_string(h[8] % 12) + " /Decode [" + decode + "] >>";
  // The core has no << and >>: the same as procedures.
  std::string program =
      "(<<) cvn {mark} def (>>) cvn {counttomark 2 idiv dup dict begin "
      "{currentdict 2 index known {pop pop} {def} ifelse} repeat pop currentdict end} def "
      "/sh null def { /sh " + dict + " def } stopped pop clear { sh shfill } stopped pop clear "
      "{ << /PatternType 2 /Shading sh >> matrix makepattern setpattern 0 0 300 300 rectfill } stopped pop clear ";
  if (!function.empty()) program += "{ 0.25 0.75 " + function + " evalfun } stopped pop clear ";
  return program;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    q5_fuzz::register_graphics_world();
    return true;
  }();
  (void)ready;
  const std::string program = program_for(data, size);
  q5_fuzz::run_bounded_program(reinterpret_cast<const std::uint8_t*>(program.data()), program.size(),
                               std::chrono::milliseconds(100), start_graphics);
  gstate = GSTATE{};
  while (gsp > gstack) *--gsp = GSTATE{};
  return 0;
}
