// Halftone cells and CIE colour. A spot cell of n pixels built by setscreen
// against the same spot function run n times in a PostScript loop (the cost
// of sampling is the procedure calls; ranking and doubling must not
// dominate), cells growing tenfold to nearly 10^6 pixels. Then the compiled
// CIE tables against the floating-point pipeline, per pixel. The ratios are
// printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "bench/Q5GraphicsBench.h"
#include "q5/graphics/color/CieColor.h"
#include "q5/graphics/color/CieCompiled.h"

namespace {

// The spot function computes 1 - (x*x + y*y) from the two coordinates it receives.
const char* const kSpot = "{dup mul exch dup mul add 1 exch sub}";

// The cell side for n pixels at the identity device resolution.
int side(std::int64_t n) { return static_cast<int>(std::lround(std::sqrt(double(n)))); }

void fresh_interpreter() {
  bench::start_graphics_interpreter();
  q5::resolution_matrix = q5::MATRIX{};
}

// The interpreter starts once, before the loop. The program text is built before t0, so only
// run_framed is timed, and the stack is cleared after the time is taken.
void run_timed(benchmark::State& state, const std::string& program) {
  fresh_interpreter();
  for (auto _ : state) {
    const q5::OBJ text = bench::program_text(program);
    auto t0 = std::chrono::steady_clock::now();
    const int status = q5::run_framed([&] { q5::interpret(text); });
    if (status != 0) {
      state.SkipWithError("the program failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    q5::op_clear();
  }
}

void BM_Cell(benchmark::State& state) {
  const int s = side(state.range(0));
  // std::to_string prints six decimals, so s = 316 gives the frequency "0.227848" at angle 0.
  run_timed(state, std::to_string(72.0 / s) + " 0 " + kSpot + " setscreen");
}
void BM_SpotLoop(benchmark::State& state) {
  const int s = side(state.range(0));
  // Each call gets the fixed point (0.25, -0.5) and yields 1 - (0.0625 + 0.25) = 0.6875, which pop
  // discards. s = 316 gives 99856 calls, the same count as the matching cell.
  run_timed(state, std::to_string(std::int64_t(s) * s) + " { 0.25 -0.5 " + kSpot + " exec pop } repeat");
}

// The colour space and the type 1 rendering dictionary go into the same graphics state, and both
// CIE benchmarks read from it.
const std::string kCieSetup =
    "[/CIEBasedABC 5 dict begin /WhitePoint [0.9642 1 0.8249] def /DecodeABC [{dup mul} dup dup] def "
    "/MatrixABC [0.4 0.2 0.02 0.35 0.7 0.1 0.2 0.1 0.7] def currentdict end] setcolorspace "
    "5 dict begin /ColorRenderingType 1 def /WhitePoint [0.9505 1 1.089] def "
    "/TransformPQR [{5 1 roll pop pop pop pop} dup dup] def "
    "/EncodeABC [{dup 0 lt {pop 0} {0.45 exp} ifelse} dup dup] def currentdict end setcolorrendering";

// The CIE space and rendering dictionary set up on a fresh interpreter.
bool cie_ready(benchmark::State& state) {
  fresh_interpreter();
  const q5::OBJ text = bench::program_text(kCieSetup);
  if (q5::run_framed([&] { q5::interpret(text); }) == 0) return true;
  // On failure the run is marked skipped, and the callers return before their timed loop.
  state.SkipWithError("the set-up failed");
  return false;
}

void BM_CieFloat(benchmark::State& state) {
  if (!cie_ready(state)) return;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    q5::run_framed([&] {
      for (std::int64_t i = 0; i < state.range(0); ++i) {
        // Bits 0-7, 8-15 and 16-23 of i become the three components: i = 70000 gives bytes 112, 17
        // and 1, that is 112/255, 17/255 and 1/255.
        const double v[3] = {(i & 255) / 255.0, ((i >> 8) & 255) / 255.0, ((i >> 16) & 255) / 255.0};
        q5::dcolor_set_values(q5::gstate.color, v);
        benchmark::DoNotOptimize(q5::cie_color_result(q5::gstate));
      }
    });
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}
void BM_CieCompiled(benchmark::State& state) {
  if (!cie_ready(state)) return;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    q5::run_framed([&] {
      // The set-up call is inside the timed span, so building the compiled tables is counted in
      // every iteration.
      q5::cie_render_setup(nullptr);
      std::uint8_t out[4];
      for (std::int64_t i = 0; i < state.range(0); ++i) {
        // The uint8_t conversions keep the same low bytes as the & 255 masks in BM_CieFloat, so
        // both paths see the same inputs for each i.
        const std::uint8_t in[3] = {std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16)};
        q5::cie_render_pixel(in, out);
        benchmark::DoNotOptimize(out);
      }
    });
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

void cells(benchmark::internal::Benchmark* b) {
  // 998001 is 999 squared, so the largest cell needs no rounding. Iterations(2) must match the
  // "/iterations:2" suffix that print_ratio builds.
  b->Arg(10000)->Arg(100000)->Arg(998001)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
}
void pixels(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
}

BENCHMARK(BM_Cell)->Apply(cells);
BENCHMARK(BM_SpotLoop)->Apply(cells);
BENCHMARK(BM_CieFloat)->Apply(pixels);
BENCHMARK(BM_CieCompiled)->Apply(pixels);

void print_ratio(bench::RatioReporter& r, const char* what, const std::string& ours, const std::string& anchor,
                 const char* n) {
  const std::string suffix = std::string("/") + n + "/iterations:2/manual_time";
  const double a = r.real_times[ours + suffix], b = r.real_times[anchor + suffix];
  // A ratio is printed only when both times are above zero; a value above 1 means the first-named
  // benchmark was slower.
  if (a > 0 && b > 0) std::printf("%-40s n=%-7s %.3fx\n", what, n, a / b);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* n : {"10000", "100000", "998001"})
    print_ratio(reporter, "spot cell over the spot loop", "BM_Cell", "BM_SpotLoop", n);
  for (const char* n : {"1000", "10000", "100000"})
    print_ratio(reporter, "compiled CIE over float CIE", "BM_CieCompiled", "BM_CieFloat", n);
  benchmark::Shutdown();
  return 0;
}
