/*
 * Turns the command-line page switches into the device raster and its matrices, and keeps the
 * current transformation matrix usable. geometry_switches stores rotation, mirror, resolution,
 * scale and the page size and offsets (in gstate); setup_device_raster later builds device_raster,
 * page_matrix and resolution_matrix from them, stopping the run on values that cannot give a
 * raster. ctm_changed must follow every change to gstate.ctm, because itransform_point depends on
 * the inverse determinant it caches. geometry_reset, run as a reset hook, restores the defaults.
 */
#include "q5/graphics/state/PageGeometry.h"

#include <cmath>
#include <string>
#include <utility>

#include "common/Numbers.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/Exit.h"
#include "q5/core/host/Switches.h"
#include "q5/core/language/Ctm.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/graphics/paths/Clip.h"

namespace q5 {

// Written by the switches and setup_device_raster; the three device values are valid only after
// setup_device_raster has run.
GEOMETRY geometry;
MATRIX page_matrix;
PAGE_BOX device_raster;
MATRIX resolution_matrix;

namespace {

// /x=210 gives 210 * 2.8346 = 595.3 points.
constexpr double POINTS_PER_MM = 2.834645669291339;

// The null device's default matrix and (empty) page box.
MATRIX null_matrix;
// Kept at file scope because op_nulldevice leaves gstate pointing at them after it returns.
PAGE_BOX null_box;

// The help text shown with the switch handler, one line per switch that geometry_switches accepts.
const char kGeometryHelp[] =
    "Forgatott film: /rot=<forgatás szöge> 90 fok többszörösei\n"
    "Landscape film: /landscape (ua mint /rot=90)\n"
    "Szita film: /szita\n"
    "Vízszintes méret: /x=<mm>\n"
    "Függőleges méret: /y=<mm>\n"
    "Vízszintes eltolás: /xm=<mm>\n"
    "Függőleges eltolás: /ym=<mm>\n"
    "Skálázás: /scale=<szorzó> (/scalex= /scaley=)\n"
    "  a méretek és eltolások megadhatók pontban is, a szám elé kell egy '.'\n"
    "  pl: /x=.800 /y=.1300 -> 800*1300 pont méret\n"
    "Nagy felbontás: /12.5\n"
    "Eltérő felbontás: /r=<dot/inch>\n"
    "Vízszintes felbontás: /rx=<dot/inch>\n"
    "Függőleges felbontás: /ry=<dot/inch>\n"
    "A méret kiolvasása a PostScript megjegyzésből: /bbox\n"
    "setpage operátor tiltása: /nosetpage\n"
    "CMYK szeparáció: /colorseparation\n";

std::string pair_text(double x, double y, int decimals, const char* sep) {
  return common::FormatFixed(x, decimals) + sep + common::FormatFixed(y, decimals);
}

// Refuses zero, negatives, NaN and both infinities.
bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

// The linear part of a device matrix with kx, ky pixels per point under the
// rotation and mirror settings; the translation is the caller's.
MATRIX oriented_linear(double kx, double ky) {
  // Portrait maps x to kx*x and y to -s*y, flipping y; landscape sends page y to device x and page
  // x to device y. Bit 2 negates all four entries, a half turn, so rotation 3 is landscape turned
  // over.
  const bool landscape = geometry.rotation & 1;
  const double s = geometry.mirror ? -ky : ky;
  MATRIX m = landscape ? MATRIX{0, s, kx, 0, 0, 0} : MATRIX{kx, 0, 0, -s, 0, 0};
  if (geometry.rotation & 2) {
    m.a = -m.a;
    m.b = -m.b;
    m.c = -m.c;
    m.d = -m.d;
  }
  return m;
}

}  // namespace

void ctm_changed() {
  MATRIX& m = gstate.ctm;
  for (double* v : {&m.a, &m.b, &m.c, &m.d})
    if (std::fabs(*v) < 1e-8) *v = 0;
  double det = m.a * m.d - m.b * m.c;
  // The clamp also replaces a tiny negative determinant with +1e-10, so a near-singular matrix
  // gives a large finite inverse instead of a division by zero.
  if (std::fabs(det) < 1e-10) det = 1e-10;
  gstate.ctm_invdet = 1 / det;
  // A 90 degree rotation (a=0, b=1, c=-1, d=0) passes the rotation test; a scale of 2 by 3 passes
  // neither, so ctm_conformal becomes 0.
  const bool rotation = std::fabs(m.c + m.b) + std::fabs(m.a - m.d) < 1e-5;
  const bool mirrored = std::fabs(m.b - m.c) + std::fabs(m.a + m.d) < 1e-5;
  gstate.ctm_conformal = rotation || mirrored ? 1 : 0;
}

POINT set_device_point(double x, double y) {
  const MATRIX& m = gstate.ctm;
  return {m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty};
}

POINT set_device_point_rel(POINT base, double dx, double dy) {
  const MATRIX& m = gstate.ctm;
  // Only the linear part is applied, so a relative move ignores the translation.
  return {base.x + m.a * dx + m.c * dy, base.y + m.b * dx + m.d * dy};
}

POINT itransform_point(double x, double y) {
  const MATRIX& m = gstate.ctm;
  const double u = x - m.tx, v = y - m.ty;
  // Uses the cached ctm_invdet, so it returns wrong points if gstate.ctm changed without a
  // following ctm_changed.
  return {(u * m.d - v * m.c) * gstate.ctm_invdet, (v * m.a - u * m.b) * gstate.ctm_invdet};
}

void op_initmatrix(OBJ*) {
  // Without a default matrix the CTM becomes a value-initialised MATRIX; ctm_changed then
  // refreshes the cached values.
  gstate.ctm = gstate.default_matrix ? *gstate.default_matrix : MATRIX{};
  ctm_changed();
}

void op_nulldevice(OBJ*) {
  gstate.devicemode = DEVICEMODE_NULL;
  null_matrix = MATRIX{};
  null_box = PAGE_BOX{};
  // The default matrix is pointed at the null one before op_initmatrix runs, since that is what it
  // copies into the CTM.
  gstate.default_matrix = &null_matrix;
  gstate.page_box = &null_box;
  use_device_default_matrix();
  op_initmatrix();
  initclip();
}

void setup_device_raster() {
  double w = gstate.page_width, h = gstate.page_height;
  double ox = gstate.page_xoffset, oy = gstate.page_yoffset;
  const bool landscape = geometry.rotation & 1;
  // In landscape the page's width runs along the device's height, so sizes and offsets swap before
  // scaling.
  if (landscape) {
    std::swap(w, h);
    std::swap(ox, oy);
  }
  const double rx = geometry.resolution_x, ry = geometry.resolution_y;
  const double sx = geometry.scale_x, sy = geometry.scale_y;
  // A resolution or scale that is not a positive number would make the
  // matrix singular and every mark vanish without a word: the run stops.
  if (!positive_finite(rx) || !positive_finite(ry) || !positive_finite(sx) || !positive_finite(sy))
    fatal_exit("Error: bad resolutions (" + pair_text(rx * sx, ry * sy, 1, ",") + ")\n");
  // A resolution below 1 is only reported and the run goes on; the test above stops only on
  // non-positive or non-finite values.
  if (rx < 1 || ry < 1) err_puts("Error: bad resolutions (" + pair_text(rx, ry, 1, ",") + ")\n");
  if (!positive_finite(w) || !positive_finite(h) || !std::isfinite(ox) || !std::isfinite(oy))
    fatal_exit("Error: bad page size (" + pair_text(w, h, 1, ",") + ")\n");
  // Pixels per point: 2032 dpi at scale 1 gives kx = 28.22, so a 595 point wide page is about
  // 16795 pixels.
  const double kx = rx * sx / 72, ky = ry * sy / 72;
  const double W = kx * w, H = ky * h, OX = kx * ox, OY = ky * oy;
  // Written negated so a width or height that overflowed to infinity also stops the run.
  if (!(W <= MAX_RASTER_SIDE && H <= MAX_RASTER_SIDE))
    fatal_exit("A film mérete túl nagy (" + pair_text(W, H, 0, "*") + " pixel)\n");
  // Sides round up only when the fraction exceeds 0.1: 600.3 gives 601 but 600.05 gives 600.
  device_raster = PAGE_BOX{0, 0, std::floor(W + 0.9), std::floor(H + 0.9)};

  MATRIX m = oriented_linear(kx, ky);
  m.tx = -OX;
  // When the linear part flips y, page y = 0 must land at the raster's far edge, so the
  // translation starts from ury.
  m.ty = landscape == geometry.mirror ? device_raster.ury + OY : -OY;
  if (geometry.rotation & 2) {
    // The half turn also moves the origin to the opposite corner of the raster.
    m.tx = device_raster.urx - m.tx;
    m.ty = device_raster.ury - m.ty;
  }
  page_matrix = m;
  // The same orientation at resolution only, without scale or translation.
  resolution_matrix = oriented_linear(rx / 72, ry / 72);
}

int rotation_from_degrees(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  // Rounds to the nearest quarter turn: 90 gives 1, 44 gives 0 and -50 gives -1. NaN and
  // infinities give 0.
  double quarters = std::trunc(((degrees < 0 ? degrees - 90 : degrees) + 45) / 90);
  // fmod runs before the int conversion so huge angles cannot overflow it; & 3 turns -1 into 3.
  return static_cast<int>(std::fmod(quarters, 4)) & 3;
}

double parse_length(std::string_view text) {
  // A leading '.' means the number is already in points: ".800" gives 800; otherwise it is
  // millimetres.
  if (!text.empty() && text.front() == '.') return eval_switch_number(text.substr(1));
  return eval_switch_number(text) * POINTS_PER_MM;
}

bool geometry_switches(std::string_view word, std::string_view value) {
  auto is = [&](const char* name) { return switch_matches(word, name); };
  const COLOR_FAMILIES& f = color_families();
  // Each switch just assigns, so among switches writing the same field the last one wins, for
  // example /la followed by /rot=0.
  if (is("/la") || is("/landscape")) {
    geometry.rotation = 1;
  } else if (is("/rot=")) {
    geometry.rotation = rotation_from_degrees(eval_switch_number(value));
  } else if (is("/bbox")) {
    // Reading the size from the bounding box also turns setpage off.
    geometry.bbox = true;
    geometry.nosetpage = true;
  } else if (is("/x=")) {
    gstate.page_width = parse_length(value);
  } else if (is("/y=")) {
    gstate.page_height = parse_length(value);
  } else if (is("/xm=")) {
    gstate.page_xoffset = parse_length(value);
  } else if (is("/ym=")) {
    gstate.page_yoffset = parse_length(value);
  } else if (word == "/12.5") {
    geometry.resolution_x = geometry.resolution_y = 2032;
  } else if (is("/r=")) {
    geometry.resolution_x = geometry.resolution_y = eval_switch_number(value);
  } else if (is("/rx=")) {
    geometry.resolution_x = eval_switch_number(value);
  } else if (is("/ry=")) {
    geometry.resolution_y = eval_switch_number(value);
  } else if (is("/scale=")) {
    geometry.scale_x = geometry.scale_y = eval_switch_number(value);
  } else if (is("/scalex=")) {
    geometry.scale_x = eval_switch_number(value);
  } else if (is("/scaley=")) {
    geometry.scale_y = eval_switch_number(value);
  } else if (is("/szita") || is("/silk")) {
    geometry.mirror = true;
  } else if (is("/nosetpage")) {
    geometry.nosetpage = true;
  } else if (is("/setpage")) {
    geometry.nosetpage = false;
  } else if (is("/colorseparation")) {
    geometry.process_colormodel = f.cmyk;
  } else if (is("/rgb")) {
    geometry.process_colormodel = f.rgb;
  } else {
    // Returns false for a word that matches none of the switches above, true otherwise.
    return false;
  }
  return true;
}

void geometry_reset() {
  geometry = GEOMETRY{};
  // The process colour model falls back to gray until /colorseparation or /rgb changes it.
  geometry.process_colormodel = color_families().gray;
  gstate.page_width = DEFAULT_PAGE_WIDTH;
  gstate.page_height = DEFAULT_PAGE_HEIGHT;
  gstate.page_xoffset = 0;
  gstate.page_yoffset = 0;
}

void register_page_geometry() {
  // Registers the switches with their help text and the reset hook that restores the defaults.
  register_switch_handler(geometry_switches, 1000, kGeometryHelp);
  register_reset_hook(geometry_reset, 1000);
}

}  // namespace q5
