// The placer bar's refresh (the selection summary, then the read-outs of
// the Positioning fields, the size controls and the status pane written
// into real widgets) against the selection summary alone, with 200, 2000
// and 20000 selected elements on a document in the program's main window;
// prints the time ratios at the end. Runs on the offscreen platform with
// the program's settings in a folder of its own.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/RatioReporter.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/frame/ChildFrame.h"
#include "tessel/app/frame/DocumentWindows.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/PlacerBar.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/app/tests/FakePanes.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/tests/TestElement.h"

namespace {

tessel::CTesselApp* app = nullptr;

// A new document whose current layout holds n selected elements in rows.
tessel::CPageLayoutSet& SelectedElements(int n) {
  app->MainFrame()->Registry().Execute(tessel::cmd::kNewManualJob);
  tessel::CPageLayoutSet& set = app->Documents()->ActiveFrame()->Document().GetLayoutSet();
  tessel::CPageLayout* layout = set.GetCurrentLayout();
  for (int i = 0; i < n; ++i) {
    auto* e = new tessel::TestElement(i + 1, (i % 100) * 12.0, (i / 100) * 12.0, 10, 10);
    e->hasSizeType = e->scalable = e->croppable = 1;
    layout->InsertElement(tessel::ElementRef(e), false, -1);
    set.SetElementSelected(i + 1, 1);
  }
  return set;
}

void UpdatePlacerBar(benchmark::State& state) {
  tessel::CPageLayoutSet& set = SelectedElements(int(state.range(0)));
  tessel::CMainFrame& frame = *app->MainFrame();
  for (auto _ : state) {
    set.UpdateSelection();
    frame.Placer().UpdatePlacerBar();
  }
}

void UpdateSelection(benchmark::State& state) {
  tessel::CPageLayoutSet& set = SelectedElements(int(state.range(0)));
  for (auto _ : state) {
    set.UpdateSelection();
    benchmark::DoNotOptimize(set.Selection().count);
  }
}

BENCHMARK(UpdatePlacerBar)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateSelection)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  char folder[] = "/tmp/tessel-placer-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("XDG_CONFIG_HOME", folder, 1);
  int status = 0;
  {
    const auto qt = platform::CreateGuiApplication(argc, argv);
    platform::DefaultAnswerDialogRunner unattended;
    platform::InstallDialogRunner(&unattended);
    std::vector<std::string> calls;
    tessel::StartOptions options;
    options.catalogFile = std::filesystem::path(folder) / "tessel.str";
    options.makePanes = [&calls] { return std::make_unique<tessel::test::RecordingPanes>(calls); };
    auto started = std::make_unique<tessel::CTesselApp>(std::move(options));
    if (started->InitInstance()) {
      app = started.get();
      benchmark::Initialize(&argc, argv);
      bench::RatioReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      reporter.print_cpu_ratios("placer bar refresh / selection summary alone, %5s selected", "UpdatePlacerBar",
                                "UpdateSelection", {"200", "2000", "20000"});
      benchmark::Shutdown();
    } else {
      status = 1;
    }
    app = nullptr;
    started.reset();
    platform::InstallDialogRunner(nullptr);
  }
  std::filesystem::remove_all(folder);
  return status;
}
