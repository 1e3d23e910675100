// Text labels, calibration bars, custom images and collation marks: their
// sizes, default places, the files they miss, and their elements.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/Numbers.h"
#include "tessel/imposition/SheetCalibrationMark.h"
#include "tessel/imposition/SheetCollationMark.h"
#include "tessel/imposition/SheetImageMark.h"
#include "tessel/imposition/SheetTextMark.h"
#include "tessel/imposition/tests/ImpositionFakes.h"
#include "tessel/model/ImageMarkElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/PathUtils.h"
#include "tessel/model/TextMarkElement.h"
#include "tessel/model/SheetPageWriter.h"
#include "tessel/model/tests/RecordingSheetWriter.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

using testing::TemplateFixture;

// Millimetres to a millionth, so that 9 x 25.4 / 72 reads 3.175.
std::string KindNum(double v) { return common::FormatTrimmed(v, 6); }
std::string DescribeKindRect(const DRect& r) {
  return r.IsEmpty() ? "empty" : KindNum(r.x0) + " " + KindNum(r.y0) + " " + KindNum(r.x1) + " " + KindNum(r.y1);
}
std::string Size(const SheetMark& mark) {
  double w = -1, h = -1;
  mark.GetBlockSize(w, h);
  return KindNum(w) + " x " + KindNum(h);
}

template <class Mark>
common::Ref<Mark> AddKindTo(TemplateSheet& sheet) {
  common::Ref<Mark> mark(new Mark(&sheet));
  sheet.AddMark(mark);
  sheet.ComputeCells();
  return mark;
}

TEST(TextMark, SizeDefaultsAndMargin) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 1);
  auto text = AddKindTo<SheetTextMark>(sheet);
  EXPECT_EQ(text->Text(), "$job $sheet $color");
  EXPECT_EQ(text->GetKindName(), "Text label");
  // 18 characters at 9 pt: 0.6 x 18 x 3.175 wide, 3.175 high.
  EXPECT_EQ(Size(*text), "34.29 x 3.175");
  // The lower left corner 3 mm right of and 5 mm above the first page's
  // top-left trim corner.
  EXPECT_EQ(DescribeKindRect(text->Rect(kFront)), "3 -8.175 37.29 -5");
  EXPECT_EQ(DescribeKindRect(text->Rect(kBack)), "3 -8.175 37.29 -5");
  EXPECT_EQ(KindNum(sheet.TopMargin(kFront)), "8.175");
  EXPECT_EQ(sheet.LeftMargin(kFront), 0);
  text->rotation = 1;
  EXPECT_EQ(Size(*text), "3.175 x 34.29");
  text->SetText("");
  text->rotation = 0;
  EXPECT_EQ(Size(*text), "0 x 3.175");
  EXPECT_THROW(text->SetText(std::string(2000, 'x')), ImpositionValueError);
  EXPECT_THROW(text->SetText(std::string(1000, '\n')), ImpositionValueError);  // "\012" each once written
  EXPECT_EQ(text->Text(), "");
}

TEST(CalibrationMark, SizesOnPointsAndLines) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 2, 5);  // content 430 x 297
  auto bar = AddKindTo<SheetCalibrationMark>(sheet);
  EXPECT_EQ(bar->GetKindName(), "Calibration mark");
  // The default: along the top trim edge, 2 mm above it, 2 mm in at each end.
  EXPECT_EQ(Size(*bar), "426 x 10");
  EXPECT_EQ(DescribeKindRect(bar->Rect(kFront)), "2 -12 428 -2");
  EXPECT_EQ(sheet.TopMargin(kFront), 12);
  bar->anchor.InitLine(kGutterBasedLine, 1, 3, 1, 10);  // the gutter between the columns
  bar->rotation = 1;
  EXPECT_EQ(Size(*bar), "10 x 277");
  // On a point: ten cells of 8 with gaps of 0.3, 25 % thicker for the values.
  bar->anchor.InitPoint(kPageBasedPoint, 0, 0, 0, 0);
  bar->rotation = 0;
  EXPECT_EQ(Size(*bar), "82.7 x 10");
  bar->showValues = 0;
  EXPECT_EQ(Size(*bar), "82.7 x 8");
  // The second item begins with a blank: one cell.
  bar->SetValues("100, 90");
  std::vector<int> values;
  EXPECT_EQ(bar->ParseValues(values), 2);
  EXPECT_EQ(values, std::vector<int>{100});
  EXPECT_EQ(Size(*bar), "8 x 8");
  bar->SetValues("x");
  EXPECT_EQ(Size(*bar), "0 x 8");  // no valid cell, no bar
  // Calibration bars print nothing.
  CPageLayoutSet set;
  CPageLayout layout(&set);
  CElementRefList list;
  bar->GenerateElements(kFront, layout, 0, 0, list);
  EXPECT_TRUE(list.IsEmpty());
}

