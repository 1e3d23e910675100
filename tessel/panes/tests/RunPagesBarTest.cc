// The Run Pages pane's default parameter controls on a job document in the
// main window: the rows each mode shows and how the rows below move up,
// the operation each control builds (as the undo list and the job's
// defaults show it), merging of spin steps only, refreshes after undo and
// redo, bad stored values and no job; and the Custom Runpage Settings
// dialog on its working copy.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/frame/MessageBoxDlg.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/tests/WorkFileFixtures.h"
#include "tessel/panes/bars/FramePanes.h"
#include "tessel/panes/bars/RunPageParamFields.h"
#include "tessel/panes/bars/RunPagesBar.h"
#include "tessel/panes/bars/TrimPositionGroup.h"
#include "tessel/panes/dialogs/CustomRunpageDlg.h"
#include "tessel/panes/testing/PaneWindow.h"
#include "tessel/panes/tests/OnePageSheetJob.h"

namespace tessel {
namespace {

using namespace runparams;
using Names = std::vector<std::string>;
const std::string kTrim = "Modify Trim Size & Position";
const std::string kShingling = "Modify Shingling";
const std::string kBleedName = "Modify Bleed Margin";

void Choose(QComboBox* list, int index) {
  list->setCurrentIndex(index);
  Q_EMIT list->activated(index);
}

void Type(UnitEdit* edit, const char* text, bool enter = true) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromLatin1(text));
  if (enter) QTest::keyClick(edit, Qt::Key_Return);
}

// A click on the box itself (a wide check box takes clicks on its box and
// text only).
void Click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

void Spin(UnitEdit* edit, int steps) {
  for (int i = 0; i < steps; ++i) QTest::keyClick(edit, Qt::Key_Up);
}

class RunPagesBarTest : public test::PaneWindowTest {
protected:
  RunPagesBar& Pane() { return *Panes().RunPages(); }
  TrimPositionGroup& Trim() { return *Pane().TrimGroup(); }
  const RunPageParams& Defaults() { return ActiveJob()->DefaultParams(); }
  // Stores defaults as a job read from a file would hold them, and
  // refreshes the panes as the document does.
  void StoreDefaults(const RunPageParams& params) {
    ActiveJob()->SetDefaultParams(params);
    ActiveDocument()->RequestRunPageParamsUpdate();
    ActiveDocument()->FlushViewUpdates();
  }
  CDocumentTESSEL& OpenJob() { return OpenJobWithPane(tessel::Pane::kRunPages); }
  bool Shown(QWidget* w) { return w->isVisibleTo(&Pane()); }
};

