// The template view on a real job: what it draws against the raster fake's
// picture of the same model drawing, the signatures out of sight left out,
// scrolling and the update hints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <unistd.h>

#include "platform/qt/UserFeedback.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/templateview/ViewTemplate.h"
#include "tessel/app/tests/DocumentWindowsFixture.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/ImpositionValues.h"
#include "tessel/imposition/JobOperation.h"
#include "tessel/imposition/TemplateDrawing.h"
#include "tessel/imposition/TemplateFile.h"
#include "tessel/imposition/TemplateOperations.h"
#include "tessel/imposition/TemplateView.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/ScreenBuffer.h"
#include "tessel/model/tests/RasterDrawingContext.h"
#include "tessel/output/tests/PlacementTestSupport.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace tessel {
namespace {

class TemplateViewTest : public ScriptedPanesTest {
protected:

  // The next dialog is a template file dialog: its title and folder are
  // kept, the path typed into its name field and accepted.
  void AnswerTemplateFile(const std::filesystem::path& path, QString* title, QString* folder) {
    dialogs.Push([=](QDialog& d) {
      auto& files = dynamic_cast<QFileDialog&>(d);
      *title = files.windowTitle();
      *folder = files.directory().absolutePath();
      EXPECT_EQ(files.nameFilters(), QStringList{QStringLiteral("Template files (*.tpl)")});
      auto* name = files.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setText(QString::fromStdString(path.string()));
      d.done(QDialog::Accepted);
    });
  }
  // The next dialog is a message box: its text is kept, then it closes.
  void ReadMessage(std::string* text) {
    dialogs.Push([text](QDialog& d) {
      auto* box = d.findChild<QPlainTextEdit*>();
      ASSERT_NE(box, nullptr);
      *text = box->toPlainText().toStdString();
      d.done(1);
    });
  }
  static std::string Written(const ImpositionTemplate& tpl) {
    std::string text;
    tpl.Write(text);
    return text;
  }

  // A new imposition job with `count` signatures of one Work & Turn sheet
  // of 2 x 2 cells, each added through the undo list; its template view.
  CViewTemplate& JobWithSignatures(int count) {
    Start();
    Frame().resize(900, 700);
    EXPECT_TRUE(Run(cmd::kNewImpositionJob));
    auto* view = dynamic_cast<CViewTemplate*>(Active()->Container().View(1));
    EXPECT_NE(view, nullptr);
    CDocumentTESSEL& doc = Active()->Document();
    for (int i = 0; i < count; ++i) {
      ImpositionTemplate& tpl = *view->Template();
      SignatureRef signature(new Signature(&tpl));
      signature->SetName("Signature" + std::to_string(tpl.NextSignatureIndex()));
      auto sheet = std::make_unique<TemplateSheet>(signature.get());
      sheet->SetPendingDimensions(kWorkAndTurn, 2, 2);
      sheet->SetInitialGutters(true, 6, true, 6);
      sheet->ApplyDimensions(true);
      signature->AddSheet(std::move(sheet));
      EXPECT_EQ(doc.Execute(std::make_unique<COpAddSignature>(&doc.GetLayoutSet(), signature)), 1);
    }
    QApplication::processEvents();
    return *view;
  }

