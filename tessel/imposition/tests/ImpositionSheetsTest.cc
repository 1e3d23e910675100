// Shingling of the built instances, the sheet layouts "Create Imposition"
// makes from them, and the job behind a job document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/SheetCropMark.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/tests/RecordingUiSink.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

// Id of the fixture's work file, used to open it and as the first member of each (file id, page
// index) pair given to InsertRunPages.
constexpr std::uint32_t kFileId = 701;

// A set with one 16-page work file whose pages are 210 x 297 mm with a trim
// box of 190 x 277 mm 10 mm inside, and a job on it.
struct SheetsFixture {
  // The file is added to the set before the job is made on that set. Trim and default parameters
  // are set last, so every test starts from a 190 x 277 trim and a bleed of 3.
  SheetsFixture() {
    workfile_fixtures::WorkFile file;
    file.pages.resize(16);
    // A failed open throws here, so no test runs on a set without its sixteen pages.
    if (!set.AddWorkFile(test::WriteWorkFixture(test::NewFixtureFolder(), "sixteen", file), kFileId, 0))
      throw std::runtime_error("cannot open the sheets fixture");
    job = std::make_unique<ImpositionJob>(&set);
    job->Template().SetTrimWidth(190);
    job->Template().SetTrimHeight(277);
    // An empty change still writes the defaults back with the bleed of 3 applied.
    Params([](RunPageParams&) {});
  }
  // Each call reads the job's current defaults, forces the bleed to 3, then applies `change`. A
  // change may therefore override the bleed, and values set by earlier calls stay unless the
  // change overwrites them.
  template <typename Change>
  void Params(Change change) {
    RunPageParams params = job->DefaultParams();
    params.bleed = 3;
    change(params);
    job->SetDefaultParams(params);
  }
  // Run pages 1..n of the file; blanks at the given 1-based positions.
  void Pages(int n, std::vector<int> blanks = {}) {
    // Each blank position appends one blank run page at the current end. Other positions append
    // file page (i - 1) % 16 at -1, so with n = 24, position 17 wraps back to file page 0.
    for (int i = 1; i <= n; ++i) {
      if (std::find(blanks.begin(), blanks.end(), i) != blanks.end())
        job->InsertBlankRunPages(job->RunPageCount(), 1);
      else
        job->InsertRunPages({static_cast<int>(kFileId), (i - 1) % 16}, -1);
    }
  }
  // A signature of `sheets` sheets of one row and two columns; cell c of
  // sheet s holds the leaf 4s + 2c + 1 (front) and 4s + 2c + 2 (back).
  SignatureRef Folded(int sheets, int style = kSheetwiseTurn, const char* name = "S", double gutter = 0) {
    // Example: with sheets = 2, sheet 1 holds 5 and 6 in cell 0 and 7 and 8 in cell 1.
    SignatureRef signature(new Signature(&job->Template()));
    signature->SetName(name);
    for (int s = 0; s < sheets; ++s) {
      auto sheet = std::make_unique<TemplateSheet>(signature.get());
      // The grid is set as pending and applied before any page number is given to its cells.
      sheet->SetPendingDimensions(style, 1, 2);
      // The same gutter is passed for both directions.
      sheet->SetInitialGutters(true, gutter, true, gutter);
      sheet->ApplyDimensions(true);
      for (int c = 0; c < 2; ++c) {
        sheet->SetPageNumber(c, kFront, 4 * s + 2 * c + 1);
        sheet->SetPageNumber(c, kBack, 4 * s + 2 * c + 2);
      }
      signature->AddSheet(std::move(sheet));
    }
    // Inserted at the end of the template's signatures. The reference is returned so tests can
    // still edit the signature's sheets and cells afterwards.
    job->Template().InsertSignature(signature, -1);
    return signature;
  }
  // Reads the built instance in the job's tree, not the template. at() throws if the node index is
  // out of range.
  const TemplateSheet& TreeSheet(int sheet, int node = 0) const {
    return job->Tree().at(node)->signature->Sheet(sheet);
  }
  // The cell of the first instance whose front holds run position `page`.
  const PageCell* CellOf(int page) const {
    // Only tree node 0 is searched; nested children are not.
    const Signature& s = *job->Tree().at(0)->signature;
    for (int k = 0; k < s.SheetCount(); ++k)
      for (int c = 0; c < s.Sheet(k).CellCount(); ++c)
        if (std::abs(s.Sheet(k).Cell(c).PageNumber(kFront)) == page) return &s.Sheet(k).Cell(c);
    // Callers dereference the result, so a position on no front ends the test with a crash rather
    // than a failed expectation.
    return nullptr;
  }
  std::vector<std::string> LayoutNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < set.GetLayoutCount(); ++i) names.push_back(set.GetLayout(i)->name);
    return names;
  }
  // Page elements are kept in the layout's own-element order; any element that is not a
  // CPageElement, such as a mark, is dropped.
  std::vector<const CPageElement*> PageElements(int layout) const {
    std::vector<const CPageElement*> out;
    const CElementRefList& list = set.GetLayout(layout)->OwnElements();
    for (std::size_t i = 0; i < list.GetCount(); ++i)
      if (auto* page = dynamic_cast<const CPageElement*>(list[i])) out.push_back(page);
    return out;
  }

  // Declared before `job`, so the job, which holds a pointer to this set, is destroyed first.
  CPageLayoutSet set;
  std::unique_ptr<ImpositionJob> job;
};