// Trim mode 0, 1, 2 x even pages same x shingling mode 0, 1, 2: the rows
// shown, and each hidden row giving its place to the rows below.
TEST_F(RunPagesBarTest, RowsShownByModeAndRowsBelowMoveUp) {
  OpenJob();
  RunPagesBar& pane = Pane();
  QWidget* thickness = pane.Edit(kPaperThickness);
  QWidget* inmost = pane.Edit(kInmost);
  struct Place {
    int shingling, bleed;
  };
  std::map<std::tuple<int, int, int>, Place> places;
  for (int trim : {0, 1, 2})
    for (int same : {0, 1})
      for (int shingling : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << trim << " " << same << " " << shingling);
        RunPageParams p;
        p.trimMode = trim;
        p.evenSameAsOdd = same;
        p.shinglingMode = shingling;
        StoreDefaults(p);
        EXPECT_EQ(Trim().ModeList()->currentIndex(), trim);
        EXPECT_EQ(pane.ShinglingList()->currentIndex(), shingling);
        EXPECT_EQ(Shown(Trim().EvenSameCheck()), trim == 2);
        EXPECT_EQ(Shown(Trim().Edit(kOddLeft)), trim == 2);
        EXPECT_EQ(Shown(Trim().Edit(kOddBottom)), trim == 2);
        EXPECT_EQ(Shown(Trim().Edit(kEvenLeft)), trim == 2 && !same);
        EXPECT_EQ(Shown(Trim().Edit(kEvenBottom)), trim == 2 && !same);
        EXPECT_EQ(Shown(thickness), shingling == 1);
        EXPECT_EQ(Shown(pane.CorrectionSide()), shingling == 1);
        EXPECT_EQ(Shown(inmost), shingling == 2);
        EXPECT_EQ(Shown(pane.Edit(kOutmost)), shingling == 2);
        EXPECT_TRUE(Shown(pane.Edit(kBleed)));
        places[{trim, same, shingling}] = {pane.ShinglingList()->y(), pane.Edit(kBleed)->y()};
        // The rows stack downwards in their order.
        if (trim == 2 && !same) {
          EXPECT_LT(Trim().Edit(kOddLeft)->y(), Trim().Edit(kEvenLeft)->y());
        }
        if (shingling == 1) {
          EXPECT_LT(pane.ShinglingList()->y(), thickness->y());
          EXPECT_LT(thickness->y(), pane.Edit(kBleed)->y());
        }
        EXPECT_LT(pane.Edit(kBleed)->y(), pane.ParamsBottom());
      }
  // Modes 0 and 1 show the same rows; each position row hidden moves the
  // rows below up by the same amount as in every other shingling mode.
  const int row = pane.Edit(kBleed)->height();
  for (int shingling : {0, 1, 2}) {
    const Place p0 = places[{0, 1, shingling}], p1 = places[{1, 0, shingling}];
    const Place same = places[{2, 1, shingling}], differ = places[{2, 0, shingling}];
    EXPECT_EQ(p0.shingling, p1.shingling);
    EXPECT_EQ((places[{0, 0, shingling}].bleed), p0.bleed);
    EXPECT_GT(same.shingling, p0.shingling + 2 * row);
    EXPECT_GT(differ.shingling, same.shingling + row);
    EXPECT_EQ(differ.bleed - same.bleed, differ.shingling - same.shingling);
  }
  for (int trim : {0, 2}) {
    const Place none = places[{trim, 0, 0}], thick = places[{trim, 0, 1}], creep = places[{trim, 0, 2}];
    EXPECT_EQ(none.shingling, thick.shingling);
    EXPECT_GT(thick.bleed, none.bleed + row);
    EXPECT_GT(creep.bleed, thick.bleed + row);
  }
}

// Each control builds its operation: the name its kind gives, the one field
// changed in the job's defaults; an edit's spin steps after a typed value
// merge into one more step (its field number is its own and not 0).
TEST_F(RunPagesBarTest, EachControlBuildsItsOperation) {
  OpenJob();
  RunPagesBar& pane = Pane();
  RunPageParams expected = Defaults();
  Names names;
  auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    QApplication::processEvents();
    EXPECT_EQ(UndoNames(), names);
    EXPECT_EQ(Defaults(), expected);
  };
  Choose(Trim().ModeList(), 2);
  expected.trimMode = 2;
  names.push_back(kTrim);
  check("trim mode");
  ASSERT_TRUE(Shown(Trim().EvenSameCheck()));
  Click(Trim().EvenSameCheck());
  expected.evenSameAsOdd = 0;
  names.push_back(kTrim);
  check("even pages are same");

  const struct EditCase {
    int control;
    const char* typed;
    double RunPageParams::*field;
    double value;
    const std::string* name;
  } edits[] = {
      {kOddLeft, "12", &RunPageParams::oddTrimLeft, 12, &kTrim},
      {kOddBottom, "13", &RunPageParams::oddTrimBottom, 13, &kTrim},
      {kEvenLeft, "14", &RunPageParams::evenTrimLeft, 14, &kTrim},
      {kEvenBottom, "15", &RunPageParams::evenTrimBottom, 15, &kTrim},
      {kBleed, "3", &RunPageParams::bleed, 3, &kBleedName},
  };
  auto typeAndSpin = [&](const EditCase& e) {
    SCOPED_TRACE(e.typed);
    UnitEdit* edit = pane.Edit(e.control);
    ASSERT_TRUE(Shown(edit));
    Type(edit, e.typed);
    expected.*(e.field) = e.value;
    names.push_back(*e.name);
    check("typed");
    Spin(edit, 2);
    expected.*(e.field) = edit->GetValue(0);
    EXPECT_GT(expected.*(e.field), e.value);
    names.push_back(*e.name);
    check("spun");
  };
  for (const EditCase& e : edits) typeAndSpin(e);

  Choose(pane.ShinglingList(), 1);
  expected.shinglingMode = 1;
  names.push_back(kShingling);
  check("shingling mode");
  Choose(pane.CorrectionSide(), 2);
  expected.stepCorrection = 2;
  names.push_back(kShingling);
  check("correction side");
  typeAndSpin({kPaperThickness, "0.125", &RunPageParams::shinglingStep, 0.125, &kShingling});
  Choose(pane.ShinglingList(), 2);
  expected.shinglingMode = 2;
  names.push_back(kShingling);
  check("correction at pages");
  typeAndSpin({kInmost, "-1.5", &RunPageParams::inmostCreep, -1.5, &kShingling});
  typeAndSpin({kOutmost, "2.25", &RunPageParams::outmostCreep, 2.25, &kShingling});

  // The lists build nothing when the choice is the stored one.
  Choose(pane.ShinglingList(), 2);
  Choose(Trim().ModeList(), 2);
  check("same choices");
}

