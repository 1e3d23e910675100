// The change pairs of the Guidelines dialog: merging the stored and the
// edited ascending lists, against the standard library's symmetric
// difference of the same lists (which finds the same lines but not their
// sides), over lists of 1,000 and 10,000 lines with every tenth line moved.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "bench/RatioReporter.h"
#include "tessel/model/GuidelineEditor.h"

namespace {

struct Pair {
  std::vector<double> before, after;
};

Pair Lists(int count) {
  Pair p;
  for (int i = 0; i < count; ++i) {
    p.before.push_back(i * 2.0);
    p.after.push_back(i % 10 == 0 ? i * 2.0 + 1 : i * 2.0);
  }
  return p;
}

void Merge_Ours(benchmark::State& state) {
  const Pair p = Lists(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tessel::GuidelineChanges(p.before, p.after));
}

void Merge_SymmetricDifference(benchmark::State& state) {
  const Pair p = Lists(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<double> out;
    std::set_symmetric_difference(p.before.begin(), p.before.end(), p.after.begin(), p.after.end(),
                                  std::back_inserter(out));
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(Merge_Ours)->Arg(1000)->Arg(10000);
BENCHMARK(Merge_SymmetricDifference)->Arg(1000)->Arg(10000);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_cpu_ratios("guideline merge, %5s lines", "Merge_Ours", "Merge_SymmetricDifference",
                            {"1000", "10000"});
  benchmark::Shutdown();
  return 0;
}
