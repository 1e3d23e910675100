// The outlines of sampled glyphs of the 35 standard fonts at 1000 units per
// em, node by node, against Ghostscript's pathforall of the same glyph from
// the same .t1 file. Our pathforall refuses a charpath outline, so the path
// is read here from the graphics state after charpath.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/fonts/tests/FontHarness.h"
#include "q5/fonts/tests/OutlineNodes.h"

namespace q5::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kUrwFolder = "/usr/share/fonts/type1/urw-base35";

// The glyphs sampled from each font: straight lines only, curves, a glyph
// of several subpaths, a closed bowl and a crossing tail. Symbol and the
// dingbats have none of these names, so they get their own.
const char* const kTextGlyphs[] = {"A", "g", "ampersand", "o", "Q", "percent"};
const char* const kSymbolGlyphs[] = {"alpha", "Omega", "integral", "summation", "ampersand"};
const char* const kDingbatGlyphs[] = {"a1", "a10", "a71", "a105", "a190"};

const char* const kFontFiles[] = {
    "NimbusRoman-Regular",      "NimbusRoman-Bold",          "NimbusRoman-Italic",
    "NimbusRoman-BoldItalic",   "NimbusSans-Regular",        "NimbusSans-Bold",
    "NimbusSans-Italic",        "NimbusSans-BoldItalic",     "NimbusSansNarrow-Regular",
    "NimbusSansNarrow-Bold",    "NimbusSansNarrow-Oblique",  "NimbusSansNarrow-BoldOblique",
    "NimbusMonoPS-Regular",     "NimbusMonoPS-Bold",         "NimbusMonoPS-Italic",
    "NimbusMonoPS-BoldItalic",  "StandardSymbolsPS",         "D050000L",
    "Z003-MediumItalic",        "P052-Roman",                "P052-Bold",
    "P052-Italic",              "P052-BoldItalic",           "C059-Roman",
    "C059-Bold",                "C059-Italic",               "C059-BdIta",
    "URWBookman-Light",         "URWBookman-Demi",           "URWBookman-LightItalic",
    "URWBookman-DemiItalic",    "URWGothic-Book",            "URWGothic-Demi",
    "URWGothic-BookOblique",    "URWGothic-DemiOblique",
};

std::vector<std::string> sampled_glyphs(const std::string& file) {
  if (file == "StandardSymbolsPS") return {std::begin(kSymbolGlyphs), std::end(kSymbolGlyphs)};
  if (file == "D050000L") return {std::begin(kDingbatGlyphs), std::end(kDingbatGlyphs)};
  return {std::begin(kTextGlyphs), std::end(kTextGlyphs)};
}

// The encoding prelude both interpreters run after the font file: a copy
// of the font shown with one glyph at code 65, at 1000 units per em on an
// identity matrix, so that device space is the glyph's own units.
std::string glyph_setup(const std::string& glyph) {
  return "TheFont dup length dict copy begin /Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for "
         "Encoding 65 /" + glyph + " put currentdict end /Sampled exch definefont 1000 scalefont setfont "
         "[1 0 0 1 0 0] setmatrix newpath 0 0 moveto (A) false charpath ";
}

// Our outline: the font file run in process, the glyph's charpath read
// from the graphics state.
std::vector<NODE> our_outline(const fs::path& file, const std::string& glyph, std::string& error) {
  const std::string program =
      "/StandardEncoding 256 array def 0 1 255 { StandardEncoding exch /.notdef put } for "
      "{ pop 16 2 roll grestore 14 -2 roll pop pop 12 -6 roll curveto curveto } bind setflxproc "
      "(" + file.string() + ") run /TheFont FontDirectory /" + file.stem().string() + " get def " + glyph_setup(glyph);
  error = ps(program);
  return current_path_nodes();
}

// Ghostscript's pathforall of every sampled glyph of one font file, one
// list of nodes per glyph.
std::vector<std::vector<NODE>> ghostscript_type1_outlines(const fs::path& file, const std::vector<std::string>& glyphs) {
  std::vector<std::string> programs;
  for (const std::string& g : glyphs) programs.push_back(glyph_setup(g));
  return ghostscript_outlines("Type1OutlineTest-" + file.stem().string(),
                              "(" + file.string() + ") run /TheFont FontDirectory /" + file.stem().string() + " get def",
                              programs);
}

// The start-up world's pieces a font file needs: definefont as the font
// operator itself (eexec runs the private part with systemdict on top, so
// it must be there), and the flex procedure in internaldict.
void op_setflxproc(OBJ*) {
  check_stack_count(1);
  dict_put(roots.internaldict, name_obj(std::string_view("FlxProc")), *opnd(1), NEED_WRITE);
  op_pop(1);
}
const OPENTRY system_ops[] = {{"definefont", op_dodefinefont}};
const OPENTRY internal_ops[] = {{"setflxproc", op_setflxproc}};

class Type1OutlineTest : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    harness_module.register_module = [] {
      register_font_harness_modules();
      register_operators(OPDICT::system, system_ops);
      register_operators(OPDICT::internal, internal_ops);
    };
    harness_module.start = [] {
      start_graphics_harness();
      expose_internal_operator("dodefinefont");
      expose_internal_operator("setflxproc");
    };
  }
};

TEST_P(Type1OutlineTest, SampledGlyphsEqualGhostscriptsPathWithinOneUnit) {
  ASSERT_FALSE(ghostscript_program().empty()) << "install the Debian package ghostscript";
  const fs::path file = kUrwFolder / (std::string(GetParam()) + ".t1");
  ASSERT_TRUE(fs::exists(file)) << "install the Debian package fonts-urw-base35";
  const std::vector<std::string> glyphs = sampled_glyphs(GetParam());
  const std::vector<std::vector<NODE>> theirs = ghostscript_type1_outlines(file, glyphs);
  ASSERT_EQ(theirs.size(), glyphs.size());
  for (std::size_t g = 0; g < glyphs.size(); ++g) {
    std::string error;
    const std::vector<NODE> ours = without_closing_lines(our_outline(file, glyphs[g], error));
    EXPECT_EQ(error, "") << glyphs[g];
    ASSERT_GT(theirs[g].size(), 2u) << glyphs[g] << ": Ghostscript drew no outline";
    expect_same_outline(ours, theirs[g], glyphs[g]);
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, Type1OutlineTest, ::testing::ValuesIn(kFontFiles), [](const auto& info) {
  std::string n = info.param;
  for (char& c : n)
    if (c == '-') c = '_';
  return n;
});

}  // namespace
}  // namespace q5::testing
