#include "q5/graphics/paint/PatchMesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "q5/core/language/Errors.h"
#include "q5/graphics/paint/Shading.h"
#include "q5/graphics/paths/Clip.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

const std::uint8_t patch_data_order[16][2] = {
    {0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
    {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1},
};

namespace {

constexpr int N = PATCH_GRID + 1;  // grid points a side

// The data-order index of tensor point (a, b).
int data_index(int a, int b) {
  static const auto table = [] {
    std::array<std::array<int, 4>, 4> t{};
    for (int i = 0; i < 16; ++i) t[patch_data_order[i][0]][patch_data_order[i][1]] = i;
    return t;
  }();
  return table[a][b];
}

// Cubic Bernstein polynomials at u.
void bernstein(double u, double out[4]) {
  const double v = 1 - u;
  out[0] = v * v * v;
  out[1] = 3 * u * v * v;
  out[2] = 3 * u * u * v;
  out[3] = u * u * u;
}

}  // namespace

void coons_inner_points(double points[16][2]) {
  auto p = [&](int a, int b) -> double* { return points[data_index(a, b)]; };
  // Each inner point: its corner -4, the two boundary points next to it 6,
  // the far points of those two curves -2, the points next to the opposite
  // corners 3, the opposite corner -1; all over 9.
  for (int a : {0, 3})
    for (int b : {0, 3}) {
      const int a1 = a == 0 ? 1 : 2, b1 = b == 0 ? 1 : 2;  // the inner point's indices
      const int ao = 3 - a, bo = 3 - b;                     // the opposite corner
      for (int c = 0; c < 2; ++c)
        p(a1, b1)[c] = (-4 * p(a, b)[c] + 6 * (p(a, b1)[c] + p(a1, b)[c]) - 2 * (p(a, bo)[c] + p(ao, b)[c]) +
                        3 * (p(ao, b1)[c] + p(a1, bo)[c]) - p(ao, bo)[c]) /
                       9;
    }
}

void PATCHMESH::init() {
  grid_.clear();
  box_.set_empty();
  free_row();
}

bool PATCHMESH::setup_points(const double points[16][2], bool coons, const MATRIX& m) {
  double pts[16][2];
  std::memcpy(pts, points, sizeof pts);
  if (coons) coons_inner_points(pts);
  // Tensor points in device space, P[a][b].
  POINT P[4][4];
  for (int i = 0; i < 16; ++i) {
    const POINT d = matrix_transform_point(m, pts[i][0], pts[i][1]);
    // A point that is not finite, or so far out that the grid's arithmetic
    // could overflow, makes the patch one that is skipped.
    if (!(std::fabs(d.x) <= MAX_DEVICE_COORD) || !(std::fabs(d.y) <= MAX_DEVICE_COORD)) return false;
    P[patch_data_order[i][0]][patch_data_order[i][1]] = d;
  }
  std::vector<POINT> grid(N * N);
  BBOX box;
  for (int i = 0; i < N; ++i) {
    double bt[4];
    bernstein(double(i) / PATCH_GRID, bt);
    // Collapse along t into a cubic in s.
    POINT Q[4];
    for (int a = 0; a < 4; ++a) {
      Q[a] = {0, 0};
      for (int b = 0; b < 4; ++b) {
        Q[a].x += bt[b] * P[a][b].x;
        Q[a].y += bt[b] * P[a][b].y;
      }
    }
    for (int k = 0; k < N; ++k) {
      double bs[4];
      bernstein(double(k) / PATCH_GRID, bs);
      POINT g{0, 0};
      for (int a = 0; a < 4; ++a) {
        g.x += bs[a] * Q[a].x;
        g.y += bs[a] * Q[a].y;
      }
      grid[i * N + k] = g;
      box.add_point(g.x, g.y);
    }
  }
  grid_ = std::move(grid);
  box_ = box;
  return true;
}

bool PATCHMESH::setup(const SHADING& shading, const MATRIX& m) {
  if (!shading.params || (shading.type != 6 && shading.type != 7)) return false;
  const auto* mesh = static_cast<const SHADING_MESH_PARAMS*>(shading.params);
  if (!setup_points(mesh->points, shading.type == 6, m)) return false;
  clip_to_outline();
  return true;
}

namespace {

double signed_area(POINT a, POINT b, POINT c) { return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y); }

// Appends the closed polygon counter-clockwise when `positive`, else reversed.
void append_polygon(PATHREF& h, const std::vector<POINT>& points, bool positive) {
  const std::size_t n = points.size();
  for (std::size_t j = 0; j < n; ++j)
    path_append_point(h, points[positive ? j : n - 1 - j], j == 0 ? PK_MOVETO : PK_LINETO);
  path_close(h);
}

}  // namespace

