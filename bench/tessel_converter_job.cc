// A program of 1, 10 and 100 pages converted through CConverterJob (preset,
// shared block, parameter file, channel, reports relayed) against q5
// started bare on the same file and waited for. The difference is the
// runner's own cost per run and per page report.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/RatioReporter.h"
#include "platform/ChildProcess.h"
#include "platform/TempFolder.h"
#include "tessel/output/ConverterJob.h"

namespace {

namespace fs = std::filesystem;
using tessel::output::ConverterEvents;
using tessel::output::CConverterJob;
using tessel::output::ConverterStart;

// Made once, on first use. The XDG variables are set before any converter starts, so each child
// process inherits the private config and data folders.
const fs::path& Folder() {
  static const fs::path folder = [] {
    fs::path f = platform::PrivateTempFolder() / "bench";
    fs::create_directories(f / "in");
    // q5's settings and the user's scripts and presets stay out of the way.
    setenv("XDG_CONFIG_HOME", (f / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (f / "data").c_str(), 1);
    return f;
  }();
  return folder;
}

// Each page is a single stroked line followed by showpage. A file left by an earlier run is reused
// as it is.
std::string Program(long pages) {
  const fs::path path = Folder() / "in" / ("pages" + std::to_string(pages) + ".ps");
  if (!fs::exists(path)) {
    std::ofstream out(path);
    for (long i = 0; i < pages; ++i) out << "0 0 moveto 100 100 lineto stroke showpage\n";
  }
  return path.string();
}

// Overrides nothing, so every report is handled by the base ConverterEvents.
struct Quiet : ConverterEvents {};

void BM_Runner(benchmark::State& state) {
  const std::string input = Program(state.range(0));
  for (auto _ : state) {
    CConverterJob job;
    ConverterStart start;
    start.input = input;
    start.postScriptMode = true;
    start.quiet = true;
    start.converter = Q5_BINARY;
    // If the job fails to start, the error is recorded and the loop stops, since later iterations
    // would fail the same way.
    if (!job.Start(start)) {
      state.SkipWithError(job.LastError().c_str());
      break;
    }
    Quiet events;
    if (!job.Run(events).Succeeded()) state.SkipWithError("the run failed");
  }
}

void BM_BareQ5(benchmark::State& state) {
  const std::string input = Program(state.range(0));
  // The bare run is given an output path inside the private folder.
  const std::string out = "/o=" + (Folder() / "in" / "x.x").string();
  for (auto _ : state) {
    platform::ChildOptions options;
    options.program = Q5_BINARY;
    options.arguments = {"/silent", "/colorseparation", "/r=2540", "/ps", "/start=1", out, "/qa", input};
    platform::ChildProcess q5(options);
    if (!q5.Wait().Succeeded()) state.SkipWithError("the run failed");
  }
}

// Real time is measured because most of the work happens in the child process, which this
// process's CPU time does not include.
BENCHMARK(BM_Runner)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareQ5)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Keys have the form "name/arg/real_time". A ratio is printed only when both runs for that page
  // count are present, such as when a filter ran only one of them.
  auto& t = reporter.real_times;
  for (const char* n : {"1", "10", "100"}) {
    const std::string s(n);
    if (t.count("BM_Runner/" + s + "/real_time") && t.count("BM_BareQ5/" + s + "/real_time"))
      std::printf("a %3s-page program through the runner against bare q5: %5.2fx\n", n,
                  t["BM_Runner/" + s + "/real_time"] / t["BM_BareQ5/" + s + "/real_time"]);
  }
  benchmark::Shutdown();
  return 0;
}
