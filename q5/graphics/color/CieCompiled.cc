#include "q5/graphics/color/CieCompiled.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Console.h"
#include "q5/graphics/color/CieColor.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/color/DColor.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

namespace {

constexpr int kSteps = 1024;  // 10-bit stage values
constexpr int kMax = kSteps - 1;
constexpr int kOutputSteps = 1021;  // output procedure samples over 0..1020

// One stage: entry [input m][output j][t]; made, all zero, at the first
// compilation (most jobs never use a CIE-based image, and a table made at
// start-up is memory every run touches).
struct STAGE {
  std::vector<std::int32_t> entries;
  void ready() {
    if (entries.empty()) entries.assign(3 * 3 * kSteps, 0);
  }
  std::int32_t& at(int m, int j, int t) { return entries[(m * 3 + j) * kSteps + t]; }
  std::int32_t at(int m, int j, int t) const { return entries[(m * 3 + j) * kSteps + t]; }
};

struct BUILD {
  bool valid = false;
  std::uint32_t space_id = 0, crd_id = 0;
  std::int32_t model = 0;  // without a rendering dictionary: the process family rendered to
  // Held, so that the tables never outlive what they were built from.
  common::Ref<CIESPACE> space;
  common::Ref<CRD> crd;
  double decode[6] = {0, 1, 0, 1, 0, 1};
  STAGE stages[5];
  bool has_table = false;
  int outputs = 3;
  int sizes[3] = {0, 0, 0};
  const RENDER_TABLE* table = nullptr;
  std::vector<std::int32_t> output_procs[4];  // 1021 samples, or empty for the identity
};

BUILD build;
int builds = 0;

void forget_build() {
  build.valid = false;
  build.space.reset();
  build.crd.reset();
  builds = 0;
}

double unit_of(int t, const double range[2]) { return range[0] + t * (range[1] - range[0]) / kMax; }

// Fills the tables of one stage: for each input m and step t the value g
// after the stage's own steps, then the matrix, scaled over `next`.
template <class Values>
void fill_stage(STAGE& stage, int steps, const double matrix[3][3], const double next[3][2], Values&& values) {
  for (int t = 0; t < steps; ++t) {
    double g[3];
    values(t, g);
    for (int m = 0; m < 3; ++m)
      for (int j = 0; j < 3; ++j) {
        const double span = next[j][1] - next[j][0];
        const double v = g[m] * matrix[m][j] - (m == 0 ? next[j][0] : 0.0);
        stage.at(m, j, t) = static_cast<std::int32_t>(std::floor(kMax / span * v + 0.5));
      }
  }
}

void product(const double a[3][3], const double b[3][3], double out[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      out[i][j] = 0;
      for (int k = 0; k < 3; ++k) out[i][j] += a[i][k] * b[k][j];
    }
}

void compile(const CIESPACE& space, const CRD& crd, const double decode[6]) {
  FENCED_PROCEDURE_BATCH batch;
  // 1: the image's byte through its decode pair, the space's ABC stage.
  fill_stage(build.stages[0], 256, space.abc.matrix, space.lmn.range, [&](int t, double g[3]) {
    for (int m = 0; m < 3; ++m) {
      const double x = decode[2 * m] + t * (decode[2 * m + 1] - decode[2 * m]) / 255.0;
      g[m] = cie_proc(space.abc.procs[m], std::clamp(x, space.abc.range[m][0], space.abc.range[m][1]));
    }
  });
  // 2: over RangeLMN, DecodeLMN, MatrixLMN then MatrixPQR.
  double lmn_pqr[3][3];
  product(space.lmn.matrix, crd.pqr.matrix, lmn_pqr);
  fill_stage(build.stages[1], kSteps, lmn_pqr, crd.pqr.range, [&](int t, double g[3]) {
    for (int m = 0; m < 3; ++m) g[m] = cie_proc(space.lmn.procs[m], unit_of(t, space.lmn.range[m]));
  });
  // 3: over RangePQR, TransformPQR, the inverse MatrixPQR then the
  // rendering's MatrixLMN.
  double back[3][3];
  product(crd.pqr_inverse, crd.lmn.matrix, back);
  fill_stage(build.stages[2], kSteps, back, crd.lmn.inverse_range, [&](int t, double g[3]) {
    for (int m = 0; m < 3; ++m) g[m] = unit_of(t, crd.pqr.range[m]);
    cie_transform(crd, space.white, space.black, g);
    for (int m = 0; m < 3; ++m) g[m] = std::clamp(g[m], crd.pqr.range[m][0], crd.pqr.range[m][1]);
  });
  // 4: over the LMN inverse range, EncodeLMN, MatrixABC.
  fill_stage(build.stages[3], kSteps, crd.abc.matrix, crd.abc.inverse_range, [&](int t, double g[3]) {
    for (int m = 0; m < 3; ++m)
      g[m] = std::clamp(cie_proc(crd.lmn.procs[m], unit_of(t, crd.lmn.inverse_range[m])), crd.lmn.range[m][0],
                        crd.lmn.range[m][1]);
  });
  // 5: over the ABC inverse range, EncodeABC: the colour, or grid positions.
  STAGE& last = build.stages[4];
  const RENDER_TABLE& table = crd.table;
  for (int t = 0; t < kSteps; ++t)
    for (int m = 0; m < 3; ++m) {
      const double g = std::clamp(cie_proc(crd.abc.procs[m], unit_of(t, crd.abc.inverse_range[m])),
                                  crd.abc.range[m][0], crd.abc.range[m][1]);
      for (int j = 0; j < 3; ++j) last.at(m, j, t) = 0;
      if (crd.has_table) {
        const double low = crd.abc.range[m][0], high = crd.abc.range[m][1];
        const int n = m == 0 ? table.na : m == 1 ? table.nb : table.nc;
        last.at(m, m, t) = static_cast<std::int32_t>(std::floor((g - low) * 256 / (high - low) * (n - 1) + 0.5));
      } else {
        last.at(m, m, t) = static_cast<std::int32_t>(std::floor(kMax * g + 0.5));
      }
    }
  if (!crd.has_table)
    for (int j = 0; j < 3; ++j)
      for (int t = 0; t < kSteps; ++t) last.at(0, j, t) += 2;

  build.has_table = crd.has_table;
  build.outputs = crd.has_table ? table.m : 3;
  build.table = crd.has_table ? &table : nullptr;
  if (crd.has_table) {
    build.sizes[0] = table.na, build.sizes[1] = table.nb, build.sizes[2] = table.nc;
    for (int j = 0; j < table.m; ++j) {
      build.output_procs[j].clear();
      if (table.procs[j].objtype() == NULLTYPE || table.procs[j].size == 0) continue;
      build.output_procs[j].resize(kOutputSteps);
      for (int t = 0; t < kOutputSteps; ++t)
        build.output_procs[j][t] =
            static_cast<std::int32_t>(std::floor(cie_proc(table.procs[j], t / 1020.0) * 1020 + 0.5));
    }
  }
}

// Without a rendering dictionary: the standard conversion to sRGB
// (CieColor.h), its white taken to sRGB's; into gray, sRGB's curve of Y in
// every output.
void compile_standard(const CIESPACE& space, const double decode[6], bool gray) {
  FENCED_PROCEDURE_BATCH batch;
  static const double d65[3] = {0.9505, 1.0, 1.089};
  static const double to_rgb[3][3] = {{3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}};
  static const double unit[3][2] = {{0, 1}, {0, 1}, {0, 1}};
  static const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  fill_stage(build.stages[0], 256, space.abc.matrix, space.lmn.range, [&](int t, double g[3]) {
    for (int m = 0; m < 3; ++m) {
      const double x = decode[2 * m] + t * (decode[2 * m + 1] - decode[2 * m]) / 255.0;
      g[m] = cie_proc(space.abc.procs[m], std::clamp(x, space.abc.range[m][0], space.abc.range[m][1]));
    }
  });
  // X Y Z, adapted to D65, to linear sRGB (or Y): m[i][j] = d65/white x row j.
  double adapt[3][3], lmn_rgb[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double scale = d65[i] / space.white[i];
      adapt[i][j] = gray ? (i == 1 ? scale : 0) : scale * to_rgb[j][i];
    }
  product(space.lmn.matrix, adapt, lmn_rgb);
  fill_stage(build.stages[1], kSteps, lmn_rgb, unit, [&](int t, double g[3]) {
    for (int m = 0; m < 3; ++m) g[m] = cie_proc(space.lmn.procs[m], unit_of(t, space.lmn.range[m]));
  });
  for (int s = 2; s < 4; ++s)
    fill_stage(build.stages[s], kSteps, identity, unit, [&](int t, double g[3]) {
      for (int m = 0; m < 3; ++m) g[m] = unit_of(t, unit[m]);
    });
  STAGE& last = build.stages[4];
  for (int t = 0; t < kSteps; ++t)
    for (int m = 0; m < 3; ++m) {
      const double v = static_cast<double>(t) / kMax;
      const double c = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
      for (int j = 0; j < 3; ++j) last.at(m, j, t) = 0;
      last.at(m, m, t) = static_cast<std::int32_t>(std::floor(kMax * c + 0.5));
    }
  for (int j = 0; j < 3; ++j)
    for (int t = 0; t < kSteps; ++t) last.at(0, j, t) += 2;
  build.has_table = false;
  build.outputs = 3;
  build.table = nullptr;
}

// The stage's outputs for three inputs (each clamped to the stage's steps).
void run_stage(const STAGE& s, const int in[3], int steps, int out[3]) {
  int t[3];
  for (int m = 0; m < 3; ++m) t[m] = std::clamp(in[m], 0, steps - 1);
  for (int j = 0; j < 3; ++j) out[j] = s.at(0, j, t[0]) + s.at(1, j, t[1]) + s.at(2, j, t[2]);
}

// Trilinear interpolation in the render table with 8-bit fractions; the
// results are 10-bit (bytes x 4).
void interpolate(const int pos[3], int out[4]) {
  const RENDER_TABLE& t = *build.table;
  int base[3], frac[3], next[3];
  for (int i = 0; i < 3; ++i) {
    const int p = std::max(pos[i], 0);
    base[i] = p >> 8;
    frac[i] = p & 255;
    if (base[i] >= build.sizes[i] - 1) base[i] = build.sizes[i] - 1, frac[i] = 0;
    next[i] = std::min(base[i] + 1, build.sizes[i] - 1);
  }
  for (int j = 0; j < t.m; ++j) {
    auto v = [&](int a, int b, int c) { return static_cast<int>(t.at(a, b, c, j)) * 4; };
    auto lerp = [](int a, int b, int f) { return a + (((b - a) * f) >> 8); };
    const int c00 = lerp(v(base[0], base[1], base[2]), v(base[0], base[1], next[2]), frac[2]);
    const int c01 = lerp(v(base[0], next[1], base[2]), v(base[0], next[1], next[2]), frac[2]);
    const int c10 = lerp(v(next[0], base[1], base[2]), v(next[0], base[1], next[2]), frac[2]);
    const int c11 = lerp(v(next[0], next[1], base[2]), v(next[0], next[1], next[2]), frac[2]);
    const int c0 = lerp(c00, c01, frac[1]), c1 = lerp(c10, c11, frac[1]);
    out[j] = std::clamp(lerp(c0, c1, frac[0]), 0, 1020);
  }
}

}  // namespace