void PATCHMESH::clip_to_outline() const {
  // The outline is the union of the grid's triangles. A closed polygon that
  // is the boundary of triangles all of one orientation winds round every
  // point as often as they cover it, so with the nonzero rule (each polygon
  // turned counter-clockwise) it covers exactly their union. When the whole
  // patch keeps one orientation its boundary is enough; otherwise each grid
  // row gives one polygon per run of cells of one orientation, and a cell
  // whose two triangles differ gives its triangles.
  int orientation[PATCH_GRID][PATCH_GRID];  // 1 positive, -1 negative, 0 flat, 2 mixed
  bool positive = false, negative = false;
  for (int i = 0; i < PATCH_GRID; ++i)
    for (int k = 0; k < PATCH_GRID; ++k) {
      const double a1 = signed_area(grid(i, k), grid(i, k + 1), grid(i + 1, k + 1));
      const double a2 = signed_area(grid(i, k), grid(i + 1, k + 1), grid(i + 1, k));
      const int o1 = (a1 > 0) - (a1 < 0), o2 = (a2 > 0) - (a2 < 0);
      int& o = orientation[i][k];
      o = o1 == 0 ? o2 : o2 == 0 || o2 == o1 ? o1 : 2;
      positive |= o == 1 || o == 2;
      negative |= o == -1 || o == 2;
    }
  PATHREF h;
  std::vector<POINT> polygon;
  if (!(positive && negative)) {
    for (int k = 0; k < PATCH_GRID; ++k) polygon.push_back(grid(0, k));
    for (int i = 0; i < PATCH_GRID; ++i) polygon.push_back(grid(i, PATCH_GRID));
    for (int k = PATCH_GRID; k > 0; --k) polygon.push_back(grid(PATCH_GRID, k));
    for (int i = PATCH_GRID; i > 0; --i) polygon.push_back(grid(i, 0));
    if (positive) append_polygon(h, polygon, true);
    else if (negative) append_polygon(h, polygon, false);
  } else {
    for (int i = 0; i < PATCH_GRID; ++i) {
      for (int k = 0; k < PATCH_GRID;) {
        const int o = orientation[i][k];
        if (o == 0) {
          ++k;
          continue;
        }
        if (o == 2) {
          for (bool upper : {true, false}) {
            const POINT a = grid(i, k), b = upper ? grid(i, k + 1) : grid(i + 1, k + 1),
                        c = upper ? grid(i + 1, k + 1) : grid(i + 1, k);
            const double area = signed_area(a, b, c);
            if (area != 0) append_polygon(h, {a, b, c}, area > 0);
          }
          ++k;
          continue;
        }
        int end = k + 1;
        while (end < PATCH_GRID && (orientation[i][end] == o || orientation[i][end] == 0)) ++end;
        polygon.clear();
        for (int j = k; j <= end; ++j) polygon.push_back(grid(i, j));
        for (int j = end; j >= k; --j) polygon.push_back(grid(i + 1, j));
        append_polygon(h, polygon, o > 0);
        k = end;
      }
    }
  }
  gstate.path = h;
  clip_current_path(RULE_NONZERO);
  gstate.path.reset();
}

