// Coons and tensor-product patches (shading types 6 and 7) mapped back to
// their parameters pixel by pixel, for the preview writer that paints patch
// shadings itself.
//
// setup builds a 65 x 65 grid of device points S(s = k/64, t = i/64) once
// per patch; every row is then answered from the grid's triangles. A row
// holds for each pixel its s (0..4096, s x 4096) and t (0..2^24, t x 2^24)
// as two int32; a pixel the patch does not reach holds 0x81 in every byte
// (both values negative). Where the patch overlaps itself the larger t wins,
// at equal t the larger s.
#pragma once

#include <cstdint>
#include <vector>

#include "q5/core/language/BBox.h"
#include "q5/core/language/Matrix.h"

namespace q5 {

struct SHADING;

constexpr int PATCH_GRID = 64;                 // cells a side
constexpr std::int32_t PATCH_S_ONE = 4096;     // s = 1
constexpr std::int32_t PATCH_T_ONE = 1 << 24;  // t = 1
constexpr std::uint8_t PATCH_UNSET_BYTE = 0x81;
constexpr std::int32_t PATCH_UNSET = static_cast<std::int32_t>(0x81818181u);

// The tensor point (a, b) of each of the 16 points in data order.
extern const std::uint8_t patch_data_order[16][2];

// Type 6: the four inner points (data order 12-15) of the tensor patch that
// equals the Coons patch of the 12 boundary points 0-11.
void coons_inner_points(double points[16][2]);

class PATCHMESH {
 public:
  struct PARAMS {
    std::int32_t s, t;
  };

  // No row, no grid.
  void init();
  // The current patch of a type 6 or 7 shading through `m` (shading space
  // to device pixels), then the clip intersected (nonzero) with the union of
  // the grid's triangles. Returns false, changing nothing, for a patch with
  // a point that is not finite or lies beyond device space: the caller
  // paints nothing for it.
  bool setup(const SHADING& shading, const MATRIX& m);
  // The same from the 16 points in data order (for type 6 only 0-11 are
  // read), without touching the clip.
  bool setup_points(const double points[16][2], bool coons, const MATRIX& m);
  // Intersects the clip with the patch's outline (after setup_points).
  void clip_to_outline() const;

  // The row covers pixel columns x0 to x1 - 1 (at most MAX_ROW_WIDTH).
  void alloc_row(std::int32_t x0, std::int32_t x1);
  // The parameters of device row y, sampled at pixel centres (y + 0.5).
  const PARAMS* scanline_params(std::int32_t y);
  void free_row();

  const BBOX& box() const { return box_; }
  // grid(i, k) = S(s = k / 64, t = i / 64) in device space.
  POINT grid(int i, int k) const { return grid_[i * (PATCH_GRID + 1) + k]; }

  static constexpr std::int32_t MAX_ROW_WIDTH = 1 << 20;

 private:
  void fill_triangle(int a, int b, int c, double yc);

  std::vector<POINT> grid_;
  BBOX box_;
  std::vector<PARAMS> row_;
  std::int32_t x0_ = 0;
};

}  // namespace q5
