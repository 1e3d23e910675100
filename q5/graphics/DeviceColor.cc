/*
 * Converts the graphics state's current colour into the colour family of a device colour, and sets
 * the current colour's family and values. color_gray, color_rgb and color_cmyk each derive one
 * representation from whatever family the current colour holds. color_to_device chooses among them
 * by the output's family, optionally runs each component through transfer_map, and copies the
 * current colour's id onto the output. When the state carries a direct separation, its colorants
 * and tints are written straight onto the output's components instead.
 */
#include "q5/graphics/DeviceColor.h"

#include <algorithm>
#include <string>

#include "q5/core/Console.h"
#include "q5/core/Errors.h"
#include "q5/core/SystemNames.h"

namespace q5 {

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

void set_family_values(int family, const double* values) {
  dcolor_set_family(gstate.color, family);
  dcolor_set_values(gstate.color, values);
}

// A null table returns the value unchanged. For undercolour removal this means the whole of k is
// removed from each ink.
double table_lookup(const common::Ref<TRANSFERTABLE>& table, double v) { return table ? table->lookup(v) : v; }

// The colorants a device may paint directly, by their name indexes.
struct PROCESS_COLORANTS {
  int cyan, magenta, yellow, black, all;
};
// The name indexes are looked up on the first call and kept in a function-local static.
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
    // Without overprint, a component no colorant names gets a tint of 0.
    const double untouched = gs.overprint ? -1.0 : 0.0;
    double v[4] = {untouched, untouched, untouched, untouched};
    for (int i = 0; i < set.count(); ++i) {
      const int name = set.colorants[i];
      const double tint = set.tints[i];
      // Entries apply in order, so a later entry overwrites an earlier one for the same component;
      // a later All overwrites every component.
      if (name == p.all) std::fill(v, v + 4, tint);
      if (name == p.cyan) v[0] = tint;
      if (name == p.magenta) v[1] = tint;
      if (name == p.yellow) v[2] = tint;
      if (name == p.black) v[3] = tint;
    }
    // The transfer is given 1 - tint. Untouched components (-1) skip it and stay negative.
    if (apply_transfer)
      for (int i = 0; i < 4; ++i)
        if (v[i] >= 0) v[i] = transfer_map(gs, i, 1 - v[i]);
    dcolor_set_values(out, v);
  } else if (target == f.gray) {
    double g = -1.0;
    // Only the first colorant decides gray, as 1 - tint: a tint of 0.25 gives 0.75. Any other
    // colorant leaves -1.
    if (set.colorants[0] == p.all || set.colorants[0] == p.black) {
      g = 1 - set.tints[0];
      if (apply_transfer) g = transfer_map(gs, 3, g);
    }
    dcolor_set_values(out, &g);
  } else {
    // For an unsupported family the output gets no values and no id.
    err_puts("Separation: cannot handle: " + std::to_string(target) + "\n");
    return;
  }
  dcolor_set_id(out, dcolor_id(gs.color));
}

}  // namespace

void gstate_set_gray(const double* values) { set_family_values(color_families().gray, values); }
void gstate_set_rgb(const double* values) { set_family_values(color_families().rgb, values); }
void gstate_set_cmyk(const double* values) { set_family_values(color_families().cmyk, values); }

double color_gray(const GSTATE& gs) {
  const COLOR_FAMILIES& f = color_families();
  const int family = dcolor_family(gs.color);
  auto v = [&](int i) { return dcolor_value(gs.color, i); };
  if (family == f.gray) return v(0);
  // Weighted sum: rgb (1, 0, 0) gives 0.30.
  if (family == f.rgb) return 0.30 * v(0) + 0.59 * v(1) + 0.11 * v(2);
  // cmyk (0, 0, 0, 0.5) gives 0.5; the clamp keeps the result at 0 once black plus the weighted
  // inks exceed 1.
  if (family == f.cmyk) return clamp01(1 - (v(3) + 0.30 * v(0) + 0.59 * v(1) + 0.11 * v(2)));
  // Any other family reads as 0.
  return 0.0;
}

RGB_VALUE color_rgb(const GSTATE& gs) {
  const COLOR_FAMILIES& f = color_families();
  const int family = dcolor_family(gs.color);
  auto v = [&](int i) { return dcolor_value(gs.color, i); };
  if (family == f.gray) return {v(0), v(0), v(0)};
  if (family == f.rgb) return {v(0), v(1), v(2)};
  if (family == f.cmyk)
    return {clamp01(1 - v(0) - v(3)), clamp01(1 - v(1) - v(3)), clamp01(1 - v(2) - v(3))};
  return {0, 0, 0};
}

CMYK_VALUE color_cmyk(const GSTATE& gs) {
  const COLOR_FAMILIES& f = color_families();
  const int family = dcolor_family(gs.color);
  auto v = [&](int i) { return dcolor_value(gs.color, i); };
  // Gray 0.25 becomes black 0.75 with no other ink.
  if (family == f.gray) return {0, 0, 0, 1 - v(0)};
  if (family == f.cmyk) return {v(0), v(1), v(2), v(3)};
  if (family == f.rgb) {
    const double c = 1 - v(0), m = 1 - v(1), y = 1 - v(2);
    // Example: rgb (0.2, 0.5, 0.8) gives c 0.8, m 0.5, y 0.2 and k 0.2. With no tables this yields
    // (0.6, 0.3, 0, 0.2).
    const double k = std::min({c, m, y});
    const double u = table_lookup(gs.undercolor_removal, k);
    const double black = table_lookup(gs.black_generation, k);
    return {clamp01(c - u), clamp01(m - u), clamp01(y - u), black};
  }
  // Any other family reads as full black.
  return {0, 0, 0, 1};
}

void color_to_device(const GSTATE& gs, DCOLOR& out, bool apply_transfer) {
  const COLOR_FAMILIES& f = color_families();
  // A direct separation bypasses the family conversion, including the CIE/ICC check below.
  if (gs.separation && gs.separation->direct) {
    direct_to_device(gs, out, apply_transfer);
    return;
  }
  const int target = dcolor_family(out);
  const int family = dcolor_family(gs.color);
  // CIE-based and ICC colours raise undefinedresult before any conversion.
  if (family == f.cie_def || family == f.cie_defg || family == f.icc) raise_undefinedresult();
  if (target == f.cmyk) {
    CMYK_VALUE c = color_cmyk(gs);
    double v[4] = {c.c, c.m, c.y, c.k};
    if (apply_transfer) {
      // A gray colour has no chromatic ink at all, whatever the transfer.
      const bool gray = dcolor_family(gs.color) == f.gray;
      // A gray source forces the first three components to 1.0 rather than passing them through
      // the transfer.
      for (int i = 0; i < 3; ++i) v[i] = gray ? 1.0 : transfer_map(gs, i, 1 - v[i]);
      v[3] = transfer_map(gs, 3, 1 - v[3]);
    }
    dcolor_set_values(out, v);
  } else if (target == f.gray) {
    double g = color_gray(gs);
    if (apply_transfer) g = transfer_map(gs, 3, g);
    dcolor_set_values(out, &g);
  } else if (target == f.rgb) {
    RGB_VALUE c = color_rgb(gs);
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
