// A unit edit's value shown and read back (SetValue then GetValue, through
// the widget's text, and the same through its text rules alone) against
// formatting and parsing the same numbers with the common number functions;
// prints the time ratios at the end. Runs on the offscreen platform unless
// another is asked for.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <random>
#include <vector>

#include "bench/GuiBenchMain.h"
#include "common/Numbers.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/model/MeasureUnits.h"

namespace {

const tessel::MeasureUnits kUnits(tessel::MeasureUnits::kDefaultText, 0);

std::vector<double> Values(std::size_t n) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> dist(0.0, 2000.0);
  std::vector<double> v(n);
  for (auto& x : v) x = dist(rng);
  return v;
}

void RoundTrip_UnitEdit(benchmark::State& state) {
  const auto values = Values(std::size_t(state.range(0)));
  tessel::UnitEdit edit;
  edit.Setup(0, 2000, 2, &kUnits);
  for (auto _ : state) {
    double sum = 0;
    for (double v : values) {
      edit.SetValue(v);
      sum += edit.GetValue(0);
    }
    benchmark::DoNotOptimize(sum);
  }
}

void RoundTrip_UnitText(benchmark::State& state) {
  const auto values = Values(std::size_t(state.range(0)));
  tessel::UnitText text;
  text.Setup(0, 2000, 2, &kUnits, 0);
  for (auto _ : state) {
    double sum = 0;
    for (double v : values) sum += text.Read(text.Show(v));
    benchmark::DoNotOptimize(sum);
  }
}

void RoundTrip_Numbers(benchmark::State& state) {
  const auto values = Values(std::size_t(state.range(0)));
  for (auto _ : state) {
    double sum = 0;
    for (double v : values) sum += *common::ParseDouble(common::FormatFixed(v, 2));
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(RoundTrip_UnitEdit)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(RoundTrip_UnitText)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(RoundTrip_Numbers)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunGuiBenchmarks(argc, argv, [](bench::RatioReporter& reporter) {
    reporter.print_cpu_ratios("unit edit / numbers, %6s round trips", "RoundTrip_UnitEdit", "RoundTrip_Numbers",
                              {"1000", "10000", "100000"});
    reporter.print_cpu_ratios("unit text / numbers, %6s round trips", "RoundTrip_UnitText", "RoundTrip_Numbers",
                              {"1000", "10000", "100000"});
  });
}
