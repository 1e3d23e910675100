// Sheet geometry: content and paper sizes, margins, gutters seen from both
// sides, cell and bleed rectangles, dimension changes, copies and marks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "common/Numbers.h"
#include "tessel/imposition/tests/ImpositionFakes.h"

namespace tessel {
namespace {

using testing::SignatureOf;
using testing::TemplateFixture;
using testing::TestMark;

// Results are compared as text. Num formats one value, and Describe lists a rectangle as x0 y0 x1
// y1 and a gap as its first and second halves.
std::string Num(double v) { return common::FormatShortest(v); }
std::string Describe(const DRect& r) { return Num(r.x0) + " " + Num(r.y0) + " " + Num(r.x1) + " " + Num(r.y1); }
std::string Describe(const GutterHalves& g) { return Num(g.first) + " " + Num(g.second); }

// The 2 x 3 sheet of trim 100 x 200 with column gaps (3, 2), (4, 4) and the
// row gap (5, 5).
TemplateSheet& WorkedSheet(TemplateFixture& f, int style) {
  // Worked numbers: the content width is 3 x 100 + 3 + 2 + 4 + 4 = 313, and the height is 2 x 200
  // + 5 + 5 = 410.
  f.tpl->SetTrimWidth(100);
  f.tpl->SetTrimHeight(200);
  TemplateSheet& sheet = f.AddSheet(style, 2, 3);
  // Each gap is given as two halves, so a sheet takes 2 x (columns - 1) column values and 2 x
  // (rows - 1) row values.
  sheet.SetGutterArrays({3, 2, 4, 4}, {5, 5});
  // Cells are laid out after the gutters are set, so their rectangles include these gaps.
  sheet.ComputeCells();
  return sheet;
}

// Every worked number of the sheet and template behaviour, one row each.
TEST(TemplateNumbers, WorkedCases) {
  struct Case {
    const char* what;
    std::function<std::string()> actual;
    const char* expected;
  };
  const Case cases[] = {
      {"content of the 2 x 3 sheet",
       [] {
         TemplateFixture f;
         TemplateSheet& s = WorkedSheet(f, kSheetwiseTurn);
         return Num(s.ContentWidth()) + " x " + Num(s.ContentHeight());
       },
       "313 x 410"},
      {"cell (1, 2) front",
       [] {
         TemplateFixture f;
         // On the front, x0 = 100 + 3 + 2 + 100 + 4 + 4 = 213 and y0 = 200 + 5 + 5 = 210.
         return Describe(WorkedSheet(f, kSheetwiseTurn).Cell(1, 2).Rect(kFront));
       },
       "213 210 313 410"},
      {"cell (1, 2) back, Sheetwise Turn",
       [] {
         TemplateFixture f;
         // Turn mirrors the back left to right. x runs from 313 - 313 = 0 to 313 - 213 = 100, and
         // y is unchanged.
         return Describe(WorkedSheet(f, kSheetwiseTurn).Cell(1, 2).Rect(kBack));
       },
       "0 210 100 410"},
      {"cell (1, 2) back, Sheetwise Tumble",
       [] {
         TemplateFixture f;
         // Tumble mirrors top to bottom instead. y runs from 410 - 410 = 0 to 410 - 210 = 200, and
         // x is unchanged.
         return Describe(WorkedSheet(f, kSheetwiseTumble).Cell(1, 2).Rect(kBack));
       },
       "213 0 313 200"},
      {"4 columns, Turn: SetXGutter(0, front, 2, 3) -> gaps, back view of gap 0",
       [] {
         TemplateFixture f;
         TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 4);
         // Under Turn, the back's gap 0 is front gap 2 with its halves swapped. Setting front gap
         // 0 to (2, 3) therefore also sets front gap 2 to (3, 2), and the back's gap 0 reads (2,
         // 3).
         s.SetXGutter(0, kFront, 2, 3);
         return Describe(s.GetXGutter(0, kFront)) + " | " + Describe(s.GetXGutter(1, kFront)) + " | " +
                Describe(s.GetXGutter(2, kFront)) + " | " + Describe(s.GetXGutter(0, kBack));
       },
       "2 3 | 0 0 | 3 2 | 2 3"},
      {"4 columns, Tumble: SetXGutter(0, front, 2, 3) changes gap 0 only",
       [] {
         TemplateFixture f;
         TemplateSheet& s = f.AddSheet(kSheetwiseTumble, 1, 4);
         // Tumble does not mirror columns, so only gap 0 changes.
         s.SetXGutter(0, kFront, 2, 3);
         return Describe(s.GetXGutter(0, kFront)) + " | " + Describe(s.GetXGutter(1, kFront)) + " | " +
                Describe(s.GetXGutter(2, kFront));
       },
       "2 3 | 0 0 | 0 0"},
      {"packed 1234005.5 with flags 4 and 8: left, right margin",
       [] {
         TemplateFixture f;
         TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 1);
         // The packed value's thousands give the right margin in hundredths (1234 -> 12.34). The
         // remainder, 5.5, gives the left margin.
         s.SetPositioning(kFront, {kFixedStartMargin | kFixedEndMargin, 1234005.5, 0, 0});
         return Num(s.LeftMargin(kFront)) + " " + Num(s.RightMargin(kFront));
       },
       "5.5 12.34"},
      {"automatic left margin, bleed 5, marks needing 3 then 12",
       [] {
         TemplateFixture f;
         f.job.bleed = 5;
         TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 1);
         common::Ref<TestMark> mark(new TestMark(&s, MarkKind::Text));
         mark->space[0] = 3;
         s.AddMark(mark);
         // The automatic margin is the larger of the bleed and the space a mark asks for on that
         // side. That is max(5, 3) = 5, then max(5, 12) = 12 when read again after the mark
         // changes.
         const std::string first = Num(s.AutoLeftMargin(kFront));
         mark->space[0] = 12;
         return first + " " + Num(s.AutoLeftMargin(kFront));
       },
       "5 12"},
      {"Work & Turn 1000 mm wide: Width(0) + Width(1)",
       [] {
         TemplateFixture f;
         TemplateSheet& s = f.AddSheet(kWorkAndTurn, 1, 2);
         s.SetStoredSize(1000, 700);
         // Work & Turn puts both sides on one stored sheet, so each side is half of the 1000.
         return Num(s.Width(kFront)) + " + " + Num(s.Width(kBack));
       },
       "500 + 500"},
      {"automatic width: content plus that side's margins",
       [] {
         TemplateFixture f;
         f.job.bleed = 3;
         TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 2, 2);  // 420 + 4 of gutter
         s.SetPositioning(kBack, {kFixedStartMargin, 10, 0, 0});
         // The front is 420 + 4 plus a bleed of 3 on each side, which gives 430. On the back, the
         // fixed left margin of 10 replaces one bleed: 10 + 424 + 3 = 437.
         return Num(s.Width(kFront)) + " " + Num(s.Width(kBack));
       },
       "430 437"},
      {"page count of a signature numbered 1, 2, 2, 5",
       [] {
         TemplateFixture f;
         TemplateSheet& s = f.AddSheet(kSingleSided, 2, 2);
         const int numbers[] = {1, 2, 2, 5};
         for (int i = 0; i < 4; ++i) s.SetPageNumber(i, kFront, numbers[i]);
         // Repeated numbers count once, so 1, 2 and 5 make 3 pages, neither the 4 cells nor the
         // highest number 5.
         return std::to_string(f.signature->PageCount());
       },
       "3"},
      {"head 0 -> 1: cell with rotations (3, 0)",
       [] {
         TemplateFixture f;
         TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 1);
         s.Cell(0).SetRotation(kFront, 3);
         s.Cell(0).SetRotation(kBack, 0);
         // Moving the head by one turns the front rotation one way (3 -> 0) and the back rotation
         // the other way (0 -> 3).
         f.tpl->SetHeadPosition(1);
         return std::to_string(s.Cell(0).Rotation(kFront)) + " " + std::to_string(s.Cell(0).Rotation(kBack));
       },
       "0 3"},
      {"ApplyDimensions 2 x 2 -> 3 x 2, Turn, head 1: new cell rotations, numbers; new row gap",
       [] {
         TemplateFixture f;
         f.tpl->SetHeadPosition(1);
         TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 2, 2);
         s.SetPendingDimensions(kSheetwiseTurn, 3, 2);
         // Growing to three rows adds row 2. Its cells take the head rotation on the front, the
         // matching back rotation, and page number 1.
         s.ApplyDimensions(true);
         const PageCell& c = s.Cell(2, 1);
         return std::to_string(c.Rotation(kFront)) + " " + std::to_string(c.Rotation(kBack)) + " " +
                std::to_string(c.PageNumber(kFront)) + " " + std::to_string(c.PageNumber(kBack)) + " | " +
                Describe(s.GetYGutter(1, kFront));
       },
       "1 3 1 1 | 0 0"},
      {"bleed 4, gaps (1, 6) (2, 2), left margin 2, right 4: front growth of each column",
       [] {
         TemplateFixture f;
         f.job.bleed = 4;
         TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 3);
         s.SetGutterArrays({1, 6, 2, 2}, {});
         s.SetPositioning(kFront, {kFixedStartMargin, 2, 0, 0});
         s.ComputeCells();
         s.ComputeBleedRects();
         std::string out;
         for (int j = 0; j < 3; ++j) {
           const DRect& r = s.Cell(0, j).Rect(kFront);
           const DRect& b = s.Cell(0, j).BleedRect(kFront);
           // Column 0 grows min(4, margin 2) = 2 on the left and min(4, gap half 1) = 1 on the
           // right. Column 1 grows min(4, 6) = 4 and min(4, 2) = 2. Column 2 grows 2 and then the
           // automatic right margin, which is the bleed 4.
           out += Num(r.x0 - b.x0) + " " + Num(b.x1 - r.x1) + (j < 2 ? " | " : "");
         }
         return out;
       },
       "2 1 | 4 2 | 2 4"},
      {"LargestSignature of 8, 16, 16; SmallestSignatureFor(5) of 4, 8, 8; (9) of 4, 8",
       [] {
         auto pick = [](std::vector<int> pages, int n) {
           ImpositionTemplateRef tpl(new ImpositionTemplate);
           for (int p : pages) tpl->InsertSignature(SignatureOf(tpl.get(), p), -1);
           // An n of 0 asks for the largest signature, and ties go to the first: index 1 of 8, 16,
           // 16. The smallest signature holding 5 pages is the first 8, also index 1. Neither 4
           // nor 8 holds 9 pages, so that pick gives "none".
           const SignatureRef got = n == 0 ? tpl->LargestSignature() : tpl->SmallestSignatureFor(n);
           return got ? std::to_string(tpl->IndexOfSignature(got->Id())) : std::string("none");
         };
         return pick({8, 16, 16}, 0) + " " + pick({4, 8, 8}, 5) + " " + pick({4, 8}, 9);
       },
       "1 1 none"},
      {"InsertSignature at -1 and at the count appends",
       [] {
         ImpositionTemplateRef tpl(new ImpositionTemplate);
         tpl->InsertSignature(SignatureOf(tpl.get(), 2, "A"), -1);
         tpl->InsertSignature(SignatureOf(tpl.get(), 2, "B"), -1);
         // Index 2 equals the count, so C is appended like the two signatures before it.
         tpl->InsertSignature(SignatureOf(tpl.get(), 2, "C"), 2);
         std::string out;
         for (const auto& sig : tpl->Signatures()) out += sig->Name();
         return out;
       },
       "ABC"},
      {"effective trim width, first page 210.3 and 210.4 wide",
       [] {
         TemplateFixture f;
         f.job.firstPageTrim = PageSize{210.3, 297};
         const std::string near = Num(f.tpl->TrimWidth());
         f.job.firstPageTrim = PageSize{210.4, 297};
         return near + " " + Num(f.tpl->TrimWidth());
       },
       "210.3 210"},
  };
  // Each case builds its own fixture inside its lambda, so no case sees another case's sheet.
  for (const auto& c : cases) EXPECT_EQ(c.actual(), c.expected) << c.what;
}

