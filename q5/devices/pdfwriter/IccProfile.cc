#include "q5/devices/pdfwriter/IccProfile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "q5/devices/pdfwriter/PdfCieForm.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/color/DColor.h"

namespace q5 {

namespace {

int icc_component_count(const CIESPACE& space) {
  const COLOR_FAMILIES& f = color_families();
  return space.family == f.cie_a ? 1 : space.family == f.cie_defg ? 4 : 3;
}

// Grid points per input: a fine curve for one input; for three, the size
// profiles commonly use (Lab follows the components smoothly enough for
// the table's interpolation); fewer for four, whose table grows fastest.
int icc_grid_points(int inputs) { return inputs == 1 ? 255 : inputs == 3 ? 33 : 9; }

void icc_put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

void icc_put32(std::string& out, std::uint32_t v) {
  icc_put16(out, v >> 16);
  icc_put16(out, v & 0xFFFF);
}

void icc_put_signature(std::string& out, const char* four) { out.append(four, 4); }

// s15Fixed16Number.
void icc_put_fixed(std::string& out, double v) {
  icc_put32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 65536.0))));
}

void icc_pad4(std::string& out) {
  while (out.size() % 4 != 0) out.push_back('\0');
}

// The connection space's white, D50.
constexpr double kIccD50[3] = {0.9642, 1.0, 0.8249};

std::string icc_description(const std::string& text) {
  std::string tag;
  icc_put_signature(tag, "desc");
  icc_put32(tag, 0);
  icc_put32(tag, static_cast<std::uint32_t>(text.size() + 1));
  tag += text;
  tag.push_back('\0');
  icc_put32(tag, 0);  // no Unicode description
  icc_put32(tag, 0);
  icc_put16(tag, 0);  // no ScriptCode description
  tag.push_back('\0');
  tag.append(67, '\0');
  return tag;
}

std::string icc_text(const std::string& text) {
  std::string tag;
  icc_put_signature(tag, "text");
  icc_put32(tag, 0);
  tag += text;
  tag.push_back('\0');
  return tag;
}

std::string icc_white_point() {
  std::string tag;
  icc_put_signature(tag, "XYZ ");
  icc_put32(tag, 0);
  for (double v : kIccD50) icc_put_fixed(tag, v);
  return tag;
}

// L* a* b* under the space's white point as L* a* b* under D50, the white
// adapted with the Bradford transform, as colour management adapts whites
// (a plain scaling of X Y Z turns saturated blues towards purple).
void icc_lab_to_d50(const double white[3], const double lab[3], double out[3]) {
  static const double kBradford[3][3] = {
      {0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
  static const double kInverse[3][3] = {
      {0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912}, {-0.0085287, 0.0400428, 0.9684867}};
  const auto finv = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); };
  const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : t * 24389.0 / 27 / 116 + 16.0 / 116; };
  const double fy = (lab[0] + 16) / 116;
  const double xyz[3] = {white[0] * finv(fy + lab[1] / 500), white[1] * finv(fy), white[2] * finv(fy - lab[2] / 200)};
  double cone[3], white_cone[3], d50_cone[3];
  for (int r = 0; r < 3; ++r) {
    cone[r] = white_cone[r] = d50_cone[r] = 0;
    for (int c = 0; c < 3; ++c) {
      cone[r] += kBradford[r][c] * xyz[c];
      white_cone[r] += kBradford[r][c] * white[c];
      d50_cone[r] += kBradford[r][c] * kIccD50[c];
    }
  }
  for (int r = 0; r < 3; ++r) cone[r] *= white_cone[r] != 0 ? d50_cone[r] / white_cone[r] : 1;
  double adapted[3];
  for (int r = 0; r < 3; ++r) {
    adapted[r] = 0;
    for (int c = 0; c < 3; ++c) adapted[r] += kInverse[r][c] * cone[c];
  }
  const double fx = f(adapted[0] / kIccD50[0]), fy50 = f(adapted[1] / kIccD50[1]), fz = f(adapted[2] / kIccD50[2]);
  out[0] = 116 * fy50 - 16;
  out[1] = 500 * (fx - fy50);
  out[2] = 200 * (fy50 - fz);
}

