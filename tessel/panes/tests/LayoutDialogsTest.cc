// The small dialogs of the layout and template views as the program runs
// them: Guidelines (through the rulers and the "Guidelines..." command, with
// the undo step it leaves), Gutter Parameters, Page Parameters, Resize Page
// Layout (through "Change Size...", down to the sheet PDF's page size) and
// the not-enough-place warning.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cfloat>
#include <fstream>
#include <iterator>
#include <regex>

#include "pdfio/tests/WriterSupport.h"
#include "platform/SettingsStore.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/imposition/ImpositionValues.h"
#include "tessel/imposition/PageCell.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/RegSettings.h"
#include "tessel/output/SheetPdf.h"
#include "tessel/panes/dialogs/FrameDialogs.h"
#include "tessel/panes/dialogs/GuidelinesDlg.h"
#include "tessel/panes/dialogs/GutterParamsDlg.h"
#include "tessel/panes/dialogs/NotEnoughPlaceDlg.h"
#include "tessel/panes/dialogs/PageParamsDlg.h"
#include "tessel/panes/dialogs/ResizeLayoutDlg.h"
#include "tessel/panes/testing/PaneWindow.h"

namespace tessel {
namespace {

using Lines = std::vector<double>;

// Collects each row's text in row order, so a whole list can be compared with one vector of
// strings such as "20.00".
std::vector<std::string> Entries(const QListWidget& list) {
  std::vector<std::string> entries;
  for (int i = 0; i < list.count(); ++i) entries.push_back(list.item(i)->text().toStdString());
  return entries;
}

// Types a value into a unit edit and commits it as leaving the edit does.
void TypeAndLeave(UnitEdit* edit, const char* text) {
  // Focus comes first so that the Tab below moves focus out of the edit; losing focus is what
  // commits the typed value.
  edit->setFocus();
  // Selecting all makes the typed text replace the edit's current value, unit suffix included,
  // instead of being added to it.
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromLatin1(text));
  QTest::keyClick(edit, Qt::Key_Tab);
}

// Clicks a radio button on its indicator (its middle may lie past the text).
void Choose(QRadioButton* radio) { QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2)); }

// The program's dialogs in a main window with one manual document.
class LayoutDialogsTest : public test::PaneWindowTest {
protected:
  // The pane dialogs are installed before Start, and document and set are taken only once the
  // manual job exists; every test reads and writes guidelines and sizes through these two
  // pointers.
  void SetUp() override {
    PaneWindowTest::SetUp();
    InstallPaneDialogs(&program);
    Start();
    document = &NewManualJob();
    set = &document->GetLayoutSet();
  }
  void TearDown() override {
    // Uninstalling before the base teardown keeps the installed dialogs from pointing at
    // `program`, a member destroyed with the fixture.
    InstallPaneDialogs(nullptr);
    PaneWindowTest::TearDown();
  }
  CPageLayout& Layout() { return *set->GetCurrentLayout(); }
  // Every layout in the set gets the size, not only the current one, so the dialogs see one extent
  // whichever layout they read.
  void SetLayoutSize(double width, double height) {
    for (int i = 0; i < set->GetLayoutCount(); ++i) set->GetLayout(i)->SetSize(width, height);
  }
  // Opens the Guidelines dialog directly and plays `step` on it.
  int Guidelines(int orientation, double position, std::function<void(CDlgGuidelines&)> step) {
    // The scripted step is queued first because the Guidelines call below runs the dialog modally
    // and the runner plays the queued step on it.
    dialogs.Push([step](QDialog& d) { step(static_cast<CDlgGuidelines&>(d)); });
    // The result is the dialog's exit code. Orientation 1 edits the vertical lines. A position of
    // DBL_MAX means no existing line is preselected, as the later tests show with currentRow -1.
    return GetPaneDialogs().Guidelines(nullptr, *document, orientation, -1, position);
  }
  static void AddSeries(CDlgGuidelines& d, const char* position, const char* count, const char* distance) {
    // The fields are filled with setText and never left, so nothing is committed until Add reads
    // them; count lines start at position, each distance further on.
    d.Position()->setText(QString::fromLatin1(position));
    d.Count()->setText(QString::fromLatin1(count));
    d.Distance()->setText(QString::fromLatin1(distance));
    d.AddButton()->click();
  }

