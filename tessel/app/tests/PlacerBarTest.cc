// The placer bar's controls, the selection read-outs in a test panel of
// real unit edits, labels and picker, and the Undo and Redo drop-downs, on
// real documents in the program's main window.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStyleOptionToolButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cfloat>
#include <cstdlib>
#include <optional>

#include "common/Numbers.h"
#include "common/tests/TestFolder.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/UserFeedback.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/commands/CommandTables.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/ReferencePointPicker.h"
#include "tessel/app/controls/UndoButton.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/frame/ChildFrame.h"
#include "tessel/app/frame/DocumentWindows.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/PlacerBar.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/app/testing/TestProgram.h"
#include "tessel/app/tests/FakePanes.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/LayoutOperations.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/model/tests/TestElement.h"
#include "tessel/panes/tests/OnePageSheetJob.h"

namespace tessel {
namespace {

// Runs the whole program against a scratch folder, with recording panes and scripted dialogs.
class PlacerBarTest : public ::testing::Test {
protected:
  // Stopping here ends the program before the members it uses are destroyed.
  void TearDown() override { program_.Stop(); }

  // The program's start with the test panel; `document` is opened as the
  // command line opens it.
  CMainFrame& Start(std::optional<std::string> document = std::nullopt) {
    StartOptions options;
    options.document = std::move(document);
    // The panes record their calls into calls_, which the fixture owns.
    options.makePanes = [this] { return std::make_unique<test::RecordingPanes>(calls_); };
    program_.Start(std::move(options));
    // The edits are set up after the start, as the Positioning pane would set them up.
    SetUpPanel();
    return Frame();
  }
  CMainFrame& Frame() { return program_.Frame(); }
  CDocumentTESSEL& NewManualJob() {
    EXPECT_TRUE(Frame().Registry().Execute(cmd::kNewManualJob));
    // The new job's frame is the active one, so its document is the one just created.
    return program_.App().Documents()->ActiveFrame()->Document();
  }
  PositioningControls Panel() { return Frame().Panes().Positioning(); }
  // The panel's edits as the Positioning pane sets them up.
  void SetUpPanel() {
    const PositioningControls p = Panel();
    const MeasureUnits* units = &MeasureUnits::Program();
    // Position and cut edits carry the program's unit. The scale edits have no unit and a floor of
    // 0.
    p.x->Setup(-99999999.99, 99999999.99, 2, units);
    p.y->Setup(-99999999.99, 99999999.99, 2, units);
    p.scaleX->Setup(0, 999999.99, 2, nullptr);
    p.scaleY->Setup(0, 999999.99, 2, nullptr);
    for (UnitEdit* cut : p.cut) cut->Setup(0, 99999999.99, 2, units);
  }
  // Five operations, each a step of its own.
  static void FiveSteps(CDocumentTESSEL& d) {
    CPageLayoutSet& set = d.GetLayoutSet();
    // Each Execute returning 1 means each operation becomes one undo step, so five steps are left
    // in all.
    ASSERT_EQ(d.Execute(std::make_unique<COpInsertLayout>(&set, 1)), 1);
    ASSERT_EQ(d.Execute(std::make_unique<COpChangeGutter>(&set, 4, set.gutter, 0)), 1);
    ASSERT_EQ(d.Execute(std::make_unique<COpChangeOrigin>(&set, 5, 5)), 1);
    ASSERT_EQ(d.Execute(std::make_unique<COpRotateLayout>(&set, 0)), 1);
    ASSERT_EQ(d.Execute(std::make_unique<COpResizeLayout>(&set, 0, 400, 300)), 1);
    ASSERT_EQ(d.GetOperationCount(), 5);
  }
  static QStringList Items(const CUndoButton& button) {
    QStringList out;
    // The drop-down list's item texts, top to bottom.
    for (int i = 0; i < button.Bar()->List()->count(); ++i) out << button.Bar()->List()->item(i)->text();
    return out;
  }
  static QPoint ItemCentre(const CUndoButton& button, int row) {
    QListWidget* list = button.Bar()->List();
    // The centre of a row in viewport coordinates, used as the target of mouse events.
    return list->visualItemRect(list->item(row)).center();
  }