TEST(CalibrationMark, ParseValues) {
  struct Case {
    const char* text;
    int result;
    std::vector<int> values;
  };
  const Case cases[] = {
      {"100,90,80", 0, {100, 90, 80}},
      {"", 0, {}},
      {",,,5,,,6,", 0, {5, 6}},  // runs of commas give no empty items
      {"1,-2,3", 2, {1}},
      {"1,+2", 2, {1}},
      {"1,2 ,3", 2, {1}},
      {"7a", 1, {}},
      {"007,999999999", 0, {7, 999999999}},
      {"5,1234567890", 2, {5}},  // ten digits could overflow an int
      {"5,99999999999999999999", 2, {5}},
  };
  for (const Case& c : cases) {
    SheetCalibrationMark bar(nullptr);
    bar.SetValues(c.text);
    std::vector<int> values{-1};
    EXPECT_EQ(bar.ParseValues(values), c.result) << c.text;
    values.erase(values.begin());
    EXPECT_EQ(values, c.values) << c.text;
  }
}

// The X and Y offsets of the mark settings by placement: a point's own
// offsets; across and along a line, the distance from it on both sides and
// the length off its ends once.
TEST(MarkAnchorOffsets, EditedAndStoredByPlacement) {
  struct Case {
    const char* what;
    int type, vertical;
    // Shown before, then after X = 5 and Y = 6 are typed.
    std::array<double, 2> shown;
    std::array<double, 2> offsetX, offsetY, lineOffset;
    double inset;
  };
  const Case cases[] = {
      {"page point", kPageBasedPoint, 1, {1, 2}, {5, 5}, {6, 6}, {3, 3.5}, 4},
      {"sheet point", kSheetBasedPoint, 0, {1, 2}, {5, 5}, {6, 6}, {3, 3.5}, 4},
      {"gutter point", kGutterBasedPoint, 1, {1, 2}, {5, 5}, {6, 6}, {3, 3.5}, 4},
      {"vertical gutter line", kGutterBasedLine, 1, {3, 4}, {1, 1.5}, {2, 2.5}, {5, 5}, 6},
      {"horizontal gutter line", kGutterBasedLine, 0, {4, 3}, {1, 1.5}, {2, 2.5}, {6, 6}, 5},
      {"vertical sheet line", kSheetBasedLine, 1, {3, 4}, {1, 1.5}, {2, 2.5}, {5, 5}, 6},
      {"horizontal sheet line", kSheetBasedLine, 0, {4, 3}, {1, 1.5}, {2, 2.5}, {6, 6}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MarkAnchor anchor;
    anchor.type = c.type;
    anchor.vertical = c.vertical;
    anchor.offsetX = {1, 1.5};
    anchor.offsetY = {2, 2.5};
    anchor.lineOffset = {3, 3.5};
    anchor.lineInset = 4;
    EXPECT_EQ(anchor.EditedOffsets(), c.shown);
    anchor.SetEditedOffset(0, 5);
    anchor.SetEditedOffset(1, 6);
    EXPECT_EQ(anchor.offsetX, c.offsetX);
    EXPECT_EQ(anchor.offsetY, c.offsetY);
    EXPECT_EQ(anchor.lineOffset, c.lineOffset);
    EXPECT_EQ(anchor.lineInset, c.inset);
    EXPECT_EQ(anchor.EditedOffsets(), (std::array<double, 2>{5, 6}));
  }
}

// A block on a line lies along it: upright on a vertical line, lying on a
// horizontal one; a point takes any turn.
TEST(MarkAnchorOffsets, RotationKeepsToTheLine) {
  struct Case {
    int type, vertical;
    std::vector<int> fitted;  // for the turns -1, 0, 1, 2, 3, 4
  };
  const Case cases[] = {
      {kGutterBasedLine, 1, {1, 1, 1, 3, 3, 1}},
      {kSheetBasedLine, 1, {1, 1, 1, 3, 3, 1}},
      {kGutterBasedLine, 0, {0, 0, 0, 2, 2, 0}},
      {kSheetBasedLine, 0, {0, 0, 0, 2, 2, 0}},
      {kPageBasedPoint, 1, {-1, 0, 1, 2, 3, 4}},
      {kSheetBasedPoint, 0, {-1, 0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    MarkAnchor anchor;
    anchor.type = c.type;
    anchor.vertical = c.vertical;
    std::vector<int> fitted;
    for (int rotation = -1; rotation <= 4; ++rotation) {
      fitted.push_back(anchor.FittedRotation(rotation));
      EXPECT_EQ(anchor.RotationFits(rotation), fitted.back() == rotation) << c.type << " " << rotation;
    }
    EXPECT_EQ(fitted, c.fitted) << c.type << " " << c.vertical;
  }
}

class ImageMarkTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = GetTempFolder() / ("image-marks-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    file = folder / "logo.pdf";
    std::ofstream(file) << "%PDF-1.4\n";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::filesystem::path folder, file;
};

TEST_F(ImageMarkTest, SizesAndMissingFiles) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 1);
  auto image = AddKindTo<SheetImageMark>(sheet);
  EXPECT_EQ(image->GetKindName(), "Custom image");
  EXPECT_EQ(Size(*image), "0 x 0");
  EXPECT_EQ(image->SizeType(), 1);
  std::string name = "untouched";
  EXPECT_EQ(image->GetMissingFile(name), 1);  // an empty path is missing, with an empty name
  EXPECT_EQ(name, "");

  image->SetImage(file.string(), 1, 2, 1, 210, 297, 50, 20);
  EXPECT_EQ(Size(*image), "50 x 20");
  EXPECT_EQ(image->GetMissingFile(name), 0);
  image->rotation = 3;
  EXPECT_EQ(Size(*image), "20 x 50");
  image->SetImage(file.string(), 0, 0, 0, 210, 297, 50, 20);
  EXPECT_EQ(Size(*image), "297 x 210");
  // The size type alone: the sizes stay; other values are refused.
  image->SetSizeType(1);
  EXPECT_EQ(Size(*image), "20 x 50");
  EXPECT_THROW(image->SetSizeType(2), ImpositionValueError);
  EXPECT_EQ(image->SizeType(), 1);
  image->SetSizeType(0);
  image->SetImage(folder.string(), 0, 0, 0, 210, 297, 50, 20);  // a folder is no image file
  EXPECT_EQ(image->GetMissingFile(name), 1);
  EXPECT_EQ(name, folder.string());
  image->SetImage((folder / "gone.pdf").string(), 0, 0, 0, 1, 1, 1, 1);
  EXPECT_EQ(image->GetMissingFile(name), 1);

  // Refused, with nothing changed.
  EXPECT_THROW(image->SetImage("a.pdf", 0, 0, 2, 1, 1, 1, 1), ImpositionValueError);
  EXPECT_THROW(image->SetImage("a.pdf", 0, -1, 0, 1, 1, 1, 1), ImpositionValueError);
  EXPECT_THROW(image->SetImage("a.pdf", 0, 0, 0, -1, 1, 1, 1), ImpositionValueError);
  EXPECT_THROW(image->SetImage("a.pdf", 0, 0, 0, 1, 1, 1, std::nan("")), ImpositionValueError);
  EXPECT_THROW(image->SetImage(std::string(2000, 'p'), 0, 0, 0, 1, 1, 1, 1), ImpositionValueError);
  EXPECT_EQ(image->Path(), (folder / "gone.pdf").string());
  EXPECT_EQ(Size(*image), "1 x 1");
}

// A mark with a file but no sizes (as read from a record) takes them from
// its page before it is laid out, in the mode it shows the file in; its
// alignment then moves the block by half and whole widths. A file that is
// no work file, or lacks the page, leaves 0 x 0.
TEST_F(ImageMarkTest, SizesComeFromThePageWhenTheRecordHasNone) {
  workfile_fixtures::WorkFile two = test::StandardFixture("separated");
  workfile_fixtures::AllPagesInfo all;
  workfile_fixtures::SeparationPage first, second;
  first.plates = {0, 1};
  second.plates = {2, 3};
  second.pageSize = {300, 400};
  second.bbox = {10, 20, 250, 380};  // 240 x 360 points
  second.pageNumber = 2;
  all.pages = {first, second};
  two.allPages = all;
  const std::string path = test::WriteWorkFixture(folder, "two-separations", two);
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 1);
  auto image = AddKindTo<SheetImageMark>(sheet);
  image->SetImage(path, 1, 1, 1, 0, 0, 0, 0);
  EXPECT_EQ(Size(*image), "0 x 0");
  std::vector<double> lefts;
  for (int align : {0, 1, 2}) {
    image->hAlign = {align, align};
    image->Layout();
    lefts.push_back(image->Rect(kFront).x0);
  }
  EXPECT_EQ(Size(*image), "84.666667 x 127");
  image->SetSizeType(0);
  EXPECT_EQ(Size(*image), "105.833333 x 141.111111");
  const double width = 240 / 72.0 * 25.4;
  EXPECT_NEAR(lefts[0] - lefts[1], width / 2, 1e-9);
  EXPECT_NEAR(lefts[0] - lefts[2], width, 1e-9);

  // Not a work file, a page beyond the file: nothing to take.
  for (const auto& [file, index] : {std::pair{file.string(), 0}, std::pair{path, 5}}) {
    image->SetImage(file, 1, index, 1, 0, 0, 0, 0);
    image->Layout();
    EXPECT_EQ(Size(*image), "0 x 0") << file << " " << index;
  }
}

