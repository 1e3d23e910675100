// PostScript page files: q5 "/ps=big" against Ghostscript's ps2write on the
// same program (each a process of its own, so wall-clock times), for pages
// of 1,000, 10,000 and 100,000 coloured rectangles and strokes, and for
// tiger.eps and vasarely.ps when the corpus is there. Prints the ratios.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/PageFileBench.h"
#include "bench/ProcessBench.h"
#include "bench/RatioReporter.h"

namespace {

namespace fs = std::filesystem;

// The folder name is handed to bench::work_folder, and the generated pages, the corpus copies and
// both tools' commands all use the folder it returns, so later runs find the files already
// written.
fs::path work_folder() { return bench::work_folder("pswriter-bench"); }

// A page of n marks: rectangles in changing RGB colours and short strokes.
fs::path marks_file(int n) {
  const fs::path file = work_folder() / ("marks" + std::to_string(n) + ".ps");
  // An existing file is returned unchecked, so after changing the program text below the old marks
  // files must be deleted or they are still timed.
  if (fs::exists(file)) return file;
  std::ofstream out(file);
  // Colours repeat with periods 7, 11 and 13 and square positions with 37 and 53: i = 100 gives
  // setrgbcolor 2/7 1/11 9/13 and a square at (26*15+20, 47*14+20) = (410, 678). Only even i add a
  // stroke, so n = 1000 gives 1000 squares and 500 strokes.
  out << "/n " << n << " def 0 1 n 1 sub { /i exch def\n"
      << " i 7 mod 7 div i 11 mod 11 div i 13 mod 13 div setrgbcolor\n"
      << " i 37 mod 15 mul 20 add i 53 mod 14 mul 20 add 9 9 rectfill\n"
      << " i 2 mod 0 eq { i 41 mod 14 mul 20 add i 47 mod 16 mul 20 add moveto 12 7 rlineto stroke } if\n"
      << "} for showpage\n";
  return file;
}

fs::path corpus_file(const std::string& name) { return bench::page_file_corpus_program(work_folder(), name); }
std::string q5_command(const fs::path& file) { return bench::q5_page_file_command(work_folder(), file); }
std::string gs_command(const fs::path& file) { return bench::gs_ps2write_command(work_folder(), file); }

// Both tools get the same n and so the same file, which is what makes the printed ratio a
// like-for-like comparison.
void BM_Q5PageFile(benchmark::State& state) {
  bench::run_timed(state, q5_command(marks_file(static_cast<int>(state.range(0)))));
}
void BM_GhostscriptPs2write(benchmark::State& state) {
  bench::run_timed(state, gs_command(marks_file(static_cast<int>(state.range(0)))));
}

}  // namespace

// Each size is one process run per tool; with UseManualTime the reported time is the one run_timed
// sets.
BENCHMARK(BM_Q5PageFile)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GhostscriptPs2write)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  const bool corpus = !q5::testing::corpus_ps_folder().empty();
  if (corpus) {
    for (const char* name : {"tiger.eps", "vasarely.ps"}) {
      // The stem is the name up to the first dot, "tiger.eps" giving "tiger", and it must match
      // the suffixes passed to the second print_real_ratios call.
      const std::string stem = std::string(name).substr(0, std::string(name).find('.'));
      const fs::path file = corpus_file(name);
      benchmark::RegisterBenchmark(("BM_Q5PageFile/" + stem).c_str(),
                                   [file](benchmark::State& s) { bench::run_timed(s, q5_command(file)); })
          ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_GhostscriptPs2write/" + stem).c_str(),
                                   [file](benchmark::State& s) { bench::run_timed(s, gs_command(file)); })
          ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
  }
  // The corpus runs are registered above, before RunSpecifiedBenchmarks, so they are run and
  // reported together with the generated pages.
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The suffix "/iterations:1/manual_time" is how the library names runs with Iterations(1) and
  // UseManualTime, so these keys must change if either setting above does.
  reporter.print_real_ratios("%-40s q5 /ps=big over gs ps2write", "BM_Q5PageFile", "BM_GhostscriptPs2write",
                             {"1000/iterations:1/manual_time", "10000/iterations:1/manual_time",
                              "100000/iterations:1/manual_time"});
  if (corpus)
    reporter.print_real_ratios("%-40s q5 /ps=big over gs ps2write", "BM_Q5PageFile", "BM_GhostscriptPs2write",
                               {"tiger/iterations:1/manual_time", "vasarely/iterations:1/manual_time"});
  return 0;
}
