// The message box through the scripted dialog runner: sizes, focus, keys
// and results, and the message functions over the catalog.
#include <gtest/gtest.h>


#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "common/tests/TestFolder.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/GuiApplication.h"
#include "platform/qt/UserFeedback.h"
#include "tessel/app/frame/MessageBoxDlg.h"
#include "tessel/app/frame/MessageBoxLayout.h"
#include "tessel/app/frame/QtUiSink.h"
#include "tessel/app/frame/ShowMessage.h"
#include "tessel/model/tests/RecordingUiSink.h"

namespace tessel {
namespace {

using platform::ScriptedDialogRunner;

// The splitting and widening helpers are checked without widgets. "1|2|3|4|5|6|7" has seven parts
// and yields five labels. 990 'a's, a bar and 20 'b's give a last label of nine 'b's: 990 + 1 + 9
// is the 1000 bytes that are kept.
TEST(MessageBoxLayout, LabelsAndWidening) {
  EXPECT_EQ(SplitButtonLabels("Yes|No"), (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(SplitButtonLabels("1|2|3|4|5|6|7").size(), 5u) << "six parts or more: five buttons";
  EXPECT_EQ(SplitButtonLabels(std::string(990, 'a') + "|" + std::string(20, 'b')).back(), std::string(9, 'b'))
      << "a copy of at most 1000 bytes";

  // Lines fall as the field widens: 2,000 pixels of text.
  std::map<int, int> asked;
  // The line count for a width is ceil(2000 / w), and each width asked for is counted. At 666 this
  // gives 2665 / 666 = 4 lines and at 667 it gives 2666 / 667 = 3, so 667 is the narrowest width
  // with three. For five lines, 400 gives 2399 / 400 = 5 while 399 gives 6.
  auto lines = [&asked](int w) {
    ++asked[w];
    return (2000 + w - 1) / w;
  };
  EXPECT_EQ(WidenTextForLines(1000, lines), 1000) << "two lines need no widening";
  EXPECT_EQ(WidenTextForLines(600, lines), 667) << "the narrowest width for three lines";
  EXPECT_EQ(WidenTextForLines(300, lines), 400) << "the narrowest width for the fewest lines (five)";
  // A count that never changes with width leaves the starting width as it is.
  EXPECT_EQ(WidenTextForLines(3, [](int) { return 10; }), 3) << "no width helps";
  asked.clear();
  WidenTextForLines(40000, lines);
  // A scan of one width at a time upward from 40000 would ask thousands of widths, so fewer than
  // 40 distinct widths shows the search narrows by halves.
  EXPECT_LT(asked.size(), 40u) << "searched by halving";

  // The two buttons and the gap make a row 50 + 10 + 80 = 140 wide. Centred in 200 it starts at
  // (200 - 140) / 2 = 30, and the second button starts at 30 + 50 + 10 = 90.
  EXPECT_EQ(ButtonRowLefts({50, 80}, 10, 200), (std::vector<int>{30, 90}));
  // 154 is the row of 140 plus 7 on each side.
  EXPECT_EQ(ButtonRowWidth({50, 80}, 10, 7), 154);
  // A default past the last button falls back to button 1, while a cancel index out of range
  // becomes 0, which means no cancel button.
  EXPECT_EQ(ClampDefaultButton(7, 2), 1);
  EXPECT_EQ(ClampCancelButton(3, 2), 0);
}

// Every test gets a scripted runner in place of real modal loops, and every beep is counted. The
// runner is declared before its scope, so it is built first and outlives the scope that installs
// it.
class MessageBoxTest : public testing::Test {
protected:
  void SetUp() override {
    platform::InstallBeep([this] { ++beeps; });
  }
  // The hook is removed here so that no later beep calls into a fixture that is gone.
  void TearDown() override { platform::InstallBeep({}); }

  ScriptedDialogRunner runner;
  platform::ScopedDialogRunner scope{runner};
  int beeps = 0;
};

TEST_F(MessageBoxTest, EnterPressesTheDefaultButton) {
  MessageBoxDlg box("Confirmation", "Delete the layout?", "Yes|No", 2, 2, 2);
  QWidget* focused = nullptr;
  // The script runs once the dialog is open. Focus is read before the key, so the test sees where
  // Return lands.
  runner.Push([&](QDialog& d) {
    focused = d.focusWidget();
    QTest::keyClick(&d, Qt::Key_Return);
  });
  EXPECT_EQ(box.DoModal(), 2);
  EXPECT_EQ(focused, box.Button(2));
  EXPECT_EQ(box.Button(2)->text(), "No");
  // Showing a box beeps once.
  EXPECT_EQ(beeps, 1);
}

TEST_F(MessageBoxTest, ButtonsFitTheirLabelsAndTheRow) {
  // Four labels of different lengths, in one row.
  MessageBoxDlg box("Question", "The file exists.", "Overwrite|Overwrite All|Skip|Cancel", 1, 4, 3);
  ASSERT_EQ(box.ButtonCount(), 4);
  for (int i = 1; i <= 4; ++i) {
    QPushButton* b = box.Button(i);
    // Each button is at least as wide as its label's text and as its size hint, so no label is
    // clipped.
    EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << i;
    EXPECT_GE(b->width(), b->sizeHint().width()) << i;
    EXPECT_GE(b->x(), 0);
    EXPECT_LE(b->geometry().right(), box.width());
    if (i > 1) {
      EXPECT_GT(b->x(), box.Button(i - 1)->geometry().right()) << "in one row, in order";
    }
    EXPECT_EQ(b->y(), box.Button(1)->y());
  }
  // The row is centred.
  EXPECT_NEAR(box.Button(1)->x(), box.width() - box.Button(4)->geometry().right() - 1, 1);
  // A default and a cancel of 9 with six labels: one label is dropped, and both indexes are
  // clamped as the layout helpers clamp them.
  MessageBoxDlg six("Question", "Six?", "A|B|C|D|E|F", 9, 9, 2);
  EXPECT_EQ(six.ButtonCount(), 5);
  EXPECT_EQ(six.DefaultButton(), 1);
  EXPECT_EQ(six.CancelButton(), 0);
}

TEST_F(MessageBoxTest, HeightFollowsTheText) {
  MessageBoxDlg one("Warning", "Short.", "OK", 1, 1, 3);
  const QRect icon = one.IconLabel()->geometry(), text = one.TextField()->geometry();
  // A one-line text is no taller than the icon, and the buttons sit below the icon and inside the
  // box.
  EXPECT_LE(text.height(), icon.height());
  EXPECT_NEAR(text.center().y(), icon.center().y(), 1) << "one line is centred on the icon";
  EXPECT_LT(one.Button(1)->y(), one.height());
  EXPECT_GT(one.Button(1)->y(), icon.bottom());

  // Ten lines cannot come down to three: the first width of the fewest.
  std::string ten;
  // Ten copies of a sentence, long enough to wrap to ten or more lines at the starting width.
  for (int i = 0; i < 10; ++i) ten += "This sentence is one of ten that make a long message text here. ";
  MessageBoxDlg wide("Warning", ten, "OK", 1, 1, 3);
  const int w0 = wide.InitialTextWidth(), w = wide.TextField()->width();
  EXPECT_GE(wide.TextLines(w0), 10);
  EXPECT_GT(w, w0) << "widened";
  EXPECT_LE(w, w0 * 3 / 2) << "up to half again";
  // Widening stops at the line count reached at one and a half times the starting width. One pixel
  // less gives more lines, so the chosen width is the first that gives that count.
  EXPECT_EQ(wide.TextLines(w), wide.TextLines(w0 * 3 / 2));
  EXPECT_GT(wide.TextLines(w - 1), wide.TextLines(w)) << "the first width that gives the fewest";
  // The field is tall enough for every wrapped line at its font's line spacing.
  EXPECT_GE(wide.TextField()->height(),
            wide.TextLines(w) * QFontMetrics(wide.TextField()->font()).lineSpacing());
  EXPECT_GT(wide.width(), one.width());

  // Four lines stop at the first width that gives three.
  const std::size_t perLine = ten.size() / std::size_t(wide.TextLines(w0));
  MessageBoxDlg four("Warning", ten.substr(0, perLine * 7 / 2), "OK", 1, 1, 3);
  const int f0 = four.InitialTextWidth(), f = four.TextField()->width();
  ASSERT_GT(four.TextLines(f0), 3);
  EXPECT_LE(four.TextLines(f), 3);
  EXPECT_GT(four.TextLines(f - 1), 3);
  EXPECT_LE(f, f0 * 3 / 2);
}

// The field shows every line of its text without a scroll bar, and a word
// (a long file name) is never cut in its middle: a path breaks after its
// slashes only, the field widening to its longest part.
TEST_F(MessageBoxTest, EveryLineShowsAndNoWordIsCut) {
  const std::string name = "a_really_long_customer_brochure_file_name_pages16_final_version.pdf";
  const std::string texts[] = {
      "The imposition has been created.",
      "Cannot open the file /home/operator/jobs/2026/customer-brochure/" + name + ": it is not a work file.",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    MessageBoxDlg box("Warning", text, "OK", 1, 1, 3);
    box.show();
    QApplication::processEvents();
    QPlainTextEdit* field = box.TextField();
    EXPECT_FALSE(field->verticalScrollBar()->isVisible());
    // A scroll range of 0 means the whole text fits in the field's height.
    EXPECT_EQ(field->verticalScrollBar()->maximum(), 0) << "the lines are taller than the field";
    std::vector<std::string> lines;
    // Each block's layout is walked to collect the text of every visual line as it wrapped.
    for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
      const QTextLayout* layout = block.layout();
      for (int i = 0; i < layout->lineCount(); ++i)
        lines.push_back(block.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength()).toStdString());
    }
    ASSERT_FALSE(lines.empty());
    // Each word, and each part of a path, stands whole on one line.
    std::string words = text;
    // Slashes become spaces, so each part of the path is checked as a word on its own.
    std::replace(words.begin(), words.end(), '/', ' ');
    std::istringstream in(words);
    for (std::string word; in >> word;) {
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                              [&word](const std::string& line) { return line.find(word) != std::string::npos; }))
          << "\"" << word << "\" is cut";
    }
    // The box also stays within the screen's available width.
    EXPECT_LE(box.width(), box.screen()->availableGeometry().width());
  }
}

