// The Positioning pane in the main window on a manual job holding two
// marks and a 100 x 100 mm page of a work file: the operations its fields
// and buttons build (as the document's undo list names them, and where the
// elements end), spin steps merging, locked selections, quarter turns, the
// fix point, the edit keys, and a crop reaching the sheet PDF.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>

#include "common/Numbers.h"
#include "pdfio/tests/WriterSupport.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/ReferencePointPicker.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/UiSink.h"
#include "tessel/model/tests/TestElement.h"
#include "tessel/model/tests/WorkFileFixtures.h"
#include "tessel/output/LayoutPrintSource.h"
#include "tessel/output/tests/PlacementTestSupport.h"
#include "tessel/panes/bars/FramePanes.h"
#include "tessel/panes/bars/PositioningBar.h"
#include "tessel/panes/testing/PaneWindow.h"

namespace tessel {
namespace {

using Names = std::vector<std::string>;

constexpr std::uint32_t kPageFileId = 1;
constexpr int kPageId = 3;
constexpr double kPointsPerMm = 72 / 25.4;

// A 100 x 100 mm page, black all over, written once per process.
const std::string& BlackPageFile() {
  static const std::string path = [] {
    workfile_fixtures::Page page;
    page.width = page.height = 100 * kPointsPerMm;
    page.trimInfo = std::array<double, 5>{0, 0, 0, 0, 0};
    page.bbox = {0, 0, page.width, page.height};
    page.previews = {{10, 10, false}};
    page.content = "0 g 0 0 300 300 re f";
    workfile_fixtures::WorkFile file;
    file.pages = {page};
    file.trimSize.reset();
    return test::WriteWorkFixture(test::NewFixtureFolder(), "black", file);
  }();
  return path;
}

DRect BoxOf(const CLayoutElement& e, int kind = kPlacedBox) {
  DRect box = DRect::Empty();
  e.GetBox(kind, box);
  return box;
}

// Public: the case tables' steps take the fixture.
void ExpectBox(const DRect& got, const DRect& want) {
  EXPECT_NEAR(got.x0, want.x0, 1e-9);
  EXPECT_NEAR(got.y0, want.y0, 1e-9);
  EXPECT_NEAR(got.x1, want.x1, 1e-9);
  EXPECT_NEAR(got.y1, want.y1, 1e-9);
}

class PositioningBarTest : public test::PaneWindowTest {
public:
  using PaneWindowTest::UndoNames;
  PositioningBar& Pane() { return *Panes().Positioner(); }
  const PositioningControls& Fields() { return Pane().Controls(); }

