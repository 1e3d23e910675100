// The pieces of the graphics benchmarks: a fresh interpreter with the
// graphics state and the null device current, a program timed on it, the
// same program timed inside one Ghostscript run (its own start-up
// excluded), and the table of ratios printed after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "common/Numbers.h"
#include "q5/core/language/Arithmetic.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Save.h"
#include "q5/devices/page/NullDevice.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace bench {

// A fresh interpreter with the graphics operators on the null device;
// `more` registers a benchmark's own operators (the font operators) on the
// first call.
inline void start_graphics_interpreter(void (*more)() = nullptr) {
  static bool registered = [&] {
    q5::register_core_operators();
    q5::register_general_operators();
    q5::register_arithmetic_operators();
    q5::register_save();
    q5::register_collector();
    q5::register_graphics_state();
    if (more) more();
    q5::register_null_device();
    return true;
  }();
  (void)registered;
  q5::build_fresh_interpreter();
  q5::geometry_reset();
  q5::gstate.outdev = &q5::null_device();
  q5::graphics_init();
}

// Milliseconds Ghostscript takes for the program inside one run; negative
// when Ghostscript is missing or the program failed.
inline double ghostscript_ms(const std::string& text) {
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

// The program as an executable string in VM. Make one for every run: once
// a run ends nothing in VM holds the string, and a collection frees it.
inline q5::OBJ program_text(const std::string& program) {
  q5::OBJ text = q5::make_string_from_bytes(program.data(), program.size());
  text.set_exec(true);
  return text;
}

// Times the program on a fresh graphics interpreter; it must leave an empty
// operand stack.
inline void time_ours(benchmark::State& state, const std::string& program) {
  start_graphics_interpreter();
  for (auto _ : state) {
    const q5::OBJ text = program_text(program);
    auto t0 = std::chrono::steady_clock::now();
    const int status = q5::run_framed([&] { q5::interpret(text); });
    if (status != 0 || q5::op_count() != 0) {
      state.SkipWithError(("the program failed: status " + std::to_string(status) + ", " +
                           std::to_string(q5::op_count()) + " operands left")
                              .c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    q5::op_clear();
  }
}

inline void time_ghostscript(benchmark::State& state, const std::string& program) {
  for (auto _ : state) {
    double ms = ghostscript_ms(program);
    if (ms < 0) {
      state.SkipWithError("Ghostscript is missing (install the Debian package ghostscript) or failed");
      break;
    }
    state.SetIterationTime(ms / 1000.0);
  }
}

// After RunSpecifiedBenchmarks: ours over Ghostscript's time per case and
// size, for runs named BM_Ours/<case>/<n>/... and BM_Ghostscript/<case>/<n>/...
inline void print_ratios(RatioReporter& reporter, const std::vector<std::string>& cases,
                         const std::vector<std::string>& sizes, const std::string& suffix) {
  for (const std::string& c : cases)
    for (const std::string& n : sizes) {
      std::string tail = c + "/" + n + "/" + suffix;
      std::string ours = "BM_Ours/" + tail, theirs = "BM_Ghostscript/" + tail;
      if (reporter.real_times.count(ours) && reporter.real_times.count(theirs) && reporter.real_times[ours] > 0 &&
          reporter.real_times[theirs] > 0)
        std::printf("%-28s n=%-8s %.2fx the time of Ghostscript\n", c.c_str(), n.c_str(),
                    reporter.real_times[ours] / reporter.real_times[theirs]);
    }
}

}  // namespace bench
