// Crop, folding and registration marks: default positions, the lines and
// symbols they lay out, the margins they ask for, grids they do not fit,
// and the layout elements they generate.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/Numbers.h"
#include "tessel/imposition/SheetCropMark.h"
#include "tessel/imposition/SheetFoldingMark.h"
#include "tessel/imposition/SheetRegistrationMark.h"
#include "tessel/imposition/tests/ImpositionFakes.h"
#include "tessel/model/CropMarkElement.h"
#include "tessel/model/FoldMarkElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/RegMarkElement.h"

namespace tessel {
namespace {

using testing::TemplateFixture;

std::string LineNum(double v) { return common::FormatShortest(v); }

std::string Pairs(const std::vector<int>& list) {
  std::string s;
  for (std::size_t i = 0; i + 1 < list.size(); i += 2)
    s += (s.empty() ? "(" : " (") + std::to_string(list[i]) + "," + std::to_string(list[i + 1]) + ")";
  return s;
}

// "x,y,length[,flag]" per line.
std::string Lines(const std::vector<MarkLine>& lines, const std::vector<int>* flags = nullptr) {
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    s += (s.empty() ? "" : " ") + LineNum(lines[i].x) + "," + LineNum(lines[i].y) + "," + LineNum(lines[i].length);
    if (flags) s += "," + std::to_string((*flags)[i]);
  }
  return s;
}

std::string Centres(const std::vector<MarkPoint>& points) {
  std::string s;
  for (const MarkPoint& p : points) s += (s.empty() ? "" : " ") + LineNum(p.x) + "," + LineNum(p.y);
  return s;
}

template <class Mark>
common::Ref<Mark> AddTo(TemplateSheet& sheet) {
  common::Ref<Mark> mark(new Mark(&sheet));
  sheet.AddMark(mark);
  sheet.ComputeCells();
  return mark;
}

TEST(LineMarks, OnePageDefaults) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 1);
  auto crop = AddTo<SheetCropMark>(sheet);
  auto folding = AddTo<SheetFoldingMark>(sheet);
  auto registration = AddTo<SheetRegistrationMark>(sheet);
  for (int side : {kFront, kBack}) {
    EXPECT_EQ(Pairs(crop->positions[side]), "(0,0) (0,2) (2,0) (2,2)");
    // Eight lines of 10 mm starting 3 mm beyond the trim corners.
    EXPECT_EQ(Lines(crop->VerticalLines(side), &crop->VerticalLineLeft(side)),
              "0,-13,10,1 210,-13,10,0 0,300,10,1 210,300,10,0");
    EXPECT_EQ(Lines(crop->HorizontalLines(side), &crop->HorizontalLineTop(side)),
              "-13,0,10,1 213,0,10,1 -13,297,10,0 213,297,10,0");
    EXPECT_TRUE(folding->positions[side].empty());
    EXPECT_TRUE(folding->VerticalLines(side).empty() && folding->HorizontalLines(side).empty());
    EXPECT_EQ(Pairs(registration->positions[side]), "(2,2) (1,2) (0,2) (2,1) (0,1) (2,0) (1,0) (0,0)");
    // Centres 3 + 10 / 2 = 8 mm beyond the trim edges.
    EXPECT_EQ(Centres(registration->Centres(side)),
              "218,305 218,148.5 218,-8 105,305 105,-8 -8,305 -8,148.5 -8,-8");
  }
  EXPECT_EQ(crop->GetKindName(), "Crop mark");
  EXPECT_EQ(folding->GetKindName(), "Folding mark");
  EXPECT_EQ(registration->GetKindName(), "Registration mark");
}

