/*
 * Decides how a CIE-based space is written into PDF, and converts colours that no PDF form can
 * carry into Lab. pdf_cie_form runs the space's own decoding at grid points and accepts Lab,
 * CalGray or CalRGB only when the fitted form reproduces every point inside black-to-white within
 * a tolerance. Otherwise the space stays converted, with `nearest` naming the closest form.
 * cie_components_to_lab converts one colour at a time. CIE_LAB_SAMPLER runs the procedures once in
 * build to fill its tables, so that convert costs each pixel only look-ups and two matrix
 * products. built_for lets a caller reuse tables already built. The procedures run while a
 * FENCED_PROCEDURE_BATCH is in scope.
 */
#include "q5/devices/pdfwriter/PdfCieForm.h"

#include <algorithm>
#include <cmath>

#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/color/DColor.h"

namespace q5 {

namespace {

// Relative agreement of two X Y Z triples, against the white's size.
bool close(const double a[3], const double b[3], const double white[3]) {
  // The tolerance is 0.2% of the white's component, with a floor of 1e-3: a white Y of 1.0 allows
  // 0.002, and a zero white component still allows 2e-6. The negated test also fails on a NaN
  // difference.
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(a[i] - b[i]) <= 2e-3 * std::max(white[i], 1e-3))) return false;
  return true;
}

// A point whose X Y Z lies beyond black or white (or 1, the default end of
// RangeLMN): the space's ranges clamp there, PDF's forms do not, and no
// surface colour lies there.
bool beyond_white(const double xyz[3], const double white[3]) {
  // The 1e-9 slack keeps points that land exactly on black or on the white from being skipped.
  for (int i = 0; i < 3; ++i)
    if (xyz[i] < -1e-9 || xyz[i] > std::min(white[i], 1.0) + 1e-9) return true;
  return false;
}

// Inverse of lab_curve: a cube above 6/29, and the straight segment below it.
double lab_curve_inverse(double t) {
  constexpr double d = 6.0 / 29;
  return t >= d ? t * t * t : 3 * d * d * (t - 4.0 / 29);
}

// Above (6/29)^3, about 0.008856, the cube root; below it, the straight segment that meets the
// root at that point.
double lab_curve(double t) {
  constexpr double d = 6.0 / 29;
  return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29;
}

// CIE L*a*b* to X Y Z under the given white point.
void lab_to_xyz(const double white[3], const double lab[3], double xyz[3]) {
  const double fy = (lab[0] + 16) / 116;
  xyz[0] = white[0] * lab_curve_inverse(fy + lab[1] / 500);
  xyz[1] = white[1] * lab_curve_inverse(fy);
  xyz[2] = white[2] * lab_curve_inverse(fy - lab[2] / 200);
}

// The components are padded with zeros to four, so cie_decode reads four values whatever the
// family; n must be at most 4.
void decode(const CIESPACE& space, const double* in, int n, double xyz[3]) {
  double v[4] = {0, 0, 0, 0};
  std::copy(in, in + n, v);
  cie_decode(space, v, xyz);
}

// Points spread over the components' ranges (fractions of each range).
constexpr double kGrid[] = {0, 0.13, 0.37, 0.5, 0.71, 0.94, 1};

// Only a first range of exactly 0 to 100 qualifies, while the a* and b* ranges may be anything.
// All 343 grid combinations are compared, and lab_range is filled only once every point agrees.
bool is_lab(const CIESPACE& space, PDF_CIE_FORM& form) {
  const auto& r = space.abc.range;
  if (r[0][0] != 0 || r[0][1] != 100) return false;
  for (double u : kGrid)
    for (double v : kGrid)
      for (double w : kGrid) {
        // Grid fractions are mapped onto each range: for b* over -128 to 127, w = 0.5 gives -0.5.
        const double lab[3] = {r[0][0] + u * (r[0][1] - r[0][0]), r[1][0] + v * (r[1][1] - r[1][0]),
                               r[2][0] + w * (r[2][1] - r[2][0])};
        double want[3], got[3];
        lab_to_xyz(space.white, lab, want);
        if (beyond_white(want, space.white)) continue;
        decode(space, lab, 3, got);
        if (!close(want, got, space.white)) return false;
      }
  form.lab_range[0] = r[1][0], form.lab_range[1] = r[1][1];
  form.lab_range[2] = r[2][0], form.lab_range[3] = r[2][1];
  return true;
}