  // The dialog set installed for the whole test; the Guidelines helper and GetPaneDialogs calls go
  // through it.
  TesselPaneDialogs program;
  CDocumentTESSEL* document = nullptr;
  CPageLayoutSet* set = nullptr;
};

TEST_F(LayoutDialogsTest, RulerDoubleClickSeriesDeleteAndOkGiveOneUndoStep) {
  SetLayoutSize(220, 300);
  QWidget* ruler = Find("HorzRuler");
  ASSERT_NE(ruler, nullptr);
  std::vector<std::string> shown;
  dialogs.Push([&](QDialog& d) {
    auto& g = static_cast<CDlgGuidelines&>(d);
    // The horizontal ruler opens the dialog on horizontal lines. Choosing Vertical below switches
    // the list before the series is added.
    EXPECT_TRUE(g.Horizontal()->isChecked()) << "the horizontal ruler edits horizontal lines";
    EXPECT_EQ(g.ListLabel()->text(), QStringLiteral("Line list (mm)"));
    EXPECT_EQ(g.Count()->text(), QStringLiteral("1"));
    EXPECT_TRUE(g.Position()->text().isEmpty());
    Choose(g.Vertical());
    AddSeries(g, "20", "4", "50");
    shown = Entries(*g.List());
    // 20 plus three steps of 50 gives 20, 70, 120 and 170, all inside the 220 mm width, and the
    // last one added becomes the selection.
    EXPECT_EQ(g.List()->currentRow(), 3) << "the last line added is selected";
    g.List()->setCurrentRow(1);
    // Selecting row 1 loads 70 into Position with its unit. Delete then removes that line, leaving
    // 20, 120 and 170.
    EXPECT_EQ(g.Position()->text().toStdString(), "70.00 mm");
    g.DeleteButton()->click();
    g.OkButton()->click();
  });
  // Two clicks at one point in quick succession count as a double-click; Runs() == 1 shows that
  // only the second click opened a dialog.
  const QPoint at(ruler->width() / 2, ruler->height() / 2);
  QTest::mouseClick(ruler, Qt::LeftButton, {}, at);
  QTest::mouseClick(ruler, Qt::LeftButton, {}, at);
  EXPECT_EQ(dialogs.Runs(), 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"20.00", "70.00", "120.00", "170.00"}));
  EXPECT_EQ(set->VerticalGuides(), (Lines{20, 120, 170}));
  // Adding four lines and deleting one in a single session leaves one undo step, and undoing it
  // restores the empty vertical list.
  EXPECT_EQ(UndoNames(), (std::vector<std::string>{"Modify guidelines"}));
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_TRUE(set->VerticalGuides().empty());
}

TEST_F(LayoutDialogsTest, GuidelinesCommandAddsOneLineAsOneStep) {
  dialogs.Push([](QDialog& d) {
    auto& g = static_cast<CDlgGuidelines&>(d);
    EXPECT_TRUE(g.Vertical()->isChecked());
    // With distance 0 all five lines fall on 5, so only one entry results.
    AddSeries(g, "5", "5", "0");
    EXPECT_EQ(Entries(*g.List()), std::vector<std::string>{"5.00"}) << "five lines at distance 0 give one";
    d.accept();
  });
  ASSERT_TRUE(Run(cmd::kGuidelines));
  EXPECT_EQ(set->VerticalGuides(), (Lines{5}));
  // A session that only adds a single line is named "New guideline", not "Modify guidelines".
  EXPECT_EQ(UndoNames(), (std::vector<std::string>{"New guideline"}));
}