// The user's check on the bleed, typed values as steps of their own, the
// shingling list twice, "Even pages are same" copying the odd position,
// and undo and redo of each kind showing the defaults again.
TEST_F(RunPagesBarTest, MergingAndRefreshAfterUndoAndRedo) {
  CDocumentTESSEL& document = OpenJob();
  RunPagesBar& pane = Pane();
  UnitEdit* bleed = pane.Edit(kBleed);
  ASSERT_EQ(bleed->text(), QStringLiteral("5.00 mm"));
  Spin(bleed, 5);
  EXPECT_EQ(UndoNames(), (Names{kBleedName}));
  EXPECT_GT(Defaults().bleed, 5.0);
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(Defaults().bleed, 5.0);
  EXPECT_EQ(bleed->text(), QStringLiteral("5.00 mm"));
  ASSERT_TRUE(Run(cmd::kEditRedo));
  EXPECT_EQ(bleed->text(), QString::fromStdString(bleed->Rules().Show(Defaults().bleed)));

  Type(bleed, "3.5");
  Type(bleed, "4");
  EXPECT_EQ(document.GetOperationCount(), 3);
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(bleed->text(), QStringLiteral("3.50 mm"));
  EXPECT_EQ(Defaults().bleed, 3.5);

  Choose(pane.ShinglingList(), 1);
  Choose(pane.ShinglingList(), 2);
  EXPECT_EQ(document.GetOperationCount(), 4);
  EXPECT_TRUE(Shown(pane.Edit(kInmost)));
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(pane.ShinglingList()->currentIndex(), 1);
  EXPECT_TRUE(Shown(pane.Edit(kPaperThickness)));
  EXPECT_FALSE(Shown(pane.Edit(kInmost)));
  ASSERT_TRUE(Run(cmd::kEditRedo));
  EXPECT_EQ(pane.ShinglingList()->currentIndex(), 2);
  EXPECT_TRUE(Shown(pane.Edit(kInmost)));

  // Positions typed while the even pages differ, then "Even pages are
  // same" checked: the odd position goes to the even pages.
  Choose(Trim().ModeList(), 2);
  Click(Trim().EvenSameCheck());
  Type(Trim().Edit(kOddLeft), "12");
  Type(Trim().Edit(kEvenLeft), "10");
  EXPECT_EQ(Defaults().evenTrimLeft, 10);
  Click(Trim().EvenSameCheck());
  EXPECT_EQ(Defaults().evenSameAsOdd, 1);
  EXPECT_EQ(Defaults().evenTrimLeft, 12);
  EXPECT_FALSE(Shown(Trim().Edit(kEvenLeft)));
  EXPECT_EQ(document.GetOperationCount(), 9);
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_TRUE(Shown(Trim().Edit(kEvenLeft)));
  EXPECT_FALSE(Trim().EvenSameCheck()->isChecked());
  EXPECT_EQ(Trim().Edit(kEvenLeft)->text(), QStringLiteral("10.00 mm"));
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(Trim().Edit(kEvenLeft)->text(), QStringLiteral("0.00 mm"));
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(Trim().Edit(kOddLeft)->text(), QStringLiteral("0.00 mm"));
  ASSERT_TRUE(Run(cmd::kEditUndo));
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(Trim().ModeList()->currentIndex(), 0);
  EXPECT_FALSE(Shown(Trim().Edit(kOddLeft)));
  ASSERT_TRUE(Run(cmd::kEditRedo));
  EXPECT_EQ(Trim().ModeList()->currentIndex(), 2);
  EXPECT_TRUE(Trim().EvenSameCheck()->isChecked());
}