TEST_F(MessageBoxTest, EscapeAndTheCloseBoxGiveTheCancelButton) {
  // With cancel set to 3, Escape ends the box as if button 3 were pressed.
  MessageBoxDlg cancel("Question", "Save the changes?", "Yes|No|Cancel", 1, 3, 2);
  runner.Push([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
  EXPECT_EQ(cancel.DoModal(), 3);

  MessageBoxDlg none("Error", "Must be answered.", "OK|Retry", 1, 0, 4);
  bool stillOpen = false;
  // With cancel set to 0, neither Escape nor close() ends the dialog. The box is still visible
  // afterwards, and only the click on button 2 gives a result.
  runner.Push([&](QDialog& d) {
    QTest::keyClick(&d, Qt::Key_Escape);
    d.close();
    stillOpen = d.isVisible();
    QTest::mouseClick(none.Button(2), Qt::LeftButton);
  });
  EXPECT_EQ(none.DoModal(), 2);
  EXPECT_TRUE(stillOpen) << "cancel 0: Escape and the close box do nothing";
}

TEST_F(MessageBoxTest, MessageFunctionsTakeTheCatalogTexts) {
  // The catalog is reset so that earlier tests leave no texts behind.
  TextCatalog::Instance().Reset();
  std::string shown, caption;
  // Reads the text and caption, then clicks the last button. The returned value is therefore the
  // button count.
  auto read = [&](QDialog& d) {
    auto& box = static_cast<MessageBoxDlg&>(d);
    shown = box.TextField()->toPlainText().toStdString();
    caption = box.windowTitle().toStdString();
    QTest::mouseClick(box.Button(box.ButtonCount()), Qt::LeftButton);
  };
  const CTextCatalogEntry header(1, "Missing files:");
  runner.Push(read);
  EXPECT_EQ(ShowMessageList(MessageBoxEntry(503), header, {"a.pdf", "b.pdf"}, MessageBoxEntry(1), 1, 2, 3), 2);
  // The header and each item go on lines of their own, joined by newlines.
  EXPECT_EQ(shown, "Missing files:\na.pdf\nb.pdf");
  EXPECT_EQ(caption, "Warning");

  // A 1 MB text (a long list of lines) is shown whole, not cut at some
  // fixed room.
  std::string big;
  while (big.size() < (1u << 20)) big += "a line of a long list of files that could not be read ....\n";
  // The 1 MiB text is passed through "%s|%d". The shown text is exactly the big string plus "|7",
  // 2 characters longer.
  const CTextCatalogEntry format(2, "%s|%d");
  runner.Push(read);
  ShowMessageF(MessageBoxEntry(501), format, MessageBoxEntry(3), 1, 1, 4, big.c_str(), 7);
  EXPECT_EQ(shown.size(), big.size() + 2);
  EXPECT_EQ(shown.substr(shown.size() - 2), "|7");

  // A catalog text with other conversions is not a format.
  CTextCatalogEntry replaced(3, "Syntax error in \"%s\" at line %d");
  // The replacement has conversions that differ from the original's, so it is refused and the
  // original format stays in use.
  replaced.Replace("%s%n");
  EXPECT_STREQ(MessageFormat(replaced), "Syntax error in \"%s\" at line %d");
  runner.Push(read);
  ShowMessageF(MessageBoxEntry(501), replaced, MessageBoxEntry(3), 1, 1, 4, "x.mrk", 12);
  EXPECT_EQ(shown, "Syntax error in \"x.mrk\" at line 12");
  EXPECT_EQ(caption, "Error");
  EXPECT_TRUE(runner.Done());
}

TEST_F(MessageBoxTest, ACatalogFileCannotChangeAFormatsConversions) {
  TextCatalog::Instance().Reset();
  const test_support::TestFolder folder;
  const std::filesystem::path file = folder.path() / "tessel.str";
  // The file is written in binary mode so that the CRLF line endings reach the loader as written.
  // Its entry 1 of MarkSettings tries "%s%n" in place of the built-in format.
  std::ofstream(file, std::ios::binary) << "[MarkSettings]\r\n   1 = \"%s%n\"\r\n";
  test::RecordingUiSink sink;
  LoadTextCatalog(file, false, &sink);
  const CTextCatalogEntry* entry = TextCatalog::Instance().FindSection("MarkSettings")->Find(1);
  ASSERT_NE(entry, nullptr);
  std::string shown;
  runner.Push([&](QDialog& d) {
    shown = static_cast<MessageBoxDlg&>(d).TextField()->toPlainText().toStdString();
    d.accept();
  });
  ShowMessageF(MessageBoxEntry(501), *entry, MessageBoxEntry(3), 1, 1, 4, "marks.mrk", 3);
  // The built-in text of the entry is shown, filled with the file name and the line number.
  EXPECT_EQ(shown, "Syntax error in the mark file \"marks.mrk\" at line 3");
  // Reset again so the loaded entry does not reach later tests.
  TextCatalog::Instance().Reset();
}

TEST_F(MessageBoxTest, NumbersUseThePointUnderACommaLocale) {
  // What the application's start does to a locale taken from the
  // environment (de_DE writes 12,50).
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  // The test is skipped, and not failed, where the locale is not installed.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/setup makes it)";
  char comma[16];
  // Checks that the locale really writes a comma before the program's locale is put in place.
  std::snprintf(comma, sizeof comma, "%.2f", 12.5);
  EXPECT_STREQ(comma, "12,50");
  platform::UseProgramNumberLocale();
  std::string shown;
  runner.Push([&](QDialog& d) {
    shown = static_cast<MessageBoxDlg&>(d).TextField()->toPlainText().toStdString();
    d.accept();
  });
  ShowMessageF(MessageBoxEntry(503), CTextCatalogEntry(1, "Width: %.2f mm"), MessageBoxEntry(3), 1, 1, 3, 12.5);
  // The saved locale is restored before the text is checked, so later tests run under the saved
  // locale.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(shown, "Width: 12.50 mm");
}

TEST_F(MessageBoxTest, TheSinkShowsMessagesWarningsAndFileErrors) {
  QtUiSink sink;
  std::vector<std::string> seen;
  auto read = [&](QDialog& d) {
    auto& box = static_cast<MessageBoxDlg&>(d);
    seen.push_back(box.windowTitle().toStdString() + ": " + box.TextField()->toPlainText().toStdString());
    QTest::keyClick(&d, Qt::Key_Return);
  };
  // Three boxes are expected, one each from ShowMessage, Warning and ReportFileError. Each is
  // answered with Return.
  for (int i = 0; i < 3; ++i) runner.Push(read);
  EXPECT_EQ(sink.ShowMessage("Confirmation", "Go on?", "Yes|No", 2, 2, 2), 2);
  sink.Warning("The page is off the layout.");
  sink.ReportFileError("/x/a.tsl", "Cannot open the layout document \"/x/a.tsl\": No such file or directory");
  sink.Beep();
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "Confirmation: Go on?", "Warning: The page is off the layout.",
                      "Error: Cannot open the layout document \"/x/a.tsl\": No such file or directory"}));
  // Three boxes beep once each, and Beep itself adds one, making 4.
  EXPECT_EQ(beeps, 4);
}

}  // namespace
}  // namespace tessel