TEST(Shingling, CreepGrowsPerSheetOfPaperTowardTheMiddle) {
  struct Case {
    const char* what;
    int mode;
    double step, inmost, outmost;
    int correction;
    double outer, middle;  // creep of pages 1, 2, 15, 16 and of pages 7 to 10
  };
  // In mode 1 with 4 sheets, outer and middle differ by 0.3, three steps of 0.1. Correction 1
  // lowers both by 0.3 so the middle sits at 0, and correction 2 lowers them by half of that. Mode
  // 2 spans 0.3 to 0.6.
  const Case cases[] = {
      {"step, correction at the inner pages", 1, 0.1, 0, 0, 0, 0, 0.3},
      {"step, correction at the outer pages", 1, 0.1, 0, 0, 1, -0.3, 0},
      {"step, correction at both", 1, 0.1, 0, 0, 2, -0.15, 0.15},
      {"from outmost to inmost", 2, 0, 0.6, 0.3, 0, 0.3, 0.6},
  };
  for (const Case& c : cases) {
    SheetsFixture f;
    f.Folded(4);
    f.Pages(16);
    f.Params([&](RunPageParams& p) {
      p.shinglingMode = c.mode;
      p.shinglingStep = c.step;
      p.inmostCreep = c.inmost;
      p.outmostCreep = c.outmost;
      p.stepCorrection = c.correction;
    });
    // Creep is only checked on a build without errors.
    ASSERT_EQ(f.job->Errors().ErrorCount(), 0) << c.what;
    // Pages 1 and 15 stand for the outer fronts, and pages 7 and 9 for the middle ones.
    for (int page : {1, 15}) EXPECT_NEAR(f.CellOf(page)->Creep(), c.outer, 1e-12) << c.what << " page " << page;
    for (int page : {7, 9}) EXPECT_NEAR(f.CellOf(page)->Creep(), c.middle, 1e-12) << c.what << " page " << page;
  }
}

