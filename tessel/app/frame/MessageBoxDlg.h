// The program's message box: a caption, an icon for the kind (2 question,
// 3 warning, 4 error, any other information), a read-only text and up to
// five buttons labelled from a "|"-separated list. Buttons grow to their
// labels, the box widens to the text's widest word (a path breaks only
// after its slashes) and then (up to half again the text field) so that a
// long text needs at most three lines, its height follows the text (a short
// text is centred on the icon), and the result is the 1-based number of the
// pressed button. Escape and the close box give the cancel button, and do
// nothing when it is 0. A text taller than the screen allows scrolls.
// A very long text (past 64 Ki characters) is not measured: it gets the
// widest field and the tallest box, and wraps anywhere.
#pragma once

#include <QDialog>
#include <QTextOption>
#include <functional>
#include <string>
#include <vector>

class QTextLine;

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tessel {

class MessageBoxDlg final : public QDialog {
public:
  MessageBoxDlg(const std::string& caption, const std::string& text, const std::string& buttons, int defaultButton,
                int cancelButton, int kind, QWidget* parent = nullptr);

  // Shows the box modally through the current dialog runner and returns
  // the pressed button.
  int DoModal();

  int ButtonCount() const { return int(buttons_.size()); }
  QPushButton* Button(int number) const { return buttons_.at(std::size_t(number - 1)); }
  QPlainTextEdit* TextField() const { return text_; }
  QLabel* IconLabel() const { return icon_; }
  int DefaultButton() const { return default_; }
  int CancelButton() const { return cancel_; }
  // The text field's width before any widening for lines (a word wider
  // than the designed field has widened it already), and its line count
  // at a field width.
  int InitialTextWidth() const { return initialTextWidth_; }
  int TextLines(int width) const;
  // The widest word of the text (a path is broken only after a "/"), in
  // pixels of the text itself.
  int WidestWord() const;

protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

private:
  void LayOut();
  // Lays out each paragraph at `textWidth` in `mode`, handing every line
  // to `line`; the count of lines, an empty paragraph counting one.
  int ForEachLine(int textWidth, QTextOption::WrapMode mode, const std::function<void(const QTextLine&)>& line) const;

  QLabel* icon_;
  QPlainTextEdit* text_;
  std::vector<QPushButton*> buttons_;
  int default_, cancel_;
  bool long_ = false;
  int initialTextWidth_ = 0;
};

}  // namespace tessel
