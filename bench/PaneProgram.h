// The program started with its real panes on a new document (an imposition
// job unless another "new" command is given), for the benchmarks of a pane.
// Settings and the text catalog are reset after it.
#pragma once

#include <memory>

#include "platform/TempFolder.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/panes/bars/FramePanes.h"

namespace bench {

class PaneProgram {
public:
  explicit PaneProgram(int newDocument = tessel::cmd::kNewImpositionJob) {
    tessel::ResetSettings();
    tessel::StartOptions options;
    options.catalogFile = platform::PrivateTempFolder() / "no-catalog.str";
    options.makePanes = [this] {
      auto made = std::make_unique<tessel::TesselPanes>();
      panes_ = made.get();
      return std::unique_ptr<tessel::FramePanes>(std::move(made));
    };
    app_ = std::make_unique<tessel::CTesselApp>(std::move(options));
    app_->InitInstance();
    Frame().Registry().Execute(newDocument);
  }
  ~PaneProgram() {
    app_.reset();
    tessel::ResetSettings();
    tessel::TextCatalog::Instance().Reset();
  }
  PaneProgram(const PaneProgram&) = delete;
  PaneProgram& operator=(const PaneProgram&) = delete;

  tessel::TesselPanes& Panes() { return *panes_; }
  tessel::CMainFrame& Frame() { return *app_->MainFrame(); }
  tessel::CDocumentTESSEL& Document() { return *Panes().Host().ActiveDocument(); }
  tessel::ImpositionJob& Job() { return *dynamic_cast<tessel::ImpositionJob*>(Document().GetLayoutSet().GetJob()); }

private:
  tessel::TesselPanes* panes_ = nullptr;
  std::unique_ptr<tessel::CTesselApp> app_;
};

}  // namespace bench