TEST(LineMarks, CropLinesBetweenPagesAreCutToTheGutter) {
  struct Case {
    double half;
    const char* horizontal;  // the horizontal lines of the top row of corners
  };
  const Case cases[] = {
      // Free distance 2, or exactly 3, is not greater than 3: no lines
      // between the pages.
      {2, "-13,0,10,1 427,0,10,1 -13,297,10,0 427,297,10,0"},
      {3, "-13,0,10,1 429,0,10,1 -13,297,10,0 429,297,10,0"},
      // 5 - 3 = 2 mm between the pages.
      {5, "-13,0,10,1 213,0,2,1 215,0,2,1 433,0,10,1 -13,297,10,0 213,297,2,0 215,297,2,0 433,297,10,0"},
  };
  for (const Case& c : cases) {
    TemplateFixture f;
    TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 2, c.half);
    auto crop = AddTo<SheetCropMark>(sheet);
    EXPECT_EQ(Lines(crop->HorizontalLines(kFront), &crop->HorizontalLineTop(kFront)), c.horizontal) << c.half;
    // Above and below the content every corner has its full line.
    ASSERT_EQ(crop->VerticalLines(kFront).size(), 8u) << c.half;
    for (const MarkLine& l : crop->VerticalLines(kFront)) EXPECT_EQ(l.length, 10) << c.half;
  }
}

TEST(LineMarks, FoldingLines) {
  {
    TemplateFixture f;
    TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 2, 5);
    auto folding = AddTo<SheetFoldingMark>(sheet);
    EXPECT_EQ(Pairs(folding->positions[kFront]), "(0,3) (2,3)");
    EXPECT_EQ(Lines(folding->VerticalLines(kFront)), "215,-13,10 215,300,10");
    EXPECT_TRUE(folding->HorizontalLines(kFront).empty());
  }
  {
    TemplateFixture f;
    TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 3, 3, 5);
    auto folding = AddTo<SheetFoldingMark>(sheet);
    EXPECT_EQ(Pairs(folding->positions[kFront]),
              "(0,3) (0,7) (3,0) (3,3) (3,7) (3,10) (7,0) (7,3) (7,7) (7,10) (10,3) (10,7)");
    // Each crossing: a vertical and a horizontal line of 20 mm centred on it.
    EXPECT_EQ(Lines(folding->VerticalLines(kFront)),
              "215,-13,10 435,-13,10 215,292,20 435,292,20 215,599,20 435,599,20 215,914,10 435,914,10");
    EXPECT_EQ(Lines(folding->HorizontalLines(kFront)),
              "-13,302,10 205,302,20 425,302,20 653,302,10 -13,609,10 205,609,20 425,609,20 653,609,10");
  }
  {
    // Column gutter halves under D at a crossing: the vertical line is what
    // the row gutter leaves (5 - 3 above and below); the horizontal line
    // has room for its full 2 x 10.
    TemplateFixture f;
    TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 2, 2);
    sheet.SetGutterArrays({2, 2}, {5, 5});
    sheet.ComputeCells();
    auto folding = AddTo<SheetFoldingMark>(sheet);
    EXPECT_EQ(Lines(folding->VerticalLines(kFront)), "212,-13,10 212,300,4 212,607,10");
    EXPECT_EQ(Lines(folding->HorizontalLines(kFront)), "-13,302,10 202,302,20 427,302,10");
    // Both gutters under D: the crossing leaves nothing at all.
    sheet.SetGutterArrays({2, 2}, {2, 2});
    sheet.ComputeCells();
    EXPECT_EQ(Lines(folding->VerticalLines(kFront)), "212,-13,10 212,601,10");
    EXPECT_EQ(Lines(folding->HorizontalLines(kFront)), "-13,299,10 427,299,10");
  }
}

TEST(LineMarks, RegistrationSymbolsNeedTheirWholeSize) {
  struct Case {
    double half;
    std::size_t centres;
  };
  // Two columns: ten symbols beside the outer edges always; the six facing
  // the gutter need lineLength + distance = 13 mm in their gutter half.
  const Case cases[] = {{12.9, 10}, {13, 16}};
  for (const Case& c : cases) {
    TemplateFixture f;
    TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 2, c.half);
    auto registration = AddTo<SheetRegistrationMark>(sheet);
    EXPECT_EQ(registration->Centres(kFront).size(), c.centres) << c.half;
  }
}

