// Loop steps per second of the execution loop, against Ghostscript running
// the same program in one run (the counter "vs_gs" is Ghostscript's time
// divided by ours: above 1 means faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/Numbers.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/OpStack.h"

namespace {

using namespace q5;

void op_pop_standin(OBJ*) {
  check_stack_count(1);
  op_pop(1);
}
const OPENTRY bench_ops[] = {{"pop", op_pop_standin}};

void ensure_registered() {
  static bool done = [] {
    register_core_operators();
    register_operators(OPDICT::system, bench_ops);
    return true;
  }();
  (void)done;
}

// Seconds Ghostscript takes for the program inside one run (its own
// start-up excluded); negative when Ghostscript is missing.
double ghostscript_seconds(const std::string& program) {
  std::string command = "gs -q -dNODISPLAY -dBATCH -dNOPAUSE -c 'usertime " + program +
                        " usertime exch sub =' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char line[64] = {0};
  bool got = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  if (!got) return -1;
  auto ms = common::ParseInt64(std::string(line, std::strlen(line) - (line[std::strlen(line) - 1] == '\n')));
  return ms ? *ms / 1000.0 : -1;
}

void run_program(benchmark::State& state, const std::string& program, double steps) {
  ensure_registered();
  build_fresh_interpreter();
  double seconds = 0;
  for (auto _ : state) {
    // A fresh string each run: once a run ends nothing in VM holds the
    // last one, and a collection frees it.
    OBJ text = make_string_from_bytes(program.data(), program.size());
    text.set_exec(true);
    auto t0 = std::chrono::steady_clock::now();
    run_framed([&] { interpret(text); });
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    op_clear();
  }
  state.counters["steps_per_s"] = benchmark::Counter(steps * state.iterations(), benchmark::Counter::kIsRate);
  double gs = ghostscript_seconds(program);
  if (gs > 0) state.counters["vs_gs"] = gs / (seconds / state.iterations());
}

// About four steps a round: the continuation, the control push, the
// procedure and pop.
void BM_ForPop(benchmark::State& state) { run_program(state, "0 1 10000000 {pop} for", 4e7); }
BENCHMARK(BM_ForPop)->Unit(benchmark::kMillisecond)->Iterations(3);

// A loop entered and left a million times: exit without an unwinding.
void BM_ExitLoop(benchmark::State& state) { run_program(state, "1000000 { { exit } loop } repeat", 4e6); }
BENCHMARK(BM_ExitLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
BENCHMARK_MAIN();
