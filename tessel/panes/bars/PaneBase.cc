#include "tessel/panes/bars/PaneBase.h"

#include <QResizeEvent>

#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/QtCatalog.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayoutOperation.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {

CPaneBase::CPaneBase(Pane pane, PaneHost& host, QWidget* parent)
    : QWidget(parent),
      pane_(pane),
      host_(host),
      registry_(host.Registry()),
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
  if (!host_.StartupComplete()) return;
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

int CPaneBase::ExecuteOperation(std::unique_ptr<CPageLayoutOperation> operation) {
  CDocumentTESSEL* document = ActiveDocument();
  return document && operation ? document->Execute(std::move(operation)) : 0;
}

int CPaneBase::MergeableFor(int code) { return code == UnitEdit::kSpinStep ? 1 : 0; }

}  // namespace tessel