TEST(TemplateNumbers, ApplyDimensionsTwoByTwoToThreeByTwoUnderHeadOne) {
  for (bool initialRows : {false, true}) {
    TemplateFixture f;
    f.tpl->SetHeadPosition(1);
    TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 2, 2);
    s.SetXGutter(0, kFront, 1, 2);
    for (int i = 0; i < 4; ++i) {
      s.SetPageNumber(i, kFront, 10 + i);
      s.SetPageNumber(i, kBack, 20 + i);
      s.Cell(i).SetRotation(kFront, i);
    }
    // An initial row gutter of 8 is applied as halves of 4 to every row gap when the dimensions
    // change. With it off, the gaps are 0.
    s.SetInitialGutters(false, 0, initialRows, 8);
    s.SetPendingDimensions(kSheetwiseTurn, 3, 2);
    s.ApplyDimensions(true);
    SCOPED_TRACE(initialRows ? "initial row gutter 8" : "no initial gutter");
    // Three rows by two columns: the four old cells keep indices 0 to 3, and cells 4 and 5 are
    // new.
    ASSERT_EQ(s.CellCount(), 6);
    // Turn with head 1: c = (1 + 2) mod 4 = 3; old back = front + c - h.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(s.Cell(i).PageNumber(kFront), 10 + i);
      EXPECT_EQ(s.Cell(i).PageNumber(kBack), 20 + i);
      EXPECT_EQ(s.Cell(i).Rotation(kFront), i);
      EXPECT_EQ(s.Cell(i).Rotation(kBack), (i + 2) % 4);
    }
    // New cells take head 1 as their front rotation and its Turn back rotation, 3, with page
    // number 1 on both sides.
    for (int i = 4; i < 6; ++i) {
      EXPECT_EQ(s.Cell(i).Rotation(kFront), 1);
      EXPECT_EQ(s.Cell(i).Rotation(kBack), 3);
      EXPECT_EQ(s.Cell(i).PageNumber(kFront), 1);
      EXPECT_EQ(s.Cell(i).PageNumber(kBack), 1);
    }
    EXPECT_EQ(s.GetXGutter(0, kFront), (GutterHalves{1, 2}));  // kept
    const double half = initialRows ? 4 : 0;
    // Three rows have two gaps of two halves each, which makes four values.
    EXPECT_EQ(s.RowGutters(), (std::vector<double>{half, half, half, half}));
    EXPECT_FALSE(s.ApplyInitialRowGutter());  // used once
    // Row 2 starts below two trims of 297 and four gap halves: 2 x 297 + 4 x half, which is 594 or
    // 610.
    EXPECT_EQ(s.Cell(2, 1).Rect(kFront).y0, 2 * 297 + 4 * half);
  }
}