  // folder_ and dialogs_ are declared before program_, which is built from both. program_ is
  // destroyed first.
  test_support::TestFolder folder_;
  std::vector<std::string> calls_;
  platform::ScriptedDialogRunner dialogs_;
  test::TestProgram program_{folder_.path(), &dialogs_};
};

QString ShownText(QWidget* w) {
  // Anything that is not a QLabel is taken to be a QLineEdit.
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  return static_cast<QLineEdit*>(w)->text();
}

TEST_F(PlacerBarTest, ToolbarResetPutsTheControlsInPlace) {
  CMainFrame& frame = Start();
  PlacerBar& placerBar = frame.Placer();
  auto* placer = dynamic_cast<CMyToolBar*>(frame.Toolbar(FrameBar::kPlacerBar));
  ASSERT_NE(placer, nullptr);
  QComboBox* combo = placerBar.GetSizeTypeCombo();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(placer->ButtonWidget(cmd::kSizeType), combo);
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  // The trailing empty item, index 5, is the one shown when there is nothing to read out.
  EXPECT_EQ(items, (QStringList{"Full", "BBox", "BBox All", "Trim", "Custom", ""}));
  ASSERT_NE(placerBar.GetPlusLabel(), nullptr);
  EXPECT_EQ(placerBar.GetPlusLabel()->Label()->text(), QStringLiteral("plus"));
  auto* gutterLabel = dynamic_cast<CMyToolbarLabel*>(placer->ButtonAction(cmd::kGutterLabel));
  ASSERT_NE(gutterLabel, nullptr);
  EXPECT_EQ(gutterLabel->Label()->text(), QStringLiteral("Gutter:"));
  struct Spin {
    UnitEdit* edit;
    int command, width;
    double minimum, maximum;
    int decimals;
    bool units;
  };
  // Each spin control has a fixed width on the bar and its own limits. Only the layout index, with
  // no decimals and a range of 1 to 9999, has no unit.
  for (const Spin& s : {Spin{placerBar.GetSizeCorrectionEdit(), cmd::kSizeCorrection, 80, -9999999.99, 9999999.99, 2, true},
                        Spin{placerBar.GetGutterEdit(), cmd::kGutter, 80, 0, 9999999.99, 2, true},
                        Spin{placerBar.GetLayoutIndexEdit(), cmd::kLayoutIndex, 60, 1, 9999, 0, false}}) {
    SCOPED_TRACE(s.command);
    ASSERT_NE(s.edit, nullptr);
    auto* control = dynamic_cast<CMyToolbarSpinEdit*>(placer->ButtonAction(s.command));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Edit(), s.edit);
    EXPECT_EQ(control->Width(), s.width);
    EXPECT_DOUBLE_EQ(s.edit->Rules().Minimum(), s.minimum);
    EXPECT_DOUBLE_EQ(s.edit->Rules().Maximum(), s.maximum);
    EXPECT_EQ(s.edit->Rules().Decimals(), s.decimals);
    EXPECT_EQ(s.edit->Rules().Units() != nullptr, s.units);
  }
  // Undo and Redo are split buttons on the three document bars, not on the
  // standard bar.
  for (FrameBar bar : {FrameBar::kPlacerBar, FrameBar::kTemplateBar, FrameBar::kImpositionBar}) {
    for (int command : {cmd::kEditUndo, cmd::kEditRedo}) {
      CUndoButton* button = frame.UndoButton(bar, command);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->Button()->popupMode(), QToolButton::MenuButtonPopup);
      EXPECT_EQ(button->Button()->text(), command == cmd::kEditUndo ? QStringLiteral("Undo") : QStringLiteral("Redo"));
      // Each drop-down under an arrow has a fixed size of 160 by 115.
      EXPECT_EQ(button->Bar()->size(), QSize(160, 115));
    }
  }
  EXPECT_EQ(frame.UndoButton(FrameBar::kStandardBar, cmd::kEditUndo), nullptr);
  // Without a layout view: the combo shows the empty item, disabled; the
  // size correction, gutter and index are empty and disabled.
  placerBar.UpdatePlacerBar();
  // The idle update runs what the bar's refresh queued. Without it the controls would not yet show
  // their state.
  frame.Registry().RunIdleUpdate();
  EXPECT_EQ(combo->currentIndex(), 5);
  EXPECT_FALSE(combo->isEnabled());
  EXPECT_FALSE(placerBar.GetPlusLabel()->isEnabled());
  for (UnitEdit* edit :
       {placerBar.GetSizeCorrectionEdit(), placerBar.GetGutterEdit(), placerBar.GetLayoutIndexEdit()}) {
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_FALSE(edit->isEnabled());
  }
}

