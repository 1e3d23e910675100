// What the pane benchmarks share: the program's start with its real panes
// (PaneProgram.h) and a benchmark main on the offscreen platform that
// prints the ratio of the run through a pane to the same operations
// executed directly.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "bench/PaneProgram.h"
#include "bench/RatioReporter.h"
#include "platform/TempFolder.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/imposition/ImpositionJob.h"

namespace bench {

// One printed ratio: `ours` over `reference` at each size.
struct RatioLine {
  const char* label;
  const char* ours;
  const char* reference;
  std::vector<const char*> sizes;
};

// Runs the benchmarks on the offscreen platform in a private XDG folder
// named `folder`, then prints the real-time ratios of each line.
inline int RunPaneBenchmarks(int argc, char** argv, const char* folder, std::initializer_list<RatioLine> lines) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  setenv("XDG_CONFIG_HOME", (platform::PrivateTempFolder() / folder).c_str(), 1);
  const auto app = platform::CreateGuiApplication(argc, argv);
  tessel::RegisterImpositionEngine();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const RatioLine& line : lines)
    for (const char* size : line.sizes) reporter.print_real_ratios(line.label, line.ours, line.reference, {size});
  benchmark::Shutdown();
  return 0;
}

// One ratio: `throughPane` to `direct` at 100 and 1000 steps after `label`.
inline int RunPaneBenchmarks(int argc, char** argv, const char* folder, const char* label, const char* throughPane,
                             const char* direct) {
  return RunPaneBenchmarks(argc, argv, folder, {{label, throughPane, direct, {"100", "1000"}}});
}

}  // namespace bench
