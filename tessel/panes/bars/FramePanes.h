// The six panes of the main window's pane bar, as the program makes them:
// the File Browser, Work Files, Binding, Positioning, Screens and Run Pages
// panes. Each refresh and clear the
// application's sink and the document windows call goes to its pane. The
// panes are made with a host over the main window they are attached to.
#pragma once

#include <QPointer>
#include <array>
#include <memory>

#include "tessel/app/frame/Panes.h"
#include "tessel/panes/bars/PaneBase.h"

namespace tessel {

class BindingBar;
class FileBrowserBar;
class RunPagesBar;
class ScreenBar;
class PositioningBar;
class WorkPagesBar;

class TesselPanes final : public FramePanes {
public:
  void AttachFrame(CMainFrame& frame) override;
  QWidget* Page(Pane pane) override;
  void LayoutPane(Pane pane) override;

  void UpdateFileList(int rebuild) override;
  void ClearFileList() override;
  void UpdateScreenList(int rebuild) override;
  void ClearScreenList() override;
  void UpdateRunList(int rebuild, const std::vector<int>& selection, int focus) override;
  void ClearRunList() override;
  void UpdateParamControls() override;
  void UpdateBindingFromJob() override;
  void ClearSchemeTree() override;
  PositioningControls Positioning() override;
  // The Work Files pane's dragged pages.
  std::vector<SelectedWorkPage> WorkPagesSelection() override;
  void GetSelectedFiles(std::vector<std::filesystem::path>& workFiles,
                        std::vector<std::filesystem::path>& others) override;

  // What the pages are made with: the host over the attached main window
  // (before one is attached, a host of no window).
  PaneHost& Host() { return host_ ? *host_ : lone_; }
  // The pane's page once made (and while the pane bar keeps it), else null.
  PaneBase* PaneOf(Pane pane) const { return pages_[static_cast<int>(pane)]; }
  BindingBar* Binding() const;
  RunPagesBar* RunPages() const;
  ScreenBar* Screens() const;
  PositioningBar* Positioner() const;
  FileBrowserBar* FileBrowser() const;
  WorkPagesBar* WorkPages() const;

private:
  std::unique_ptr<PaneHost> host_;
  LonePaneHost lone_;
  std::array<QPointer<PaneBase>, kPaneCount> pages_;
};

// The program's panes, for StartOptions::makePanes and RunTessel.
std::unique_ptr<FramePanes> MakeTesselPanes();

}  // namespace tessel
