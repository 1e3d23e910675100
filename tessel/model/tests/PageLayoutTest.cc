// One layout: stacking, groups, plate colours, drawing into the view and
// writing a sheet page (a real PDF checked by qpdf and pdfinfo).
#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <regex>

#include "pdfio/Document.h"
#include "pdfio/tests/WriterSupport.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/ScreenBuffer.h"
#include "tessel/model/ViewMapper.h"
#include "tessel/model/tests/LayoutTestElement.h"
#include "tessel/model/tests/RasterDrawingContext.h"
#include "tessel/model/tests/RecordingDrawingContext.h"
#include "tessel/model/tests/RecordingSheetWriter.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

using pdfio_test::Quote;
using pdfio_test::RunCommand;

// Appends to the layout's own list, position -1.
LayoutTestElement* Put(CPageLayout& layout, int id, double x, double y, double w = 10, double h = 10) {
  auto* e = new LayoutTestElement(id, x, y, w, h);
  layout.InsertElement(ElementRef(e), false, -1);
  return e;
}

std::vector<int> Ids(const CElementRefList& list) {
  std::vector<int> ids;
  for (const ElementRef& e : list) ids.push_back(e->id);
  return ids;
}

// Builds a colour of the plate-list kind from the given names, in their order.
CPlateColor Plates(std::vector<std::string> names) {
  CPlateColor c;
  c.SetPlateList(names);
  return c;
}

// List kinds print their names after a label; any other kind prints its single name and numeric
// kind, as in Black (3).
std::string Show(const CPlateColor& c) {
  if (c.kind == CPlateColor::kPlateList || c.kind == CPlateColor::kSeparationList) {
    std::string out = c.kind == CPlateColor::kPlateList ? "plates:" : "separations:";
    for (const std::string& n : c.names) out += " " + n;
    return out;
  }
  return c.name + " (" + std::to_string(c.kind) + ")";
}

// ---- Stacking and groups ----

TEST(PageLayout, InsertPositions) {
  struct Case {
    long position;
    bool toPasteboard;
    std::vector<int> own, board;
  };
  // Own list 1, 2, 3 and pasteboard 4 before each insertion: 0 goes to the front, -1 to the end, 3
  // (the count) and 99 also append, 1 goes after the first; on the pasteboard 0 goes before 4 and
  // -1 after it.
  const Case cases[] = {
      {0, false, {9, 1, 2, 3}, {4}},  {-1, false, {1, 2, 3, 9}, {4}}, {3, false, {1, 2, 3, 9}, {4}},
      {99, false, {1, 2, 3, 9}, {4}}, {1, false, {1, 9, 2, 3}, {4}}, {-1, true, {1, 2, 3}, {4, 9}},
      {0, true, {1, 2, 3}, {9, 4}},
  };
  for (const Case& c : cases) {
    CPageLayoutSet set;
    CPageLayout* layout = set.InsertLayout(0, 100, 100, nullptr);
    for (int id : {1, 2, 3}) Put(*layout, id, 10, 10);
    // Element 4 reaches the pasteboard through the layout's own InsertElement, with the pasteboard
    // flag set.
    layout->InsertElement(ElementRef(new LayoutTestElement(4, 300, 10, 10, 10)), true, -1);
    auto* e = new LayoutTestElement(9, 10, 10, 10, 10);
    layout->InsertElement(ElementRef(e), c.toPasteboard, c.position);
    EXPECT_EQ(Ids(layout->OwnElements()), c.own) << c.position;
    EXPECT_EQ(Ids(set.Pasteboard()), c.board) << c.position;
    EXPECT_EQ(e->GetLayout(), c.toPasteboard ? nullptr : layout) << "only the own list tells the element";
    CElementRefList all;
    layout->GetElements(all, CPageLayout::kOwnElements | CPageLayout::kPasteboardElements);
    // Counting with mask 3 gives the same number as collecting own and pasteboard elements
    // together.
    EXPECT_EQ(static_cast<int>(all.GetCount()), layout->CountElements(3));
    layout->GetElements(all, CPageLayout::kSourceSheetElements);
    // The list still held elements from the call above, so GetElements must clear it before
    // filling; no source layout here means nothing to add.
    EXPECT_TRUE(all.IsEmpty());
  }
}