TEST(Shingling, NothingChangesWithoutAUsableStep) {
  struct Case {
    const char* what;
    int sheets, mode, correction;
  };
  // Mode 2 needs two sheets of paper; an unknown correction turns it off.
  const Case cases[] = {
      {"mode 2 at depth 1", 1, 2, 0}, {"mode 1 with correction 3", 4, 1, 3}, {"no shingling", 4, 0, 0}};
  for (const Case& c : cases) {
    SheetsFixture f;
    f.Folded(c.sheets);
    f.Pages(4 * c.sheets);
    // Taken before the shingling parameters change, to show the change leaves the template's own
    // cell where it was.
    const DRect untouched = f.job->Template().Signatures()[0]->Sheet(0).Cell(0).Rect(kFront);
    f.Params([&](RunPageParams& p) {
      p.shinglingMode = c.mode;
      p.shinglingStep = 0.5;
      p.inmostCreep = 1;
      p.outmostCreep = 2;
      p.stepCorrection = c.correction;
    });
    // Every sheet and both cells of the built instance must keep zero creep and the template's
    // rectangle.
    for (int s = 0; s < c.sheets; ++s)
      for (int cell = 0; cell < 2; ++cell) {
        EXPECT_EQ(f.TreeSheet(s).Cell(cell).Creep(), 0) << c.what;
        EXPECT_EQ(f.TreeSheet(s).Cell(cell).Rect(kFront),
                  f.job->Template().Signatures()[0]->Sheet(s).Cell(cell).Rect(kFront))
            << c.what;
      }
    EXPECT_EQ(f.TreeSheet(0).Cell(0).Rect(kFront), untouched) << c.what;
  }
}

TEST(Shingling, TheForeEdgeMovesInwardByParityAndTurn) {
  // Pages 3 (odd, front) and 4 (even, back) share a cell of creep 0.5.
  struct Case {
    int rotation;
    DRect oddDelta, evenDelta;  // added to x0, y0, x1, y1
  };
  // For rotation 0 the odd front loses 0.5 at x1 and the even back gains 0.5 at x0. Both narrow by
  // the creep at the edge the case names, and each further quarter turn moves that edge to the
  // next side.
  const Case cases[] = {
      {0, {0, 0, -0.5, 0}, {0.5, 0, 0, 0}},
      {1, {0, 0, 0, -0.5}, {0, 0.5, 0, 0}},
      {2, {0.5, 0, 0, 0}, {0, 0, -0.5, 0}},
      {3, {0, 0.5, 0, 0}, {0, 0, 0, -0.5}},
  };
  for (const Case& c : cases) {
    SheetsFixture f;
    SignatureRef signature = f.Folded(2);
    for (int s = 0; s < 2; ++s)
      for (int cell = 0; cell < 2; ++cell)
        for (int side : {kFront, kBack}) signature->Sheet(s).Cell(cell).SetRotation(side, c.rotation);
    f.Pages(8);
    f.Params([](RunPageParams& p) {
      p.shinglingMode = 1;
      p.shinglingStep = 0.5;
    });
    // The built cell is compared with the template cell it came from, which shingling leaves
    // unchanged.
    const PageCell& built = f.TreeSheet(0).Cell(1);
    const PageCell& original = signature->Sheet(0).Cell(1);
    ASSERT_EQ(built.PageNumber(kFront), 3);
    ASSERT_DOUBLE_EQ(built.Creep(), 0.5);
    // Adds the delta to each coordinate in turn.
    auto moved = [](const DRect& r, const DRect& d) {
      return DRect{r.x0 + d.x0, r.y0 + d.y0, r.x1 + d.x1, r.y1 + d.y1};
    };
    EXPECT_EQ(built.Rect(kFront), moved(original.Rect(kFront), c.oddDelta)) << "rotation " << c.rotation;
    EXPECT_EQ(built.Rect(kBack), moved(original.Rect(kBack), c.evenDelta)) << "rotation " << c.rotation;
  }
}

TEST(Shingling, NestedInstancesGoOnWhereTheirHostsPaperEnds) {
  SheetsFixture f;
  f.Folded(1);
  f.Pages(12);
  // With saddle stitching, 12 run pages on a 4-page signature build as one root instance with
  // nested instances below it, not three roots.
  f.job->SetBinding(kSaddleStitched, false, 2, 0, false);
  f.Params([](RunPageParams& p) {
    p.shinglingMode = 1;
    p.shinglingStep = 0.25;
  });
  ASSERT_EQ(f.job->Tree().size(), 1u);
  const SignatureNode* node = f.job->Tree()[0].get();
  // Follows the first child at each level; the creep grows by one step of 0.25 per level of
  // nesting.
  for (double creep : {0.0, 0.25, 0.5}) {
    ASSERT_TRUE(node);
    EXPECT_DOUBLE_EQ(node->signature->Sheet(0).Cell(0).Creep(), creep);
    node = node->children.empty() ? nullptr : node->children[0].get();
  }
  // Exactly three levels: 12 pages at 4 per instance.
  EXPECT_EQ(node, nullptr);
}