TEST_F(LayoutDialogsTest, GuidelinePositionsAreRelativeToTheOrigin) {
  SetLayoutSize(100, 200);
  set->SetOrigin(10, 20);
  set->SetGuidelines({60}, {20, 220});
  Guidelines(1, 60, [](CDlgGuidelines& g) {
    EXPECT_EQ(Entries(*g.List()), std::vector<std::string>{"50.00"});
    EXPECT_EQ(g.List()->currentRow(), 0) << "the line double-clicked";
    EXPECT_EQ(g.Position()->text().toStdString(), "50.00 mm");
    AddSeries(g, "5", "1", "0");
    EXPECT_EQ(Entries(*g.List()), (std::vector<std::string>{"5.00", "50.00"}));
    // The position range follows the origin: -10 to 90 across, -20 to 180 down.
    g.Position()->setText(QStringLiteral("-50"));
    // The layout is 100 wide with origin 10, so positions run from -10 to 90 and -50 is clamped to
    // -10. Down, the range is -20 to 180, so 500 becomes 180.
    EXPECT_EQ(g.Position()->GetValue(), -10);
    Choose(g.Horizontal());
    EXPECT_EQ(Entries(*g.List()), (std::vector<std::string>{"0.00", "200.00"}));
    EXPECT_EQ(g.List()->currentRow(), -1);
    EXPECT_TRUE(g.Position()->text().isEmpty());
    g.Position()->setText(QStringLiteral("500"));
    EXPECT_EQ(g.Position()->GetValue(), 180);
    // The session is rejected, so the line added at 5 is dropped and no undo step is recorded.
    g.reject();
  });
  EXPECT_EQ(set->VerticalGuides(), (Lines{60})) << "Cancel keeps the document's lines";
  EXPECT_TRUE(UndoNames().empty());

  Guidelines(1, DBL_MAX, [](CDlgGuidelines& g) {
    EXPECT_EQ(g.List()->currentRow(), -1);
    EXPECT_TRUE(g.Position()->text().isEmpty());
    AddSeries(g, "5", "1", "0");
    g.accept();
  });
  // The line added at 5 is stored relative to the origin, as 5 + 10 = 15.
  EXPECT_EQ(set->VerticalGuides(), (Lines{15, 60}));
}

