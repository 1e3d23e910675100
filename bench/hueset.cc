// COLOR_cmyk2rgb in pixels per second, next to a plain copy of the same
// input bytes (the counter copy_ratio: conversion time over copy time), and
// the slowest name lookup: a name that fits the prefix and suffix of several
// books, so every element of them is tried, and still matches nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "hueset/Hueset.h"

namespace {

constexpr int kPixels = 1 << 20;

const std::vector<unsigned char>& Pixels() {
  static const std::vector<unsigned char> cmyk = [] {
    std::mt19937 rng(7);
    std::vector<unsigned char> v(4 * kPixels);
    for (auto& b : v) b = static_cast<unsigned char>(rng());
    return v;
  }();
  return cmyk;
}

double SecondsPerCopy(const std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
  auto start = std::chrono::steady_clock::now();
  constexpr int kRounds = 20;
  for (int i = 0; i < kRounds; ++i) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

void BM_Cmyk2Rgb(benchmark::State& state) {
  const auto& cmyk = Pixels();
  std::vector<unsigned char> rgb(3 * kPixels), copy(cmyk.size());
  double copySeconds = SecondsPerCopy(cmyk, copy);
  for (auto _ : state) {
    COLOR_cmyk2rgb(cmyk.data(), rgb.data(), kPixels);
    benchmark::DoNotOptimize(rgb.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
  state.counters["Mpixel/s"] = benchmark::Counter(state.iterations() * kPixels / 1e6, benchmark::Counter::kIsRate);
  state.counters["copy_ratio"] = benchmark::Counter(
      state.iterations() * copySeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Cmyk2Rgb)->Unit(benchmark::kMillisecond);

void BM_CopySameBytes(benchmark::State& state) {
  const auto& cmyk = Pixels();
  std::vector<unsigned char> copy(cmyk.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), cmyk.data(), cmyk.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_CopySameBytes)->Unit(benchmark::kMillisecond);

void BM_NameMatchingNothing(benchmark::State& state) {
  // Fits "PANTONE " with " CVC", " C", " CVU" and " CV" (books 2 and 3) and
  // "PANTONE " with " CVS" (book 1), holds no process word, and names no colour.
  const char* name = "PANTONE 99999-zz CVS CVC CVU CV C";
  for (auto _ : state) benchmark::DoNotOptimize(COLOR_GetColorCMYK(name, nullptr, nullptr, nullptr, nullptr));
}
BENCHMARK(BM_NameMatchingNothing)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
