/*
 * Keeps the one installed PaneDialogs pointer and falls back to dialogs that cancel at once, and
 * makes the bare, named pages of EmptyPanes.
 */
#include "tessel/app/frame/Panes.h"

#include <QWidget>

#include "tessel/app/frame/PaneDialogs.h"

namespace tessel {
namespace {

// Without installed dialogs (the program installs its own), each one is
// cancelled at once.
class AbsentPaneDialogs final : public PaneDialogs {
public:
  int Guidelines(QWidget*, CDocumentTESSEL&, int, int, double) override { return kDialogCancelled; }
  bool ResizeLayout(QWidget*, double&, double&, bool&) override { return false; }
  int NotEnoughPlace(QWidget*) override { return kDialogCancelled; }
  bool EditSignature(QWidget*, UiSink&, ScreenPicture*, Signature&, int, bool) override { return false; }
  bool GutterParams(QWidget*, GutterHalves&, int) override { return false; }
  bool PageParams(QWidget*, PageCell&, int, int&, int&, int&) override { return false; }
};

// Null until InstallPaneDialogs; GetPaneDialogs reads it on every call, so installing or clearing
// it takes effect at once.
PaneDialogs* installedDialogs = nullptr;

}  // namespace

QWidget* EmptyPanes::Page(Pane pane) {
  auto* page = new QWidget;
  // The pane's enum value indexes kPaneSections, and the page has no parent, so whoever calls
  // takes ownership of it.
  page->setObjectName(QString::fromLatin1(kPaneSections[static_cast<int>(pane)]));
  return page;
}

PaneDialogs& GetPaneDialogs() {
  static AbsentPaneDialogs absent;
  return installedDialogs ? *installedDialogs : absent;
}

void InstallPaneDialogs(PaneDialogs* dialogs) { installedDialogs = dialogs; }

}  // namespace tessel