TEST_F(LayoutDialogsTest, GuidelineEditsAndWhenOkRecordsAStep) {
  SetLayoutSize(100, 200);
  set->SetGuidelines({10, 40}, {});
  const struct {
    const char* what;
    std::function<void(CDlgGuidelines&)> edit;
    Lines vertical;
    std::vector<std::string> undo;
  } cases[] = {
      {"no change", [](CDlgGuidelines&) {}, {10, 40}, {}},
      {"a line added again", [](CDlgGuidelines& g) { AddSeries(g, "40", "1", "0"); }, {10, 40}, {}},
      {"a series stops inside, the edge line included",
       [](CDlgGuidelines& g) {
         AddSeries(g, "60", "5", "20");
         EXPECT_EQ(g.List()->currentItem()->text(), QStringLiteral("100.00"));
       },
       {10, 40, 60, 80, 100},
       {"Modify guidelines"}},
      {"modify past the extent: the position stops on the edge",
       [](CDlgGuidelines& g) {
         g.List()->setCurrentRow(0);
         // Moving 10 to 150 clamps it to 100, giving 40 and 100.
         g.Position()->setText(QStringLiteral("150"));
         g.Count()->setText(QStringLiteral("3"));
         g.ModifyButton()->click();
         EXPECT_EQ(Entries(*g.List()), (std::vector<std::string>{"40.00", "100.00"}));
       },
       {40, 100},
       {"Modify guidelines"}},
      {"modify without a position deletes",
       [](CDlgGuidelines& g) {
         g.List()->setCurrentRow(1);
         g.Position()->clear();
         // Modify with an empty position removes the selected line, and the step is named "Delete
         // guideline".
         g.ModifyButton()->click();
         EXPECT_EQ(Entries(*g.List()), std::vector<std::string>{"10.00"});
       },
       {10},
       {"Delete guideline"}},
      {"modify moves the line",
       [](CDlgGuidelines& g) {
         g.List()->setCurrentRow(1);
         g.Position()->setText(QStringLiteral("30"));
         g.ModifyButton()->click();
         EXPECT_EQ(g.List()->currentRow(), 1);
       },
       {10, 30},
       {"Modify guidelines"}},
      {"delete all", [](CDlgGuidelines& g) { g.DeleteAllButton()->click(); }, {}, {"Modify guidelines"}},
      {"modify or delete without a selection",
       [](CDlgGuidelines& g) {
         // With no row selected, Modify and Delete leave the editor unchanged, so OK records no
         // step.
         g.List()->setCurrentRow(-1);
         g.Position()->setText(QStringLiteral("30"));
         g.ModifyButton()->click();
         g.DeleteButton()->click();
         EXPECT_FALSE(g.Editor().Changed());
       },
       {10, 40},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The lines are reset for every case, since the previous case's OK wrote its own result into
    // the set.
    set->SetGuidelines({10, 40}, {});
    // The count taken before the run lets only this case's new undo names be compared. This relies
    // on UndoNames giving one entry per operation counted by GetOperationCount.
    const int before = document->GetOperationCount();
    EXPECT_EQ(Guidelines(1, DBL_MAX,
                         [&](CDlgGuidelines& g) {
                           c.edit(g);
                           g.OkButton()->click();
                         }),
              QDialog::Accepted);
    EXPECT_EQ(set->VerticalGuides(), c.vertical);
    std::vector<std::string> added = UndoNames();
    added.erase(added.begin(), added.begin() + before);
    EXPECT_EQ(added, c.undo);
  }
}

TEST_F(LayoutDialogsTest, ZeroWidthLayoutOpensTheGuidelines) {
  SetLayoutSize(0, 0);
  Guidelines(1, DBL_MAX, [](CDlgGuidelines& g) {
    AddSeries(g, "0", "9999", "0.01");
    EXPECT_EQ(Entries(*g.List()), std::vector<std::string>{"0.00"});
    g.accept();
  });
  EXPECT_EQ(set->VerticalGuides(), (Lines{0}));
}

TEST_F(LayoutDialogsTest, GutterHalvesFollowTheFullWidth) {
  for (int orientation : {1, 0}) {
    SCOPED_TRACE(orientation);
    // The halves 2 and 3 open as a full width of 5. A typed full width of 10 is split evenly into
    // 5 and 5, and a left half of 6 then gives a full width of 6 + 5 = 11.
    GutterHalves gutter{2, 3};
    dialogs.Push([orientation](QDialog& d) {
      auto& g = static_cast<CDlgGutterParams&>(d);
      EXPECT_EQ(g.FullLabel()->text(), orientation ? QStringLiteral("Full width:") : QStringLiteral("Full height:"));
      EXPECT_EQ(g.FirstLabel()->text(), orientation ? QStringLiteral("Left half:") : QStringLiteral("Top half:"));
      EXPECT_EQ(g.SecondLabel()->text(),
                orientation ? QStringLiteral("Right half:") : QStringLiteral("Bottom half:"));
      EXPECT_EQ(g.Full()->text().toStdString(), "5.00 mm");
      TypeAndLeave(g.Full(), "10");
      EXPECT_EQ(g.First()->text().toStdString(), "5.00 mm");
      EXPECT_EQ(g.Second()->text().toStdString(), "5.00 mm");
      TypeAndLeave(g.First(), "6");
      EXPECT_EQ(g.Full()->text().toStdString(), "11.00 mm");
      // OK takes what is still being typed.
      g.Second()->setFocus();
      g.Second()->setText(QStringLiteral("7"));
      g.OkButton()->click();
    });
    EXPECT_TRUE(GetPaneDialogs().GutterParams(nullptr, gutter, orientation));
    EXPECT_EQ(gutter, (GutterHalves{6, 7}));
  }

  // A full width typed and OK at once splits it; Cancel writes nothing.
  GutterHalves gutter{2, 3};
  // A full width of 8 typed and accepted at once is split into 4 and 4. The cancelled run below
  // returns false and leaves `gutter` at {4, 4}.
  dialogs.Push([](QDialog& d) {
    auto& g = static_cast<CDlgGutterParams&>(d);
    g.Full()->setFocus();
    g.Full()->setText(QStringLiteral("8"));
    g.OkButton()->click();
  });
  EXPECT_TRUE(GetPaneDialogs().GutterParams(nullptr, gutter, 1));
  EXPECT_EQ(gutter, (GutterHalves{4, 4}));
  dialogs.Push([](QDialog& d) {
    TypeAndLeave(static_cast<CDlgGutterParams&>(d).Full(), "20");
    d.reject();
  });
  EXPECT_FALSE(GetPaneDialogs().GutterParams(nullptr, gutter, 1));
  EXPECT_EQ(gutter, (GutterHalves{4, 4}));
}

TEST_F(LayoutDialogsTest, PageParamsNumberTurnAndHighlight) {
  const struct {
    const char* what;
    int side, rotation, otherRotation;
    bool turnedAtOpening;
    bool flip, ok;
    int number, front, back;
  } cases[] = {
      {"front turned back upright", kFront, 3, 1, true, true, true, 7, 1, 3},
      {"back upright turned", kBack, 1, 0, false, true, true, 2, 2, 3},
      {"turn kept", kFront, 2, 0, true, false, true, 7, 2, 0},
      {"cancelled", kFront, 3, 1, true, true, false, -1, 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case sets both sides' rotations and marks the edited side pending. Whatever the
    // outcome, the dialog must clear both pending flags, as the last two checks require.
    PageCell cell;
    cell.SetRotation(c.side, c.rotation);
    cell.SetRotation(1 - c.side, c.otherRotation);
    cell.SetPending(c.side, true);
    int number = -1, front = -1, back = -1;
    dialogs.Push([&](QDialog& d) {
      auto& p = static_cast<CDlgPageParams&>(d);
      EXPECT_EQ(p.Number()->text(), QStringLiteral("1"));
      // The number opens fully selected, so typing "7" or "2" below replaces the "1" rather than
      // adding to it.
      EXPECT_EQ(p.Number()->selectedText(), QStringLiteral("1"));
      EXPECT_EQ(p.Turned()->text(), QString::fromUtf8("180\xc2\xb0 rotation"));
      EXPECT_EQ(p.Turned()->isChecked(), c.turnedAtOpening);
      EXPECT_EQ(p.Upright()->isChecked(), !c.turnedAtOpening);
      QTest::keyClicks(p.Number(), QString::fromLatin1(c.side == kFront ? "7" : "2"));
      if (c.flip) Choose(c.turnedAtOpening ? p.Upright() : p.Turned());
      if (c.ok) p.OkButton()->click();
      else p.reject();
    });
    // The cancelled case leaves `number` at -1 while `front` and `back` still hold 3 and 1, the
    // cell's rotations.
    EXPECT_EQ(GetPaneDialogs().PageParams(nullptr, cell, c.side, number, front, back), c.ok);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(front, c.front);
    EXPECT_EQ(back, c.back);
    EXPECT_FALSE(cell.Pending(kFront));
    EXPECT_FALSE(cell.Pending(kBack));
  }
}

// ---- Resize Page Layout ----

class ResizeLayoutTest : public LayoutDialogsTest {
protected:
  // What the dialog gave through the program's member: (width, height,
  // all) or nothing for Cancel.
  std::optional<std::tuple<double, double, bool>> Resize(double width, double height,
                                                          std::function<void(CDlgResizeLayout&)> step) {
    // `width`, `height` and `all` are passed by reference and overwritten by the dialog. They are
    // returned only when it accepts; Cancel yields nullopt.
    dialogs.Push([step](QDialog& d) { step(static_cast<CDlgResizeLayout&>(d)); });
    bool all = false;
    if (!GetPaneDialogs().ResizeLayout(nullptr, width, height, all)) return std::nullopt;
    return std::tuple{width, height, all};
  }
  // Whether the settings store holds a value of that name.
  static bool Stored(const CRegSetting& setting) {
    // Without a settings store in use nothing can have been stored, so the answer is false.
    platform::SettingsStore* store = SettingsStoreInUse();
    if (!store) return false;
    std::ifstream file(store->File(), std::ios::binary);
    // The store's file is read raw and searched for the setting's name. This only shows that the
    // name was written, not which value it holds.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return text.find(setting.Name()) != std::string::npos;
  }
};

TEST_F(ResizeLayoutTest, TypedSizeWithoutPredefinedEntries) {
  const auto answer = Resize(300, 400, [](CDlgResizeLayout& r) {
    EXPECT_EQ(r.Sizes()->count(), 0);
    EXPECT_TRUE(r.Exact()->isChecked());
    EXPECT_FALSE(r.Smallest()->isChecked());
    EXPECT_TRUE(r.Current()->isChecked());
    EXPECT_EQ(r.WidthEdit()->text().toStdString(), "300.00 mm");
    TypeAndLeave(r.WidthEdit(), "250");
    r.HeightEdit()->setText(QStringLiteral("123.456"));
    r.OkButton()->click();
  });
  // Without predefined entries the combo is empty. The typed 123.456 comes back rounded to two
  // decimals, 123.46.
  EXPECT_EQ(answer, std::tuple(250.0, 123.46, false));
  // A layout larger than a typed size may be keeps its size through OK.
  EXPECT_EQ(Resize(12000, 300, [](CDlgResizeLayout& r) { r.OkButton()->click(); }), std::tuple(12000.0, 300.0, false));
  EXPECT_FALSE(Stored(settings::DefaultLayoutWidth)) << "not saved as the default";
  EXPECT_TRUE(Stored(settings::PredefinedApplyCurrent));
}

TEST_F(ResizeLayoutTest, PredefinedEntriesSelectAndFillTheSize) {
  // Entries take the form "width,height,name". "broken" and the NaN height are skipped, leaving A3
  // at index 0 and A4 at index 1; A4 matches the 210 x 297 layout.
  settings::PredefinedSize.Set({"297,420,A3", "broken", "210,nan,X", "210,297,A4"});
  const auto answer = Resize(210, 297, [](CDlgResizeLayout& r) {
    ASSERT_EQ(r.Sizes()->count(), 2) << "malformed entries are skipped";
    EXPECT_EQ(r.Sizes()->itemText(0), QStringLiteral("A3:  297.00 x 420.00 mm"));
    EXPECT_EQ(r.Sizes()->currentIndex(), 1) << "the layout's own size";
    TypeAndLeave(r.WidthEdit(), "211");
    EXPECT_EQ(r.Sizes()->currentIndex(), -1) << "a size of its own";
    r.Sizes()->setCurrentIndex(0);
    EXPECT_EQ(r.WidthEdit()->text().toStdString(), "297.00 mm");
    EXPECT_EQ(r.HeightEdit()->text().toStdString(), "420.00 mm");
    TypeAndLeave(r.HeightEdit(), "420");
    // Retyping the height the entry already has keeps A3 selected, whereas the earlier width of
    // 211 matched no entry.
    EXPECT_EQ(r.Sizes()->currentIndex(), 0) << "the same height keeps the entry";
    r.SaveDefault()->setChecked(true);
    Choose(r.All());
    r.OkButton()->click();
  });
  EXPECT_EQ(answer, std::tuple(297.0, 420.0, true));
  EXPECT_TRUE(Stored(settings::DefaultLayoutWidth) && Stored(settings::DefaultLayoutHeight));
  EXPECT_EQ(settings::DefaultLayoutWidth.Get(), 297);
  EXPECT_EQ(settings::DefaultLayoutHeight.Get(), 420);
  // Choosing All layouts stores 0 here, and the next dialog opens with All checked. There the 10 x
  // 10 size matches no entry.
  EXPECT_EQ(settings::PredefinedApplyCurrent.Get(), 0);
  // The next dialog opens on "all layouts".
  Resize(10, 10, [](CDlgResizeLayout& r) {
    EXPECT_TRUE(r.All()->isChecked());
    EXPECT_FALSE(r.Current()->isChecked());
    EXPECT_EQ(r.Sizes()->currentIndex(), -1);
    r.reject();
  });
}

TEST_F(ResizeLayoutTest, SmallestSizeAndCancelWriteNoSize) {
  settings::PredefinedSize.Set({"210,297,A4"});
  settings::PredefinedApplyCurrent.Set(1);
  const auto smallest = Resize(210, 297, [](CDlgResizeLayout& r) {
    r.SaveDefault()->setChecked(true);
    // Smallest disables and empties the size controls. Going back to Exact restores the opening
    // size and reselects the A4 entry.
    Choose(r.Smallest());
    EXPECT_FALSE(r.Exact()->isChecked());
    EXPECT_EQ(r.Sizes()->currentIndex(), -1);
    for (QWidget* w : std::initializer_list<QWidget*>{r.Sizes(), r.WidthEdit(), r.HeightEdit(), r.WidthLabel(),
                                                      r.HeightLabel()})
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(r.WidthEdit()->text().isEmpty());
    // Back to exact: the size given at opening again, then smallest for OK.
    Choose(r.Exact());
    EXPECT_FALSE(r.Smallest()->isChecked());
    EXPECT_TRUE(r.WidthEdit()->isEnabled());
    EXPECT_EQ(r.WidthEdit()->text().toStdString(), "210.00 mm");
    EXPECT_EQ(r.Sizes()->currentIndex(), 0);
    Choose(r.Smallest());
    r.OkButton()->click();
  });
  // OK on Smallest returns 0 x 0. The checked SaveDefault stores no default, so the width still
  // reads 1000, and PredefinedApplyCurrent keeps the 1 set above.
  EXPECT_EQ(smallest, std::tuple(0.0, 0.0, false));
  EXPECT_FALSE(Stored(settings::DefaultLayoutWidth) || Stored(settings::DefaultLayoutHeight));
  EXPECT_EQ(settings::DefaultLayoutWidth.Get(), 1000);
  EXPECT_EQ(settings::PredefinedApplyCurrent.Get(), 1);

  const auto cancelled = Resize(210, 297, [](CDlgResizeLayout& r) {
    TypeAndLeave(r.WidthEdit(), "500");
    r.SaveDefault()->setChecked(true);
    Choose(r.All());
    r.reject();
  });
  // Cancel returns nothing and writes neither the typed width, the default nor the All choice.
  EXPECT_EQ(cancelled, std::nullopt);
  EXPECT_FALSE(Stored(settings::DefaultLayoutWidth));
  EXPECT_EQ(settings::PredefinedApplyCurrent.Get(), 1);
}

TEST_F(ResizeLayoutTest, ChangeSizeResizesEveryLayoutDownToTheSheetPdf) {
  REQUIRE_TOOL("pdfinfo", "poppler-utils");
  settings::PredefinedSize.Set({"297,420,A3", "210,297,A4"});
  // A second layout is inserted, then every layout is set to A4 and only layout 1 is put back to
  // 500 x 400. The dialog opens on A4, showing the current layout is the A4 one.
  set->InsertLayout(1, 500, 400, nullptr);
  SetLayoutSize(210, 297);
  set->GetLayout(1)->SetSize(500, 400);
  dialogs.Push([](QDialog& d) {
    auto& r = static_cast<CDlgResizeLayout&>(d);
    EXPECT_EQ(r.Sizes()->currentIndex(), 1);
    r.Sizes()->setCurrentIndex(0);
    r.Sizes()->setCurrentIndex(1);
    Choose(r.All());
    r.OkButton()->click();
  });
  // Choosing All resizes both layouts in one step, so exactly one undo name results.
  ASSERT_TRUE(Run(cmd::kChangeSize));
  for (int i = 0; i < set->GetLayoutCount(); ++i) {
    EXPECT_EQ(set->GetLayout(i)->GetWidth(), 210) << i;
    EXPECT_EQ(set->GetLayout(i)->GetHeight(), 297) << i;
  }
  ASSERT_EQ(UndoNames().size(), 1u);

  const std::string path = (folder.path() / "sheet.pdf").string();
  PDFIO::Document* pdf = output::CreateOutputPdf(path.c_str());
  ASSERT_NE(pdf, nullptr);
  {
    // The braces end the writer's life before SaveOutputPdf runs on the document.
    output::CSheetPageWriter writer;
    set->GetLayout(1)->WritePdf(writer, pdf, 1, "");
  }
  ASSERT_TRUE(output::SaveOutputPdf(pdf));
  const auto info = pdfio_test::RunCommand("pdfinfo " + pdfio_test::Quote(path));
  ASSERT_EQ(info.status, 0) << info.out;
  // 210 x 297 mm at 72 / 25.4 points per mm gives 595.276 x 841.89 points, so pdfinfo confirms the
  // resize reached layout 1's sheet PDF.
  EXPECT_TRUE(std::regex_search(info.out, std::regex("Page size: +595.276 x 841.89 pts"))) << info.out;
}

TEST_F(LayoutDialogsTest, NotEnoughPlaceEndsWithTheButtonPressed) {
  const struct {
    int button;
    int result, answer;
  } cases[] = {{1078, 1078, kPlaceInRow},
               {1079, 1079, kPlaceOnNextLayout},
               {1080, 1080, kPlaceInColumn},
               {1081, 1081, kDialogCancelled},
               {0, CDlgNotEnoughPlace::kCancel, kDialogCancelled}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // The step is queued twice per case because the bare dialog and the program's NotEnoughPlace
    // each run a dialog. The bare DoModal returns the pressed button's id unchanged.
    const auto press = [&c](QDialog& d) {
      auto& w = static_cast<CDlgNotEnoughPlace&>(d);
      EXPECT_EQ(w.windowTitle(), QStringLiteral("WARNING!"));
      if (c.button) QTest::mouseClick(w.Button(c.button), Qt::LeftButton);
      else QTest::keyClick(&w, Qt::Key_Escape);
    };
    dialogs.Push(press);
    // Escape, used in the case with button 0, makes the bare dialog return kCancel. The program's
    // member maps both that and 1081 to kDialogCancelled.
    EXPECT_EQ(CDlgNotEnoughPlace().DoModal(), c.result);
    dialogs.Push(press);
    EXPECT_EQ(GetPaneDialogs().NotEnoughPlace(nullptr), c.answer);
  }
}

}  // namespace
}  // namespace tessel
