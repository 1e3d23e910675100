// The patch-mesh rows: pixels per second of scanline_params over patches
// with sides growing tenfold, and the set-up cost (grid only, no clip) of
// many small patches.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "q5/graphics/PatchMesh.h"

namespace {

// A gently curved tensor patch over side x side pixels.
void curved_patch(double side, double pts[16][2]) {
  for (int i = 0; i < 16; ++i) {
    const double a = q5::patch_data_order[i][0] / 3.0, b = q5::patch_data_order[i][1] / 3.0;
    pts[i][0] = side * (a + 0.1 * std::sin(3 * b));
    pts[i][1] = side * (b + 0.1 * std::cos(3 * a));
  }
}

void BM_PatchRows(benchmark::State& state) {
  const double side = static_cast<double>(state.range(0));
  double pts[16][2];
  curved_patch(side, pts);
  q5::PATCHMESH mesh;
  mesh.init();
  mesh.setup_points(pts, false, q5::MATRIX{1, 0, 0, 1, 0, 0});
  const q5::BBOX box = mesh.box();
  const auto x0 = static_cast<std::int32_t>(std::floor(box.llx)), x1 = static_cast<std::int32_t>(std::ceil(box.urx));
  const auto y0 = static_cast<std::int32_t>(std::floor(box.lly)), y1 = static_cast<std::int32_t>(std::ceil(box.ury));
  mesh.alloc_row(x0, x1);
  for (auto _ : state) {
    for (std::int32_t y = y0; y < y1; ++y) benchmark::DoNotOptimize(mesh.scanline_params(y));
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(x1 - x0) * (y1 - y0));
  mesh.free_row();
}
BENCHMARK(BM_PatchRows)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_PatchSetup(benchmark::State& state) {
  double pts[16][2];
  curved_patch(8, pts);
  q5::PATCHMESH mesh;
  for (auto _ : state) {
    for (std::int64_t n = 0; n < state.range(0); ++n) {
      pts[0][0] = double(n % 97);
      benchmark::DoNotOptimize(mesh.setup_points(pts, true, q5::MATRIX{1, 0, 0, 1, 0, 0}));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PatchSetup)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