TEST(LineMarks, AutomaticMarginsMakeRoomForTheLines) {
  struct Case {
    double bleed;
    int sides;
    double front, back;
  };
  const Case cases[] = {{0, 3, 13, 13}, {5, 3, 13, 13}, {20, 3, 20, 20}, {2, 2, 2, 13}};
  for (const Case& c : cases) {
    TemplateFixture f;
    f.job.bleed = c.bleed;
    TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 2, 3, 4);
    auto crop = AddTo<SheetCropMark>(sheet);
    crop->sides = c.sides;
    sheet.ComputeCells();
    for (int side : {kFront, kBack}) {
      const double want = side == kFront ? c.front : c.back;
      EXPECT_EQ(sheet.LeftMargin(side), want) << c.bleed << " " << c.sides << " side " << side;
      EXPECT_EQ(sheet.RightMargin(side), want);
      EXPECT_EQ(sheet.TopMargin(side), want);
      EXPECT_EQ(sheet.BottomMargin(side), want);
    }
    EXPECT_EQ(sheet.Width(kFront), sheet.ContentWidth() + 2 * c.front);
  }
  // Only pairs on an outer edge ask for room: a mark with the top-left
  // corner only needs it left and above.
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 1);
  auto crop = AddTo<SheetCropMark>(sheet);
  crop->positions[kFront] = {0, 0};
  crop->lineLength = 5;
  crop->distance = 1;
  EXPECT_EQ(crop->SpaceLeft(kFront), 6);
  EXPECT_EQ(crop->SpaceTop(kFront), 6);
  EXPECT_EQ(crop->SpaceRight(kFront), 0);
  EXPECT_EQ(crop->SpaceBottom(kFront), 0);
  crop->enabled = 0;  // no longer on the side: no room asked for
  EXPECT_EQ(crop->SpaceLeft(kFront), 0);
}

TEST(LineMarks, PositionsOffTheGridArePassedOverAndKept) {
  TemplateFixture f;
  TemplateSheet& narrow = f.AddSheet(kSheetwiseTurn, 1, 1);
  auto crop = AddTo<SheetCropMark>(narrow);
  // (0, 6) fits two columns only, (0, 7) and (-2, 0) no grid; an unpaired
  // value at the end.
  const std::vector<int> foreign{0, 6, 0, 7, -2, 0, 0};
  crop->positions = {foreign, foreign};
  narrow.ComputeCells();
  for (int side : {kFront, kBack}) {
    EXPECT_TRUE(crop->VerticalLines(side).empty() && crop->HorizontalLines(side).empty());
    EXPECT_EQ(crop->SpaceLeft(side) + crop->SpaceRight(side) + crop->SpaceTop(side) + crop->SpaceBottom(side), 0);
    EXPECT_EQ(crop->positions[side], foreign);
  }
  auto folding = AddTo<SheetFoldingMark>(narrow);
  auto registration = AddTo<SheetRegistrationMark>(narrow);
  folding->positions = {foreign, foreign};
  registration->positions = {foreign, foreign};
  narrow.ComputeCells();
  EXPECT_TRUE(registration->Centres(kFront).empty());
  EXPECT_TRUE(folding->VerticalLines(kFront).empty());

  // The same mark on a sheet whose grid holds (0, 6) is whole again.
  TemplateSheet& wide = f.AddSheet(kSheetwiseTurn, 1, 2);
  wide.AddMark(crop->Clone(&wide));
  wide.ComputeCells();
  const auto& copy = static_cast<const SheetCropMark&>(*wide.Marks().back());
  EXPECT_EQ(Lines(copy.VerticalLines(kFront), &copy.VerticalLineLeft(kFront)), "420,-13,10,0");
  EXPECT_EQ(Lines(copy.HorizontalLines(kFront)), "423,0,10");
  EXPECT_EQ(copy.SpaceRight(kFront), 13);

  // Applying dimensions brings the defaults back.
  narrow.SetPendingDimensions(kSheetwiseTurn, 1, 1);
  narrow.ApplyDimensions(true);
  EXPECT_EQ(Pairs(crop->positions[kBack]), "(0,0) (0,2) (2,0) (2,2)");
  EXPECT_EQ(crop->VerticalLines(kBack).size(), 4u);
}