// X Y Z = matrix × (components ^ gamma), the gamma of each component
// measured alone at 1/4 and 1/2 (below the clamps), its column from that;
// then checked over the grid.
bool is_power(const CIESPACE& space, int n, PDF_CIE_FORM& form) {
  // Every component's range must be exactly 0 to 1, because the measurements below assume that
  // span.
  for (int c = 0; c < n; ++c)
    if (space.abc.range[c][0] != 0 || space.abc.range[c][1] != 1) return false;
  // All-zero components must decode to black, since the power form has no offset.
  double zero[3] = {0, 0, 0}, black[3];
  decode(space, zero, n, black);
  const double none[3] = {0, 0, 0};
  if (!close(black, none, space.white)) return false;
  for (int c = 0; c < n; ++c) {
    double quarter[3] = {0, 0, 0}, half[3] = {0, 0, 0}, at_quarter[3], at_half[3];
    quarter[c] = 0.25, half[c] = 0.5;
    decode(space, quarter, n, at_quarter);
    decode(space, half, n, at_half);
    // The half-point's largest X Y Z component, by magnitude, is used for the measurement, as it
    // gives the strongest signal.
    const int big = static_cast<int>(std::max_element(at_half, at_half + 3, [](double a, double b) {
                                       return std::fabs(a) < std::fabs(b);
                                     }) - at_half);
    // That component must be nonzero at the half-point, and must share its sign at the
    // quarter-point, so the logarithm below is defined.
    if (!(std::fabs(at_half[big]) > 1e-6) || !(at_quarter[big] / at_half[big] > 0)) return false;
    // If the output grows as x^g, then at(0.25)/at(0.5) = 0.5^g. A ratio of 0.2176, for example,
    // gives g of about 2.2.
    double g = std::log(at_quarter[big] / at_half[big]) / std::log(0.5);
    if (!(g > 0.01 && g < 100)) return false;
    // Rounded where the fit is that close to a short figure (2.2, 1.8).
    const double rounded = std::round(g * 1000) / 1000;
    if (std::fabs(rounded - g) < 1e-6) g = rounded;
    form.gamma[c] = g;
    // The column is the X Y Z at component 1: an at_half Y of 0.2176 with g = 2.2 gives 1.0.
    for (int i = 0; i < 3; ++i) form.matrix[3 * c + i] = at_half[i] / std::pow(0.5, g);
  }
  // Three components are checked at 7×7×7 combinations. One component is checked along u only: one
  // step takes kGrid[0] = 0 for the unused inputs, which the c < n loop ignores anyway.
  const int steps = n == 3 ? 7 : 1;
  for (double u : kGrid)
    for (int j = 0; j < steps; ++j)
      for (int k = 0; k < steps; ++k) {
        const double in[3] = {u, kGrid[j], kGrid[k]};
        double want[3] = {0, 0, 0}, got[3];
        for (int c = 0; c < n; ++c)
          for (int i = 0; i < 3; ++i) want[i] += form.matrix[3 * c + i] * std::pow(in[c], form.gamma[c]);
        // Points beyond black or white are skipped, because the space clamps there and the form
        // does not.
        if (beyond_white(want, space.white)) continue;
        decode(space, in, n, got);
        if (!close(want, got, space.white)) return false;
      }
  return true;
}

}  // namespace

