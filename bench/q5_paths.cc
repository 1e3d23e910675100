// Flattening curves under a 2540 dpi matrix, and the outline of a dashed
// polyline with round joins, against Ghostscript running the same programs
// in one run (its own start-up excluded). The sizes grow tenfold; the
// ratios are printed at the end. The paths go round in a small area, so
// that no coordinate leaves any device's range.
#include "bench/Q5GraphicsBench.h"

namespace {

const char* const kSetup = "[35.27777 0 0 35.27777 0 0] setmatrix newpath 0 0 moveto ";

// n curves (two per turn), then flattenpath.
std::string flatten_program(std::int64_t n) {
  return std::string(kSetup) + std::to_string(n / 2) +
         " { 10 20 30 -20 40 0 rcurveto -10 -20 -30 20 -40 0 rcurveto } repeat flattenpath newpath";
}

// n segments (four per turn round a square), dashed, round joins.
std::string stroke_program(std::int64_t n) {
  return "1 setlinejoin 2 setlinewidth [6 4] 0 setdash " + std::string(kSetup) + std::to_string(n / 4) +
         " { 10 0 rlineto 0 10 rlineto -10 0 rlineto 0 -10 rlineto } repeat strokepath newpath";
}

// An error leaves a mark on the stack, which fails the run.
std::string program(int which, std::int64_t n) {
  return "{ " + (which == 0 ? flatten_program(n) : stroke_program(n)) + " } stopped { (failed) } if";
}

void BM_Ours(benchmark::State& state, int which) { bench::time_ours(state, program(which, state.range(0))); }
void BM_Ghostscript(benchmark::State& state, int which) {
  bench::time_ghostscript(state, program(which, state.range(0)));
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK_CAPTURE(BM_Ours, flattenpath, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Ghostscript, flattenpath, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Ours, dashed_strokepath, 1)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Ghostscript, dashed_strokepath, 1)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::print_ratios(reporter, {"flattenpath", "dashed_strokepath"}, {"1000", "10000", "100000"},
                      "iterations:3/manual_time");
  benchmark::Shutdown();
  return 0;
}
