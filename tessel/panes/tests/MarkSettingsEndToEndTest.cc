// Marks set in the Mark Settings dialog, through to the printed sheet: the
// user's check (a crop mark set to Cyan only, a text label and a
// registration mark, saved as a mark set, deleted, added back from the set,
// OK), then Create Imposition in the main window and the sheets written as a
// PDF. poppler shows the crop lines where the template sheet puts them;
// Ghostscript's separations show them on the Cyan plate alone and the
// registration marks on every plate.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "pdfio/Document.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/SheetCropMark.h"
#include "tessel/imposition/SheetImageMark.h"
#include "tessel/imposition/SheetRegistrationMark.h"
#include "tessel/imposition/SheetTextMark.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/PathUtils.h"
#include "tessel/model/tests/RecordingUiSink.h"
#include "tessel/output/SheetPdf.h"
#include "tessel/output/tests/PlacementTestSupport.h"
#include "tessel/panes/marks/BrowseImageMarkDlg.h"
#include "tessel/panes/marks/CropMarkPage.h"
#include "tessel/panes/marks/ImageMarkPage.h"
#include "tessel/panes/marks/MarkSettingsDlg.h"
#include "tessel/panes/marks/PreviewCtrls.h"
#include "tessel/panes/marks/TextMarkPage.h"
#include "tessel/panes/testing/PaneWindow.h"
#include "tessel/panes/tests/OnePageSheetJob.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using placement_test::Gray;

class MarkSettingsEndToEnd : public test::PaneWindowTest {
protected:
  // The next file dialog is answered with that path.
  void AnswerFileWith(const fs::path& path) {
    dialogs.Push([path](QDialog& d) {
      auto* name = dynamic_cast<QFileDialog&>(d).findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setText(QString::fromStdString(path.string()));
      d.accept();
    });
  }
  // The run pages of the file go in (the job builds its signatures from the
  // template as the dialog left it; in the program the Edit Signature
  // dialog's change of the template has the job rebuilt), Create
  // Imposition, and its two sheets written and checked by qpdf. The PDF's
  // path, empty after a failure.
  std::string ImposeAndWrite(CMainFrame& frame, ImpositionJob& job, const CPageLayoutSet& set, int fileId) {
    job.InsertRunPages({fileId, 0, fileId, 1}, -1);
    QApplication::setActiveWindow(&frame);  // back from the dialog
    const std::string pdf = (fs::path(folder.path()) / "sheets.pdf").string();
    if (!Run(cmd::kCreateImposition) || set.GetLayoutCount() != 2 || !test::WriteSheetPdf(set, pdf)) {
      ADD_FAILURE() << "no sheets written (" << set.GetLayoutCount() << " layouts)";
      return {};
    }
    const auto check = pdfio_test::RunCommand("qpdf --check " + pdfio_test::Quote(pdf));
    EXPECT_EQ(check.status, 0) << check.out;
    return pdf;
  }
};

// What the user does in the dialog: add a crop mark and set it to Cyan only
// with a line a half millimetre wide, add a text label and a registration
// mark, save the set, delete all three, add the set back, OK.
void WorkTheDialog(CDlgMarkSettings& dlg, const std::function<void(const fs::path&)>& answer, const fs::path& set) {
  auto click = [&](int id) {
    QTest::mouseClick(dynamic_cast<QAbstractButton*>(dlg.Control(id)), Qt::LeftButton);
  };
  auto add = [&](int entry) {
    click(CDlgMarkSettings::kAddMark);
    dlg.AddMenu()->actions()[entry]->trigger();
    dlg.AddMenu()->hide();
  };
  add(0);  // "Crop marks"
  dynamic_cast<QRadioButton*>(dlg.Control(CDlgMarkSettings::kSelectedSeparations))->click();
  dynamic_cast<QCheckBox*>(dlg.Control(CDlgMarkSettings::kCyan))->click();
  auto* width = dynamic_cast<UnitEdit*>(dlg.ShownPage()->Control(CCropMarkPage::kLineWidth));
  width->setFocus();
  width->selectAll();
  QTest::keyClicks(width, "0.5");
  QTest::keyClick(width, Qt::Key_Return);
  add(3);  // "Text label"
  add(2);  // "Registration marks"
  answer(set);
  click(CDlgMarkSettings::kSaveSet);
  while (dlg.MarkListBox()->count() > 0) click(CDlgMarkSettings::kDeleteMark);
  answer(set);
  click(CDlgMarkSettings::kAddSet);
  QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
}

