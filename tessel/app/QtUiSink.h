// The model's user interface over Qt: messages through the program's
// message box, the beep, file-error reports and warnings. What a document
// asks of its views, the main frame and the panes is answered by those
// windows as they come; until then those calls do nothing.
#pragma once

#include "tessel/model/UiSink.h"

namespace tessel {

class QtUiSink : public ViewlessUiSink {
public:
  int ShowMessage(const std::string& caption, const std::string& text, const std::string& buttons,
                  int defaultButton, int escapeButton, int iconKind) override;
  void Beep() override;
  // The model beeps before it reports; the report is an error box.
  void ReportFileError(const std::filesystem::path& path, const std::string& what) override;
  void Warning(const std::string& text) override;
};

}  // namespace tessel