TEST_F(ImageMarkTest, ElementsOfTextAndImageMarks) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 1);
  auto text = AddKindTo<SheetTextMark>(sheet);
  auto image = AddKindTo<SheetImageMark>(sheet);
  text->allSeparations = 0;
  text->magenta = 1;
  text->rotation = 5;  // taken as one quarter turn
  text->hAlign = {1, 2};
  text->sides = 1;
  image->SetImage(file.string(), 1, 3, 0, 20, 10, 0, 0);
  image->anchor.InitPoint(kPageBasedPoint, 2, 2, 1, 2);
  image->mirrorOnBack = 1;
  sheet.ComputeCells();
  ASSERT_EQ(DescribeKindRect(image->Rect(kFront)), "211 299 231 309");
  ASSERT_EQ(DescribeKindRect(image->Rect(kBack)), "-21 299 -1 309");

  CPageLayoutSet set;
  CPageLayout layout(&set);
  CElementRefList front, back;
  text->GenerateElements(kFront, layout, 10, 20, front);
  image->GenerateElements(kFront, layout, 10, 20, front);
  text->GenerateElements(kBack, layout, 10, 20, back);  // the label is on the front only
  image->GenerateElements(kBack, layout, 10, 20, back);
  ASSERT_EQ(front.GetCount(), 2u);
  ASSERT_EQ(back.GetCount(), 1u);

  const auto* label = static_cast<const CTextMarkElement*>(front[0]);
  const DRect& r = text->Rect(kFront);
  EXPECT_EQ(KindNum(label->GetX()) + " " + KindNum(label->GetY()), KindNum(r.x0 + 10) + " " + KindNum(r.y0 + 20));
  EXPECT_EQ(label->text, "$job $sheet $color");
  EXPECT_EQ(label->fontSize, 9);
  EXPECT_EQ(label->hAlign, 1);
  EXPECT_EQ(label->vAlign, 2);
  EXPECT_EQ(label->GetTransform().GetOrientationCode(), 1);
  EXPECT_EQ(label->separationNames, std::vector<std::string>{"Magenta"});
  EXPECT_EQ(label->group, 0);
  EXPECT_EQ(label->locked, 1);
  EXPECT_GT(label->id, 0);

  const auto* picture = static_cast<const CImageMarkElement*>(front[1]);
  EXPECT_EQ(picture->ImagePath(), file.string());
  EXPECT_EQ(picture->Separated(), 1);
  EXPECT_EQ(picture->pageIndex, 3);
  EXPECT_EQ(picture->workFileId, image->ImageId());
  EXPECT_EQ(picture->locked, 1);
  EXPECT_EQ(picture->group, 0);
  const auto* mirrored = static_cast<const CImageMarkElement*>(back[0]);
  EXPECT_EQ(mirrored->ImagePath(), file.string());

  // A block with no place on the grid prints nothing.
  text->anchor.column = {9, 9};
  text->sides = 3;
  sheet.ComputeCells();
  CElementRefList none;
  text->GenerateElements(kFront, layout, 0, 0, none);
  EXPECT_TRUE(none.IsEmpty());
}

