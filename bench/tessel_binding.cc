// Nesting-limit spin steps through the Binding pane (the edit's step, the
// operation, its merge, the document's flush and the pane's refresh)
// against the same binding operations executed directly on a job document
// without panes; 100 and 1000 steps. Prints the time ratios at the end.
// Runs on the offscreen platform in a private XDG folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <cstdlib>

#include "bench/RatioReporter.h"
#include "platform/TempFolder.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/ChildFrameLink.h"
#include "tessel/app/CommandIds.h"
#include "tessel/app/CommandRegistry.h"
#include "tessel/app/MainFrame.h"
#include "tessel/app/TesselApp.h"
#include "tessel/app/UnitEdit.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/RunListOperations.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/panes/BindingBar.h"
#include "tessel/panes/FramePanes.h"

namespace {

using tessel::ImpositionJob;

class QuietSink final : public tessel::ViewlessUiSink {
public:
  int ShowMessage(const std::string&, const std::string&, const std::string&, int d, int, int) override { return d; }
  void Beep() override {}
  void ReportFileError(const std::filesystem::path&, const std::string&) override {}
  void Warning(const std::string&) override {}
};

void Binding_ThroughPane(benchmark::State& state) {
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
  dynamic_cast<ImpositionJob*>(document.GetLayoutSet().GetJob())->SetBinding(tessel::kSaddleStitched, true, 2, 0, true);
  tessel::BindingBar& pane = *panes->Binding();
  pane.UpdateFromJob();
  tessel::UnitEdit& limit = *pane.NestingLimit();
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) limit.Step(-1, Qt::NoModifier);
  }
  benchmark::DoNotOptimize(document.GetOperationCount());
  tessel::ResetSettings();
  tessel::CTextCatalog::Instance().Reset();
}

void Binding_Direct(benchmark::State& state) {
  QuietSink sink;
  tessel::CDocumentTESSEL document(sink);
  document.OnNewDocument(tessel::CDocumentTESSEL::kImpositionJob);
  auto& job = *dynamic_cast<ImpositionJob*>(document.GetLayoutSet().GetJob());
  job.SetBinding(tessel::kSaddleStitched, true, 2, 0, true);
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) {
      auto operation = std::make_unique<tessel::COpModifyBinding>(&document.GetLayoutSet(), tessel::kSaddleStitched, 1,
                                                                  job.Template().NestingLimit() + 1, 0, 1);
      operation->mergeable = 1;
      document.Execute(std::move(operation));
    }
  }
  benchmark::DoNotOptimize(document.GetOperationCount());
  document.OnCloseDocument();
}

BENCHMARK(Binding_ThroughPane)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Binding_Direct)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  setenv("XDG_CONFIG_HOME", (platform::PrivateTempFolder() / "bench-binding").c_str(), 1);
  const auto app = platform::CreateGuiApplication(argc, argv);
  tessel::RegisterImpositionEngine();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_real_ratios("spin steps through the Binding pane / operations executed directly, %5s steps",
                             "Binding_ThroughPane", "Binding_Direct", {"100", "1000"});
  benchmark::Shutdown();
}