TEST_F(PlacerBarTest, ReadOutsFollowTheSelectionOfTheActiveDocument) {
  CMainFrame& frame = Start();
  CDocumentTESSEL& doc = NewManualJob();
  ASSERT_EQ(frame.ActiveViewKind(), ViewKind::kLayout);
  CPageLayoutSet& set = doc.GetLayoutSet();
  set.defaultSizeCorrection = 1.5;
  CPageLayout* layout = set.GetCurrentLayout();
  ASSERT_NE(layout, nullptr);
  // A page shown by its trim part, the same page locked, and a mark.
  for (int id : {1, 2}) {
    // Pages 1 and 2 share one size, 210 by 297, at x 100 and x 400. Both are shown by their trim
    // part, and page 2 is locked.
    auto* page = new TestElement(id, id == 1 ? 100 : 400, 50, 210, 297);
    layout->InsertElement(ElementRef(page), false, -1);
    page->partsBySizeType = true;
    page->scalable = page->croppable = page->hasSizeType = 1;
    page->SetSizeType(kSizeTrimBox, false);
    page->locked = id == 2;
  }
  // The mark is at x 10, 20 wide.
  layout->InsertElement(ElementRef(new TestElement(3, 10, 400, 20, 5)), false, -1);

  struct Case {
    const char* name;
    std::vector<int> selected;
    QString x;
    bool xEnabled, xChangeable;
    QString width, scaleX, cutWidth, top, bottom;
    double topMaximum;
    int comboItem;
    bool comboEnabled;
    QString correction;
    bool correctionEnabled;
    QString status;
  };
  // In "several", x is the leftmost edge, 10, taken from the mark. The width runs from 10 to page
  // 1's trim right, 100 + 150 = 250, which gives 240. Combo item 3 is Trim, and item 5 is the
  // empty item. With nothing selected, the combo shows item 0 and the correction shows the set's
  // default of 1.50 mm.
  const std::vector<Case> cases = {
      {"none", {}, "", false, false, "", "100.00", "", "", "", 0, 0, true, "1.50 mm", true, ""},
      {"one page", {1}, "100.00 mm", true, true, "150.00 mm", "100.00", "150.00 mm", "15.00 mm", "37.00 mm", 259.9, 3,
       true, "0.00 mm", true, "Selected: test 1"},
      {"one locked", {2}, "400.00 mm", true, false, "150.00 mm", "100.00", "150.00 mm", "15.00 mm", "37.00 mm", 259.9,
       3, false, "0.00 mm", false, "Selected: test 2"},
      {"one mark", {3}, "10.00 mm", true, true, "20.00 mm", "", "", "", "", 0, 0, false, "", false, "Selected: test 3"},
      {"several", {1, 3}, "10.00 mm", true, true, "240.00 mm", "", "", "", "", 0, 5, true, "", false,
       "Selected: 2 elements"},
  };
  const PositioningControls p = Panel();
  QComboBox* combo = frame.Placer().GetSizeTypeCombo();
  UnitEdit* correction = frame.Placer().GetSizeCorrectionEdit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three elements are cleared first, so each case starts from its own selection only.
    for (int id : {1, 2, 3}) set.SetElementSelected(id, 0);
    for (int id : c.selected) set.SetElementSelected(id, 1);
    set.UpdateSelection();
    // The document's own refresh request reaches the frame.
    doc.GetSink().UpdatePlacerBar();
    frame.Registry().RunIdleUpdate();
    EXPECT_EQ(p.x->text(), c.x);
    EXPECT_EQ(p.x->isEnabled(), c.xEnabled);
    EXPECT_EQ(p.x->Changeable(), c.xChangeable);
    EXPECT_EQ(p.width->text(), c.width);
    EXPECT_EQ(p.scaleX->text(), c.scaleX);
    EXPECT_EQ(p.scaleX->isEnabled(), !c.scaleX.isEmpty());
    EXPECT_EQ(p.cut[0]->text(), c.cutWidth);
    // cut[0] shows the width, cut[5] the top and cut[3] the bottom.
    EXPECT_EQ(p.cut[5]->text(), c.top);
    EXPECT_EQ(p.cut[3]->text(), c.bottom);
    EXPECT_EQ(p.cut[0]->isEnabled(), !c.cutWidth.isEmpty());
    if (c.topMaximum > 0) {
      EXPECT_NEAR(p.cut[5]->Rules().Maximum(), c.topMaximum, 1e-9);
    }
    EXPECT_EQ(combo->currentIndex(), c.comboItem);
    EXPECT_EQ(combo->isEnabled(), c.comboEnabled);
    EXPECT_EQ(correction->text(), c.correction);
    EXPECT_EQ(correction->isEnabled(), c.correctionEnabled);
    // Status pane 2 names the single selection or counts several elements.
    EXPECT_EQ(frame.StatusPane(2)->text(), c.status);
  }
}

