#include "tessel/app/frame/PaneHost.h"

#include "tessel/app/frame/ChildFrameLink.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/PlacerBar.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/model/LayoutDocument.h"

namespace tessel {

CPageLayoutSet* PaneHost::ActiveLayoutSet() const {
  CDocumentTESSEL* document = ActiveDocument();
  return document ? &document->GetLayoutSet() : nullptr;
}

namespace {

// Everything is read from the window when asked: the active document
// window changes under the panes, and the panes outlive no window.
class FramePaneHost final : public PaneHost {
public:
  explicit FramePaneHost(CMainFrame& frame) : frame_(frame) {}

  CommandRegistry* Registry() const override { return &frame_.Registry(); }
  CDocumentTESSEL* ActiveDocument() const override {
    ChildFrameLink* child = frame_.ActiveChildFrame();
    return child ? child->GetActiveDocument() : nullptr;
  }
  // The main window exists before the application's start-up ends; the
  // application says when it has.
  bool StartupComplete() const override { return tessel::StartupComplete(); }
  ScreenPicture* Picture() const override { return frame_.Picture(); }
  ViewKind ActiveViewKind() const override { return frame_.ActiveViewKind(); }
  void UpdatePlacerBar() override { frame_.Placer().UpdatePlacerBar(); }
  void ShowSelectionGeometry(const DRect& box, bool editable) override {
    frame_.Placer().ShowSelectionGeometry(box, editable);
  }

private:
  CMainFrame& frame_;
};

}  // namespace

std::unique_ptr<PaneHost> MakeFramePaneHost(CMainFrame& frame) { return std::make_unique<FramePaneHost>(frame); }

}  // namespace tessel