  // A new manual job with the mark 1 (x 10..30, y 20..50), the mark 2
  // (x 50..90, y 100..140) and the page 3 at (0, 200) cropped to x 20..80,
  // y 220..290 (its page box 0..100, 200..300), bottom-most first.
  CDocumentTESSEL& OpenFixture() {
    CDocumentTESSEL& document = NewManualJob();
    CPageLayoutSet& set = document.GetLayoutSet();
    if (!set.AddWorkFile(BlackPageFile(), kPageFileId, 0)) throw std::runtime_error("no work file");
    CPageLayout* layout = set.GetCurrentLayout();
    layout->InsertElement(ElementRef(new TestElement(1, 10, 20, 20, 30)), false, -1);
    layout->InsertElement(ElementRef(new TestElement(2, 50, 100, 40, 40)), false, -1);
    PageElementValues v;
    v.x = 0;
    v.y = 200;
    auto* page = new CPageElement(&set, kPageFileId, 0, kPageId, v);
    layout->InsertElement(ElementRef(page), false, -1);
    page->SetCrop({20, 220, 80, 290});
    ShowPane(tessel::Pane::kPositioning);
    return document;
  }
  CPageLayoutSet& Set() { return ActiveDocument()->GetLayoutSet(); }
  CLayoutElement& Element(int id) { return *Set().FindElement(id); }
  // Selects those elements (and no other) as the layout view would, and
  // lets the main window refresh the pane.
  void Select(const std::vector<int>& ids) {
    CPageLayoutSet& set = Set();
    for (int id = 1; id <= kPageId; ++id) set.SetElementSelected(id, 0);
    for (int id : ids) set.SetElementSelected(id, 1);
    set.UpdateSelection();
    ActiveDocument()->GetSink().UpdatePlacerBar();
    Frame().Registry().RunIdleUpdate();
  }
  static void Type(UnitEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  QWidget* Button(int command) { return Pane().ToolBar()->ButtonWidget(command); }
  void Click(int command, Qt::KeyboardModifiers modifiers = {}) {
    Frame().Registry().RunIdleUpdate();
    QTest::mouseClick(Button(command), Qt::LeftButton, modifiers);
    // The next click holds no key unless it says so.
    QTest::mouseMove(Button(command));
  }
  void Pick(int column, int row) {
    ReferencePointPicker* picker = Fields().fixPoint;
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->PointCentre(column, row));
  }
};

TEST_F(PositioningBarTest, FieldsAndButtonsBuildTheirOperations) {
  CMainFrame& frame = Start();
  QApplication::setActiveWindow(&frame);
  const struct Case {
    const char* name;
    std::vector<int> selected;
    std::function<void(PositioningBarTest&)> act;
    Names operations;
    std::function<void(PositioningBarTest&)> check;
  } cases[] = {
      {"centre, 50 in X pos: a move by 30", {1},
       [](PositioningBarTest& t) {
         t.Pick(1, 0);
         Type(t.Fields().x, "50");
       },
       {"Move"},
       [](PositioningBarTest& t) {
         EXPECT_EQ(BoxOf(t.Element(1)), (DRect{40, 20, 60, 50}));
         EXPECT_EQ(t.Fields().x->text(), QStringLiteral("50.00 mm"));
       }},
      {"five spin steps on Y pos are one move; Enter is one more", {1},
       [](PositioningBarTest& t) {
         for (int i = 0; i < 5; ++i) QTest::keyClick(t.Fields().y, Qt::Key_Up);
         EXPECT_EQ(t.UndoNames(), (Names{"Move"}));
         EXPECT_EQ(BoxOf(t.Element(1)).y0, 25);
         Type(t.Fields().y, "30");
       },
       {"Move", "Move"}, [](PositioningBarTest& t) { EXPECT_EQ(BoxOf(t.Element(1)).y0, 30); }},
      {"crop 20..80 in 0..100, fix point right, cut width 100", {kPageId},
       [](PositioningBarTest& t) {
         t.Pick(2, 0);
         EXPECT_EQ(t.Fields().cut[kCutWidth]->text(), QStringLiteral("60.00 mm"));
         Type(t.Fields().cut[kCutWidth], "100");
       },
       {"Crop"}, [](PositioningBarTest& t) { ExpectBox(BoxOf(t.Element(kPageId)), {0, 220, 100, 290}); }},
      {"fix point left, cut width 90", {kPageId},
       [](PositioningBarTest& t) { Type(t.Fields().cut[kCutWidth], "90"); },
       {"Crop"}, [](PositioningBarTest& t) { ExpectBox(BoxOf(t.Element(kPageId)), {10, 220, 100, 290}); }},
      {"a cut width beyond the page box is clamped by the edit", {kPageId},
       [](PositioningBarTest& t) { Type(t.Fields().cut[kCutWidth], "500"); },
       {"Crop"}, [](PositioningBarTest& t) { ExpectBox(BoxOf(t.Element(kPageId)), {0, 220, 100, 290}); }},
      {"120 in horiz. with nothing selected", {},
       [](PositioningBarTest& t) { Type(t.Fields().scaleX, "120"); },
       {"Default x-scaling"},
       [](PositioningBarTest& t) {
         EXPECT_DOUBLE_EQ(t.Set().defaultScalingX, 1.2);
         EXPECT_EQ(t.Fields().scaleX->text(), QStringLiteral("120.00"));
       }},
      {"a locked element shows its values and takes nothing", {2},
       [](PositioningBarTest& t) {
         EXPECT_EQ(t.Fields().x->text(), QStringLiteral("50.00 mm"));
         EXPECT_EQ(t.Fields().width->text(), QStringLiteral("40.00 mm"));
         EXPECT_TRUE(t.Fields().x->isEnabled());
         Type(t.Fields().x, "70");
         QTest::keyClick(t.Fields().y, Qt::Key_Up);
         for (int command : {cmd::kBringForward, cmd::kSendBackward, cmd::kAlignLeft, cmd::kCenterHorizontally}) {
           EXPECT_FALSE(t.Button(command)->isEnabled()) << command;
           t.Click(command);
         }
         // Even when a command gets through, the pane checks again.
         EXPECT_FALSE(t.Pane().Commands().Run(cmd::kAlignLeft) && !t.UndoNames().empty());
       },
       {}, [](PositioningBarTest& t) { EXPECT_EQ(BoxOf(t.Element(2)), (DRect{50, 100, 90, 140})); }},
      {"Forward one with Shift brings to front", {1},
       [](PositioningBarTest& t) { t.Click(cmd::kBringForward, Qt::ShiftModifier); }, {"Bring to front"},
       [](PositioningBarTest& t) {
         const CElementRefList& own = t.Set().GetCurrentLayout()->OwnElements();
         EXPECT_EQ(own[own.GetCount() - 1]->id, 1);
         EXPECT_FALSE(t.Button(cmd::kBringForward)->isEnabled());
       }},
      {"Forward one and Backward one, a step each", {2},
       [](PositioningBarTest& t) {
         t.Click(cmd::kBringForward);
         t.Click(cmd::kSendBackward);
         t.Click(cmd::kSendBackward);
       },
       {"Forward", "Backward", "Backward"},
       [](PositioningBarTest& t) { EXPECT_EQ(t.Set().GetCurrentLayout()->OwnElements()[0]->id, 2); }},
      {"Align left: each to the selection's edge", {1, 2},
       [](PositioningBarTest& t) { t.Click(cmd::kAlignLeft); }, {"Align left"},
       [](PositioningBarTest& t) {
         EXPECT_EQ(BoxOf(t.Element(1)).x0, 10);
         EXPECT_EQ(BoxOf(t.Element(2)).x0, 10);
       }},
      {"Ctrl with Align left: as a block to the layout's edge", {1, 2},
       [](PositioningBarTest& t) { t.Click(cmd::kAlignLeft, Qt::ControlModifier); }, {"Align left"},
       [](PositioningBarTest& t) {
         EXPECT_EQ(BoxOf(t.Element(1)).x0, 0);
         EXPECT_EQ(BoxOf(t.Element(2)).x0, 40);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenFixture();
    Element(2).locked = std::string(c.name).find("locked") != std::string::npos;
    Fields().fixPoint->SetPoint(0, 0);
    Select(c.selected);
    c.act(*this);
    QApplication::processEvents();
    EXPECT_EQ(UndoNames(), c.operations);
    c.check(*this);
  }
}

// The colour inside a field, right of its text (an edit left of its spin).
QColor FieldColour(QWidget* field) {
  const QImage image = field->grab().toImage();
  return image.pixelColor(image.width() - 6, image.height() / 2);
}

// A locked selection's position fields show its values but take no key:
// they look read-only, with the window's colour behind the text where an
// editable field has the base colour, and their tooltip says why; the
// placer bar's Lock button shows its pressed state in the selection
// colour. An unlocked selection gives the fields back their look and no
// tooltip, and the button its plain look.
TEST_F(PositioningBarTest, ALockedSelectionsFieldsLookReadOnlyAndSayWhy) {
  CMainFrame& frame = Start();
  QApplication::setActiveWindow(&frame);
  OpenFixture();
  Element(2).locked = true;
  const QPalette palette = Pane().palette();
  for (const bool locked : {true, false, true}) {
    SCOPED_TRACE(locked ? "locked" : "not locked");
    Select({locked ? 2 : 1});
    QApplication::processEvents();
    for (UnitEdit* field : {Fields().x, Fields().y}) {
      EXPECT_TRUE(field->isEnabled());
      EXPECT_FALSE(field->text().isEmpty());
      EXPECT_EQ(field->isReadOnly(), locked);
      EXPECT_EQ(field->toolTip().contains(QStringLiteral("locked")), locked) << field->toolTip().toStdString();
      EXPECT_EQ(FieldColour(field), palette.color(locked ? QPalette::Window : QPalette::Base));
    }
    // The placer bar's Lock button: pressed in the selection colour.
    Frame().Registry().RunIdleUpdate();
    auto* bar = dynamic_cast<CMyToolBar*>(Frame().Toolbar(FrameBar::kPlacerBar));
    ASSERT_NE(bar, nullptr);
    QWidget* lock = bar->ButtonWidget(cmd::kLock);
    ASSERT_NE(lock, nullptr);
    const QImage button = lock->grab().toImage();
    EXPECT_EQ(button.pixelColor(3, button.height() / 2) == lock->palette().color(QPalette::Highlight), locked);
  }
}

// A locked page's X pos, Y pos, cut size, cutting and scaling fields keep
// their values but their spin arrows are drawn as a disabled field's are
// (pixel for pixel) and take no click, wheel turn or key; unlocked, the
// arrows look and step as an editable field's do.
TEST_F(PositioningBarTest, ALockedSelectionsSpinArrowsLookAndActDisabled) {
  CMainFrame& frame = Start();
  QApplication::setActiveWindow(&frame);
  OpenFixture();
  const auto arrows = [](UnitEdit* field) { return field->GetSpin()->grab().toImage(); };
  // With nothing selected the cut fields are empty and disabled.
  Select({});
  ASSERT_FALSE(Fields().cut[kCutWidth]->isEnabled());
  const QImage disabled = arrows(Fields().cut[kCutWidth]);
  Select({kPageId});
  const QImage enabled = arrows(Fields().cut[kCutWidth]);
  ASSERT_FALSE(disabled == enabled);

  const PositioningControls& c = Fields();
  const std::vector<UnitEdit*> fields = {c.x,      c.y,      c.cut[0], c.cut[1], c.cut[2],
                                         c.cut[3], c.cut[4], c.cut[5], c.scaleX, c.scaleY};
  for (const bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "locked" : "not locked");
    Element(kPageId).locked = locked;
    Select({kPageId});
    QApplication::processEvents();
    for (UnitEdit* field : fields) {
      SCOPED_TRACE(field->objectName().toStdString());
      UnitSpin* spin = field->GetSpin();
      ASSERT_TRUE(field->isEnabled());
      EXPECT_EQ(field->Changeable(), !locked);
      EXPECT_EQ(spin->isEnabled(), !locked);
      EXPECT_TRUE(arrows(field) == (locked ? disabled : enabled));
      const QString before = field->text();
      const std::size_t steps = UndoNames().size();
      // The lower arrow, a wheel turn over the arrows, the Down key.
      QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, spin->height() * 3 / 4));
      QWheelEvent wheel(QPointF(10, 10), spin->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(spin, &wheel);
      field->setFocus();
      QTest::keyClick(field, Qt::Key_Down);
      QApplication::processEvents();
      if (locked) {
        EXPECT_EQ(field->text(), before);
        EXPECT_EQ(UndoNames().size(), steps);
        EXPECT_TRUE(arrows(field) == disabled) << "no pressed look either";
      } else {
        EXPECT_NE(field->text(), before);
      }
    }
    // Unlocked, the steps built their operations (a field's steps merge).
    const Names done = UndoNames();
    for (const char* name : {"Move", "Crop", "X scaling", "Y scaling"})
      EXPECT_EQ(std::count(done.begin(), done.end(), name) > 0, !locked) << name;
  }
}

// A quarter-turned page's horizontal field is its y scale; a margin typed
// 1 mm above the shown value moves that edge of the crop 1 mm inward at
// every turn; the shown values typed back build nothing; a new fix point
// shows the position again.
TEST_F(PositioningBarTest, TurnsMarginsAndFixPoint) {
  CMainFrame& frame = Start();
  QApplication::setActiveWindow(&frame);
  CDocumentTESSEL& document = OpenFixture();
  CLayoutElement& page = Element(kPageId);
  page.Rotate(5);  // a quarter turn
  Select({kPageId});
  Type(Fields().scaleX, "50");
  EXPECT_EQ(UndoNames(), (Names{"X scaling"}));
  EXPECT_DOUBLE_EQ(page.GetTransform().yScale, 0.5);
  EXPECT_DOUBLE_EQ(page.GetTransform().xScale, 1);
  EXPECT_EQ(Fields().scaleX->text(), QStringLiteral("50.00"));
  EXPECT_EQ(Fields().scaleY->text(), QStringLiteral("100.00"));
  ASSERT_TRUE(Run(cmd::kEditUndo));

  struct Margin {
    CutField field;
    double DRect::*edge;
    double inward;
  } margins[] = {{kCutLeft, &DRect::x0, 1}, {kCutRight, &DRect::x1, -1},
                 {kCutTop, &DRect::y0, 1},  {kCutBottom, &DRect::y1, -1}};
  for (int turn = 0; turn < 4; ++turn) {
    page.Rotate(4 + turn);
    const DRect full = BoxOf(page, kPageBox);
    page.SetCrop({full.x0 + 10, full.y0 + 15, full.x1 - 20, full.y1 - 5});
    Select({kPageId});
    for (const Margin& m : margins) {
      SCOPED_TRACE(std::to_string(turn) + " turns, field " + std::to_string(m.field));
      UnitEdit* edit = Fields().cut[m.field];
      const int before = document.GetUndoPosition();
      const DRect placed = BoxOf(page);
      Type(edit, edit->text());
      EXPECT_EQ(document.GetUndoPosition(), before) << "the value shown, typed back";
      Type(edit, QString::number(edit->GetValue() + 1, 'f', 2));
      ASSERT_EQ(document.GetUndoPosition(), before + 1);
      DRect want = placed;
      want.*m.edge += m.inward;
      ExpectBox(BoxOf(page), want);
      ASSERT_TRUE(Run(cmd::kEditUndo));
      ExpectBox(BoxOf(page), placed);
    }
  }

  // The fix point: the position fields show the picked corner at once.
  Select({1});
  Pick(2, 2);
  EXPECT_EQ(Fields().x->text(), QStringLiteral("30.00 mm"));
  EXPECT_EQ(Fields().y->text(), QStringLiteral("50.00 mm"));
  Pick(1, 1);
  EXPECT_EQ(Fields().x->text(), QStringLiteral("20.00 mm"));
  EXPECT_EQ(Fields().y->text(), QStringLiteral("35.00 mm"));
  // Nothing selected: empty, disabled fields that build nothing.
  Select({});
  for (UnitEdit* edit : {Fields().x, Fields().y, Fields().cut[kCutWidth]}) {
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_FALSE(edit->isEnabled());
  }
  EXPECT_TRUE(Fields().width->text().isEmpty());
}

// The operator's own check: centre fix point, 100 in X pos, Y pos spun up
// three times, a left margin 5 mm larger, "Align right" with Shift. The
// page ends where the read-outs say.
TEST_F(PositioningBarTest, OperatorSequenceEndsWhereTheReadOutsSay) {
  CMainFrame& frame = Start();
  QApplication::setActiveWindow(&frame);
  OpenFixture();
  Select({kPageId});
  Pick(1, 1);
  Type(Fields().x, "100");
  for (int i = 0; i < 3; ++i) QTest::keyClick(Fields().y, Qt::Key_Up);
  UnitEdit* left = Fields().cut[kCutLeft];
  Type(left, QString::number(left->GetValue() + 5, 'f', 2));
  Click(cmd::kAlignRight, Qt::ShiftModifier);
  EXPECT_EQ(UndoNames(), (Names{"Move", "Move", "Crop", "Align right"}));
  // Moved by 50 and 3 down, cut 5 more on the left, then as a block to the
  // layout's right edge.
  const DRect box = BoxOf(Element(kPageId));
  const double layoutWidth = Set().GetCurrentLayout()->GetWidth();
  ExpectBox(box, {layoutWidth - 55, 223, layoutWidth, 293});
  EXPECT_EQ(Fields().x->text(), QString::fromStdString(common::FormatFixed(box.x0 + 27.5, 2)) + " mm");
  EXPECT_EQ(Fields().y->text(), QStringLiteral("258.00 mm"));
  EXPECT_EQ(Fields().width->text(), QStringLiteral("55.00 mm"));
  EXPECT_EQ(left->text(), QStringLiteral("25.00 mm"));
}

// Keys of table 129 act on the focused edit; with the focus on a toolbar
// button, Ctrl+Z undoes the document's last step.
TEST_F(PositioningBarTest, EditKeysStayInTheEditAndUndoReachesTheDocument) {
  CMainFrame& frame = Start();
  QApplication::setActiveWindow(&frame);
  CDocumentTESSEL& document = OpenFixture();
  Select({1});
  Type(Fields().x, "40");
  ASSERT_EQ(UndoNames(), (Names{"Move"}));
  UnitEdit* x = Fields().x;
  x->setFocus();
  x->setText(QStringLiteral("123"));
  x->setCursorPosition(0);
  QTest::keyClick(x, Qt::Key_Delete);
  EXPECT_EQ(x->text(), QStringLiteral("23"));
  QTest::keyClick(x, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(x->text(), QStringLiteral("123"));
  EXPECT_EQ(document.GetUndoPosition(), 0) << "the move is still done";
  EXPECT_NE(Set().FindElement(1), nullptr) << "Delete removed no element";
  // Back to the value it had, so that leaving the edit moves nothing.
  x->setText(QStringLiteral("40.00 mm"));

  QWidget* button = Button(cmd::kAlignLeft);
  button->setFocus();
  QApplication::processEvents();
  QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(document.GetUndoPosition(), -1);
  EXPECT_EQ(BoxOf(Element(1)).x0, 10);
}

// A crop typed in the pane is the clip of the placed page in the layout's
// sheet PDF: black inside the cut, white beyond each cut edge.
TEST_F(PositioningBarTest, CropReachesTheSheetPdf) {
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  CMainFrame& frame = Start();
  QApplication::setActiveWindow(&frame);
  OpenFixture();
  Select({kPageId});
  Type(Fields().cut[kCutLeft], "30");    // x 30..
  Type(Fields().cut[kCutRight], "25");   // ..75
  Type(Fields().cut[kCutTop], "40");     // y 240..
  Type(Fields().cut[kCutBottom], "35");  // ..265
  ASSERT_EQ(UndoNames(), (Names{"Crop", "Crop", "Crop", "Crop"}));
  ExpectBox(BoxOf(Element(kPageId)), {30, 240, 75, 265});

  const auto pdf = folder.path() / "sheet.pdf";
  output::LayoutPrintSource source(Set());
  ASSERT_TRUE(source.WriteSheetPdf(Set().GetCurrentLayoutIndex(), "", pdf, {})) << source.LastError();
  // 1 mm is 4 pixels at 101.6 dpi; probes 2 pixels either side of each edge.
  const placement_test::Gray sheet = placement_test::RenderGray(pdf.string(), 101.6);
  ASSERT_GT(sheet.width, 0);
  const auto at = [&](double xMm, double yMm) {
    return sheet.At(static_cast<int>(xMm * 4), static_cast<int>(yMm * 4));
  };
  const struct Probe {
    double x, y;
    bool black;
  } probes[] = {
      {30.5, 250, true}, {29.5, 250, false}, {74.5, 250, true}, {75.5, 250, false},
      {50, 240.5, true}, {50, 239.5, false}, {50, 264.5, true}, {50, 265.5, false},
  };
  for (const Probe& p : probes) {
    const int value = at(p.x, p.y);
    EXPECT_EQ(value < 64, p.black) << "at " << p.x << ", " << p.y << ": " << value;
  }
}

}  // namespace
}  // namespace tessel
