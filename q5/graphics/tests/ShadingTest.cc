// Shadings handed to the device: meshes packed by an independent encoder
// (tests/mesh_encoder.py) reach paint_shading as its triangles and patches;
// the language's cases of free-form, lattice and patch meshes; the types
// with a function; dictionary errors; the BBox clip and the Background of
// shading patterns; the state after an error; and the lookup table of the
// preview's shading rasters against the function evaluated and converted
// directly. The pictures are compared with Ghostscript's by the raster
// device's tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "q5/core/vm/OpStack.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/color/DeviceColor.h"
#include "q5/graphics/paint/Function.h"
#include "q5/graphics/paint/Image.h"
#include "q5/graphics/paint/ImageChain.h"
#include "q5/graphics/paint/Pattern.h"
#include "q5/graphics/paint/Shading.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {
namespace {

// One paint_shading call as the device saw it.
struct PAINTED {
  int type = 0;
  std::vector<double> numbers;  // mesh: points then values; else the type data
  BBOX clip;                    // the clip's box, device space
  int depth = 0;                // graphics-state stack depth
  bool function = false;
};

// Records each paint_shading and each plain fill with its colour; hands
// shfill to the shading code and pattern fills to pattern_fill.
class ShadingDevice : public RecordingDevice {
public:
  // Hands shfill to the shading code, which calls paint_shading on this device for each shape it
  // paints.
  int shfill(const OBJ& shading) override { return shading_shfill(shading); }
  int paint_shading(SHADING* s) override {
    PAINTED p;
    p.type = s->type;
    p.function = s->function != nullptr;
    // The depth is kept so a test can check that paint_shading runs inside a gsave of its own, two
    // levels above the caller.
    p.depth = gstack_depth();
    // With an empty clip the box is left at its default, so tests that compare clips always set a
    // page or fill first.
    if (!path_empty(gstate.clip)) p.clip = path_bbox(gstate.clip->tail);
    if (s->type >= 4) {
      const auto* m = static_cast<const SHADING_MESH_PARAMS*>(s->params);
      // Numbers of points per shape: 3 for a triangle of types 4 and 5, 12 for a type 6 patch and
      // 16 for a type 7 patch.
      const int points = s->type <= 5 ? 3 : s->type == 6 ? 12 : 16;
      const int corners = s->type <= 5 ? 3 : 4;
      // The points are read as consecutive x, y pairs from points[0][0]; a type 6 patch gives 24
      // numbers here.
      p.numbers.assign(&m->points[0][0], &m->points[0][0] + 2 * points);
      // The colours follow the points: corners times nvalues, so a gray triangle adds 3 values and
      // an RGB one 9; with a function nvalues is 1 in the encoder cases.
      p.numbers.insert(p.numbers.end(), s->colors, s->colors + corners * s->nvalues);
    } else if (s->type == 1) {
      // Type 1 records its four domain numbers and then the six matrix numbers, ten in all.
      const auto* f = static_cast<const SHADING_FUNCTION_PARAMS*>(s->params);
      p.numbers.assign(f->domain, f->domain + 4);
      p.numbers.insert(p.numbers.end(), f->matrix, f->matrix + 6);
    } else {
      // Types 2 and 3 record the two domain numbers, then 4 or 6 coords, then each extend flag as
      // 0 or 1: 8 numbers for type 2 and 10 for type 3.
      const auto* a = static_cast<const SHADING_AXIAL_PARAMS*>(s->params);
      p.numbers.assign(a->domain, a->domain + 2);
      p.numbers.insert(p.numbers.end(), a->coords, a->coords + (s->type == 2 ? 4 : 6));
      p.numbers.insert(p.numbers.end(), {double(s->extend[0]), double(s->extend[1])});
    }
    painted.push_back(p);
    // Events hold paint_shading and plain fills in call order, so a test can see that a background
    // fill comes first.
    events.push_back("paint_shading " + std::to_string(s->type));
    // The hook lets a test inspect the live SHADING during the call, while its parameters are
    // still in place.
    if (on_paint) on_paint(*s);
    return 0;
  }
  void fill() override {
    // A set pattern sends the fill to pattern_fill under the nonzero rule with this device, which
    // for a shading pattern leads back to fill for the background and to paint_shading.
    if (gstate.pattern_kind != 0) {
      pattern_fill(RULE_NONZERO, this);
      return;
    }
    std::string line = "fill";
    for (int i = 0; i < dcolor_count(gstate.color); ++i) {
      // The flag is false when the shading has no function, as in the mesh cases whose vertices
      // carry colours directly.
      char v[16];
      // %g prints the shortest form, so a red background is logged as "fill 1 0 0".
      std::snprintf(v, sizeof v, " %g", dcolor_value(gstate.color, i));
      line += v;
    }
    events.push_back(line);
  }
  void clear_all() {
    painted.clear();
    events.clear();
  }

