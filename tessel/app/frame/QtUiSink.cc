/*
 * Messages, the beep, file-error reports and warnings are shown here at once, while the frame and
 * pane refreshes go to the attached main window and what a document asks of its views goes to the
 * attached document windows. Each forwarded call does nothing while its target is not attached, so
 * the model may call any of them before the windows exist or after they are gone.
 */
#include "tessel/app/frame/QtUiSink.h"

#include "platform/qt/UserFeedback.h"
#include "tessel/app/frame/DocumentWindows.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/PlacerBar.h"
#include "tessel/app/frame/MessageBoxDlg.h"
#include "tessel/app/frame/ShowMessage.h"

namespace tessel {

int QtUiSink::ShowMessage(const std::string& caption, const std::string& text, const std::string& buttons,
                          int defaultButton, int escapeButton, int iconKind) {
  MessageBoxDlg box(caption, text, buttons, defaultButton, escapeButton, iconKind);
  // The result is the dialog's answer, the number of the pressed button.
  return box.DoModal();
}

void QtUiSink::Beep() { platform::Beep(); }

void QtUiSink::ReportFileError(const std::filesystem::path& path, const std::string& what) {
  // With an empty `what` the path itself becomes the text. The caption is MessageBox entry 501 and
  // the button list is entry 3, with button 1 as both the default and the escape answer.
  ShowMessageText(MessageBoxEntry(501), what.empty() ? path.string() : what, MessageBoxEntry(3), 1, 1, 4);
}

void QtUiSink::Warning(const std::string& text) {
  // It uses the same button list and answers as ReportFileError, but caption 503 and kind 3.
  ShowMessageText(MessageBoxEntry(503), text, MessageBoxEntry(3), 1, 1, 3);
}

}  // namespace tessel

namespace tessel {

void QtUiSink::UpdatePlacerBar() {
  if (frame_) frame_->Placer().UpdatePlacerBar();
}

void QtUiSink::SetNoActiveView() {
  // A null view together with ViewKind::kNoView leaves the window with no active view.
  if (frame_) frame_->SetActiveView(nullptr, ViewKind::kNoView);
}

void QtUiSink::UpdateFileList(int rebuild) {
  if (frame_) frame_->Panes().UpdateFileList(rebuild);
}

void QtUiSink::UpdateScreenList(int rebuild) {
  if (frame_) frame_->Panes().UpdateScreenList(rebuild);
}

void QtUiSink::UpdateRunList(int rebuild, const std::vector<int>& selection, int focus) {
  if (frame_) frame_->Panes().UpdateRunList(rebuild, selection, focus);
}

void QtUiSink::UpdateParamControls() {
  if (frame_) frame_->Panes().UpdateParamControls();
}

void QtUiSink::UpdateBindingFromJob() {
  if (frame_) frame_->Panes().UpdateBindingFromJob();
}

void QtUiSink::UpdateAllViews(const CDocumentTESSEL& document, int hint, long argument) {
  if (documents_) documents_->UpdateAllViews(document, hint, argument);
}

void QtUiSink::AddViewTab(const CDocumentTESSEL& document, JobView view, const std::string& label) {
  if (documents_) documents_->AddViewTab(document, view, label);
}

void QtUiSink::SelectViewTab(const CDocumentTESSEL& document, int index) {
  if (documents_) documents_->SelectViewTab(document, index);
}

void QtUiSink::DocumentTitleChanged(const CDocumentTESSEL& document) {
  if (documents_) documents_->DocumentTitleChanged(document);
}

}  // namespace tessel