TEST(TemplateNumbers, DefaultBackRotationByStyleAndHead) {
  // New cells: front = head; back as the style turns or tumbles the sheet.
  const int expected[5][4] = {{0, 3, 2, 1}, {2, 1, 0, 3}, {0, 3, 2, 1}, {2, 1, 0, 3}, {2, 1, 0, 3}};
  // Each style's row gives the back rotation for heads 0 to 3. The row {0, 3, 2, 1} is (4 - head)
  // mod 4, and {2, 1, 0, 3} is (6 - head) mod 4.
  for (int style = 0; style < 5; ++style) {
    for (int head = 0; head < 4; ++head) {
      TemplateFixture f;
      f.tpl->SetHeadPosition(head);
      TemplateSheet& s = f.AddSheet(style, 1, 1);
      EXPECT_EQ(s.Cell(0).Rotation(kFront), head);
      EXPECT_EQ(s.Cell(0).Rotation(kBack), expected[style][head]) << "style " << style << " head " << head;
    }
  }
}

TEST(SheetGeometry, CustomMarginsFollowThePositioningWord) {
  struct Case {
    unsigned word;
    double value;
    double left, right;
  };
  // Paper 500 wide, content 2 x 210 + 10 = 430.
  const Case cases[] = {
      {kPositionCentred, 99, 35, 35},
      {kPositionFromStart, 20, 20, 50},
      {kPositionFromEnd, 20, 50, 20},
      {kFixedStartMargin | kFixedEndMargin, 1234005.5, 35, 35},  // automatic flags on a custom size: centred
      {7, 1, 35, 35},
  };
  // The spare width is 70. Centred gives 35 on each side, 20 from the start leaves 50 at the end,
  // and 20 from the end leaves 50 at the start.
  for (const auto& c : cases) {
    TemplateFixture f;
    TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 2, 2, 5);
    s.SetStoredSize(500, 700);
    // The same word and value go to both axes. Vertically, the spare 700 - 604 = 96 is split the
    // same way, so the height sum holds for every word.
    s.SetPositioning(kBack, {c.word, c.value, c.word, c.value});
    EXPECT_DOUBLE_EQ(s.LeftMargin(kBack), c.left) << c.word;
    EXPECT_DOUBLE_EQ(s.RightMargin(kBack), c.right) << c.word;
    EXPECT_DOUBLE_EQ(s.LeftMargin(kBack) + s.ContentWidth() + s.RightMargin(kBack), s.Width(kBack));
    // Vertically the same words: paper 700, content 2 x 297 + 10 = 604.
    EXPECT_DOUBLE_EQ(s.TopMargin(kBack) + s.ContentHeight() + s.BottomMargin(kBack), 700);
    // The front keeps its own (centred) positioning.
    EXPECT_DOUBLE_EQ(s.LeftMargin(kFront), 35);
  }
}

