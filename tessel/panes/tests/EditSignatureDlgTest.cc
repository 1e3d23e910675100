// The Edit Signature dialog on a working signature: margins packed and
// shown again (in millimetres and inches, and over the whole range of the
// edits), the back side following the front by work style, the size modes,
// adding, deleting and stepping through sheets, the name check, the gutter
// and grid values, what a file holds that the controls cannot show, and
// the Mark Settings dialog of the shown sheet. Then the program's dialog
// behind the template view's Add Signature and Edit Signature commands,
// through the undo list and a template file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "pdfio/Stack.h"
#include "pdfio/tests/WriterSupport.h"
#include "platform/qt/DialogRunner.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/frame/ChildFrame.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/templateview/ViewTemplate.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/TemplateFile.h"
#include "tessel/imposition/tests/ImpositionFakes.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/tests/RecordingUiSink.h"
#include "tessel/panes/dialogs/EditSignatureDlg.h"
#include "tessel/panes/dialogs/FrameDialogs.h"
#include "tessel/panes/marks/MarkSettingsDlg.h"
#include "tessel/panes/testing/PaneWindow.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace tessel {
namespace edit_signature_test {
namespace {

using Dlg = CDlgEditSignature;
using testing::TemplateFixture;

// Typed into the edit and committed with Enter, as the user does.
void Type(UnitEdit* edit, const QString& text) {
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  // Selecting all makes the keys replace whatever the edit shows instead of adding to it, so
  // "15.5" lands the same over a blank or an old value.
  edit->selectAll();
  QTest::keyClicks(edit, text);
  // Return commits the value to the dialog; text typed without it stays uncommitted, which the
  // grid test uses to show that OK still takes such text.
  QTest::keyClick(edit, Qt::Key_Return);
}

// A list entry chosen as by the user.
void Choose(QComboBox* list, int index) {
  ASSERT_NE(list, nullptr);
  list->setCurrentIndex(index);
  // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
  // signal is emitted here to run the dialog's reaction to a choice.
  Q_EMIT list->activated(index);
}

// isVisibleTo asks whether the control would be visible with the dialog shown, so groups can be
// checked on a dialog that is never put on screen.
bool Shown(const Dlg& dlg, int id) { return dlg.Control(id)->isVisibleTo(&dlg); }
bool Enabled(const Dlg& dlg, int id) { return dlg.Control(id)->isEnabled(); }
bool Checked(const Dlg& dlg, int id) { return dlg.Get<QAbstractButton>(id)->isChecked(); }
QString Counter(const Dlg& dlg) { return dlg.Get<QLabel>(Dlg::kCounter)->text(); }
// What an edit shows: its value in millimetres, or nothing when empty.
std::optional<double> EditValue(const Dlg& dlg, int id) {
  auto* edit = dlg.Get<UnitEdit>(id);
  // An empty text gives nullopt, so a blank edit, as under automatic size, is told apart from one
  // showing 0.
  if (edit->text().isEmpty()) return std::nullopt;
  return edit->GetValue(0);
}

class EditSignatureDlgTest : public ::testing::Test {
protected:
  // dialogs is declared before runner, so it is built first and is still alive while runner hands
  // the dialogs opened during a test to its script.
  EditSignatureDlgTest() : runner(dialogs) {}

  // A working signature of the template (which holds "Signature1"), as
  // "Add Signature..." makes it: one 2 x 2 Sheetwise Turn sheet, automatic
  // size, not listed by the template.
  SignatureRef NewSignature(const char* name = "Signature2") {
    SignatureRef signature(new Signature(f.tpl.get()));
    signature->SetName(name);
    auto sheet = std::make_unique<TemplateSheet>(signature.get());
    sheet->SetPendingDimensions(kSheetwiseTurn, 2, 2);
    // The dimensions are set as pending and then applied, so the sheet starts with 2 columns and 2
    // rows in effect, the Columns() of 2 the grid test starts from.
    sheet->ApplyDimensions(true);
    signature->AddSheet(std::move(sheet));
    return signature;
  }
  // click() toggles a checkable button and emits clicked, so the dialog's handlers run as for a
  // mouse click.
  void Click(Dlg& dlg, int id) { dlg.Get<QAbstractButton>(id)->click(); }

