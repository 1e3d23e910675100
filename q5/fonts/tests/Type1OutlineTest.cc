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
#include "q5/fonts/tests/OutlineCompare.h"

namespace q5::testing {
namespace {

namespace fs = std::filesystem;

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

// definefont as the font operator itself (eexec runs the private part with
// systemdict on top, so it must be there), and the flex procedure.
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
  const fs::path file = kUrwType1Folder / (std::string(GetParam()) + ".t1");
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

INSTANTIATE_TEST_SUITE_P(Fonts, Type1OutlineTest, ::testing::ValuesIn(kUrwFontFiles),
                         [](const auto& info) { return font_test_name(info.param); });

}  // namespace
}  // namespace q5::testing