TEST(SheetGeometry, WorkAndTumbleHalvesTheHeightAndShiftsTheBackBleed) {
  TemplateFixture f;
  f.job.bleed = 3;
  TemplateSheet& s = f.AddSheet(kWorkAndTumble, 1, 1);
  s.SetStoredSize(300, 700);
  // Work & Tumble shares one stored sheet top to bottom, so the 700 splits into two heights of
  // 350.
  EXPECT_EQ(s.Height(kFront), 350);
  EXPECT_EQ(s.Height(kBack), 350);
  EXPECT_EQ(s.Width(kBack), 300);
  s.ComputeBleedRects();
  const PageCell& c = s.Cell(0);
  EXPECT_EQ(Describe(c.BleedRect(kFront)), "-3 -3 213 300");
  // The back's rectangles sit below the front's half: the front bleed box, -3 to 300, moved down
  // by 350 gives 347 to 650.
  EXPECT_EQ(Describe(c.BleedRect(kBack)), Describe(DRect{-3, 350 - 3, 213, 350 + 300}));
}

// The front of this sheet is a row of the TemplateNumbers table; its back
// under Turn puts the front's last column first.
TEST(SheetGeometry, TurnBackBleedsIntoTheBacksMarginsAndMirroredHalves) {
  TemplateFixture f;
  f.job.bleed = 4;
  TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 3);
  s.SetGutterArrays({1, 6, 2, 2}, {});
  s.SetPositioning(kFront, {kFixedStartMargin, 2, 0, 0});
  s.ComputeCells();
  s.ComputeBleedRects();
  auto grow = [&](int j) {
    const DRect& r = s.Cell(0, j).Rect(kBack);
    const DRect& b = s.Cell(0, j).BleedRect(kBack);
    return Num(r.x0 - b.x0) + " " + Num(b.x1 - r.x1);
  };
  // The back has no fixed margins: both are the bleed, 4.
  EXPECT_EQ(s.Cell(0, 2).Rect(kBack).x0, 0);
  // Seen from the back, column 2 comes first. Its left edge takes the back margin of 4. Its right
  // edge takes the back's gap 0, which is front gap 1 (2, 2) swapped, so its half is 2.
  EXPECT_EQ(grow(2), "4 2");
  // Column 1 sits between back gap 0's second half, 2, and back gap 1. Back gap 1 is front gap 0
  // (1, 6) swapped to (6, 1), so the right edge grows min(4, 6) = 4.
  EXPECT_EQ(grow(1), "2 4");
  // Column 0 comes last on the back: back gap 1's second half, 1, lies on its left and the margin
  // of 4 on its right.
  EXPECT_EQ(grow(0), "1 4");
}

