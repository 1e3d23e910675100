// A UiSink that records every call, for tests.
#pragma once

#include <string>
#include <vector>

#include "tessel/model/UiSink.h"

namespace tessel::test {

class RecordingUiSink : public UiSink {
public:
  int ShowMessage(const std::string& caption, const std::string& text, const std::string& buttons, int defaultButton,
                  int escapeButton, int iconKind) override {
    calls.push_back("message " + caption + ": " + text + " [" + buttons + "] " + std::to_string(defaultButton) + " " +
                    std::to_string(escapeButton) + " " + std::to_string(iconKind));
    return answer;
  }
  void Beep() override { calls.push_back("beep"); }
  void ReportFileError(const std::filesystem::path& path, const std::string& what) override {
    calls.push_back("file error " + path.filename().string() + ": " + what);
  }
  void Warning(const std::string& text) override { calls.push_back("warning " + text); }

  std::vector<std::string> calls;
  int answer = 1;
};

}  // namespace tessel::test
