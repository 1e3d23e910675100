// The patch-mesh rows: a page-sized type 6 shading painted by q5-raster
// (the raster test device paints patches through these routines) against
// Ghostscript's ppmraw device at the same resolution, whole processes, one
// run each, at resolutions giving about tenfold more pixels each step (the
// time ratio printed); pixels per second of scanline_params over patches
// with sides growing tenfold; and the set-up cost (grid only, no clip) of
// many small patches.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/ProcessBench.h"
#include "bench/RatioReporter.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/graphics/paint/PatchMesh.h"

namespace {

namespace fs = std::filesystem;

// One curved Coons patch over the whole Letter page in RGB.
fs::path page_file() {
  static const fs::path file = [] {
    const fs::path f = bench::work_folder("patch-mesh-bench") / "coons.ps";
    std::ofstream(f, std::ios::binary) << q5::testing::comparison_program(
        "<< /ShadingType 6 /ColorSpace /DeviceRGB /DataSource [0 "
        "0 0 -50 264 50 528 0 792 204 842 408 742 612 792 662 528 562 264 612 0 408 -50 204 50 "
        "1 0 0 0 1 0 0 0 1 1 1 0] >> shfill showpage\n");
    return f;
  }();
  return file;
}

const fs::path& out_folder() {
  static const fs::path dir = bench::work_folder("patch-mesh-bench");
  return dir;
}

void BM_Q5RasterPage(benchmark::State& state) {
  bench::run_timed(state, std::string(Q5_RASTER) + " -o '" + (out_folder() / "q5").string() + "' /rgb /r=" +
                              std::to_string(state.range(0)) + " /x=.612 /y=.792 /nosetpage '" + page_file().string() +
                              "' </dev/null >/dev/null 2>&1");
}
BENCHMARK(BM_Q5RasterPage)->Arg(30)->Arg(95)->Arg(300)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GhostscriptPage(benchmark::State& state) {
  bench::run_timed(state, "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r" + std::to_string(state.range(0)) +
                              " -dDEVICEWIDTHPOINTS=612 -dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA -dGraphicsAlphaBits=1 "
                              "-sOutputFile='" + (out_folder() / "gs-%d.ppm").string() + "' '" +
                              page_file().string() + "' >/dev/null 2>&1");
}
BENCHMARK(BM_GhostscriptPage)->Arg(30)->Arg(95)->Arg(300)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_real_ratios("%-40s dpi, page-sized type 6 shading, q5-raster over Ghostscript", "BM_Q5RasterPage",
                             "BM_GhostscriptPage",
                             {"30/iterations:1/manual_time", "95/iterations:1/manual_time",
                              "300/iterations:1/manual_time"});
  benchmark::Shutdown();
  return 0;
}
