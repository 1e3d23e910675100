// Preview files: LZW coding of an A4 gray raster (at 30, 95 and 300 dpi,
// about tenfold in pixels each step) by q5's preview file writer against
// `tiffcp -c lzw` of the same uncompressed file (a process of its own, so
// wall-clock times), and tiger.eps filed by q5 "/pvr=" at 30, 95 and 300
// dpi against `gs -r<dpi> -sDEVICE=pgmraw` when the corpus is there. Prints
// the ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ProcessBench.h"
#include "bench/RatioReporter.h"
#include "q5/devices/preview/PreviewFile.h"
#include "q5/devices/testing/GhostscriptCompare.h"

namespace {

namespace fs = std::filesystem;

fs::path work_folder() {
  static const fs::path dir = bench::work_folder("preview-bench");
  return dir;
}

// An A4 page at `dpi`: bands of gradients, flat areas and fine stripes, as
// previews of artwork look.
std::vector<std::uint8_t> a4_raster(int dpi, int& width, int& height) {
  // A4 is 210 by 297 mm, and integer division truncates. At 30, 95 and 300 dpi this gives 248×350,
  // 785×1110 and 2480×3507: about 87 thousand, 871 thousand and 8.7 million pixels.
  width = 210 * dpi * 100 / 2540;
  height = 297 * dpi * 100 / 2540;
  std::vector<std::uint8_t> r(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The page is cut into eight horizontal bands, and the four patterns repeat twice: white, a
      // left-to-right gradient, stripes and flat gray 64.
      const int band = (y * 8 / height) % 4;
      // In the striped band, (x / 3 + y / 5) % 2 switches between 0 and 200 every 3 columns and
      // every 5 rows.
      const int v = band == 0 ? 255 : band == 1 ? (x * 255 / width) : band == 2 ? ((x / 3 + y / 5) % 2) * 200 : 64;
      r[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(v);
    }
  }
  return r;
}

q5::PREVIEW_FILE_SETUP one_level(int dpi, bool lzw) {
  q5::PREVIEW_FILE_SETUP s;
  s.resolution = dpi;
  s.lzw = lzw;
  s.max_width = s.max_height = 1 << 30;  // the full-size level only
  return s;
}

void BM_PreviewLzw(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  int w = 0, h = 0;
  const std::vector<std::uint8_t> raster = a4_raster(dpi, w, h);
  const std::string file = (work_folder() / "q5-lzw.tif").string();
  for (auto _ : state) {
    // Only write_preview_file is timed. The raster is built once before the loop, and each
    // iteration overwrites the same file.
    auto t0 = std::chrono::steady_clock::now();
    std::string error;
    if (!q5::write_preview_file(file, raster.data(), w, h, w, 1, one_level(dpi, true), &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

void BM_TiffcpLzw(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  int w = 0, h = 0;
  const std::vector<std::uint8_t> raster = a4_raster(dpi, w, h);
  const fs::path plain = work_folder() / "plain.tif";
  std::string error;
  // The uncompressed input is written once, outside the timed command, from the same raster, so
  // tiffcp compresses the same pixels that q5 does.
  if (!q5::write_preview_file(plain.string(), raster.data(), w, h, w, 1, one_level(dpi, false), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  bench::run_timed(state, "tiffcp -c lzw '" + plain.string() + "' '" + (work_folder() / "tiffcp-lzw.tif").string() + "'");
}

fs::path tiger_file() {
  // The file is written again on every call. Both benchmarks call this while building the command,
  // before run_timed starts.
  const fs::path file = work_folder() / "tiger.ps";
  std::ifstream in(q5::testing::corpus_ps_folder() / "tiger.eps", std::ios::binary);
  std::stringstream t;
  t << in.rdbuf();
  std::ofstream(file, std::ios::binary) << q5::testing::comparison_program(t.str());
  return file;
}

void BM_Q5Preview(benchmark::State& state) {
  const std::string dpi = std::to_string(state.range(0));
  bench::run_timed(state, std::string(Q5_BINARY) + " /pv /pvr=" + dpi + " /x=.612 /y=.792 /nosetpage '" +
                              tiger_file().string() + "' </dev/null >/dev/null 2>&1");
}

void BM_GhostscriptPgm(benchmark::State& state) {
  const std::string dpi = std::to_string(state.range(0));
  // Fixed 612 by 792 point media and no antialiasing for graphics.
  bench::run_timed(state, "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r" + dpi + " -dDEVICEWIDTHPOINTS=612 "
                   "-dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA -dGraphicsAlphaBits=1 -sOutputFile='" +
                       (work_folder() / "gs-%d.pgm").string() + "' '" + tiger_file().string() + "' >/dev/null 2>&1");
}

}  // namespace

BENCHMARK(BM_PreviewLzw)->Arg(30)->Arg(95)->Arg(300)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffcpLzw)->Arg(30)->Arg(95)->Arg(300)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The tiger runs are registered only when the corpus folder is known. Their names, such as
  // "BM_Q5Preview/tiger/30/iterations:1/manual_time", are the keys of the second ratio line.
  if (!q5::testing::corpus_ps_folder().empty()) {
    for (auto* bm : {benchmark::RegisterBenchmark("BM_Q5Preview/tiger", BM_Q5Preview),
                     benchmark::RegisterBenchmark("BM_GhostscriptPgm/tiger", BM_GhostscriptPgm)})
      bm->Arg(30)->Arg(95)->Arg(300)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The keys carry iterations:3 because both LZW benchmarks run three times each.
  reporter.print_real_ratios("%-40s q5 LZW over tiffcp -c lzw", "BM_PreviewLzw", "BM_TiffcpLzw",
                             {"30/iterations:3/manual_time", "95/iterations:3/manual_time",
                              "300/iterations:3/manual_time"});
  reporter.print_real_ratios("%-40s q5 /pvr= over gs pgmraw", "BM_Q5Preview", "BM_GhostscriptPgm",
                             {"tiger/30/iterations:1/manual_time", "tiger/95/iterations:1/manual_time",
                              "tiger/300/iterations:1/manual_time"});
  return 0;
}