TEST(CreateImposition, LayoutsAreNamedAfterTheInstanceAndTheSheet) {
  struct Case {
    int sheets;
    std::vector<std::string> names;
  };
  // The suffix (k) numbers the sheets inside an instance only when an instance has more than one
  // sheet.
  const Case cases[] = {
      {1, {"sheet_1_front", "sheet_1_back", "sheet_2_front", "sheet_2_back", "sheet_3_front", "sheet_3_back"}},
      {2,
       {"sheet_1(1)_front", "sheet_1(1)_back", "sheet_1(2)_front", "sheet_1(2)_back", "sheet_2(1)_front",
        "sheet_2(1)_back", "sheet_2(2)_front", "sheet_2(2)_back", "sheet_3(1)_front", "sheet_3(1)_back",
        "sheet_3(2)_front", "sheet_3(2)_back"}},
  };
  for (const Case& c : cases) {
    SheetsFixture f;
    f.Folded(c.sheets);
    // Three instances of 4 * sheets run pages each; for 24 pages the file pages wrap after 16.
    f.Pages(3 * 4 * c.sheets);
    // This layout is absent from the expected names, showing that CreateImposition replaces the
    // layouts already in the set.
    f.set.InsertLayout(0, 100, 100, nullptr);
    ASSERT_EQ(f.job->CreateImposition(), 1);
    EXPECT_EQ(f.LayoutNames(), c.names);
    EXPECT_EQ(f.set.GetCurrentLayoutIndex(), 0);
  }
}

TEST(CreateImposition, NestedInstancesFollowTheirHostDepthFirst) {
  SheetsFixture f;
  f.Folded(1);
  f.Pages(12);
  f.job->SetBinding(kSaddleStitched, false, 2, 0, false);
  ASSERT_EQ(f.job->CreateImposition(), 1);
  // Nested instances produce the same names and order as three flat instances.
  EXPECT_EQ(f.LayoutNames(), (std::vector<std::string>{"sheet_1_front", "sheet_1_back", "sheet_2_front", "sheet_2_back",
                                                       "sheet_3_front", "sheet_3_back"}));
  // The outermost sheet holds the covers: run pages 1, 2 and 11, 12.
  std::vector<int> pages;
  for (int layout : {0, 1})
    for (const CPageElement* e : f.PageElements(layout)) pages.push_back(e->pageIndex + 1);
  // Element order inside a layout is front elements by cell: the front layout gives 1 and 11, the
  // back gives 2 and 12.
  EXPECT_EQ(pages, (std::vector<int>{1, 11, 2, 12}));
}

