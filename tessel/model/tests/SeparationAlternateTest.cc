// The full-tint alternate of a spot colour space, and the calculator code
// of tint transforms run within its bounds.
#include "tessel/model/SeparationAlternate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pdfio/Name.h"
#include "pdfio/Object.h"

namespace tessel {
namespace {

using PDFIO::Object;

Object Name(const char* text) { return Object::NameObject(PDFIO::InternName(text)); }

Object Numbers(std::vector<double> values) {
  Object array = Object::NewArray(0);
  for (double v : values) array.ArrayValue()->items.push_back(Object::Real(v));
  return array;
}

Object Space(const char* family, const char* alternate, Object function) {
  Object array = Object::NewArray(0);
  array.ArrayValue()->items = {Name(family), Name("Gold"), Name(alternate), function};
  return array;
}

Object Exponential(std::vector<double> c1) {
  Object f = Object::NewDict(4);
  f.SetKey(PDFIO::InternName("FunctionType"), Object::Int(2));
  f.SetKey(PDFIO::InternName("C0"), Numbers({0, 0, 0, 0}));
  f.SetKey(PDFIO::InternName("C1"), Numbers(std::move(c1)));
  f.SetKey(PDFIO::InternName("N"), Object::Real(2.2));
  return f;
}

TEST(SeparationAlternate, ExponentialFunctionsGiveTheirC1OverCmykOnly) {
  PDFIO::InitNameTable();
  std::string name;
  CmykAlternate cmyk{};
  ASSERT_TRUE(SeparationAlternate(Space("Separation", "DeviceCMYK", Exponential({0.1, 0.3, 0.9, 0})), name, cmyk));
  EXPECT_EQ(name, "Gold");
  EXPECT_EQ(cmyk, (CmykAlternate{0.1, 0.3, 0.9, 0}));
  // Out-of-range amounts are clamped.
  ASSERT_TRUE(SeparationAlternate(Space("Separation", "DeviceCMYK", Exponential({2, -1, 0.5, 0})), name, cmyk));
  EXPECT_EQ(cmyk, (CmykAlternate{1, 0, 0.5, 0}));
  EXPECT_FALSE(SeparationAlternate(Space("Separation", "DeviceRGB", Exponential({1, 0, 0})), name, cmyk));
  EXPECT_FALSE(SeparationAlternate(Space("DeviceN", "DeviceCMYK", Exponential({0, 0, 0, 1})), name, cmyk));
  EXPECT_FALSE(SeparationAlternate(Space("Separation", "DeviceCMYK", Exponential({0, 0, 1})), name, cmyk));
  EXPECT_FALSE(SeparationAlternate(Space("Separation", "DeviceCMYK", Object::Int(2)), name, cmyk));
}

TEST(SeparationAlternate, CalculatorCodeRunsWithinItsBounds) {
  struct Case {
    std::string code;
    bool ok;
    std::vector<double> result;  // from the single operand 1
  };
  const std::string deep = std::string(40, '{') + std::string(40, '}');
  std::string tall = "{";
  for (int i = 0; i < 200; ++i) tall += " 1";
  tall += "}";
  const Case cases[] = {
      {"{dup 0.1 mul exch dup 0.3 mul exch 0.9 mul 0}", true, {0.1, 0.3, 0.9, 0}},
      {"{0.5 gt {0 1 1 0} {1 0 0 0} ifelse}", true, {0, 1, 1, 0}},
      {"{2 0 2 1 roll 3 1 roll 2 index pop}", true, {2, 1, 0}},
      {"{1 1 eq {4 2 copy} if}", true, {1, 4, 1, 4}},
      {"{pop pop}", false, {}},             // more operands taken than given
      {"{dup exec}", false, {}},            // no calculator operator
      {"{1 0 idiv}", false, {}},            // division by zero
      {"{dup", false, {}},                  // unbalanced
      {"dup", false, {}},                   // no procedure
      {"{1 if}", false, {}},                // if without its procedure
      {deep, false, {}},                    // nested past the bound
      {tall, false, {}},                    // operand stack past the bound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code.substr(0, 60));
    std::vector<double> stack{1};
    EXPECT_EQ(RunCalculator(c.code, stack), c.ok);
    if (c.ok) {
      EXPECT_EQ(stack, c.result);
    }
  }
  std::vector<double> stack{1};
  EXPECT_FALSE(RunCalculator("{" + std::string(70000, ' ') + "}", stack));
}

// The arithmetic of the converter's interpreter, which runs the same code:
// 32-bit integers whose results turn into reals when they do not fit,
// integer operands that must be integers, booleans apart from numbers. A
// case that fails stands for "no alternate". The operand is the tint 1, a
// real.
TEST(SeparationAlternate, CalculatorArithmeticIsThatOfPostScript) {
  struct Case {
    const char* code;
    bool ok;
    std::vector<double> result;
  };
  const Case cases[] = {
      // Integer results out of 32 bits become reals.
      {"{pop 2147483647 1 add}", true, {2147483648.0}},
      {"{pop -2147483648 1 sub}", true, {-2147483649.0}},
      {"{pop 65536 65536 mul}", true, {4294967296.0}},
      {"{pop -2147483648 neg -2147483648 abs}", true, {2147483648.0, 2147483648.0}},
      {"{pop -2147483648 -1 idiv -2147483648 -1 mod}", true, {2147483648.0, 0}},
      {"{pop -7 2 idiv -7 2 mod 7 -2 mod}", true, {-3, -1, 1}},
      // An integer literal past 32 bits is a real, which idiv, mod,
      // bitshift, not, roll, index and copy do not take.
      {"{pop -9223372036854775808 -1 idiv}", false, {}},
      {"{pop -9223372036854775808 -1 mod}", false, {}},
      {"{pop 1e300 -1 idiv}", false, {}},
      {"{pop 2147483648 1 idiv}", false, {}},
      {"{2 idiv}", false, {}},  // the tint is a real
      {"{pop 1.0 1 mod}", false, {}},
      {"{pop 0 0 0 4 1e300 roll}", false, {}},
      {"{pop 0 0 0 1e300 1 roll}", false, {}},
      {"{pop 1 -9223372036854775808 bitshift}", false, {}},
      {"{pop 1e300 not}", false, {}},
      {"{pop 0 0 1.0 index}", false, {}},
      {"{pop 0 0 1e300 copy}", false, {}},
      {"{pop 1 0 div}", false, {}},
      {"{pop 1 0 mod}", false, {}},
      // cvi of a real no integer holds.
      {"{pop 1e300 cvi}", false, {}},
      {"{pop -2147483649.0 cvi}", false, {}},
      {"{pop 2147483647.9 cvi -2.5 cvi 7 cvi}", true, {2147483647, -2, 7}},
      // Bits are 32 wide; right shifts fill with zeros.
      {"{pop 1 31 bitshift -2147483648 1 bitshift -1 -1 bitshift 1 -2147483648 bitshift 5 32 bitshift}",
       true,
       {-2147483648.0, 0, 2147483647, 0, 0}},
      {"{pop 1e300 1 bitshift}", false, {}},
      {"{pop 12 not -1 not 6 3 and 6 3 or 6 3 xor}", true, {-13, 0, 2, 7, 5}},
      // Rolls by any integer amount, either way.
      {"{pop 1 2 3 3 -4 roll}", true, {2, 3, 1}},
      {"{pop 1 2 3 3 -2147483648 roll}", true, {3, 1, 2}},
      {"{pop 1 2 3 3 2147483647 roll}", true, {3, 1, 2}},
      {"{pop 1 2 3 3 -2147483647 roll}", true, {2, 3, 1}},
      // Booleans are no numbers, and conditions are booleans.
      {"{pop true 1 add}", false, {}},
      {"{pop 1 {2} if}", false, {}},
      {"{pop true}", false, {}},
      {"{pop 1 1.0 eq {5} if true 1 eq {5} {6} ifelse true true and false or {7} if}", true, {5, 6, 7}},
      {"{pop true not {0} {1} ifelse}", true, {1}},
      // Procedures are values, as operands of if and ifelse.
      {"{0.5 gt {2} {3} exch ifelse}", true, {3}},
      // One that runs itself stops at the nesting bound.
      {"{pop {dup true exch if} dup true exch if}", false, {}},
      // Reals that overflow, and results no real holds.
      {"{pop 1e300 1e300 mul}", false, {}},
      {"{pop -1 sqrt}", false, {}},
      {"{pop 0 0 atan}", false, {}},
      {"{pop 0 0 exp}", false, {}},
      {"{pop -8 0.5 exp}", false, {}},
      {"{pop -2 3 exp 0 1 atan 2 0.5 exp}", true, {-8, 0, std::sqrt(2.0)}},
      // Numbers as the converter writes them; other syntax is no number.
      {"{pop .5 -.25 1. +3 2e1}", true, {0.5, -0.25, 1, 3, 20}},
      {"{pop 16#FF}", false, {}},
      {"{pop inf}", false, {}},
      {"{pop 0x10}", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::vector<double> stack{1};
    EXPECT_EQ(RunCalculator(c.code, stack), c.ok);
    if (c.ok) {
      EXPECT_EQ(stack, c.result);
    }
  }
}

}  // namespace
}  // namespace tessel