bool cie_render_setup(const double* decode) {
  const double pairs[6] = {0, 1, 0, 1, 0, 1};
  if (!decode) decode = pairs;
  const common::Ref<CIESPACE>& space = gstate.cie;
  const common::Ref<CRD>& crd = gstate.crd;
  if (!space) {
    char note[64];
    std::snprintf(note, sizeof note, "space: %X, render: %X\n", 0u, crd ? crd->id : 0u);
    err_puts(note);
    return false;
  }
  // Keyed by the dictionaries' ids: setting the same dictionaries again
  // makes new objects with the same ids. Without a rendering dictionary
  // the process family decides.
  const std::int32_t model = crd ? 0 : gstate.process_colormodel;
  const std::uint32_t crd_id = crd ? crd->id : 0;
  if (build.valid && build.space_id == space->id && build.crd_id == crd_id && build.model == model &&
      std::equal(decode, decode + 6, build.decode))
    return true;
  build.valid = false;
  for (STAGE& stage : build.stages) stage.ready();
  if (crd) compile(*space, *crd, decode);
  else compile_standard(*space, decode, model == color_families().gray);
  build.space = space;
  build.crd = crd;
  build.space_id = space->id, build.crd_id = crd_id, build.model = model;
  std::copy(decode, decode + 6, build.decode);
  build.valid = true;
  ++builds;
  return true;
}

int cie_render_pixel(const std::uint8_t in[3], std::uint8_t out[4]) {
  int v[3] = {in[0], in[1], in[2]}, w[3];
  run_stage(build.stages[0], v, 256, w);
  for (int s = 1; s < 5; ++s) {
    run_stage(build.stages[s], w, kSteps, v);
    std::copy(v, v + 3, w);
  }
  if (!build.has_table) {
    for (int j = 0; j < 3; ++j) out[j] = static_cast<std::uint8_t>(std::clamp(w[j], 0, kMax) >> 2);
    return 3;
  }
  int r[4];
  interpolate(w, r);
  for (int j = 0; j < build.outputs; ++j) {
    const std::vector<std::int32_t>& proc = build.output_procs[j];
    const int value = (proc.empty() ? r[j] : std::clamp(proc[r[j]], 0, 1020)) + 2;
    out[j] = static_cast<std::uint8_t>(std::min(value, kMax) >> 2);
  }
  return build.outputs;
}

int cie_render_builds() { return builds; }

void register_cie_compiled() { register_reset_hook(forget_build, 1000); }

}  // namespace q5
