// Arbitrary bytes as a patch: 16 control points, a matrix (raw doubles, so
// NaN, infinities and huge values come too) and the Coons flag, through
// setup and every row of a window round the patch (bounded in size). Any
// parameter outside its range is a finding (abort); so is a crash or hang.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "q5/graphics/paint/PatchMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kPoints = 16 * 2 * sizeof(double), kMatrix = 6 * sizeof(double);
  if (size < kPoints + kMatrix + 1) return 0;
  double points[16][2];
  std::memcpy(points, data, kPoints);
  double m[6];
  std::memcpy(m, data + kPoints, kMatrix);
  const bool coons = data[kPoints + kMatrix] & 1;
  q5::PATCHMESH mesh;
  mesh.init();
  if (!mesh.setup_points(points, coons, q5::MATRIX{m[0], m[1], m[2], m[3], m[4], m[5]})) return 0;
  const q5::BBOX box = mesh.box();
  // A window of at most 256 x 256 pixels at the box's lower left.
  const double lx = std::clamp(std::floor(box.llx), -1e9, 1e9), ly = std::clamp(std::floor(box.lly), -1e9, 1e9);
  const auto x0 = static_cast<std::int32_t>(lx), y0 = static_cast<std::int32_t>(ly);
  mesh.alloc_row(x0, x0 + 256);
  for (std::int32_t y = y0; y < y0 + 256; ++y) {
    const q5::PATCHMESH::PARAMS* row = mesh.scanline_params(y);
    for (int x = 0; x < 256; ++x) {
      const auto p = row[x];
      if (p.s == q5::PATCH_UNSET && p.t == q5::PATCH_UNSET) continue;
      if (p.s < 0 || p.s > q5::PATCH_S_ONE || p.t < 0 || p.t > q5::PATCH_T_ONE) std::abort();
    }
  }
  mesh.free_row();
  return 0;
}
