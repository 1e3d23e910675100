/*
 * Implements what every pane shares. The constructor names the widget after its catalog section,
 * titles it, makes the pane its own command target in the host's registry and, for the
 * Positioning, Run Pages and Work Files panes only, installs the panes' key table; the destructor
 * clears both entries. LayoutPane runs OnLayout and counts it only after start-up, and each resize
 * calls it. Operations reach the document only through ExecuteOperation.
 */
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

PaneBase::PaneBase(Pane pane, PaneHost& host, QWidget* parent)
    : QWidget(parent),
      pane_(pane),
      host_(host),
      registry_(host.Registry()),
      paneKeys_(pane == Pane::kPositioning || pane == Pane::kRunPages || pane == Pane::kWorkPages) {
  setObjectName(QString::fromLatin1(kPaneSections[static_cast<int>(pane)]));
  setWindowTitle(Title());
  // A lone pane's host has no registry, so it registers nothing and gets no toolbars.
  if (registry_) registry_->SetPaneTarget(this, this);
  if (registry_ && paneKeys_) registry_->SetPaneKeyTable(this, KeyTableId::kPanes);
}

PaneBase::~PaneBase() {
  if (registry_) {
    // Both entries are reset so the registry keeps no route to this destroyed widget.
    registry_->SetPaneTarget(this, nullptr);
    registry_->SetPaneKeyTable(this, KeyTableId::kNone);
  }
}

QString PaneBase::Title() const {
  return CatalogQString(kPaneSections[static_cast<int>(pane_)], 1);
}

void PaneBase::LayoutPane() {
  // Calls before start-up are dropped without counting, so LayoutCount counts only layouts that
  // ran.
  if (!host_.StartupComplete()) return;
  ++layouts_;
  OnLayout();
}

void PaneBase::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutPane();
}

CMyToolBar* PaneBase::CreatePaneToolBar(const std::vector<int>& buttons) {
  // Null without a registry; callers must check, as PositioningBar does.
  if (!registry_) return nullptr;
  auto* bar = new CMyToolBar(*registry_, this);
  bar->EnableCommandForwarding(this);
  bar->SetButtons(buttons);
  return bar;
}

int PaneBase::ExecuteOperation(std::unique_ptr<CPageLayoutOperation> operation) {
  CDocumentTESSEL* document = ActiveDocument();
  // Returns 0 without running anything when there is no active document or no operation.
  return document && operation ? document->Execute(std::move(operation)) : 0;
}

// Only kSpinStep gives 1; any other notification code gives 0.
int PaneBase::MergeableFor(int code) { return code == UnitEdit::kSpinStep ? 1 : 0; }

}  // namespace tessel
