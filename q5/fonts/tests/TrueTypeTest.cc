// TrueType fonts in process: T42Buildfont's names against fontTools'
// reading of cmap and post, outlines and widths of Type 42 fonts against
// Ghostscript's for the same Type 42 file (no grid fitting), the special
// cases on small fontBuilder fixtures, CID-keyed drawing, and damaged fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/TempFolder.h"
#include "q5/core/host/Console.h"
#include "q5/core/tests/ScanTestSupport.h"
#include "q5/devices/tests/CommandOutput.h"
#include "q5/fonts/TrueType.h"
#include "q5/fonts/tests/FontHarness.h"
#include "q5/fonts/tests/OutlineNodes.h"
#include "q5/tests/TestFiles.h"

namespace q5::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";
const fs::path kLiberation = "/usr/share/fonts/truetype/liberation2";
const fs::path kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

fs::path source_dir() {
  const char* s = std::getenv("TESSEL_SOURCE_DIR");
  return s ? fs::path(s) : fs::path(".");
}

bool have_fonttools() { return std::system("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1") == 0; }

// The test script with its arguments; its standard output.
std::string script(const std::string& arguments) {
  return standard_output("/usr/bin/python3 '" + (source_dir() / "q5/fonts/tests/type42_font.py").string() + "' " +
                        arguments + " 2>&1");
}

fs::path work_folder() {
  static const fs::path folder = [] {
    const fs::path f = platform::PrivateTempFolder() / "TrueTypeTest";
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

// The font as a Type 42 program file, written once per run.
fs::path type42_file(const fs::path& ttf, const std::string& name) {
  const fs::path out = work_folder() / (name + ".t42");
  if (!fs::exists(out)) q5_test::write_file(out, script("font '" + ttf.string() + "' " + name));
  return out;
}

// The font's sfnts array ("[<..> ...]") in a file, for "/sfnts (file) run".
fs::path sfnts_file(const fs::path& ttf) {
  const fs::path out = work_folder() / (ttf.stem().string() + ".sfnts");
  if (!fs::exists(out)) q5_test::write_file(out, script("sfnts '" + ttf.string() + "'"));
  return out;
}

fs::path fixture(const std::string& name) {
  static const bool made = [] {
    script("fixtures '" + (work_folder() / "fixtures").string() + "'");
    return true;
  }();
  (void)made;
  return work_folder() / "fixtures" / (name + ".ttf");
}

const OPENTRY system_ops[] = {{"definefont", op_dodefinefont}};

void use_truetype_harness() {
  harness_module.register_module = [] {
    register_font_harness_modules();
    register_operators(OPDICT::system, system_ops);
  };
  harness_module.start = [] {
    start_graphics_harness();
    expose_internal_operator("T42Buildfont");
  };
}

// ps() with the console text it printed.
std::string ps_with_console(const std::string& program, std::string* console) {
  RecordingHost host;
  set_host_link(&host);
  std::string stack = ps(program);
  flush_console();
  set_host_link(nullptr);
  *console = host.text;
  return stack;
}

std::string name_text(const OBJ& o) { return std::string(name_record(o)->view()); }

// Encoding and CharStrings of the font dictionary as the script prints
// them: "E code name" and "C name gid", CharStrings sorted by name.
std::vector<std::string> font_names(const OBJ& font) {
  std::vector<std::string> lines;
  const OBJ* enc = dict_get_any(font, name_obj(std::string_view("Encoding")));
  const OBJ* cs = dict_get_any(font, name_obj(std::string_view("CharStrings")));
  if (!enc || !cs) return {"missing Encoding or CharStrings"};
  for (int c = 0; c < enc->size; ++c) lines.push_back("E " + std::to_string(c) + " " + name_text(array_elements(*enc)[c]));
  std::map<std::string, int> sorted;
  dict_for_each(*cs, [&](const OBJ* k, const OBJ* v) { sorted[name_text(*k)] = v->ivalue(); });
  for (const auto& [n, g] : sorted) lines.push_back("C " + n + " " + std::to_string(g));
  return lines;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) lines.push_back(l);
  return lines;
}

void expect_same_lines(const std::vector<std::string>& ours, const std::vector<std::string>& expected,
                       const std::string& what) {
  const std::set<std::string> a(ours.begin(), ours.end()), b(expected.begin(), expected.end());
  std::vector<std::string> only_ours, only_expected;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only_ours));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(only_expected));
  auto first = [](const std::vector<std::string>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size() && i < 8; ++i) s += v[i] + "; ";
    return s;
  };
  EXPECT_TRUE(only_ours.empty() && only_expected.empty())
      << what << ": " << only_ours.size() << " lines only ours: " << first(only_ours) << "\n"
      << only_expected.size() << " lines only expected: " << first(only_expected);
}

