// A document's window in the main window's document area: the MDI child
// frame (always maximised, its client at least 230 x 80 pixels) whose one
// widget is the tab container holding the document's views: the layout
// view always, and for a job document the template view and the signature
// tree view. The container keeps the first tab's label ("Layout: 2/5") and
// the placer bar's layout-index edit in step with the document, and shows
// each view's companions (rulers, bars) only while its tab is the visible
// one.
//
// The views here answer the document's update hints and know their kind;
// what they draw and how they take input is their own.
#pragma once

#include <QMdiSubWindow>
#include <QTabWidget>
#include <functional>
#include <memory>
#include <vector>

#include "tessel/app/commands/DocumentCommands.h"
#include "tessel/app/frame/ChildFrameLink.h"
#include "tessel/app/frame/FrameLayout.h"
#include "tessel/model/UiSink.h"

namespace tessel {

class CChildFrame;
class CMainFrame;
class CPageLayoutSet;
class UnitEdit;

// One view of a document, shown in a tab of its frame's container.
class DocumentView : public QWidget, public CommandTarget {
public:
  DocumentView(CDocumentTESSEL& document, ViewKind kind, QWidget* parent = nullptr);

  CDocumentTESSEL& GetDocument() const { return document_; }
  ViewKind Kind() const { return kind_; }

  // Once, after the document was made or read; by default an update with
  // hint 0.
  virtual void OnInitialUpdate();
  // An update hint of the document (UiSink::UpdateAllViews); by default
  // the view paints again.
  virtual void OnUpdate(int hint, long argument);

  // The view's companions: windows beside it (rulers and their corner, the
  // trim-size bar, the tree's splitter) shown only with its tab.
  void AddCompanion(QWidget* companion);
  void ShowCompanions(bool shown);
  bool CompanionsShown() const { return companionsShown_; }

private:
  CDocumentTESSEL& document_;
  ViewKind kind_;
  std::vector<QWidget*> companions_;
  bool companionsShown_ = true;
};

// Makes a document's views: the layout view when `tab` is null, else the
// view of that job tab.
using ViewFactory = std::function<DocumentView*(CDocumentTESSEL&, const JobView* tab)>;

// The tabs of a document's views: 0 the layout view, then (job documents)
// 1 the template view and 2 the signature tree view.
class CViewTabContainer : public QTabWidget {
public:
  CViewTabContainer(CDocumentTESSEL& document, const ViewFactory& makeView, CMainFrame* frame);

  // Tab activations count from here on; shows the current tab's companions.
  void OnInitialUpdate();
  // Hint 2: the first tab's label and the layout-index edit follow the
  // document's layouts; the views of every tab then get the hint too.
  void OnUpdate(int hint, long argument);
  void AddView(DocumentView* view, const std::string& label);
  DocumentView* View(int index) const;
  DocumentView* ActiveView() const { return View(currentIndex()); }
  int LastTab() const { return lastTab_; }

private:
  void OnTabActivated(int tab);
  void UpdateLayoutTab();

  CDocumentTESSEL& document_;
  ViewFactory makeView_;
  CMainFrame* frame_;
  bool ready_ = false;
  int lastTab_ = -1;
};

// The placer bar's layout-index edit, or null while the bar has none.
UnitEdit* LayoutIndexEdit(CMainFrame* frame);
// That edit shows the set's current layout, counted from 1, its range the
// set's layouts.
void ShowLayoutIndex(CMainFrame* frame, const CPageLayoutSet& set);

class CChildFrame final : public QMdiSubWindow, public ChildFrameLink {
public:
  // Runs (after the close event, from the event loop) when the user
  // closes the window by its tab's close button: the document's own close
  // with its question decides.
  using CloseRequest = std::function<void(CChildFrame&)>;

  CChildFrame(CDocumentTESSEL& document, const ViewFactory& makeView, CMainFrame* frame);

  CDocumentTESSEL* GetActiveDocument() override { return &document_; }
  CommandTarget* DocumentTarget() override { return &commands_; }
  // Commands the frame does not handle go to its active view.
  bool OnCommand(int id) override;
  bool OnUpdateCommand(CommandUpdate& update) override;

  CDocumentTESSEL& Document() const { return document_; }
  CViewTabContainer& Container() const { return *container_; }

  // The document's window became the active one: the panes read it again
  // (then the views get hint 2) and the placer bar follows.
  void OnActivate();
  // Another window became active, or this one closes: the panes empty.
  void OnDeactivate();
  // The main frame's active view: the view of the visible tab.
  void ShowActiveView();

  void SetCloseRequest(CloseRequest request) { closeRequest_ = std::move(request); }

  // The smallest client area.
  static constexpr int kMinClientWidth = 230;
  static constexpr int kMinClientHeight = 80;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  CDocumentTESSEL& document_;
  DocumentCommands commands_;
  CMainFrame* frame_;
  CViewTabContainer* container_;
  CloseRequest closeRequest_;
};

}  // namespace tessel
