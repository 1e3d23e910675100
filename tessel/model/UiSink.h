// What the model needs of the user interface: message boxes, the warning
// beep, file-error reports and warnings, and what a layout document asks of
// its views, the main frame and the docking panes when it performs its
// collected refresh requests. The application implements it over Qt; tests
// use a recording fake. The model never includes Qt.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessel {

class CDocumentTESSEL;

// The update hints a document sends to its views, each with an argument
// (0 unless stated). There is no hint 4.
enum ViewHint : int {
  kHintRedraw = 0,
  kHintLayoutGeometry = 1,  // a layout's size or origin changed
  kHintLayoutList = 2,      // the number of layouts or the current layout changed
  kHintZoomToFit = 3,       // the layout view fits the current layout into its window
  kHintSignatureTree = 5,   // argument 1 rebuilds the tree, 0 refreshes it
  kHintTemplate = 6,        // argument: the template's accumulated update bits
  // Sent by the operations exactly when they change the page-numbering
  // mode or the next page number: the template view makes its page-number
  // cursor again (none once the mode is off) and repaints.
  kHintTemplatePicture = 7,
  kHintTrimBar = 8,         // the trim-size bar shows the job template's trim values
};

// The views a job document shows in tabs besides the layout view.
enum class JobView : int { kTemplate, kSignatureTree };

class UiSink {
public:
  virtual ~UiSink() = default;

  // A modal message box. `buttons` holds the button texts separated by '|'
  // (at most five); returns the pressed button, 1 to 5. Icon kinds 2, 3 and 4
  // choose three different icons, any other value a fourth.
  virtual int ShowMessage(const std::string& caption, const std::string& text, const std::string& buttons,
                          int defaultButton, int escapeButton, int iconKind) = 0;
  virtual void Beep() = 0;
  // A file could not be read or written; `what` says why.
  virtual void ReportFileError(const std::filesystem::path& path, const std::string& what) = 0;
  // A problem worth telling the user about that needs no answer.
  virtual void Warning(const std::string& text) = 0;

  // ---- A document's views. ----

  // Sends an update hint to every view of `document`.
  virtual void UpdateAllViews(const CDocumentTESSEL& document, int hint, long argument) = 0;
  // Appends a tab showing a new view of that kind to the document's tab
  // view, and makes the tab at `index` the active one.
  virtual void AddViewTab(const CDocumentTESSEL& document, JobView view, const std::string& label) = 0;
  virtual void SelectViewTab(const CDocumentTESSEL& document, int index) = 0;
  // The document's shown title changed (a new name, or the modified mark
  // came or went); GetTitle has the new one.
  virtual void DocumentTitleChanged(const CDocumentTESSEL& document) = 0;

  // ---- The main frame. ----

  // The placer toolbar re-reads the active document's selection and values.
  virtual void UpdatePlacerBar() = 0;
  // No view is active any more (the last document closed).
  virtual void SetNoActiveView() = 0;

  // ---- The docking panes; each reads the active document itself. ----

  // Rebuild (1) or rewrite in place (0).
  virtual void UpdateFileList(int rebuild) = 0;
  virtual void UpdateScreenList(int rebuild) = 0;
  // Then selects exactly the entries at the sorted indexes of `selection`
  // and sets the focus entry (none when negative).
  virtual void UpdateRunList(int rebuild, const std::vector<int>& selection, int focus) = 0;
  virtual void UpdateParamControls() = 0;
  virtual void UpdateBindingFromJob() = 0;
};

// A sink for a part of the program without views or panes (tools, the
// program before its windows exist): what a document asks of them does
// nothing.
class ViewlessUiSink : public UiSink {
public:
  void UpdateAllViews(const CDocumentTESSEL&, int, long) override {}
  void AddViewTab(const CDocumentTESSEL&, JobView, const std::string&) override {}
  void SelectViewTab(const CDocumentTESSEL&, int) override {}
  void DocumentTitleChanged(const CDocumentTESSEL&) override {}
  void UpdatePlacerBar() override {}
  void SetNoActiveView() override {}
  void UpdateFileList(int) override {}
  void UpdateScreenList(int) override {}
  void UpdateRunList(int, const std::vector<int>&, int) override {}
  void UpdateParamControls() override {}
  void UpdateBindingFromJob() override {}
};

}  // namespace tessel