  // The view's client area as it shows now.
  static QImage Shown(CViewTemplate& view) {
    return view.Client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // What the view should show: the same drawing through the raster fake
  // over the content, cut to the client area at the scroll position.
  static ScreenBuffer Expected(CViewTemplate& view) {
    const IPoint scroll = view.ScrollPosition();
    const int w = view.Client()->width(), h = view.Client()->height();
    ScreenBuffer content(scroll.x + w, scroll.y + h);
    content.Fill(CViewTemplate::kBackground);
    RasterDrawingContext dc(content);
    const ImpositionTemplate& tpl = *view.Template();
    const IRect visible{scroll.x, scroll.y, scroll.x + w, scroll.y + h};
    int drawn = 0;
    for (const SignatureRef& signature : tpl.Signatures()) {
      const ViewBox& box = signature->GetViewBox();
      if (box.bottom < visible.top || box.top >= visible.bottom) continue;
      if (drawn++ > 0) {
        dc.SelectPen(Pen::Black());
        dc.MoveTo(visible.left, box.top);
        dc.LineTo(visible.right, box.top);
      }
      DrawTemplateSheet(*signature, dc, true, tpl.GetCurrentSignature().get(), tpl.GetCurrentSheet());
    }
    ScreenBuffer cut(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) cut.SetPixel(x, y, content.Pixel(scroll.x + x, scroll.y + y));
    return cut;
  }

  // The share of the client's pixels that are the fake's; the two draw
  // text in different fonts, everything else alike.
  static double Agreement(const QImage& shown, const ScreenBuffer& expected, int* otherThanBackground) {
    long same = 0, painted = 0;
    for (int y = 0; y < expected.Height(); ++y)
      for (int x = 0; x < expected.Width(); ++x) {
        const QRgb s = shown.pixel(x, y);
        const Rgb e = expected.Pixel(x, y);
        same += qRed(s) == e.r && qGreen(s) == e.g && qBlue(s) == e.b;
        painted += !(e == CViewTemplate::kBackground);
      }
    *otherThanBackground = static_cast<int>(painted);
    return double(same) / (double(expected.Width()) * expected.Height());
  }
};

TEST_F(TemplateViewTest, DrawsTheTemplateAsTheModelDrawsIt) {
  CViewTemplate& view = JobWithSignatures(2);
  ASSERT_GT(view.Client()->width(), 200);
  ASSERT_EQ(view.Template()->SignatureCount(), 2);
  const QImage shown = Shown(view);
  EXPECT_EQ(view.DrawnSignatures(), 2);
  int painted = 0;
  const double agreement = Agreement(shown, Expected(view), &painted);
  // The sheets cover a good part of the client area, and it is theirs.
  EXPECT_GT(painted, view.Client()->width() * view.Client()->height() / 10);
  EXPECT_GT(agreement, 0.985);  // one pixel off gives about 0.97
  // The background outside the drawing.
  const QRgb corner = shown.pixel(shown.width() - 1, shown.height() - 1);
  EXPECT_EQ(qRed(corner), 192);
  EXPECT_EQ(qBlue(corner), 192);
}

TEST_F(TemplateViewTest, ScrollsOverTheDrawingAndLeavesOutSignaturesOutOfSight) {
  CViewTemplate& view = JobWithSignatures(6);
  QScrollBar* bar = view.ScrollArea()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "six signatures are taller than the client area";
  Shown(view);
  const int atTop = view.DrawnSignatures();
  EXPECT_GE(atTop, 1);
  EXPECT_LT(atTop, 6);

  // A line is one pixel, a page twenty; the wheel a quarter of its delta.
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(bar->value(), 1);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(bar->value(), 21);
  QWheelEvent wheel(QPointF(50, 50), view.Client()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.Client(), &wheel);
  EXPECT_EQ(bar->value(), 51);

  // At the end the last signature shows, the first ones are left out, and
  // the picture is still the model's.
  bar->setValue(bar->maximum());
  const QImage shown = Shown(view);
  const ImpositionTemplate& tpl = *view.Template();
  EXPECT_LT(tpl.Signatures().front()->GetViewBox().bottom, view.ScrollPosition().y);
  EXPECT_LT(view.DrawnSignatures(), 6);
  int painted = 0;
  EXPECT_GT(Agreement(shown, Expected(view), &painted), 0.985);
  EXPECT_GT(painted, 0);
}

TEST_F(TemplateViewTest, ATemplateChangeLaysOutAgainAndAResizeFollowsTheWidth) {
  CViewTemplate& view = JobWithSignatures(1);
  const ImpositionTemplate& tpl = *view.Template();
  const ViewBox before = tpl.Signatures().front()->GetViewBox();
  EXPECT_GT(before.right, view.Client()->width() / 2);
  Frame().resize(600, 700);
  QApplication::processEvents();
  const ViewBox narrower = tpl.Signatures().front()->GetViewBox();
  EXPECT_LT(narrower.right, before.right);
  // The bars reach over the whole drawing.
  const ISize extent = view.RecalcLayout();
  EXPECT_EQ(view.ScrollArea()->horizontalScrollBar()->maximum(), std::max(0, extent.cx - view.Client()->width()));
  EXPECT_EQ(view.ScrollArea()->verticalScrollBar()->maximum(), std::max(0, extent.cy - view.Client()->height()));
  // Undo takes the signature away: the view lays out again and draws none.
  ASSERT_TRUE(Run(cmd::kEditUndo));
  QApplication::processEvents();
  EXPECT_EQ(tpl.SignatureCount(), 0);
  Shown(view);
  EXPECT_EQ(view.DrawnSignatures(), 0);
}

// A press on the middle of a cell's side, scrolled into sight first.
void PressCell(CViewTemplate& view, const TemplateSheet& sheet, int cell, int side,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const ScreenRect& r = sheet.Cell(cell).Screen(side);
  QScrollBar* bar = view.ScrollArea()->verticalScrollBar();
  const int y = (r.top + r.bottom) / 2;
  if (y < bar->value() || y >= bar->value() + view.Client()->height()) bar->setValue(y - 20);
  const IPoint scroll = view.ScrollPosition();
  QTest::mouseClick(view.Client(), Qt::LeftButton, modifiers, QPoint((r.left + r.right) / 2 - scroll.x, y - scroll.y));
}

TEST_F(TemplateViewTest, PressesSelectTurnCellsAndNumberPagesThroughTheUndoList) {
  CViewTemplate& view = JobWithSignatures(2);
  CDocumentTESSEL& doc = Active()->Document();
  CPageLayoutSet& set = doc.GetLayoutSet();
  const ImpositionTemplate& tpl = *view.Template();
  const SignatureRef second = tpl.Signatures()[1];
  TemplateSheet& sheet = second->Sheet(0);
  int beeps = 0;
  platform::InstallBeep([&beeps] { ++beeps; });

  // A plain press selects the signature and sheet, once.
  int steps = doc.GetOperationCount();
  PressCell(view, sheet, 0, kFront);
  EXPECT_EQ(tpl.GetCurrentSignature().get(), second.get());
  EXPECT_EQ(tpl.GetCurrentSheet(), &sheet);
  EXPECT_EQ(doc.GetOperationCount(), ++steps);
  PressCell(view, sheet, 3, kBack);
  EXPECT_EQ(doc.GetOperationCount(), steps);

  // Ctrl (or Shift) turns both sides, both held the clicked side alone.
  PressCell(view, sheet, 1, kFront, Qt::ControlModifier);
  EXPECT_EQ(sheet.Cell(1).Rotation(kFront), 2);
  EXPECT_EQ(sheet.Cell(1).Rotation(kBack), 2);
  PressCell(view, sheet, 2, kBack, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(sheet.Cell(2).Rotation(kBack), 2);
  EXPECT_EQ(sheet.Cell(2).Rotation(kFront), 0);
  EXPECT_EQ(doc.GetOperationCount(), steps += 2);
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(sheet.Cell(2).Rotation(kBack), 0);
  ASSERT_TRUE(Run(cmd::kEditRedo));

  // Page numbering: 1|2, 4|3, then with Shift 5|6 keeping 5 for the last.
  ASSERT_EQ(doc.Execute(std::make_unique<COpPageNumberingMode>(&set, second, 1)), 1);
  ASSERT_EQ(set.pageNumberingMode, 1);
  ASSERT_EQ(set.nextPageNumber, 1);
  PressCell(view, sheet, 0, kFront);
  PressCell(view, sheet, 1, kFront);
  // Elsewhere than on a cell of the current signature: a beep, nothing else.
  steps = doc.GetOperationCount();
  PressCell(view, tpl.Signatures()[0]->Sheet(0), 0, kFront);
  view.ScrollArea()->verticalScrollBar()->setValue(0);
  QTest::mouseClick(view.Client(), Qt::LeftButton, Qt::NoModifier, QPoint(view.Client()->width() - 2, 2));
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(doc.GetOperationCount(), steps);
  EXPECT_EQ(tpl.GetCurrentSignature().get(), second.get());
  PressCell(view, sheet, 2, kBack, Qt::ShiftModifier);
  EXPECT_EQ(set.nextPageNumber, 5);
  PressCell(view, sheet, 3, kFront);
  const int numbers[4][2] = {{1, 2}, {4, 3}, {6, 5}, {5, 6}};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(sheet.Cell(c).PageNumber(kFront), numbers[c][0]) << c;
    EXPECT_EQ(sheet.Cell(c).PageNumber(kBack), numbers[c][1]) << c;
  }
  // Every cell numbered: the mode ended.
  EXPECT_EQ(set.pageNumberingMode, 0);
  EXPECT_EQ(beeps, 2);
}

TEST_F(TemplateViewTest, AddEditAndDeleteSignatureGoThroughTheirDialogAndTheUndoList) {
  CViewTemplate& view = JobWithSignatures(0);
  CDocumentTESSEL& doc = Active()->Document();
  const ImpositionTemplate& tpl = *view.Template();
  // Nothing current: Edit and Delete are off.
  EXPECT_FALSE(Run(cmd::kEditSignature));
  EXPECT_FALSE(Run(cmd::kDeleteSignature));

  // Add: cancelled adds nothing; confirmed adds the dialog's signature, a
  // Sheetwise 2 x 2 sheet unless the dialog changed it.
  ASSERT_TRUE(Run(cmd::kAddSignature));
  EXPECT_EQ(tpl.SignatureCount(), 0);
  paneDialogs.editSignature.push_back([](Signature& signature, int, bool) {
    EXPECT_EQ(signature.Name(), "Signature1");
    EXPECT_EQ(signature.SheetCount(), 1);
    EXPECT_EQ(signature.Sheet(0).WorkStyle(), kSheetwiseTurn);
    EXPECT_EQ(signature.Sheet(0).Rows() * signature.Sheet(0).Columns(), 4);
    TemplateSheet& sheet = signature.Sheet(0);
    sheet.SetPendingDimensions(kWorkAndTurn, 2, 2);
    sheet.ApplyDimensions(true);
    return true;
  });
  const int steps = doc.GetOperationCount();
  ASSERT_TRUE(Run(cmd::kAddSignature));
  ASSERT_EQ(tpl.SignatureCount(), 1);
  EXPECT_EQ(tpl.Signatures()[0]->Sheet(0).WorkStyle(), kWorkAndTurn);
  EXPECT_EQ(doc.GetOperationCount(), steps + 1);
  QApplication::processEvents();
  Shown(view);
  EXPECT_EQ(view.DrawnSignatures(), 1);

  // Edit: a copy goes to the dialog; OK puts it in place, cancel leaves all.
  PressCell(view, tpl.Signatures()[0]->Sheet(0), 0, kFront);
  ASSERT_TRUE(tpl.GetCurrentSignature());
  paneDialogs.editSignature.push_back([&tpl](Signature& signature, int sheetIndex, bool isNew) {
    EXPECT_NE(&signature, tpl.GetCurrentSignature().get());
    EXPECT_EQ(sheetIndex, 0);
    EXPECT_FALSE(isNew);
    signature.SetName("Cover");
    return true;
  });
  ASSERT_TRUE(Run(cmd::kEditSignature));
  EXPECT_EQ(tpl.Signatures()[0]->Name(), "Cover");
  ASSERT_TRUE(Run(cmd::kEditSignature));  // cancelled
  EXPECT_EQ(tpl.Signatures()[0]->Name(), "Cover");
  EXPECT_EQ(paneDialogs.calls, (std::vector<std::string>{"edit signature 0 new", "edit signature 0 new",
                                                         "edit signature 0", "edit signature 0"}));

  // In page numbering Edit and Delete are off.
  CPageLayoutSet& set = doc.GetLayoutSet();
  ASSERT_EQ(doc.Execute(std::make_unique<COpPageNumberingMode>(&set, tpl.GetCurrentSignature(), 1)), 1);
  EXPECT_FALSE(Run(cmd::kEditSignature));
  EXPECT_FALSE(Run(cmd::kDeleteSignature));
  ASSERT_EQ(doc.Execute(std::make_unique<COpPageNumberingMode>(&set, tpl.GetCurrentSignature(), 0)), 1);

  // Delete, without a question; undo brings it back.
  ASSERT_TRUE(Run(cmd::kDeleteSignature));
  EXPECT_EQ(tpl.SignatureCount(), 0);
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(tpl.SignatureCount(), 1);
  EXPECT_EQ(tpl.Signatures()[0]->Name(), "Cover");
}

TEST_F(TemplateViewTest, PageNumberingModeGrayKeysAndItsEnd) {
  CViewTemplate& view = JobWithSignatures(2);
  CPageLayoutSet& set = Active()->Document().GetLayoutSet();
  const ImpositionTemplate& tpl = *view.Template();
  // A press outside every signature selects none: Page Numbering is off.
  QTest::mouseClick(view.Client(), Qt::LeftButton, Qt::NoModifier, QPoint(view.Client()->width() - 2, 2));
  ASSERT_FALSE(tpl.GetCurrentSignature());
  EXPECT_FALSE(Run(cmd::kPageNumbering));
  const TemplateSheet& sheet = tpl.Signatures()[0]->Sheet(0);
  PressCell(view, sheet, 0, kFront);
  // Outside the mode Gray + and End do nothing.
  ASSERT_TRUE(Run(cmd::kZoomIn));
  ASSERT_TRUE(Run(cmd::kEndPageNumbering));
  EXPECT_EQ(set.pageNumberingMode, 0);
  EXPECT_EQ(set.nextPageNumber, 0);

  ASSERT_TRUE(Run(cmd::kPageNumbering));
  ASSERT_EQ(set.pageNumberingMode, 1);
  EXPECT_EQ(set.nextPageNumber, 1);
  // Hint 7 gave the number cursor: transparent corners, a white box with a
  // black frame at the centre, the hot spot there.
  EXPECT_EQ(view.NumberCursor(), 1);
  const QCursor cursor = view.Client()->cursor();
  ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
  const QImage picture = cursor.pixmap().toImage();
  const qreal ratio = cursor.pixmap().devicePixelRatio();
  EXPECT_EQ(picture.width(), qRound(32 * ratio));
  EXPECT_EQ(cursor.hotSpot(), QPoint(16, 16));
  EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(picture.pixel(picture.width() - 1, picture.height() - 1)), 0);
  int white = 0, black = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb c = picture.pixel(x, y);
      white += qAlpha(c) == 255 && qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255;
      black += qAlpha(c) == 255 && qRed(c) < 64 && qGreen(c) < 64 && qBlue(c) < 64;
    }
  EXPECT_GT(white, 20);
  EXPECT_GT(black, 20);
  // Gray - stops at 1; Gray + steps; the next press takes that number.
  ASSERT_TRUE(Run(cmd::kZoomOut));
  EXPECT_EQ(set.nextPageNumber, 1);
  ASSERT_TRUE(Run(cmd::kZoomIn));
  ASSERT_TRUE(Run(cmd::kZoomIn));
  EXPECT_EQ(set.nextPageNumber, 3);
  EXPECT_EQ(view.NumberCursor(), 3);
  EXPECT_NE(view.Client()->cursor().pixmap().toImage(), picture);
  PressCell(view, sheet, 1, kFront);
  EXPECT_EQ(sheet.Cell(1).PageNumber(kFront), 3);
  EXPECT_EQ(sheet.Cell(1).PageNumber(kBack), 2);
  // End switches the mode off through the undo list.
  ASSERT_TRUE(Run(cmd::kEndPageNumbering));
  EXPECT_EQ(set.pageNumberingMode, 0);
  EXPECT_EQ(view.NumberCursor(), 0);
  EXPECT_EQ(view.Client()->cursor().shape(), Qt::ArrowCursor);
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(set.pageNumberingMode, 1);