TEST(CreateImposition, WorkStylesPutTheBackBesideTheFrontOrNowhere) {
  SheetsFixture f;
  SignatureRef signature = f.Folded(1, kWorkAndTurn);
  TemplateSheet& sheet = signature->Sheet(0);
  // A stored size is set before ComputeCells so the cells are laid out on a 1000 x 400 sheet.
  sheet.SetStoredSize(1000, 400);
  sheet.ComputeCells();
  f.Pages(4);
  ASSERT_EQ(f.job->Rebuild(), 1);
  ASSERT_EQ(f.job->CreateImposition(), 1);
  ASSERT_EQ(f.LayoutNames(), std::vector<std::string>{"sheet_1"});
  // Front and back share one layout of the full stored width; the back half starts at 500.
  EXPECT_EQ(f.set.GetLayout(0)->GetWidth(), 1000);
  const TemplateSheet& built = f.TreeSheet(0);
  const auto elements = f.PageElements(0);
  ASSERT_EQ(elements.size(), 4u);  // two fronts, then two backs
  for (int i = 2; i < 4; ++i) {
    const PageCell& cell = built.Cell(i - 2);
    // The cell's left bleed, taking the back's bleed rectangle as shifted by the 500 offset.
    const double leftBleed = cell.Rect(kBack).x0 - (cell.BleedRect(kBack).x0 - 500);
    EXPECT_DOUBLE_EQ(elements[i]->GetX(), built.LeftMargin(kBack) + 500 + cell.Rect(kBack).x0 - leftBleed);
    EXPECT_GT(elements[i]->GetX(), 500);
    // pageIndex is 0-based, so an odd index is an even page number.
    EXPECT_EQ(elements[i]->pageIndex % 2, 1) << "back pages are the even ones";
  }

  // Work & Tumble: the back lies below the front on the same layout.
  SheetsFixture tumble;
  tumble.Folded(1, kWorkAndTumble);
  tumble.Pages(4);
  ASSERT_EQ(tumble.job->CreateImposition(), 1);
  ASSERT_EQ(tumble.LayoutNames(), std::vector<std::string>{"sheet_1"});
  const TemplateSheet& tumbled = tumble.TreeSheet(0);
  // Work & Tumble stacks the sides: the layout is as tall as both heights together.
  EXPECT_DOUBLE_EQ(tumble.set.GetLayout(0)->GetHeight(), tumbled.Height(kFront) + tumbled.Height(kBack));
  const auto stacked = tumble.PageElements(0);
  ASSERT_EQ(stacked.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const PageCell& cell = tumbled.Cell(i % 2);
    const int side = i < 2 ? kFront : kBack;
    // Back elements lie a full front height lower.
    const double below = side == kBack ? tumbled.Height(kFront) : 0;
    const double topBleed = cell.Rect(side).y0 - (cell.BleedRect(side).y0 - below);
    EXPECT_DOUBLE_EQ(stacked[i]->GetY(), below + tumbled.TopMargin(side) + cell.Rect(side).y0 - topBleed) << i;
  }

  SheetsFixture single;
  // Cell 1's front is renumbered to 2, so both run pages are fronts of one single-sided layout.
  single.Folded(1, kSingleSided)->Sheet(0).SetPageNumber(1, kFront, 2);
  single.Pages(2);
  ASSERT_EQ(single.job->CreateImposition(), 1);
  ASSERT_EQ(single.LayoutNames(), std::vector<std::string>{"sheet_1"});
  std::vector<int> pages;
  for (const CPageElement* e : single.PageElements(0)) pages.push_back(e->pageIndex + 1);
  EXPECT_EQ(pages, (std::vector<int>{1, 2}));
}

TEST(CreateImposition, BlankPositionsGetNoElement) {
  SheetsFixture f;
  f.Folded(2);
  // Position 5 is blank, so on the second sheet cell 0's front has no page and its back keeps page
  // 6.
  f.Pages(8, {5});  // the cell of pages 5 and 6 keeps page 6 only
  ASSERT_EQ(f.job->CreateImposition(), 1);
  std::vector<int> front, back;
  // Layouts 2 and 3 are the second sheet's front and back.
  for (const CPageElement* e : f.PageElements(2)) front.push_back(e->pageIndex + 1);
  for (const CPageElement* e : f.PageElements(3)) back.push_back(e->pageIndex + 1);
  EXPECT_EQ(front, std::vector<int>{7});
  EXPECT_EQ(back, (std::vector<int>{6, 8}));
}

TEST(CreateImposition, OrientationFollowsTheHead) {
  SheetsFixture f;
  SignatureRef signature = f.Folded(1);
  // With the head at position 1, cell rotations 1 and 3 yield orientation codes 0 and 2 on the
  // placed elements.
  f.job->Template().SetHeadPosition(1);
  signature->Sheet(0).Cell(0).SetRotation(kFront, 1);
  signature->Sheet(0).Cell(1).SetRotation(kFront, 3);
  f.Pages(4);
  ASSERT_EQ(f.job->CreateImposition(), 1);
  const auto elements = f.PageElements(0);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0]->GetTransform().GetOrientationCode(), 0);
  EXPECT_EQ(elements[1]->GetTransform().GetOrientationCode(), 2);
}

