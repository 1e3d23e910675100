// The model's user interface over Qt: messages through the program's
// message box, the beep, file-error reports and warnings; once the main
// window exists, the placer bar's refresh, the end of the active view and
// the panes' refreshes go to it. What a document asks of its views (hints,
// job tabs, its title) goes to the document windows.
#pragma once

#include "tessel/model/UiSink.h"

namespace tessel {

class DocumentWindows;
class CMainFrame;

class QtUiSink : public ViewlessUiSink {
public:
  int ShowMessage(const std::string& caption, const std::string& text, const std::string& buttons,
                  int defaultButton, int escapeButton, int iconKind) override;
  void Beep() override;
  // The model beeps before it reports; the report is an error box.
  void ReportFileError(const std::filesystem::path& path, const std::string& what) override;
  void Warning(const std::string& text) override;

  // The window that gets the frame and pane calls (null: nobody).
  void AttachFrame(CMainFrame* frame) { frame_ = frame; }
  // The document windows that get what a document asks of its views (null:
  // nobody).
  void AttachDocuments(DocumentWindows* documents) { documents_ = documents; }

  void UpdateAllViews(const CDocumentTESSEL& document, int hint, long argument) override;
  void AddViewTab(const CDocumentTESSEL& document, JobView view, const std::string& label) override;
  void SelectViewTab(const CDocumentTESSEL& document, int index) override;
  void DocumentTitleChanged(const CDocumentTESSEL& document) override;

  void UpdatePlacerBar() override;
  void SetNoActiveView() override;
  void UpdateFileList(int rebuild) override;
  void UpdateScreenList(int rebuild) override;
  void UpdateRunList(int rebuild, const std::vector<int>& selection, int focus) override;
  void UpdateParamControls() override;
  void UpdateBindingFromJob() override;

private:
  CMainFrame* frame_ = nullptr;
  DocumentWindows* documents_ = nullptr;
};

}  // namespace tessel