// The user's check: on a job of two run pages (the front and back of one
// sheet) the odd pages placed at 12 mm and the even pages at 10 mm from the
// left, the bleed spun up twice: five undo steps, and Create Imposition
// places both pages there with the new bleed.
TEST_F(RunPagesBarTest, CreateImpositionPlacesPagesByTheEditedDefaults) {
  CDocumentTESSEL& document = OpenJob();
  ImpositionJob& job = *ActiveJob();
  CPageLayoutSet& set = document.GetLayoutSet();
  constexpr int kFileId = 901;
  ASSERT_NE(test::AddOnePageSheetJob(set, job, kFileId), nullptr);
  job.InsertRunPages({kFileId, 0, kFileId, 1}, -1);

  Choose(Trim().ModeList(), 2);
  Type(Trim().Edit(kOddLeft), "12");
  Click(Trim().EvenSameCheck());
  Type(Trim().Edit(kEvenLeft), "10");
  Spin(Pane().Edit(kBleed), 2);
  EXPECT_EQ(UndoNames(), (Names{kTrim, kTrim, kTrim, kTrim, kBleedName}));
  const double bleed = Defaults().bleed;
  EXPECT_GT(bleed, 5.0);

  ASSERT_TRUE(Run(cmd::kCreateImposition));
  ASSERT_EQ(set.GetLayoutCount(), 2);
  const PageCell& cell = job.Tree().at(0)->signature->Sheet(0).Cell(0);
  for (int side : {kFront, kBack}) {
    SCOPED_TRACE(side);
    const CElementRefList& elements = set.GetLayout(side)->OwnElements();
    ASSERT_EQ(elements.GetCount(), 1u);
    const auto* page = dynamic_cast<const CPageElement*>(elements[0]);
    ASSERT_NE(page, nullptr);
    const double bleedLeft = cell.Rect(side).x0 - cell.BleedRect(side).x0;
    EXPECT_NEAR(bleedLeft, bleed, 1e-9);
    EXPECT_NEAR(page->GetCropRect().x0, (side == kFront ? 12 : 10) - bleedLeft, 1e-9);
  }
}

// A work file whose second page has no content stream: Create Imposition
// still makes both sheet sides, the page on the back blank, and a warning
// names the file and the page.
TEST_F(RunPagesBarTest, CreateImpositionWarnsOfAPageWithoutContent) {
  CDocumentTESSEL& document = OpenJob();
  ImpositionJob& job = *ActiveJob();
  CPageLayoutSet& set = document.GetLayoutSet();
  ASSERT_NE(test::AddOnePageSheetJob(set, job, 901), nullptr);
  workfile_fixtures::WorkFile file;
  file.pages.resize(2);
  file.pages[1].contentsDamage = "absent";
  const std::string hollow = test::WriteWorkFixture(test::NewFixtureFolder(), "hollow", file);
  ASSERT_TRUE(set.AddWorkFile(hollow, 902, 0));
  job.InsertRunPages({902, 0, 902, 1}, -1);

  QString warned;
  dialogs.Push([&warned](QDialog& d) {
    auto& box = dynamic_cast<MessageBoxDlg&>(d);
    warned = box.TextField()->toPlainText();
    QTest::mouseClick(box.Button(1), Qt::LeftButton);
  });
  ASSERT_TRUE(Run(cmd::kCreateImposition));
  EXPECT_TRUE(dialogs.Done());
  EXPECT_EQ(warned.toStdString(), hollow + ": page 2 has no content stream and is imposed blank");
  EXPECT_EQ(set.GetLayoutCount(), 2);
}