TEST(CreateImposition, PagesAreCroppedAtTheirTrimLessTheBleed) {
  // Trim mode 0, the page's trim box equal to the template's: the crop's
  // left edge is the trim box's left edge less the left bleed, and the
  // box is the cell grown by its bleed.
  SheetsFixture f;
  f.Folded(1, kSheetwiseTurn, "S", 10);
  f.Pages(4);
  ASSERT_EQ(f.job->CreateImposition(), 1);
  const TemplateSheet& sheet = f.TreeSheet(0);
  const auto elements = f.PageElements(0);
  ASSERT_EQ(elements.size(), 2u);
  for (int c = 0; c < 2; ++c) {
    const PageCell& cell = sheet.Cell(c);
    const double bL = cell.Rect(kFront).x0 - cell.BleedRect(kFront).x0;
    const double bB = cell.BleedRect(kFront).y1 - cell.Rect(kFront).y1;
    // The fixture's default bleed of 3 reaches the built cell.
    EXPECT_DOUBLE_EQ(bL, 3);
    // The fixture's trim box lies 10 mm inside the page to within its
    // points' rounding.
    EXPECT_NEAR(elements[c]->GetCropRect().x0, 10 - bL, 2e-3);
    // y downward from the page's top: the crop's bottom is the trim's bottom plus its bleed
    EXPECT_NEAR(elements[c]->GetCropRect().y1, 287 + bB, 2e-3);
    EXPECT_NEAR(elements[c]->GetX(), sheet.LeftMargin(kFront) + cell.Rect(kFront).x0 - bL, 1e-9);
    // The crop spans the 190 trim plus 3 of bleed on each side: 196.
    EXPECT_NEAR(elements[c]->GetCropRect().Width(), 190 + 6, 1e-3);
  }
}

TEST(CreateImposition, TrimMode2TakesThePositionFromTheParameters) {
  SheetsFixture f;
  f.Folded(1, kSheetwiseTurn, "S", 10);
  f.Pages(4);
  // Trim mode 2 takes the trim position from these values, separately for odd and even pages since
  // evenSameAsOdd is 0.
  f.Params([](RunPageParams& p) {
    p.trimMode = 2;
    p.evenSameAsOdd = 0;
    p.oddTrimLeft = 12;
    p.oddTrimBottom = 15;
    p.evenTrimLeft = 20;
    p.evenTrimBottom = 25;
  });
  ASSERT_EQ(f.job->CreateImposition(), 1);
  const PageCell& cell = f.TreeSheet(0).Cell(0);
  struct Case {
    const CPageElement* element;
    int side;
    double left, bottom;
  };
  // The first page element of layout 0 (front) and of layout 1 (back), both from cell 0.
  const Case cases[] = {{f.PageElements(0)[0], kFront, 12, 15}, {f.PageElements(1)[0], kBack, 20, 25}};
  for (const Case& c : cases) {
    const double bL = cell.Rect(c.side).x0 - cell.BleedRect(c.side).x0;
    const double bB = cell.BleedRect(c.side).y1 - cell.Rect(c.side).y1;
    const double pageHeight = c.element->GetSourceHeight();
    EXPECT_NEAR(c.element->GetCropRect().x0, c.left - bL, 1e-9) << "side " << c.side;
    // The bottom is measured up from the page's bottom edge. For the front with a bleed of 3, that
    // gives a crop left of 9 and a distance of 12.
    EXPECT_NEAR(pageHeight - c.element->GetCropRect().y1, c.bottom - bB, 1e-9) << "side " << c.side;
  }
}

