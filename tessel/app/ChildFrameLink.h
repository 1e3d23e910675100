// What the main window asks of a document window (an MDI child frame): its
// document and the commands sent to the frame itself. The document window
// implements it on its QMdiSubWindow or on the subwindow's widget.
#pragma once

namespace tessel {

class CDocumentTESSEL;

// Sent to the active document window when Escape is pressed with no modal
// dialog up (the template view ends its page-numbering mode on it).
inline constexpr int kEscapeCommand = 32961;

class CChildFrameLink {
public:
  // The document of the frame's active view, or null.
  virtual CDocumentTESSEL* GetActiveDocument() = 0;
  // A command sent to the frame, not routed through the views.
  virtual void OnFrameCommand(int command) = 0;

protected:
  ~CChildFrameLink() = default;
};

}  // namespace tessel