// ---- properties over random sheets ----

struct RandomSheet {
  TemplateFixture f;
  TemplateSheet* sheet = nullptr;
};

// Draws a bleed, trim size, style, a grid of 1 to 5 rows by 1 to 5 columns, gutter halves, a
// stored size half of the time, positioning words for both sides, and one crop mark with random
// space and a sides value of 1 to 3. The result is returned through a unique_ptr, so the fixture
// keeps one address and the sheet pointer into it stays valid.
std::unique_ptr<RandomSheet> MakeRandomSheet(std::mt19937& rng) {
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto r = std::make_unique<RandomSheet>();
  r->f.job.bleed = real(0, 8);
  r->f.tpl->SetTrimWidth(real(20, 300));
  r->f.tpl->SetTrimHeight(real(20, 300));
  const int rows = integer(1, 5), columns = integer(1, 5);
  TemplateSheet& s = r->f.AddSheet(integer(0, 4), rows, columns);
  std::vector<double> x(2 * (columns - 1)), y(2 * (rows - 1));
  for (auto& v : x) v = real(0, 10);
  for (auto& v : y) v = real(0, 10);
  s.SetGutterArrays(x, y);
  if (integer(0, 1)) s.SetStoredSize(real(100, 2000), real(100, 2000));
  for (int side : {kFront, kBack}) {
    const unsigned words[] = {0, 1, 2, 4, 8, 12};
    s.SetPositioning(side, {words[integer(0, 5)], real(0, 50), words[integer(0, 5)], real(0, 50)});
  }
  common::Ref<TestMark> mark(new TestMark(&s, MarkKind::Crop));
  for (double& space : mark->space) space = real(0, 15);
  mark->sides = integer(1, 3);
  s.AddMark(mark);
  s.ComputeCells();
  r->sheet = &s;
  return r;
}

TEST(SheetGeometryProperties, MirrorToBackTwiceIsTheIdentity) {
  // A fixed seed makes every run draw the same 200 sheets.
  std::mt19937 rng(7);
  for (int n = 0; n < 200; ++n) {
    auto r = MakeRandomSheet(rng);
    const TemplateSheet& s = *r->sheet;
    for (int i = 0; i < s.CellCount(); ++i) {
      const DRect front = s.Cell(i).Rect(kFront);
      DRect back = s.Cell(i).Rect(kBack), again = back;
      // Mirroring the back rectangle once more must land on the front rectangle.
      s.MirrorToBack(back, again);
      if (s.WorkStyle() == kSingleSided) {
        EXPECT_EQ(again, back);  // no back: nothing is mirrored
      } else {
        EXPECT_NEAR(again.x0, front.x0, 1e-9);
        EXPECT_NEAR(again.y0, front.y0, 1e-9);
        EXPECT_NEAR(again.x1, front.x1, 1e-9);
        EXPECT_NEAR(again.y1, front.y1, 1e-9);
        // The back lies in the back's own content area.
        EXPECT_GE(back.x0, -1e-9);
        EXPECT_LE(back.x1, s.ContentWidth() + 1e-9);
        EXPECT_GE(back.y0, -1e-9);
        EXPECT_LE(back.y1, s.ContentHeight() + 1e-9);
      }
    }
  }
}

TEST(SheetGeometryProperties, BackGutterIsTheMirroredFrontGapWithHalvesSwapped) {
  std::mt19937 rng(11);
  for (int n = 0; n < 200; ++n) {
    auto r = MakeRandomSheet(rng);
    const TemplateSheet& s = *r->sheet;
    const int style = s.WorkStyle();
    for (int g = 0; g < s.Columns() - 1; ++g) {
      const GutterHalves back = s.GetXGutter(g, kBack);
      const GutterHalves expected = IsTurnStyle(style)
                                        ? GutterHalves{s.GetXGutter(s.Columns() - 2 - g, kFront).second,
                                                       s.GetXGutter(s.Columns() - 2 - g, kFront).first}
                                        : s.GetXGutter(g, kFront);
      EXPECT_EQ(back, expected) << "style " << style << " column gap " << g;
    }
    for (int g = 0; g < s.Rows() - 1; ++g) {
      const GutterHalves back = s.GetYGutter(g, kBack);
      const GutterHalves expected = IsTumbleStyle(style) ? GutterHalves{s.GetYGutter(s.Rows() - 2 - g, kFront).second,
                                                                        s.GetYGutter(s.Rows() - 2 - g, kFront).first}
                                                         : s.GetYGutter(g, kFront);
      EXPECT_EQ(back, expected) << "style " << style << " row gap " << g;
    }
  }
}

