// Shadings as images of raster pixels (see the header). Function-based
// shadings and meshes without a function store their colour components
// (dithered, so slow ramps do not band); axial, radial and meshes with a
// function store one byte of their parameter, which a 256-entry lookup of
// the function turns into device colour.
//
// Degenerate geometry paints nothing: an axial shading whose end points
// meet, a radial one of two equal circles, a triangle whose corners lie on
// one line.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/devices/preview/ShadingRaster.h"
#include "q5/graphics/color/CieColor.h"
#include "q5/graphics/color/DColor.h"
#include "q5/graphics/color/Dither.h"
#include "q5/graphics/color/Separation.h"
#include "q5/graphics/paint/Function.h"
#include "q5/graphics/paint/ImageChain.h"
#include "q5/graphics/paint/PatchMesh.h"
#include "q5/graphics/paint/RadialRegion.h"
#include "q5/graphics/paths/Clip.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

namespace {

void set_ctm(const MATRIX& m) {
  gstate.ctm = m;
  ctm_changed();
}

// The byte of a parameter t over [lo, hi]: round(t x 255), t clamped.
std::uint8_t parameter_byte(double t, double lo, double hi) {
  double u = hi != lo ? (t - lo) / (hi - lo) : 0;
  if (!(u > 0)) u = 0;  // NaN as well
  return static_cast<std::uint8_t>(std::lround(std::min(u, 1.0) * 255));
}

// The clip's bounding box in the space that `m` maps to device space.
BBOX clip_box_in(const MATRIX& m) {
  BBOX box;
  MATRIX inverse;
  matrix_invert(m, inverse);
  for (const PATHNODE* p = gstate.clip->tail; p; p = p->next) {
    const POINT q = matrix_transform_point(inverse, p->x, p->y);
    box.add_point(q.x, q.y);
  }
  return box;
}

// The radial parameter of a point (X, Y relative to the start centre) as
// the row computes it: the larger root unless it lies outside the range or
// past an end that does not extend.
struct RADIAL {
  double dx, dy, dr, r0, a;
  double tmin = -8000000, tmax = 8000000;
  bool extend[2];

  bool setup(const double* c, const std::uint8_t* ext) {
    extend[0] = ext[0] != 0;
    extend[1] = ext[1] != 0;
    dx = c[3] - c[0], dy = c[4] - c[1], dr = c[5] - c[2], r0 = c[2];
    a = dx * dx + dy * dy - dr * dr;
    if (std::fabs(a) < 1e-5) {
      // Two equal circles shade nothing.
      if (dr == 0) return false;
      const double e = 1e-5 / (dr * dr);
      dx *= 1 + e, dy *= 1 + e, dr *= 1 - e;
      a = dx * dx + dy * dy - dr * dr;
      if (a == 0) return false;
    }
    if (dr > 0) tmin = std::max(tmin, -r0 / dr);
    if (dr < 0) tmax = std::min(tmax, -r0 / dr);
    return true;
  }

