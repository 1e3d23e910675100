// Unit edits driven as a user drives them, on the offscreen platform: typed
// text read back when the focus leaves or Enter is pressed, spin steps by
// the button and the arrow keys, and an edit that cannot be changed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QWidget>
#include <array>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "common/tests/TestFolder.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/app/controls/WidgetGroup.h"
#include "tessel/app/frame/ProgramUnits.h"
#include "tessel/app/frame/QtUiSink.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/app/testing/ProgramEnvironment.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/RegSettings.h"

// Texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace tessel {
namespace {

const MeasureUnits kEditMillimetres(MeasureUnits::kDefaultText, 0);
const MeasureUnits kEditInches(MeasureUnits::kDefaultText, 1);

// A window with a unit edit and a plain edit to tab to; the edit's
// notifications are collected.
class UnitEditWindow : public testing::Test {
protected:
  void SetUp() override {
    window_.resize(300, 120);
    edit_.setGeometry(10, 10, 120, 24);
    other_.setGeometry(10, 60, 120, 24);
    QObject::connect(&edit_, &UnitEdit::Notified, [this](int code) { codes_.push_back(code); });
  }
  void Show() {
    window_.show();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }
  // Focus on the edit, its text selected (as Tab gives it), then `keys`.
  void Type(const QString& keys) {
    edit_.setFocus(Qt::TabFocusReason);
    edit_.selectAll();
    if (keys.isEmpty()) QTest::keyClick(&edit_, Qt::Key_Delete);
    else QTest::keyClicks(&edit_, keys);
  }
  void Tab() { QTest::keyClick(&edit_, Qt::Key_Tab); }
  void ClickSpin(bool up, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(edit_.GetSpin(), Qt::LeftButton, modifiers, QPoint(10, up ? 4 : 15));
  }

  QWidget window_;
  UnitEdit edit_{&window_};
  QLineEdit other_{&window_};
  std::vector<int> codes_;
};

TEST_F(UnitEditWindow, TypedThenTab) {
  struct Case {
    const char* what;
    const MeasureUnits* units;
    int options;
    QString typed;
    QString shown;
    double millimetres;
    std::vector<int> codes;
  } const cases[] = {
      {"comma", &kEditMillimetres, 0, "12,5", "12.50 mm", 12.5, {UnitEdit::kFocusCommit}},
      {"inch", &kEditInches, 0, "1", "1.00 \"", 25.4, {UnitEdit::kFocusCommit}},
      {"above the maximum", &kEditMillimetres, 0, "5000", "1000.00 mm", 1000, {UnitEdit::kFocusCommit}},
      {"name above", &kEditMillimetres, 0, "mAX", "Max", 1001, {UnitEdit::kFocusCommit}},
      {"name below", &kEditMillimetres, 0, "auto", "Auto", -101, {UnitEdit::kFocusCommit}},
      {"empty: the default", &kEditMillimetres, 0, "", "-100.00 mm", -100, {UnitEdit::kFocusCommit}},
      {"empty: no value", &kEditMillimetres, UnitText::kEmptyIsNoValue, "", "", UnitText::kNoValue,
       {UnitEdit::kFocusCommit}},
      {"unchanged value", &kEditMillimetres, 0, "5.001", "5.00 mm", 5, {}},
      {"no number", &kEditMillimetres, 0, "abc", "0.00 mm", 0, {UnitEdit::kFocusCommit}},
      {"beyond doubles", &kEditMillimetres, 0, "1e999", "0.00 mm", 0, {UnitEdit::kFocusCommit}},
  };
  edit_.Setup(-100, 1000, 2, &kEditMillimetres);
  Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit_.Setup(-100, 1000, 2, c.units, c.options);
    edit_.Rules().belowNames = {"Auto"};
    edit_.Rules().aboveNames = {"Max"};
    edit_.SetValue(5);
    codes_.clear();
    Type(c.typed);
    Tab();
    EXPECT_TRUE(other_.hasFocus());
    EXPECT_EQ(edit_.text(), c.shown);
    EXPECT_EQ(edit_.GetValue(0), c.millimetres);
    EXPECT_EQ(codes_, c.codes);
  }
  EXPECT_EQ(edit_.LastNotificationCode(), UnitEdit::kFocusCommit);
  edit_.SetValue(UnitText::kNoValue);
  EXPECT_EQ(edit_.text(), "");
}

