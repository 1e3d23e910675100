// The full-tint alternate of a spot colour space, and the calculator code
// of tint transforms run within its bounds.
#include "tessel/model/SeparationAlternate.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tessel