// Ctrl+A typed in the Gutter field of a layout with two pages selects the
// field's text: no element is selected and no undo step is left. With the
// focus in the layout view the same key selects both pages.
TEST_F(PlacerBarTest, CtrlAInTheGutterFieldSelectsItsText) {
  CMainFrame& frame = Start();
  // The frame is made the active window, so focus and key events reach its widgets.
  QApplication::setActiveWindow(&frame);
  CDocumentTESSEL& doc = NewManualJob();
  CPageLayoutSet& set = doc.GetLayoutSet();
  CPageLayout* layout = set.GetCurrentLayout();
  ASSERT_NE(layout, nullptr);
  for (int id : {1, 2}) layout->InsertElement(ElementRef(new TestElement(id, id * 100, 50, 80, 90)), false, -1);
  set.UpdateSelection();
  QApplication::processEvents();
  UnitEdit* gutter = frame.Placer().GetGutterEdit();
  ASSERT_NE(gutter, nullptr);
  ASSERT_TRUE(gutter->isEnabled());
  ASSERT_FALSE(gutter->text().isEmpty());
  gutter->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), gutter);
  // The step count is recorded, so the key can be shown to add no undo step.
  const int steps = doc.GetOperationCount();
  QTest::keyClick(gutter, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(gutter->selectedText(), gutter->text());
  EXPECT_EQ(set.Selection().count, 0);
  EXPECT_EQ(doc.GetOperationCount(), steps);

  QWidget* view = frame.ActiveView();
  ASSERT_NE(view, nullptr);
  view->setFocus(Qt::OtherFocusReason);
  // The key goes to whatever has focus in the view, as typed, and not to the view widget directly.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(set.Selection().count, 2);
}