TEST(SheetGeometryProperties, SetGutterFromEitherSideAgreesOnBothSides) {
  std::mt19937 rng(13);
  for (int n = 0; n < 100; ++n) {
    auto r = MakeRandomSheet(rng);
    TemplateSheet& s = *r->sheet;
    if (s.Columns() < 2) continue;
    const int gap = int(rng() % unsigned(s.Columns() - 1));
    // A single-sided sheet has no back to set a gap from.
    const int side = s.WorkStyle() == kSingleSided ? kFront : int(rng() % 2);
    s.SetXGutter(gap, side, 1.5, 2.5);
    EXPECT_EQ(s.GetXGutter(gap, side), (GutterHalves{1.5, 2.5}));
    // The cells seen from that side are apart by exactly the new gap.
    int left = gap, right = gap + 1;
    // Under Turn the back sees the columns in reverse. Back gap g therefore lies between column
    // Columns() - 1 - g on its left and column Columns() - 2 - g on its right.
    if (side == kBack && IsTurnStyle(s.WorkStyle())) {
      left = s.Columns() - 1 - gap;
      right = s.Columns() - 2 - gap;
    }
    // The new gap is 1.5 + 2.5 = 4 between the neighbouring cells as that side sees them.
    EXPECT_NEAR(s.Cell(0, right).Rect(side).x0 - s.Cell(0, left).Rect(side).x1, 4.0, 1e-9);
  }
}

// Each edge of a cell, on each side, grows by min(job bleed, the cell's own
// half of the gap next to it as that side sees it, or that side's margin).
TEST(SheetGeometryProperties, BleedNeverExceedsJobBleedGutterHalfOrMargin) {
  std::mt19937 rng(17);
  for (int n = 0; n < 300; ++n) {
    auto r = MakeRandomSheet(rng);
    TemplateSheet& s = *r->sheet;
    s.ComputeBleedRects();
    const double bleed = s.Template()->Bleed();
    const int sides = s.WorkStyle() == kSingleSided ? 1 : 2;
    for (int side = 0; side < sides; ++side) {
      // On the back, a Turn style reverses the columns and a Tumble style reverses the rows. Each
      // edge is checked against the gap or margin the back sees at that place.
      const bool mirrorX = side == kBack && IsTurnStyle(s.WorkStyle());
      const bool mirrorY = side == kBack && IsTumbleStyle(s.WorkStyle());
      // The work styles place the back beside or below the front on one sheet. The shift takes
      // that offset out of the measured growth.
      const double shiftX = side == kBack && s.WorkStyle() == kWorkAndTurn ? s.Width(kFront) : 0;
      const double shiftY = side == kBack && s.WorkStyle() == kWorkAndTumble ? s.Height(kFront) : 0;
      for (int i = 0; i < s.Rows(); ++i) {
        for (int j = 0; j < s.Columns(); ++j) {
          // Where the cell sits as this side sees it.
          const int vi = mirrorY ? s.Rows() - 1 - i : i, vj = mirrorX ? s.Columns() - 1 - j : j;
          // Outer edges are bounded by the margins. Inner edges take the cell's own half of the
          // neighbouring gap: the second half on its left or top, and the first half on its right
          // or bottom.
          const double left = vj == 0 ? s.LeftMargin(side) : s.GetXGutter(vj - 1, side).second;
          const double right = vj == s.Columns() - 1 ? s.RightMargin(side) : s.GetXGutter(vj, side).first;
          const double top = vi == 0 ? s.TopMargin(side) : s.GetYGutter(vi - 1, side).second;
          const double bottom = vi == s.Rows() - 1 ? s.BottomMargin(side) : s.GetYGutter(vi, side).first;
          const DRect& c = s.Cell(i, j).Rect(side);
          const DRect& b = s.Cell(i, j).BleedRect(side);
          const double grown[4] = {c.x0 + shiftX - b.x0, b.x1 - c.x1 - shiftX, c.y0 + shiftY - b.y0,
                                   b.y1 - c.y1 - shiftY};
          const double limit[4] = {left, right, top, bottom};
          for (int e = 0; e < 4; ++e) {
            EXPECT_LE(grown[e], bleed + 1e-9);
            EXPECT_NEAR(grown[e], std::min(bleed, limit[e]), 1e-9)
                << "style " << s.WorkStyle() << " side " << side << " cell " << i << "," << j << " edge " << e;
          }
        }
      }
    }
  }
}

// ---- copies and marks ----