// A text label placed at a gutter crossing, in every quarter turn and by
// each of its nine positioning points, printed on a sheet page: the text
// the page shows runs in the turn's direction (the text matrix of the
// turn), and the printed text's box (its advance along the run, 0.2 of the
// size below the baseline and 0.8 above, as the placement steps count
// Courier) has the chosen point on the crossing. The stored text is longer
// than what it prints ("$sheet" becomes "S1"): the printed text, not the
// stored one, stands on the point.
TEST(TextMark, PrintedLabelStandsOnItsPointInEveryTurn) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 2, 2, 5);
  auto text = AddKindTo<SheetTextMark>(sheet);
  text->SetText("$sheet label");
  text->fontSize = 9;
  text->anchor.InitPoint(kGutterBasedPoint, 3, 3, 0, 0);
  const double size = 9, printed = 8;  // "S1 label"
  const double pageHeight = 1000, k = kPointsPerMillimetre;
  // The crossing: the first page's trim (3 mm margins) plus a gutter half.
  sheet.ComputeCells();
  const auto crossing = MarkGrid(sheet, kFront).Point(kGutterBasedPoint, 3, 3);
  ASSERT_TRUE(crossing);
  const int matrices[4][4] = {{1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}};
  for (int rotation = 0; rotation < 4; ++rotation)
    for (int h = 0; h < 3; ++h)
      for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(::testing::Message() << "turn " << rotation << " point " << h << "," << v);
        text->rotation = rotation;
        text->hAlign = {h, h};
        text->vAlign = {v, v};
        sheet.ComputeCells();
        CPageLayoutSet set;
        CPageLayout layout(&set);
        layout.name = "S1";
        CElementRefList elements;
        text->GenerateElements(kFront, layout, 0, 0, elements);
        ASSERT_EQ(elements.GetCount(), 1u);
        layout.InsertElement(elements.At(0), false, -1);
        RecordingSheetWriter writer;
        writer.BeginPage(nullptr, 1000, pageHeight, 0, nullptr);
        elements.At(0)->WritePdf(writer);
        const std::string content = writer.ContentText();
        const std::size_t tf = content.find(" Tf "), tm = content.find(" Tm (");
        ASSERT_TRUE(tf != std::string::npos && tm != std::string::npos) << content;
        std::istringstream numbers(content.substr(tf + 4, tm - tf - 4));
        int a, b, c, d;
        double x, y;
        numbers >> a >> b >> c >> d >> x >> y;
        EXPECT_EQ(content.substr(tm + 5, 8), "S1 label");
        EXPECT_EQ((std::array<int, 4>{a, b, c, d}),
                  (std::array<int, 4>{matrices[rotation][0], matrices[rotation][1], matrices[rotation][2],
                                      matrices[rotation][3]}));
        // The printed text's box on the sheet, in millimetres from the top.
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        for (double along : {0.0, size * printed * 0.6})
          for (double across : {-0.2 * size, 0.8 * size}) {
            const double px = x + a * along + c * across, py = y + b * along + d * across;
            left = std::min(left, px / k), right = std::max(right, px / k);
            top = std::min(top, (pageHeight - py) / k), bottom = std::max(bottom, (pageHeight - py) / k);
          }
        const double pointX = h == 0 ? left : h == 1 ? (left + right) / 2 : right;
        const double pointY = v == 0 ? top : v == 1 ? (top + bottom) / 2 : bottom;
        EXPECT_NEAR(pointX, crossing->x, 0.01);
        EXPECT_NEAR(pointY, crossing->y, 0.01);
      }
}