TEST_F(MarkSettingsEndToEnd, MarksSetInTheDialogPrintOnTheirPlates) {
  REQUIRE_TOOL("qpdf", "qpdf");
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  REQUIRE_TOOL("gs", "ghostscript");
  CMainFrame& frame = Start();
  QApplication::setActiveWindow(&frame);
  CDocumentTESSEL& document = NewImpositionJob();
  ImpositionJob& job = *ActiveJob();
  CPageLayoutSet& set = document.GetLayoutSet();
  constexpr int kFileId = 902;
  TemplateSheet* one = test::AddOnePageSheetJob(set, job, kFileId);
  ASSERT_NE(one, nullptr);
  TemplateSheet& sheet = *one;

  const fs::path markSet = fs::path(folder.path()) / "cyan crops.mrk";
  test::RecordingUiSink sink;
  {
    CDlgMarkSettings dlg(sheet, sink);
    dialogs.Push([&](QDialog&) {
      WorkTheDialog(dlg, [this](const fs::path& path) { AnswerFileWith(path); }, markSet);
    });
    EXPECT_TRUE(dlg.DoModal());
  }
  EXPECT_TRUE(dialogs.Done());
  EXPECT_TRUE(sink.calls.empty()) << sink.calls.front();
  ASSERT_TRUE(fs::exists(markSet));
  // The sheet holds the three marks again, from the set.
  ASSERT_EQ(sheet.Marks().size(), 3u);
  EXPECT_EQ(sheet.Marks()[0]->Kind(), MarkKind::Crop);
  EXPECT_EQ(sheet.Marks()[1]->Kind(), MarkKind::Text);
  EXPECT_EQ(sheet.Marks()[2]->Kind(), MarkKind::Registration);
  const auto& crop = dynamic_cast<const SheetCropMark&>(*sheet.Marks()[0]);
  EXPECT_EQ(crop.allSeparations, 0);
  EXPECT_EQ(crop.cyan + crop.magenta + crop.yellow + crop.black, 1);
  EXPECT_EQ(crop.cyan, 1);
  EXPECT_DOUBLE_EQ(crop.lineWidth, 0.5);
  EXPECT_EQ(sheet.Marks()[2]->allSeparations, 1);

  const std::string pdf = ImposeAndWrite(frame, job, set, kFileId);
  ASSERT_FALSE(pdf.empty());

  // The crop lines where the built sheet (the imposition's copy of the
  // template sheet) puts them: in millimetres from the content's top-left
  // corner, which lies the margins in from the sheet's. At 150 dpi, ink
  // across the middle of each line.
  ASSERT_FALSE(job.Tree().empty());
  const TemplateSheet& built = job.Tree().at(0)->signature->Sheet(0);
  ASSERT_EQ(built.Marks().size(), 3u);
  const auto& builtCrop = dynamic_cast<const SheetCropMark&>(*built.Marks()[0]);
  const std::vector<MarkLine>& vertical = builtCrop.VerticalLines(kFront);
  const std::vector<MarkLine>& horizontal = builtCrop.HorizontalLines(kFront);
  const double left = built.LeftMargin(kFront), top = built.TopMargin(kFront);
  ASSERT_GE(left, 13);  // room for the lines outside the content
  ASSERT_EQ(vertical.size(), 4u);
  ASSERT_EQ(horizontal.size(), 4u);
  constexpr double kScale = 150 / 25.4;
  const Gray front = placement_test::RenderGray(pdf, 150, 1);
  ASSERT_FALSE(front.pixels.empty());
  ASSERT_NEAR(front.width, built.Width(kFront) * kScale, 1.5);
  // Ink within a pixel of the point, across the line; none 2 mm beside it.
  auto inkNear = [&](const Gray& g, double scale, double x, double y, bool across_x) {
    x += left;
    y += top;
    for (int d = -1; d <= 1; ++d) {
      const int px = int(x * scale) + (across_x ? d : 0), py = int(y * scale) + (across_x ? 0 : d);
      if (px >= 0 && py >= 0 && px < g.width && py < g.height && g.At(px, py) < 230) return true;
    }
    return false;
  };
  for (const MarkLine& l : vertical) {
    EXPECT_TRUE(inkNear(front, kScale, l.x, l.y + l.length / 2, true)) << l.x << ", " << l.y;
    EXPECT_FALSE(inkNear(front, kScale, l.x + 2, l.y + l.length / 2, true)) << l.x << ", " << l.y;
  }
  for (const MarkLine& l : horizontal) {
    EXPECT_TRUE(inkNear(front, kScale, l.x + l.length / 2, l.y, false)) << l.x << ", " << l.y;
    EXPECT_FALSE(inkNear(front, kScale, l.x + l.length / 2, l.y + 2, false)) << l.x << ", " << l.y;
  }

  // The separations: the crop lines on Cyan alone, every registration
  // centre on all four plates.
  const auto& registration = dynamic_cast<const SheetRegistrationMark&>(*built.Marks()[2]);
  ASSERT_FALSE(registration.Centres(kFront).empty());
  const fs::path seps = fs::path(folder.path()) / "seps";
  fs::create_directories(seps);
  const auto gs = pdfio_test::RunCommand(
      "gs -q -dSAFER -dBATCH -dNOPAUSE -dFirstPage=1 -dLastPage=1 -sDEVICE=tiffsep -sCompression=none -r150 "
      "-sOutputFile=" + pdfio_test::Quote((seps / "front.tif").string()) + " " + pdfio_test::Quote(pdf));
  ASSERT_EQ(gs.status, 0) << gs.out;
  for (const char* plate : {"Cyan", "Magenta", "Yellow", "Black"}) {
    SCOPED_TRACE(plate);
    const Gray sep = placement_test::ReadTiff((seps / ("front(" + std::string(plate) + ").tif")).string());
    ASSERT_FALSE(sep.pixels.empty());
    const bool cyan = std::string(plate) == "Cyan";
    for (const MarkLine& l : vertical) EXPECT_EQ(inkNear(sep, kScale, l.x, l.y + l.length / 2, true), cyan);
    for (const MarkLine& l : horizontal) EXPECT_EQ(inkNear(sep, kScale, l.x + l.length / 2, l.y, false), cyan);
    for (const MarkPoint& c : registration.Centres(kFront)) EXPECT_TRUE(inkNear(sep, kScale, c.x, c.y, true));
  }
}