// ---- names ----

class TrueTypeNamesTest : public ::testing::TestWithParam<fs::path> {
protected:
  void SetUp() override { use_truetype_harness(); }
};

TEST_P(TrueTypeNamesTest, EncodingAndCharStringsAreFontToolsNames) {
  ASSERT_TRUE(have_fonttools()) << "install the Debian package python3-fonttools";
  const fs::path ttf = GetParam();
  ASSERT_TRUE(fs::exists(ttf)) << ttf << ": install fonts-dejavu-core, fonts-liberation2 and fonts-droid-fallback";
  const std::vector<std::string> expected = split_lines(script("names '" + ttf.string() + "' 3"));
  ASSERT_GT(expected.size(), 256u) << expected.front();
  const std::string stack = ps("/sfnts (" + sfnts_file(ttf).string() + ") run def sfnts 3 T42Buildfont "
                               "dup /FontType get exch");
  ASSERT_EQ(stack.substr(0, 3), "42 ") << stack.substr(0, 200);
  expect_same_lines(font_names(*opnd(1)), expected, ttf.filename().string());
}

std::vector<fs::path> name_fonts() {
  std::vector<fs::path> fonts = {kDejaVu / "DejaVuSans.ttf", kDejaVu / "DejaVuSerif.ttf", kDroid};
  for (const char* f : {"LiberationSans-Regular", "LiberationSans-Bold", "LiberationSans-Italic",
                        "LiberationSans-BoldItalic", "LiberationSerif-Regular", "LiberationSerif-Bold",
                        "LiberationSerif-Italic", "LiberationSerif-BoldItalic", "LiberationMono-Regular",
                        "LiberationMono-Bold", "LiberationMono-Italic", "LiberationMono-BoldItalic"})
    fonts.push_back(kLiberation / (std::string(f) + ".ttf"));
  return fonts;
}

std::string font_test_name(const ::testing::TestParamInfo<fs::path>& info) {
  std::string n = info.param.stem().string();
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Fonts, TrueTypeNamesTest, ::testing::ValuesIn(name_fonts()), font_test_name);

// ---- outlines and widths against Ghostscript ----

// The glyph shown at code 65 of a copy of the font, at 1000 units per em on
// an identity matrix, its charpath current.
std::string glyph_setup(const std::string& font, const std::string& glyph, int size = 1000) {
  return "/" + font + " findfont dup length dict copy begin /Encoding 256 array def "
         "0 1 255 { Encoding exch /.notdef put } for Encoding 65 /" + glyph +
         " put currentdict end /Sampled exch definefont " + std::to_string(size) + " scalefont setfont "
         "[1 0 0 1 0 0] setmatrix newpath 0 0 moveto (A) false charpath ";
}

// findfont for the harness: the font directory.
const std::string kFindFont = "/findfont { FontDirectory exch get } def ";

// Ghostscript's outlines are taken at a size where its rasterizer's
// scaling is exact (at 1000 it is rounded by up to 0.8%: the font's own
// units per em for these fonts, 2000 for the fixture) and scaled to 1000.
struct OUTLINE_CASE {
  fs::path ttf;
  int gs_size;
  std::vector<std::string> glyphs;  // simple and composite
  std::string text;                 // for stringwidth
};
void PrintTo(const OUTLINE_CASE& c, std::ostream* os) { *os << c.ttf.filename().string(); }

class TrueTypeOutlineTest : public ::testing::TestWithParam<OUTLINE_CASE> {
protected:
  void SetUp() override { use_truetype_harness(); }
};

