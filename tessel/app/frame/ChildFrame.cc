/*
 * Implements the document window: the views' default update and companion handling, the tab
 * container, and the MDI child frame. The container makes the layout view and keeps tab 0's label
 * and the placer bar's layout index current. Commands try the frame's own handlers first, then the
 * active tab's view. Activation makes the main frame's panes reload and sends hint 2 to the
 * document's views; deactivation empties the panes. Tab changes are ignored until the container's
 * OnInitialUpdate has run.
 */
#include "tessel/app/frame/ChildFrame.h"

#include <QCloseEvent>
#include <QMetaObject>
#include <QPointer>
#include <QTabBar>
#include <QVBoxLayout>
#include <cstdio>

#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/QtCatalog.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/WidgetGroup.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/PlacerBar.h"
#include "tessel/app/print/PrintPicture.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {

// ---- Views ----

DocumentView::DocumentView(CDocumentTESSEL& document, ViewKind kind, QWidget* parent)
    : QWidget(parent), document_(document), kind_(kind) {}

// Hint 0 goes through OnUpdate, so a subclass that overrides only OnUpdate also handles the first
// update.
void DocumentView::OnInitialUpdate() { OnUpdate(kHintRedraw, 0); }

void DocumentView::OnUpdate(int, long) { update(); }

void DocumentView::AddCompanion(QWidget* companion) {
  companions_.push_back(companion);
  // A companion added later takes the current shown state, so one added to a hidden view starts
  // hidden.
  companion->setVisible(companionsShown_);
}

void DocumentView::ShowCompanions(bool shown) {
  companionsShown_ = shown;
  SetVisible(companions_, shown);
}

// ---- The tab container ----

namespace {

QString LayoutTabFormat() { return CatalogQString("LayoutView", 1, "Layout: %d/%d"); }

}  // namespace

UnitEdit* LayoutIndexEdit(CMainFrame* frame) {
  auto* bar = frame ? dynamic_cast<CMyToolBar*>(frame->Toolbar(FrameBar::kPlacerBar)) : nullptr;
  auto* control = bar ? dynamic_cast<CMyToolbarSpinEdit*>(bar->ButtonAction(cmd::kLayoutIndex)) : nullptr;
  return control ? control->Edit() : nullptr;
}

CViewTabContainer::CViewTabContainer(CDocumentTESSEL& document, const ViewFactory& makeView, CMainFrame* frame)
    : document_(document), makeView_(makeView), frame_(frame) {
  setObjectName(QStringLiteral("ViewTabContainer"));
  setTabPosition(QTabWidget::South);
  setDocumentMode(true);
  setMinimumSize(CChildFrame::kMinClientWidth, CChildFrame::kMinClientHeight);
  // The first tab shows the format itself until the first update.
  AddView(makeView_(document, nullptr), LayoutTabFormat().toStdString());
  connect(this, &QTabWidget::currentChanged, this, [this](int tab) { OnTabActivated(tab); });
}

void CViewTabContainer::AddView(DocumentView* view, const std::string& label) {
  if (!view) return;
  addTab(view, QString::fromStdString(label));
}

DocumentView* CViewTabContainer::View(int index) const { return dynamic_cast<DocumentView*>(widget(index)); }

void CViewTabContainer::OnInitialUpdate() {
  // Every view is updated before ready_ is set, so tab changes during this pass leave the
  // companions alone.
  for (int i = 0; i < count(); ++i) View(i)->OnInitialUpdate();
  ready_ = true;
  // Because lastTab_ starts at -1, this first call applies the current tab's companions even when
  // that tab is 0, provided there is a tab at all.
  OnTabActivated(currentIndex());
}

void CViewTabContainer::OnTabActivated(int tab) {
  // Activating the same tab again does nothing; before the initial update, every companion keeps
  // the state it had when it was added.
  if (!ready_ || tab == lastTab_) return;
  lastTab_ = tab;
  for (int i = 0; i < count(); ++i) View(i)->ShowCompanions(i == tab);
}

void CViewTabContainer::OnUpdate(int hint, long argument) {
  if (hint == kHintLayoutList) UpdateLayoutTab();
  for (int i = 0; i < count(); ++i) View(i)->OnUpdate(hint, argument);
}