TEST(SheetCopies, CloneIsDeepAndKeepsOrRenewsIds) {
  TemplateFixture f;
  TemplateSheet& s = f.AddSheet(kWorkAndTurn, 2, 2, 3);
  s.SetPageNumber(3, kBack, 7);
  s.Cell(3).SetPending(kFront, true);
  s.Cell(3).SetCreep(0.25);
  s.SetSequenceNumber(4);
  s.SetScreen(kBack, {1, 2, 3, 4});
  s.AddMark(common::Ref<TestMark>(new TestMark(&s, MarkKind::Crop)));

  // Covers all four combinations of a new id and reset page numbers.
  for (bool newId : {false, true}) {
    for (bool reset : {false, true}) {
      auto copy = s.Clone(f.signature.get(), newId, reset);
      EXPECT_EQ(copy->Id() == s.Id(), !newId);
      EXPECT_EQ(copy->GetSignature(), f.signature.get());
      EXPECT_EQ(copy->WorkStyle(), kWorkAndTurn);
      EXPECT_EQ(copy->SequenceNumber(), 4);
      EXPECT_EQ(copy->ColumnGutters(), s.ColumnGutters());
      EXPECT_EQ(copy->Screen(kBack), (ScreenRect{1, 2, 3, 4}));
      // Reset page numbers go back to 1. The pending flag is not carried over, while creep,
      // rectangles and sheet settings are.
      EXPECT_EQ(copy->Cell(3).PageNumber(kBack), reset ? 1 : 7);
      EXPECT_FALSE(copy->Cell(3).Pending(kFront));
      EXPECT_EQ(copy->Cell(3).Creep(), 0.25);
      EXPECT_EQ(copy->Cell(3).Rect(kBack), s.Cell(3).Rect(kBack));
      ASSERT_EQ(copy->Marks().size(), 1u);
      // Marks are copied rather than shared, and each copy points at the new sheet.
      EXPECT_NE(copy->Marks()[0].get(), s.Marks()[0].get());
      EXPECT_EQ(copy->Marks()[0]->Sheet(), copy.get());
      // Changing the copy leaves the original alone.
      copy->SetXGutter(0, kFront, 9, 9);
      EXPECT_EQ(s.GetXGutter(0, kFront), (GutterHalves{3, 3}));
    }
  }
}

TEST(SheetCopies, SourceConstructorCopiesSettingsNotCells) {
  TemplateFixture f;
  TemplateSheet& s = f.AddSheet(kSheetwiseTumble, 2, 3, 3);
  s.SetStoredSize(640, 900);
  s.SetPositioning(kBack, {kPositionFromEnd, 12, kPositionFromStart, 8});
  s.SetInitialGutters(true, 6, false, 2);
  s.SetAutoBackFlags({0, 1}, {0, 0});
  s.AddMark(common::Ref<TestMark>(new TestMark(&s, MarkKind::Folding)));

  // A sheet built from a source copies its settings and marks and gets a new id. It copies no
  // cells or gutters until its dimensions are applied.
  TemplateSheet copy(f.signature.get(), 0, &s);
  EXPECT_NE(copy.Id(), s.Id());
  EXPECT_EQ(copy.CellCount(), 0);
  EXPECT_TRUE(copy.ColumnGutters().empty());
  EXPECT_EQ(copy.PendingWorkStyle(), kSheetwiseTumble);
  EXPECT_EQ(copy.PendingRows(), 2);
  EXPECT_EQ(copy.PendingColumns(), 3);
  EXPECT_EQ(copy.StoredWidth(), 640);
  EXPECT_EQ(copy.Positioning(kBack), s.Positioning(kBack));
  EXPECT_TRUE(copy.ApplyInitialColumnGutter());
  EXPECT_EQ(copy.AutoBackPosition(), (std::array<int, 2>{0, 1}));
  ASSERT_EQ(copy.Marks().size(), 1u);
  EXPECT_EQ(copy.Marks()[0]->Sheet(), &copy);
  EXPECT_EQ(copy.Marks()[0]->Kind(), MarkKind::Folding);
  // Applying the copied pending 2 x 3 dimensions makes six cells and two column gaps of two halves
  // each.
  copy.ApplyDimensions(true);
  EXPECT_EQ(copy.CellCount(), 6);
  EXPECT_EQ(copy.ColumnGutters(), (std::vector<double>{3, 3, 3, 3}));
}

TEST(SheetMarks, AddMarksReplacesOnePerSheetKindsAndAppendsOthers) {
  TemplateFixture f;
  TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 1);
  common::Ref<TestMark> crop(new TestMark(&s, MarkKind::Crop, nullptr, "crop"));
  common::Ref<TestMark> text(new TestMark(&s, MarkKind::Text, nullptr, "text"));
  // SetMarks shares the given marks, so the test and the sheet each hold crop.
  s.SetMarks({crop, text});
  EXPECT_EQ(crop->RefCount(), 2);  // shared, not copied

  TemplateSheet other(nullptr);
  common::Ref<TestMark> crop2(new TestMark(&other, MarkKind::Crop, nullptr, "crop2"));
  common::Ref<TestMark> text2(new TestMark(&other, MarkKind::Text, nullptr, "text2"));
  common::Ref<TestMark> reg(new TestMark(&other, MarkKind::Registration, nullptr, "reg"));
  // crop2 takes the place of the sheet's crop mark. text2 and reg are appended, even though the
  // sheet already has a text mark.
  s.AddMarks({crop2, text2, reg});
  std::string names;
  for (const auto& m : s.Marks()) names += static_cast<const TestMark&>(*m).name + " ";
  EXPECT_EQ(names, "crop2 text text2 reg ");
  EXPECT_EQ(crop->RefCount(), 1);       // the sheet let go of the replaced mark
  EXPECT_EQ(crop->Sheet(), nullptr);    // and it no longer points there
  EXPECT_EQ(crop2->Sheet(), &s);        // the sheet owns what it took
  EXPECT_EQ(text2->Sheet(), &s);
}

