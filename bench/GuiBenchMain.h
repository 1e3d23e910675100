// The main of a benchmark of windows and widgets: the offscreen platform
// unless another is asked for, the program's GUI application, every run,
// then the ratios that `printRatios` takes from the reporter.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QtGlobal>
#include <functional>

#include "bench/RatioReporter.h"
#include "platform/qt/GuiApplication.h"

namespace bench {

inline int RunGuiBenchmarks(int argc, char** argv, const std::function<void(RatioReporter&)>& printRatios) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const auto app = platform::CreateGuiApplication(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
