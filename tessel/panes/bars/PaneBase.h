// What the six panes of the pane bar share: the page widget named after
// the pane's catalog section, with the section's entry 1 as its title; a
// layout of its own controls that does nothing until the program's
// start-up is complete (the main window then lays out every pane once, and
// each resize after that lays out again); toolbars whose commands reach
// the pane; the host the pane was made with, its one way to the program
// (the active document, the registry, the read-outs); and the one way a
// pane changes a document: an operation handed to the active document's
// Execute.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "tessel/app/commands/CommandRouting.h"
#include "tessel/app/frame/FrameLayout.h"
#include "tessel/app/frame/PaneHost.h"

namespace tessel {

class CDocumentTESSEL;
class CMyToolBar;
class CommandRegistry;
class CPageLayoutOperation;
class CPageLayoutSet;

class PaneBase : public QWidget, public CommandTarget {
public:
  // The host's registry (null for a lone pane) routes the pane's toolbars
  // and keys; the host outlives the pane.
  PaneBase(Pane pane, PaneHost& host, QWidget* parent = nullptr);
  ~PaneBase() override;

  Pane Kind() const { return pane_; }
  // Entry 1 of the pane's catalog section.
  QString Title() const;

  // Lays out the pane's controls (OnLayout), but only once start-up is
  // complete.
  void LayoutPane();
  // Layouts done so far.
  int LayoutCount() const { return layouts_; }

  // Whether the pane takes the panes' keys (KeyTableId::kPanes: Positioning, Run Pages,
  // Work Files); its commands then come first while it holds the focus.
  bool UsesPaneKeys() const { return paneKeys_; }

  // What the pane was made with: its one way to the program.
  PaneHost& Host() const { return host_; }
  // The document of the active document window, or null.
  CDocumentTESSEL* ActiveDocument() const { return host_.ActiveDocument(); }
  // Its layout set, or null.
  CPageLayoutSet* ActiveLayoutSet() const { return host_.ActiveLayoutSet(); }
  // Hands one operation to the active document (see MergeableFor for the
  // flag); 0 when there is no active document or the operation is not done.
  int ExecuteOperation(std::unique_ptr<CPageLayoutOperation> operation);
  // The mergeable flag of an operation built from a unit edit whose last
  // notification was `code`: only spin steps merge.
  static int MergeableFor(int code);

protected:
  // The pane's own arrangement of its controls at its current size.
  virtual void OnLayout() {}
  void resizeEvent(QResizeEvent* event) override;
  // A toolbar inside the pane holding those buttons (0 a separator), whose
  // commands and their states go to this pane only.
  CMyToolBar* CreatePaneToolBar(const std::vector<int>& buttons);

private:
  Pane pane_;
  PaneHost& host_;
  CommandRegistry* registry_;
  bool paneKeys_;
  int layouts_ = 0;
};

}  // namespace tessel
