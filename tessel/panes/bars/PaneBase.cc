#include "tessel/panes/bars/PaneBase.h"

#include <QResizeEvent>

#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/QtCatalog.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/frame/ChildFrameLink.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayoutOperation.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {

CPaneBase::CPaneBase(Pane pane, CommandRegistry* registry, QWidget* parent)
    : QWidget(parent),
      pane_(pane),
      registry_(registry),
      paneKeys_(pane == Pane::kPositioning || pane == Pane::kRunPages || pane == Pane::kWorkPages) {
  setObjectName(QString::fromLatin1(kPaneSections[static_cast<int>(pane)]));
  setWindowTitle(Title());
  if (registry_) registry_->SetPaneTarget(this, this);
  if (registry_ && paneKeys_) registry_->SetPaneKeyTable(this, KeyTableId::kPanes);
}

CPaneBase::~CPaneBase() {
  if (registry_) {
    registry_->SetPaneTarget(this, nullptr);
    registry_->SetPaneKeyTable(this, KeyTableId::kNone);
  }
}

QString CPaneBase::Title() const {
  return CatalogQString(kPaneSections[static_cast<int>(pane_)], 1);
}

void CPaneBase::LayoutPane() {
  if (!StartupComplete()) return;
  ++layouts_;
  OnLayout();
}

void CPaneBase::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutPane();
}

CMyToolBar* CPaneBase::CreatePaneToolBar(const std::vector<int>& buttons) {
  if (!registry_) return nullptr;
  auto* bar = new CMyToolBar(*registry_, this);
  bar->EnableCommandForwarding(this);
  bar->SetButtons(buttons);
  return bar;
}

CDocumentTESSEL* CPaneBase::ActiveDocument() {
  CTesselApp* app = CTesselApp::Instance();
  CChildFrameLink* child = app && app->MainFrame() ? app->MainFrame()->ActiveChildFrame() : nullptr;
  return child ? child->GetActiveDocument() : nullptr;
}

int CPaneBase::ExecuteOperation(std::unique_ptr<CPageLayoutOperation> operation) {
  CDocumentTESSEL* document = ActiveDocument();
  return document && operation ? document->Execute(std::move(operation)) : 0;
}

int CPaneBase::MergeableFor(int code) { return code == UnitEdit::kSpinStep ? 1 : 0; }

}  // namespace tessel
