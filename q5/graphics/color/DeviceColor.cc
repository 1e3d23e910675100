/*
 * Converts the current colour into the device families. color_to_device takes one of two paths.
 * When the separation set is painted directly, direct_to_device maps its tints onto the device
 * components. Otherwise device_value gives a device-family colour, rendered through
 * cie_color_result for a CIE-based colour when gs.cie is set, and gray_of, rgb_of or cmyk_of
 * convert it before the transfer functions. The output takes the id of gstate.color.
 */
#include "q5/graphics/color/DeviceColor.h"

#include <algorithm>
#include <string>

#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/SystemNames.h"

namespace q5 {

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

void set_family_values(int family, const double* values) {
  dcolor_set_family(gstate.color, family);
  dcolor_set_values(gstate.color, values);
}

// An absent table acts as identity, so with neither table set cmyk_of uses k for both undercolour
// removal and black.
double table_lookup(const common::Ref<TRANSFERTABLE>& table, double v) { return table ? table->lookup(v) : v; }

// The colorants a device may paint directly, by their name indexes.
struct PROCESS_COLORANTS {
  int cyan, magenta, yellow, black, all;
};
const PROCESS_COLORANTS& process_colorants() {
  static const PROCESS_COLORANTS names{system_name_index("Cyan"), system_name_index("Magenta"),
                                       system_name_index("Yellow"), system_name_index("Black"),
                                       system_name_index("All")};
  return names;
}

// Tints of colorants the device paints itself onto its components. With
// overprint, components no colorant names are -1: left untouched.
void direct_to_device(const GSTATE& gs, DCOLOR& out, bool apply_transfer) {
  const COLOR_FAMILIES& f = color_families();
  const PROCESS_COLORANTS& p = process_colorants();
  const SEPARATION& set = *gs.separation;
  const int target = dcolor_family(out);
  if (target == f.cmyk) {
    // Without overprint an unnamed component gets no ink. With it, -1 is skipped by the transfer
    // step and reaches the device as untouched.
    const double untouched = gs.overprint ? -1.0 : 0.0;
    double v[4] = {untouched, untouched, untouched, untouched};
    for (int i = 0; i < set.count(); ++i) {
      const int name = set.colorants[i];
      const double tint = set.tints[i];
      // Colorants apply in set order, so a later name overrides All for its own component: All 0.5
      // then Cyan 1 gives 1 0.5 0.5 0.5.
      if (name == p.all) std::fill(v, v + 4, tint);
      if (name == p.cyan) v[0] = tint;
      if (name == p.magenta) v[1] = tint;
      if (name == p.yellow) v[2] = tint;
      if (name == p.black) v[3] = tint;
    }
    if (apply_transfer)
      for (int i = 0; i < 4; ++i)
        if (v[i] >= 0) v[i] = transfer_map(gs, i, 1 - v[i]);
    dcolor_set_values(out, v);
  } else if (target == f.gray) {
    double g = -1.0;
    // Only the first colorant counts. Any other name leaves gray at -1 (untouched), and Black tint
    // 0.25 gives 0.75.
    if (set.colorants[0] == p.all || set.colorants[0] == p.black) {
      g = 1 - set.tints[0];
      if (apply_transfer) g = transfer_map(gs, 3, g);
    }
    dcolor_set_values(out, &g);
  } else {
    err_puts("Separation: cannot handle: " + std::to_string(target) + "\n");
    return;
  }
  dcolor_set_id(out, dcolor_id(gs.color));
}

}  // namespace

void gstate_set_gray(const double* values) { set_family_values(color_families().gray, values); }
void gstate_set_rgb(const double* values) { set_family_values(color_families().rgb, values); }
void gstate_set_cmyk(const double* values) { set_family_values(color_families().cmyk, values); }

