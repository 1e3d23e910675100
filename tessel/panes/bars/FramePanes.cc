/*
 * Makes each pane's page when the pane bar asks for it and passes the frame's refresh and clear
 * calls on to the pane that owns them. Page builds the pane's own class for a Pane value, or a
 * bare PaneBase for any other, with Host(), and stores it in pages_ at the pane's index. The typed
 * accessors cast that stored pointer back, and every forwarder looks its pane up first and does
 * nothing when the page was never made or has since been deleted, since pages_ holds QPointers.
 * Pages made before AttachFrame get the lone host and keep it.
 */
#include "tessel/panes/bars/FramePanes.h"

#include "tessel/panes/bars/BindingBar.h"
#include "tessel/panes/bars/FileBrowserBar.h"
#include "tessel/panes/bars/PositioningBar.h"
#include "tessel/panes/bars/RunPagesBar.h"
#include "tessel/panes/bars/ScreenBar.h"
#include "tessel/panes/bars/WorkPagesBar.h"

namespace tessel {

// Pages made after this get the frame's host through Host().
void TesselPanes::AttachFrame(CMainFrame& frame) { host_ = MakeFramePaneHost(frame); }

QWidget* TesselPanes::Page(Pane pane) {
  PaneBase* page = nullptr;
  switch (pane) {
    case Pane::kFileBrowser: page = new FileBrowserBar(Host()); break;
    case Pane::kWorkPages: page = new WorkPagesBar(Host()); break;
    case Pane::kBinding: page = new BindingBar(Host()); break;
    case Pane::kRunPages: page = new RunPagesBar(Host()); break;
    case Pane::kPositioning: page = new PositioningBar(Host()); break;
    case Pane::kScreens: page = new ScreenBar(Host()); break;
    // A pane with no class of its own gets a plain PaneBase: a titled page whose OnLayout does
    // nothing.
    default: page = new PaneBase(pane, Host()); break;
  }
  // Overwrites the slot on a repeated call. The static_casts in the accessors below are valid only
  // because this switch makes that pane's own class for each slot.
  pages_[static_cast<int>(pane)] = page;
  return page;
}

void TesselPanes::LayoutPane(Pane pane) {
  if (PaneBase* page = PaneOf(pane)) page->LayoutPane();
}

PositioningControls TesselPanes::Positioning() {
  PositioningBar* bar = Positioner();
  // Before the Positioning pane exists, callers get a default-constructed PositioningControls.
  return bar ? bar->Controls() : PositioningControls{};
}

PositioningBar* TesselPanes::Positioner() const {
  return static_cast<PositioningBar*>(PaneOf(Pane::kPositioning));
}

BindingBar* TesselPanes::Binding() const { return static_cast<BindingBar*>(PaneOf(Pane::kBinding)); }

RunPagesBar* TesselPanes::RunPages() const { return static_cast<RunPagesBar*>(PaneOf(Pane::kRunPages)); }

void TesselPanes::UpdateRunList(int rebuild, const std::vector<int>& selection, int focus) {
  // Any nonzero rebuild value becomes true.
  if (RunPagesBar* runPages = RunPages()) runPages->UpdateRunList(rebuild != 0, selection, focus);
}

void TesselPanes::ClearRunList() {
  if (RunPagesBar* runPages = RunPages()) runPages->ClearRunList();
}

void TesselPanes::UpdateParamControls() {
  if (RunPagesBar* runPages = RunPages()) runPages->UpdateParamControls();
}

ScreenBar* TesselPanes::Screens() const { return static_cast<ScreenBar*>(PaneOf(Pane::kScreens)); }

void TesselPanes::UpdateScreenList(int rebuild) {
  if (ScreenBar* screens = Screens()) screens->UpdateScreenList(rebuild);
}

void TesselPanes::ClearScreenList() {
  if (ScreenBar* screens = Screens()) screens->ClearScreenList();
}

void TesselPanes::UpdateBindingFromJob() {
  if (BindingBar* binding = Binding()) binding->UpdateFromJob();
}

void TesselPanes::ClearSchemeTree() {
  if (BindingBar* binding = Binding()) binding->ClearSchemeTree();
}

void TesselPanes::GetSelectedFiles(std::vector<std::filesystem::path>& workFiles,
                                   std::vector<std::filesystem::path>& others) {
  // Cleared first, so the caller gets empty lists rather than its old contents when there is no
  // File Browser pane.
  workFiles.clear();
  others.clear();
  if (FileBrowserBar* browser = FileBrowser()) browser->GetSelectedFiles(workFiles, others);
}

FileBrowserBar* TesselPanes::FileBrowser() const {
  return static_cast<FileBrowserBar*>(PaneOf(Pane::kFileBrowser));
}

WorkPagesBar* TesselPanes::WorkPages() const { return static_cast<WorkPagesBar*>(PaneOf(Pane::kWorkPages)); }

void TesselPanes::UpdateFileList(int rebuild) {
  if (WorkPagesBar* workPages = WorkPages()) workPages->UpdateFileList(rebuild);
}

void TesselPanes::ClearFileList() {
  if (WorkPagesBar* workPages = WorkPages()) workPages->ClearFileList();
}

std::vector<SelectedWorkPage> TesselPanes::WorkPagesSelection() {
  std::vector<SelectedWorkPage> pages;
  if (WorkPagesBar* workPages = WorkPages())
    for (const DraggedWorkPage& page : workPages->GetDraggedPages())
      pages.push_back({static_cast<int>(page.workFileId), page.pageIndex});
  return pages;
}

std::unique_ptr<FramePanes> MakeTesselPanes() { return std::make_unique<TesselPanes>(); }

}  // namespace tessel