TEST(SheetMarks, MarksOutlivingTheirSheetForgetIt) {
  common::Ref<TestMark> kept;
  {
    TemplateFixture f;
    TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 1);
    kept = common::Ref<TestMark>(new TestMark(&s, MarkKind::Crop));
    s.AddMark(kept);
    EXPECT_EQ(kept->RefCount(), 2);
  }
  // Leaving the scope destroyed the fixture and its sheet. The mark lost the sheet's reference and
  // its pointer back to the sheet.
  EXPECT_EQ(kept->RefCount(), 1);
  EXPECT_EQ(kept->Sheet(), nullptr);
}

TEST(SheetMarks, ComputeCellsLaysOutMarksOnASideFirst) {
  TemplateFixture f;
  std::vector<std::string> log;
  TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 1);
  auto add = [&](const char* name, int sides, int enabled) {
    common::Ref<TestMark> m(new TestMark(&s, MarkKind::Text, &log, name));
    m->sides = sides;
    m->enabled = enabled;
    s.AddMark(m);
  };
  add("sheet-placed", 0, 1);
  add("front", 1, 1);
  add("disabled", 3, 0);
  add("back", 2, 1);
  // Marks on the front and on the back are laid out before the sheet-placed one, in the order they
  // were added. The disabled mark is still logged, but last.
  s.ComputeCells();
  EXPECT_EQ(log, (std::vector<std::string>{"front", "back", "sheet-placed", "disabled"}));
}

TEST(SheetMarks, ApplyDimensionsResetsMarkPositions) {
  TemplateFixture f;
  TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 1);
  common::Ref<TestMark> m(new TestMark(&s, MarkKind::Crop));
  s.AddMark(m);
  s.SetPendingDimensions(kSheetwiseTumble, 2, 2);
  // Changing the dimensions resets each mark once and lays it out once, and the pending style
  // becomes the work style.
  s.ApplyDimensions(true);
  EXPECT_EQ(m->resets, 1);
  EXPECT_EQ(m->layouts, 1);
  EXPECT_EQ(s.WorkStyle(), kSheetwiseTumble);
}

TEST(SheetMarks, AutomaticMarginTakesTheLargestMarkOnThatSide) {
  TemplateFixture f;
  f.job.bleed = 2;
  TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 1);
  common::Ref<TestMark> front(new TestMark(&s, MarkKind::Crop));
  front->sides = 1;
  front->space[1] = 13;  // right
  front->space[3] = 1;   // bottom, under the bleed
  s.AddMark(front);
  // A sides value of 1 puts the mark on the front only. The front's right margin is the mark's 13,
  // the back's falls back to the bleed of 2, and the bottom need of 1 loses to the bleed.
  EXPECT_EQ(s.AutoRightMargin(kFront), 13);
  EXPECT_EQ(s.AutoRightMargin(kBack), 2);
  EXPECT_EQ(s.AutoBottomMargin(kFront), 2);
  s.SetPositioning(kFront, {kFixedEndMargin, 7000, 0, 0});  // right fixed at 7 hundredths
  // A fixed right margin wins over the mark's 13, and the left margin stays automatic at the
  // bleed.
  EXPECT_DOUBLE_EQ(s.AutoRightMargin(kFront), 0.07);
  EXPECT_EQ(s.AutoLeftMargin(kFront), 2);
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// The back's edges along its unmirrored axis sit at the back's own margins,
// which a separate back positioning can make narrower than the front's.
TEST(SheetGeometry, BackBleedStaysWithinTheBacksOwnMargins) {
  struct Case {
    int style;
    SidePositioning back;
    int edge;  // 0 left, 2 top
  };
  const Case cases[] = {
      {kSheetwiseTumble, {kPositionFromStart, 1, kPositionCentred, 0}, 0},
      {kSheetwiseTurn, {kPositionCentred, 0, kPositionFromStart, 1}, 2},
  };
  for (const auto& c : cases) {
    TemplateFixture f;
    f.job.bleed = 3;
    TemplateSheet& s = f.AddSheet(c.style, 1, 1);
    s.SetStoredSize(500, 700);  // the centred front has margins far above the bleed
    s.SetPositioning(kBack, c.back);
    s.ComputeBleedRects();
    const DRect& r = s.Cell(0).Rect(kBack);
    const DRect& b = s.Cell(0).BleedRect(kBack);
    // Under Tumble the back's left margin is 1, so its left edge grows min(3, 1) = 1. Under Turn
    // the same holds for the top edge, while the front's left edge still grows the full 3.
    EXPECT_EQ(c.edge == 0 ? r.x0 - b.x0 : r.y0 - b.y0, 1) << "style " << c.style;
    EXPECT_EQ(s.Cell(0).BleedRect(kFront).x0, -3);
  }
}

}  // namespace
}  // namespace tessel