TEST_F(PlacerBarTest, UnitsFixPointCursorAndButtonImages) {
  CMainFrame& frame = Start();
  PlacerBar& placerBar = frame.Placer();
  // Inches as the current unit.
  const MeasureUnits inches(MeasureUnits::kDefaultText, 1);
  // The same box in inches: 210 mm wide is 210 / 25.4, shown as 8.27".
  MeasureUnits::InstallProgram(&inches);
  SetUpPanel();
  const PositioningControls p = Panel();
  const DRect box{10, 20, 220, 60};
  placerBar.ShowSelectionGeometry(box, true);
  EXPECT_EQ(p.width->text(), QStringLiteral("8.27 \""));
  const QString xs[] = {"0.39 \"", "4.53 \"", "8.66 \""}, ys[] = {"0.79 \"", "1.57 \"", "2.36 \""};
  for (int choice = 0; choice < 3; ++choice) {
    // The fix point's column and row move in opposite directions. x goes left, centre, right: 10,
    // 115 and 220 mm, shown as 0.39", 4.53" and 8.66". y is read at row 2 - choice, from 20, 40
    // and 60 mm.
    p.fixPoint->SetPoint(choice, 2 - choice);
    placerBar.ShowSelectionGeometry(box, true);
    EXPECT_EQ(p.x->text(), xs[choice]);
    EXPECT_EQ(p.y->text(), ys[2 - choice]);
  }
  // An empty rectangle clears and disables the position and size fields.
  placerBar.ShowSelectionGeometry(DRect::Empty(), true);
  for (QWidget* w : std::initializer_list<QWidget*>{p.x, p.y, p.width, p.height}) {
    EXPECT_TRUE(ShownText(w).isEmpty());
    EXPECT_FALSE(w->isEnabled());
  }
  // A coordinate of DBL_MAX shows nothing, while 25.4 mm shows as one inch.
  placerBar.ShowCursorPosition(DBL_MAX, 25.4);
  EXPECT_EQ(p.cursorX->text(), QString());
  EXPECT_EQ(p.cursorY->text(), QStringLiteral("1.00 \""));
  placerBar.ShowSelectionSize(DRect::Empty(), {0, 0, 10, 10}, true);
  for (UnitEdit* cut : p.cut) EXPECT_FALSE(cut->isEnabled());

  // The button images: the orientation's, invert and lock "on", and back.
  auto* placer = dynamic_cast<CMyToolBar*>(frame.Toolbar(FrameBar::kPlacerBar));
  // Images are compared at 16 by 15 pixels. Each control's own command icon is the "off" image.
  const auto image = [&](int command) { return placer->ButtonAction(command)->icon().pixmap(16, 15).toImage(); };
  const auto stateImage = [](const std::string& name) { return ToolbarImage(name).pixmap(16, 15).toImage(); };
  const auto own = [](int command) { return CommandIcon(command).pixmap(16, 15).toImage(); };
  // Codes 0 to 7 each show their own rotate image. -1 goes back to the command's own icon.
  for (int code = 0; code < 8; ++code) {
    placerBar.SetRotateButtonImage(code);
    EXPECT_EQ(image(cmd::kRotate), stateImage(RotateImageName(code))) << code;
  }
  placerBar.SetRotateButtonImage(-1);
  EXPECT_EQ(image(cmd::kRotate), own(cmd::kRotate));
  placerBar.SetInvertButtonImage(true);
  placerBar.SetLockButtonImage(true);
  EXPECT_EQ(image(cmd::kInvert), stateImage(kInvertOnImage));
  EXPECT_EQ(image(cmd::kLock), stateImage(kLockOnImage));
  EXPECT_NE(image(cmd::kLock), own(cmd::kLock));
  placerBar.SetInvertButtonImage(false);
  placerBar.SetLockButtonImage(false);
  EXPECT_EQ(image(cmd::kInvert), own(cmd::kInvert));
  EXPECT_EQ(image(cmd::kLock), own(cmd::kLock));
}