PDF_CIE_FORM pdf_cie_form(const CIESPACE& space) {
  // The batch stays in scope across every procedure run made by the tests below.
  FENCED_PROCEDURE_BATCH batch;
  PDF_CIE_FORM form;
  const COLOR_FAMILIES& f = color_families();
  // For ABC spaces Lab is tried before CalRGB; a space that fails every test keeps kind converted.
  if (space.family == f.cie_abc && is_lab(space, form)) {
    form.kind = PDF_CIE_FORM::lab;
  } else if (space.family == f.cie_a && is_power(space, 1, form)) {
    // CalGray's colours run along the white point only.
    const double white[3] = {form.matrix[0], form.matrix[1], form.matrix[2]};
    // A fitted gamma whose column differs from the white point leaves the space converted, and the
    // branch below then names calgray as nearest.
    form.kind = close(white, space.white, space.white) ? PDF_CIE_FORM::calgray : PDF_CIE_FORM::converted;
  } else if (space.family == f.cie_abc && is_power(space, 3, form)) {
    form.kind = PDF_CIE_FORM::calrgb;
  }
  // A space that fits a form is its own nearest form.
  if (form.kind != PDF_CIE_FORM::converted) {
    form.nearest = form.kind;
  } else if (space.family == f.cie_a) {
    form.nearest = PDF_CIE_FORM::calgray;
  } else if (space.family == f.cie_abc) {
    // Components read as L* a* b* when the first runs 0 to 100.
    const auto& r = space.abc.range;
    // Only an exact 0 to 100 range on the first component counts as Lab here.
    const bool lab = r[0][0] == 0 && r[0][1] == 100;
    form.nearest = lab ? PDF_CIE_FORM::lab : PDF_CIE_FORM::calrgb;
    if (lab) {
      form.lab_range[0] = r[1][0], form.lab_range[1] = r[1][1];
      form.lab_range[2] = r[2][0], form.lab_range[3] = r[2][1];
    }
  }
  return form;
}

namespace {

void xyz_to_lab(const CIESPACE& space, const double xyz[3], double lab[3]) {
  double t[3];
  // Negative ratios are clamped to 0, and the white component is floored at 1e-9 so a zero never
  // divides.
  for (int i = 0; i < 3; ++i) t[i] = lab_curve(std::max(0.0, xyz[i] / std::max(space.white[i], 1e-9)));
  lab[0] = 116 * t[1] - 16;
  lab[1] = 500 * (t[0] - t[1]);
  lab[2] = 200 * (t[1] - t[2]);
}

int components_of(const CIESPACE& space) {
  const COLOR_FAMILIES& f = color_families();
  return space.family == f.cie_a ? 1 : space.family == f.cie_defg ? 4 : 3;
}

// The number of intervals, so each sampled curve holds 1025 values.
constexpr int kCurveSteps = 1024;

}  // namespace

// The component count comes from the family: 1 for A, 4 for DEFG, otherwise 3.
void cie_components_to_lab(const CIESPACE& space, const double* components, double lab[3]) {
  double xyz[3];
  decode(space, components, components_of(space), xyz);
  xyz_to_lab(space, xyz, lab);
}

// An empty curve passes its input through, and a range with high not above low returns the first
// sample. Otherwise it interpolates linearly: over 0 to 1, v = 0.5 gives position 512 and reads
// values[512]. i is capped at 1023, so v = high reads values[1023] plus the whole step to
// values[1024].
double CIE_LAB_SAMPLER::CURVE::at(double v) const {
  if (values.empty()) return v;
  if (!(high > low)) return values[0];
  const double position = (std::clamp(v, low, high) - low) / (high - low) * kCurveSteps;
  const int i = std::min(static_cast<int>(position), kCurveSteps - 1);
  return values[i] + (values[i + 1] - values[i]) * (position - i);
}

void CIE_LAB_SAMPLER::build(const common::Ref<CIESPACE>& space, const double* decode, int levels) {
  FENCED_PROCEDURE_BATCH batch;
  space_ = space;
  n_ = components_of(*space);
  levels_ = levels;
  decode_.assign(2 * static_cast<std::size_t>(n_), 0);
  // A null decode gives the pair 0 1 for each component.
  for (int c = 0; c < n_; ++c) decode_[2 * c] = decode ? decode[2 * c] : 0, decode_[2 * c + 1] = decode ? decode[2 * c + 1] : 1;
  auto sample = [](CURVE& curve, const OBJ& proc, const double range[2]) {
    curve.values.clear();
    curve.low = range[0], curve.high = range[1];
    // A null or empty procedure leaves values empty, so at() passes its input through.
    if (proc.objtype() == NULLTYPE || proc.size == 0) return;
    curve.values.resize(kCurveSteps + 1);
    for (int t = 0; t <= kCurveSteps; ++t) curve.values[t] = cie_proc(proc, range[0] + (range[1] - range[0]) * t / kCurveSteps);
  };
  const CIESPACE& s = *space;
  for (int c = 0; c < 3; ++c) {
    decoded_[c].clear();
    abc_[c].values.clear();
  }
  // For DEF(G) spaces, def_ maps samples to A B C, and DecodeABC is sampled over RangeABC to apply
  // after it.
  if (s.def.n > 0) {
    // The table gives A B C anywhere in RangeABC: DecodeABC sampled.
    def_.build(space, decode, levels);
    for (int c = 0; c < 3; ++c) sample(abc_[c], s.abc.procs[c], s.abc.range[c]);
  } else {
    // Each component's sample values decoded exactly.
    for (int c = 0; c < n_; ++c) {
      decoded_[c].resize(static_cast<std::size_t>(levels));
      for (int v = 0; v < levels; ++v) {
        // Sample v of `levels` is spread evenly over the decode pair: with 256 levels and 0 1, v =
        // 128 gives about 0.502. This needs levels of at least 2, and the value is clamped into
        // RangeABC before the procedure runs.
        const double x = decode_[2 * c] + (decode_[2 * c + 1] - decode_[2 * c]) * v / (levels - 1);
        decoded_[c][static_cast<std::size_t>(v)] = cie_proc(s.abc.procs[c], std::clamp(x, s.abc.range[c][0], s.abc.range[c][1]));
      }
    }
  }
  // LMN curves are sampled in both branches.
  for (int c = 0; c < 3; ++c) sample(lmn_[c], s.lmn.procs[c], s.lmn.range[c]);
}

