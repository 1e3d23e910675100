// What the pane benchmarks share: the program's start with its real panes
// (PaneProgram.h) and a benchmark main on the offscreen platform that
// prints the ratio of the run through a pane to the same operations
// executed directly.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "bench/PaneProgram.h"
#include "bench/RatioReporter.h"
#include "platform/TempFolder.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/imposition/ImpositionJob.h"

namespace bench {

// Runs the benchmarks on the offscreen platform in a private XDG folder
// named `folder`, then prints the real-time ratios of `throughPane` to
// `direct` at 100 and 1000 steps after `label`.
inline int RunPaneBenchmarks(int argc, char** argv, const char* folder, const char* label, const char* throughPane,
                             const char* direct) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  setenv("XDG_CONFIG_HOME", (platform::PrivateTempFolder() / folder).c_str(), 1);
  const auto app = platform::CreateGuiApplication(argc, argv);
  tessel::RegisterImpositionEngine();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_real_ratios(label, throughPane, direct, {"100", "1000"});
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
