// The locale-independent number formatter and parser against snprintf and
// strtod on the same values; prints the time ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "common/Numbers.h"

namespace {

// 4096 doubles, uniform in [-2000, 2000), from the fixed seed 1. Every run formats and parses the
// same values.
const std::vector<double>& Values() {
  static const std::vector<double> values = [] {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> dist(-2000.0, 2000.0);
    std::vector<double> v(4096);
    for (auto& x : v) x = dist(rng);
    return v;
  }();
  return values;
}

// The parse benchmarks read text made by `FormatShortest` from `Values()`, index for index, so the
// parsers get input in the formatter's own shape.
const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (double v : Values()) t.push_back(common::FormatShortest(v));
    return t;
  }();
  return texts;
}

void FormatFixed_Ours(benchmark::State& state) {
  size_t i = 0;
  // `i++ & 4095` equals `i % 4096` because 4096 is 2^12. It cycles through all the values without
  // a branch; for example, i = 4097 reads entry 1.
  for (auto _ : state) benchmark::DoNotOptimize(common::FormatFixed(Values()[i++ & 4095], 3));
}
void FormatFixed_Snprintf(benchmark::State& state) {
  size_t i = 0;
  char buf[64];
  for (auto _ : state) {
    // "%.3f" asks for the same 3 decimals as `FormatFixed(..., 3)`. Building a `std::string` from
    // the `n` written bytes makes both sides return a string, so both pay for it.
    int n = std::snprintf(buf, sizeof buf, "%.3f", Values()[i++ & 4095]);
    benchmark::DoNotOptimize(std::string(buf, static_cast<size_t>(n)));
  }
}
void FormatShortest_Ours(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(common::FormatShortest(Values()[i++ & 4095]));
}
void FormatShortest_Snprintf(benchmark::State& state) {
  size_t i = 0;
  char buf[64];
  for (auto _ : state) {
    // "%.17g" gives 17 significant digits, enough to read a double back exactly but not the
    // shortest such text. It is the reference that `FormatShortest` is measured against.
    int n = std::snprintf(buf, sizeof buf, "%.17g", Values()[i++ & 4095]);
    benchmark::DoNotOptimize(std::string(buf, static_cast<size_t>(n)));
  }
}
void Parse_Ours(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(common::ParseDouble(Texts()[i++ & 4095]));
}
void Parse_Strtod(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(std::strtod(Texts()[i++ & 4095].c_str(), nullptr));
}

BENCHMARK(FormatFixed_Ours);
BENCHMARK(FormatFixed_Snprintf);
BENCHMARK(FormatShortest_Ours);
BENCHMARK(FormatShortest_Snprintf);
BENCHMARK(Parse_Ours);
BENCHMARK(Parse_Strtod);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::pair<const char*, const char*> pairs[] = {{"FormatFixed_Ours", "FormatFixed_Snprintf"},
                                                       {"FormatShortest_Ours", "FormatShortest_Snprintf"},
                                                       {"Parse_Ours", "Parse_Strtod"}};
  // Benchmarks registered without arguments report under their bare function names, so those names
  // are the map keys. The `count` checks skip a pair when a filter left one side unrun. A ratio
  // above 1 means ours took more processor time.
  for (const auto& [ours, theirs] : pairs) {
    if (reporter.cpu_times.count(ours) && reporter.cpu_times.count(theirs))
      std::printf("%-22s %.2fx the time of %s\n", ours, reporter.cpu_times[ours] / reporter.cpu_times[theirs], theirs);
  }
  benchmark::Shutdown();
  return 0;
}