TEST(CreateImposition, CreepShiftsOddPagesUnlessTheyOptOut) {
  struct Case {
    const char* what;
    bool optOut;
    double odd, even;  // crop left of page 1 and of page 2 less their unshifted value
  };
  const Case cases[] = {{"shingled", false, 0.2, 0}, {"opted out", true, 0, 0}};
  for (const Case& c : cases) {
    SheetsFixture f;
    f.Folded(2);
    f.Pages(8);
    if (c.optOut) {
      RunPageParams own = f.job->DefaultParams();
      own.disableShingling = 1;
      // Custom parameters are set on run pages 1 and 2 only; the job's defaults stay shingled.
      f.job->GetRunPage(1)->SetCustomParams(&own);
      f.job->GetRunPage(2)->SetCustomParams(&own);
    }
    // Mode 2, outermost creep 0.2: pages 1 and 2 lie on the outer sheet.
    f.Params([](RunPageParams& p) {
      p.shinglingMode = 2;
      p.outmostCreep = 0.2;
      p.inmostCreep = 0.4;
    });
    ASSERT_EQ(f.job->CreateImposition(), 1);
    const PageCell& cell = f.TreeSheet(0).Cell(0);
    // The cell's creep stays 0.2 even when the pages opt out, so opting out changes only how the
    // pages are placed.
    ASSERT_DOUBLE_EQ(cell.Creep(), 0.2) << c.what;
    const CPageElement* odd = f.PageElements(0)[0];
    const CPageElement* even = f.PageElements(1)[0];
    ASSERT_EQ(odd->pageIndex, 0);
    ASSERT_EQ(even->pageIndex, 1);
    const double bL = cell.Rect(kFront).x0 - cell.BleedRect(kFront).x0;
    const double bLBack = cell.Rect(kBack).x0 - cell.BleedRect(kBack).x0;
    EXPECT_NEAR(odd->GetCropRect().x0 - (10 - bL), c.odd, 2e-3) << c.what;
    EXPECT_NEAR(even->GetCropRect().x0 - (10 - bLBack), c.even, 2e-3) << c.what;
    // The even page's narrowed left edge moves its element instead.
    const double shift = c.optOut ? 0 : 0.2;
    // The expected position uses the template's cell, so any difference comes from creep alone.
    EXPECT_NEAR(even->GetX() - (f.TreeSheet(0).LeftMargin(kBack) +
                                f.job->Template().Signatures()[0]->Sheet(0).Cell(0).Rect(kBack).x0 - bLBack),
                shift, 1e-9)
        << c.what;
  }
}

TEST(CreateImposition, AnEmptyTreeLeavesNoLayout) {
  SheetsFixture f;
  f.Folded(1);
  f.Pages(4);
  // Odd page numbers make the build fail.
  f.job->Template().Signatures()[0]->Sheet(0).SetPageNumber(0, kFront, 9);
  // Rebuild returns 0 here, yet CreateImposition below still returns 1.
  ASSERT_EQ(f.job->Rebuild(), 0);
  f.set.InsertLayout(0, 100, 100, nullptr);
  ASSERT_EQ(f.job->CreateImposition(), 1);
  // The layout inserted above is removed and none replaces it, so no layout is current.
  EXPECT_EQ(f.set.GetLayoutCount(), 0);
  EXPECT_EQ(f.set.GetCurrentLayoutIndex(), -1);
}

TEST(CreateImposition, SheetMarksAddTheirElementsPerSide) {
  SheetsFixture f;
  SignatureRef signature = f.Folded(1, kSheetwiseTurn, "S", 10);
  signature->Sheet(0).AddMark(SheetMarkRef(new SheetCropMark(&signature->Sheet(0))));
  // Cells are computed again after the mark is added.
  signature->Sheet(0).ComputeCells();
  f.Pages(4);
  ASSERT_EQ(f.job->CreateImposition(), 1);
  for (int layout : {0, 1}) {
    const CElementRefList& list = f.set.GetLayout(layout)->OwnElements();
    EXPECT_GT(list.GetCount(), f.PageElements(layout).size()) << "layout " << layout;
    // Pages first, then the marks.
    EXPECT_NE(dynamic_cast<const CPageElement*>(list[0]), nullptr);
    EXPECT_EQ(dynamic_cast<const CPageElement*>(list[list.GetCount() - 1]), nullptr);
  }
}

