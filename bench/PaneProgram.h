// The program started with its real panes on a new manual job, for the
// benchmarks of a pane. Settings and the text catalog are reset after it.
#pragma once

#include <memory>

#include "platform/TempFolder.h"
#include "tessel/app/ChildFrameLink.h"
#include "tessel/app/CommandIds.h"
#include "tessel/app/CommandRegistry.h"
#include "tessel/app/MainFrame.h"
#include "tessel/app/TesselApp.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/panes/FramePanes.h"

namespace bench {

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
    Frame().Registry().Execute(tessel::cmd::kNewManualJob);
  }
  ~PaneProgram() {
    app_.reset();
    tessel::ResetSettings();
    tessel::CTextCatalog::Instance().Reset();
  }
  PaneProgram(const PaneProgram&) = delete;
  PaneProgram& operator=(const PaneProgram&) = delete;

  tessel::TesselPanes& Panes() { return *panes_; }
  tessel::CMainFrame& Frame() { return *app_->MainFrame(); }
  tessel::CDocumentTESSEL& Document() { return *Frame().ActiveChildFrame()->GetActiveDocument(); }

private:
  tessel::TesselPanes* panes_ = nullptr;
  std::unique_ptr<tessel::CTesselApp> app_;
};

}  // namespace bench