  // Escape, from the main window to the active document window, ends the
  // mode as well; from the trim bar's edit too, which it does not close.
  Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
  view.Client()->setFocus();
  QTest::keyClick(view.Client(), Qt::Key_Escape);
  EXPECT_EQ(set.pageNumberingMode, 0);
  ASSERT_TRUE(Run(cmd::kEditUndo));
  ASSERT_EQ(set.pageNumberingMode, 1);
  view.TrimBar().WidthEdit().setFocus();
  QTest::keyClick(&view.TrimBar().WidthEdit(), Qt::Key_Escape);
  EXPECT_EQ(set.pageNumberingMode, 0);
  EXPECT_TRUE(view.TrimBar().isVisible());
}

TEST_F(TemplateViewTest, TheTrimBarShowsTheTemplateAndEditsItThroughTheUndoList) {
  CViewTemplate& view = JobWithSignatures(1);
  CDocumentTESSEL& doc = Active()->Document();
  const ImpositionTemplate& tpl = *view.Template();
  TrimSizeBar& bar = view.TrimBar();
  UnitEdit& width = bar.WidthEdit();
  UnitEdit& height = bar.HeightEdit();
  // Above the drawing, with the template's values from the first update.
  EXPECT_TRUE(bar.isVisible());
  EXPECT_LE(bar.geometry().bottom(), view.ScrollArea()->geometry().top());
  EXPECT_EQ(width.text(), QStringLiteral("210.00 mm"));
  EXPECT_EQ(height.text(), QStringLiteral("297.00 mm"));
  ASSERT_EQ(bar.HeadCombo().count(), 4);
  EXPECT_EQ(bar.HeadCombo().itemText(2), QStringLiteral("bottom"));
  EXPECT_EQ(bar.HeadCombo().currentIndex(), 0);
  auto enter = [](UnitEdit& edit, const char* text) {
    edit.setFocus();
    edit.setText(QString::fromLatin1(text));
    QTest::keyClick(&edit, Qt::Key_Return);
  };

  // The value the template has builds nothing.
  int steps = doc.GetOperationCount();
  enter(width, "210");
  enter(height, "297.001");
  EXPECT_EQ(doc.GetOperationCount(), steps);

  // A width typed but not applied goes first when the height is stepped;
  // the stepped height stays shown and its next commit applies it.
  width.setText(QStringLiteral("200"));
  height.Step(-1, Qt::NoModifier);
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(tpl.StoredTrimWidth(), 200);
  EXPECT_DOUBLE_EQ(tpl.StoredTrimHeight(), 297);
  EXPECT_EQ(doc.GetOperationCount(), ++steps);
  EXPECT_EQ(height.text(), QStringLiteral("298.00 mm"));
  QTest::keyClick(&height, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(tpl.StoredTrimHeight(), 298);
  EXPECT_EQ(doc.GetOperationCount(), ++steps);

  // Steps of one value merge into one undo step; undo shows the old value.
  for (int i = 0; i < 3; ++i) width.Step(-1, Qt::NoModifier);
  EXPECT_DOUBLE_EQ(tpl.StoredTrimWidth(), 203);
  EXPECT_EQ(doc.GetOperationCount(), ++steps);
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_DOUBLE_EQ(tpl.StoredTrimWidth(), 200);
  EXPECT_EQ(width.text(), QStringLiteral("200.00 mm"));

  // The head position from the list, undone with the list following.
  bar.HeadCombo().setCurrentIndex(3);
  EXPECT_EQ(tpl.HeadPosition(), 3);
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(tpl.HeadPosition(), 0);
  EXPECT_EQ(bar.HeadCombo().currentIndex(), 0);

}

// A double click at a content point, scrolled into sight first: a click,
// then the double click, as a mouse gives them.
void DoubleClickAt(CViewTemplate& view, int x, int y) {
  QScrollBar* bar = view.ScrollArea()->verticalScrollBar();
  if (y < bar->value() || y >= bar->value() + view.Client()->height()) bar->setValue(y - 20);
  const IPoint scroll = view.ScrollPosition();
  const QPoint at(x - scroll.x, y - scroll.y);
  QTest::mouseClick(view.Client(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(view.Client(), Qt::LeftButton, Qt::NoModifier, at);
}

TEST_F(TemplateViewTest, DoubleClicksOpenTheGutterAndPageDialogsOrEditTheSignature) {
  CViewTemplate& view = JobWithSignatures(2);
  CDocumentTESSEL& doc = Active()->Document();
  const ImpositionTemplate& tpl = *view.Template();
  TemplateSheet& sheet = tpl.Signatures()[1]->Sheet(0);
  ASSERT_EQ(sheet.WorkStyle(), kWorkAndTurn);
  // Cells row by row: 0 1 over 2 3; the back mirrored left to right.
  const ScreenRect c0 = sheet.Cell(0).Screen(kFront), c1 = sheet.Cell(1).Screen(kFront);
  const ScreenRect c2 = sheet.Cell(2).Screen(kFront);
  const ScreenRect b0 = sheet.Cell(0).Screen(kBack), b1 = sheet.Cell(1).Screen(kBack);
  const int columnGapX = (c0.right + c1.left) / 2, rowGapY = (c0.bottom + c2.top) / 2;
  const int middleY = (c0.top + c0.bottom) / 2;
  ASSERT_GT(c1.left - c0.right, 2) << "the fixture's gutters show";

  // A column gap: the dialog gets the halves with width captions while the
  // gap shows a yellow frame crossed with white; OK changes the gutter.
  int yellow = 0, white = 0, other = 0;
  paneDialogs.gutterParams.push_back([&](GutterHalves& halves, int) {
    EXPECT_TRUE(view.HighlightOn());
    const IRect r = view.Highlight();
    EXPECT_EQ(r.left, c0.right - 1);
    EXPECT_EQ(r.right, c1.left + 1);
    const IPoint scroll = view.ScrollPosition();
    const QImage shown = Shown(view);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const QRgb c = shown.pixel(x - scroll.x, y - scroll.y);
        const bool edge = x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1;
        if (edge) yellow += c == qRgb(255, 255, 0);
        if (!edge) (c == qRgb(255, 255, 255) ? white : other) += 1;
      }
    EXPECT_EQ(halves, sheet.GetXGutter(0, kFront));
    halves = {5, 7};
    return true;
  });
  DoubleClickAt(view, columnGapX, middleY);
  ASSERT_EQ(paneDialogs.calls, (std::vector<std::string>{"gutter 1"}));
  const IRect frame = view.Highlight();
  EXPECT_EQ(yellow, 2 * (frame.right - frame.left) + 2 * (frame.bottom - frame.top) - 4);
  EXPECT_GT(white, 0);
  EXPECT_GT(other, white / 4) << "the hatch lets the gap show through";
  EXPECT_FALSE(view.HighlightOn());
  EXPECT_EQ(sheet.GetXGutter(0, kFront), (GutterHalves{5, 7}));
  QApplication::processEvents();
  EXPECT_EQ(Shown(view).pixel(frame.left - view.ScrollPosition().x, middleY - view.ScrollPosition().y),
            Shown(view).pixel(frame.left - view.ScrollPosition().x, middleY - view.ScrollPosition().y + 1))
      << "no frame once the dialog closed";
  int steps = doc.GetOperationCount();
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(sheet.GetXGutter(0, kFront), (GutterHalves{3, 3}));
  ASSERT_TRUE(Run(cmd::kEditRedo));
  EXPECT_EQ(doc.GetOperationCount(), steps);

  // The back's column gap 0 lies between cells 1 and 0 and is seen from
  // the back; a row gap gets height captions; where both meet the column
  // gap wins; cancel changes nothing.
  paneDialogs.gutterParams.push_back([&](GutterHalves& halves, int) {
    EXPECT_EQ(halves, (GutterHalves{7, 5}));
    halves = {1, 2};
    return true;
  });
  DoubleClickAt(view, (b1.right + b0.left) / 2, middleY);
  EXPECT_EQ(sheet.GetXGutter(0, kFront), (GutterHalves{2, 1}));
  DoubleClickAt(view, (c0.left + c0.right) / 2, rowGapY);
  DoubleClickAt(view, columnGapX, rowGapY);
  EXPECT_EQ(paneDialogs.calls, (std::vector<std::string>{"gutter 1", "gutter 1", "gutter 0", "gutter 1"}));
  EXPECT_EQ(sheet.GetYGutter(0, kFront), (GutterHalves{3, 3}));
  paneDialogs.calls.clear();

  // A cell: the page dialog for the clicked side, marked while it is open.
  paneDialogs.pageParams.push_back([&](PageCell& cell, int side, int& number, int& front, int& back) {
    EXPECT_EQ(&cell, &sheet.Cell(1));
    EXPECT_EQ(side, kBack);
    EXPECT_TRUE(cell.Pending(kBack));
    EXPECT_FALSE(cell.Pending(kFront));
    EXPECT_EQ(number, cell.PageNumber(kBack));
    number = 9;
    front = 2;
    back = 2;
    return true;
  });
  DoubleClickAt(view, (b1.left + b1.right) / 2, middleY);
  EXPECT_EQ(sheet.Cell(1).PageNumber(kBack), 9);
  EXPECT_EQ(sheet.Cell(1).Rotation(kFront), 2);
  EXPECT_FALSE(sheet.Cell(1).Pending(kBack));
  DoubleClickAt(view, (c0.left + c0.right) / 2, middleY);  // cancelled
  EXPECT_FALSE(sheet.Cell(0).Pending(kFront));
  EXPECT_EQ(paneDialogs.calls, (std::vector<std::string>{"page params 1", "page params 0"}));
  paneDialogs.calls.clear();

  // The sheet's caption, above its cells: the signature editor, after the
  // click.
  const int h = TemplateLabelHeights().sheetLine;
  ASSERT_GT(h, 0);
  DoubleClickAt(view, c0.left + 2, sheet.Screen(kFront).top - h);
  EXPECT_EQ(view.HitTest(c0.left + 2, sheet.Screen(kFront).top - h - view.ScrollPosition().y).sheet, &sheet);
  EXPECT_TRUE(paneDialogs.calls.empty());
  QApplication::processEvents();
  EXPECT_EQ(paneDialogs.calls, (std::vector<std::string>{"edit signature 0"}));

  // In page numbering double clicks do nothing.
  paneDialogs.calls.clear();
  ASSERT_TRUE(Run(cmd::kPageNumbering));
  ASSERT_EQ(doc.GetLayoutSet().pageNumberingMode, 1);
  DoubleClickAt(view, columnGapX, middleY);
  QApplication::processEvents();
  EXPECT_TRUE(paneDialogs.calls.empty());
}

TEST_F(TemplateViewTest, ExportAndImportTemplateFilesThroughTheirDialogs) {
  CViewTemplate& view = JobWithSignatures(2);
  CDocumentTESSEL& doc = Active()->Document();
  ImpositionJob& job = *JobOperation::JobOf(&doc.GetLayoutSet());
  int beeps = 0;
  platform::InstallBeep([&beeps] { ++beeps; });
  const std::filesystem::path folder = folder_.path() / "templates";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "two";  // the dialog adds ".tpl"
  QString title, start;

  // Export writes the template; the folder is remembered.
  view.Template()->Signatures()[1]->SetName("Cover");
  const std::string exported = Written(*view.Template());
  AnswerTemplateFile(file, &title, &start);
  ASSERT_TRUE(Run(cmd::kExportTemplate));
  EXPECT_EQ(title, QStringLiteral("Export Template"));
  EXPECT_EQ(Read((folder / "two.tpl").string()), exported);
  EXPECT_EQ(settings::LastTplFolder.Get(), folder.string());

  // Import starts there and puts the file's template in place of the
  // job's, one undo step; undo gives the old one back.
  PressCell(view, view.Template()->Signatures()[0]->Sheet(0), 0, kFront);
  ASSERT_TRUE(Run(cmd::kDeleteSignature));
  const ImpositionTemplate* before = &job.Template();
  const int steps = doc.GetOperationCount();
  AnswerTemplateFile(folder / "two.tpl", &title, &start);
  ASSERT_TRUE(Run(cmd::kImportTemplate));
  EXPECT_EQ(title, QStringLiteral("Import Template"));
  EXPECT_EQ(start, QString::fromStdString(folder.string()));
  EXPECT_NE(&job.Template(), before);
  EXPECT_EQ(Written(job.Template()), exported);
  EXPECT_EQ(doc.GetOperationCount(), steps + 1);
  QApplication::processEvents();
  Shown(view);
  EXPECT_EQ(view.DrawnSignatures(), 2);
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(&job.Template(), before);

  // Bad files: a syntax error or binary bytes name file and line, a file
  // that cannot be opened is a file error after a beep; the template stays.
  const std::string good = Written(job.Template());
  struct Case {
    const char* name;
    std::string content;  // empty: a file that cannot be opened
    std::string message;
    int beeps;  // the message box's own and the file error's
  };
  std::string damaged = exported;
  damaged.replace(damaged.find("EndTemplateHeader"), 3, "Xnd");
  const std::filesystem::path broken = folder / "broken.tpl";
  const Case cases[] = {
      {"broken.tpl", damaged, "Syntax error in the template file \"" + broken.string() + "\" at line 6", 1},
      {"binary.tpl", std::string("\x00\x01\xff\xfe\x00BeginTemplateHeader", 25),
       "Syntax error in the template file \"" + (folder / "binary.tpl").string() + "\" at line 1", 1},
      {"unopened.tpl", "", "template file", 2},
  };
  // A file without read permission (which the superuser reads anyway).
  const bool unreadable = geteuid() != 0;
  for (const Case& c : cases) {
    const std::filesystem::path path = folder / c.name;
    if (c.content.empty()) {
      if (!unreadable) {
        std::filesystem::create_directories(path);
      } else {
        std::ofstream(path, std::ios::binary) << exported;
        std::filesystem::permissions(path, std::filesystem::perms::none);
      }
    } else {
      std::ofstream(path, std::ios::binary) << c.content;
    }
    beeps = 0;
    std::string message;
    AnswerTemplateFile(path, &title, &start);
    ReadMessage(&message);
    const int count = doc.GetOperationCount();
    ASSERT_TRUE(Run(cmd::kImportTemplate));
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    EXPECT_EQ(beeps, c.beeps) << c.name;
    EXPECT_EQ(&job.Template(), before) << c.name;
    EXPECT_EQ(Written(job.Template()), good) << c.name;
    EXPECT_EQ(doc.GetOperationCount(), count) << c.name;
    EXPECT_TRUE(dialogs.Done()) << c.name;
  }

  // An export that cannot be written leaves the old file whole: a name no
  // template line can carry, and a folder that is a file.
  Signature& first = *job.Template().Signatures()[0];
  const std::string name = first.Name();
  for (const std::filesystem::path& target : {folder / "two.tpl", folder / "two.tpl" / "inner.tpl"}) {
    const bool longName = target == folder / "two.tpl";
    first.SetName(longName ? std::string(kMaxSignatureNameBytes + 1, 'x') : name);
    beeps = 0;
    std::string message;
    AnswerTemplateFile(target, &title, &start);
    ReadMessage(&message);
    ASSERT_TRUE(Run(cmd::kExportTemplate));
    EXPECT_EQ(beeps, 2) << target;
    EXPECT_NE(message.find(target.string()), std::string::npos) << message;
    EXPECT_EQ(message.find("signature name") != std::string::npos, longName) << message;
    EXPECT_EQ(Read((folder / "two.tpl").string()), exported);
    EXPECT_TRUE(dialogs.Done());
  }
  // A folder that is gone is not where the dialog starts.
  settings::LastTplFolder.Set((folder / "gone").string());
  dialogs.Push([&start](QDialog& d) {
    start = dynamic_cast<QFileDialog&>(d).directory().absolutePath();
    d.done(QDialog::Rejected);
  });
  ASSERT_TRUE(Run(cmd::kImportTemplate));
  EXPECT_NE(start, QString::fromStdString((folder / "gone").string()));
}

// The template file dialogs start where templates were last taken from or
// put, never in the folder another file dialog of the program (such as the
// mark sets' "Save mark set") last showed: with no template folder yet,
// in the job's own folder once it is saved, else the home folder.
TEST_F(TemplateViewTest, TemplateDialogsStartInTheTemplateFolder) {
  JobWithSignatures(1);
  CDocumentTESSEL& doc = Active()->Document();
  const std::filesystem::path marks = folder_.path() / "Marks";
  const std::filesystem::path templates = folder_.path() / "templates";
  const std::filesystem::path jobs = folder_.path() / "jobs";
  for (const auto& f : {marks, templates, jobs}) std::filesystem::create_directories(f);
  struct Case {
    std::string lastTemplates;  // the setting
    bool saved;                 // the job saved in `jobs`
    QString expected;
  };
  const Case cases[] = {
      {"", false, QDir::homePath()},
      {(folder_.path() / "gone").string(), false, QDir::homePath()},
      {"", true, QString::fromStdString(jobs.string())},
      {templates.string(), true, QString::fromStdString(templates.string())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    if (c.saved) {
      ASSERT_TRUE(doc.OnSaveDocument((jobs / "job.tsl").string()));
    }
    settings::LastTplFolder.Set(c.lastTemplates);
    // Another file dialog, in the marks folder, and answered there.
    QFileDialog other(&Frame(), QStringLiteral("Save Mark Set"));
    other.setOption(QFileDialog::DontUseNativeDialog);
    other.setAcceptMode(QFileDialog::AcceptSave);
    other.setDirectory(QString::fromStdString(marks.string()));
    dialogs.Push([&](QDialog& d) {
      dynamic_cast<QFileDialog&>(d).selectFile(QString::fromStdString((marks / "set.mrk").string()));
      d.accept();
    });
    platform::CurrentDialogRunner().DoModal(other);
    for (int command : {cmd::kExportTemplate, cmd::kImportTemplate}) {
      QString start;
      dialogs.Push([&start](QDialog& d) {
        start = dynamic_cast<QFileDialog&>(d).directory().absolutePath();
        d.done(QDialog::Rejected);
      });
      ASSERT_TRUE(Run(command));
      EXPECT_EQ(start, c.expected) << command;
    }
    EXPECT_TRUE(dialogs.Done());
  }
}

// The grey levels along a row of a rendered sheet, left to right: each run
// of one level (within 3) of at least `minimum` pixels that is not white.
std::vector<int> LevelsAlong(const placement_test::Gray& image, int y, int minimum) {
  std::vector<int> levels;
  int start = 0;
  for (int x = 1; x <= image.width; ++x) {
    if (x < image.width && std::abs(image.At(x, y) - image.At(start, y)) <= 3) continue;
    if (x - start >= minimum && image.At(start, y) < 240) levels.push_back(image.At(start, y));
    start = x;
  }
  return levels;
}

// The whole way: a job made in the program, a signature added through its
// dialog, its pages numbered by clicks, the template exported; then the
// command-line imposer with that template lays numbered work pages out as
// the clicks said.
TEST_F(TemplateViewTest, ATemplateNumberedByClicksImposesWorkPagesInThatOrder) {
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  CViewTemplate& view = JobWithSignatures(0);
  CPageLayoutSet& set = Active()->Document().GetLayoutSet();
  paneDialogs.editSignature.push_back([](Signature& signature, int, bool) {
    TemplateSheet& sheet = signature.Sheet(0);
    sheet.SetPendingDimensions(kWorkAndTurn, 2, 2);
    sheet.ApplyDimensions(true);
    return true;
  });
  ASSERT_TRUE(Run(cmd::kAddSignature));
  ASSERT_EQ(view.Template()->SignatureCount(), 1);
  // The work pages' trim, 190 x 277 mm, typed into the trim bar.
  for (UnitEdit* edit : {&view.TrimBar().WidthEdit(), &view.TrimBar().HeightEdit()}) {
    edit->setFocus();
    edit->setText(edit == &view.TrimBar().WidthEdit() ? QStringLiteral("190") : QStringLiteral("277"));
    QTest::keyClick(edit, Qt::Key_Return);
  }
  ASSERT_DOUBLE_EQ(view.Template()->StoredTrimWidth(), 190);
  ASSERT_DOUBLE_EQ(view.Template()->StoredTrimHeight(), 277);
  QApplication::processEvents();
  const TemplateSheet& sheet = view.Template()->Signatures()[0]->Sheet(0);
  PressCell(view, sheet, 0, kFront);
  ASSERT_TRUE(Run(cmd::kPageNumbering));
  // Cells 0 1 over 2 3: 1|2 on 3's front, 4|3 on 0's back, 5|6 on 2's
  // front, 8|7 on 1's back.
  const std::pair<int, int> clicks[] = {{3, kFront}, {0, kBack}, {2, kFront}, {1, kBack}};
  for (const auto& [cell, side] : clicks) PressCell(view, sheet, cell, side);
  EXPECT_EQ(set.pageNumberingMode, 0) << "every page has its number";
  const int numbers[4][2] = {{3, 4}, {7, 8}, {5, 6}, {1, 2}};
  for (int c = 0; c < 4; ++c)
    for (int side : {kFront, kBack}) ASSERT_EQ(sheet.Cell(c).PageNumber(side), numbers[c][side]) << c << side;
  // What each row shows left to right, fronts and mirrored backs, as the
  // view places them.
  std::vector<std::vector<int>> rows(2);
  for (int row = 0; row < 2; ++row) {
    std::vector<std::pair<int, int>> placed;  // left edge, page
    for (int c = row * 2; c < row * 2 + 2; ++c)
      for (int side : {kFront, kBack}) placed.emplace_back(sheet.Cell(c).Screen(side).left, numbers[c][side]);
    std::sort(placed.begin(), placed.end());
    for (const auto& p : placed) rows[row].push_back(p.second);
  }
  const std::filesystem::path tpl = folder_.path() / "clicked.tpl";
  QString title, start;
  AnswerTemplateFile(tpl, &title, &start);
  ASSERT_TRUE(Run(cmd::kExportTemplate));
  ASSERT_TRUE(std::filesystem::exists(tpl));

  // Eight A4 work pages with a trim box 10 mm inside, page n a flat grey
  // of n tenths.
  workfile_fixtures::WorkFile work;
  for (int n = 1; n <= 8; ++n) {
    workfile_fixtures::Page page;
    page.sourcePage = n;
    page.content = "0." + std::to_string(n) + " g 0 0 595.28 841.89 re f";
    work.pages.push_back(page);
  }
  const std::string pages = (folder_.path() / "pages.pdf").string();
  const std::string sheets = (folder_.path() / "sheets.pdf").string();
  workfile_fixtures::WriteWorkFile(pages, work);
  const auto run = pdfio_test::RunCommand(pdfio_test::Quote(TESSEL_IMPOSE) + " --template " +
                                          pdfio_test::Quote(tpl.string()) + " -o " + pdfio_test::Quote(sheets) + " " +
                                          pdfio_test::Quote(pages) + " 2>&1");
  ASSERT_EQ(run.status, 0) << run.out;
  const int layouts = static_cast<int>(std::count(run.out.begin(), run.out.end(), '\n'));
  ASSERT_GE(layouts, 1) << run.out;
  for (int layout = 1; layout <= layouts; ++layout) {
    const placement_test::Gray image = placement_test::RenderGray(sheets, 10, layout);
    ASSERT_GT(image.width, 0);
    for (int row = 0; row < 2; ++row) {
      std::vector<int> found;
      for (int level : LevelsAlong(image, image.height * (1 + 2 * row) / 4, 10))
        found.push_back(static_cast<int>(std::lround(level / 25.5)));
      EXPECT_EQ(found, rows[row]) << "layout " << layout << " row " << row << "\n" << run.out;
    }
  }
}

}  // namespace
}  // namespace tessel
