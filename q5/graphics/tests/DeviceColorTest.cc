// The device colour handle and the conversions between the device families
// and into a device's colour model.
#include "q5/graphics/color/DeviceColor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/core/vm/SystemNames.h"

namespace q5 {
namespace {

// F is shorthand for the family table, whose numbers are only known at run time.
const COLOR_FAMILIES& F() { return color_families(); }

// An empty handle answers -1 for value and id, and 0 for family and count. A value change on a
// shared handle copies it first and keeps its id. Setting index 7 of an RGB colour is ignored.
// Once b is released, a is again the only holder, with a reference count of 1.
TEST(DColor, SharedUntilChangedAndEmptyAnswers) {
  DCOLOR empty;
  EXPECT_EQ(dcolor_value(empty, 0), -1.0);
  EXPECT_EQ(dcolor_id(empty), -1);
  EXPECT_EQ(dcolor_family(empty), 0);
  EXPECT_EQ(dcolor_count(empty), 0);

  DCOLOR a;
  dcolor_set_family(a, F().rgb);
  const double v[3] = {0.1, 0.2, 0.3};
  dcolor_set_values(a, v);
  dcolor_new_id(a);
  DCOLOR b;
  dcolor_assign(b, a);
  EXPECT_EQ(a.rep.get(), b.rep.get()) << "an assignment shares";
  dcolor_set_value(b, 1, 0.9);
  EXPECT_NE(a.rep.get(), b.rep.get()) << "a change copies first";
  EXPECT_EQ(dcolor_value(a, 1), 0.2);
  EXPECT_EQ(dcolor_value(b, 1), 0.9);
  EXPECT_EQ(dcolor_id(b), dcolor_id(a)) << "the copy keeps the id";
  dcolor_set_value(b, 7, 1.0);  // out of range: ignored
  EXPECT_EQ(dcolor_value(b, 7), -1.0);
  dcolor_release(b);
  EXPECT_EQ(a.rep->RefCount(), 1);
}

// Setting a family resets the values to that family's initial colour; CMYK starts as 0 0 0 1,
// which is black. color_components raises undefinedresult for the ICC family.
TEST(DColor, FamiliesClearToTheirInitialValues) {
  DCOLOR c;
  dcolor_set_family(c, F().cmyk);
  EXPECT_EQ(dcolor_count(c), 4);
  EXPECT_EQ(dcolor_value(c, 3), 1.0);
  EXPECT_EQ(dcolor_value(c, 0), 0.0);
  dcolor_set_family(c, F().gray);
  EXPECT_EQ(dcolor_count(c), 1);
  const std::pair<int, int> counts[] = {{F().gray, 1}, {F().rgb, 3},      {F().cmyk, 4},
                                        {F().cie_a, 1}, {F().cie_abc, 3}, {F().cie_def, 3},
                                        {F().cie_defg, 4}, {F().pattern, 1}};
  for (auto [family, n] : counts) EXPECT_EQ(color_components(family), n) << family;
  EXPECT_EQ(run_framed([] { color_components(color_families().icc); }), E_undefinedresult);
}

// A fresh family has id -1 until dcolor_new_id. Successive ids go up by one, and dcolor_invalidate
// returns the handle to -1.
TEST(DColor, IdsAreFreshAndNeverTheNoIdValue) {
  DCOLOR c;
  dcolor_set_family(c, F().gray);
  EXPECT_EQ(dcolor_id(c), -1);
  dcolor_new_id(c);
  int first = dcolor_id(c);
  EXPECT_GE(first, 0);
  dcolor_new_id(c);
  EXPECT_EQ(dcolor_id(c), first + 1);
  dcolor_invalidate(c);
  EXPECT_EQ(dcolor_id(c), -1);
}

// A sampled table standing in for the transfer-function code.
struct Table : TRANSFERTABLE {
  // fn takes the captureless lambdas used below, which convert to a plain function pointer.
  double (*fn)(double);
  explicit Table(double (*f)(double)) : fn(f) {}
  double lookup(double v) const override { return fn(v); }
};
struct Transfer : TRANSFER {
  // Components 0..2 map to 1 - v, and component 3 squares its input.
  double map(int component, double v) const override { return component == 3 ? v * v : 1 - v; }
};

// values must hold at least the family's component count, because dcolor_set_values reads that
// many from values.data().
GSTATE state_with(int family, std::vector<double> values) {
  GSTATE gs;
  dcolor_set_family(gs.color, family);
  dcolor_set_values(gs.color, values.data());
  dcolor_new_id(gs.color);
  return gs;
}

// RGB 0.2 0.4 0.6 gives gray 0.06 + 0.236 + 0.066 = 0.362. CMYK 0.5 0.5 0.5 0.5 clamps to black
// RGB. A pattern-family colour converts as black.
TEST(DeviceColor, ConversionsBetweenTheFamilies) {
  struct Case {
    int family;
    std::vector<double> in;
    double gray;
    RGB_VALUE rgb;
    CMYK_VALUE cmyk;
  };
  const Case cases[] = {
      {F().gray, {0.25}, 0.25, {0.25, 0.25, 0.25}, {0, 0, 0, 0.75}},
      {F().rgb, {1, 1, 1}, 1.0, {1, 1, 1}, {0, 0, 0, 0}},
      {F().rgb, {0.2, 0.4, 0.6}, 0.06 + 0.236 + 0.066, {0.2, 0.4, 0.6}, {0.4, 0.2, 0, 0.4}},
      {F().cmyk, {0.5, 0.5, 0.5, 0.5}, 0.0, {0, 0, 0}, {0.5, 0.5, 0.5, 0.5}},
      {F().cmyk, {0.1, 0.2, 0.3, 0.4}, 1 - (0.4 + 0.03 + 0.118 + 0.033), {0.5, 0.4, 0.3}, {0.1, 0.2, 0.3, 0.4}},
      {F().pattern, {0.7}, 0.0, {0, 0, 0}, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    GSTATE gs = state_with(c.family, c.in);
    EXPECT_NEAR(color_gray(gs), c.gray, 1e-12) << c.family;
    RGB_VALUE rgb = color_rgb(gs);
    EXPECT_NEAR(rgb.r, c.rgb.r, 1e-12);
    EXPECT_NEAR(rgb.g, c.rgb.g, 1e-12);
    EXPECT_NEAR(rgb.b, c.rgb.b, 1e-12);
    CMYK_VALUE cmyk = color_cmyk(gs);
    EXPECT_NEAR(cmyk.c, c.cmyk.c, 1e-12) << c.family;
    EXPECT_NEAR(cmyk.m, c.cmyk.m, 1e-12);
    EXPECT_NEAR(cmyk.y, c.cmyk.y, 1e-12);
    EXPECT_NEAR(cmyk.k, c.cmyk.k, 1e-12);
  }
}

// After removing 0.2 (k / 2) from 0.8 0.6 0.4 the result is 0.6 0.4 0.2. Black generation k² gives
// 0.16. A removal of 1.0 drives cyan and yellow below 0, and they clamp at 0.
TEST(DeviceColor, BlackGenerationAndUndercolourRemoval) {
  GSTATE gs = state_with(F().rgb, {0.2, 0.4, 0.6});  // c' m' y' = 0.8 0.6 0.4, k = 0.4
  gs.undercolor_removal = common::MakeRef<Table>([](double k) { return k / 2; });
  gs.black_generation = common::MakeRef<Table>([](double k) { return k * k; });
  CMYK_VALUE c = color_cmyk(gs);
  EXPECT_NEAR(c.c, 0.6, 1e-12);
  EXPECT_NEAR(c.m, 0.4, 1e-12);
  EXPECT_NEAR(c.y, 0.2, 1e-12);
  EXPECT_NEAR(c.k, 0.16, 1e-12);
  // Removal beyond the ink clamps at 0.
  gs.undercolor_removal = common::MakeRef<Table>([](double) { return 1.0; });
  c = color_cmyk(gs);
  EXPECT_EQ(c.c, 0.0);
  EXPECT_EQ(c.y, 0.0);
}

// apply false gives the subtractive values with no transfer. With apply true, a CMYK target comes
// out additive: RGB 0.2 0.4 0.6 gives 0.6 0.8 1.0 0.6. With Transfer, CMYK 0.1 maps to 1 - (1 -
// 0.1) = 0.1 and k maps to (1 - 0.4)² = 0.36.
TEST(DeviceColor, ToTheDevicesModel) {
  struct Case {
    int family;
    std::vector<double> in;
    int out_family;
    bool transfer;
    bool apply;
    std::vector<double> out;
  };
  const Case cases[] = {
      // Identity transfer: CMYK comes out additive, a gray has no colour ink.
      {F().gray, {0.25}, F().cmyk, false, true, {1, 1, 1, 0.25}},
      {F().gray, {0.25}, F().cmyk, false, false, {0, 0, 0, 0.75}},
      {F().rgb, {0.2, 0.4, 0.6}, F().cmyk, false, true, {0.6, 0.8, 1.0, 0.6}},
      {F().rgb, {0.2, 0.4, 0.6}, F().gray, false, false, {0.362}},
      {F().cmyk, {0.1, 0.2, 0.3, 0.4}, F().rgb, false, true, {0.5, 0.4, 0.3}},
      // With transfer functions: components 0..2 map 1 - v, the gray one squares.
      {F().gray, {0.5}, F().gray, true, true, {0.25}},
      {F().gray, {0.5}, F().gray, true, false, {0.5}},
      {F().rgb, {0.2, 0.4, 0.6}, F().rgb, true, true, {0.8, 0.6, 0.4}},
      {F().cmyk, {0.1, 0.2, 0.3, 0.4}, F().cmyk, true, true, {0.1, 0.2, 0.3, 0.36}},
  };
  for (const Case& c : cases) {
    GSTATE gs = state_with(c.family, c.in);
    if (c.transfer) gs.transfer = common::MakeRef<Transfer>();
    DCOLOR out;
    dcolor_set_family(out, c.out_family);
    color_to_device(gs, out, c.apply);
    ASSERT_EQ(dcolor_count(out), static_cast<int>(c.out.size()));
    for (std::size_t i = 0; i < c.out.size(); ++i)
      EXPECT_NEAR(dcolor_value(out, static_cast<int>(i)), c.out[i], 1e-12) << c.family << "->" << c.out_family << " " << i;
    EXPECT_EQ(dcolor_id(out), dcolor_id(gs.color));
  }
}

// A DeviceN target is not converted. The family number is printed to stderr, the values stay 0 and
// the id stays -1.
TEST(DeviceColor, AnotherDeviceFamilyIsReportedAndLeftAlone) {
  GSTATE gs = state_with(F().gray, {0.5});
  DCOLOR out;
  dcolor_set_family(out, F().devicen);
  ::testing::internal::CaptureStderr();
  color_to_device(gs, out, true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Devspace: " + std::to_string(F().devicen) + "\n");
  EXPECT_EQ(dcolor_value(out, 0), 0.0);
  EXPECT_EQ(dcolor_id(out), -1);
}

}  // namespace
}  // namespace q5