// lut16Type: identity matrix and curves around the grid of Lab values,
// in the version 2 encoding (L* 0 to 100 over 0 to 0xFF00, a* and b*
// -128 to 127.996 over 0 to 0xFFFF, 0 at 0x8000).
std::string icc_lab_table(const CIESPACE& space, int inputs) {
  const int points = icc_grid_points(inputs);
  std::string tag;
  icc_put_signature(tag, "mft2");
  icc_put32(tag, 0);
  tag.push_back(static_cast<char>(inputs));
  tag.push_back(3);
  tag.push_back(static_cast<char>(points));
  tag.push_back('\0');
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) icc_put_fixed(tag, r == c ? 1.0 : 0.0);
  icc_put16(tag, 2);
  icc_put16(tag, 2);
  for (int i = 0; i < inputs; ++i) {
    icc_put16(tag, 0);
    icc_put16(tag, 0xFFFF);
  }
  std::int64_t total = 1;
  for (int i = 0; i < inputs; ++i) total *= points;
  std::vector<double> components(static_cast<std::size_t>(inputs));
  FENCED_PROCEDURE_BATCH batch;  // the space's procedures run per grid point
  for (std::int64_t k = 0; k < total; ++k) {
    // The first input varies slowest.
    std::int64_t rest = k;
    for (int i = inputs - 1; i >= 0; --i) {
      components[static_cast<std::size_t>(i)] = static_cast<double>(rest % points) / (points - 1);
      rest /= points;
    }
    double own[3], lab[3];
    cie_components_to_lab(space, components.data(), own);
    icc_lab_to_d50(space.white, own, lab);
    icc_put16(tag, static_cast<std::uint32_t>(std::lround(std::clamp(lab[0], 0.0, 100.0) * 652.8)));
    for (int j = 1; j < 3; ++j)
      icc_put16(tag, static_cast<std::uint32_t>(std::lround(std::clamp((lab[j] + 128.0) * 256.0, 0.0, 65535.0))));
  }
  for (int j = 0; j < 3; ++j) {
    icc_put16(tag, 0);
    icc_put16(tag, 0xFFFF);
  }
  return tag;
}

}  // namespace

bool cie_icc_profile_fits(const CIESPACE& space) {
  const int n = icc_component_count(space);
  for (int c = 0; c < n; ++c) {
    const double* r = space.def.n > 0 ? space.def.range[c] : space.abc.range[c];
    if (!(r[0] >= 0 && r[1] <= 1 && r[0] < r[1])) return false;
  }
  return true;
}

std::string cie_icc_profile(const CIESPACE& space) {
  const int inputs = icc_component_count(space);
  const struct {
    const char* signature;
    std::string data;
  } tags[] = {
      {"desc", icc_description("CIE-based colour space")},
      {"cprt", icc_text("No copyright, use freely")},
      {"wtpt", icc_white_point()},
      {"A2B0", icc_lab_table(space, inputs)},
  };
  const std::size_t count = std::size(tags);
  std::string body;  // the tags' data, after the header and the tag table
  std::uint32_t offsets[std::size(tags)];
  const std::size_t start = 128 + 4 + 12 * count;
  for (std::size_t i = 0; i < count; ++i) {
    offsets[i] = static_cast<std::uint32_t>(start + body.size());
    body += tags[i].data;
    icc_pad4(body);
  }
  std::string out;
  icc_put32(out, static_cast<std::uint32_t>(start + body.size()));
  icc_put32(out, 0);           // preferred CMM
  icc_put32(out, 0x02100000);  // version 2.1
  icc_put_signature(out, "scnr");
  icc_put_signature(out, inputs == 1 ? "GRAY" : inputs == 3 ? "RGB " : "CMYK");
  icc_put_signature(out, "Lab ");
  out.append(12, '\0');  // date
  icc_put_signature(out, "acsp");
  out.append(24, '\0');  // platform, flags, maker, model, attributes
  icc_put32(out, 0);         // perceptual intent
  for (double v : kIccD50) icc_put_fixed(out, v);
  out.resize(128, '\0');
  icc_put32(out, static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    icc_put_signature(out, tags[i].signature);
    icc_put32(out, offsets[i]);
    icc_put32(out, static_cast<std::uint32_t>(tags[i].data.size()));
  }
  return out + body;
}

}  // namespace q5