// Modes outside the lists, values beyond the ranges, and no job.
TEST_F(RunPagesBarTest, BadStoredValuesAndNoJob) {
  CMainFrame& frame = Start();
  QApplication::setActiveWindow(&frame);
  // Nothing to change before a job is shown.
  EXPECT_FALSE(Panes().RunPages()->Edit(kBleed)->isEnabled());
  EXPECT_FALSE(Panes().RunPages()->ShinglingList()->isEnabled());
  EXPECT_FALSE(Panes().RunPages()->TrimGroup()->ModeList()->isEnabled());
  NewImpositionJob();
  ShowPane(tessel::Pane::kRunPages);
  RunPagesBar& pane = Pane();
  EXPECT_TRUE(pane.Edit(kBleed)->isEnabled());

  RunPageParams read;
  ASSERT_TRUE(read.Parse("RunPageParams 1 7 0 0 0 0 1 1234567 0 -3 150 0 0 9"));
  StoreDefaults(read);
  EXPECT_EQ(Trim().ModeList()->currentIndex(), -1);
  EXPECT_EQ(pane.ShinglingList()->currentIndex(), -1);
  EXPECT_EQ(pane.Edit(kBleed)->text(), QStringLiteral("999999.99 mm"));
  pane.Edit(kBleed)->setFocus();
  pane.ShinglingList()->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(UndoNames().empty());
  EXPECT_EQ(Defaults(), read);
  Choose(pane.ShinglingList(), 1);
  EXPECT_EQ(Defaults().shinglingMode, 1);
  EXPECT_EQ(Defaults().stepCorrection, 9);
  EXPECT_EQ(pane.Edit(kPaperThickness)->text(), QStringLiteral("99.999 mm"));
  EXPECT_EQ(pane.CorrectionSide()->currentIndex(), -1);
  Choose(Trim().ModeList(), 2);
  EXPECT_EQ(UndoNames(), (Names{kShingling, kTrim}));

  Type(pane.Edit(kBleed), "-20");
  EXPECT_EQ(Defaults().bleed, 0);
  Type(Trim().Edit(kOddLeft), "12345678");
  EXPECT_EQ(Defaults().oddTrimLeft, 999999.99);
  EXPECT_EQ(Trim().Edit(kOddLeft)->text(), QStringLiteral("999999.99 mm"));

  // A manual document has no job: the controls are disabled and build
  // nothing.
  NewManualJob();
  EXPECT_FALSE(pane.Edit(kBleed)->isEnabled());
  EXPECT_FALSE(Trim().ModeList()->isEnabled());
  EXPECT_FALSE(pane.CorrectionSide()->isEnabled());
  Q_EMIT pane.ShinglingList()->activated(0);
  EXPECT_TRUE(UndoNames().empty());
}

