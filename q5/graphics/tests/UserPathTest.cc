// User paths, the insideness tests and the rectangle operators. Insideness
// answers are compared with Ghostscript for points away from pixel edges;
// the rectangle operators are checked through the clip they make and the
// paint calls on the recording device.
#include <gtest/gtest.h>

#include "q5/graphics/paths/UserPath.h"
#include "q5/graphics/tests/GraphicsHarness.h"
#include "q5/graphics/tests/PathTestSupport.h"

namespace q5::testing {
namespace {

class UserPathTest : public ::testing::Test {
protected:
  void SetUp() override { use_graphics_harness(); }
};

// Device coordinates as user coordinates.
const std::string kUserPathDevice = "[1 0 0 1 0 0] setmatrix ";
const std::string kSquarePath = "newpath 100 100 moveto 200 100 lineto 200 200 lineto 100 200 lineto closepath ";
// A square wound twice around its inner part: nonzero and even-odd differ there.
const std::string kDoubleWound = "newpath 0 0 moveto 300 0 lineto 300 300 lineto 0 300 lineto closepath "
                                 "100 100 moveto 200 100 lineto 200 200 lineto 100 200 lineto closepath ";

// Each program ends with booleans on the stack; the same answers are asked of
// Ghostscript (points lie inside pixels, away from their edges).
TEST_F(UserPathTest, InsidenessAgreesWithGhostscript) {
  const char* programs[] = {
      "150.5 150.5 infill 99.5 150.5 infill 250.5 20.5 infill",
      "newpath 150.5 150.5 infill",
      "150.5 150.5 ineofill 20.5 20.5 ineofill 150.5 150.5 infill",
      "5 setlinewidth 100.5 150.5 instroke 150.5 150.5 instroke 98.5 150.5 instroke 110.5 150.5 instroke",
      "{ ucache 0 0 400 400 setbbox 140 140 moveto 160 140 lineto 160 160 lineto closepath } infill "
      "{ 0 0 400 400 setbbox 300 300 moveto 310 300 lineto 310 310 lineto closepath } infill",
      "150.5 150.5 { 0 0 400 400 setbbox 100 150 moveto 200 150 lineto } inustroke "
      "150.5 158.5 { 0 0 400 400 setbbox 100 150 moveto 200 150 lineto } inustroke "
      "150.5 158.5 { 0 0 400 400 setbbox 100 150 moveto 200 150 lineto } [1 0 0 10 0 0] inustroke",
      "150.5 150.5 { 0 0 400 400 setbbox 140 140 moveto 160 140 lineto 160 160 lineto 140 160 lineto closepath } "
      "inufill 50.5 50.5 { 0 0 400 400 setbbox 140 140 moveto 160 140 lineto 160 160 lineto closepath } inufill",
  };
  for (const char* p : programs) {
    const std::string body = std::string(p).find("ineofill") != std::string::npos ? kDoubleWound : kSquarePath;
    const std::string program = kUserPathDevice + body + p;
    EXPECT_EQ(ps(program), ghostscript_stack(program)) << p;
  }
}

// The aperture is the pixel holding the point, shrunk by 2^-20: a point on
// the right or top edge of a filled run tests the pixel outside it.
TEST_F(UserPathTest, BoundaryPointsFollowTheAperture) {
  const StackCase cases[] = {
      {"100 100 infill", "true"},        {"199.999 150 infill", "true"},
      {"200 150 infill", "false"},       {"150 200 infill", "false"},
      {"99.9999 150 infill", "false"},   {"150 199.5 infill", "true"},
  };
  for (const StackCase& c : cases) EXPECT_EQ(ps(kUserPathDevice + kSquarePath + c.program), c.stack) << c.program;
  // A point no device holds is refused, the operands kept.
  EXPECT_EQ(ps_stopping(kUserPathDevice + kSquarePath + "{ 1e30 0 infill } stopped exch pop exch type"), "true realtype");
  // The test leaves the current path alone.
  ps(kUserPathDevice + kSquarePath + "150 150 infill pop 5 setlinewidth 150 150 instroke pop");
  EXPECT_EQ(path_kinds(), "0 1 1 1 5");
}

TEST_F(UserPathTest, UserPathsAppendThroughTheCtm) {
  const StackCase cases[] = {
      // Ordinary form, names and operators (a bound procedure) alike.
      {"newpath { ucache 0 0 10 10 setbbox 1 2 moveto 3 4 lineto 1 1 rlineto closepath } uappend "
       "{ pop pop (m) } { pop pop (l) } { 6 { pop } repeat (c) } { (z) } pathforall",
       "(m) (l) (l) (z)"},
      {"newpath { 0 0 10 10 setbbox 1 2 moveto } bind uappend currentpoint", "1.0 2.0"},
      // A scaled CTM: the points stay in user space.
      {"2 2 scale newpath { 0 0 10 10 setbbox 1 2 moveto 1 1 rmoveto } uappend currentpoint", "2.0 3.0"},
      // Encoded: 35 then code 3 repeats lineto three times.
      {"newpath [ [0 0 10 10 1 1 2 2 3 3 4 4] <00 01 23 03> ] uappend "
       "0 { pop pop 1 add } { pop pop 1 add } {} {} pathforall",
       "4"},
      // Encoded with an encoded number string for its data.
      {"newpath [ <95200004 0000 0000 000a 000a> <00> ] uappend 0 { pop pop 1 add } dup {} {} pathforall",
       "0"},
  };
  for (const StackCase& c : cases) EXPECT_EQ(ps(kUserPathDevice + c.program), c.stack) << c.program;
}

// upath gives back a user path that uappend turns into the same path.
TEST_F(UserPathTest, UpathRoundTrips) {
  const std::string kinds = "{ pop pop (m) } { pop pop (l) } { 6 { pop } repeat (c) } { (z) } pathforall";
  const std::string path = "2 0 0 3 5 7 6 array astore concat newpath 10 10 moveto 20 10 lineto "
                           "20 20 30 30 40 20 curveto closepath 50 50 moveto 50 50 moveto 60 60 lineto ";
  EXPECT_EQ(ps(path + kinds), ps(path + "false upath newpath uappend " + kinds));
  EXPECT_EQ(ps(path + "true upath dup xcheck exch 0 get"), "true ucache");
  EXPECT_EQ(ps(path + "false upath dup 4 get exch 0 4 getinterval { round cvi } forall"), "setbbox 10 10 60 60");
  EXPECT_EQ(ps(path + "pathbbox"), ps(path + "false upath newpath uappend pathbbox"));
  // No current point: nocurrentpoint, the operand kept and nothing left over.
  EXPECT_EQ(ps_stopping("newpath { true upath } stopped count"), "true true 2");
  // ustrokepath replaces the path by its outline and keeps the CTM.
  EXPECT_EQ(ps(kUserPathDevice + "4 setlinewidth { 0 0 9 9 setbbox 10 10 moveto 30 10 lineto } [1 0 0 2 0 0] ustrokepath "
                         "pathbbox 4 { round cvi 4 1 roll } repeat matrix currentmatrix"),
            "10 6 30 14 [1.0 0.0 0.0 1.0 0.0 0.0]");
}

TEST_F(UserPathTest, BadUserPathsAreRefusedWithThePathKept) {
  const StackCase errors[] = {
      {"5 uappend", "/syntaxerror"},
      {"(abc) ufill", "/syntaxerror"},
      {"{ 1 2 moveto } uappend", "/typecheck"},             // must start with setbbox or ucache
      {"{ 0 0 1 1 setbbox 1 moveto } uappend", "/typecheck"},  // operand count
      {"{ 0 0 1 1 setbbox 1 2 3 4 5 6 7 moveto } uappend", "/typecheck"},
      {"{ 0 0 1 1 setbbox 1 2 add } uappend", "/typecheck"},
      {"{ 0 0 1 1 setbbox (x) } uappend", "/typecheck"},
      {"[ [0 0 1 1] <00 0c> ] uappend", "/typecheck"},         // code above 11
      {"[ [0 0 1 1 5] <00 01> ] uappend", "/typecheck"},       // data runs out
      {"[ [0 0 1 1 (x) 2] <00 01> ] uappend", "/typecheck"},
      {"[ <95200004 0000> <00> ] uappend", "/typecheck"},      // short number string
      {"{ 0 0 1 1 setbbox 1 1 lineto } ufill", "/nocurrentpoint"},
      {"{ 0 0 1 1 setbbox 0 0 moveto 1 1 1 1 1 arct } uappend", "/undefinedresult"},
      {"{ 0 0 1 1 setbbox } executeonly uappend", "/invalidaccess"},
  };
  for (const StackCase& c : errors) {
    EXPECT_EQ(ps_error(kUserPathDevice + kSquarePath + c.program), c.stack) << c.program;
    EXPECT_EQ(path_kinds(), "0 1 1 1 5") << c.program;  // the path is as it was
  }
  // The operand stack is as it was, too.
  EXPECT_EQ(ps_stopping(kSquarePath + "{ { 0 0 1 1 setbbox 1 2 moveto 3 lineto } uappend } stopped count"),
            "{0 0 1 1 setbbox 1 2 moveto 3 lineto} true 2");
}

TEST_F(UserPathTest, UfillAndUstrokePaintAndKeepThePath) {
  ps(kUserPathDevice + kSquarePath + "{ 0 0 1 1 setbbox 0 0 moveto 1 0 lineto 1 1 lineto } ufill");
  EXPECT_EQ(harness_device().text(), "fill");
  EXPECT_EQ(path_kinds(), "0 1 1 1 5");
  ps(kUserPathDevice + kSquarePath + "{ 0 0 1 1 setbbox 0 0 moveto 1 0 lineto } ueofill");
  EXPECT_EQ(harness_device().text(), "eofill");
  ps(kUserPathDevice + kSquarePath + "{ 0 0 1 1 setbbox 0 0 moveto 1 0 lineto } [2 0 0 2 0 0] ustroke matrix currentmatrix");
  EXPECT_EQ(harness_device().text(), "stroke");
  EXPECT_EQ(path_kinds(), "0 1 1 1 5");
}

// Rectangle operands: four numbers, numbers in an array, an encoded string.
// The clip rectclip leaves shows the rectangles made.
TEST_F(UserPathTest, RectangleOperandsMakeTheSameBoxes) {
  const std::string probes = " 15 15 infill 5 5 infill 35 35 infill 55 55 infill";
  const StackCase cases[] = {
      {"10 10 20 20 rectclip clippath", "true false false false"},
      {"30 30 -20 -20 rectclip clippath", "true false false false"},  // negative sizes, same box
      {"[10 10 20 20 50 50 10 10] rectclip clippath", "true false false true"},
      {"<95200008 000a 000a 0014 0014 0032 0032 000a 000a> rectclip clippath", "true false false true"},
  };
  for (const StackCase& c : cases) EXPECT_EQ(ps(kUserPathDevice + c.program + probes), c.stack) << c.program;
  // rectclip leaves no current path.
  EXPECT_EQ(ps_stopping(kUserPathDevice + kSquarePath + "10 10 20 20 rectclip { currentpoint } stopped"), "true");
}

TEST_F(UserPathTest, RectfillAndRectstrokeKeepTheGraphicsState) {
  ps(kUserPathDevice + kSquarePath + "[10 10 20 20 50 50 10 10] rectfill");
  EXPECT_EQ(harness_device().text(), "fill");
  EXPECT_EQ(path_kinds(), "0 1 1 1 5");
  EXPECT_EQ(ps(kUserPathDevice + "0 0 5 5 [2 0 0 2 0 0] rectstroke matrix currentmatrix count"), "[1.0 0.0 0.0 1.0 0.0 0.0] 1");
  EXPECT_EQ(harness_device().text(), "stroke");

  const StackCase errors[] = {
      {"[1 2 3 4 5 6] rectfill", "/typecheck"},  // not a multiple of four (six numbers: no matrix here)
      {"<95200006 0000 0000 0000 0000 0000 0000> rectfill", "/typecheck"},
      {"[1 2 3 (x)] rectfill", "/typecheck"},
      {"/x rectfill", "/typecheck"},
      {"1 2 3 rectfill", "/stackunderflow"},
      {"(x) 1 2 3 rectclip", "/typecheck"},
      {"1 2 3 4 [1 0 0 1 0 0] [1 0 0 1 0] rectstroke", "/typecheck"},
  };
  for (const StackCase& c : errors) {
    EXPECT_EQ(ps_error(kUserPathDevice + kSquarePath + c.program), c.stack) << c.program;
    EXPECT_EQ(path_kinds(), "0 1 1 1 5") << c.program;
  }
  EXPECT_EQ(ps_stopping("{ 1 2 3 (x) rectfill } stopped count"), "1 2 3 (x) true 5");
}

}  // namespace
}  // namespace q5::testing