namespace {

// A colour of a device family with its values: the current colour, or a
// CIE colour after rendering.
struct VALUE {
  int family = 0;
  double v[4] = {0, 0, 0, 0};
};

// Components past the family's count read as -1.0. The converters read only the components their
// family has.
VALUE value_of(const GSTATE& gs) {
  VALUE c;
  c.family = dcolor_family(gs.color);
  for (int i = 0; i < 4; ++i) c.v[i] = dcolor_value(gs.color, i);
  return c;
}

// What a device converts: CIEBasedA and CIEBasedABC colours rendered.
VALUE device_value(const GSTATE& gs) {
  const COLOR_FAMILIES& f = color_families();
  const int family = dcolor_family(gs.color);
  if (family == f.icc) raise_undefinedresult();
  if ((family != f.cie_a && family != f.cie_abc && family != f.cie_def && family != f.cie_defg) || !gs.cie)
    return value_of(gs);
  const CIE_RESULT r = cie_color_result(gs);
  VALUE c;
  c.family = r.family;
  for (int i = 0; i < 4; ++i) c.v[i] = r.values[i];
  return c;
}

double gray_of(const VALUE& c) {
  const COLOR_FAMILIES& f = color_families();
  const double* v = c.v;
  if (c.family == f.gray) return v[0];
  // With these weights RGB 1 0 0 gives gray 0.30. The weights sum to 1, so inputs in 0..1 stay in
  // range.
  if (c.family == f.rgb) return 0.30 * v[0] + 0.59 * v[1] + 0.11 * v[2];
  if (c.family == f.cmyk) return clamp01(1 - (v[3] + 0.30 * v[0] + 0.59 * v[1] + 0.11 * v[2]));
  return 0.0;
}

RGB_VALUE rgb_of(const VALUE& c) {
  const COLOR_FAMILIES& f = color_families();
  const double* v = c.v;
  if (c.family == f.gray) return {v[0], v[0], v[0]};
  if (c.family == f.rgb) return {v[0], v[1], v[2]};
  // Black comes off each channel: CMYK 0.2 0 0 0.5 gives RGB 0.3 0.5 0.5.
  if (c.family == f.cmyk) return {clamp01(1 - v[0] - v[3]), clamp01(1 - v[1] - v[3]), clamp01(1 - v[2] - v[3])};
  return {0, 0, 0};
}

CMYK_VALUE cmyk_of(const GSTATE& gs, const VALUE& c) {
  const COLOR_FAMILIES& f = color_families();
  const double* v = c.v;
  if (c.family == f.gray) return {0, 0, 0, 1 - v[0]};
  if (c.family == f.cmyk) return {v[0], v[1], v[2], v[3]};
  if (c.family == f.rgb) {
    // RGB 0.2 0.5 0.8 gives cy 0.8, m 0.5, y 0.2 and k 0.2. With no tables this yields CMYK 0.6
    // 0.3 0 0.2.
    const double cy = 1 - v[0], m = 1 - v[1], y = 1 - v[2];
    const double k = std::min({cy, m, y});
    const double u = table_lookup(gs.undercolor_removal, k);
    const double black = table_lookup(gs.black_generation, k);
    return {clamp01(cy - u), clamp01(m - u), clamp01(y - u), black};
  }
  return {0, 0, 0, 1};
}

}  // namespace

// These use the stored components as they are, without the CIE rendering that device_value does.
double color_gray(const GSTATE& gs) { return gray_of(value_of(gs)); }
RGB_VALUE color_rgb(const GSTATE& gs) { return rgb_of(value_of(gs)); }
CMYK_VALUE color_cmyk(const GSTATE& gs) { return cmyk_of(gs, value_of(gs)); }

void color_to_device(const GSTATE& gs, DCOLOR& out, bool apply_transfer) {
  const COLOR_FAMILIES& f = color_families();
  if (gs.separation && gs.separation->direct) {
    direct_to_device(gs, out, apply_transfer);
    return;
  }
  const int target = dcolor_family(out);
  const VALUE colour = device_value(gs);
  if (target == f.cmyk) {
    CMYK_VALUE c = cmyk_of(gs, colour);
    double v[4] = {c.c, c.m, c.y, c.k};
    if (apply_transfer) {
      // A gray colour has no chromatic ink at all, whatever the transfer.
      const bool gray = colour.family == f.gray;
      for (int i = 0; i < 3; ++i) v[i] = gray ? 1.0 : transfer_map(gs, i, 1 - v[i]);
      // Black goes through transfer slot 3 in additive form, the same slot the gray branch uses.
      v[3] = transfer_map(gs, 3, 1 - v[3]);
    }
    dcolor_set_values(out, v);
  } else if (target == f.gray) {
    double g = gray_of(colour);
    if (apply_transfer) g = transfer_map(gs, 3, g);
    dcolor_set_values(out, &g);
  } else if (target == f.rgb) {
    RGB_VALUE c = rgb_of(colour);
    double v[3] = {c.r, c.g, c.b};
    if (apply_transfer)
      for (int i = 0; i < 3; ++i) v[i] = transfer_map(gs, i, v[i]);
    dcolor_set_values(out, v);
  } else {
    err_puts("Devspace: " + std::to_string(target) + "\n");
    return;
  }
  dcolor_set_id(out, dcolor_id(gs.color));
}

}  // namespace q5