  double t(double X, double Y) const {
    const double b = (X * dx + Y * dy + r0 * dr) / a;
    const double c = (X * X + Y * Y - r0 * r0) / a;
    const double d = b * b - c;
    const double root = d > 0 ? std::sqrt(d) : 0;
    const double t = b + root, other = b - root;
    if (t < tmin || t > tmax) return other;
    if (!extend[1] && t > 1 && ((extend[0] && other >= tmin) || (!extend[0] && other > 1 - t))) return other;
    return t;
  }
};

// Appends a text that stands for an object's contents: equal texts mean
// equal colours, whichever copy of the objects a use brings. False for
// what the text cannot tell apart (files, references and streams whose
// data lies elsewhere, procedures kept in VM, too much to compare).
bool append_contents(const OBJ& o, int depth, std::string& out) {
  if (depth > 12 || out.size() > (std::size_t{1} << 20)) return false;
  const int type = o.objtype();
  if (type == LITNAME) {
    // A name a procedure runs is looked up when it runs: its meaning can
    // change between uses.
    if (o.is_exec()) return false;
    out += "/";
    out += name_record(o)->view();
  } else if (type == xINT) {
    out += "i" + std::to_string(o.ivalue());
  } else if (type == REAL) {
    const double v = real_value(o);
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    out += "r";
    out.append(bytes, sizeof v);
  } else if (type == STRING) {
    out += "(" + std::to_string(o.size) + ":";
    out.append(reinterpret_cast<const char*>(string_bytes(o)), o.size);
    out += ")";
  } else if (o.objclass() == (ARRAY & CLASS_MASK)) {
    out += o.is_exec() ? "{" : "[";
    OBJ a = o;
    for (int i = 0; i < o.size; ++i)
      if (!append_contents(*array_element(&a, i), depth + 1, out)) return false;
    out += o.is_exec() ? "}" : "]";
  } else if (type == DICT) {
    if (dict_header(o)->kind == 5) return false;
    out += "<<";
    bool ok = true;
    dict_for_each(o, [&](OBJ* k, OBJ* v) {
      ok = ok && append_contents(*k, depth + 1, out) && append_contents(*v, depth + 1, out);
    });
    if (!ok) return false;
    out += ">>";
  } else if (type == NULLTYPE || type == xBOOL || type == MARK || type == OPERATOR) {
    out += "<" + std::to_string(type) + ":" + std::to_string(o.value) + ">";
  } else {
    return false;
  }
  return true;
}

// The key of a shading's colour lookup: its function, colour space, domain
// and the raster's colour model. Empty when it cannot be cached.
std::string lookup_key(const SHADING& sh, const double* domain, int model_family) {
  OBJ* function = dict_get(sh.dict, name_obj("Function"));
  if (!function) return {};
  std::string key = std::to_string(model_family) + ":";
  if (domain) {
    char bytes[2 * sizeof(double)];
    std::memcpy(bytes, domain, sizeof bytes);
    key.append(bytes, sizeof bytes);
  }
  // Calibrated spaces also depend on the colour rendering: not cached.
  const OBJ space = gstate.colorspace;
  if (space.objclass() == (ARRAY & CLASS_MASK) && space.size > 0) {
    OBJ a = space;
    const OBJ family = *array_element(&a, 0);
    if (family.objtype() != LITNAME) return {};
    const std::string_view name = name_record(family)->view();
    if (name != "Separation" && name != "DeviceN" && name != "DeviceGray" && name != "DeviceRGB" &&
        name != "DeviceCMYK")
      return {};
  } else if (space.objtype() == LITNAME) {
    const std::string_view name = name_record(space)->view();
    if (name != "DeviceGray" && name != "DeviceRGB" && name != "DeviceCMYK") return {};
  } else {
    return {};
  }
  if (!append_contents(space, 0, key) || !append_contents(*function, 0, key)) return {};
  return key;
}

// A CIE-based space's components span its ranges (L* of 0 to 100, say),
// not 0 to 1: the raster's bytes are spread over them and read back
// through them as decode pairs. False for the other spaces.
bool cie_component_ranges(int n, double* ranges) {
  const COLOR_FAMILIES& f = color_families();
  const int family = dcolor_family(gstate.color);
  if (!gstate.cie || gstate.indexed || gstate.separation || n > 4 ||
      (family != f.cie_a && family != f.cie_abc && family != f.cie_def && family != f.cie_defg))
    return false;
  const CIESPACE& space = *gstate.cie;
  for (int c = 0; c < n; ++c) {
    const double* r = space.def.n > 0 ? space.def.range[c] : space.abc.range[c];
    ranges[2 * c] = r[0];
    ranges[2 * c + 1] = r[1];
  }
  return true;
}

// Begins a shading's image; with a lookup the device chain is the
// shading's colour lookup (made once per key), else the image's bytes span
// `decode` (null: 0 to 1).
unsigned char* begin_shading_image(const SHADING_RASTER& target, SHADING& sh, int w, int h, int n, bool lookup,
                                   const double* domain, const double* decode) {
  if (!lookup) return begin_device_image(w, h, n, decode);
  // The lookup gives the device colour: the image's own conversion (a
  // Separation's tint transform per sample value) is not needed.
  common::Ref<SEPARATION> separation = std::move(gstate.separation);
  gstate.separation.reset();
  const bool indexed = gstate.indexed;
  gstate.indexed = false;
  unsigned char* buffer = nullptr;
  try {
    buffer = begin_device_image(w, h, 1);
  } catch (const PS_UNWIND&) {
    gstate.separation = std::move(separation);
    gstate.indexed = indexed;
    throw;
  }
  gstate.separation = std::move(separation);
  gstate.indexed = indexed;
  if (!buffer) return nullptr;
  try {
    // The lookup converts to the raster's colour family.
    const COLOR_FAMILIES& f = color_families();
    gstate.process_colormodel = target.model_family;
    const int m = target.model_family == f.cmyk ? 4 : target.model_family == f.rgb ? 3 : 1;
    const std::string key = target.lookups ? lookup_key(sh, domain, target.model_family) : std::string();
    const SHADING_LOOKUPS::ENTRY* found = nullptr;
    if (!key.empty())
      for (const SHADING_LOOKUPS::ENTRY& e : target.lookups->entries)
        if (e.key == key) found = &e;
    if (found) {
      device_pipeline_use_lookup(found->table, m, true);
    } else {
      device_pipeline_lookup(sh, domain, true);
      if (!key.empty()) {
        // A few recent tables: a page reuses one shading many times.
        std::vector<SHADING_LOOKUPS::ENTRY>& entries = target.lookups->entries;
        if (entries.size() >= SHADING_LOOKUPS::kKept) entries.erase(entries.begin());
        entries.push_back(SHADING_LOOKUPS::ENTRY{key, device_pipeline_lookup_table()});
      }
    }
  } catch (const PS_UNWIND&) {
    target.device->end_image();
    throw;
  }
  return buffer;
}

}  // namespace