TEST_F(PlacerBarTest, DropDownChoosesARunAndReleaseTakesIt) {
  CMainFrame& frame = Start();
  CDocumentTESSEL& doc = NewManualJob();
  CUndoButton* undo = frame.UndoButton(FrameBar::kPlacerBar, cmd::kEditUndo);
  CUndoButton* redo = frame.UndoButton(FrameBar::kPlacerBar, cmd::kEditRedo);
  ASSERT_TRUE(undo && redo);

  // An empty list: a release over empty space runs nothing.
  undo->Menu()->popup(QPoint(0, 0));
  EXPECT_EQ(undo->Bar()->List()->count(), 0);
  // With no items, a release lands on no row, so nothing runs and the menu stays open.
  QTest::mouseRelease(undo->Bar()->List()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
  QCoreApplication::processEvents();
  EXPECT_TRUE(undo->Menu()->isVisible());
  undo->Menu()->close();

  // Five steps leave the undo position at 4.
  FiveSteps(doc);
  undo->Menu()->popup(QPoint(0, 0));
  EXPECT_EQ(Items(*undo), (QStringList{"Resize layout", "Rotate layout", "Change origo", "Change gutter",
                                       "Insert layout"}));
  QWidget* viewport = undo->Bar()->List()->viewport();
  // Hovering row 2 selects rows 0 to 2: a run always starts at the top.
  QTest::mouseMove(viewport, ItemCentre(*undo, 2));
  std::vector<bool> selected;
  for (int i = 0; i < 5; ++i) selected.push_back(undo->Bar()->List()->item(i)->isSelected());
  EXPECT_EQ(selected, (std::vector<bool>{true, true, true, false, false}));
  EXPECT_EQ(undo->Bar()->StatusText(), QStringLiteral("Undo 3 Actions"));
  // A press never reaches the list's own selection.
  QTest::mousePress(viewport, Qt::LeftButton, {}, ItemCentre(*undo, 4));
  EXPECT_FALSE(undo->Bar()->List()->item(4)->isSelected());
  // Moving back up to the first item keeps only it.
  QTest::mouseMove(viewport, ItemCentre(*undo, 0));
  EXPECT_EQ(undo->Bar()->List()->selectedItems().size(), 1);
  EXPECT_EQ(undo->Bar()->StatusText(), QStringLiteral("Undo 1 Actions"));
  QTest::mouseMove(viewport, ItemCentre(*undo, 2));
  // Releasing on row 2 closes the menu at once. The position still reads 4 until the queued events
  // run, and undoing three then leaves 1.
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, ItemCentre(*undo, 2));
  EXPECT_FALSE(undo->Menu()->isVisible());
  EXPECT_EQ(doc.GetUndoPosition(), 4);  // the steps run once the list is gone
  QCoreApplication::processEvents();
  EXPECT_EQ(doc.GetUndoPosition(), 1);

  redo->Menu()->popup(QPoint(0, 0));
  // The redo list holds the three undone steps, nearest first. Redoing two moves the position from
  // 1 to 3.
  EXPECT_EQ(Items(*redo), (QStringList{"Change origo", "Rotate layout", "Resize layout"}));
  QTest::mouseMove(redo->Bar()->List()->viewport(), ItemCentre(*redo, 1));
  EXPECT_EQ(redo->Bar()->StatusText(), QStringLiteral("Redo 2 Actions"));
  QTest::mouseRelease(redo->Bar()->List()->viewport(), Qt::LeftButton, {}, ItemCentre(*redo, 1));
  QCoreApplication::processEvents();
  EXPECT_EQ(doc.GetUndoPosition(), 3);
}

TEST_F(PlacerBarTest, AListWhoseDocumentClosedRunsNothing) {
  CMainFrame& frame = Start();
  CDocumentTESSEL& first = NewManualJob();
  FiveSteps(first);
  CDocumentTESSEL& second = NewManualJob();
  FiveSteps(second);
  CUndoButton* undo = frame.UndoButton(FrameBar::kPlacerBar, cmd::kEditUndo);
  undo->Menu()->popup(QPoint(0, 0));
  ASSERT_EQ(undo->Bar()->List()->count(), 5);
  // The second document closes without saving; the first is active again.
  dialogs_.Push([](QDialog& d) { d.done(2); });  // the question's No
  ASSERT_TRUE(frame.Registry().Execute(cmd::kFileClose));
  QCoreApplication::processEvents();
  ASSERT_EQ(program_.App().Documents()->ActiveFrame()->GetActiveDocument(), &first);
  QWidget* viewport = undo->Bar()->List()->viewport();
  QTest::mouseMove(viewport, ItemCentre(*undo, 2));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, ItemCentre(*undo, 2));
  QCoreApplication::processEvents();
  // The list still shows the closed document's steps. A release over it leaves the first document
  // at 4, unchanged.
  EXPECT_EQ(first.GetUndoPosition(), 4);
}