TEST(LineMarks, SidesNotSelectedKeepTheirLinesAndSingleSidedHasNoBack) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 1);
  auto crop = AddTo<SheetCropMark>(sheet);
  crop->sides = 1;
  crop->positions[kBack] = {};
  crop->positions[kFront] = {0, 0};
  sheet.ComputeCells();
  EXPECT_EQ(crop->VerticalLines(kFront).size(), 1u);
  EXPECT_EQ(crop->VerticalLines(kBack).size(), 4u);  // from the first layout

  TemplateSheet& single = f.AddSheet(kSingleSided, 1, 1);
  auto one = AddTo<SheetCropMark>(single);
  EXPECT_EQ(one->VerticalLines(kFront).size(), 4u);
  EXPECT_TRUE(one->VerticalLines(kBack).empty());
}

TEST(LineMarks, CloneCopiesValuesPositionsAndGeometry) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 2, 2, 5);
  auto registration = AddTo<SheetRegistrationMark>(sheet);
  registration->shape = 3;
  registration->lineLength = 6;
  registration->lineWidth = 0.25;
  registration->distance = 1;
  registration->positions[kBack] = {0, 0};
  registration->allSeparations = 0;
  registration->cyan = 1;
  sheet.ComputeCells();
  TemplateSheet& other = f.AddSheet(kSheetwiseTurn, 1, 1);
  const auto copy = registration->Clone(&other);
  const auto& r = static_cast<const SheetRegistrationMark&>(*copy);
  EXPECT_EQ(r.Kind(), MarkKind::Registration);
  EXPECT_EQ(r.Sheet(), &other);
  EXPECT_EQ(r.shape, 3);
  EXPECT_EQ(r.lineLength, 6);
  EXPECT_EQ(r.lineWidth, 0.25);
  EXPECT_EQ(r.distance, 1);
  EXPECT_EQ(r.positions, registration->positions);
  EXPECT_EQ(r.cyan, 1);
  EXPECT_EQ(r.Centres(kFront), registration->Centres(kFront));
  EXPECT_EQ(Centres(r.Centres(kBack)), "-4,-4");
  // CopyValues between line kinds takes the lengths and positions too.
  auto crop = AddTo<SheetCropMark>(other);
  crop->CopyValues(r);
  EXPECT_EQ(crop->lineLength, 6);
  EXPECT_EQ(crop->positions, registration->positions);
}