TEST(CollationMark, Bars) {
  struct Case {
    int column, row;
    double emptyArea;
    const char* expected;
  };
  const Case cases[] = {
      {1, 1, 5, "5 147.5 205 149.5"},  // across the page at its centre
      {1, 0, 0, "0 -1 210 1"},
      {3, 1, 5, "211 5 213 292"},      // in the gutter between the columns, from row edge to row edge
      {2, 3, 0, "209 297 211 301"},    // across the row gutter, from one page to the next
      {0, 0, 0, "-1 0 1 148.5"},       // at the outer edge the bar stops at the content's edge
      {-1, -1, 0, "empty"},            // not placed
      {1, -1, 0, "empty"},
      {7, 1, 0, "empty"},              // no such column position on this sheet
  };
  for (const Case& c : cases) {
    TemplateFixture f;
    TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 2, 2, 2);  // 210 x 297 pages, gutters 2 + 2
    auto bar = AddKindTo<SheetCollationMark>(sheet);
    bar->emptyArea = c.emptyArea;
    bar->SetPlace(c.column, c.row);
    sheet.ComputeCells();
    EXPECT_EQ(DescribeKindRect(bar->Rect()), c.expected) << c.column << ", " << c.row;
    EXPECT_EQ(sheet.LeftMargin(kFront) + sheet.TopMargin(kFront) + sheet.RightMargin(kFront), 0);
  }
  SheetCollationMark fresh(nullptr);
  EXPECT_EQ(fresh.Anchor().type, kCollationPlace);
  EXPECT_EQ(fresh.Anchor().column, (std::array<int, 2>{-1, -1}));
  EXPECT_EQ(fresh.Anchor().row, (std::array<int, 2>{-1, -1}));
  EXPECT_EQ(fresh.GetKindName(), "Collation mark");
}

