// What a pane asks of the program it sits in, handed to the pane when it is
// made: the main window's command registry, the active document and its
// layout set, whether start-up is complete, the off-screen picture that the
// previews draw through, and the selection read-outs that the Positioning
// pane shares with the placer bar. The panes read none of it from the
// application object, so a pane can be made and tested with a host of its
// own.
#pragma once

#include <memory>

#include "tessel/app/frame/FrameLayout.h"
#include "tessel/model/DRect.h"

namespace tessel {

class CDocumentTESSEL;
class CMainFrame;
class CPageLayoutSet;
class ScreenPicture;
class CommandRegistry;

class PaneHost {
public:
  virtual ~PaneHost() = default;

  // The registry that routes the pane's toolbars and keys; null for a pane
  // outside the main window.
  virtual CommandRegistry* Registry() const = 0;
  // The document of the active document window, or null.
  virtual CDocumentTESSEL* ActiveDocument() const = 0;
  // That document's layout set, or null.
  CPageLayoutSet* ActiveLayoutSet() const;
  // Until the program's start-up is complete a pane lays out nothing of
  // its own (the main window then lays out every pane once).
  virtual bool StartupComplete() const = 0;
  // The program's one off-screen picture; null: a preview draws through a
  // picture of its own.
  virtual ScreenPicture* Picture() const = 0;
  // The kind of the active view.
  virtual ViewKind ActiveViewKind() const = 0;
  // The selection read-outs of the placer bar and the Positioning pane,
  // written afresh.
  virtual void UpdatePlacerBar() = 0;
  // The Positioning pane's position and size of a box (the empty box
  // empties them); the edits take input only when `editable`.
  virtual void ShowSelectionGeometry(const DRect& box, bool editable) = 0;
};

// The host of a pane on its own (benchmarks, tests of one control): no
// registry, no document, no picture, and a start-up that never completes.
class LonePaneHost final : public PaneHost {
public:
  CommandRegistry* Registry() const override { return nullptr; }
  CDocumentTESSEL* ActiveDocument() const override { return nullptr; }
  bool StartupComplete() const override { return false; }
  ScreenPicture* Picture() const override { return nullptr; }
  ViewKind ActiveViewKind() const override { return ViewKind::kNoView; }
  void UpdatePlacerBar() override {}
  void ShowSelectionGeometry(const DRect&, bool) override {}
};

// The host of the panes of the program's main window.
std::unique_ptr<PaneHost> MakeFramePaneHost(CMainFrame& frame);

}  // namespace tessel
