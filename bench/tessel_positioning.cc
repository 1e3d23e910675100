// Spin steps on the Positioning pane's X pos field (the edit's step, the
// move, its merge into one, the document's flush and the main window's
// refresh of the read-outs) against the same mergeable moves executed
// directly on a document without windows; 1000 steps with 50 and 500
// selected elements. Also the panes' refresh when the selection changes
// (one element leaves the selection and comes back: the summary, the
// placer bar's and Positioning pane's read-outs and the toolbars' update
// pass) against the selection summary alone, with 100, 1000 and 10000
// selected elements. Prints the time ratios at the end. Runs on the
// offscreen platform in a private XDG folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "bench/GuiBenchMain.h"
#include "bench/PaneProgram.h"
#include "platform/TempFolder.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/frame/ChildFrameLink.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/PlacerBar.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/model/ElementOperations.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/model/tests/TestElement.h"
#include "tessel/panes/bars/FramePanes.h"
#include "tessel/panes/bars/PositioningBar.h"

namespace {

constexpr int kSteps = 1000;

class QuietSink final : public tessel::ViewlessUiSink {
public:
  int ShowMessage(const std::string&, const std::string&, const std::string&, int d, int, int) override { return d; }
  void Beep() override {}
  void ReportFileError(const std::filesystem::path&, const std::string&) override {}
  void Warning(const std::string&) override {}
};

// `count` small marks in a grid on the current layout, all selected.
void PutSelectedElements(tessel::CPageLayoutSet& set, int count) {
  tessel::CPageLayout* layout = set.GetCurrentLayout();
  for (int i = 0; i < count; ++i) {
    auto* e = new tessel::TestElement(i + 1, 10 + (i % 25) * 12, 10 + (i / 25) * 12, 10, 10);
    layout->InsertElement(tessel::ElementRef(e), false, -1);
    set.SetElementSelected(e->id, 1);
  }
  set.UpdateSelection();
}

void Positioning_ThroughPane(benchmark::State& state) {
  bench::PaneProgram program(tessel::cmd::kNewManualJob);
  auto& document = program.Document();
  PutSelectedElements(document.GetLayoutSet(), static_cast<int>(state.range(0)));
  program.Frame().Placer().UpdatePlacerBar();
  tessel::UnitEdit& x = *program.Panes().Positioner()->Controls().x;
  for (auto _ : state) {
    for (int i = 0; i < kSteps; ++i) x.Step(i % 2 ? 1 : -1, Qt::NoModifier);
  }
  benchmark::DoNotOptimize(document.GetOperationCount());
}

void Positioning_Direct(benchmark::State& state) {
  QuietSink sink;
  tessel::CDocumentTESSEL document(sink);
  document.OnNewDocument(tessel::CDocumentTESSEL::kManualJob);
  tessel::CPageLayoutSet& set = document.GetLayoutSet();
  PutSelectedElements(set, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (int i = 0; i < kSteps; ++i) document.Execute(std::make_unique<tessel::COpMove>(&set, i % 2 ? -1 : 1, 0, 1));
  }
  benchmark::DoNotOptimize(document.GetOperationCount());
  document.OnCloseDocument();
}

// One selection change as the view makes it: the element's flag, the
// summary, then what the program refreshes for it.
void ChangeSelection(tessel::CPageLayoutSet& set, int i) {
  set.SetElementSelected(1, i % 2);
  set.UpdateSelection();
}

void PaneRefresh_OnSelectionChange(benchmark::State& state) {
  bench::PaneProgram program(tessel::cmd::kNewManualJob);
  tessel::CDocumentTESSEL& document = program.Document();
  tessel::CPageLayoutSet& set = document.GetLayoutSet();
  PutSelectedElements(set, static_cast<int>(state.range(0)));
  tessel::CMainFrame& frame = program.Frame();
  int i = 0;
  for (auto _ : state) {
    ChangeSelection(set, i++);
    document.GetSink().UpdatePlacerBar();
    frame.Registry().RunIdleUpdate();
  }
}

void PaneRefresh_SummaryAlone(benchmark::State& state) {
  bench::PaneProgram program(tessel::cmd::kNewManualJob);
  tessel::CPageLayoutSet& set = program.Document().GetLayoutSet();
  PutSelectedElements(set, static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) ChangeSelection(set, i++);
  benchmark::DoNotOptimize(set.Selection().count);
}

BENCHMARK(Positioning_ThroughPane)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(PaneRefresh_OnSelectionChange)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PaneRefresh_SummaryAlone)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Positioning_Direct)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("XDG_CONFIG_HOME", (platform::PrivateTempFolder() / "bench-positioning").c_str(), 1);
  return bench::RunGuiBenchmarks(argc, argv, [](bench::RatioReporter& reporter) {
    reporter.print_real_ratios("1000 X pos spin steps through the Positioning pane / moves executed directly, %5s "
                               "selected elements",
                               "Positioning_ThroughPane", "Positioning_Direct", {"50", "500"});
    reporter.print_real_ratios("pane refresh on a selection change / the selection summary alone, %5s selected",
                               "PaneRefresh_OnSelectionChange", "PaneRefresh_SummaryAlone", {"100", "1000", "10000"});
  });
}
