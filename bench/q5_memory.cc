// Growth of the interpreter's memory machinery: keeping 2,000 to 16,000
// strings of 64 KB alive (each allocation counts towards a collection, so
// this measures how the collections scale with what is kept) against
// Ghostscript doing the same, and adding distinct names to the name table,
// 10,000 to 1,000,000 of them. Both must grow in step with their input.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench/RatioReporter.h"
#include "q5/core/language/Arithmetic.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/Save.h"
#include "q5/core/vm/Vm.h"

namespace {

using namespace q5;

void ensure_registered() {
  static bool done = [] {
    register_core_operators();
    register_general_operators();
    register_arithmetic_operators();
    register_collector();
    register_save();
    return true;
  }();
  (void)done;
}

std::string keep_strings_program(long count) {
  return "/keep " + std::to_string(count) + " array def 0 1 " + std::to_string(count - 1) +
         " { keep exch 65535 string put } for";
}

int run_text(const std::string& program) {
  OBJ text = make_string_from_bytes(program.data(), program.size());
  text.set_exec(true);
  return run_framed([&] { interpret(text); });
}

void BM_KeepStrings_Q5(benchmark::State& state) {
  ensure_registered();
  const std::string program = keep_strings_program(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    build_fresh_interpreter();
    state.ResumeTiming();
    if (run_text(program) != 0) state.SkipWithError("the program failed");
  }
  build_fresh_interpreter();  // the memory goes back before the next size (after the timed loop)
}
BENCHMARK(BM_KeepStrings_Q5)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Ghostscript's whole run of the same program, less its start-up.
double ghostscript_seconds(const std::string& program) {
  auto timed = [](const std::string& command) {
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(command.c_str());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return rc == 0 ? s : -1.0;
  };
  double start = timed("gs -q -dNODISPLAY -dBATCH -c quit >/dev/null 2>&1");
  double run = timed("gs -q -dNODISPLAY -dBATCH -c '" + program + "' >/dev/null 2>&1");
  return start < 0 || run < 0 ? -1 : std::max(run - start, 1e-6);
}

void BM_KeepStrings_Ghostscript(benchmark::State& state) {
  const std::string program = keep_strings_program(state.range(0));
  for (auto _ : state) {
    double s = ghostscript_seconds(program);
    if (s < 0) {
      state.SkipWithError("Ghostscript is missing: install the Debian package ghostscript");
      return;
    }
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_KeepStrings_Ghostscript)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

// Distinct names added to the table (and found again once each).
void BM_DistinctNames(benchmark::State& state) {
  ensure_registered();
  const long count = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    build_fresh_interpreter();
    state.ResumeTiming();
    char text[32];
    for (long i = 0; i < count; ++i) {
      int n = std::snprintf(text, sizeof text, "name%ld", i);
      name_lookup_or_add(text, static_cast<std::size_t>(n));
    }
    for (long i = 0; i < count; ++i) {
      int n = std::snprintf(text, sizeof text, "name%ld", i);
      benchmark::DoNotOptimize(name_find(text, static_cast<std::size_t>(n)));
    }
  }
  state.counters["ns_per_name"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  build_fresh_interpreter();
}
BENCHMARK(BM_DistinctNames)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (long n = 2000; n <= 16000; n *= 2) {
    const std::string ours = "BM_KeepStrings_Q5/" + std::to_string(n) + "/iterations:1";
    const std::string theirs = "BM_KeepStrings_Ghostscript/" + std::to_string(n) + "/iterations:1/manual_time";
    if (reporter.real_times.count(ours) && reporter.real_times.count(theirs))
      std::printf("%6ld live strings of 64 KB: %.2fx Ghostscript's time\n", n,
                  reporter.real_times[ours] / reporter.real_times[theirs]);
  }
  benchmark::Shutdown();
  return 0;
}
