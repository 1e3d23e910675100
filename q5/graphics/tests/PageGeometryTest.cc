// The page geometry: its switches, the device raster and default matrix
// (checked against an independent product of elementary matrices and
// against Ghostscript's raster device), the CTM's dependent values and the
// refusal of geometry that cannot make a page.
#include "q5/graphics/state/PageGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "q5/core/host/Exit.h"
#include "q5/core/host/Switches.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {
namespace {

// The geometry is reset first, so each call starts from the defaults; an ASSERT failure here
// leaves only this helper, not the test.
void apply_switches(const std::vector<std::string>& words) {
  geometry_reset();
  for (const std::string& w : words) {
    std::string_view word = w;
    ASSERT_TRUE(geometry_switches(word, switch_value(word))) << w;
  }
}

// MATRIX{} serves as identity in these tests; the steps are listed in the order they act, as
// described above the matrix test.
MATRIX product(std::initializer_list<MATRIX> steps) {
  MATRIX m;
  for (const MATRIX& s : steps) matrix_multiply(m, s, m);
  return m;
}

// The tolerance is relative but never below the bare factor; for example, with 1e-6 a translation
// of 30000 may be off by 0.03.
void expect_matrix_near(const MATRIX& got, const MATRIX& want, double relative, const std::string& what) {
  const double g[6] = {got.a, got.b, got.c, got.d, got.tx, got.ty};
  const double w[6] = {want.a, want.b, want.c, want.d, want.tx, want.ty};
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(g[i], w[i], relative * std::max(1.0, std::fabs(w[i]))) << what << " entry " << i;
}

TEST(PageGeometrySwitches, SetTheGeometry) {
  struct Case {
    const char* word;
    double GEOMETRY::*field;
    double value;
  };
  // The defaults are a resolution of 2540 and a scale of 1, so /rx=100 leaves y at 2540 and
  // /scalex=0.5 leaves y at 1.
  const Case numbers[] = {
      {"/r=300", &GEOMETRY::resolution_x, 300}, {"/r=300", &GEOMETRY::resolution_y, 300},
      {"/rx=100", &GEOMETRY::resolution_x, 100}, {"/rx=100", &GEOMETRY::resolution_y, 2540},
      {"/ry=100", &GEOMETRY::resolution_y, 100}, {"/12.5", &GEOMETRY::resolution_x, 2032},
      {"/12.5", &GEOMETRY::resolution_y, 2032},  {"/scale=2", &GEOMETRY::scale_x, 2},
      {"/scale=2", &GEOMETRY::scale_y, 2},       {"/scalex=0.5", &GEOMETRY::scale_x, 0.5},
      {"/scalex=0.5", &GEOMETRY::scale_y, 1},    {"/scaley=3", &GEOMETRY::scale_y, 3},
      {"/r=2*150", &GEOMETRY::resolution_x, 300},
  };
  for (const Case& c : numbers) {
    apply_switches({c.word});
    EXPECT_EQ(geometry.*c.field, c.value) << c.word;
  }

  struct Length {
    const char* word;
    double GSTATE::*field;
    double points;
  };
  // A leading dot gives points directly (.800 is 800); otherwise the value is millimetres times
  // 72/25.4, so 210 gives 595.28 and /xm=10 gives 28.35.
  const Length lengths[] = {
      {"/x=.800", &GSTATE::page_width, 800},
      {"/y=.1300", &GSTATE::page_height, 1300},
      {"/x=210", &GSTATE::page_width, 595.2755905511812},
      {"/y=210*2", &GSTATE::page_height, 1190.5511811023623},
      {"/xm=10", &GSTATE::page_xoffset, 28.34645669291339},
      {"/ym=.5", &GSTATE::page_yoffset, 5},
  };
  for (const Length& c : lengths) {
    apply_switches({c.word});
    EXPECT_DOUBLE_EQ(gstate.*c.field, c.points) << c.word;
  }

  // Angles snap to quarter turns and wrap around: 45 gives 1, 44 gives 0, -270 gives 1, -90 gives
  // 3 and 360 gives 0.
  const std::pair<const char*, int> rotations[] = {
      {"/rot=90", 1}, {"/rot=-270", 1}, {"/rot=45", 1}, {"/rot=44", 0}, {"/rot=180", 2},
      {"/rot=270", 3}, {"/rot=-90", 3}, {"/rot=360", 0}, {"/la", 1},    {"/landscape", 1},
  };
  for (auto [word, rotation] : rotations) {
    apply_switches({word});
    EXPECT_EQ(geometry.rotation, rotation) << word;
  }

  apply_switches({"/szita"});
  EXPECT_TRUE(geometry.mirror);
  apply_switches({"/silk"});
  EXPECT_TRUE(geometry.mirror);
  apply_switches({"/bbox"});
  EXPECT_TRUE(geometry.bbox && geometry.nosetpage);
  apply_switches({"/nosetpage", "/setpage"});
  EXPECT_FALSE(geometry.nosetpage);
  apply_switches({"/colorseparation"});
  EXPECT_EQ(geometry.process_colormodel, color_families().cmyk);
  apply_switches({"/rgb"});
  EXPECT_EQ(geometry.process_colormodel, color_families().rgb);
  geometry_reset();
  EXPECT_EQ(geometry.process_colormodel, color_families().gray);
  // A word these switches don't handle is refused with false.
  EXPECT_FALSE(geometry_switches("/pages=3", "3"));
}

TEST(PageGeometryRaster, DefaultPageIs21000By30000Pixels) {
  geometry_reset();
  setup_device_raster();
  EXPECT_EQ(device_raster.urx, 21000);
  EXPECT_EQ(device_raster.ury, 30000);
  // y is flipped, so the page's top row is at ty = 30000, and a is 2540/72 pixels per point.
  EXPECT_LT(page_matrix.d, 0);
  EXPECT_EQ(page_matrix.ty, 30000);
  EXPECT_DOUBLE_EQ(page_matrix.a, 2540.0 / 72);
}

// The raster box and default matrix of every orientation, mirror and
// resolution, against the product: move the page offset to the origin,
// exchange the axes for landscape, scale to pixels, flip y unless the
// quarter turn and the mirror cancel, and turn by 180 degrees about the
// raster's centre.
TEST(PageGeometryRaster, MatricesMatchAnIndependentProduct) {
  struct Resolution {
    const char* r;
    const char* scale;
  };
  const Resolution resolutions[] = {{"/r=72", "/scale=1"}, {"/r=300", "/scale=1"}, {"/rx=600", "/scaley=0.5"}};
  for (const Resolution& res : resolutions) {
    for (int rotation = 0; rotation < 4; ++rotation) {
      for (bool mirror : {false, true}) {
        std::vector<std::string> words = {res.r, res.scale, "/x=.500", "/y=.300", "/xm=.20", "/ym=.10",
                                          "/rot=" + std::to_string(rotation * 90)};
        if (mirror) words.push_back("/szita");
        apply_switches(words);
        setup_device_raster();
        const bool landscape = rotation & 1;
        const double kx = geometry.resolution_x * geometry.scale_x / 72;
        const double ky = geometry.resolution_y * geometry.scale_y / 72;
        // The raster rounds up past a 0.1 fraction; for example, 500 points at 300 dpi is 2083.33
        // and becomes 2084.
        const double width = std::floor((landscape ? 300 : 500) * kx + 0.9);
        const double height = std::floor((landscape ? 500 : 300) * ky + 0.9);
        std::string what = std::string(res.r) + " " + res.scale + " rot " + std::to_string(rotation) +
                           (mirror ? " mirrored" : "");
        EXPECT_EQ(device_raster.urx, width) << what;
        EXPECT_EQ(device_raster.ury, height) << what;

        // The offset /xm=.20 /ym=.10 is moved to the origin.
        MATRIX to_origin{1, 0, 0, 1, -20, -10};
        MATRIX swap_axes = landscape ? MATRIX{0, 1, 1, 0, 0, 0} : MATRIX{};
        MATRIX to_pixels{kx, 0, 0, ky, 0, 0};
        // y is flipped for an unmirrored portrait or a mirrored landscape, where landscape equals
        // mirror.
        MATRIX flip = landscape == mirror ? MATRIX{1, 0, 0, -1, 0, height} : MATRIX{};
        // Bit 2 of the rotation covers 180 and 270 degrees, which add the half turn about the
        // raster's centre.
        MATRIX half_turn = rotation & 2 ? MATRIX{-1, 0, 0, -1, width, height} : MATRIX{};
        expect_matrix_near(page_matrix, product({to_origin, swap_axes, to_pixels, flip, half_turn}), 1e-12, what);

        // The resolution matrix: the same turns and mirror, without the
        // user scale or any translation.
        const double rx = geometry.resolution_x / 72, ry = geometry.resolution_y / 72;
        MATRIX linear = product({swap_axes, MATRIX{rx, 0, 0, ry, 0, 0}, flip, half_turn});
        linear.tx = linear.ty = 0;
        expect_matrix_near(resolution_matrix, linear, 1e-12, what + " resolution matrix");
      }
    }
  }
}

// Ghostscript's default matrix on a raster device of the same page.
MATRIX ghostscript_default_matrix(int dpi) {
  // The page is 612 by 792 points at the same resolution; the six entries are printed with spaces
  // between them, and stderr is merged so a failure message shows everything gs said.
  std::string command = "gs -q -dNOPAUSE -dBATCH -sDEVICE=pgmraw -r" + std::to_string(dpi) +
                        " -dDEVICEWIDTHPOINTS=612 -dDEVICEHEIGHTPOINTS=792 -o /dev/null"
                        " -c 'matrix defaultmatrix { 20 string cvs print ( ) print } forall' 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  std::istringstream in(out);
  std::vector<double> v;
  std::string word;
  while (in >> word) v.push_back(common::ParseDouble(word).value_or(NAN));
  if (v.size() != 6) ADD_FAILURE() << "Ghostscript said: " << out;
  // Resizing to six keeps the construction below in range even after a failure.
  v.resize(6, NAN);
  return MATRIX{v[0], v[1], v[2], v[3], v[4], v[5]};
}

TEST(PageGeometryRaster, DefaultMatrixAgreesWithGhostscriptsRasterDevice) {
  // Without gs the test fails instead of being skipped.
  if (!have_ghostscript()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  use_graphics_harness();
  for (int dpi : {72, 300}) {
    fresh_interpreter();
    apply_switches({"/r=" + std::to_string(dpi), "/x=.612", "/y=.792"});
    gstate.outdev = &harness_device();
    graphics_init();
    ASSERT_EQ(eval("matrix defaultmatrix aload pop"), 0);
    // After aload pop, operand 6 is the deepest, a, and operand 1 is ty.
    MATRIX ours{real_value(*opnd(6)), real_value(*opnd(5)), real_value(*opnd(4)),
                real_value(*opnd(3)), real_value(*opnd(2)), real_value(*opnd(1))};
    expect_matrix_near(ours, ghostscript_default_matrix(dpi), 1e-6, std::to_string(dpi) + " dpi");
  }
}

// Geometry that cannot make a page ends the run with a message and status
// 1; a resolution below 1 that is still positive only warns.
TEST(PageGeometryRaster, ImpossibleGeometryEndsTheRun) {
  struct Case {
    std::vector<std::string> words;
    int status;
    const char* message;
  };
  // Refused sizes are shown to one decimal; /x=0 keeps the default height of 850.4 points, and at
  // /r=72 a width of 524288 pixels is accepted while 524289 is refused.
  const Case cases[] = {
      {{"/r=0"}, 1, "Error: bad resolutions (0.0,0.0)\n"},
      {{"/rx=-300"}, 1, "Error: bad resolutions (-300.0,2540.0)\n"},
      {{"/scale=0"}, 1, "Error: bad resolutions (0.0,0.0)\n"},
      {{"/scaley=-1"}, 1, "Error: bad resolutions (2540.0,-2540.0)\n"},
      {{"/x=0"}, 1, "Error: bad page size (0.0,850.4)\n"},
      {{"/y=-5"}, 1, "Error: bad page size (595.3,-14.2)\n"},
      {{"/x=.300000"}, 1, "A film mérete túl nagy (10583333*30000 pixel)\n"},
      {{"/r=0.5", "/x=.72", "/y=.72"}, 0, "Error: bad resolutions (0.5,0.5)\n"},
      {{"/r=72", "/x=.524288", "/y=.100"}, 0, ""},
      {{"/r=72", "/x=.524289", "/y=.100"}, 1, "A film mérete túl nagy (524289*100 pixel)\n"},
  };
  for (const Case& c : cases) {
    apply_switches(c.words);
    ::testing::internal::CaptureStderr();
    // run_protected returns the exit status that setup_device_raster leaves when it ends the run,
    // and 0 when it returns.
    int status = run_protected([] {
      setup_device_raster();
      return 0;
    });
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << c.words[0];
    EXPECT_EQ(err, c.message) << c.words[0];
  }
  // exit_status is reset to 0 so that later tests do not see the status left by the refused cases.
  exit_status = 0;
}

TEST(PageGeometryCtm, DependentValues) {
  struct Case {
    MATRIX ctm;
    MATRIX snapped;
    double invdet;
    int conformal;
  };
  // Entries within 5e-9 of zero snap to 0; invdet is 1/det, so {0 3 3 0} gives -1/9, and a
  // singular matrix counts as det 1e-10; 2 by 3 scaling is not conformal.
  const Case cases[] = {
      {{2, 5e-9, -5e-9, 2, 1, 2}, {2, 0, 0, 2, 1, 2}, 0.25, 1},
      {{0, 3, 3, 0, 0, 0}, {0, 3, 3, 0, 0, 0}, -1.0 / 9, 1},  // a quarter turn, mirrored
      {{0, -3, 3, 0, 0, 0}, {0, -3, 3, 0, 0, 0}, 1.0 / 9, 1},  // a quarter turn
      {{2, 0, 0, 3, 0, 0}, {2, 0, 0, 3, 0, 0}, 1.0 / 6, 0},
      {{1, 1, 1, 1, 0, 0}, {1, 1, 1, 1, 0, 0}, 1e10, 0},  // singular: det counts as 1e-10
  };
  for (const Case& c : cases) {
    gstate.ctm = c.ctm;
    ctm_changed();
    EXPECT_EQ(gstate.ctm, c.snapped);
    EXPECT_DOUBLE_EQ(gstate.ctm_invdet, c.invdet);
    EXPECT_EQ(gstate.ctm_conformal, c.conformal);
  }
  // The determinant is 2·3 - 1·(-1) = 7, so the inverse transform used below exists.
  gstate.ctm = MATRIX{2, 1, -1, 3, 10, 20};
  ctm_changed();
  POINT d = set_device_point(4, -2);
  POINT back = itransform_point(d.x, d.y);
  EXPECT_NEAR(back.x, 4, 1e-12);
  EXPECT_NEAR(back.y, -2, 1e-12);
  // The relative step (1,1) maps through the linear part only: dx = a + c = 1 and dy = b + d = 4.
  POINT rel = set_device_point_rel(d, 1, 1);
  EXPECT_DOUBLE_EQ(rel.x, d.x + 1);
  EXPECT_DOUBLE_EQ(rel.y, d.y + 4);
}

TEST(PageGeometryOperators, InitmatrixNulldeviceAndTheirUndoing) {
  use_graphics_harness();
  // initmatrix brings back the default ty of 30000; under nulldevice both the default and current
  // matrix are identity, and after grestore the default's a is again about 2540/72.
  const StackCase cases[] = {
      // Rounding noise of a rotation becomes exact zeros.
      {"initmatrix [1 5e-9 5e-9 1 0 0] setmatrix matrix currentmatrix 1 get", "0.0"},
      {"3 3 scale initmatrix matrix currentmatrix 5 get", "30000.0"},
      {"gsave nulldevice matrix defaultmatrix matrix currentmatrix grestore matrix defaultmatrix 0 get",
       "[1.0 0.0 0.0 1.0 0.0 0.0] [1.0 0.0 0.0 1.0 0.0 0.0] 35.27777777798474"},
  };
  expect_stacks(cases);
  fresh_interpreter();
  // nulldevice switches to null mode with an empty page box, and grestore brings back page mode
  // and the 21000-pixel width.
  ASSERT_EQ(eval("gsave nulldevice"), 0);
  EXPECT_EQ(gstate.devicemode, DEVICEMODE_NULL);
  EXPECT_EQ(gstate.page_box->urx, 0);
  ASSERT_EQ(eval("grestore"), 0);
  EXPECT_EQ(gstate.devicemode, DEVICEMODE_PAGE);
  EXPECT_EQ(gstate.page_box->urx, 21000);
}

}  // namespace
}  // namespace q5::testing
