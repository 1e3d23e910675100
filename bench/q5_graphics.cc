// The graphics state's cheapest and commonest work, gsave/grestore and a
// colour set and read back, against Ghostscript running the same loops in
// one run (its own start-up excluded); the sizes grow tenfold and the
// ratios are printed at the end.
#include "bench/Q5GraphicsBench.h"

namespace {

using namespace q5;

const char* const kLoops[] = {
    "{ gsave grestore } repeat",
    "{ 0.3 0.5 0.7 sethsbcolor currentrgbcolor pop pop pop } repeat",
};

std::string program(int loop, std::int64_t n) { return std::to_string(n) + " " + kLoops[loop]; }

void BM_Ours(benchmark::State& state, int loop) { bench::time_ours(state, program(loop, state.range(0))); }
void BM_Ghostscript(benchmark::State& state, int loop) {
  bench::time_ghostscript(state, program(loop, state.range(0)));
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK_CAPTURE(BM_Ours, gsave_grestore, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Ghostscript, gsave_grestore, 0)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Ours, sethsbcolor_currentrgbcolor, 1)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Ghostscript, sethsbcolor_currentrgbcolor, 1)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::print_ratios(reporter, {"gsave_grestore", "sethsbcolor_currentrgbcolor"}, {"10000", "100000", "1000000"},
                      "iterations:3/manual_time");
  benchmark::Shutdown();
  return 0;
}
