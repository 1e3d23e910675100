// Writing printer's marks into a sheet page's content stream, against
// formatting the same numbers into a string alone: the marks' own cost
// over the number formatting they cannot avoid.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/RatioReporter.h"
#include "common/Numbers.h"
#include "tessel/model/CropMarkElement.h"
#include "tessel/model/SheetPageWriter.h"
#include "tessel/model/tests/RecordingSheetWriter.h"

namespace {

using namespace tessel;

// Each crop mark writes two widths, two tints and eight coordinates.
void BM_MarkContent(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    RecordingSheetWriter writer;
    writer.BeginPage(nullptr, 2000, 2000, 0, nullptr);
    for (int i = 0; i < n; ++i) {
      CCropMarkElement mark(nullptr, i, {.x = double(i % 500), .y = double(i % 700), .length = 5, .lineWidth = 0.1,
                                         .direction = LineDirection(i % 2)});
      mark.WritePdf(writer);
    }
    benchmark::DoNotOptimize(writer.ContentText().size());
  }
}

void BM_NumbersAlone(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      const double x = (i % 500) * kPointsPerMillimetre, y = 2000 - (i % 700) * kPointsPerMillimetre;
      const double numbers[12] = {0.425, 0, x, y, x + 14.173, y, 0.283, 1, x, y, x + 14.173, y};
      for (double v : numbers) (out += common::FormatFixed(v, 3)) += ' ';
    }
    benchmark::DoNotOptimize(out.size());
  }
}

BENCHMARK(BM_MarkContent)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NumbersAlone)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_cpu_ratios("%5s crop marks written, against formatting their numbers alone", "BM_MarkContent",
                            "BM_NumbersAlone", {"100", "1000", "10000"});
  benchmark::Shutdown();
  return 0;
}