TEST(BlockMarkKinds, ClonesKeepTheirOwnValues) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 2);
  TemplateSheet& other = f.AddSheet(kSheetwiseTurn, 1, 1);

  auto text = AddKindTo<SheetTextMark>(sheet);
  text->SetText("Job $job");
  text->fontSize = 12;
  const auto t = text->Clone(&other);
  EXPECT_EQ(static_cast<const SheetTextMark&>(*t).Text(), "Job $job");
  EXPECT_EQ(static_cast<const SheetTextMark&>(*t).fontSize, 12);
  EXPECT_EQ(static_cast<const SheetTextMark&>(*t).vAlign, (std::array<int, 2>{2, 2}));

  auto bar = AddKindTo<SheetCalibrationMark>(sheet);
  bar->cellSize = 5;
  bar->cellGap = 1;
  bar->showValues = 0;
  bar->groupBySeparations = 0;
  bar->SetValues("1,2");
  const auto barCopy = bar->Clone(&other);
  const auto& b = static_cast<const SheetCalibrationMark&>(*barCopy);
  EXPECT_EQ(KindNum(b.cellSize) + " " + KindNum(b.cellGap) + " " + std::to_string(b.showValues) + " " +
                std::to_string(b.groupBySeparations) + " " + b.Values(),
            "5 1 0 0 1,2");

  auto image = AddKindTo<SheetImageMark>(sheet);
  image->SetImage("/x/y.pdf", 1, 4, 0, 11, 12, 13, 14);
  const auto i = image->Clone(&other);
  const auto& im = static_cast<const SheetImageMark&>(*i);
  EXPECT_EQ(im.ImageId(), image->ImageId());  // the same image
  EXPECT_EQ(im.Path(), "/x/y.pdf");
  EXPECT_EQ(im.PageIndex(), 4);
  EXPECT_EQ(Size(im), "11 x 12");
  SheetImageMark second(&sheet);
  EXPECT_NE(second.ImageId(), image->ImageId());

  auto collation = AddKindTo<SheetCollationMark>(sheet);
  collation->SetPlace(1, 1);
  collation->segmentWidth = 3;
  collation->numberingStart = 5;
  collation->textOrientation = -1;
  sheet.ComputeCells();
  const auto c = collation->Clone(&other);
  const auto& co = static_cast<const SheetCollationMark&>(*c);
  EXPECT_EQ(co.Anchor(), collation->Anchor());
  EXPECT_EQ(DescribeKindRect(co.Rect()), DescribeKindRect(collation->Rect()));
  EXPECT_EQ(co.numberingStart, 5);
  EXPECT_EQ(co.textOrientation, -1);
  EXPECT_EQ(co.segmentWidth, 3);
}

}  // namespace
}  // namespace tessel
