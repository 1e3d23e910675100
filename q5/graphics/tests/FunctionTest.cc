// Function dictionaries and arrays: the behaviours the language fixes
// through evalfun, and sampled, stitching and array functions against an
// evaluator written here from the definitions (sample grids packed by the
// test's own bit writer at every bit depth, corner weights for linear
// interpolation, the Catmull-Rom basis for Order 3).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/core/vm/OpStack.h"
#include "q5/graphics/paint/Function.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {
namespace {

class FunctionTest : public ::testing::Test {
protected:
  void SetUp() override {
    use_graphics_harness();
    harness_module.start = [] {
      start_graphics_harness();
      const OBJ k = name_obj(std::string_view("evalfun"));
      dict_put(roots.userdict, k, *dict_get(roots.internaldict, k), NEED_WRITE);
    };
  }
};

std::string run(const std::string& program) { return ps_stopping(kDictSyntax + program); }
std::string error_of(const std::string& program) { return ps_error(kDictSyntax + program); }

const char* const kSquare = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >> ";

TEST_F(FunctionTest, TheLanguagesTable) {
  const struct {
    std::string program, stack;
  } cases[] = {
      {std::string("0.5 ") + kSquare + "evalfun", "0.25"},
      {std::string("2 ") + kSquare + "evalfun", "1.0"},
      {"0.25 << /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /DataSource <00FF> >> evalfun",
       "0.25"},
      // 4-bit samples of the byte 0x1F are 1 and 15.
      {"/f << /FunctionType 0 /Domain [0 1] /Range [0 15] /Size [2] /BitsPerSample 4 /DataSource <1F> >> def "
       "0 f evalfun 1 f evalfun",
       "1.0 15.0"},
      // At the bound 0.5 the second function runs, at the start of its Encode.
      {"0.5 << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [ "
       "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> "
       "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >> ] >> evalfun",
       "10.0"},
      {"/f << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 1 0] /Functions [ "
       "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> "
       "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >> ] >> def "
       "0.25 f evalfun 1 f evalfun 0.75 f evalfun",
       "0.5 10.0 15.0"},
      // An array: outputs in element order, the inputs used by each.
      {"0.5 [ << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [2] /N 1 >> " + std::string(kSquare) +
           "<< /FunctionType 2 /Domain [0 1] /C0 [7] /C1 [7] /N 1 >> ] evalfun",
       "1.5 0.25 7.0"},
      // Several outputs of one function, and the Range clipping them.
      {"0.5 << /FunctionType 2 /Domain [0 1] /C0 [0 1 2] /C1 [4 1 0] /N 1 /Range [0 1 0 1 0 10] >> evalfun",
       "1.0 1.0 1.0"},
      // Negative x with an odd integer exponent stays negative.
      {"-0.5 << /FunctionType 2 /Domain [-1 1] /C0 [0] /C1 [1] /N 3 >> evalfun", "-0.125"},
      // Samples from a file that holds all its data (closed afterwards: a
      // fresh interpreter does not free an open stream's buffer).
      {"/s <10F0> /ReusableStreamDecode filter def 0.75 << /FunctionType 0 /Domain [0 1] /Range [0 255] "
       "/Decode [0 255] /Size [2] /BitsPerSample 8 /DataSource s >> evalfun s closefile",
       "184.0"},
      // A Domain of zero width: no division by zero, the start of Encode.
      {"0.5 << /FunctionType 0 /Domain [0.5 0.5] /Range [0 255] /Size [2] /BitsPerSample 8 /DataSource <33FF> >> "
       "evalfun",
       "51.0"},
      // Inputs stay below the function: two inputs, last on top.
      {"9 0 1 << /FunctionType 0 /Domain [0 1 0 1] /Range [0 255] /Decode [0 255] /Size [2 2] /BitsPerSample 8 "
       "/DataSource <01020304> >> evalfun",
       "9 3.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.program), c.stack) << c.program;
}

TEST_F(FunctionTest, DictionaryAndOperandErrors) {
  const std::string sampled = "/FunctionType 0 /Domain [0 1] /Range [0 1] /BitsPerSample 8 ";
  const std::string sub = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> ";
  const struct {
    std::string program, error;
  } cases[] = {
      {"0.5 << /FunctionType 2 /Domain [-1 1] /C0 [0] /C1 [1] /N 0.5 >> evalfun", "/rangecheck"},
      {"0.5 << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N -1 >> evalfun", "/rangecheck"},
      {"0.5 << /FunctionType 1 /Domain [0 1] >> evalfun", "/rangecheck"},
      {"0.5 << /FunctionType 4 /Domain [0 1] /Range [0 1] >> evalfun", "/rangecheck"},
      {"0.5 << /FunctionType 5 >> evalfun", "/rangecheck"},
      {"0.5 << /Domain [0 1] >> evalfun", "/undefined"},
      {"0.5 << /FunctionType 2 /C0 [0] /C1 [1] /N 1 >> evalfun", "/undefined"},
      {"0.5 << /FunctionType 2 /Domain [0 1 2] /C0 [0] /C1 [1] /N 1 >> evalfun", "/rangecheck"},
      {"0.5 << /FunctionType 2 /Domain [1 0] /C0 [0] /C1 [1] /N 1 >> evalfun", "/rangecheck"},
      {"0.5 << /FunctionType 2 /Domain [0 1 0 1] /C0 [0] /C1 [1] /N 1 >> evalfun", "/rangecheck"},
      {"0.5 << /FunctionType 2 /Domain 1 /C0 [0] /C1 [1] /N 1 >> evalfun", "/typecheck"},
      {"0.5 << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1 2] /N 1 >> evalfun", "/rangecheck"},
      {"0.5 << /FunctionType 2 /Domain [0 1] /C0 [0] /N 1 >> evalfun", "/undefined"},
      {"0.5 << /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 /Range [0 1] >> evalfun", "/rangecheck"},
      {"0.5 << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 /Range [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 "
       "0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] >> evalfun",
       "/limitcheck"},
      {"0.5 << " + sampled + "/Size [2] /DataSource <00> >> evalfun", "/rangecheck"},
      {"0.5 << " + sampled + "/Size [0] /DataSource <00> >> evalfun", "/rangecheck"},
      {"0.5 << " + sampled + "/Size [40000] /DataSource <00> >> evalfun", "/limitcheck"},
      {"0.5 << " + sampled + "/Size [2 2] /DataSource <0000> >> evalfun", "/rangecheck"},
      {"0.5 << " + sampled + "/Size [2] /DataSource 7 >> evalfun", "/typecheck"},
      {"0.5 << " + sampled + "/Size [2] /DataSource <0000> /Encode [0] >> evalfun", "/rangecheck"},
      {"0.5 << " + sampled + "/Size [2] /DataSource <0000> /Decode [0 1 0 1] >> evalfun", "/rangecheck"},
      {"0.5 << /FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 /DataSource <0000> >> evalfun",
       "/undefined"},
      {"0.5 << /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 3 /DataSource <0000> >> evalfun",
       "/rangecheck"},
      {"0.5 << /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 0 /DataSource <0000> >> evalfun",
       "/rangecheck"},
      // Every grid point times outputs past 268435455.
      {"0.5 << /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Size [32767 32767] /BitsPerSample 8 "
       "/DataSource <00> >> evalfun",
       "/limitcheck"},
      {"0.5 << /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [] /Functions [] >> evalfun", "/rangecheck"},
      {"0.5 << /FunctionType 3 /Domain [0 1] /Bounds [0.7 0.3] /Encode [0 1 0 1 0 1] /Functions [" + sub + sub + sub +
           "] >> evalfun",
       "/rangecheck"},
      {"0.5 << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1] /Functions [" + sub + sub + "] >> evalfun",
       "/rangecheck"},
      {"0.5 << /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [<< " + sampled +
           "/Domain [0 1 0 1] /Size [1 1] /DataSource <00> >>] >> evalfun",
       "/typecheck"},
      {"0.5 << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [" + sub +
           "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>] >> evalfun",
       "/typecheck"},
      // A sub-function's own Range narrowed to nothing by the parent's.
      {"0.5 << /FunctionType 3 /Domain [0 1] /Range [0 0.2] /Bounds [] /Encode [0 1] /Functions ["
       "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 /Range [0.5 1] >>] >> evalfun",
       "/typecheck"},
      {"0.5 [" + sub + "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>] evalfun", "/rangecheck"},
      {"0.5 [] evalfun", "/rangecheck"},
      {"0.5 [7] evalfun", "/typecheck"},
      {"0.5 7 evalfun", "/typecheck"},
      {"(x) " + std::string(kSquare) + "evalfun", "/typecheck"},
      {std::string(kSquare) + "evalfun", "/stackunderflow"},
      {"evalfun", "/stackunderflow"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.program), c.error) << c.program;
  // A stream too short for the samples.
  EXPECT_EQ(ps(stopping_error_handlers(true) + kDictSyntax + "/s <10F0> /ReusableStreamDecode filter def 0.5 << " +
               sampled + "/Size [4] /DataSource s >> {evalfun} stopped 4 2 roll pop pop s closefile"),
            "/rangecheck true");
  // The failed operator leaves its operands.
  EXPECT_EQ(run("(x) " + std::string(kSquare) + "{evalfun} stopped pop length"), "(x) 5");
}

TEST_F(FunctionTest, NestingIsBoundedAlsoThroughCycles) {
  // Stitching functions nested 20 deep.
  std::string nested = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
  for (int i = 0; i < 20; ++i)
    nested = "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [" + nested + "] >>";
  EXPECT_EQ(error_of("0.5 " + nested + " evalfun"), "/limitcheck");
  // An array that holds itself (taken off the stack after the error, which
  // the stack printer could not write).
  EXPECT_EQ(ps(stopping_error_handlers(true) +
               "mark 0.5 [0] dup 0 2 index put {evalfun} stopped pop exch pop exch pop exch pop"),
            "/limitcheck");
  // A wide tree of shared sub-functions: three levels of 16 make 4369
  // functions, two levels 273.
  const std::string wide =
      "/wide { /g exch def << /FunctionType 3 /Domain [0 1] /Bounds [15 {0.5} repeat] "
      "/Encode [16 {0 1} repeat] /Functions [16 {g} repeat] >> } def " + std::string(kSquare);
  EXPECT_EQ(error_of(wide + "wide wide wide 0.75 exch evalfun"), "/limitcheck");
  EXPECT_EQ(run(wide + "wide wide 0.875 exch evalfun"), "0.25");
}

// ---- sampled functions against the definitions ----

// Samples packed most significant bit first, as the test writes them.
struct BIT_WRITER {
  std::vector<std::uint8_t> bytes;
  int used = 0;  // bits of the last byte in use
  void put(std::uint64_t value, int bits) {
    for (int b = bits - 1; b >= 0; --b) {
      if (used % 8 == 0) bytes.push_back(0);
      if ((value >> b) & 1) bytes.back() |= static_cast<std::uint8_t>(0x80 >> (used % 8));
      used = (used + 1) % 8;
    }
  }
  std::string hex() const {
    std::string s = "<";
    char two[3];
    for (std::uint8_t b : bytes) {
      std::snprintf(two, sizeof two, "%02X", b);
      s += two;
    }
    return s + ">";
  }
};

struct SAMPLED_CASE {
  int bits, order;
  std::vector<int> size;  // grid points per input
  int outputs;
  std::vector<double> domain, encode, decode, range;
  std::vector<std::uint64_t> samples;  // output fastest, then input 0, 1...
};

std::string numbers(const std::vector<double>& v) {
  std::string s = "[";
  char text[32];
  for (double x : v) {
    std::snprintf(text, sizeof text, " %.9g", x);
    s += text;
  }
  return s + " ]";
}

std::string sampled_dict(const SAMPLED_CASE& c) {
  BIT_WRITER w;
  for (std::uint64_t s : c.samples) w.put(s, c.bits);
  std::string size = "[";
  for (int s : c.size) size += " " + std::to_string(s);
  return "<< /FunctionType 0 /Domain " + numbers(c.domain) + " /Range " + numbers(c.range) + " /Encode " +
         numbers(c.encode) + " /Decode " + numbers(c.decode) + " /Size " + size + " ] /BitsPerSample " +
         std::to_string(c.bits) + " /Order " + std::to_string(c.order) + " /DataSource " + w.hex() + " >>";
}

// Catmull-Rom weights of the four samples around t.
void cubic_weights(double t, double w[4]) {
  w[0] = (-t + 2 * t * t - t * t * t) / 2;
  w[1] = (2 - 5 * t * t + 3 * t * t * t) / 2;
  w[2] = (t + 4 * t * t - 3 * t * t * t) / 2;
  w[3] = (-t * t + t * t * t) / 2;
}

// The function at x, from the definitions: every grid point that carries
// weight, its weight the product over the inputs.
std::vector<double> expected_sampled(const SAMPLED_CASE& c, const std::vector<double>& x) {
  const int m = static_cast<int>(c.size.size());
  std::vector<std::vector<std::pair<int, double>>> taps(m);
  for (int i = 0; i < m; ++i) {
    const double d0 = c.domain[2 * i], d1 = c.domain[2 * i + 1];
    double e = c.encode[2 * i] + (x[i] - d0) * (c.encode[2 * i + 1] - c.encode[2 * i]) / (d1 - d0);
    e = std::min(std::max(e, 0.0), c.size[i] - 1.0);
    const int k = static_cast<int>(std::floor(e));
    const double t = e - k;
    const int last = c.size[i] - 1;
    // Cubic up to four inputs; beyond, linear keeps an evaluation's reads
    // within bounds.
    if (c.order == 3 && m <= 4 && t > 0) {
      double w[4];
      cubic_weights(t, w);
      for (int j = 0; j < 4; ++j) taps[i].push_back({std::min(std::max(k - 1 + j, 0), last), w[j]});
    } else {
      taps[i].push_back({k, 1 - t});
      if (t > 0) taps[i].push_back({k + 1, t});
    }
  }
  std::vector<double> out(c.outputs, 0.0);
  const double largest = std::pow(2.0, c.bits) - 1;
  std::vector<std::size_t> pick(m, 0);
  while (true) {
    double weight = 1;
    std::size_t at = 0, stride = 1;
    for (int i = 0; i < m; ++i) {
      weight *= taps[i][pick[i]].second;
      at += taps[i][pick[i]].first * stride;
      stride *= c.size[i];
    }
    for (int j = 0; j < c.outputs; ++j) out[j] += weight * static_cast<double>(c.samples[at * c.outputs + j]);
    int i = 0;
    while (i < m && ++pick[i] == taps[i].size()) pick[i++] = 0;
    if (i == m) break;
  }
  for (int j = 0; j < c.outputs; ++j) {
    const double v = c.decode[2 * j] + out[j] * (c.decode[2 * j + 1] - c.decode[2 * j]) / largest;
    out[j] = std::min(std::max(v, c.range[2 * j]), c.range[2 * j + 1]);
  }
  return out;
}

// The built function at each input, with the evaluation's error.
void expect_matches(const std::string& label, const SAMPLED_CASE& c, const std::vector<std::vector<double>>& inputs) {
  fresh_interpreter();
  ASSERT_EQ(eval(kDictSyntax + sampled_dict(c)), 0) << label;
  const OBJ dict = *opnd(1);
  const int status = run_framed([&] {
    std::unique_ptr<FUNCTION> f = function_create(dict);
    ASSERT_EQ(f->m, static_cast<int>(c.size.size())) << label;
    ASSERT_EQ(f->n, c.outputs) << label;
    for (const auto& x : inputs) {
      std::vector<double> got(c.outputs);
      f->eval(x.data(), got.data());
      const std::vector<double> want = expected_sampled(c, x);
      for (int j = 0; j < c.outputs; ++j)
        EXPECT_NEAR(got[j], want[j], 1e-9 * (1 + std::fabs(want[j]))) << label << " output " << j << " at "
                                                                       << numbers(x);
    }
  });
  EXPECT_EQ(status, 0) << label;
}

// Random samples of the bit depth over a grid, with Encode, Decode and
// Range that are not the defaults; inputs on and between grid points,
// at the Domain's ends and outside it.
SAMPLED_CASE random_case(std::mt19937_64& rng, int bits, int order, std::vector<int> size, int outputs) {
  SAMPLED_CASE c{bits, order, size, outputs, {}, {}, {}, {}, {}};
  for (std::size_t i = 0; i < size.size(); ++i) {
    c.domain.insert(c.domain.end(), {-1.0 + static_cast<double>(i), 2.0 + static_cast<double>(i)});
    c.encode.insert(c.encode.end(), {0.25, size[i] - 1.25});
  }
  for (int j = 0; j < outputs; ++j) {
    c.decode.insert(c.decode.end(), {-0.5 * j, 1.0 + j});
    c.range.insert(c.range.end(), {-0.25 * j, 1.0 + 0.5 * j});
  }
  std::size_t count = static_cast<std::size_t>(outputs);
  for (int s : size) count *= s;
  const std::uint64_t mask = bits == 64 ? ~0ull : (std::uint64_t{1} << bits) - 1;
  for (std::size_t k = 0; k < count; ++k) c.samples.push_back(rng() & mask);
  // The extreme sample values too.
  c.samples[0] = 0;
  c.samples[count - 1] = mask;
  return c;
}

std::vector<std::vector<double>> inputs_for(std::mt19937_64& rng, const SAMPLED_CASE& c) {
  std::vector<std::vector<double>> inputs;
  const int m = static_cast<int>(c.size.size());
  std::uniform_real_distribution<double> spread(-0.2, 1.2);
  for (int k = 0; k < 40; ++k) {
    std::vector<double> x(m);
    for (int i = 0; i < m; ++i) {
      const double d0 = c.domain[2 * i], d1 = c.domain[2 * i + 1];
      x[i] = k == 0 ? d0 : k == 1 ? d1 : d0 + (d1 - d0) * spread(rng);
    }
    inputs.push_back(x);
  }
  return inputs;
}

TEST_F(FunctionTest, SampledFunctionsAtEveryBitDepthMatchTheDefinition) {
  std::mt19937_64 rng(20261214);
  for (int bits = 1; bits <= 32; ++bits) {
    SAMPLED_CASE c = random_case(rng, bits, 1, {5, 4}, 3);
    const std::string label = std::to_string(bits) + " bits";
    const bool known = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 12 || bits == 16 || bits == 24 ||
                       bits == 32;
    if (!known) {
      EXPECT_EQ(error_of("0.5 0.5 " + sampled_dict(c) + " evalfun"), "/rangecheck") << label;
      continue;
    }
    expect_matches(label, c, inputs_for(rng, c));
    c.order = 3;
    expect_matches(label + ", Order 3", c, inputs_for(rng, c));
  }
}

TEST_F(FunctionTest, SampledShapes) {
  std::mt19937_64 rng(7);
  const struct {
    int bits, order;
    std::vector<int> size;
    int outputs;
  } shapes[] = {
      {8, 3, {7}, 1},           // one input, cubic
      {12, 1, {3, 2, 4}, 2},    // three inputs
      {16, 3, {2, 3, 2}, 1},    // cubic over short dimensions
      {24, 1, {1, 5}, 4},       // a dimension of one point
      {4, 1, {2, 2, 2, 2, 2, 2, 2, 2}, 1},  // eight inputs
      {8, 3, {3, 3, 3, 3}, 2},              // cubic over four inputs
      {8, 3, {3, 2, 3, 2, 3}, 2},           // five: linear
  };
  for (const auto& s : shapes) {
    SAMPLED_CASE c = random_case(rng, s.bits, s.order, s.size, s.outputs);
    expect_matches(std::to_string(s.size.size()) + " inputs at " + std::to_string(s.bits) + " bits", c,
                   inputs_for(rng, c));
  }
}

TEST_F(FunctionTest, StitchingAndArraysMatchTheDefinition) {
  // Three exponential pieces over [-1 3]: bounds 0 and 2, Encode reversing
  // the middle piece, the parent's Range narrowing the last one's.
  const std::string program =
      "<< /FunctionType 3 /Domain [-1 3] /Bounds [0 2] /Encode [0 1 1 0 0 2] /Range [0 5] /Functions [ "
      "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [2] /N 2 >> "
      "<< /FunctionType 2 /Domain [0 1] /C0 [3] /C1 [0] /N 1 >> "
      "<< /FunctionType 2 /Domain [0 2] /C0 [0] /C1 [4] /N 0.5 /Range [-1 3] >> ] >>";
  auto piece = [](double x) {
    x = std::min(std::max(x, -1.0), 3.0);
    if (x < 0) {
      const double t = x + 1;
      return 1 + t * t;
    }
    if (x < 2) {
      const double t = 1 - x / 2;
      return 3 - 3 * t;
    }
    return std::min(3.0, 4 * std::sqrt(2 * (x - 2)));
  };
  fresh_interpreter();
  ASSERT_EQ(eval(kDictSyntax + program + " [ 1 index dup ]"), 0);
  const OBJ stitching = *opnd(2), array = *opnd(1);
  const int status = run_framed([&] {
    std::unique_ptr<FUNCTION> f = function_create(stitching);
    std::unique_ptr<FUNCTION> a = function_create(array);
    ASSERT_EQ(a->n, 2);
    for (double x : {-2.0, -1.0, -0.5, 0.0, 0.5, 1.0, 1.999, 2.0, 2.25, 2.5, 3.0, 4.0}) {
      double got = 0, both[2] = {0, 0};
      f->eval(&x, &got);
      a->eval(&x, both);
      EXPECT_NEAR(got, piece(x), 1e-12) << "at " << x;
      EXPECT_EQ(both[0], got) << "at " << x;
      EXPECT_EQ(both[1], got) << "at " << x;
    }
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace q5::testing