void ShowLayoutIndex(CMainFrame* frame, const CPageLayoutSet& set) {
  if (UnitEdit* edit = LayoutIndexEdit(frame)) {
    // The set counts its layouts from 0. Example: the third of five layouts shows 3 in the range 1
    // to 5.
    edit->Setup(1, set.GetLayoutCount(), 0, nullptr, 1);
    edit->SetValue(set.GetCurrentLayoutIndex() + 1);
  }
}

void CViewTabContainer::UpdateLayoutTab() {
  const CPageLayoutSet& set = document_.GetLayoutSet();
  const int layouts = set.GetLayoutCount();
  const int current = set.GetCurrentLayoutIndex();
  ShowLayoutIndex(frame_, set);
  // The catalog's format takes the same two numbers as the built-in one.
  const QByteArray format = LayoutTabFormat().toUtf8();
  char label[256];
  // Example: with the built-in format, current index 1 of 5 layouts gives "Layout: 2/5"; snprintf
  // cuts a longer label to the 256-byte buffer.
  std::snprintf(label, sizeof label, format.constData(), current + 1, layouts);
  setTabText(0, QString::fromUtf8(label));
}

// ---- The child frame ----

CChildFrame::CChildFrame(CDocumentTESSEL& document, const ViewFactory& makeView, CMainFrame* frame)
    : document_(document), commands_(document), frame_(frame) {
  setObjectName(QStringLiteral("ChildFrame"));
  container_ = new CViewTabContainer(document, makeView, frame);
  setWidget(container_);
  connect(container_, &QTabWidget::currentChanged, this, [this] {
    // Only the active child frame sets the main frame's active view, so a tab change in a
    // background window leaves it as it is.
    if (frame_ && frame_->ActiveChildFrame() == this) ShowActiveView();
  });
  // Print on the template and imposition tabs (the layout view prints its
  // layouts itself and comes first), and Print Preview on every tab: the
  // tab's picture on one page.
  Commands().On(cmd::kFilePrint, [this] {
    if (DocumentView* view = container_->ActiveView()) PrintViewPicture(*view, this);
  });
  Commands().On(cmd::kFilePrintPreview, [this] {
    if (DocumentView* view = container_->ActiveView()) PreviewViewPicture(*view, this);
  });
}

bool CChildFrame::OnCommand(int id) {
  if (CommandTarget::OnCommand(id)) return true;
  DocumentView* view = container_->ActiveView();
  return view && view->OnCommand(id);
}

bool CChildFrame::OnUpdateCommand(CommandUpdate& update) {
  if (CommandTarget::OnUpdateCommand(update)) return true;
  DocumentView* view = container_->ActiveView();
  return view && view->OnUpdateCommand(update);
}

void CChildFrame::OnActivate() {
  if (frame_) {
    FramePanes& panes = frame_->Panes();
    panes.UpdateFileList(1);
    panes.UpdateScreenList(1);
    panes.UpdateRunList(1, {}, -1);
    panes.UpdateParamControls();
    panes.UpdateBindingFromJob();
  }
  document_.GetSink().UpdateAllViews(document_, kHintLayoutList, 0);
  // The gutter field shows this document's gutter.
  document_.placerBarRefreshMask |= 1;
  ShowActiveView();
  // The placer bar is refreshed last, after the active view is set and bit 1 of the refresh mask
  // is raised.
  if (frame_) frame_->Placer().UpdatePlacerBar();
}

void CChildFrame::OnDeactivate() {
  if (!frame_) return;
  FramePanes& panes = frame_->Panes();
  panes.ClearFileList();
  panes.ClearScreenList();
  panes.ClearRunList();
  panes.ClearSchemeTree();
  frame_->Placer().UpdatePlacerBar();
}

void CChildFrame::ShowActiveView() {
  if (!frame_) return;
  DocumentView* view = container_->ActiveView();
  // With no tab there is no view, and it is reported with ViewKind::kNoView.
  frame_->SetActiveView(view, view ? view->Kind() : ViewKind::kNoView);
}

void CChildFrame::closeEvent(QCloseEvent* event) {
  // The window goes with its document, which may yet refuse (Cancel at the
  // question): nothing closes here, the document's close runs next.
  event->ignore();
  if (!closeRequest_) return;
  // The QPointer lets the queued call see whether the frame was destroyed first. The request is
  // read again when the call runs, so clearing it in between cancels the close.
  QPointer<CChildFrame> self(this);
  QMetaObject::invokeMethod(
      this, [self] {
        if (self && self->closeRequest_) self->closeRequest_(*self);
      },
      Qt::QueuedConnection);
}

}  // namespace tessel