  std::vector<PAINTED> painted;
  std::vector<std::string> events;
  std::function<void(SHADING&)> on_paint;
};

// One device for the whole run; each test clears it in SetUp and each shading_run clears it again
// before the program runs.
ShadingDevice& device() {
  static ShadingDevice d;
  return d;
}

class ShadingTest : public ::testing::Test {
protected:
  // The start hook installs the device as output after each harness start, so a fresh interpreter
  // paints here too.
  void SetUp() override {
    use_graphics_harness();
    harness_module.start = [] {
      start_graphics_harness();
      gstate.outdev = &device();
    };
    device().clear_all();
    // A hook set by an earlier test may capture that test's locals, so it is dropped before the
    // next test runs.
    device().on_paint = nullptr;
  }
};

// Prefixes kDictSyntax so programs can write << >> dictionaries; the tests compare the result with
// the stack text, "0" after count when nothing is left.
std::string shading_run(const std::string& program) {
  device().clear_all();
  return ps_stopping(kDictSyntax + program);
}
// Returns the error's name, such as "/rangecheck", after clearing the device.
std::string shading_error_of(const std::string& program) {
  device().clear_all();
  return ps_error(kDictSyntax + program);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  // Lines are joined with "; ", so two events read "fill 1 0 0; paint_shading 4".
  for (const std::string& l : lines) s += (s.empty() ? "" : "; ") + l;
  return s;
}

// Sizes must match before any number is compared; the tolerance grows with the value, so a wanted
// 100 allows about 1.01e-7.
void expect_numbers(const std::vector<double>& got, const std::vector<double>& want, const std::string& label) {
  ASSERT_EQ(got.size(), want.size()) << label;
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 1e-9 * (1 + std::fabs(want[i]))) << label << " number " << i;
}

// ---- the encoder's meshes ----

struct ENCODED {
  // data is the hex string, decode the Decode array's contents, and extra any further entry, here
  // only /VerticesPerRow.
  std::string data, decode, extra;
  // One list of numbers per painted shape, in the order the device should see them, laid out as
  // PAINTED.numbers.
  std::vector<std::vector<double>> shapes;
};

std::string encoder_path() {
  const char* root = std::getenv("TESSEL_SOURCE_DIR");
  // Without the environment variable the script is looked for relative to the working directory.
  return root ? std::string(root) + "/q5/graphics/tests/mesh_encoder.py" : "tests/mesh_encoder.py";
}

struct ENCODER_CASE {
  int type, coord_bits, comp_bits, flag_bits, nvalues, seed;
};

// All cases in one run of the encoder (its start-up is the slow part).
bool encode(const std::vector<ENCODER_CASE>& cases, std::vector<ENCODED>* out) {
  // mkstemp makes a unique file from the template; its descriptor is closed and the file reopened
  // as a stream.
  char input[] = "/tmp/q5_mesh_cases_XXXXXX";
  const int fd = mkstemp(input);
  if (fd < 0) return false;
  close(fd);
  {
    std::ofstream f(input);
    // Each case is one line of six integers in the order of ENCODER_CASE.
    for (const ENCODER_CASE& c : cases)
      f << c.type << ' ' << c.coord_bits << ' ' << c.comp_bits << ' ' << c.flag_bits << ' ' << c.nvalues << ' '
        << c.seed << '\n';
  }
  // The encoder reads the cases on its standard input and writes every result to standard output.
  const std::string command = "python3 " + encoder_path() + " < " + input;
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  if (pipe) {
    char buffer[4096];
    // The whole output is read before pclose, so a slow encoder is waited for.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  }
  // The run counts only when popen succeeded and the script exited with status 0; the input file
  // is removed in either case.
  const bool ran = pipe && pclose(pipe) == 0;
  std::remove(input);
  if (!ran) return false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Each "CASE" line opens the next record, so records line up with the cases by position.
    if (line == "CASE") {
      out->emplace_back();
      continue;
    }
    // Output before the first CASE fails the whole parse.
    if (out->empty()) return false;
    ENCODED& e = out->back();
    // Without a space, npos + 1 wraps to 0 and rest is the whole line.
    const std::size_t space = line.find(' ');
    const std::string head = line.substr(0, space), rest = line.substr(space + 1);
    if (head == "DATA") e.data = rest;
    if (head == "DECODE") e.decode = rest;
    if (head == "VERTICESPERROW") e.extra = "/VerticesPerRow " + rest;
    // A SHAPE line lists numbers separated by "|" markers, which are skipped.
    if (head != "SHAPE") continue;
    std::istringstream words(rest);
    std::vector<double> shape;
    for (std::string w; words >> w;)
      if (w != "|") shape.push_back(std::strtod(w.c_str(), nullptr));
    e.shapes.push_back(shape);
  }
  // Success needs exactly one record per case.
  return out->size() == cases.size();
}

