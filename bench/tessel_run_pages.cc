// Bleed-margin spin steps through the Run Pages pane (the edit's step, the
// operation, its merge into one undo step, the document's flush and the
// pane's refresh) against the same default-parameter operations executed
// directly on a job document without panes; 100 and 1000 steps. Prints the
// time ratios at the end. Runs on the offscreen platform in a private XDG
// folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "bench/RatioReporter.h"
#include "platform/TempFolder.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/ChildFrameLink.h"
#include "tessel/app/CommandIds.h"
#include "tessel/app/CommandRegistry.h"
#include "tessel/app/MainFrame.h"
#include "tessel/app/RunPageParamFields.h"
#include "tessel/app/TesselApp.h"
#include "tessel/app/UnitEdit.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/TemplateOperations.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/panes/FramePanes.h"
#include "tessel/panes/RunPagesBar.h"

namespace {

using tessel::ImpositionJob;

class QuietSink final : public tessel::ViewlessUiSink {
public:
  int ShowMessage(const std::string&, const std::string&, const std::string&, int d, int, int) override { return d; }
  void Beep() override {}
  void ReportFileError(const std::filesystem::path&, const std::string&) override {}
  void Warning(const std::string&) override {}
};

void Bleed_ThroughPane(benchmark::State& state) {
  tessel::ResetSettings();
  tessel::TesselPanes* panes = nullptr;
  tessel::StartOptions options;
  options.catalogFile = platform::PrivateTempFolder() / "no-catalog.str";
  options.makePanes = [&panes] {
    auto made = std::make_unique<tessel::TesselPanes>();
    panes = made.get();
    return std::unique_ptr<tessel::CFramePanes>(std::move(made));
  };
  tessel::CTesselApp app(std::move(options));
  app.InitInstance();
  app.MainFrame()->Registry().Execute(tessel::cmd::kNewImpositionJob);
  auto& document = *app.MainFrame()->ActiveChildFrame()->GetActiveDocument();
  tessel::RunPagesBar& pane = *panes->RunPages();
  pane.UpdateParamControls();
  tessel::UnitEdit& bleed = *pane.Edit(tessel::runparams::kBleed);
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) bleed.Step(-1, Qt::NoModifier);
  }
  if (document.GetOperationCount() != 1) state.SkipWithError("the steps did not merge");
  tessel::ResetSettings();
  tessel::CTextCatalog::Instance().Reset();
}

void Bleed_Direct(benchmark::State& state) {
  QuietSink sink;
  tessel::CDocumentTESSEL document(sink);
  document.OnNewDocument(tessel::CDocumentTESSEL::kImpositionJob);
  auto& job = *dynamic_cast<ImpositionJob*>(document.GetLayoutSet().GetJob());
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) {
      tessel::RunPageParams params = job.DefaultParams();
      params.bleed += 1;
      auto operation = std::make_unique<tessel::COpModifyTemplateSheet>(&document.GetLayoutSet(), params,
                                                                       tessel::runparams::kBleedKind, 8);
      operation->mergeable = 1;
      document.Execute(std::move(operation));
    }
  }
  if (document.GetOperationCount() != 1) state.SkipWithError("the operations did not merge");
  document.OnCloseDocument();
}

BENCHMARK(Bleed_ThroughPane)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Bleed_Direct)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  setenv("XDG_CONFIG_HOME", (platform::PrivateTempFolder() / "bench-run-pages").c_str(), 1);
  const auto app = platform::CreateGuiApplication(argc, argv);
  tessel::RegisterImpositionEngine();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_real_ratios("bleed spin steps through the Run Pages pane / operations executed directly, %5s steps",
                             "Bleed_ThroughPane", "Bleed_Direct", {"100", "1000"});
  benchmark::Shutdown();
}
