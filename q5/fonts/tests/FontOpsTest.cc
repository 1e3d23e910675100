// The font operators on the in-process interpreter: accepting fonts, the
// directories, makefont and its cache across save and restore, the current
// font and selectfont, and the operand rules of their errors.
#include <gtest/gtest.h>

#include "q5/core/vm/Collector.h"
#include "q5/fonts/FontOps.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {
namespace {

class FontOpsTest : public ::testing::Test {
protected:
  void SetUp() override {
    harness_module.register_module = [] {
      register_save();
      register_collector();
      register_graphics_state();
      register_fonts();
    };
    harness_module.start = [] {
      start_graphics_harness();
      // The internal acceptance operators under plain names.
      for (const char* name : {"dodefinefont", "doundefinefont"})
        dict_put(roots.userdict, name_obj(std::string_view(name)),
                 *dict_get(roots.internaldict, name_obj(std::string_view(name))), NEED_WRITE);
    };
  }
};

// A small Type 3 font builder: -> font (not yet defined).
const std::string kSetup =
    "/t3 { 10 dict begin /FontType 3 def /FontMatrix [0.125 0 0 0.125 0 0] def "
    "/FontBBox [0 0 8 8] def /Encoding 256 array def "
    "0 1 255 { Encoding exch /.notdef put } for "
    "/BuildChar { pop pop 8 0 setcharwidth } def currentdict end } def ";

// Errors leave their name on the stack, then stop.
std::string font_ops_run(const std::string& program) { return ps(stopping_error_handlers(true) + kSetup + program); }

TEST_F(FontOpsTest, DefiningStampsTheFontAndEntersTheDirectory) {
  EXPECT_EQ(font_ops_run("/F t3 dodefinefont dup /FID get type exch dup wcheck exch "
                "FontDirectory /F get eq"),
            "fonttype false true");
  // A second definition keeps the FID; a second key names the same font;
  // two fonts get two numbers.
  EXPECT_EQ(font_ops_run("/F t3 dodefinefont dup /FID get exch /G exch dodefinefont /FID get "
                "/H t3 dodefinefont /FID get FontDirectory /F get FontDirectory /G get eq"),
            "-fonttype- -fonttype- -fonttype- true");
  EXPECT_EQ(opnd(4)->value, opnd(3)->value);
  EXPECT_NE(opnd(3)->value, opnd(2)->value);
  // Removal takes the key out of the directory.
  EXPECT_EQ(font_ops_run("/F t3 dodefinefont pop /F doundefinefont FontDirectory /F known"), "false");
}

TEST_F(FontOpsTest, AcceptanceCompletesTheFont) {
  // A CIDFont without FontType takes 9 + CIDFontType.
  EXPECT_EQ(font_ops_run("/C 5 dict dup begin /CIDFontType 2 def /FontMatrix [1 0 0 1 0 0] def "
                "/FontBBox [0 0 1 1] def end dodefinefont /FontType get"),
            "11");
  // Executable names in the encoding become literal.
  EXPECT_EQ(font_ops_run("t3 dup /Encoding get 65 /A cvx put /F exch dodefinefont /Encoding get 65 get xcheck"), "false");
  // A Type 0 font with map type 8 gets its shift codes, also when read-only
  // (then through a writable copy).
  const std::string type0 =
      "/F t3 dodefinefont /D exch def "
      "8 dict dup begin /FontType 0 def /FontMatrix [1 0 0 1 0 0] def /FMapType 8 def "
      "/Encoding [0] def /FDepVector [D] def end ";
  EXPECT_EQ(font_ops_run(type0 + "readonly /T exch dodefinefont dup /ShiftIn get exch /ShiftOut get"), "15 14");
  EXPECT_EQ(font_ops_run(type0 + "dup /FMapType 10 put /T exch { dodefinefont } stopped"), "/T -dict- /invalidfont true");
}

TEST_F(FontOpsTest, BadFontsAreRefusedWithOperandsKept) {
  struct Case {
    const char* change;  // applied to a fresh Type 3 font
    const char* error;
  } cases[] = {
      {"dup /FontMatrix undef", "invalidfont"},
      {"dup /FontMatrix [1 0 0 1 0] put", "invalidfont"},
      {"dup /FontType 5 put", "invalidfont"},
      {"dup /FontType (3) put", "invalidfont"},
      {"dup /FontBBox undef", "invalidfont"},
      {"dup /FontBBox [0 0 1] put", "invalidfont"},
      {"dup /Encoding /StandardEncoding put", "invalidfont"},
      {"dup /CIDFontType 3 put", "invalidfont"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(font_ops_run("/F t3 " + std::string(c.change) + " { dodefinefont } stopped"),
              std::string("/F -dict- /") + c.error + " true")
        << c.change;
  EXPECT_EQ(font_ops_run("1 array 0 get t3 { dodefinefont } stopped"), "null -dict- /typecheck true");
  EXPECT_EQ(font_ops_run("/F 5 { dodefinefont } stopped"), "/F 5 /typecheck true");
}

TEST_F(FontOpsTest, MakefontDerivesAndCachesFonts) {
  const std::string f = "/F t3 dodefinefont /F exch def ";
  // The combined matrix, the original font and the scale matrix.
  EXPECT_EQ(font_ops_run(f + "F 10 scalefont dup /FontMatrix get exch dup /OrigFont get F eq exch /ScaleMatrix get"),
            "[1.25 0.0 0.0 1.25 0.0 0.0] true [10.0 0.0 0.0 10.0 0.0 0.0]");
  // The same matrix, or other numbers giving the same doubles: the same font.
  EXPECT_EQ(font_ops_run(f + "F [2 0 0 2 0 0] makefont F [2.0 0 0 2.0 0.0 0] makefont eq "
                    "F 2 scalefont F [2 0 0 2 0 0] makefont eq F 3 scalefont F 2 scalefont eq"),
            "true true false");
  // A derived font's OrigFont names the first font; it is a font.
  EXPECT_EQ(font_ops_run(f + "F 2 scalefont 3 scalefont dup /OrigFont get F eq exch /FontMatrix get"),
            "true [0.75 0.0 0.0 0.75 0.0 0.0]");
  EXPECT_EQ(font_ops_run(f + "F 2 scalefont 3 scalefont setfont currentfont /ScaleMatrix get"),
            "[6.0 0.0 0.0 6.0 0.0 0.0]");
}

TEST_F(FontOpsTest, MakefontResultsMadeInsideSaveGoAtRestore) {
  const std::string f = "/F t3 dodefinefont /F exch def ";
  ps_stopping(kSetup + f + "F 5 scalefont pop");
  const std::size_t before = makefont_cache_size();
  EXPECT_EQ(eval("save F 7 scalefont pop F 8 scalefont pop restore"), 0);
  EXPECT_EQ(makefont_cache_size(), before);
  // A font made before the save survives; after a collection the cache
  // still gives it, and a new make of a discarded matrix works.
  garbage_collect();
  EXPECT_EQ(eval("F 5 scalefont F 5 scalefont eq F 4 scalefont /FontMatrix get"), 0);
  EXPECT_EQ(stack_text(), "true [0.5 0.0 0.0 0.5 0.0 0.0]");
  EXPECT_EQ(makefont_cache_size(), before + 1);
  // A local font defined inside a save: the node and the font go together.
  EXPECT_EQ(eval("clear save /L t3 dodefinefont 4 scalefont pop restore"), 0);
  EXPECT_EQ(makefont_cache_size(), before + 1);
  garbage_collect();
  EXPECT_EQ(eval("F 4 scalefont /FontMatrix get"), 0);
  EXPECT_EQ(stack_text(), "[0.5 0.0 0.0 0.5 0.0 0.0]");
}

TEST_F(FontOpsTest, ManyMatricesSurviveCollections) {
  // Enough derived fonts to pass the collection threshold; after a
  // collection every one is still the cached, identical dictionary.
  const std::string f = "/F t3 dodefinefont /F exch def ";
  const std::string make = "1 1 3000 { F exch [ exch 0 0 1 0 0 ] makefont } for ";
  EXPECT_EQ(font_ops_run(f + make + "3000 array astore /A exch def count"), "0");
  garbage_collect();
  EXPECT_EQ(eval("clear true 1 1 3000 { dup F exch [ exch 0 0 1 0 0 ] makefont exch 1 sub A exch get eq and } for"), 0);
  EXPECT_EQ(stack_text(), "true");
}

TEST_F(FontOpsTest, OperatorsCheckTheirOperands) {
  struct Case {
    const char* program;
    const char* stack;
  } cases[] = {
      {"F (x) { scalefont } stopped", "-dict- (x) /typecheck true"},
      {"5 dict 2 { scalefont } stopped", "-dict- 2 /invalidfont true"},
      {"5 2 { scalefont } stopped", "5 2 /typecheck true"},
      {"F [1 0 0 1 0] { makefont } stopped", "-dict- [1 0 0 1 0] /rangecheck true"},
      {"F 2 { makefont } stopped", "-dict- 2 /typecheck true"},
      {"5 dict { setfont } stopped", "-dict- /invalidfont true"},
      {"/F { setfont } stopped", "/F /typecheck true"},
      {"/F (x) { selectfont } stopped", "/F (x) /typecheck true"},
      {"/Nowhere 10 { selectfont } stopped", "/Nowhere 10 /undefined true"},
      {"/F 10 selectfont currentfont /FontMatrix get", "[1.25 0.0 0.0 1.25 0.0 0.0]"},
      {"/F [0 1 1 0 0 0] selectfont currentfont /FontMatrix get", "[0.0 0.125 0.125 0.0 0.0 0.0]"},
      {"F setfont rootfont F eq currentfont F eq", "true true"},
      {"/F findfont F eq", "true"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(font_ops_run("/F t3 dodefinefont /F exch def " + std::string(c.program)), c.stack) << c.program;
}

TEST_F(FontOpsTest, CompositeMatrixReachesComposites) {
  // A Type 0 font with its own matrix is replaced by a derived font whose
  // FontMatrix is the font's own array; a nested composite is derived too.
  EXPECT_EQ(font_ops_run("/F t3 dodefinefont /D exch def "
                "/T0 8 dict dup begin /FontType 0 def /FontMatrix [1 0 0 1 0 0] def /FMapType 2 def "
                "/Encoding [0] def /FDepVector [D] def end dodefinefont /Inner exch def "
                "/T1 8 dict dup begin /FontType 0 def /FontMatrix [2 0 0 2 0 0] def /FMapType 2 def "
                "/Encoding [0 1] def /FDepVector [Inner D] def end dodefinefont "
                "dup /FontMatrix get exch /FDepVector get dup 0 get /FontMatrix get exch 1 get D eq"),
            "[2 0 0 2 0 0] [2.0 0.0 0.0 2.0 0.0 0.0] true");
}

}  // namespace
}  // namespace q5::testing