TEST_F(ShadingTest, EncodedMeshesReachTheDeviceAsTheEncodersShapes) {
  const struct {
    int coord_bits, comp_bits;
  } depths[] = {{8, 8}, {16, 16}, {24, 12}, {32, 16}};
  std::vector<ENCODER_CASE> cases;
  // Four types, four depth pairs and two value counts give 32 cases; type 5 has no flag bits, and
  // each seed is the case's index.
  for (int type = 4; type <= 7; ++type)
    for (const auto& d : depths)
      for (const int nvalues : {3, 1})
        cases.push_back({type, d.coord_bits, d.comp_bits, type == 5 ? 0 : 2, nvalues, static_cast<int>(cases.size())});
  std::vector<ENCODED> encoded;
  ASSERT_TRUE(encode(cases, &encoded)) << "the mesh encoder did not run: install the Debian package python3";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ENCODER_CASE& c = cases[i];
    const ENCODED& e = encoded[i];
    // One value per vertex means the colours come from the function, here blue to red.
    const bool with_function = c.nvalues == 1;
    const std::string label = "type " + std::to_string(c.type) + " at " + std::to_string(c.coord_bits) + "/" +
                              std::to_string(c.comp_bits) + " bits" + (with_function ? " with a function" : "");
    const std::string function =
        with_function ? "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 0 0] /N 1 >> " : "";
    EXPECT_EQ(shading_run("<< /ShadingType " + std::to_string(c.type) + " /ColorSpace /DeviceRGB /BitsPerCoordinate " +
                  std::to_string(c.coord_bits) + " /BitsPerComponent " + std::to_string(c.comp_bits) +
                  (c.flag_bits ? " /BitsPerFlag 2 " : " ") + e.extra + " /Decode [" + e.decode + "] " + function +
                  "/DataSource <" + e.data + "> >> shfill count"),
              "0")
        << label;
    ASSERT_FALSE(e.shapes.empty()) << label;
    // Every encoded shape must reach the device once and in order.
    ASSERT_EQ(device().painted.size(), e.shapes.size()) << label;
    for (std::size_t k = 0; k < e.shapes.size(); ++k) {
      EXPECT_EQ(device().painted[k].function, with_function) << label;
      expect_numbers(device().painted[k].numbers, e.shapes[k], label + " shape " + std::to_string(k));
    }
  }
}

// ---- the language's cases, with array data ----

// A gray mesh of the type over array data.
std::string mesh(int type, const std::string& data, const std::string& extra = "") {
  // The extra entries go before /DataSource, so a test can add /VerticesPerRow.
  return "<< /ShadingType " + std::to_string(type) + " /ColorSpace /DeviceGray " + extra + " /DataSource [" + data +
         "] >> ";
}

// The x coordinates of the painted triangles' vertices, "a,b,c" each.
std::string triangles() {
  // Uses numbers 0, 2 and 4, the x of each vertex, so it is only meaningful for triangle types.
  std::string s;
  for (const PAINTED& p : device().painted) {
    char t[64];
    std::snprintf(t, sizeof t, "%s%g,%g,%g", s.empty() ? "" : " ", p.numbers[0], p.numbers[2], p.numbers[4]);
    s += t;
  }
  return s;
}

// Vertex k of a free-form mesh: flag, x = k, y = 0, gray k / 10.
std::string vertex(int flag, int k) {
  // vertex(1, 4) gives "1 4 0 0.400000 ", since to_string prints six decimals.
  return std::to_string(flag) + " " + std::to_string(k) + " 0 " + std::to_string(k / 10.0) + " ";
}