// ---- the job behind a job document ----

class EngineDocument : public ::testing::Test {
protected:
  void SetUp() override {
    // The registered factory is swapped for none and saved, then the engine registers its own.
    // TearDown puts the saved one back, so other tests see the registration they had before.
    previous_ = RegisterImpositionJobFactory(nullptr);
    RegisterImpositionEngine();
  }
  void TearDown() override { RegisterImpositionJobFactory(previous_); }
  ImpositionJobFactory previous_ = nullptr;
};

TEST_F(EngineDocument, NewJobDocumentsGetAnImpositionJob) {
  test::RecordingUiSink sink;
  CDocumentTESSEL doc(sink);
  ASSERT_TRUE(doc.OnNewDocument(CDocumentTESSEL::kImpositionJob));
  auto* job = dynamic_cast<ImpositionJob*>(doc.GetLayoutSet().GetJob());
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->Set(), &doc.GetLayoutSet());
  // Besides the run pages, the command needs at least one signature in the template.
  EXPECT_FALSE(doc.OnUpdateCreateImposition()) << "no signature, no run page";

  workfile_fixtures::WorkFile file;
  file.pages.resize(4);
  ASSERT_TRUE(
      doc.GetLayoutSet().AddWorkFile(test::WriteWorkFixture(test::NewFixtureFolder(), "doc", file), kFileId, 0));
  RunPageParams params;
  params.trimMode = 1;
  // Default-constructed parameters with trim mode 1; the bleed is left at its default.
  job->SetDefaultParams(params);
  SignatureRef signature(new Signature(&job->Template()));
  auto sheet = std::make_unique<TemplateSheet>(signature.get());
  sheet->SetPendingDimensions(kSheetwiseTurn, 1, 2);
  sheet->ApplyDimensions(true);
  for (int c = 0; c < 2; ++c) {
    sheet->SetPageNumber(c, kFront, 2 * c + 1);
    sheet->SetPageNumber(c, kBack, 2 * c + 2);
  }
  signature->AddSheet(std::move(sheet));
  job->Template().InsertSignature(signature, -1);
  EXPECT_FALSE(doc.OnUpdateCreateImposition()) << "no run page";
  // Flat (file id, page index) pairs: file pages 0, 1 and 2 appended at the end.
  job->InsertRunPages({static_cast<int>(kFileId), 0, static_cast<int>(kFileId), 1, static_cast<int>(kFileId), 2}, -1);
  EXPECT_TRUE(doc.OnUpdateCreateImposition());

  doc.OnCreateImposition();
  const CPageLayoutSet& set = doc.GetLayoutSet();
  ASSERT_EQ(set.GetLayoutCount(), 2);
  EXPECT_EQ(set.GetLayout(0)->name, "sheet_1_front");
  EXPECT_EQ(set.GetCurrentLayoutIndex(), 0);
  EXPECT_EQ(set.GetLayout(0)->CountElements(CPageLayout::kOwnElements), 2);
  // Three run pages fill the front's two cells (pages 1 and 3) and only cell 0 of the back (page
  // 2).
  EXPECT_EQ(set.GetLayout(1)->CountElements(CPageLayout::kOwnElements), 1) << "page 4 is past the run list";
  EXPECT_TRUE(doc.IsModified());
  // The document is modified, but the command records no undoable operation.
  EXPECT_EQ(doc.GetOperationCount(), 0);

  // A build with errors disables the command.
  signature->Sheet(0).SetPageNumber(0, kFront, 7);
  job->Rebuild();
  EXPECT_GT(job->GetErrorCount(), 0);
  EXPECT_FALSE(doc.OnUpdateCreateImposition());
}

}  // namespace
}  // namespace tessel