void PATCHMESH::alloc_row(std::int32_t x0, std::int32_t x1) {
  if (x1 < x0 || std::int64_t(x1) - x0 > MAX_ROW_WIDTH) raise_limitcheck();
  x0_ = x0;
  row_.assign(std::size_t(x1 - x0), PARAMS{PATCH_UNSET, PATCH_UNSET});
}

void PATCHMESH::free_row() {
  row_.clear();
  row_.shrink_to_fit();
}

// The part of the row at yc inside triangle a b c (grid indices), its
// parameters interpolated linearly between the crossings of its sides.
void PATCHMESH::fill_triangle(int a, int b, int c, double yc) {
  const int v[3] = {a, b, c};
  struct Crossing {
    double x, s, t;
  };
  Crossing lo{HUGE_VAL, 0, 0}, hi{-HUGE_VAL, 0, 0};
  for (int e = 0; e < 3; ++e) {
    const int p = v[e], q = v[(e + 1) % 3];
    const POINT P = grid_[p], Q = grid_[q];
    if (P.y == Q.y) continue;  // its ends are crossings of the other sides
    if (yc < std::min(P.y, Q.y) || yc > std::max(P.y, Q.y)) continue;
    const double f = (yc - P.y) / (Q.y - P.y);
    const double sp = (p % N) * 64.0, tp = (p / N) * double(1 << 18);
    const double sq = (q % N) * 64.0, tq = (q / N) * double(1 << 18);
    const Crossing x{P.x + f * (Q.x - P.x), sp + f * (sq - sp), tp + f * (tq - tp)};
    if (x.x < lo.x) lo = x;
    if (x.x > hi.x) hi = x;
  }
  if (lo.x > hi.x) return;
  const std::int32_t x1 = x0_ + std::int32_t(row_.size());
  // Pixel centres px + 0.5 from lo.x to hi.x, within the row.
  const double first = std::max(std::ceil(lo.x - 0.5), double(x0_));
  const double last = std::min(std::floor(hi.x - 0.5), double(x1) - 1);
  const double span = hi.x - lo.x;
  for (double px = first; px <= last; ++px) {
    const double f = span > 0 ? (px + 0.5 - lo.x) / span : 0;
    const PARAMS value{std::int32_t(std::lround(std::clamp(lo.s + f * (hi.s - lo.s), 0.0, double(PATCH_S_ONE)))),
                       std::int32_t(std::lround(std::clamp(lo.t + f * (hi.t - lo.t), 0.0, double(PATCH_T_ONE))))};
    PARAMS& cell = row_[std::size_t(px - x0_)];
    if (value.t > cell.t || (value.t == cell.t && value.s > cell.s)) cell = value;
  }
}

const PATCHMESH::PARAMS* PATCHMESH::scanline_params(std::int32_t y) {
  std::fill(row_.begin(), row_.end(), PARAMS{PATCH_UNSET, PATCH_UNSET});
  const double yc = y + 0.5;
  if (grid_.empty() || row_.empty() || box_.is_empty() || yc < box_.lly || yc > box_.ury) return row_.data();
  for (int i = 0; i < PATCH_GRID; ++i) {
    for (int k = 0; k < PATCH_GRID; ++k) {
      const int p00 = i * N + k, p01 = p00 + 1, p11 = p00 + N + 1, p10 = p00 + N;
      const double ymin = std::min({grid_[p00].y, grid_[p01].y, grid_[p11].y, grid_[p10].y});
      const double ymax = std::max({grid_[p00].y, grid_[p01].y, grid_[p11].y, grid_[p10].y});
      if (yc < ymin || yc > ymax) continue;
      fill_triangle(p00, p01, p11, yc);
      fill_triangle(p00, p11, p10, yc);
    }
  }
  return row_.data();
}

}  // namespace q5
