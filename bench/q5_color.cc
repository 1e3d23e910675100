// setcolor in an Indexed space with a procedure lookup and in a Separation
// space with a tint transform, each read back with currentrgbcolor, against
// Ghostscript running the same loops in one run (its own start-up
// excluded); the sizes grow tenfold and the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/Q5GraphicsBench.h"

namespace {

// The space is set before the loop; the loop count is put in front.
const char* const kSpaces[] = {
    "[/Indexed /DeviceRGB 255 {255 div dup 0.5 mul 1 index 0.25 mul}] setcolorspace ",
    "[/Separation /Spot /DeviceCMYK {dup 0.5 mul 0 0.1 4 -1 roll}] setcolorspace ",
};
const char* const kLoops[] = {
    "{ 7 setcolor currentrgbcolor pop pop pop } repeat",
    "{ 0.3 setcolor currentrgbcolor pop pop pop } repeat",
};

std::string program(int loop, std::int64_t n) { return kSpaces[loop] + std::to_string(n) + " " + kLoops[loop]; }

void BM_Ours(benchmark::State& state, int loop) { bench::time_ours(state, program(loop, state.range(0))); }
void BM_Ghostscript(benchmark::State& state, int loop) {
  bench::time_ghostscript(state, program(loop, state.range(0)));
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK_CAPTURE(BM_Ours, indexed_procedure, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Ghostscript, indexed_procedure, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Ours, separation, 1)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Ghostscript, separation, 1)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::print_ratios(reporter, {"indexed_procedure", "separation"}, {"10000", "100000", "1000000"},
                      "iterations:3/manual_time");
  benchmark::Shutdown();
  return 0;
}
