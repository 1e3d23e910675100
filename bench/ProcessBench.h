// The pieces of benchmarks that time whole processes (our command-line
// tools against reference tools): a private work folder for their files
// and a command timed once per iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/TempFolder.h"

namespace bench {

// A folder of its own under the process's private temporary folder, made
// on first use (removed with that folder when the benchmark ends).
inline std::filesystem::path work_folder(const std::string& name) {
  std::filesystem::path d = platform::PrivateTempFolder() / name;
  std::filesystem::create_directories(d);
  return d;
}

// Wall-clock time of the shell command per iteration; a failing command
// ends the benchmark with an error naming it.
inline void run_timed(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

}  // namespace bench