TEST_P(TrueTypeOutlineTest, GlyphsAndWidthsEqualGhostscripts) {
  ASSERT_FALSE(ghostscript_program().empty()) << "install the Debian package ghostscript";
  ASSERT_TRUE(have_fonttools()) << "install the Debian package python3-fonttools";
  OUTLINE_CASE c = GetParam();
  if (c.ttf.parent_path() == "fixture") c.ttf = fixture(c.ttf.filename().string());
  ASSERT_TRUE(fs::exists(c.ttf)) << c.ttf;
  const std::string name = "T" + c.ttf.stem().string();
  const fs::path file = type42_file(c.ttf, name);
  const std::string prelude = "(" + file.string() + ") run ";
  std::vector<std::string> programs;
  for (const std::string& g : c.glyphs) programs.push_back(glyph_setup(name, g, c.gs_size));
  auto width_program = [&](int size) {
    return "/" + name + " findfont " + std::to_string(size) + " scalefont setfont (" + c.text + ") stringwidth ";
  };
  const std::vector<std::vector<NODE>> theirs =
      ghostscript_outlines(name, prelude, programs, "-dGridFitTT=0", true);
  ASSERT_EQ(theirs.size(), programs.size());
  for (std::size_t g = 0; g < c.glyphs.size(); ++g) {
    const std::string error = ps(kFindFont + prelude + glyph_setup(name, c.glyphs[g]));
    EXPECT_EQ(error, "") << c.glyphs[g];
    ASSERT_GT(theirs[g].size(), 2u) << c.glyphs[g] << ": Ghostscript drew no outline";
    expect_same_outline(without_closing_lines(current_path_nodes()),
                        without_closing_lines(reversed_subpaths(theirs[g], 1000.0 / c.gs_size)),
                        c.ttf.stem().string() + " " + c.glyphs[g]);
  }
  const std::string gs_width =
      standard_output(ghostscript_program().string() + " -q -dNODISPLAY -dBATCH -dNOPAUSE -dNOSAFER -dGridFitTT=0 -c '" +
                     prelude + width_program(c.gs_size) + "exch = pop' 2>&1");
  const std::string our_width = ps(kFindFont + prelude + width_program(1000) + "pop");
  ASSERT_FALSE(gs_width.empty());
  EXPECT_NEAR(std::stod(our_width), std::stod(gs_width) * 1000 / c.gs_size, 0.01)
      << c.text << ": gs said " << gs_width;
}

const std::vector<std::string> kLatinGlyphs = {"A", "g", "ampersand", "o", "Q", "percent",
                                               "Aacute", "ccedilla", "Ntilde", "ydieresis"};
const char kSample[] = "Quick brown fox, 0123 %&!";

INSTANTIATE_TEST_SUITE_P(
    Fonts, TrueTypeOutlineTest,
    ::testing::Values(OUTLINE_CASE{kDejaVu / "DejaVuSans.ttf", 2048, kLatinGlyphs, kSample},
                      OUTLINE_CASE{kDejaVu / "DejaVuSerif.ttf", 2048, kLatinGlyphs, kSample},
                      OUTLINE_CASE{kLiberation / "LiberationSans-Regular.ttf", 2048, kLatinGlyphs, kSample},
                      OUTLINE_CASE{kLiberation / "LiberationSerif-Italic.ttf", 2048, kLatinGlyphs, kSample},
                      OUTLINE_CASE{kLiberation / "LiberationMono-Bold.ttf", 2048, kLatinGlyphs, kSample},
                      // Offsets, one scale, x and y scales, a 2x2 matrix,
                      // nesting, point matching. (I, whose first component
                      // has use-my-metrics, is left out: Ghostscript takes
                      // the composite's own advance.)
                      OUTLINE_CASE{"fixture/composite",
                                   2000,
                                   {"base", "offset", "scale", "xy", "matrix", "nested", "matched"},
                                   "ABCDEFGH"}),
    [](const auto& info) { return font_test_name({info.param.ttf, info.index}); });

// ---- the special cases, on fontBuilder fixtures ----

class TrueTypeFixtureTest : public ::testing::Test {
protected:
  void SetUp() override {
    use_truetype_harness();
    ASSERT_TRUE(have_fonttools()) << "install the Debian package python3-fonttools";
  }
};

// The font T42Buildfont makes of the fixture with the selector, on the stack.
std::string built(const std::string& name, const std::string& selector) {
  return "/sfnts (" + sfnts_file(fixture(name)).string() + ") run def sfnts " + selector + " T42Buildfont ";
}