TEST_F(UnitEditWindow, EnterCommitsOnlyAChange) {
  edit_.Setup(0, 100, 1, &kEditMillimetres, UnitText::kEnterCommits);
  edit_.SetValue(5);
  Show();
  Type("7");
  QTest::keyClick(&edit_, Qt::Key_Return);
  EXPECT_EQ(edit_.text(), "7.0 mm");
  QTest::keyClick(&edit_, Qt::Key_Enter);
  EXPECT_EQ(codes_, std::vector<int>{UnitEdit::kEnterCommit});
  Tab();  // nothing changed since Enter
  EXPECT_EQ(codes_, std::vector<int>{UnitEdit::kEnterCommit});

  // Without the option Enter is left to the window.
  edit_.Setup(0, 100, 1, &kEditMillimetres, 0);
  codes_.clear();
  int returns = 0;
  QObject::connect(&edit_, &QLineEdit::returnPressed, [&] { ++returns; });
  Type("8");
  QTest::keyClick(&edit_, Qt::Key_Return);
  EXPECT_EQ(returns, 1);
  EXPECT_EQ(edit_.text(), "8");
  EXPECT_TRUE(codes_.empty());
}

TEST_F(UnitEditWindow, SpinSteps) {
  struct Case {
    const char* what;
    double from;
    bool byKey, up;
    Qt::KeyboardModifiers modifiers;
    QString shown;
  } const cases[] = {
      {"up from the first name below", -101, false, true, {}, "-100.00 mm"},
      {"down from the minimum", -100, false, false, {}, "Auto"},
      {"down from the first name", -101, true, false, {}, "None"},
      {"shift up", 12.5, false, true, Qt::ShiftModifier, "22.50 mm"},
      {"ctrl up", 12.5, false, true, Qt::ControlModifier, "12.60 mm"},
      {"shift down by key", 12.5, true, false, Qt::ShiftModifier, "2.50 mm"},
      {"ctrl down by key", 12.5, true, false, Qt::ControlModifier, "12.40 mm"},
  };
  edit_.Setup(-100, 1000, 2, &kEditMillimetres);
  Show();
  edit_.setFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit_.Rules().belowNames = {"Auto", "None"};
    edit_.SetValue(c.from);
    codes_.clear();
    if (c.byKey) QTest::keyClick(&edit_, c.up ? Qt::Key_Up : Qt::Key_Down, c.modifiers);
    else ClickSpin(c.up, c.modifiers);
    EXPECT_EQ(edit_.text(), c.shown);
    EXPECT_EQ(codes_, std::vector<int>{UnitEdit::kSpinStep});
  }
  // The last name stays; nothing moves, nothing is notified.
  edit_.SetValue(-102);
  codes_.clear();
  ClickSpin(false);
  EXPECT_EQ(edit_.text(), "None");
  EXPECT_TRUE(codes_.empty());
  // An edit without a value does not step (without the option an empty
  // text reads as the default value, which steps).
  edit_.Setup(-100, 1000, 2, &kEditMillimetres, UnitText::kEmptyIsNoValue);
  edit_.SetValue(UnitText::kNoValue);
  ClickSpin(true);
  EXPECT_EQ(edit_.text(), "");
  EXPECT_TRUE(codes_.empty());
}

TEST_F(UnitEditWindow, SpinBesideTheEdit) {
  edit_.Setup(0, 10, 0, nullptr);
  Show();
  UnitSpin* spin = edit_.GetSpin();
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->parentWidget(), &window_);
  EXPECT_EQ(spin->geometry(), QRect(130, 12, 20, 20));
  EXPECT_TRUE(spin->isVisible());
  edit_.move(40, 70);
  EXPECT_EQ(spin->geometry(), QRect(160, 72, 20, 20));
  edit_.ShowWindow(false);
  EXPECT_FALSE(spin->isVisible());
  edit_.show();
  EXPECT_TRUE(spin->isVisible());
  edit_.EnableWindow(false);
  EXPECT_FALSE(spin->isEnabled());
  edit_.setEnabled(true);
  EXPECT_TRUE(spin->isEnabled());
  EXPECT_EQ(edit_.AttachSpin(), &edit_);
}