int paint_shading_raster(SHADING* sh, const SHADING_RASTER& target) {
  if (target.width <= 0 || target.height <= 0 || path_empty(gstate.clip) || !sh->params) return 0;
  const MATRIX ctm = gstate.ctm;
  const double scale = target.scale;
  const int type = sh->type == 5 ? 4 : sh->type;
  const int n = sh->ncomps;
  const int nv = sh->nvalues;

  // The shading's own space for the pixel centres, and the area it paints
  // as part of the clip.
  MATRIX space = ctm;
  PATCHMESH rows;
  rows.init();
  if (type == 1) {
    const auto* p = static_cast<const SHADING_FUNCTION_PARAMS*>(sh->params);
    const MATRIX m{p->matrix[0], p->matrix[1], p->matrix[2], p->matrix[3], p->matrix[4], p->matrix[5]};
    matrix_multiply(m, ctm, space);
    if (!(std::fabs(matrix_determinant(space)) > 1e-12)) return 0;
    set_ctm(space);
    BBOX domain;
    domain.add_point(p->domain[0], p->domain[2]);
    domain.add_point(p->domain[1], p->domain[3]);
    clip_to_user_box(domain);
  } else if (type == 2) {
    const auto* p = static_cast<const SHADING_AXIAL_PARAMS*>(sh->params);
    const double* c = p->coords;
    const double dx = c[2] - c[0], dy = c[3] - c[1];
    if (!(dx * dx + dy * dy > 0)) return 0;
    // Axis space: t along the axis, s across it.
    const MATRIX axis{dx, dy, -dy, dx, c[0], c[1]};
    matrix_multiply(axis, ctm, space);
    if (!(std::fabs(matrix_determinant(space)) > 1e-12)) return 0;
    if (!(sh->extend[0] && sh->extend[1])) {
      BBOX box = clip_box_in(space);
      if (!sh->extend[0]) box.llx = std::max(box.llx, 0.0);
      if (!sh->extend[1]) box.urx = std::min(box.urx, 1.0);
      if (!(box.llx < box.urx)) return 0;
      set_ctm(space);
      clip_to_user_box(box);
    }
  } else if (type == 3) {
    const auto* p = static_cast<const SHADING_AXIAL_PARAMS*>(sh->params);
    const bool extend[2] = {sh->extend[0] != 0, sh->extend[1] != 0};
    radial_shading_region(p->coords, extend);
  } else if (type == 4) {
    const auto* pts = static_cast<const SHADING_MESH_PARAMS*>(sh->params)->points;
    const MATRIX m{pts[1][0] - pts[0][0], pts[1][1] - pts[0][1], pts[2][0] - pts[0][0],
                   pts[2][1] - pts[0][1], pts[0][0],           pts[0][1]};
    matrix_multiply(m, ctm, space);
    // Corners on one line enclose nothing.
    if (!(std::fabs(matrix_determinant(space)) > 1e-9)) return 0;
    set_ctm(space);
    PATHREF triangle;
    path_append_point(triangle, matrix_transform_point(space, 0, 0), PK_MOVETO);
    path_append_point(triangle, matrix_transform_point(space, 1, 0), PK_LINETO);
    path_append_point(triangle, matrix_transform_point(space, 0, 1), PK_LINETO);
    path_close(triangle);
    gstate.path = std::move(triangle);
    clip_current_path(RULE_NONZERO);
    path_release(gstate.path);
  } else {
    // The clip narrowed to the patch in device space; the rows come from
    // the same patch in raster pixels.
    PATCHMESH area;
    area.init();
    if (!area.setup(*sh, ctm)) return 0;
    MATRIX pixels = ctm;
    pixels.a *= scale, pixels.b *= scale, pixels.c *= scale, pixels.d *= scale, pixels.tx *= scale,
        pixels.ty *= scale;
    double points[16][2];
    std::copy(&static_cast<const SHADING_MESH_PARAMS*>(sh->params)->points[0][0],
              &static_cast<const SHADING_MESH_PARAMS*>(sh->params)->points[0][0] + 32, &points[0][0]);
    if (!rows.setup_points(points, type == 6, pixels)) return 0;
  }
  if (path_empty(gstate.clip)) return 0;

  // The clip's pixel box, on the raster.
  const BBOX clip = path_bbox_exact(gstate.clip->tail);
  const double x0 = std::max(0.0, std::floor(clip.llx * scale)), y0 = std::max(0.0, std::floor(clip.lly * scale));
  const double x1 = std::min(static_cast<double>(target.width), std::ceil(clip.urx * scale));
  const double y1 = std::min(static_cast<double>(target.height), std::ceil(clip.ury * scale));
  if (!(x0 < x1 && y0 < y1)) return 0;
  const int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);

  // One image sample on each raster pixel of the box, painted by this
  // device only (a writer holding it as its preview writes the shading
  // its own way).
  set_ctm(MATRIX{1 / scale, 0, 0, 1 / scale, x0 / scale, y0 / scale});
  gstate.outdev = target.device;
  const bool lookup = type == 2 || type == 3 || (type >= 4 && sh->function);
  double lo = 0, hi = 1;
  const double* domain = nullptr;
  if (lookup) {
    if (type <= 3) {
      domain = static_cast<const SHADING_AXIAL_PARAMS*>(sh->params)->domain;
    } else if (sh->function->domain.size() >= 2) {
      lo = sh->function->domain[0];
      hi = sh->function->domain[1];
      domain = sh->function->domain.data();
    }
  }
  // Component values as bytes over 0 to 1, or over a CIE-based space's ranges.
  double ranges[8];
  const bool ranged = !lookup && cie_component_ranges(n, ranges);
  const auto store = [&](double* values, std::uint8_t*& out) {
    if (ranged)
      for (int c = 0; c < n; ++c) {
        const double lo = ranges[2 * c], hi = ranges[2 * c + 1];
        values[c] = hi > lo ? (values[c] - lo) / (hi - lo) : 0;
      }
    dither_components(values, out, static_cast<std::size_t>(n));
  };
  unsigned char* buffer = begin_shading_image(target, *sh, w, h, n, lookup, domain, ranged ? ranges : nullptr);
  if (!buffer) return 0;
  try {
    // Device space to the shading's space (for type 3 its plain space).
    MATRIX inverse;
    matrix_invert(type == 3 || type >= 6 ? ctm : space, inverse);
    RADIAL radial{};
    if (type == 3 && !radial.setup(static_cast<const SHADING_AXIAL_PARAMS*>(sh->params)->coords, sh->extend)) {
      target.device->end_image();
      return 0;
    }
    const double* colours = sh->colors;
    std::vector<double> values(static_cast<std::size_t>(std::max(n, nv)));
    if (type >= 6) rows.alloc_row(static_cast<std::int32_t>(x0), static_cast<std::int32_t>(x1));
    for (int r = 0; r < h; ++r) {
      std::uint8_t* out = buffer;
      const PATCHMESH::PARAMS* params = type >= 6 ? rows.scanline_params(static_cast<std::int32_t>(y0) + r) : nullptr;
      for (int i = 0; i < w; ++i) {
        const POINT q = matrix_transform_point(inverse, (x0 + i + 0.5) / scale, (y0 + r + 0.5) / scale);
        switch (type) {
          case 1: {
            const double in[2] = {q.x, q.y};
            sh->function->eval(in, values.data());
            store(values.data(), out);
            break;
          }
          case 2:
            *out++ = parameter_byte(q.x, 0, 1);
            break;
          case 3: {
            const double* c = static_cast<const SHADING_AXIAL_PARAMS*>(sh->params)->coords;
            *out++ = parameter_byte(radial.t(q.x - c[0], q.y - c[1]), 0, 1);
            break;
          }
          case 4: {
            const double u = q.x, v = q.y, k[3] = {1 - u - v, u, v};
            for (int j = 0; j < nv; ++j)
              values[static_cast<std::size_t>(j)] =
                  k[0] * colours[j] + k[1] * colours[nv + j] + k[2] * colours[2 * nv + j];
            if (lookup) {
              *out++ = parameter_byte(values[0], lo, hi);
            } else {
              store(values.data(), out);
            }
            break;
          }
          default: {
            const PATCHMESH::PARAMS p = params[i];
            if (p.t < 0) {
              // No patch here: the clip leaves the pixel out.
              std::fill(out, out + (lookup ? 1 : n), 128);
              out += lookup ? 1 : n;
              break;
            }
            const double S = p.s / static_cast<double>(PATCH_S_ONE), T = p.t / static_cast<double>(PATCH_T_ONE);
            const double k[4] = {(1 - S) * (1 - T), (1 - S) * T, S * T, S * (1 - T)};
            for (int j = 0; j < nv; ++j) {
              double v = 0;
              for (int corner = 0; corner < 4; ++corner) v += k[corner] * colours[corner * nv + j];
              values[static_cast<std::size_t>(j)] = v;
            }
            if (lookup) {
              *out++ = parameter_byte(values[0], lo, hi);
            } else {
              store(values.data(), out);
            }
          }
        }
      }
      target.device->pass_row(r, buffer);
    }
    if (type >= 6) rows.free_row();
  } catch (const PS_UNWIND&) {
    target.device->end_image();
    throw;
  }
  target.device->end_image();
  return 0;
}

}  // namespace q5