TEST_F(TrueTypeFixtureTest, NamesOfTheSpecialCases) {
  const StackCase cases[] = {
      // A symbol font's codes at F020...: code 0x20 is the glyph of U+F020.
      {"symbol 3 dup /FontType get exch /Encoding get dup 32 get exch dup 65 get exch 66 get",
       "42 /space /box /bullet"},
      // Two glyphs with the post name of glyph 1: each later one is named by
      // its own index.
      {"shared 1 dup /Encoding get dup 65 get exch 66 get 3 -1 roll /CharStrings get dup /A get exch dup /$02$ get exch "
       "/$03$ get",
       "/A /$02$ 1 2 3"},
      // post version 1: glyph i has the i-th Macintosh name.
      {"post1 1 dup /Encoding get 65 get exch /CharStrings get dup /nonmarkingreturn get exch /space get",
       "/.null 2 3"},
      // No post: the (3,1) cmap gives the Unicode names.
      {"nopost 3 dup /Encoding get 65 get exch /CharStrings get dup /Euro get exch dup /A get exch /Omegagreek get",
       "/A 1 2 3"},
      // No post and no Unicode names (Macintosh preferred): synthetic names.
      {"nopost 1 dup /GNames get exch dup /Encoding get 65 get exch /CharStrings get /$02$ get", "true /$02$ 2"},
      // A CIDToGIDMap or a name selector: FontType 11.
      {"composite /Identity dup /FontType get exch /CIDToGIDMap known", "11 false"},
      {"composite <00010003> dup /FontType get exch /CIDToGIDMap get length", "11 4"},
  };
  for (const StackCase& c : cases) {
    std::istringstream in(c.program);
    std::string name, selector;
    in >> name >> selector;
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(ps(built(name, selector) + rest), c.stack) << c.program;
  }
}

// A CID's glyph index through each form of CIDMap (and through the
// CIDToGIDMap a PDF font becomes, which comes first); a CID past the map
// shows glyph 0. A string CIDMap was read as if it were Identity.
TEST(TrueTypeCidMap, EachFormOfTheMapFindsTheGlyph) {
  use_truetype_harness();
  struct Case {
    const char* font;
    std::vector<std::pair<std::int32_t, std::int32_t>> glyphs;  // CID, glyph index
  };
  const Case cases[] = {
      {"", {{0, 0}, {7, 7}}},
      {"/GDBytes 2 /CIDMap <0000 0004 0005 0006>", {{0, 0}, {1, 4}, {3, 6}, {4, 0}, {70000, 0}}},
      {"/CIDMap <0000 0004 0005 0006>", {{2, 5}}},
      // Strings of an array are read as one.
      {"/GDBytes 1 /CIDMap [<0004> <0506>]", {{1, 4}, {2, 5}, {3, 6}, {4, 0}}},
      {"/GDBytes 3 /CIDMap <000000 010203>", {{1, 0x010203}, {2, 0}}},
      {"/CIDMap 3", {{0, 3}, {5, 8}}},
      {"/CIDMap 2 dict dup 1 9 put dup 2 /x put", {{1, 9}, {2, 0}, {3, 0}}},
      {"/CIDToGIDMap <00000007> /GDBytes 1 /CIDMap <0102>", {{1, 7}, {2, 0}}},
  };
  // The entries made into a font dictionary.
  auto font = [](const std::string& entries) {
    return ps("mark " + entries + " counttomark 2 idiv dup dict begin { def } repeat pop currentdict end");
  };
  for (const Case& c : cases) {
    ASSERT_EQ(font(c.font), "-dict-") << c.font;
    for (const auto& [cid, glyph] : c.glyphs)
      EXPECT_EQ(cidtype2_glyph_index(*opnd(1), cid), glyph) << c.font << " " << cid;
  }
  for (const char* damaged : {"/GDBytes 5 /CIDMap <0000>", "/GDBytes 2 /CIDMap /Identity"}) {
    ASSERT_EQ(font(damaged), "-dict-");
    EXPECT_EQ(run_framed([] { cidtype2_glyph_index(*opnd(1), 1); }), E_invalidfont) << damaged;
  }
}

TEST_F(TrueTypeFixtureTest, OperandsOfTheWrongTypeAreTypechecks) {
  for (const char* program : {"(abc) 1.5 T42Buildfont", "5 3 T42Buildfont", "[(abc) 1] 3 T42Buildfont",
                              "(abc) true T42Buildfont"})
    EXPECT_EQ(ps_error(program), "/typecheck") << program;
  EXPECT_EQ(ps_error("(abc) T42Buildfont"), "/stackunderflow");
  // Too short for a table directory.
  EXPECT_EQ(ps_error("(abc) 3 T42Buildfont"), "/invalidfont");
}

// The error (or "" when none) and the console text of a program run with
// errors that stop.
std::string error_and_console(const std::string& program, std::string* console) {
  const std::string out = ps_with_console(stopping_error_handlers(true) + "{ " + program + " } stopped pop", console);
  return out.empty() ? "" : out.substr(out.rfind(' ') + 1);
}

