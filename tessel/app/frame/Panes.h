// What the main frame, the application and the views use of the six docking
// panes (File Browser, Work Files, Positioning, Screens, Run Pages,
// Binding): each pane's page in the pane bar, its one layout once start-up
// is complete, the refresh and clear calls (each pane reads the active
// document through the PaneHost it was made with), the Positioning
// pane's controls, and the two selections.
//
// The main frame owns the panes object and puts each page into its pane
// bar, which then owns the page widgets; the pages go first, so the panes
// object must not touch them when it is destroyed. EmptyPanes gives six
// empty pages; the panes library gives the real ones.
#pragma once

#include <array>
#include <filesystem>
#include <vector>

#include "tessel/app/frame/FrameLayout.h"

class QLabel;
class QWidget;

namespace tessel {

class ReferencePointPicker;
class UnitEdit;

// The Positioning pane's controls that the main frame fills from the
// selection and the layout view's cursor.
struct PositioningControls {
  ReferencePointPicker* fixPoint = nullptr;  // column: x 0 left 1 centre 2 right; row: y min, middle, max
  UnitEdit* x = nullptr;
  UnitEdit* y = nullptr;
  QLabel* width = nullptr;
  QLabel* height = nullptr;
  UnitEdit* scaleX = nullptr;  // percent
  UnitEdit* scaleY = nullptr;
  // Cut width, cut height, left, bottom, right and top margin.
  std::array<UnitEdit*, 6> cut{};
  QLabel* cursorX = nullptr;
  QLabel* cursorY = nullptr;
};

// One page of a work file as the Work Files pane selects it.
struct SelectedWorkPage {
  int workFileId = 0;
  int pageIndex = 0;
  friend bool operator==(const SelectedWorkPage&, const SelectedWorkPage&) = default;
};

class CMainFrame;

class FramePanes {
public:
  virtual ~FramePanes() = default;

  // The window that is about to take the pages (its command registry is
  // ready; the pages are asked for next): the panes' host is made over it
  // (MakeFramePaneHost).
  virtual void AttachFrame(CMainFrame&) {}

  // The pane's page, made on the first call; the caller takes it over.
  virtual QWidget* Page(Pane pane) = 0;
  // The pane lays out its own controls; called once for each pane, in tab
  // order, right after start-up completes (before then a pane lays out
  // nothing, see StartupComplete).
  virtual void LayoutPane(Pane pane) = 0;

  virtual void UpdateFileList(int rebuild) = 0;
  virtual void ClearFileList() = 0;
  virtual void UpdateScreenList(int rebuild) = 0;
  virtual void ClearScreenList() = 0;
  virtual void UpdateRunList(int rebuild, const std::vector<int>& selection, int focus) = 0;
  virtual void ClearRunList() = 0;
  virtual void UpdateParamControls() = 0;
  virtual void UpdateBindingFromJob() = 0;
  virtual void ClearSchemeTree() = 0;

  // Any control a pane does not have yet is null.
  virtual PositioningControls Positioning() = 0;
  // The pages selected in Work Files (kept while they are dragged).
  virtual std::vector<SelectedWorkPage> WorkPagesSelection() = 0;
  // The paths selected in the File Browser, folders skipped: those that
  // open as work files, and the others.
  virtual void GetSelectedFiles(std::vector<std::filesystem::path>& workFiles,
                                std::vector<std::filesystem::path>& others) = 0;
};

// Six empty pages (object names after the panes' catalog sections) that
// refresh nothing: the pane bar's content until the panes exist.
class EmptyPanes final : public FramePanes {
public:
  QWidget* Page(Pane pane) override;
  void LayoutPane(Pane) override {}
  void UpdateFileList(int) override {}
  void ClearFileList() override {}
  void UpdateScreenList(int) override {}
  void ClearScreenList() override {}
  void UpdateRunList(int, const std::vector<int>&, int) override {}
  void ClearRunList() override {}
  void UpdateParamControls() override {}
  void UpdateBindingFromJob() override {}
  void ClearSchemeTree() override {}
  PositioningControls Positioning() override { return {}; }
  std::vector<SelectedWorkPage> WorkPagesSelection() override { return {}; }
  void GetSelectedFiles(std::vector<std::filesystem::path>& workFiles,
                        std::vector<std::filesystem::path>& others) override {
    workFiles.clear();
    others.clear();
  }
};

}  // namespace tessel
