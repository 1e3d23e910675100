// What the model needs of the user interface: message boxes, the warning
// beep, file-error reports and warnings. The application implements it over
// Qt; tests use a recording fake. The model never includes Qt.
#pragma once

#include <filesystem>
#include <string>

namespace tessel {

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
};

}  // namespace tessel
