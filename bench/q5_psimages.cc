// Images into PostScript page files: q5 "/ps=big" against Ghostscript's
// ps2write on the same program (each a process of its own, so wall-clock
// times), for a page with one RGB image of 0.2, 2 and 20 million pixels,
// and for ridt91.eps when the corpus is there. Prints the ratios.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/PageFileBench.h"
#include "bench/ProcessBench.h"
#include "bench/RatioReporter.h"

namespace {

namespace fs = std::filesystem;

fs::path work_folder() { return bench::work_folder("psimages-bench"); }

// A page with one w x h RGB image over most of it, its rows varying.
fs::path image_file(int width, int height) {
  const fs::path file = work_folder() / ("image" + std::to_string(width) + "x" + std::to_string(height) + ".ps");
  if (fs::exists(file)) return file;
  std::ofstream out(file);
  out << "/w " << width << " def /h " << height << " def /row w 3 mul string def /y 0 def\n"
      << "0 1 w 3 mul 1 sub { row exch dup 7 mul 255 and put } for\n"
      << "36 36 translate 540 720 scale\n"
      << "w h 8 [w 0 0 h 0 0] { /y y 1 add def row 0 y 255 and put row } false 3 colorimage showpage\n";
  return file;
}

fs::path corpus_file(const std::string& name) { return bench::page_file_corpus_program(work_folder(), name); }
std::string q5_command(const fs::path& file) { return bench::q5_page_file_command(work_folder(), file); }
std::string gs_command(const fs::path& file) { return bench::gs_ps2write_command(work_folder(), file); }

// The image sizes by their millions of pixels (tenths).
fs::path sized_image(std::int64_t tenths) {
  switch (tenths) {
    case 2: return image_file(500, 400);
    case 20: return image_file(1600, 1250);
    default: return image_file(5000, 4000);
  }
}

void BM_Q5ImagePageFile(benchmark::State& state) { bench::run_timed(state, q5_command(sized_image(state.range(0)))); }
void BM_GhostscriptImagePs2write(benchmark::State& state) {
  bench::run_timed(state, gs_command(sized_image(state.range(0))));
}

}  // namespace

BENCHMARK(BM_Q5ImagePageFile)->Arg(2)->Arg(20)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GhostscriptImagePs2write)
    ->Arg(2)
    ->Arg(20)
    ->Arg(200)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  const bool corpus = !q5::testing::corpus_ps_folder().empty();
  if (corpus) {
    const fs::path file = corpus_file("ridt91.eps");
    benchmark::RegisterBenchmark("BM_Q5ImagePageFile/ridt91",
                                 [file](benchmark::State& s) { bench::run_timed(s, q5_command(file)); })
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_GhostscriptImagePs2write/ridt91",
                                 [file](benchmark::State& s) { bench::run_timed(s, gs_command(file)); })
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_real_ratios("%-40s q5 /ps=big over gs ps2write (tenths of megapixels)", "BM_Q5ImagePageFile",
                             "BM_GhostscriptImagePs2write",
                             {"2/iterations:1/manual_time", "20/iterations:1/manual_time",
                              "200/iterations:1/manual_time"});
  if (corpus)
    reporter.print_real_ratios("%-40s q5 /ps=big over gs ps2write", "BM_Q5ImagePageFile", "BM_GhostscriptImagePs2write",
                               {"ridt91/iterations:1/manual_time"});
  return 0;
}