// The dialog's own cases, each on a record of its own.
TEST_F(RunPagesBarTest, CustomRunpageDialog) {
  Start();
  RunPageParams stored;
  stored.trimMode = 0;
  stored.oddTrimLeft = 11;
  stored.oddTrimBottom = 22;
  stored.evenTrimLeft = 33;
  stored.evenTrimBottom = 44;
  stored.evenSameAsOdd = 1;
  stored.bleed = 2;
  stored.shinglingMode = 1;
  const struct Case {
    const char* name;
    int trimMode, evenSame;
    std::function<void(CDlgCustomRunpage&)> step;
    int result;
    std::function<void(RunPageParams&)> expect;  // on the stored record
  } cases[] = {
      {"mode 0 shows nothing, mode 2 shows the record", 0, 1,
       [](CDlgCustomRunpage& d) {
         TrimPositionGroup& g = *d.TrimGroup();
         EXPECT_FALSE(g.EvenSameCheck()->isChecked());
         EXPECT_FALSE(g.EvenSameCheck()->isEnabled());
         for (int id : {kOddLeft, kOddBottom, kEvenLeft, kEvenBottom}) {
           EXPECT_TRUE(g.Edit(id)->text().isEmpty());
           EXPECT_FALSE(g.Edit(id)->isEnabled());
           EXPECT_TRUE(g.Edit(id)->isVisible());
         }
         Choose(g.ModeList(), 2);
         EXPECT_TRUE(g.EvenSameCheck()->isChecked());
         EXPECT_EQ(g.Edit(kOddLeft)->text(), QStringLiteral("11.00 mm"));
         EXPECT_EQ(g.Edit(kEvenBottom)->text(), QStringLiteral("44.00 mm"));
         EXPECT_TRUE(g.Edit(kEvenBottom)->isEnabled());
         d.accept();
       },
       QDialog::Accepted, [](RunPageParams& p) { p.trimMode = 2; }},
      {"4 in the even left edit sets the odd left too", 2, 1,
       [](CDlgCustomRunpage& d) {
         Type(d.TrimGroup()->Edit(kEvenLeft), "4", false);
         d.TrimGroup()->Edit(kOddBottom)->setFocus();
         EXPECT_EQ(d.TrimGroup()->Edit(kOddLeft)->text(), QStringLiteral("4.00 mm"));
         d.accept();
       },
       QDialog::Accepted,
       [](RunPageParams& p) {
         p.trimMode = 2;
         p.oddTrimLeft = p.evenTrimLeft = 4;
         p.oddTrimBottom = p.evenTrimBottom;
       }},
      {"checking even pages same copies odd into even", 2, 0,
       [](CDlgCustomRunpage& d) {
         Click(d.TrimGroup()->EvenSameCheck());
         EXPECT_EQ(d.TrimGroup()->Edit(kEvenLeft)->text(), QStringLiteral("11.00 mm"));
         EXPECT_EQ(d.TrimGroup()->Edit(kEvenBottom)->text(), QStringLiteral("22.00 mm"));
         Click(d.DisableShinglingCheck());
         d.accept();
       },
       QDialog::Accepted,
       [](RunPageParams& p) {
         p.trimMode = 2;
         p.evenSameAsOdd = 1;
         p.evenTrimLeft = 11;
         p.evenTrimBottom = 22;
         p.disableShingling = 1;
       }},
      {"OK in mode 1 keeps the positions", 2, 0,
       [](CDlgCustomRunpage& d) {
         Choose(d.TrimGroup()->ModeList(), 1);
         EXPECT_FALSE(d.TrimGroup()->Edit(kOddLeft)->isEnabled());
         d.accept();
       },
       QDialog::Accepted, [](RunPageParams& p) { p.trimMode = 1; }},
      {"Cancel leaves the record", 2, 0,
       [](CDlgCustomRunpage& d) {
         Type(d.TrimGroup()->Edit(kOddLeft), "9", false);
         Click(d.TrimGroup()->EvenSameCheck());
         QTest::keyClick(&d, Qt::Key_Escape);
       },
       QDialog::Rejected, [](RunPageParams& p) { p.trimMode = 2; }},
      {"Enter on 7 being typed", 2, 0,
       [](CDlgCustomRunpage& d) {
         Type(d.TrimGroup()->Edit(kOddLeft), "7", false);
         QTest::keyClick(d.TrimGroup()->Edit(kOddLeft), Qt::Key_Return);
       },
       QDialog::Accepted,
       [](RunPageParams& p) {
         p.trimMode = 2;
         p.oddTrimLeft = 7;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunPageParams record = stored;
    record.trimMode = c.trimMode;
    record.evenSameAsOdd = c.evenSame;
    RunPageParams expected = record;
    c.expect(expected);
    dialogs.Push([&](QDialog& d) { c.step(static_cast<CDlgCustomRunpage&>(d)); });
    CDlgCustomRunpage dialog(&record);
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(record, expected) << record.Line();
  }
}

}  // namespace
}  // namespace tessel
