// setcolor in an Indexed space with a procedure lookup and in a Separation
// space with a tint transform, each read back with currentrgbcolor, against
// Ghostscript running the same loops in one run (its own start-up
// excluded); the sizes grow tenfold and the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/RatioReporter.h"
#include "common/Numbers.h"
#include "q5/core/Arithmetic.h"
#include "q5/core/Collector.h"
#include "q5/core/Errors.h"
#include "q5/core/Exec.h"
#include "q5/core/GeneralOps.h"
#include "q5/core/OpStack.h"
#include "q5/core/Operators.h"
#include "q5/core/Save.h"
#include "q5/devices/NullDevice.h"
#include "q5/graphics/GState.h"
#include "q5/graphics/PageGeometry.h"

namespace {

using namespace q5;

// The space is set before the loop; the loop count is put in front.
const char* const kSpaces[] = {
    "[/Indexed /DeviceRGB 255 {255 div dup 0.5 mul 1 index 0.25 mul}] setcolorspace ",
    "[/Separation /Spot /DeviceCMYK {dup 0.5 mul 0 0.1 4 -1 roll}] setcolorspace ",
};
const char* const kLoops[] = {
    "{ 7 setcolor currentrgbcolor pop pop pop } repeat",
    "{ 0.3 setcolor currentrgbcolor pop pop pop } repeat",
};
const char* const kNames[] = {"indexed_procedure", "separation"};

void start_interpreter() {
  static bool registered = [] {
    register_core_operators();
    register_general_operators();
    register_arithmetic_operators();
    register_save();
    register_collector();
    register_graphics_state();
    register_null_device();
    return true;
  }();
  (void)registered;
  build_fresh_interpreter();
  geometry_reset();
  gstate.outdev = &null_device();
  graphics_init();
}

std::string program(int loop, std::int64_t n) { return kSpaces[loop] + std::to_string(n) + " " + kLoops[loop]; }

// Milliseconds Ghostscript takes for the program inside one run; negative
// when Ghostscript is missing.
double ghostscript_ms(const std::string& text) {
  std::string command = "gs -q -dNODISPLAY -dBATCH -dNOPAUSE -c 'realtime " + text + " realtime exch sub =' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char line[64] = {0};
  bool got = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  if (!got) return -1;
  std::string s(line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  auto ms = common::ParseInt64(s);
  return ms ? static_cast<double>(*ms) : -1;
}

void BM_Ours(benchmark::State& state, int loop) {
  start_interpreter();
  std::string text_ = program(loop, state.range(0));
  OBJ text = make_string_from_bytes(text_.data(), text_.size());
  text.set_exec(true);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (run_framed([&] { interpret(text); }) != 0 || op_count() != 0) state.SkipWithError("the loop failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    op_clear();
  }
}

void BM_Ghostscript(benchmark::State& state, int loop) {
  std::string text = program(loop, state.range(0));
  for (auto _ : state) {
    double ms = ghostscript_ms(text);
    if (ms < 0) {
      state.SkipWithError("Ghostscript is missing: install the Debian package ghostscript");
      break;
    }
    state.SetIterationTime(ms / 1000.0);
  }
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
  for (const char* loop : kNames) {
    for (const char* n : {"10000", "100000", "1000000"}) {
      std::string suffix = std::string(loop) + "/" + n + "/iterations:3/manual_time";
      std::string ours = "BM_Ours/" + suffix, theirs = "BM_Ghostscript/" + suffix;
      if (reporter.real_times.count(ours) && reporter.real_times.count(theirs) && reporter.real_times[theirs] > 0)
        std::printf("%-28s n=%-8s %.2fx the time of Ghostscript\n", loop, n,
                    reporter.real_times[ours] / reporter.real_times[theirs]);
    }
  }
  benchmark::Shutdown();
  return 0;
}