// The user's check for images and labels: in the dialog a custom image (the
// calibration bar sample, chosen in the browser) set to "BBox" and a
// quarter turn with the lower-right point picked in the preview, then a
// text label with the sheet variable inserted at the caret; OK, Create
// Imposition, and the sheet PDF shows ink inside both marks' rectangles
// and the image upright as the turn makes it.
TEST_F(MarkSettingsEndToEnd, ImageAndLabelPrintAtTheirAnchors) {
  REQUIRE_TOOL("qpdf", "qpdf");
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  const std::string sample = (GetProgramFolder() / "barmark_image.pdf").string();
  ASSERT_TRUE(fs::exists(sample)) << "the build puts the samples beside the tests";
  CMainFrame& frame = Start();
  QApplication::setActiveWindow(&frame);
  CDocumentTESSEL& document = NewImpositionJob();
  ImpositionJob& job = *ActiveJob();
  CPageLayoutSet& set = document.GetLayoutSet();
  constexpr int kFileId = 903;
  TemplateSheet* one = test::AddOnePageSheetJob(set, job, kFileId);
  ASSERT_NE(one, nullptr);
  TemplateSheet& sheet = *one;

  test::RecordingUiSink sink;
  {
    CDlgMarkSettings dlg(sheet, sink);
    dialogs.Push([&](QDialog&) {
      auto add = [&](int entry) {
        QTest::mouseClick(dynamic_cast<QAbstractButton*>(dlg.Control(CDlgMarkSettings::kAddMark)), Qt::LeftButton);
        dlg.AddMenu()->actions()[entry]->trigger();
        dlg.AddMenu()->hide();
      };
      // The browser opens by itself for the new image.
      dialogs.Push([&](QDialog& d) {
        auto& browser = dynamic_cast<CDlgBrowseImageMark&>(d);
        browser.PreviewFile(sample);
        browser.accept();
      });
      add(6);  // "Custom image"
      QCoreApplication::processEvents();
      auto& page = dynamic_cast<CImageMarkPage&>(*dlg.ShownPage());
      auto* sizeType = dynamic_cast<QComboBox*>(page.Control(CImageMarkPage::kSizeType));
      sizeType->setCurrentIndex(1);
      Q_EMIT sizeType->activated(1);
      auto* rotation = dynamic_cast<QComboBox*>(page.Control(CImageMarkPage::kRotation));
      rotation->setCurrentIndex(1);
      Q_EMIT rotation->activated(1);
      const MarkPoints points = page.Preview()->Points();
      QTest::mouseClick(page.Preview(), Qt::LeftButton, {}, QPoint(points.x[2], points.y[2]));

      add(3);  // "Text label"
      auto& textPage = dynamic_cast<CTextMarkPage&>(*dlg.ShownPage());
      auto* text = dynamic_cast<QPlainTextEdit*>(textPage.Control(CTextMarkPage::kText));
      text->selectAll();
      QTest::keyClicks(text, "Sheet  Black");
      QTextCursor cursor = text->textCursor();
      cursor.setPosition(6);
      text->setTextCursor(cursor);
      QTest::mouseClick(dynamic_cast<QAbstractButton*>(textPage.Control(CTextMarkPage::kAdd)), Qt::LeftButton);
      textPage.AddMenu()->actions()[0]->trigger();  // "Sheet &identifier"
      textPage.AddMenu()->hide();
      QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(dlg.DoModal());
  }
  EXPECT_TRUE(dialogs.Done());
  EXPECT_TRUE(sink.calls.empty()) << sink.calls.front();
  ASSERT_EQ(sheet.Marks().size(), 2u);
  const auto& image = dynamic_cast<const SheetImageMark&>(*sheet.Marks()[0]);
  EXPECT_EQ(image.Path(), sample);
  EXPECT_EQ(image.SizeType(), 1);
  EXPECT_EQ(image.rotation, 1);
  EXPECT_EQ(image.hAlign, (std::array<int, 2>{2, 2}));
  EXPECT_EQ(image.vAlign, (std::array<int, 2>{2, 2}));
  double w = 0, h = 0;
  image.GetBlockSize(w, h);
  EXPECT_GT(h, 10 * w);  // the bar stands upright
  EXPECT_EQ(dynamic_cast<const SheetTextMark&>(*sheet.Marks()[1]).Text(), "Sheet $sheet Black");

  const std::string pdf = ImposeAndWrite(frame, job, set, kFileId);
  ASSERT_FALSE(pdf.empty());

  ASSERT_FALSE(job.Tree().empty());
  const TemplateSheet& built = job.Tree().at(0)->signature->Sheet(0);
  ASSERT_EQ(built.Marks().size(), 2u);
  const double left = built.LeftMargin(kFront), top = built.TopMargin(kFront);
  constexpr double kScale = 150 / 25.4;
  const Gray front = placement_test::RenderGray(pdf, 150, 1);
  ASSERT_FALSE(front.pixels.empty());
  // Dark pixels inside a rectangle (mm from the content's corner), its
  // edges kept a pixel away.
  auto darkIn = [&](const DRect& r) {
    int dark = 0;
    for (int py = int((r.y0 + top) * kScale) + 1; py < int((r.y1 + top) * kScale) - 1; ++py)
      for (int px = int((r.x0 + left) * kScale) + 1; px < int((r.x1 + left) * kScale) - 1; ++px)
        if (px >= 0 && py >= 0 && px < front.width && py < front.height && front.At(px, py) < 128) ++dark;
    return dark;
  };
  const auto& builtImage = dynamic_cast<const SheetImageMark&>(*built.Marks()[0]);
  const auto& builtText = dynamic_cast<const SheetTextMark&>(*built.Marks()[1]);
  const DRect imageRect = builtImage.Rect(kFront), textRect = builtText.Rect(kFront);
  ASSERT_FALSE(imageRect.IsEmpty());
  ASSERT_FALSE(textRect.IsEmpty());
  // The bar's darker half (upright: its black steps and process cells)
  // fills much of the rectangle; the label's letters put ink in theirs.
  const int area = int(imageRect.Width() * kScale) * int(imageRect.Height() * kScale);
  EXPECT_GT(darkIn(imageRect), area / 4) << imageRect.x0 << ", " << imageRect.y0;
  EXPECT_GT(darkIn(textRect), 20) << textRect.x0 << ", " << textRect.y0;
  // Beside the image, a rectangle of its size 3 mm to its left: paper.
  DRect beside = imageRect;
  beside.x0 -= imageRect.Width() + 3;
  beside.x1 -= imageRect.Width() + 3;
  EXPECT_EQ(darkIn(beside), 0);
}

}  // namespace
}  // namespace tessel