// Flag 0 starts a triangle of three new vertices; flag 1 joins the last two vertices to a new one,
// flag 2 the first and last: after 1,2,3, flag 1 with vertex 4 gives 2,3,4 and flag 2 with vertex
// 5 gives 2,4,5.
TEST_F(ShadingTest, FreeFormTrianglesFollowTheirFlags) {
  const struct {
    std::string data, triangles;
  } cases[] = {
      {vertex(0, 1) + vertex(0, 2) + vertex(0, 3), "1,2,3"},
      {vertex(0, 1) + vertex(0, 2) + vertex(0, 3) + vertex(1, 4) + vertex(2, 5), "1,2,3 2,3,4 2,4,5"},
      {vertex(0, 1) + vertex(0, 2) + vertex(0, 3) + vertex(0, 4) + vertex(0, 5) + vertex(0, 6) + vertex(2, 7),
       "1,2,3 4,5,6 4,6,7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shading_run(mesh(4, c.data) + "shfill count"), "0") << c.data;
    EXPECT_EQ(triangles(), c.triangles) << c.data;
  }
  // The colours come with their vertices.
  shading_run(mesh(4, vertex(0, 1) + vertex(0, 2) + vertex(0, 3) + vertex(1, 4)) + "shfill");
  // Vertex 4 has flag 1, so the second triangle is 2,3,4 and its colours, after six coordinates,
  // are 0.2, 0.3 and 0.4.
  ASSERT_EQ(device().painted.size(), 2u);
  expect_numbers({device().painted[1].numbers.begin() + 6, device().painted[1].numbers.end()}, {0.2, 0.3, 0.4},
                 "colours of the second triangle");
}

TEST_F(ShadingTest, LatticeTrianglesSplitEachQuadAlongOneDiagonal) {
  // Each vertex has x = k, y = 0 and gray 0.5, and no flag, as type 5 has none.
  auto vertices = [](int count) {
    std::string s;
    for (int k = 1; k <= count; ++k) s += std::to_string(k) + " 0 0.5 ";
    return s;
  };
  // With three vertices per row, one row paints nothing; two rows give two quads, each as (i, i+1,
  // below) and (below, i+1, below+1), so 1,2,4 and 4,2,5; a seventh vertex adds 4,5,7.
  const struct {
    int count;
    std::string triangles;
  } cases[] = {
      {3, ""},
      {6, "1,2,4 4,2,5 2,3,5 5,3,6"},
      {7, "1,2,4 4,2,5 2,3,5 5,3,6 4,5,7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shading_run(mesh(5, vertices(c.count), "/VerticesPerRow 3") + "shfill count"), "0") << c.count;
    EXPECT_EQ(triangles(), c.triangles) << c.count << " vertices";
  }
}

TEST_F(ShadingTest, PatchesShareTheEdgeTheirFlagNames) {
  // Patch 0: points k = (k, 100 + k), corner colours 0.1 to 0.4.
  std::string first = "0 ";
  // Point k of the first patch is (k, 100 + k), so a shared point's x names its index.
  for (int k = 0; k < 12; ++k) first += std::to_string(k) + " " + std::to_string(100 + k) + " ";
  first += "0.1 0.2 0.3 0.4 ";
  // Per flag, the indexes of the four first-patch points the second patch takes over: flag 1
  // points 3 to 6, flag 2 points 6 to 9, flag 3 points 9, 10, 11 and 0.
  const int points[4][4] = {{0, 0, 0, 0}, {3, 4, 5, 6}, {6, 7, 8, 9}, {9, 10, 11, 0}};
  // The corner colours taken over likewise: flag 3 takes corners 3 and 0, that is 0.4 and 0.1.
  const int colours[4][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 0}};
  for (int flag = 1; flag <= 3; ++flag) {
    std::string second = std::to_string(flag) + " ";
    // The second patch gives only its eight new points (50 + k, 7) and two colours.
    for (int k = 4; k < 12; ++k) second += std::to_string(50 + k) + " 7 ";
    second += "0.8 0.9 ";
    EXPECT_EQ(shading_run(mesh(6, first + second) + "shfill count"), "0") << flag;
    ASSERT_EQ(device().painted.size(), 2u) << flag;
    std::vector<double> want;
    // Shared points come first, then the eight new ones, then shared and new colours.
    for (int k = 0; k < 4; ++k) want.insert(want.end(), {double(points[flag][k]), 100.0 + points[flag][k]});
    for (int k = 4; k < 12; ++k) want.insert(want.end(), {50.0 + k, 7.0});
    for (int k = 0; k < 2; ++k) want.push_back(0.1 * (colours[flag][k] + 1));
    want.insert(want.end(), {0.8, 0.9});
    expect_numbers(device().painted[1].numbers, want, "flag " + std::to_string(flag));
  }
  // A type 7 patch carries its 16 points; no patch at all is no error.
  std::string tensor = "0 ";
  for (int k = 0; k < 16; ++k) tensor += std::to_string(k) + " 1 ";
  // Sixteen points (k, 1) and four gray corners; number 30 is the x of the last point, 15.
  EXPECT_EQ(shading_run(mesh(7, tensor + "0 0 0 0") + "shfill count"), "0");
  ASSERT_EQ(device().painted.size(), 1u);
  EXPECT_EQ(device().painted[0].numbers[30], 15);
  // Empty data paints nothing and raises no error.
  EXPECT_EQ(shading_run(mesh(6, "") + "shfill count"), "0");
  EXPECT_TRUE(device().painted.empty());
}

TEST_F(ShadingTest, TheFunctionTypesCallTheDeviceOnceWithTheirData) {
  const std::string rgb = "/ColorSpace /DeviceRGB /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] "
                          "/N 1 >> ";
  // repeat leaves three copies of the same two-input sampled function in the array, one per RGB
  // component.
  const std::string rgb2 = "/ColorSpace /DeviceRGB /Function [ 3 { << /FunctionType 0 /Domain [0 1 0 1] /Range "
                           "[0 1] /Size [2 2] /BitsPerSample 8 /DataSource <00FF00FF> >> } repeat ] ";
  const struct {
    std::string dict;
    std::vector<double> numbers;
  } cases[] = {
      {"<< /ShadingType 2 " + rgb + "/Coords [0 0 100 50] >>", {0, 1, 0, 0, 100, 50, 0, 0}},
      {"<< /ShadingType 2 " + rgb + "/Coords [0 0 100 50] /Domain [0.25 2] /Extend [false true] >>",
       {0.25, 2, 0, 0, 100, 50, 0, 1}},
      {"<< /ShadingType 3 " + rgb + "/Coords [10 20 0 30 40 50] /Extend [true false] >>",
       {0, 1, 10, 20, 0, 30, 40, 50, 1, 0}},
      {"<< /ShadingType 1 " + rgb2 + ">>", {0, 1, 0, 1, 1, 0, 0, 1, 0, 0}},
      {"<< /ShadingType 1 " + rgb2 + "/Domain [0 2 -1 1] /Matrix [2 0 0 2 5 6] >>", {0, 2, -1, 1, 2, 0, 0, 2, 5, 6}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shading_run(c.dict + " shfill count"), "0") << c.dict;
    ASSERT_EQ(device().painted.size(), 1u) << c.dict;
    EXPECT_TRUE(device().painted[0].function);
    expect_numbers(device().painted[0].numbers, c.numbers, c.dict);
  }
}

TEST_F(ShadingTest, BadDictionariesAndDataAreRefused) {
  const std::string f1 = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> ";
  const std::string f3 = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> ";
  const std::string packed = "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                             "/BitsPerFlag 8 /Decode [0 1 0 1 0 1] ";
  const struct {
    std::string program, error;
  } cases[] = {
      {"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 1] >> shfill", "/undefined"},
      {"<< /ShadingType 2 " + f1 + "/Coords [0 0 1 1] >> shfill", "/undefined"},
      {"<< /ShadingType 2 /ColorSpace 5 " + f1 + "/Coords [0 0 1 1] >> shfill", "/typecheck"},
      {"<< /ShadingType 2 /ColorSpace /Pattern " + f1 + "/Coords [0 0 1 1] >> shfill", "/undefined"},
      {"<< /ShadingType 8 /ColorSpace /DeviceGray " + f1 + ">> shfill", "/rangecheck"},
      {"<< /ShadingType 0 /ColorSpace /DeviceGray " + f1 + ">> shfill", "/rangecheck"},
      {"<< /ColorSpace /DeviceGray " + f1 + ">> shfill", "/undefined"},
      {"<< /ShadingType 2 /ColorSpace /DeviceGray " + f1 + "/Coords [0 0 1 1] /BBox [0 0 1] >> shfill",
       "/typecheck"},
      {"<< /ShadingType 2 /ColorSpace /DeviceRGB " + f3 + "/Coords [0 0 1 1] /Background [1 0] >> shfill",
       "/rangecheck"},
      {"<< /ShadingType 2 /ColorSpace /DeviceRGB " + f1 + "/Coords [0 0 1 1] >> shfill", "/rangecheck"},
      {"<< /ShadingType 1 /ColorSpace /DeviceGray " + f1 + ">> shfill", "/rangecheck"},
      {"<< /ShadingType 2 /ColorSpace /DeviceGray " + f1 + "/Coords [0 0 1 1 1] >> shfill", "/rangecheck"},
      {"<< /ShadingType 3 /ColorSpace /DeviceGray " + f1 + "/Coords [0 0 1 1] >> shfill", "/rangecheck"},
      {"<< /ShadingType 2 /ColorSpace /DeviceGray " + f1 + "/Coords [0 0 1 1] /Extend [true] >> shfill",
       "/rangecheck"},
      {"<< /ShadingType 2 /ColorSpace /DeviceGray " + f1 + "/Coords [0 0 1 1] /Domain [1 0] >> shfill",
       "/rangecheck"},
      {"<< /ShadingType 1 /ColorSpace /DeviceGray /Function [" + std::string("<< /FunctionType 0 /Domain [0 1 0 1] "
       "/Range [0 1] /Size [2 2] /BitsPerSample 8 /DataSource <00FF00FF> >> ] /Domain [0 1 1] >> shfill"),
       "/rangecheck"},
      {"<< /ShadingType 4 /ColorSpace /DeviceGray >> shfill", "/undefined"},
      {"<< /ShadingType 4 /ColorSpace /DeviceGray /DataSource 5 >> shfill", "/typecheck"},
      {mesh(4, "0 0 0 0 0 1 0 0") + "shfill", "/rangecheck"},
      {mesh(4, vertex(0, 1) + vertex(0, 2) + vertex(0, 3) + vertex(3, 4)) + "shfill", "/rangecheck"},
      {mesh(4, vertex(0, 1) + vertex(1, 2)) + "shfill", "/rangecheck"},
      {mesh(4, vertex(0, 1) + "0 5") + "shfill", "/rangecheck"},
      {mesh(4, vertex(0, 1) + "0 5 5") + "shfill", "/rangecheck"},
      {mesh(5, "1 1 0 2 2 0 3 3 0", "/VerticesPerRow 1") + "shfill", "/rangecheck"},
      {mesh(5, "1 1 0 2 2 0 3 3 0", "/VerticesPerRow 10001") + "shfill", "/limitcheck"},
      {mesh(5, "1 1 0") + "shfill", "/undefined"},
      // A first patch that shares an edge with none.
      {mesh(6, "1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0") + "shfill", "/rangecheck"},
      {mesh(6, "0 1 1 2 2") + "shfill", "/rangecheck"},
      {mesh(6, "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0") + "shfill", "/rangecheck"},
      {"<< " + packed + "/DataSource <00 0102 03 00 0405 06 00 07> >> shfill", "/rangecheck"},
      {"<< " + packed + "/DataSource <00 0102 03 00 0405 06 00 0708> >> shfill", "/rangecheck"},
      {"<< " + packed + "/DataSource <00 0102 03 00 0405 06 04 0708 09> >> shfill", "/rangecheck"},
      {"<< " + packed + "/BitsPerCoordinate 33 /DataSource <00> >> shfill", "/rangecheck"},
      {"<< " + packed + "/BitsPerCoordinate 0 /DataSource <00> >> shfill", "/rangecheck"},
      {"<< " + packed + "/BitsPerComponent 17 /DataSource <00> >> shfill", "/rangecheck"},
      {"<< " + packed + "/BitsPerFlag 9 /DataSource <00> >> shfill", "/rangecheck"},
      {"<< " + packed + "/Decode [0 1 0 1] /DataSource <00> >> shfill", "/rangecheck"},
      {"<< " + packed + f1 + "/Decode [0 1 0 1 0 1 0 1] /DataSource <00> >> shfill", "/rangecheck"},
      {"5 shfill", "/typecheck"},
      {"shfill", "/stackunderflow"},
  };
  // Each program must fail with its own error name.
  for (const auto& c : cases) EXPECT_EQ(shading_error_of(c.program), c.error) << c.program;
}

TEST_F(ShadingTest, AnErrorRestoresTheGraphicsState) {
  // Two triangles are painted before the data runs out in the third.
  const std::string bad = mesh(4, vertex(0, 1) + vertex(0, 2) + vertex(0, 3) + vertex(1, 4) + vertex(0, 5));
  // A clip, a Separation space and a gray are set before shfill, so a state left behind by the
  // failure would show in the probe.
  const std::string setup = "0.5 setgray 10 10 100 100 rectclip [/Separation /Spot /DeviceGray {}] setcolorspace "
                            "0.3 setcolor ";
  const std::string probe = " currentcolorspace 0 get currentgray clippath pathbbox";
  fresh_interpreter();
  const int depth = gstack_depth();
  device().clear_all();
  // stopped catches the error, and the stopping handlers leave the error name and true on the
  // stack.
  ASSERT_EQ(eval(stopping_error_handlers(true) + kDictSyntax + setup + "{" + bad + "shfill} stopped" + probe), 0);
  const std::string after_error = stack_text();
  EXPECT_EQ(gstack_depth(), depth);
  EXPECT_EQ(device().painted.size(), 2u);
  // Both painted triangles ran two gsave levels above the program's depth.
  for (const PAINTED& p : device().painted) EXPECT_EQ(p.depth, depth + 2) << "paint_shading inside its own gsave";
  // The expected stack holds the dictionary, the error name and true, then the probe of the same
  // setup with no shfill at all.
  EXPECT_EQ(after_error, ps(kDictSyntax + bad + "/rangecheck true " + setup + probe));
}

TEST_F(ShadingTest, BBoxClipsInEitherCornerOrder) {
  const std::string f = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> /Coords [0 0 1 1] ";
  BBOX boxes[3];
  // Reversed corners, ordered corners, and no BBox at all.
  const char* const entries[3] = {"/BBox [10 10 0 0]", "/BBox [0 0 10 10]", ""};
  for (int i = 0; i < 3; ++i) {
    shading_run("2 2 scale << /ShadingType 2 /ColorSpace /DeviceGray " + f + entries[i] + " >> shfill");
    ASSERT_EQ(device().painted.size(), 1u);
    boxes[i] = device().painted[0].clip;
  }
  // Both corner orders must give the same clip.
  EXPECT_EQ(boxes[0].llx, boxes[1].llx);
  EXPECT_EQ(boxes[0].lly, boxes[1].lly);
  EXPECT_EQ(boxes[0].urx, boxes[1].urx);
  EXPECT_EQ(boxes[0].ury, boxes[1].ury);
  // 20 device units wide (the CTM's scale with the page's own).
  EXPECT_LT(boxes[1].urx - boxes[1].llx, boxes[2].urx - boxes[2].llx);
  // The box still clips to something, so the comparison is not passed by an empty clip.
  EXPECT_GT(boxes[1].urx - boxes[1].llx, 0);
}

TEST_F(ShadingTest, ShadingPatternsPaintTheBackgroundFirstAndShfillNever) {
  // A single RGB triangle with a red Background.
  const std::string shading = "<< /ShadingType 4 /ColorSpace /DeviceRGB /Background [1 0 0] /DataSource [" +
                              std::string("0 0 0 0 0 1  0 10 0 1 0 0  0 0 10 0 1 1") + "] >>";
  shading_run("/sh " + shading + " def << /PatternType 2 /Shading sh >> matrix makepattern setpattern "
      "20 20 100 100 rectfill");
  // The pattern fill paints its background with a plain fill before the shading.
  EXPECT_EQ(joined(device().events), "fill 1 0 0; paint_shading 4");
  shading_run(shading + " shfill");
  // shfill ignores the Background and paints only the shading.
  EXPECT_EQ(joined(device().events), "paint_shading 4");
  // A pattern fill paints only inside the filled area, shfill all the page.
  shading_run("/sh " + shading + " def << /PatternType 2 /Shading sh >> matrix makepattern setpattern "
      "20 20 100 100 rectfill");
  ASSERT_EQ(device().painted.size(), 1u);
  const BBOX filled = device().painted[0].clip;
  shading_run(shading + " shfill");
  ASSERT_EQ(device().painted.size(), 1u);
  const BBOX page = device().painted[0].clip;
  EXPECT_LT(filled.urx - filled.llx, page.urx - page.llx);
  EXPECT_GT(filled.urx - filled.llx, 0);
}

// ---- the lookup of shading rasters ----

TEST_F(ShadingTest, TheLookupTableIsTheFunctionConvertedDirectly) {
  // RGB from (0.1, 0.9, 0.3) to (1, 0.2, 0) with N 1.5, over a domain.
  const std::string dict = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Domain [0.2 0.8] /Function "
                           "<< /FunctionType 2 /Domain [0 1] /C0 [0.1 0.9 0.3] /C1 [1 0.2 0] /N 1.5 >> >>";
  // The type 2 function directly: c0 + t^1.5 (c1 - c0); at t = 0.8, t^1.5 is about 0.7155, so red
  // is about 0.744.
  auto rgb_at = [](double t, double c[3]) {
    const double p = std::pow(t, 1.5), c0[3] = {0.1, 0.9, 0.3}, c1[3] = {1, 0.2, 0};
    for (int i = 0; i < 3; ++i) c[i] = c0[i] + p * (c1[i] - c0[i]);
  };
  fresh_interpreter();
  // Each of the gray, RGB and CMYK models is tried with both table layouts.
  const COLOR_FAMILIES families = color_families();
  for (const int model : {families.gray, families.rgb, families.cmyk}) {
    for (const bool interleaved : {true, false}) {
      std::vector<unsigned char> table, want;
      int m = 0;
      device().clear_all();
      device().on_paint = [&](SHADING& s) {
        // The model is set inside the hook so the lookup built during this paint uses it.
        gstate.process_colormodel = model;
        const auto* a = static_cast<const SHADING_AXIAL_PARAMS*>(s.params);
        // The chain then converts a row of 256 input bytes, one per table entry.
        img.width = 256;
        // m is the number of components per entry, checked below against the model.
        m = device_pipeline_lookup(s, a->domain, interleaved);
        unsigned char row[256];
        for (int i = 0; i < 256; ++i) row[i] = static_cast<unsigned char>(i);
        const unsigned char* out = device_chain().run(row);
        // The input row is 0 to 255, so the output is the whole table.
        table.assign(out, out + 256 * m);
        // Each entry directly: the colour set and converted by itself.
        for (int i = 0; i < 256; ++i) {
          double c[3];
          // Entry i stands for t = 0.2 + 0.6 i / 255 in the domain, 0.2 at entry 0 and 0.8 at
          // entry 255.
          rgb_at(0.2 + 0.6 * i / 255.0, c);
          for (double v : c) push_real(v);
          setcolor_from_stack();
          DCOLOR d;
          dcolor_set_family(d, model);
          color_to_device(gstate, d, false);
          // Device values from 0 to 1 are rounded to bytes, as the table holds them.
          for (int k = 0; k < m; ++k) want.push_back(static_cast<unsigned char>(std::lround(dcolor_value(d, k) * 255)));
        }
      };
      EXPECT_EQ(shading_run(dict + " shfill count"), "0");
      ASSERT_EQ(m, model == families.rgb ? 3 : model == families.cmyk ? 4 : 1);
      ASSERT_EQ(table.size(), 256u * m);
      ASSERT_EQ(want.size(), 256u * m);
      for (int i = 0; i < 256; ++i)
        for (int k = 0; k < m; ++k) {
          // Interleaved tables keep each entry's components together; the other layout stores 256
          // values of component 0, then of component 1, and so on.
          const int got = interleaved ? table[i * m + k] : table[k * 256 + i];
          // One step of rounding is allowed between the table and the direct conversion.
          EXPECT_NEAR(got, want[i * m + k], 1) << "entry " << i << " component " << k << " of " << m;
        }
      // Gray by its formula as well.
      if (m == 1)
        for (int i = 0; i < 256; i += 17) {
          double c[3];
          rgb_at(0.2 + 0.6 * i / 255.0, c);
          // Gray is checked against 0.3 R + 0.59 G + 0.11 B as well.
          EXPECT_NEAR(table[i], (0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]) * 255, 1) << "gray entry " << i;
        }
    }
  }
  // Without a function there is nothing to look up.
  device().on_paint = [](SHADING& s) { device_pipeline_lookup(s, nullptr, true); };
  // A mesh with colours and no function gives the lookup no domain, and it refuses with
  // rangecheck.
  EXPECT_EQ(shading_error_of(mesh(4, vertex(0, 1) + vertex(0, 2) + vertex(0, 3)) + "shfill"), "/rangecheck");
}

}  // namespace
}  // namespace q5::testing
