// A UiSink that records every call as one line, in order, for tests.
#pragma once

#include <string>
#include <vector>

#include "tessel/model/LayoutDocument.h"
#include "tessel/model/UiSink.h"

namespace tessel::test {

// A run-list refresh as one recorded line: "run list 0 [1 3] 2".
inline std::string RunListCall(int rebuild, const std::vector<int>& selection, int focus) {
  // An empty selection gives brackets with nothing inside, e.g. "run list 1 [] -1".
  std::string row = "run list " + std::to_string(rebuild) + " [";
  for (std::size_t i = 0; i < selection.size(); ++i) row += (i ? " " : "") + std::to_string(selection[i]);
  return row + "] " + std::to_string(focus);
}

// Each call appends one line to calls, in call order. Title changes go to titles, and ShowMessage
// returns answer.
class RecordingUiSink : public UiSink {
public:
  int ShowMessage(const std::string& caption, const std::string& text, const std::string& buttons, int defaultButton,
                  int escapeButton, int iconKind) override {
    calls.push_back("message " + caption + ": " + text + " [" + buttons + "] " + std::to_string(defaultButton) + " " +
                    std::to_string(escapeButton) + " " + std::to_string(iconKind));
    // Every message gets the same reply, answer, which is 1 unless a test sets another button.
    return answer;
  }
  void Beep() override { calls.push_back("beep"); }
  void ReportFileError(const std::filesystem::path& path, const std::string& what) override {
    // Only the file name is recorded, not the directory, so rows stay the same wherever the test
    // files live.
    calls.push_back("file error " + path.filename().string() + ": " + what);
  }
  void Warning(const std::string& text) override { calls.push_back("warning " + text); }

  // The document is not recorded, only the hint and its argument.
  void UpdateAllViews(const CDocumentTESSEL&, int hint, long argument) override {
    calls.push_back("hint " + std::to_string(hint) + " " + std::to_string(argument));
  }
  void AddViewTab(const CDocumentTESSEL&, JobView view, const std::string& label) override {
    // Any view other than kTemplate is written as "signature tree".
    calls.push_back(std::string("tab ") + (view == JobView::kTemplate ? "template" : "signature tree") + " " + label);
  }
  void SelectViewTab(const CDocumentTESSEL&, int index) override {
    calls.push_back("select tab " + std::to_string(index));
  }
  // Kept apart from the calls: every counted step may change the title.
  void DocumentTitleChanged(const CDocumentTESSEL& document) override { titles.push_back(document.GetTitle()); }
  void UpdatePlacerBar() override { calls.push_back("placer bar"); }
  void SetNoActiveView() override { calls.push_back("no active view"); }
  void UpdateFileList(int rebuild) override { calls.push_back("file list " + std::to_string(rebuild)); }
  void UpdateScreenList(int rebuild) override { calls.push_back("screen list " + std::to_string(rebuild)); }
  void UpdateRunList(int rebuild, const std::vector<int>& selection, int focus) override {
    calls.push_back(RunListCall(rebuild, selection, focus));
  }
  void UpdateParamControls() override { calls.push_back("param controls"); }
  void UpdateBindingFromJob() override { calls.push_back("binding"); }

  std::vector<std::string> calls;
  std::vector<std::string> titles;
  // The button number ShowMessage returns for every message.
  int answer = 1;
};

}  // namespace tessel::test
