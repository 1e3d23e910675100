// The program's start up to its shown main window (settings, catalog,
// units, off-screen picture, the window with its bars and panes, the pane
// layout) and its end, against building and showing a bare QMainWindow;
// over settings stores holding 10, 100 and 1000 other values, which the
// start reads. Prints the time ratios at the end. Runs on the offscreen
// platform in a private XDG folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <cstdlib>
#include <string>

#include "bench/GuiBenchMain.h"
#include "platform/SettingsStore.h"
#include "platform/TempFolder.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"

namespace {

constexpr const char* kKey = "Software\\Nordquill\\Tessel";

// A store file of `count` values besides the program's own.
void FillStore(int count) {
  const auto folder = platform::PrivateTempFolder() / ("start-" + std::to_string(count));
  std::filesystem::remove_all(folder);
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  tessel::ResetSettings();
  platform::SettingsStore store(platform::SettingsStore::DefaultFile());
  store.Change(kKey, [&](platform::SettingsStore::Values& values) {
    for (int i = 0; i < count; ++i) values["Value" + std::to_string(i)] = std::string(40, 'x');
    return true;
  });
}

void Start_Tessel(benchmark::State& state) {
  FillStore(int(state.range(0)));
  for (auto _ : state) {
    tessel::ResetSettings();
    tessel::CTesselApp app;
    app.InitInstance();
    QApplication::processEvents();
    benchmark::DoNotOptimize(app.MainFrame()->isVisible());
  }
  tessel::ResetSettings();
  tessel::TextCatalog::Instance().Reset();
}

void Start_BareWindow(benchmark::State& state) {
  FillStore(int(state.range(0)));
  for (auto _ : state) {
    QMainWindow window;
    window.resize(960, 720);
    window.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(window.isVisible());
  }
}

BENCHMARK(Start_Tessel)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Start_BareWindow)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunGuiBenchmarks(argc, argv, [](bench::RatioReporter& reporter) {
    reporter.print_real_ratios("start to the shown window / bare window, %5s stored values", "Start_Tessel",
                               "Start_BareWindow", {"10", "100", "1000"});
  });
}