// The elements of both sides of one 2 x 2 Sheetwise Turn sheet (gutters
// 5 + 5, trim 210 x 297) as signatures 1 and 2 of two, moved by (20, 30).
TEST(LineMarks, GeneratedElements) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 2, 2, 5);
  auto crop = AddTo<SheetCropMark>(sheet);
  auto folding = AddTo<SheetFoldingMark>(sheet);
  auto registration = AddTo<SheetRegistrationMark>(sheet);
  folding->sides = 2;
  folding->signatureMode = 2;  // the last signature only
  folding->signatureNumber = 1;
  registration->sides = 1;
  registration->signatureMode = 1;  // the second signature only
  registration->signatureNumber = 2;
  registration->allSeparations = 0;
  registration->black = 1;
  registration->spotColorsOn = 1;
  registration->SetSpotColors(" Gold ,black");
  registration->shape = 2;
  sheet.ComputeCells();

  struct Case {
    int signature, side;
    std::size_t crop, folding, registration;
  };
  const Case cases[] = {
      {1, kFront, 32, 0, 0},
      {1, kBack, 32, 0, 0},
      {2, kFront, 32, 0, 12},
      {2, kBack, 32, 6, 0},
  };
  CPageLayoutSet set;
  CPageLayout layout(&set);
  std::set<int> ids;
  for (const Case& c : cases) {
    // The build's instance: a clone numbered c.signature of 2 from the
    // first and -(3 - c.signature) from the last.
    SignatureRef instance = f.signature->Clone(f.tpl.get());
    instance->SetSequenceNumbers(c.signature, c.signature - 3);
    const TemplateSheet& s = instance->Sheet(0);
    ASSERT_EQ(s.Marks().size(), 3u);
    CElementRefList cropList, foldList, regList;
    s.Marks()[0]->GenerateElements(c.side, layout, 20, 30, cropList);
    s.Marks()[1]->GenerateElements(c.side, layout, 20, 30, foldList);
    s.Marks()[2]->GenerateElements(c.side, layout, 20, 30, regList);
    const std::string what = "signature " + std::to_string(c.signature) + " side " + std::to_string(c.side);
    EXPECT_EQ(cropList.GetCount(), c.crop) << what;
    EXPECT_EQ(foldList.GetCount(), c.folding) << what;
    EXPECT_EQ(regList.GetCount(), c.registration) << what;
    for (const CElementRefList* list : {&cropList, &foldList, &regList}) {
      for (const ElementRef& e : *list) {
        EXPECT_TRUE(ids.insert(e->id).second) << "id " << e->id << " given twice";
        EXPECT_EQ(e->group, 0);
        EXPECT_EQ(e->locked, 1);
        EXPECT_EQ(e->GetOwner(), &set);
      }
    }
    // The first vertical and the first horizontal crop line belong to the
    // top-left corner: trim edges 3 (left) and 0 (top).
    const auto* v = static_cast<const CCropMarkElement*>(cropList[0]);
    EXPECT_EQ(LineNum(v->GetX()) + " " + LineNum(v->GetY()) + " " + LineNum(v->length) + " " + LineNum(v->lineWidth), "20 17 10 0.1");
    EXPECT_EQ(v->vertical, 1);
    EXPECT_EQ(v->trimEdge, 3);
    EXPECT_TRUE(v->separationNames.empty());
    const auto* h = static_cast<const CCropMarkElement*>(cropList[16]);
    EXPECT_EQ(LineNum(h->GetX()) + " " + LineNum(h->GetY()) + " " + LineNum(h->length), "7 30 10");
    EXPECT_EQ(h->vertical, 0);
    EXPECT_EQ(h->trimEdge, 0);
    // Edge codes of all 32: 8 each of left, right (vertical) and top, bottom.
    int edges[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < cropList.GetCount(); ++i) {
      const auto* e = static_cast<const CCropMarkElement*>(cropList[i]);
      ++edges[e->trimEdge];
      EXPECT_EQ(e->vertical, i < 16 ? 1 : 0);
      EXPECT_EQ(e->length, e->trimEdge % 2 == 1 ? (e->GetY() < 30 || e->GetY() > 600 ? 10 : 2)
                                                : (e->GetX() < 20 || e->GetX() > 420 ? 10 : 2))
          << i;
    }
    EXPECT_EQ(std::string() + char('0' + edges[0]) + char('0' + edges[1]) + char('0' + edges[2]) + char('0' + edges[3]),
              "8888");
    if (c.folding) {
      const auto* fv = static_cast<const CFoldMarkElement*>(foldList[1]);  // the crossing
      EXPECT_EQ(LineNum(fv->GetX()) + " " + LineNum(fv->GetY()) + " " + LineNum(fv->length), "235 322 20");
      EXPECT_EQ(fv->vertical, 1);
      EXPECT_EQ(static_cast<const CFoldMarkElement*>(foldList[3])->vertical, 0);
    }
    if (c.registration) {
      const auto* r = static_cast<const CRegMarkElement*>(regList[0]);
      // Centre (438, 612) beyond the bottom-right corner; the element's corner 5 mm up and left.
      EXPECT_EQ(LineNum(r->GetX()) + " " + LineNum(r->GetY()) + " " + LineNum(r->size) + " " + std::to_string(r->shape),
                "453 637 10 2");
      EXPECT_EQ(r->separationNames, (std::vector<std::string>{"Black", "Gold"}));
    }
  }
}

}  // namespace
}  // namespace tessel
