// The program's help, read in a window of its own: the help file beside
// the program shown in a text browser, its links followed inside it (other
// places, such as web addresses, go to the desktop). It needs no outside
// browser, so F1 works on any desktop, and it stays open beside the main
// window while the operator works.
#pragma once

#include <QWidget>
#include <filesystem>

class QTextBrowser;

namespace tessel {

class HelpWindow final : public QWidget {
public:
  static constexpr const char* kTitle = "Tessel Help";

  explicit HelpWindow(QWidget* owner);

  // Shows the file, brought to the front; false when it holds nothing to
  // show (unreadable or empty).
  bool ShowFile(const std::filesystem::path& file);
  QTextBrowser* Browser() const { return browser_; }

private:
  QTextBrowser* browser_;
};

}  // namespace tessel