// As an operator does it: the program opens a saved document from its
// command line, five steps are done, the Undo arrow is pressed with the
// mouse, the pointer goes down to the third item and is released there.
TEST_F(PlacerBarTest, UndoArrowWithTheMouseEndToEnd) {
  std::string path;
  {
    test::RecordingUiSink sink;
    CDocumentTESSEL saved(sink);
    ASSERT_TRUE(saved.OnNewDocument(CDocumentTESSEL::kManualJob));
    path = (folder_.path() / "sample.tsl").string();
    ASSERT_TRUE(saved.OnSaveDocument(path));
    saved.OnCloseDocument();
  }
  CMainFrame& frame = Start(path);
  CChildFrame* child = program_.App().Documents()->ActiveFrame();
  ASSERT_NE(child, nullptr);
  CDocumentTESSEL& doc = child->Document();
  FiveSteps(doc);
  // The " *" suffix shows that the steps marked the document modified.
  ASSERT_TRUE(child->windowTitle().endsWith(QStringLiteral(" *")));
  frame.Registry().RunIdleUpdate();

  CUndoButton* undo = frame.UndoButton(FrameBar::kPlacerBar, cmd::kEditUndo);
  QToolButton* button = undo->Button();
  ASSERT_TRUE(button->isVisible());
  ASSERT_TRUE(button->isEnabled());
  QStyleOptionToolButton option;
  option.initFrom(button);
  // The style gives the rectangle of the menu arrow, so the press hits the arrow and not the main
  // button.
  option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
  option.features = QStyleOptionToolButton::MenuButtonPopup;
  const QPoint arrow =
      button->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, button).center();
  // The menu runs its own loop from the press; the pointer moves and is
  // released inside it.
  bool shown = false;
  // The press enters the menu's own event loop and does not return until the menu closes. A
  // zero-delay timer runs inside that loop to move, release, and close the menu if it is still
  // open.
  QTimer::singleShot(0, [&] {
    shown = undo->Menu()->isVisible();
    QWidget* viewport = undo->Bar()->List()->viewport();
    QTest::mouseMove(viewport, ItemCentre(*undo, 0));
    QTest::mouseMove(viewport, ItemCentre(*undo, 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, ItemCentre(*undo, 2));
    if (undo->Menu()->isVisible()) undo->Menu()->close();
  });
  QTest::mousePress(button, Qt::LeftButton, {}, arrow);
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown);
  // Releasing on the third item undoes three of the five steps: 4 becomes 1.
  EXPECT_EQ(doc.GetUndoPosition(), 1);
  EXPECT_EQ(program_.App().Documents()->ActiveFrame()->GetActiveDocument(), &doc);
  // The document stays active and modified after the undo.
  EXPECT_TRUE(child->windowTitle().endsWith(QStringLiteral(" *")));
  CUndoButton* redo = frame.UndoButton(FrameBar::kPlacerBar, cmd::kEditRedo);
  redo->Menu()->popup(QPoint(0, 0));
  EXPECT_EQ(redo->Bar()->List()->count(), 3);
  redo->Menu()->close();
}

}  // namespace
}  // namespace tessel
namespace tessel {
namespace {

// Every field of the placer bar filled and enabled, as a layout view with
// nothing selected shows it: the layout index, the gutter, the default
// size type and size correction.
void ExpectPlacerBarFilled(CMainFrame& frame, const CPageLayoutSet& set, const char* step) {
  // Queued events and the idle update run before reading, so the bar shows the active view's
  // state.
  SCOPED_TRACE(step);
  PlacerBar& placerBar = frame.Placer();
  QApplication::processEvents();
  frame.Registry().RunIdleUpdate();
  ASSERT_EQ(frame.ActiveViewKind(), ViewKind::kLayout);
  ASSERT_EQ(set.Selection().count, 0);
  const QString gutter = QString::fromStdString(common::FormatFixed(set.gutter, 2)) + QStringLiteral(" mm");
  const QString correction = QString::fromStdString(common::FormatFixed(set.defaultSizeCorrection, 2)) + QStringLiteral(" mm");
  const struct {
    UnitEdit* edit;
    QString text;
  } fields[] = {{placerBar.GetLayoutIndexEdit(), QString::number(set.GetCurrentLayoutIndex() + 1)},
                {placerBar.GetGutterEdit(), gutter},
                {placerBar.GetSizeCorrectionEdit(), correction}};
  for (const auto& field : fields) {
    EXPECT_EQ(field.edit->text(), field.text) << field.edit->objectName().toStdString();
    EXPECT_TRUE(field.edit->isEnabled()) << field.text.toStdString();
  }
  // Combo items run in size-type order, so the index equals the set's default size type.
  EXPECT_EQ(placerBar.GetSizeTypeCombo()->currentIndex(), set.defaultSizeType);
  EXPECT_TRUE(placerBar.GetSizeTypeCombo()->isEnabled());
  EXPECT_TRUE(placerBar.GetPlusLabel()->isEnabled());
}

// The result of findChild is dereferenced without a check. Tab 0 is the Layout view and tab 1 the
// Template view.
QTabWidget& ViewTabs(CMainFrame& frame) { return *frame.findChild<QTabWidget*>(QStringLiteral("ViewTabContainer")); }

// A job opens on its Template tab; the Layout tab then shows every field.
// Create Imposition, run on the Template tab, likewise.
TEST_F(PlacerBarTest, EveryFieldIsFilledWhenTheLayoutTabOfAJobTurnsActive) {
  Start();
  ASSERT_TRUE(Frame().Registry().Execute(cmd::kNewImpositionJob));
  CDocumentTESSEL& job = program_.App().Documents()->ActiveFrame()->Document();
  const std::string path = (folder_.path() / "job.tsl").string();
  ASSERT_TRUE(job.OnSaveDocument(path));
  // The program stops and starts again, so the job opens from the command line as a saved file.
  program_.Stop();

  CMainFrame& frame = Start(path);
  CDocumentTESSEL& opened = program_.App().Documents()->ActiveFrame()->Document();
  QApplication::processEvents();
  frame.Registry().RunIdleUpdate();
  // A job opened from a file starts on its Template tab.
  ASSERT_EQ(frame.ActiveViewKind(), ViewKind::kTemplate);
  ViewTabs(frame).setCurrentIndex(0);
  ExpectPlacerBarFilled(frame, opened.GetLayoutSet(), "opened, then the Layout tab");

  // Create Imposition of a one-sheet job on its Template tab, then the
  // Layout tab (the job made two layouts; the first is shown).
  ViewTabs(frame).setCurrentIndex(1);
  QApplication::processEvents();
  frame.Registry().RunIdleUpdate();
  CPageLayoutSet& set = opened.GetLayoutSet();
  auto* imposition = dynamic_cast<ImpositionJob*>(set.GetJob());
  ASSERT_NE(imposition, nullptr);
  constexpr int kFileId = 901;
  ASSERT_NE(test::AddOnePageSheetJob(set, *imposition, kFileId), nullptr);
  // The run takes pages 0 and 1 of the added file 901, which is enough for Create Imposition to
  // make two layouts.
  imposition->InsertRunPages({kFileId, 0, kFileId, 1}, -1);
  ASSERT_TRUE(frame.Registry().Execute(cmd::kCreateImposition));
  ASSERT_EQ(set.GetLayoutCount(), 2);
  ViewTabs(frame).setCurrentIndex(0);
  ExpectPlacerBarFilled(frame, set, "Create Imposition, then the Layout tab");
}

}  // namespace
}  // namespace tessel
