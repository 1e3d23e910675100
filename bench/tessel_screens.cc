// The Screens pane's refresh after one screen's replacement changed: the
// rewrite of the "Change to" column in place against a rebuild of every
// row, for 10 and 100 work files of 8 screens each. Prints the time ratio
// per size. Runs on the offscreen platform in a private XDG folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "bench/GuiBenchMain.h"
#include "bench/PaneProgram.h"
#include "platform/TempFolder.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/frame/ChildFrameLink.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/panes/bars/FramePanes.h"
#include "tessel/panes/bars/ScreenBar.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace {

constexpr int kScreensPerFile = 8;

// The work files' folder: `count` one-page files, written once.
std::string WorkFilePath(int i) {
  return (platform::PrivateTempFolder() / ("screens-" + std::to_string(i) + ".pdf")).string();
}

void Refresh(benchmark::State& state, int rebuild) {
  bench::PaneProgram program(tessel::cmd::kNewManualJob);
  tessel::CPageLayoutSet& set = program.Document().GetLayoutSet();
  const int files = static_cast<int>(state.range(0));
  workfile_fixtures::WorkFile file;
  file.pages.resize(1);
  for (int i = 0; i < files; ++i) {
    workfile_fixtures::WriteWorkFile(WorkFilePath(i), file);
    tessel::DocWorkFileRef added = set.AddWorkFile(WorkFilePath(i), 5000 + i, 0);
    if (!added) {
      state.SkipWithError("work file not added");
      return;
    }
    added->screens.resize(kScreensPerFile);
    for (int s = 0; s < kScreensPerFile; ++s) added->screens[s].Set("Plate " + std::to_string(s), 133, 15 * s);
  }
  tessel::ScreenBar& pane = *program.Panes().Screens();
  pane.UpdateScreenList(1);
  tessel::CScreen& changed = set.WorkFiles()[files / 2]->screens[3];
  double frequency = 100;
  for (auto _ : state) {
    changed.replacementFrequency = frequency;
    frequency = frequency == 100 ? 120 : 100;
    pane.UpdateScreenList(rebuild);
  }
  benchmark::DoNotOptimize(pane.Rows().rows.size());
}

void Screens_Rewrite(benchmark::State& state) { Refresh(state, 0); }
void Screens_Rebuild(benchmark::State& state) { Refresh(state, 1); }

BENCHMARK(Screens_Rewrite)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(Screens_Rebuild)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("XDG_CONFIG_HOME", (platform::PrivateTempFolder() / "bench-screens").c_str(), 1);
  return bench::RunGuiBenchmarks(argc, argv, [](bench::RatioReporter& reporter) {
    reporter.print_real_ratios("rewrite / rebuild after one changed screen, %5s work files x 8 screens",
                              "Screens_Rewrite", "Screens_Rebuild", {"10", "100"});
  });
}