// A group switched at once, written as a braced list or kept in a
// container: every member follows, and each unit edit's spin with it.
TEST_F(UnitEditWindow, GroupSwitchesEveryMemberWithItsSpin) {
  edit_.Setup(0, 10, 0, nullptr);
  UnitEdit second(&window_);
  second.Setup(0, 10, 0, nullptr);
  QLabel label(&window_);
  Show();
  // Label, edit, its spin, second edit, its spin.
  const std::vector<QWidget*> all{&label, &edit_, edit_.GetSpin(), &second, second.GetSpin()};
  const auto enabled = [&] {
    std::vector<bool> out;
    for (QWidget* w : all) out.push_back(w->isEnabled());
    return out;
  };
  const auto visible = [&] {
    std::vector<bool> out;
    for (QWidget* w : all) out.push_back(w->isVisible());
    return out;
  };
  const std::array<UnitEdit*, 2> edits{&edit_, &second};
  SetEnabled({&label, &edit_, &second}, false);
  EXPECT_EQ(enabled(), std::vector<bool>(5, false));
  SetEnabled(edits, true);
  EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true, true, true}));
  SetEnabled({&edit_, &second}, false);
  SetEnabled({&label}, true);
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, false, false}));
  SetVisible(std::vector<QWidget*>{&label, &second}, false);
  EXPECT_EQ(visible(), (std::vector<bool>{false, true, true, false, false}));
  SetVisible({&label, &second}, true);
  EXPECT_EQ(visible(), std::vector<bool>(5, true));
}

// The owner shows what its model holds while the edit keeps the focus (a
// refresh after an undo): leaving the edit then commits nothing.
TEST_F(UnitEditWindow, ValueShownWhileFocusedIsNotCommitted) {
  edit_.Setup(0, 100, 2, &kEditMillimetres, UnitText::kEnterCommits);
  edit_.SetValue(5);
  Show();
  Type("7");
  QTest::keyClick(&edit_, Qt::Key_Return);
  edit_.SetValue(3.5);
  Tab();
  EXPECT_EQ(codes_, std::vector<int>{UnitEdit::kEnterCommit});
  EXPECT_EQ(edit_.text(), "3.50 mm");
}

TEST_F(UnitEditWindow, NotChangeableIgnoresEditingButCopies) {
  edit_.Setup(0, 100, 2, &kEditMillimetres, UnitText::kEnterCommits);
  edit_.SetValue(5);
  edit_.SetChangeable(false);
  Show();
  QApplication::clipboard()->setText("42");
  Type("9");
  QTest::keyClick(&edit_, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(&edit_, Qt::Key_X, Qt::ControlModifier);
  QTest::keyClick(&edit_, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(&edit_, Qt::Key_Up);
  ClickSpin(true);
  QTest::keyClick(&edit_, Qt::Key_Return);
  EXPECT_EQ(edit_.text(), "5.00 mm");
  EXPECT_EQ(QApplication::clipboard()->text(), "42");
  edit_.selectAll();
  QTest::keyClick(&edit_, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "5.00 mm");
  Tab();
  EXPECT_TRUE(codes_.empty());
}

// The program's start as RunTessel takes it, with MeasureIndex 1 in this
// user's store: edits made afterwards show and read inches.
TEST_F(UnitEditWindow, StartUpUnitsReachNewEdits) {
  test_support::TestFolder folder;
  test::ProgramEnvironment environment(folder.path());
  OpenSettingsKey("Software\\Nordquill\\Tessel");
  settings::MeasureIndex.Set(1);
  ResetSettings();  // a new run of the program

  QtUiSink sink;
  StartProgramState(sink);
  EXPECT_EQ(MeasureUnits::Program().Current(), 1);
  edit_.Setup(0, 1000, 2, &MeasureUnits::Program());
  edit_.SetValue(25.4);
  EXPECT_EQ(edit_.text(), "1.00 \"");
  Show();
  Type("2");
  Tab();
  EXPECT_EQ(edit_.text(), "2.00 \"");
  EXPECT_DOUBLE_EQ(edit_.GetValue(0), 50.8);
  EXPECT_EQ(codes_, std::vector<int>{UnitEdit::kFocusCommit});
}

// The run under a comma locale (see CMakeLists.txt) must really be in it.
TEST(UnitEditLocale, RunsInTheLocaleAsked) {
  const char* asked = std::getenv("TESSEL_TEST_LOCALE");
  if (!asked) GTEST_SKIP() << "run without a locale of its own";
  EXPECT_EQ(QLocale::system().name().toStdString(), asked);
  EXPECT_EQ(QLocale::system().decimalPoint(), ",");
}

}  // namespace
}  // namespace tessel