std::string shown(const std::string& fixture_name, const std::string& then) {
  return built(fixture_name, "3") + "/F exch definefont 100 scalefont setfont 0 0 moveto " + then;
}

TEST_F(TrueTypeFixtureTest, DamagedFontsGiveInvalidfontWithTheirMessages) {
  struct CASE {
    std::string program, error, console;
  };
  const CASE cases[] = {
      {shown("composite", "/nested glyphshow"), "", ""},
      {shown("selfref", "/loop glyphshow"), "/invalidfont", ""},
      // Components nest eight deep at most.
      {shown("deep", "/d7 glyphshow"), "", ""},
      {shown("deep", "/d8 glyphshow"), "/invalidfont", ""},
      // Components of an empty glyph: 420 load, 8,420 are too many.
      {shown("fanout", "/f2 glyphshow"), "", ""},
      {shown("fanout", "/f3 glyphshow"), "/invalidfont", ""},
      {shown("toomany", "/many glyphshow"), "/invalidfont", "bad number of contours (3 > 2)\n"},
      {shown("upem0", "/base glyphshow"), "/invalidfont", ""},
      {shown("no-glyf", "/base glyphshow"), "/invalidfont", "glyf table missing\n"},
      {shown("no-head", "/base glyphshow"), "/invalidfont", "head table missing\n"},
      {shown("no-hhea", "/base glyphshow"), "/invalidfont", "hhea table missing\n"},
      {shown("no-hmtx", "/base glyphshow"), "/invalidfont", "hmtx table missing\n"},
      {shown("no-loca", "/base glyphshow"), "/invalidfont", "loca table missing\n"},
      {built("no-maxp", "3"), "/invalidfont", "maxp table missing\n"},
      // numberOfHMetrics 0: the glyph draws with advance 0.
      {shown("nometrics", "/base glyphshow"), "", ""},
      // A glyph index at numGlyphs.
      {built("composite", "3") + "dup /CharStrings get dup length 1 add dict copy dup /bad 10 put "
                                  "1 index /CharStrings 3 -1 roll put /F exch definefont 100 scalefont setfont "
                                  "0 0 moveto /bad glyphshow",
       "/invalidfont", "Bad glyph index\n"},
      {built("composite", "3") + "dup /CharStrings get dup length 1 add dict copy dup /bad (x) put "
                                  "1 index /CharStrings 3 -1 roll put /F exch definefont 100 scalefont setfont "
                                  "0 0 moveto /bad glyphshow",
       "/invalidfont", "typecheck reading CharStrings\n"},
      {built("composite", "3") + "dup /sfnts undef /F exch definefont 100 scalefont setfont 0 0 moveto /base glyphshow",
       "/invalidfont", "sfnts missing\n"},
  };
  for (const CASE& c : cases) {
    std::string console;
    const std::string error = error_and_console(c.program, &console);
    EXPECT_EQ(error, c.error) << c.program;
    EXPECT_NE(console.find(c.console), std::string::npos) << c.program << "\nconsole: " << console;
  }
  // numberOfHMetrics 0 leaves the current point where the glyph started.
  std::string console;
  EXPECT_EQ(ps_with_console(shown("nometrics", "/base glyphshow currentpoint"), &console), "0.0 0.0");
}

// Each string of an sfnts array whose length is odd has its last byte
// ignored: the same font, the same glyphs.
TEST_F(TrueTypeFixtureTest, OddLengthStringsIgnoreTheirLastByte) {
  const std::string glyph = "/F exch definefont 100 scalefont setfont [1 0 0 1 0 0] setmatrix newpath 0 0 moveto "
                            "(H) false charpath (ABI) stringwidth pop ";
  const std::string even = ps(built("composite", "3") + glyph);
  const std::vector<NODE> even_path = current_path_nodes();
  const std::string odd = ps("/sfnts (" + sfnts_file(fixture("composite")).string() + ") run def "
                             "/sfnts [ sfnts { /s exch def s length 1 add string dup 0 s putinterval "
                             "dup dup length 1 sub 255 put } forall ] def sfnts 3 T42Buildfont " + glyph);
  const std::vector<NODE> odd_path = current_path_nodes();
  EXPECT_EQ(odd, even);
  EXPECT_EQ(even, "190.0");  // base 65, dot 60, and 65 for I (use my metrics: base's width, not 70)
  ASSERT_GE(even_path.size(), 8u);
  expect_same_outline(odd_path, even_path, "odd-length strings", 0.0);
}

}  // namespace
}  // namespace q5::testing
