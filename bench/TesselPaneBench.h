// What the pane benchmarks share: the program's start with its real panes
// on the offscreen platform, a new imposition job in its window, and a
// benchmark main that prints the ratio of the run through a pane to the
// same operations executed directly.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "bench/RatioReporter.h"
#include "platform/TempFolder.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/ChildFrameLink.h"
#include "tessel/app/CommandIds.h"
#include "tessel/app/CommandRegistry.h"
#include "tessel/app/MainFrame.h"
#include "tessel/app/TesselApp.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/panes/FramePanes.h"

namespace bench {

// The program with its panes and one new imposition job, active; the
// settings and the catalog are reset when it goes.
class PaneProgram {
public:
  PaneProgram() {
    tessel::ResetSettings();
    tessel::StartOptions options;
    options.catalogFile = platform::PrivateTempFolder() / "no-catalog.str";
    options.makePanes = [this] {
      auto made = std::make_unique<tessel::TesselPanes>();
      panes_ = made.get();
      return std::unique_ptr<tessel::CFramePanes>(std::move(made));
    };
    app_ = std::make_unique<tessel::CTesselApp>(std::move(options));
    app_->InitInstance();
    app_->MainFrame()->Registry().Execute(tessel::cmd::kNewImpositionJob);
  }
  ~PaneProgram() {
    app_.reset();
    tessel::ResetSettings();
    tessel::CTextCatalog::Instance().Reset();
  }
  PaneProgram(const PaneProgram&) = delete;
  PaneProgram& operator=(const PaneProgram&) = delete;

  tessel::TesselPanes& Panes() { return *panes_; }
  tessel::CDocumentTESSEL& Document() { return *app_->MainFrame()->ActiveChildFrame()->GetActiveDocument(); }
  tessel::ImpositionJob& Job() { return *dynamic_cast<tessel::ImpositionJob*>(Document().GetLayoutSet().GetJob()); }

private:
  tessel::TesselPanes* panes_ = nullptr;
  std::unique_ptr<tessel::CTesselApp> app_;
};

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