  TemplateFixture f{false};
  test::RecordingUiSink sink;
  // Holds the scripted answers that dialogs consume as they open; Done() reports whether all of
  // them were used.
  platform::ScriptedDialogRunner dialogs;
  platform::ScopedDialogRunner runner;
};

TEST_F(EditSignatureDlgTest, MarginsArePackedAndShownAgain) {
  SignatureRef s = NewSignature();
  TemplateSheet& sheet = s->Sheet(0);
  // The third argument marks a new signature: true gives the "New Signature" title, false the
  // "Edit Signature" one.
  Dlg dlg(*s, 0, true, sink);
  EXPECT_EQ(dlg.windowTitle(), "New Signature");
  EXPECT_EQ(dlg.Get<QLineEdit>(Dlg::kName)->text(), "Signature2");
  EXPECT_TRUE(Checked(dlg, Dlg::kAutomaticSize));
  EXPECT_TRUE(Shown(dlg, Dlg::kMarginsGroup));
  EXPECT_FALSE(Shown(dlg, Dlg::kPositioningGroup));
  // Under automatic size the width edit is disabled and blank rather than showing a size.
  EXPECT_FALSE(Enabled(dlg, Dlg::kWidth));
  EXPECT_EQ(EditValue(dlg, Dlg::kWidth), std::nullopt);
  // A margin's edit opens with its check box.
  EXPECT_FALSE(Enabled(dlg, Dlg::kFrontMargin + kLeftEdge));
  Click(dlg, Dlg::kFrontMarginCheck + kLeftEdge);
  Click(dlg, Dlg::kFrontMarginCheck + kRightEdge);
  EXPECT_TRUE(Enabled(dlg, Dlg::kFrontMargin + kLeftEdge));
  Type(dlg.Get<UnitEdit>(Dlg::kFrontMargin + kLeftEdge), "15.5");
  Type(dlg.Get<UnitEdit>(Dlg::kFrontMargin + kRightEdge), "12.25");
  // StoreSheet packs the front positioning: the word is 12 with both side margins fixed, and the
  // value is the right margin in hundredths times 1000 plus the left, 1225 x 1000 + 15.5 =
  // 1225015.5.
  dlg.StoreSheet();
  EXPECT_EQ(sheet.Positioning(kFront).horizontalWord, 12u);
  EXPECT_EQ(sheet.Positioning(kFront).horizontalValue, 1225015.5);

  // Another sheet shown, then this one again.
  dlg.AddSheet();
  Click(dlg, Dlg::kFrontMarginCheck + kLeftEdge);  // on the copy only
  Click(dlg, Dlg::kPreviousSheet);
  // Stepping back reloads the controls from the stored sheet, so the checks and values below are
  // read from it.
  EXPECT_EQ(dlg.ShownSheet(), &sheet);
  EXPECT_TRUE(Checked(dlg, Dlg::kFrontMarginCheck + kLeftEdge));
  EXPECT_TRUE(Checked(dlg, Dlg::kFrontMarginCheck + kRightEdge));
  EXPECT_EQ(EditValue(dlg, Dlg::kFrontMargin + kLeftEdge), 15.5);
  EXPECT_EQ(EditValue(dlg, Dlg::kFrontMargin + kRightEdge), 12.25);
  // The copy started with both checks on: the click cleared its left one, leaving word 8 for the
  // right margin alone, while the first sheet kept 12.
  EXPECT_EQ(s->Sheet(1).Positioning(kFront).horizontalWord, 8u);

  // The left and top edits stop below 1000 mm; right and bottom do not.
  Type(dlg.Get<UnitEdit>(Dlg::kFrontMargin + kLeftEdge), "1500");
  Type(dlg.Get<UnitEdit>(Dlg::kFrontMargin + kRightEdge), "1500");
  dlg.StoreSheet();
  // The 1500 typed into the left edit is cut to 999.99, which keeps the left margin below the 1000
  // that the right margin's hundredths are scaled by; the right takes 1500 whole.
  EXPECT_EQ(sheet.AutoLeftMargin(kFront), 999.99);
  EXPECT_EQ(sheet.AutoRightMargin(kFront), 1500);
  // Neither a message nor a beep reached the sink for any of these values.
  EXPECT_TRUE(sink.calls.empty());
}

TEST_F(EditSignatureDlgTest, AHundredthOfAnInchKeepsItsHundredthsOfAMillimetre) {
  const MeasureUnits inches(MeasureUnits::kDefaultText, 1);
  MeasureUnits::InstallProgram(&inches);
  SignatureRef s = NewSignature();
  {
    Dlg dlg(*s, 0, true, sink);
    for (int edge : {kLeftEdge, kRightEdge}) {
      Click(dlg, Dlg::kFrontMarginCheck + edge);
      // Typed in inches: 0.01 in is 0.254 mm.
      Type(dlg.Get<UnitEdit>(Dlg::kFrontMargin + edge), "0.01");
    }
    dlg.StoreSheet();
  }
  MeasureUnits::InstallProgram(nullptr);
  // The right margin is kept in hundredths of a millimetre, the left as typed.
  EXPECT_EQ(s->Sheet(0).AutoRightMargin(kFront), 0.25);
  // 0.254 has no exact binary form, so the left margin is compared within 1e-12.
  EXPECT_NEAR(s->Sheet(0).AutoLeftMargin(kFront), 0.254, 1e-12);
}

TEST_F(EditSignatureDlgTest, EveryMarginOfTheEditsRangeComesBackAsTyped) {
  SignatureRef s = NewSignature();
  const TemplateSheet& sheet = s->Sheet(0);
  Dlg dlg(*s, 0, true, sink);
  Click(dlg, Dlg::kFrontMarginCheck + kLeftEdge);
  Click(dlg, Dlg::kFrontMarginCheck + kRightEdge);
  auto* left = dlg.Get<UnitEdit>(Dlg::kFrontMargin + kLeftEdge);
  auto* right = dlg.Get<UnitEdit>(Dlg::kFrontMargin + kRightEdge);
  // One margin runs over 0 .. 999.99 in hundredths while the other stays
  // at either end; typed, stored and shown again each time.
  const int ends[] = {0, 99999};
  // Counts mismatches; the inner loop stops after five so a broken packing does not log up to
  // 400,000 failures (2 swept edits x 2 ends x 100,000 values).
  int failures = 0;
  for (int sweptIsRight : {0, 1}) {
    UnitEdit* swept = sweptIsRight ? right : left;
    UnitEdit* fixed = sweptIsRight ? left : right;
    const int sweptId = dlg.IdOf(swept), fixedId = dlg.IdOf(fixed);
    for (int end : ends) {
      // Set and committed by calling EditCommitted directly, without simulated keys, for every one
      // of the 400,000 rounds.
      fixed->setText(QString::number(end / 100.0, 'f', 2));
      dlg.EditCommitted(fixedId);
      for (int k = 0; k <= 99999 && failures < 5; ++k) {
        // The text is built from the integer k, not from k / 100.0, so it carries no rounding: k =
        // 1234 gives "12.34", and k = 5 gives "0.05" through the two-digit padding.
        swept->setText(QString::number(k / 100, 10) + u'.' + QString::number(k % 100).rightJustified(2, u'0'));
        dlg.EditCommitted(sweptId);
        dlg.StoreSheet();
        // ShowSheet(0) reloads the edits from the stored sheet, so the comparison sees the values
        // after a pack and unpack, not the typed text.
        dlg.ShowSheet(0);
        // Worked: with the right margin swept and the left fixed at the 99999 end, k = 42 expects
        // l = 999.99 and r = 0.42.
        const double l = (sweptIsRight ? end : k) / 100.0, r = (sweptIsRight ? k : end) / 100.0;
        // The edits must come back exactly; the sheet's values, derived in floating point, within
        // 1e-9.
        if (left->GetValue(0) != l || right->GetValue(0) != r || std::abs(sheet.AutoLeftMargin(kFront) - l) > 1e-9 ||
            std::abs(sheet.AutoRightMargin(kFront) - r) > 1e-9) {
          ADD_FAILURE() << "left " << l << " right " << r << " show " << left->text().toStdString() << " "
                        << right->text().toStdString() << ", sheet " << sheet.AutoLeftMargin(kFront) << " "
                        << sheet.AutoRightMargin(kFront);
          ++failures;
        }
      }
    }
  }
}

TEST_F(EditSignatureDlgTest, TheBackMarginsFollowTheFrontMirroredByWorkStyle) {
  // Front left 10 mm fixed, back automatic and mirrored: the turn styles
  // fix the back's right margin, the tumble styles its left one.
  const struct {
    int style;
    int backEdge;
    unsigned word;
  } cases[] = {{kSheetwiseTurn, kRightEdge, 8},
               {kSheetwiseTumble, kLeftEdge, 4},
               {kWorkAndTurn, kRightEdge, 8},
               {kWorkAndTumble, kLeftEdge, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    SignatureRef s = NewSignature();
    Dlg dlg(*s, 0, true, sink);
    // The style is chosen before the margin, so the mirroring below follows it.
    Choose(dlg.Get<QComboBox>(Dlg::kWorkStyle), c.style);
    Click(dlg, Dlg::kFrontMarginCheck + kLeftEdge);
    Type(dlg.Get<UnitEdit>(Dlg::kFrontMargin + kLeftEdge), "10");
    EXPECT_FALSE(Checked(dlg, Dlg::kMarginsBack));
    EXPECT_FALSE(Checked(dlg, Dlg::kMarginsMirrored));
    Click(dlg, Dlg::kMarginsMirrored);
    // The mirrored click sets both back flags at once.
    EXPECT_EQ(s->Sheet(0).AutoBackMargins(), (std::array<int, 2>{1, 1}));
    // Only the mirrored edge is checked, and all four back checks and edits stay locked while
    // mirrored.
    for (int edge = 0; edge < 4; ++edge) {
      EXPECT_EQ(Checked(dlg, Dlg::kBackMarginCheck + edge), edge == c.backEdge) << edge;
      EXPECT_FALSE(Enabled(dlg, Dlg::kBackMarginCheck + edge)) << edge;
      EXPECT_FALSE(Enabled(dlg, Dlg::kBackMargin + edge)) << edge;
    }
    EXPECT_EQ(EditValue(dlg, Dlg::kBackMargin + c.backEdge), 10);
    dlg.StoreSheet();
    // The packed back word follows the edge: 8 for a fixed right margin (turn styles), 4 for a
    // fixed left one (tumble styles).
    EXPECT_EQ(s->Sheet(0).Positioning(kBack).horizontalWord, c.word);
    // The sum is 10 whichever edge took the margin, so one check covers both kinds of style.
    EXPECT_EQ(s->Sheet(0).AutoLeftMargin(kBack) + s->Sheet(0).AutoRightMargin(kBack), 10);

    // Given here: the back's boxes open, "mirrored" closes.
    Click(dlg, Dlg::kMarginsBack);
    EXPECT_FALSE(Checked(dlg, Dlg::kMarginsMirrored));
    EXPECT_FALSE(Enabled(dlg, Dlg::kMarginsMirrored));
    EXPECT_TRUE(Enabled(dlg, Dlg::kBackMargin + c.backEdge));
    Click(dlg, Dlg::kBackMarginCheck + kBottomEdge);
    Type(dlg.Get<UnitEdit>(Dlg::kBackMargin + kBottomEdge), "7");
    dlg.StoreSheet();
    EXPECT_EQ(s->Sheet(0).AutoBottomMargin(kBack), 7);
    // With the back given here, the flags become {0, 1}.
    EXPECT_EQ(s->Sheet(0).AutoBackMargins(), (std::array<int, 2>{0, 1}));
  }
}

TEST_F(EditSignatureDlgTest, BackPositioningTurnsTopIntoBottomOnlyForTumbleStyles) {
  SignatureRef s = NewSignature();
  Dlg dlg(*s, 0, true, sink);
  // Custom size swaps the margins group for the positioning group.
  Click(dlg, Dlg::kCustomSize);
  EXPECT_TRUE(Shown(dlg, Dlg::kPositioningGroup));
  EXPECT_FALSE(Shown(dlg, Dlg::kMarginsGroup));
  // Index 1 of the vertical list is "Top margin:", the distance the 12 typed next belongs to.
  Choose(dlg.Get<QComboBox>(Dlg::kFrontVertical), 1);
  EXPECT_EQ(dlg.Get<QComboBox>(Dlg::kFrontVertical)->currentText(), "Top margin:");
  Type(dlg.Get<UnitEdit>(Dlg::kFrontVerticalDistance), "12");
  // Mirrored makes the back follow the front; the loop below changes only the work style.
  Click(dlg, Dlg::kPositioningMirrored);
  const struct {
    int style;
    const char* backVertical;
  } cases[] = {{kWorkAndTumble, "Bottom margin:"}, {kWorkAndTurn, "Top margin:"}, {kSheetwiseTumble, "Bottom margin:"}};
  // Each style change derives the back again: the tumble styles turn the front's top margin into a
  // bottom one, the turn style keeps it, always 12 mm with the list locked.
  for (const auto& c : cases) {
    Choose(dlg.Get<QComboBox>(Dlg::kWorkStyle), c.style);
    EXPECT_EQ(dlg.Get<QComboBox>(Dlg::kBackVertical)->currentText(), c.backVertical) << c.style;
    EXPECT_FALSE(Enabled(dlg, Dlg::kBackVertical));
    EXPECT_EQ(EditValue(dlg, Dlg::kBackVerticalDistance), 12);
  }
  dlg.StoreSheet();
  // After the last style, Sheetwise Tumble, the back holds a from-end vertical position of 12 and
  // zeros for the horizontal part.
  EXPECT_EQ(s->Sheet(0).Positioning(kBack), (SidePositioning{0, 0, kPositionFromEnd, 12}));
  // The style is kept as the sheet's pending style; StoreSheet does not apply it.
  EXPECT_EQ(s->Sheet(0).PendingWorkStyle(), kSheetwiseTumble);
}

TEST_F(EditSignatureDlgTest, SingleSidedHasNoBackSide) {
  SignatureRef s = NewSignature();
  s->Sheet(0).SetAutoBackFlags({0, 1}, {0, 1});  // both backs given here
  Dlg dlg(*s, 0, true, sink);
  EXPECT_TRUE(Checked(dlg, Dlg::kMarginsBack));
  // Single sided has no back, so both back options are cleared and locked although the sheet had
  // them set.
  Choose(dlg.Get<QComboBox>(Dlg::kWorkStyle), kSingleSided);
  for (int id : {Dlg::kMarginsBack, Dlg::kMarginsMirrored}) {
    EXPECT_FALSE(Checked(dlg, id)) << id;
    EXPECT_FALSE(Enabled(dlg, id)) << id;
  }
  // Under custom size the positioning group's back options are cleared and locked the same way.
  Click(dlg, Dlg::kCustomSize);
  for (int id : {Dlg::kPositioningBack, Dlg::kPositioningMirrored}) {
    EXPECT_FALSE(Checked(dlg, id)) << id;
    EXPECT_FALSE(Enabled(dlg, id)) << id;
  }
  // Index -1: the back lists show no choice, and the back distance edit is disabled.
  EXPECT_EQ(dlg.Get<QComboBox>(Dlg::kBackHorizontal)->currentIndex(), -1);
  EXPECT_EQ(dlg.Get<QComboBox>(Dlg::kBackVertical)->currentIndex(), -1);
  EXPECT_FALSE(Enabled(dlg, Dlg::kBackHorizontalDistance));
}

TEST_F(EditSignatureDlgTest, CustomSizeShowsTheLastSizeAndCentres) {
  SignatureRef s = NewSignature();
  TemplateSheet& sheet = s->Sheet(0);
  // A negative stored size marks automatic size while its magnitude keeps the last custom size.
  sheet.SetStoredSize(-320, -225);
  Dlg dlg(*s, 0, true, sink);
  // Switching to custom makes the stored size positive, 320 x 225, and shows it in the enabled
  // edits.
  Click(dlg, Dlg::kCustomSize);
  EXPECT_EQ(sheet.StoredWidth(), 320);
  EXPECT_EQ(sheet.StoredHeight(), 225);
  EXPECT_EQ(EditValue(dlg, Dlg::kWidth), 320);
  EXPECT_EQ(EditValue(dlg, Dlg::kHeight), 225);
  EXPECT_TRUE(Enabled(dlg, Dlg::kWidth));
  // A custom size starts centred both ways, so the front distance edit is disabled.
  for (int id : {Dlg::kFrontHorizontal, Dlg::kFrontVertical}) {
    EXPECT_EQ(dlg.Get<QComboBox>(id)->currentText(), "Center") << id;
  }
  EXPECT_FALSE(Enabled(dlg, Dlg::kFrontHorizontalDistance));
  Type(dlg.Get<UnitEdit>(Dlg::kWidth), "700");
  Type(dlg.Get<UnitEdit>(Dlg::kHeight), "0.5");  // below the edit's 1 mm
  EXPECT_EQ(sheet.StoredWidth(), 700);
  // The height is raised to the 1 mm minimum and stored at once, without OK.
  EXPECT_EQ(sheet.StoredHeight(), 1);
  Click(dlg, Dlg::kAutomaticSize);
  // Back to automatic: the width becomes -700, keeping 700 for a later custom size, and the edit
  // goes blank and disabled.
  EXPECT_EQ(sheet.StoredWidth(), -700);
  EXPECT_FALSE(Enabled(dlg, Dlg::kWidth));
  EXPECT_EQ(EditValue(dlg, Dlg::kWidth), std::nullopt);
}

TEST_F(EditSignatureDlgTest, SheetsAreAddedDeletedAndSteppedThrough) {
  SignatureRef s = NewSignature();
  // Page 5 on the first sheet, so that the added sheet's first cell starting at 1 shows that page
  // numbers are not copied.
  s->Sheet(0).SetPageNumber(0, kFront, 5);
  Dlg dlg(*s, 0, true, sink);
  EXPECT_EQ(Counter(dlg), "1 of 1");
  // With a single sheet there is nothing to delete or step to.
  for (int id : {Dlg::kDeleteSheet, Dlg::kPreviousSheet, Dlg::kNextSheet}) EXPECT_FALSE(Enabled(dlg, id)) << id;

  Click(dlg, Dlg::kAddSheet);
  EXPECT_EQ(Counter(dlg), "2 of 2");
  EXPECT_TRUE(Enabled(dlg, Dlg::kDeleteSheet));
  EXPECT_TRUE(Enabled(dlg, Dlg::kPreviousSheet));
  EXPECT_FALSE(Enabled(dlg, Dlg::kNextSheet));
  ASSERT_EQ(s->SheetCount(), 2);
  // Adding shows the new, last sheet, so Previous is on and Next is off.
  EXPECT_EQ(dlg.ShownSheet(), &s->Sheet(1));
  EXPECT_EQ(s->Sheet(1).Cell(0).PageNumber(kFront), 1);
  Click(dlg, Dlg::kAddSheet);
  // The ids are taken now because deleting shifts the positions that Sheet(i) refers to.
  const int ids[] = {s->Sheet(0).Id(), s->Sheet(1).Id(), s->Sheet(2).Id()};

  // The last of three deleted: the second is shown.
  Click(dlg, Dlg::kDeleteSheet);
  EXPECT_EQ(Counter(dlg), "2 of 2");
  EXPECT_EQ(dlg.ShownSheet()->Id(), ids[1]);
  // The first of three deleted: the new first.
  Click(dlg, Dlg::kAddSheet);
  Click(dlg, Dlg::kPreviousSheet);
  Click(dlg, Dlg::kPreviousSheet);
  // Two steps back from the third sheet reach the first, where Previous turns off.
  EXPECT_EQ(Counter(dlg), "1 of 3");
  EXPECT_FALSE(Enabled(dlg, Dlg::kPreviousSheet));
  Click(dlg, Dlg::kDeleteSheet);
  EXPECT_EQ(Counter(dlg), "1 of 2");
  // The old second sheet is now the first and is shown.
  EXPECT_EQ(dlg.ShownSheet()->Id(), ids[1]);
  Click(dlg, Dlg::kNextSheet);
  EXPECT_EQ(Counter(dlg), "2 of 2");
}

TEST_F(EditSignatureDlgTest, TheNameIsCheckedOnOk) {
  const std::string taken =
      "message Error: The template already has a signature with this name.\r\nPlease choose another name! [OK] 1 1 3";
  const std::string empty = "message Error: Signature name cannot be empty! [OK] 1 1 3";
  const struct {
    bool isNew;
    const char* typed;
    const char* message;  // null: accepted
    const char* kept;
  } cases[] = {
      {true, "sIGNATURE1", taken.c_str(), nullptr},
      {true, "   ", empty.c_str(), nullptr},
      {false, "", empty.c_str(), nullptr},
      {false, " SIGNATURE1\t", nullptr, "SIGNATURE1"},
      {true, "  Cover ", nullptr, "Cover"},
  };
  // In the cases, a new name equal to "Signature1" in any letter case is refused; blank or
  // whitespace-only names are refused as empty for new and edited signatures alike; an edited
  // signature takes " SIGNATURE1\t" trimmed; a new "  Cover " is trimmed too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The sink is shared by all cases, so it is cleared for each one.
    sink.calls.clear();
    SignatureRef s = NewSignature();
    Dlg dlg(*s, 0, c.isNew, sink);
    auto* name = dlg.Get<QLineEdit>(Dlg::kName);
    name->setText(QString::fromUtf8(c.typed));
    // Focus is moved off the name, so a refusal must be the thing that puts it back on the name
    // field.
    dlg.Get<UnitEdit>(Dlg::kColumns)->setFocus();
    // accept() runs the name check; a refused name leaves the result other than Accepted.
    dlg.accept();
    if (c.message) {
      EXPECT_EQ(sink.calls, std::vector<std::string>{c.message});
      EXPECT_NE(dlg.result(), QDialog::Accepted);
      EXPECT_EQ(dlg.focusWidget(), name);
    } else {
      EXPECT_TRUE(sink.calls.empty());
      EXPECT_EQ(dlg.result(), QDialog::Accepted);
      EXPECT_EQ(s->Name(), c.kept);
    }
  }
}

TEST_F(EditSignatureDlgTest, GridAndGutterValuesTakeEffectOnOk) {
  SignatureRef s = NewSignature();
  TemplateSheet& sheet = s->Sheet(0);
  {
    Dlg dlg(*s, 0, true, sink);
    // The dialog opens on the sheet's 2 columns with the column gutter locked.
    EXPECT_EQ(EditValue(dlg, Dlg::kColumns), 2);
    EXPECT_FALSE(Enabled(dlg, Dlg::kColumnGutter));
    Type(dlg.Get<UnitEdit>(Dlg::kColumns), "1500");  // beyond the grid's limits
    // 1500 is held at the dialog's kMaxGrid, and only as the pending count.
    EXPECT_EQ(sheet.PendingColumns(), Dlg::kMaxGrid);
    Type(dlg.Get<UnitEdit>(Dlg::kColumns), "3");
    Type(dlg.Get<UnitEdit>(Dlg::kRows), "0");
    // 0 rows is raised to 1.
    EXPECT_EQ(sheet.PendingRows(), 1);
    Click(dlg, Dlg::kColumnGutterCheck);
    EXPECT_TRUE(Enabled(dlg, Dlg::kColumnGutter));
    Type(dlg.Get<UnitEdit>(Dlg::kColumnGutter), "6");
    // Typed, not yet committed: OK takes it.
    UnitEdit* rows = dlg.Get<UnitEdit>(Dlg::kRows);
    rows->setFocus();
    rows->selectAll();
    QTest::keyClicks(rows, "2");
    EXPECT_EQ(sheet.Columns(), 2);  // pending until OK
    // OK takes the uncommitted "2" from the rows edit and applies the pending values to the sheet.
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
  EXPECT_EQ(sheet.Columns(), 3);
  EXPECT_EQ(sheet.Rows(), 2);
  // A 6 mm gutter splits into halves of 3; 3 columns have 2 inner gutters, so there are four
  // halves of 3.
  EXPECT_EQ(sheet.ColumnGutters(), (std::vector<double>{3, 3, 3, 3}));
  // The typed gutter is used once: after OK the sheet no longer asks to apply it, and a reopened
  // dialog shows the check off and the edit blank.
  EXPECT_FALSE(sheet.ApplyInitialColumnGutter());
  Dlg again(*s, 0, false, sink);
  EXPECT_FALSE(Checked(again, Dlg::kColumnGutterCheck));
  EXPECT_EQ(EditValue(again, Dlg::kColumnGutter), std::nullopt);
}

TEST_F(EditSignatureDlgTest, APositionWordTheListsCannotShowStaysUntilChosen) {
  SignatureRef s = NewSignature();
  TemplateSheet& sheet = s->Sheet(0);
  // A positive stored size opens the dialog on custom size.
  sheet.SetStoredSize(300, 200);
  // Word 7 has no entry in the horizontal list, which shows "Center" for it.
  sheet.SetPositioning(kFront, {7, 12.5, kPositionFromStart, 4});
  Dlg dlg(*s, 0, false, sink);
  EXPECT_TRUE(Checked(dlg, Dlg::kCustomSize));
  EXPECT_EQ(dlg.Get<QComboBox>(Dlg::kFrontHorizontal)->currentText(), "Center");
  EXPECT_FALSE(Enabled(dlg, Dlg::kFrontHorizontalDistance));
  EXPECT_EQ(EditValue(dlg, Dlg::kFrontVerticalDistance), 4);
  // Storing without touching the list keeps word 7 and its 12.5 unchanged.
  dlg.StoreSheet();
  EXPECT_EQ(sheet.Positioning(kFront), (SidePositioning{7, 12.5, kPositionFromStart, 4}));
  // Choosing index 2 shows the kept 12.5 in the distance edit and, once stored, replaces word 7
  // with kPositionFromEnd.
  Choose(dlg.Get<QComboBox>(Dlg::kFrontHorizontal), 2);
  EXPECT_EQ(EditValue(dlg, Dlg::kFrontHorizontalDistance), 12.5);
  dlg.StoreSheet();
  EXPECT_EQ(sheet.Positioning(kFront).horizontalWord, kPositionFromEnd);
}

TEST_F(EditSignatureDlgTest, AMarginThePackingRefusesKeepsTheSheetsValueWithABeep) {
  SignatureRef s = NewSignature();
  TemplateSheet& sheet = s->Sheet(0);
  // A negative left margin, as only a file can hold it.
  sheet.SetPositioning(kFront, {kFixedStartMargin, -5, 0, 0});
  Dlg dlg(*s, 0, false, sink);
  // StoreSheet on the untouched dialog already tries to pack the -5 and refuses it.
  dlg.StoreSheet();
  EXPECT_EQ(sink.calls, std::vector<std::string>{"beep"});
  EXPECT_EQ(sheet.Positioning(kFront), (SidePositioning{kFixedStartMargin, -5, 0, 0}));
  // Typed anew, it is stored.
  Type(dlg.Get<UnitEdit>(Dlg::kFrontMargin + kLeftEdge), "3");
  dlg.StoreSheet();
  EXPECT_EQ(sheet.AutoLeftMargin(kFront), 3);
  EXPECT_EQ(sink.calls.size(), 1u);
}

TEST_F(EditSignatureDlgTest, MarkSettingsEditTheShownSheet) {
  SignatureRef s = NewSignature();
  Dlg dlg(*s, 0, true, sink);
  // The added second sheet is the one shown when Mark Settings opens.
  dlg.AddSheet();
  // Runs when the Mark Settings dialog opens: one crop mark added, then OK.
  dialogs.Push([](QDialog& d) {
    auto* marks = dynamic_cast<CDlgMarkSettings*>(&d);
    ASSERT_NE(marks, nullptr);
    marks->AddMark(MarkKind::Crop);
    marks->accept();
  });
  Click(dlg, Dlg::kMarkSettings);
  EXPECT_TRUE(dialogs.Done());
  // Only the shown second sheet got the mark.
  EXPECT_TRUE(s->Sheet(0).Marks().empty());
  ASSERT_EQ(s->Sheet(1).Marks().size(), 1u);
  EXPECT_EQ(s->Sheet(1).Marks()[0]->Kind(), MarkKind::Crop);
}

// ---- in the program ----

class EditSignatureInTheProgram : public test::PaneWindowTest {
protected:
  void SetUp() override {
    PaneWindowTest::SetUp();
    // The pane dialogs are installed after the base setup and removed before its teardown, in
    // reverse order.
    InstallPaneDialogs(&paneDialogs);
  }
  void TearDown() override {
    InstallPaneDialogs(nullptr);
    PaneWindowTest::TearDown();
  }
  CViewTemplate& TemplateView() {
    auto* child = dynamic_cast<CChildFrame*>(Frame().ActiveChildFrame());
    EXPECT_NE(child, nullptr);
    // Index 1 of the child's container is the template view; processing events lets the switch
    // take effect before the view is read.
    child->Container().setCurrentIndex(1);
    QApplication::processEvents();
    auto* view = dynamic_cast<CViewTemplate*>(child->Container().View(1));
    EXPECT_NE(view, nullptr);
    return *view;
  }
  // The next dialog is the Edit Signature dialog; `fill` works it, then OK
  // is pressed (or Cancel when `fill` is empty).
  void Answer(std::function<void(Dlg&)> fill) {
    dialogs.Push([fill](QDialog& d) {
      auto* dlg = dynamic_cast<Dlg*>(&d);
      ASSERT_NE(dlg, nullptr);
      if (!fill) {
        QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
        return;
      }
      fill(*dlg);
      QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    });
  }
  static std::string TemplateText(const std::filesystem::path& path) {
    std::stringstream text;
    // Read in binary so that two files compare byte for byte, line ends included.
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
  }

  // The template imposed by the command-line tool on one page of its trim
  // size: pdfinfo reports the sheet as `width` x `height` mm.
  void ExpectImposedSheetSize(const ImpositionTemplate& tpl, double width, double height) {
    REQUIRE_TOOL("pdfinfo", "poppler-utils");
    const std::filesystem::path tplFile = folder.path() / "sized.tpl", work = folder.path() / "page.pdf",
                                sheets = folder.path() / "sheets.pdf";
    ExportTemplateFile(tplFile, tpl);
    // Points per millimetre, 72 / 25.4, about 2.835.
    constexpr double kPt = 72 / 25.4;
    workfile_fixtures::WorkFile file;
    file.pages.resize(1);
    workfile_fixtures::Page& page = file.pages[0];
    // The trim box sits 10 pt in from the left and bottom and is as large as the template's trim;
    // the page is 20 pt larger each way, leaving 10 pt all round.
    page.trimInfo = {{1, 10, 10, 10 + tpl.TrimWidth() * kPt, 10 + tpl.TrimHeight() * kPt}};
    page.width = tpl.TrimWidth() * kPt + 20;
    page.height = tpl.TrimHeight() * kPt + 20;
    page.bbox = {0, 0, page.width, page.height};
    workfile_fixtures::WriteWorkFile(work.string(), file);
    PDFIO::ClearStack();
    using pdfio_test::Quote;
    // Errors are joined to the output (2>&1), so a failing run shows its messages.
    const auto impose = pdfio_test::RunCommand(Quote(TESSEL_IMPOSE) + " --template " + Quote(tplFile.string()) +
                                               " -o " + Quote(sheets.string()) + " " + Quote(work.string()) + " 2>&1");
    ASSERT_EQ(impose.status, 0) << impose.out;
    const auto info = pdfio_test::RunCommand("pdfinfo " + Quote(sheets.string()));
    ASSERT_EQ(info.status, 0) << info.out;
    const std::size_t at = info.out.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info.out;
    double w = 0, h = 0;
    // Parsing starts right after the ten characters of "Page size:" and reads width x height in
    // points.
    ASSERT_EQ(std::sscanf(info.out.c_str() + at + 10, "%lf x %lf", &w, &h), 2) << info.out;
    // Compared in points within 0.01: 640 mm x kPt is about 1814.17 pt.
    EXPECT_NEAR(w, width * kPt, 0.01) << info.out;
    EXPECT_NEAR(h, height * kPt, 0.01) << info.out;
  }

  TesselPaneDialogs paneDialogs;
};

TEST_F(EditSignatureInTheProgram, AddAndEditSignatureThroughTheTemplateView) {
  Start();
  NewImpositionJob();
  CViewTemplate& view = TemplateView();
  const ImpositionTemplate& tpl = *view.Template();
  // The undo names before any command, so each command can be shown to add exactly one step.
  const std::vector<std::string> before = UndoNames();

  // Cancel adds nothing.
  Answer({});
  ASSERT_TRUE(Run(cmd::kAddSignature));
  EXPECT_EQ(tpl.SignatureCount(), 0);
  EXPECT_EQ(UndoNames(), before);

  // OK adds the signature as typed: one step.
  Answer([](Dlg& dlg) {
    EXPECT_EQ(dlg.windowTitle(), "New Signature");
    QLineEdit* name = dlg.Get<QLineEdit>(Dlg::kName);
    name->selectAll();
    QTest::keyClicks(name, "Cover");
    dlg.Get<QAbstractButton>(Dlg::kCustomSize)->click();
    Type(dlg.Get<UnitEdit>(Dlg::kWidth), "640");
    Type(dlg.Get<UnitEdit>(Dlg::kHeight), "450");
    // Index 1 of the horizontal list positions from the start, so the 20 typed next becomes the
    // left margin.
    Choose(dlg.Get<QComboBox>(Dlg::kFrontHorizontal), 1);
    Type(dlg.Get<UnitEdit>(Dlg::kFrontHorizontalDistance), "20");
  });
  ASSERT_TRUE(Run(cmd::kAddSignature));
  ASSERT_EQ(tpl.SignatureCount(), 1);
  const Signature& added = *tpl.Signatures()[0];
  EXPECT_EQ(added.Name(), "Cover");
  ASSERT_EQ(added.SheetCount(), 1);
  EXPECT_EQ(added.Sheet(0).Width(kFront), 640);
  EXPECT_EQ(added.Sheet(0).Height(kFront), 450);
  EXPECT_EQ(added.Sheet(0).Positioning(kFront).horizontalWord, kPositionFromStart);
  EXPECT_EQ(added.Sheet(0).LeftMargin(kFront), 20);
  std::vector<std::string> names = before;
  names.push_back("Add Signature");
  EXPECT_EQ(UndoNames(), names);
  // The imposing tool must make a 640 x 450 mm sheet from the template as added.
  ExpectImposedSheetSize(tpl, 640, 450);

  // The user's round: select the signature, edit it, rename it, Work &
  // Tumble, 3 x 2 with 6 mm column gutters, a second sheet, OK.
  tessel::ImpositionTemplate& editable = *view.Template();
  // The added signature and its sheet are made the template's current ones before Edit Signature
  // runs.
  editable.SetCurrentSignatureId(added.Id());
  editable.SetCurrentSheetId(added.Sheet(0).Id());
  // Kept to show that the edited signature keeps its id.
  const int addedId = added.Id();
  Answer([](Dlg& dlg) {
    EXPECT_EQ(dlg.windowTitle(), "Edit Signature");
    dlg.Get<QLineEdit>(Dlg::kName)->setText("Inside");
    Choose(dlg.Get<QComboBox>(Dlg::kWorkStyle), kWorkAndTumble);
    Type(dlg.Get<UnitEdit>(Dlg::kColumns), "3");
    Type(dlg.Get<UnitEdit>(Dlg::kRows), "2");
    dlg.Get<QAbstractButton>(Dlg::kColumnGutterCheck)->click();
    Type(dlg.Get<UnitEdit>(Dlg::kColumnGutter), "6");
    dlg.Get<QAbstractButton>(Dlg::kAddSheet)->click();
    EXPECT_EQ(dlg.Get<QLabel>(Dlg::kCounter)->text(), "2 of 2");
  });
  ASSERT_TRUE(Run(cmd::kEditSignature));
  ASSERT_EQ(tpl.SignatureCount(), 1);
  const Signature& edited = *tpl.Signatures()[0];
  EXPECT_EQ(edited.Id(), addedId);
  EXPECT_EQ(edited.Name(), "Inside");
  ASSERT_EQ(edited.SheetCount(), 2);
  // Work style, grid and gutters reach both sheets, the one added in the dialog included.
  for (int i = 0; i < 2; ++i) {
    const TemplateSheet& sheet = edited.Sheet(i);
    EXPECT_EQ(sheet.WorkStyle(), kWorkAndTumble) << i;
    EXPECT_EQ(sheet.Columns(), 3) << i;
    EXPECT_EQ(sheet.Rows(), 2) << i;
    EXPECT_EQ(sheet.GetXGutter(0, kFront), (GutterHalves{3, 3})) << i;
    EXPECT_EQ(sheet.GetXGutter(1, kFront), (GutterHalves{3, 3})) << i;
  }
  names.push_back("Edit Signature");
  EXPECT_EQ(UndoNames(), names);
  // Events are processed so the view redraws before its drawn count is read.
  QApplication::processEvents();
  EXPECT_EQ(view.DrawnSignatures(), 1);

  // The template file reads back the same.
  const std::filesystem::path file = folder.path() / "edited.tpl", again = folder.path() / "again.tpl";
  ExportTemplateFile(file, tpl);
  ImpositionTemplateRef read;
  // nullopt means the file was read without error.
  ASSERT_EQ(ImportTemplateFile(file, nullptr, read), std::nullopt);
  ExportTemplateFile(again, *read);
  // A second export of what was read must match the first byte for byte.
  EXPECT_EQ(TemplateText(again), TemplateText(file));
  ASSERT_EQ(read->SignatureCount(), 1);
  // The sheet added in the dialog carries the 640 mm width of the first.
  EXPECT_EQ(read->Signatures()[0]->Sheet(1).StoredWidth(), 640);

  // Undo gives the old signature back.
  ASSERT_TRUE(Run(cmd::kEditUndo));
  ASSERT_EQ(tpl.SignatureCount(), 1);
  EXPECT_EQ(tpl.Signatures()[0]->Name(), "Cover");
  EXPECT_EQ(tpl.Signatures()[0]->SheetCount(), 1);
  EXPECT_EQ(tpl.Signatures()[0]->Sheet(0).Columns(), 2);

  // A cancelled edit changes nothing and adds no step.
  names = UndoNames();
  Answer({});
  ASSERT_TRUE(Run(cmd::kEditSignature));
  EXPECT_EQ(tpl.Signatures()[0]->Name(), "Cover");
  EXPECT_EQ(UndoNames(), names);
  // Every scripted answer was used.
  EXPECT_TRUE(dialogs.Done());
}

}  // namespace
}  // namespace edit_signature_test
}  // namespace tessel