TEST(PageLayout, SourceSheetElementsCountAsAThirdGroup) {
  CPageLayoutSet set;
  CPageLayout* source = set.InsertLayout(0, 100, 100, nullptr);
  // Layout 1 is built on layout 0 as its source sheet.
  CPageLayout* layout = set.InsertLayout(1, 100, 100, source);
  Put(*source, 1, 10, 10);
  Put(*source, 2, 10, 10);
  Put(*layout, 3, 10, 10);
  CElementRefList list;
  layout->GetElements(list, CPageLayout::kOwnElements | CPageLayout::kSourceSheetElements);
  // Own elements come first, then the source sheet's in their order.
  EXPECT_EQ(Ids(list), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(layout->CountElements(CPageLayout::kSourceSheetElements), 2);
}

TEST(PageLayout, NextFreeGroup) {
  struct Case {
    std::vector<int> own, board;
    int expected;
  };
  // The result is the lowest positive group used neither on the layout nor on the pasteboard: {1,
  // 2, 4} gives 3, group 0 is ignored, and own 1 plus pasteboard 2 gives 3.
  const Case cases[] = {
      {{1, 2, 4}, {}, 3}, {{}, {}, 1}, {{0, 0}, {}, 1}, {{2, 3}, {}, 1}, {{1}, {2}, 3}, {{1, 2, 3}, {4, 5}, 6},
  };
  for (const Case& c : cases) {
    CPageLayoutSet set;
    CPageLayout* layout = set.InsertLayout(0, 100, 100, nullptr);
    int id = 0;
    for (int g : c.own) Put(*layout, ++id, 10, 10)->group = g;
    for (int g : c.board) {
      // x 300 puts these off the 100-wide layout.
      auto* e = new LayoutTestElement(++id, 300, 10, 10, 10);
      e->group = g;
      set.InsertPasteboardElement(ElementRef(e), -1);
    }
    EXPECT_EQ(layout->NextFreeGroup(), c.expected);
  }
}

// ---- Colours ----

TEST(PageLayout, PlateColors) {
  struct Elem {
    std::vector<std::string> plates;  // empty: the element does not count for the layout
    std::string plateName;
  };
  struct Case {
    const char* what;
    std::vector<Elem> elements;
    std::string composite, separated;
  };
  const std::vector<std::string> cmyk = {"Cyan", "Magenta", "Yellow", "Black"};
  // With Cyan and Orange as plate names, the separated colour becomes the single plate Cyan of
  // kind 0, while an element that names no plate keeps it a full plate list.
  const Case cases[] = {
      {"no elements", {}, "Black (3)", "Black (3)"},
      {"none counts", {{{}, ""}}, "Black (3)", "Black (3)"},
      {"one set to Cyan, one set to a plate it lacks", {{cmyk, "Cyan"}, {cmyk, "Orange"}},
       "plates: Cyan Magenta Yellow Black", "Cyan (0)"},
      {"one set to Cyan, one showing all", {{cmyk, "Cyan"}, {cmyk, ""}}, "plates: Cyan Magenta Yellow Black",
       "plates: Cyan Magenta Yellow Black"},
      {"two plates lists merge", {{{"Cyan"}, ""}, {{"PANTONE 185 C"}, ""}}, "plates: Cyan PANTONE 185 C",
       "plates: Cyan PANTONE 185 C"},
  };
  for (const Case& c : cases) {
    CPageLayoutSet set;
    CPageLayout* layout = set.InsertLayout(0, 100, 100, nullptr);
    int id = 0;
    for (const Elem& el : c.elements) {
      auto* e = new LayoutTestElement(++id, 10, 10, 10, 10);
      // An element with no plates is marked as not counting toward the layout's colours.
      e->inLayoutColors = el.plates.empty() ? 0 : 1;
      e->colors = Plates(el.plates);
      e->plateName = el.plateName;
      layout->InsertElement(ElementRef(e), false, -1);
    }
    CPlateColor composite, separated;
    layout->GetPlateColor(composite, false, true);
    layout->GetPlateColor(separated, false, false);
    EXPECT_EQ(Show(composite), c.composite) << c.what;
    EXPECT_EQ(Show(separated), c.separated) << c.what;
  }
}

TEST(PageLayout, PlateNamesThroughAliasesAndAcrossLayouts) {
  CPageLayoutSet set;
  set.aliases = {"Spot", "Red", "Red", "Magenta"};
  CPageLayout* a = set.InsertLayout(0, 100, 100, nullptr);
  CPageLayout* b = set.InsertLayout(1, 100, 100, nullptr);
  auto* e = Put(*a, 1, 10, 10);
  e->inLayoutColors = 1;
  e->colors = Plates({"Spot", "Cyan"});
  auto* f = Put(*b, 2, 10, 10);
  f->inLayoutColors = 1;
  f->colors = Plates({"cyan", "Yellow", "Magenta"});
  a->UpdatePlateColors();  // the colours changed after the elements came
  b->UpdatePlateColors();

  std::vector<std::string> names;
  // With true, Spot comes out as Magenta, so the alias list is followed from Spot through Red.
  a->CollectPlateColors(names, true);
  EXPECT_EQ(names, (std::vector<std::string>{"Magenta", "Cyan"}));
  names.clear();
  // With false the raw names come back, from both layouts; f's cyan joins a's Cyan under the first
  // spelling seen.
  set.CollectPlateColors(names, false);
  EXPECT_EQ(names, (std::vector<std::string>{"Spot", "Cyan", "Yellow", "Magenta"}));
  names.clear();
  set.CollectPlateColors(names, true);
  // Magenta, reached from Spot, comes first, and f's own Magenta joins it instead of appearing
  // twice.
  EXPECT_EQ(names, (std::vector<std::string>{"Magenta", "Cyan", "Yellow"}));
  EXPECT_EQ(set.HasPlateLists(), 1);

  // The print path shows one plate at a time.
  a->SetElementsName("Cyan");
  CPlateColor separated;
  a->GetPlateColor(separated, false, false);
  EXPECT_EQ(Show(separated), "Cyan (0)");
  a->SetElementsName("");
  a->GetPlateColor(separated, false, false);
  EXPECT_EQ(Show(separated), "plates: Spot Cyan");
}

// Building a layout merges only the new element's colours when it goes on
// top; wherever elements go, the records equal a full recomputation.
TEST(PageLayout, ColoursKeptAsElementsComeEqualARecomputation) {
  // Palettes mix process names, a spot name and one two-colour list, so merges both repeat and add
  // names.
  const std::vector<std::vector<std::string>> palettes = {
      {"Cyan"}, {"Magenta", "Cyan"}, {"PANTONE 185 C"}, {"Black"}, {"Yellow", "Spot 1"}};
  std::mt19937 random(123);
  for (int round = 0; round < 20; ++round) {
    CPageLayoutSet set;
    CPageLayout* layout = set.InsertLayout(0, 100, 100, nullptr);
    for (int i = 0; i < 12; ++i) {
      auto* e = new LayoutTestElement(i + 1, 10, 10, 10, 10);
      // About three elements in four count toward the layout's colours.
      e->inLayoutColors = random() % 4 != 0;
      e->colors = Plates(palettes[random() % palettes.size()]);
      if (random() % 3 == 0) e->plateName = "Cyan";
      // About one insertion in three goes to a random position among those already there; the rest
      // go on top.
      const long pos = random() % 3 == 0 ? static_cast<long>(random() % (i + 1)) : -1;
      layout->InsertElement(ElementRef(e), false, pos);
      CPlateColor composite, separated, c2, s2;
      layout->GetPlateColor(composite, false, true);
      layout->GetPlateColor(separated, false, false);
      // UpdatePlateColors recomputes from all elements, so the values read before it show whether
      // the step-by-step upkeep drifted.
      layout->UpdatePlateColors();
      layout->GetPlateColor(c2, false, true);
      layout->GetPlateColor(s2, false, false);
      ASSERT_EQ(Show(composite), Show(c2)) << round << "/" << i;
      ASSERT_EQ(Show(separated), Show(s2)) << round << "/" << i;
    }
  }
}

// ---- Sheet page ----

TEST(PageLayout, WritesOneSheetPageThatOutsideToolsAccept) {
  // The test is skipped when qpdf or pdfinfo is not installed.
  REQUIRE_TOOL("qpdf", "qpdf");
  REQUIRE_TOOL("pdfinfo", "poppler-utils");
  CPageLayoutSet set;
  // 210 x 297 mm is A4: 210 / 25.4 * 72 = 595.2756 pt across, as the BeginPage row shows.
  CPageLayout* layout = set.InsertLayout(0, 210, 297, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  std::vector<std::string> log;
  for (int id : {1, 2, 3}) Put(*layout, id, 20 * id, 10)->log = &log;
  // Element 1 gets a spot separation, which produces the SetSeparationColor row and the /cs1
  // colour space.
  auto* spot = static_cast<LayoutTestElement*>(layout->OwnElements()[0]);
  spot->separation = "PANTONE 185 C";
  // Element 2 is marked unavailable, so it is left out of the page.
  static_cast<LayoutTestElement*>(layout->OwnElements()[1])->unavailable = 1;
  // At x -100 this element sits on the pasteboard and is not written either.
  auto* board = new LayoutTestElement(4, -100, 10, 10, 10);
  board->log = &log;
  set.InsertPasteboardElement(ElementRef(board), -1);

  const std::string path = (test::NewFixtureFolder() / "sheet.pdf").string();
  PDFIO::Document* document = PDFIO::Document::Create(path.c_str());
  ASSERT_NE(document, nullptr);
  RecordingSheetWriter writer;
  // Page index 0 with an empty plate name, shown in the BeginPage row as 0 and a dash.
  layout->WritePdf(writer, document, 0, "");
  SaveAndClose(document);

  EXPECT_EQ(writer.Rows(), (std::vector<std::string>{"BeginPage 595.275590551181 841.8897637795275 0 -",
                                                     "SetSeparationColor PANTONE 185 C 0 1 0.5 0", "SetOverprint 1",
                                                     "SetOverprint 0", "EndPage"}));
  EXPECT_EQ(log, (std::vector<std::string>{"WritePdf 1", "WritePdf 3"})) << "unavailable and pasteboard left out";
  EXPECT_EQ(writer.ContentText(), "/cs1 cs /cs1 CS /OPon gs 10 10 100 50 re f\n/OPoff gs 10 10 100 50 re f\n");

  const auto check = RunCommand("qpdf --check " + Quote(path));
  EXPECT_EQ(check.status, 0) << check.out;
  const auto info = RunCommand("pdfinfo " + Quote(path));
  ASSERT_EQ(info.status, 0) << info.out;
  EXPECT_TRUE(std::regex_search(info.out, std::regex("\nPages: +1\n"))) << info.out;
  EXPECT_NE(info.out.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info.out;
  // QDF mode with object streams off makes the objects readable text, so the searches below can
  // find colour-space and font names.
  const auto spaces = RunCommand("qpdf --qdf --object-streams=disable " + Quote(path) + " -");
  EXPECT_NE(spaces.out.find("/Separation"), std::string::npos);
  EXPECT_NE(spaces.out.find("/PANTONE#20185#20C"), std::string::npos) << "the colorant is one name";
  EXPECT_NE(spaces.out.find("/BaseFont /Courier"), std::string::npos);
  EXPECT_NE(spaces.out.find("/OPoff"), std::string::npos);
}

TEST(PageLayout, PlatePagesNameTheirPlateAndLayoutNumber) {
  CPageLayoutSet set;
  CPageLayout* layout = set.InsertLayout(0, 100, 50, nullptr);
  RecordingSheetWriter writer;
  // 100 x 50 mm converts to 283.46 x 141.73 pt; the index 4 and the plate Cyan appear as given,
  // and no PDF document is needed for the recorded rows alone.
  layout->WritePdf(writer, nullptr, 4, "Cyan");
  EXPECT_EQ(writer.Rows(), (std::vector<std::string>{"BeginPage 283.46456692913387 141.73228346456693 4 Cyan",
                                                     "EndPage"}));
  EXPECT_EQ(writer.ContentText(), "") << "no elements: an empty content stream";
}

// ---- Drawing ----

// A 50 x 40 mm layout at 1 pixel per mm, its corner at canvas pixel (11,
// 10), scrolled by (4, 11): client = layout pixel + (7, -1). The document
// origin moves the guides by 2 mm to the right.
ViewMapper TestMapper() {
  ViewMapper m;
  m.SetScale(1.0);
  m.originX = 11;
  m.originY = 10;
  m.scrollX = 4;
  m.scrollY = 11;
  m.layoutPixelsW = 50;
  m.layoutPixelsH = 40;
  m.docOriginX = 2;
  return m;
}

TEST(PageLayout, DrawRecordsFillsFrameElementsAndGuides) {
  CPageLayoutSet set;
  CPageLayout* layout = set.InsertLayout(0, 50, 40, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  std::vector<std::string> log;
  LayoutTestElement* own = Put(*layout, 1, 10, 10, 5, 5);
  own->selected = 1;
  own->log = &log;
  auto* board = new LayoutTestElement(2, -6, 5, 4, 4);
  auto* far = new LayoutTestElement(3, 200, 5, 10, 10);
  board->log = far->log = &log;
  set.InsertPasteboardElement(ElementRef(board), -1);
  set.InsertPasteboardElement(ElementRef(far), -1);
  // 5 and 5.2 mm fall on one pixel: the second is left out.
  set.SetGuidelines({5, 5.2, 20}, {10});

  // An 80 x 60 pixel buffer, the same size as the client area passed to Draw.
  ScreenBuffer pixels(80, 60);
  RecordingDrawingContext dc;
  // The fourth argument is the client area and the fifth the part to repaint; here both are the
  // whole window.
  layout->Draw(TestMapper(), dc, pixels, {0, 0, 80, 60}, {0, 0, 80, 60});
  // Layout pixel (0, 0) lands on client (7, -1), so the grey page fills x 7 to 57 and y -1 to 39,
  // clipped at 0; element 1 at (10, 10), 5 x 5, becomes 17,9 to 22,14; vertical guides at 5 and 20
  // mm plus the 2 mm origin land on 14 and 29; the horizontal guide at 10 lands on 9.
  const std::vector<std::string> expected = {
      "SetClipRect 0 0 80 60",
      "FillRect 0 0 80 60 c0c0c0",
      "FillRect 7 0 57 39 989898",
      "SelectPen solid 1 000000",
      // The layout's frame: its top edge lies above the window.
      "MoveTo 7 0", "LineTo 7 39", "MoveTo 56 0", "LineTo 56 39", "MoveTo 7 38", "LineTo 57 38",
      // The selected own element, framed white.
      "SelectBrush null", "SelectPen solid 1 ffffff",
      "MoveTo 17 9", "LineTo 17 14", "MoveTo 21 9", "LineTo 21 14", "MoveTo 17 9", "LineTo 22 9",
      "MoveTo 17 13", "LineTo 22 13",
      "SelectPen solid 1 000000", "SelectBrush solid ffffff",
      // The pasteboard element left of the layout; the far one is not asked.
      "SelectBrush null", "SelectPen solid 1 000000",
      "MoveTo 1 4", "LineTo 1 8", "MoveTo 4 4", "LineTo 4 8", "MoveTo 1 4", "LineTo 5 4", "MoveTo 1 7", "LineTo 5 7",
      "SelectPen solid 1 000000", "SelectBrush solid ffffff",
      // Guides: dotted, exclusive-or, started 11 mod 8 = 3 (vertical, the
      // y scroll) and 4 mod 8 = 4 (horizontal, the x scroll) pixels early,
      // so the dots keep their place on the document as it scrolls.
      "SelectPen dot 1 989898", "SetRasterOp xor", "SetBackgroundMode transparent",
      "MoveTo 14 -3", "LineTo 14 60", "MoveTo 29 -3", "LineTo 29 60",
      "MoveTo -4 9", "LineTo 80 9",
      "SetBackgroundMode opaque", "SetRasterOp copy", "SelectPen solid 1 000000",
      "TransferBuffer 0 0 80 60",
      "ResetClip",
  };
  EXPECT_EQ(dc.Rows(), expected);
  // The far pasteboard element at x 200 lies outside the window and gets no Draw call.
  EXPECT_EQ(log, (std::vector<std::string>{"Draw 1", "Draw 2"}));

  // A repaint of one corner asks only the elements that meet it.
  log.clear();
  dc.Clear();
  // The repaint covers 15,8 to 40,30, which only element 1 meets.
  layout->Draw(TestMapper(), dc, pixels, {0, 0, 80, 60}, {15, 8, 40, 30});
  EXPECT_EQ(dc.Rows().front(), "SetClipRect 15 8 40 30");
  EXPECT_EQ(log, (std::vector<std::string>{"Draw 1"}));
  // Of the guides only those crossing it, across it alone, their dots
  // where a full repaint puts them (whole periods of 8 pixels on).
  const std::vector<std::string>& rows = dc.Rows();
  const auto from = std::find(rows.begin(), rows.end(), "SetBackgroundMode transparent");
  const auto to = std::find(rows.begin(), rows.end(), "SetBackgroundMode opaque");
  ASSERT_TRUE(from != rows.end() && to != rows.end());
  // The guide at 14 lies left of 15 and is dropped; 29 starts at 5 = -3 + 8 and the horizontal
  // guide at 12 = -4 + 2 * 8, the first dot positions of the full repaint at or before the
  // repaint's edge.
  EXPECT_EQ(std::vector<std::string>(from + 1, to),
            (std::vector<std::string>{"MoveTo 29 5", "LineTo 29 30", "MoveTo 12 9", "LineTo 40 9"}));

  // A repaint outside the client area draws nothing at all.
  log.clear();
  dc.Clear();
  // This rect lies wholly right of the 80-pixel client area.
  layout->Draw(TestMapper(), dc, pixels, {0, 0, 80, 60}, {90, 0, 120, 60});
  EXPECT_TRUE(dc.Rows().empty());
  EXPECT_TRUE(log.empty());
}

TEST(PageLayout, AnUnavailableElementIsDrawnButNotWritten) {
  CPageLayoutSet set;
  CPageLayout* layout = set.InsertLayout(0, 50, 40, nullptr);
  std::vector<std::string> log;
  LayoutTestElement* e = Put(*layout, 1, 10, 10);
  e->unavailable = 1;
  e->log = &log;
  ScreenBuffer pixels(80, 60);
  RecordingDrawingContext dc;
  layout->Draw(TestMapper(), dc, pixels, {0, 0, 80, 60}, {0, 0, 80, 60});
  RecordingSheetWriter writer;
  layout->WritePdf(writer, nullptr, 0, "Cyan");
  // Only the Draw call appears; WritePdf asks nothing of an unavailable element.
  EXPECT_EQ(log, std::vector<std::string>{"Draw 1"});
}

// The columns of the picture that hold a guide's dots: exclusive-or of the
// guide colour turns the layout's grey to black.
std::vector<int> GuideColumns(const std::vector<double>& guides) {
  // At 0.5 pixel per mm the 100 x 60 mm layout is 50 x 30 pixels from corner (5, 5), so a guide at
  // 40 mm lands on column 25 and one at 50 mm on column 30.
  CPageLayoutSet set;
  CPageLayout* layout = set.InsertLayout(0, 100, 60, nullptr);
  set.SetGuidelines(guides, {});
  ViewMapper m;
  m.SetScale(0.5);
  m.originX = m.originY = 5;
  m.layoutPixelsW = 50;
  m.layoutPixelsH = 30;
  ScreenBuffer pixels(60, 40);
  RasterDrawingContext dc(pixels);
  layout->Draw(m, dc, pixels, pixels.Bounds(), pixels.Bounds());
  std::vector<int> columns;
  // Columns 6 to 53 lie inside the frame, so its edge lines are never counted as guides.
  for (int x = 6; x < 54; ++x)  // inside the layout's frame
    if (pixels.Pixel(x, 20) == kBlackRgb || pixels.Pixel(x, 21) == kBlackRgb) columns.push_back(x);
  return columns;
}

TEST(PageLayout, GuidesOnOnePixelLeaveOneLine) {
  // 40 and 40.01 mm both land on column 25, and exclusive-or drawing twice would erase the line,
  // so exactly one must remain.
  EXPECT_EQ(GuideColumns({40, 40.01}), std::vector<int>{25});
  EXPECT_EQ(GuideColumns({40, 50}), (std::vector<int>{25, 30}));
  EXPECT_EQ(GuideColumns({40, 50, 40.01}), (std::vector<int>{25, 30})) << "a guide is never drawn twice, whatever the list order";
}

}  // namespace
}  // namespace tessel