bool CIE_LAB_SAMPLER::built_for(const CIESPACE& space, const double* decode, int levels) const {
  // The space is matched by address, not by contents.
  if (space_.get() != &space || levels != levels_) return false;
  for (int c = 0; c < n_; ++c)
    if (decode_[2 * c] != (decode ? decode[2 * c] : 0) || decode_[2 * c + 1] != (decode ? decode[2 * c + 1] : 1))
      return false;
  return true;
}

void CIE_LAB_SAMPLER::convert(const std::uint16_t* samples, std::uint8_t out[3]) const {
  const CIESPACE& s = *space_;
  double v[3] = {0, 0, 0};
  if (s.def.n > 0) {
    // def_'s outputs are taken on a 0 to 255 scale and mapped onto RangeABC: 127.5 over 0 to 1
    // becomes 0.5 before the abc_ curve.
    def_.abc(samples, v);
    for (int c = 0; c < 3; ++c) {
      const double* r = s.abc.range[c];
      v[c] = abc_[c].at(r[0] + v[c] / 255 * (r[1] - r[0]));
    }
  } else {
    // A sample value past the table reads its last entry.
    for (int c = 0; c < n_; ++c) v[c] = decoded_[c][std::min<std::size_t>(samples[c], decoded_[c].size() - 1)];
    // A CIEBasedA's other two components: 0 through the (empty) procedures.
    for (int c = n_; c < 3; ++c) v[c] = std::clamp(0.0, s.abc.range[c][0], s.abc.range[c][1]);
  }
  double xyz[3];
  // A row vector times the matrix: xyz[j] = Σ v[i]·matrix[i][j]. The same form is used for LMN
  // below.
  for (int j = 0; j < 3; ++j) xyz[j] = v[0] * s.abc.matrix[0][j] + v[1] * s.abc.matrix[1][j] + v[2] * s.abc.matrix[2][j];
  // Values are clamped into RangeLMN before the LMN curves, as the space's decoding does.
  for (int c = 0; c < 3; ++c) v[c] = lmn_[c].at(std::clamp(xyz[c], s.lmn.range[c][0], s.lmn.range[c][1]));
  for (int j = 0; j < 3; ++j) xyz[j] = v[0] * s.lmn.matrix[0][j] + v[1] * s.lmn.matrix[1][j] + v[2] * s.lmn.matrix[2][j];
  double lab[3];
  xyz_to_lab(s, xyz, lab);
  // L* 0 to 100 is scaled by 2.55 and rounded half up, so L* 50 becomes 128. a* and b* are offset
  // by 128, so a* -20 becomes 108; both are clamped to a byte.
  out[0] = static_cast<std::uint8_t>(std::clamp(std::floor(lab[0] * 2.55 + 0.5), 0.0, 255.0));
  for (int c = 1; c < 3; ++c) out[c] = static_cast<std::uint8_t>(std::clamp(std::floor(lab[c] + 128.5), 0.0, 255.0));
}

}  // namespace q5
