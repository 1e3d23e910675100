// Printer's marks: on which plates a mark exists, how a crop mark turns and
// mirrors, its record through the element factory, and the content-stream
// primitives as exact operator strings.
#include <gtest/gtest.h>

#include <sstream>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <cstring>

#include "common/Numbers.h"
#include <string>
#include <vector>

#include "tessel/model/CropMarkElement.h"
#include "tessel/model/ElementFactory.h"
#include "tessel/model/FoldMarkElement.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/PlateColor.h"
#include "tessel/model/RegMarkElement.h"
#include "tessel/model/TextMarkElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/ViewMapper.h"
#include "tessel/model/tests/RecordingDrawingContext.h"
#include "tessel/model/ScreenBuffer.h"
#include "tessel/model/tests/RecordingSheetWriter.h"

namespace tessel {
namespace {

// Looks up a colour by exact, case-sensitive name. For the four process names it writes that row's
// components into all four outputs and returns the row's kind. Any other name, such as "cyan" or
// "Spot (x)", returns -1 and leaves the outputs untouched.
int FakeLookup(const char* name, double* c, double* m, double* y, double* k) {
  struct Row {
    const char* name;
    int kind;
    double c, m, y, k;
  };
  // Each row holds a name, a kind index and the c, m, y, k components. For example, "Magenta"
  // yields kind 1 with 0, 1, 0, 0.
  static const Row rows[] = {
      {"Cyan", 0, 1, 0, 0, 0}, {"Magenta", 1, 0, 1, 0, 0}, {"Yellow", 2, 0, 0, 1, 0}, {"Black", 3, 0, 0, 0, 1}};
  for (const Row& r : rows) {
    if (std::strcmp(r.name, name) != 0) continue;
    *c = r.c, *m = r.m, *y = r.y, *k = r.k;
    return r.kind;
  }
  return -1;
}

// Installs FakeLookup before each test and clears it after, so no test sees another test's colour
// lookup.
class MarkTest : public testing::Test {
protected:
  void SetUp() override { SetColorLookup(&FakeLookup); }
  void TearDown() override { SetColorLookup(nullptr); }
};

// A crop mark whose layout colour records the test gives directly.
class ColoredCropMark : public CCropMarkElement {
public:
  // Every instance has a null set, id 1, a position of (10, 20) mm, length 5 and width 0.1. Only
  // the layout colour and the separation names vary between cases.
  ColoredCropMark(CPlateColor layoutColor, std::vector<std::string> names)
      : CCropMarkElement(nullptr, 1, {.x = 10, .y = 20, .length = 5, .lineWidth = 0.1, .names = std::move(names)}),
        layoutColor_(std::move(layoutColor)) {}

protected:
  // Both flags are ignored and the fixed colour is returned, so the test alone decides which
  // layout kind GetPlateColors and OutputColors see.
  void LayoutColor(CPlateColor& out, bool, bool) const override { out = layoutColor_; }

private:
  CPlateColor layoutColor_;
};

// A plate-list layout of Cyan and Black, the form the tests treat as separated.
CPlateColor Plates() {
  CPlateColor c;
  c.SetPlateList({"Cyan", "Black"});
  return c;
}
// A separation-list layout of Cyan and Black, the form the tests treat as composite.
CPlateColor Separations() {
  CPlateColor c;
  c.SetSeparationList({"Cyan", "Black"});
  return c;
}
// A mixed layout with no names set, only the kind.
CPlateColor Mixed() {
  CPlateColor c;
  c.kind = CPlateColor::kMixed;
  return c;
}
// A single-colour layout named Cyan.
CPlateColor Single() { return CPlateColor("Cyan"); }

// Each row fixes the layout kind, the mark's names, the current plate and the ignore flag. It
// checks the return value, the colour written to out, and whether the mark reports itself
// unavailable.
TEST_F(MarkTest, PlateColorsAndAvailabilityFollowTheLayoutKind) {
  struct Case {
    const char* what;
    CPlateColor (*layout)();
    std::vector<std::string> names;
    const char* plate;
    bool ignorePlate;
    int result;
    int outKind;
    std::vector<std::string> outNames;  // list kinds
    const char* outName;                 // other kinds
  };
  const int kPl = CPlateColor::kPlateList, kSep = CPlateColor::kSeparationList;
  // Not a real kind: it marks rows where the names list ends empty and only out.name is compared.
  // The plate's spelling either passes through as given ("cyan" in the plate-list rows) or is
  // normalised ("black" from "BLACK" in the mixed rows, "Cyan" from "cyan" in the single rows).
  const int kSel = 99;  // a plate test passed: out became that one plate
  const Case cases[] = {
      {"plates, names kept where the layout has them", Plates, {"Cyan", "Magenta"}, "", false, 1, kPl, {"Cyan"}, ""},
      {"plates, no name in common", Plates, {"Magenta"}, "", false, 0, kPl, {}, ""},
      {"plates, other plate", Plates, {"Cyan"}, "Black", false, 0, kPl, {"Cyan"}, ""},
      {"plates, own plate", Plates, {"Cyan"}, "cyan", false, 1, kSel, {}, "cyan"},
      {"plates, plate ignored", Plates, {"Cyan"}, "Black", true, 1, kPl, {"Cyan"}, ""},
      {"plates, no names, listed plate", Plates, {}, "Black", false, 1, kSel, {}, "Black"},
      {"plates, no names, unlisted plate", Plates, {}, "Yellow", false, 0, kPl, {"Cyan", "Black"}, ""},
      {"separations, names", Separations, {"Black", "Yellow"}, "", false, 1, kSep, {"Black"}, ""},
      {"separations, no names", Separations, {}, "", false, 1, kSep, {"Cyan", "Black"}, ""},
      {"mixed, names without black", Mixed, {"Cyan"}, "", false, 0, kPl, {"Cyan"}, ""},
      {"mixed, names with black", Mixed, {"Black"}, "", false, 1, kSel, {}, "black"},
      {"mixed, names, plate not black", Mixed, {"Black"}, "Cyan", false, 0, kPl, {"Black"}, ""},
      {"mixed, names, plate black", Mixed, {"Black"}, "BLACK", false, 1, kSel, {}, "black"},
      {"mixed, no names", Mixed, {}, "", false, 1, CPlateColor::kUnknown, {}, "black"},
      {"mixed, no names, plate black", Mixed, {}, "Black", false, 0, CPlateColor::kMixed, {}, ""},
      {"mixed, no names, plate cyan", Mixed, {}, "Cyan", false, 1, CPlateColor::kMixed, {}, ""},
      {"single, its name", Single, {"Cyan"}, "", false, 1, kSel, {}, "Cyan"},
      {"single, another name", Single, {"Black"}, "", false, 0, kPl, {"Black"}, ""},
      {"single, names, other plate", Single, {"Cyan"}, "Black", false, 0, kPl, {"Cyan"}, ""},
      {"single, names, own plate", Single, {"Cyan"}, "cyan", false, 1, kSel, {}, "Cyan"},
      {"single, no names", Single, {}, "", false, 1, CPlateColor::kCyan, {}, "Cyan"},
      {"single, no names, plate black", Single, {}, "Black", false, 0, CPlateColor::kCyan, {}, "Cyan"},
  };
  // A fresh mark per row, so a plate name set by one row cannot carry into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColoredCropMark mark(c.layout(), c.names);
    mark.plateName = c.plate;
    // Starting from a filled single colour shows that every branch overwrites out rather than
    // merging into it.
    CPlateColor out("Yellow");  // emptied first
    EXPECT_EQ(mark.GetPlateColors(out, false, c.ignorePlate), c.result);
    // List kinds are checked by their names, other kinds by their single name. The kSel rows check
    // only that the names list is empty plus the name.
    if (c.outKind == kSel) {
      EXPECT_TRUE(out.names.empty());
      EXPECT_EQ(out.name, c.outName);
    } else if (c.outKind == kPl || c.outKind == kSep) {
      EXPECT_EQ(out.kind, c.outKind);
      EXPECT_EQ(out.names, c.outNames);
    } else {
      EXPECT_EQ(out.kind, c.outKind);
      EXPECT_EQ(out.name, c.outName);
    }
    // Without a plate or without names a mark is always available; else
    // exactly when the plate decision says so.
    const int unavailable = (c.plate[0] && !c.names.empty() && !c.ignorePlate && c.result == 0) ? 1 : 0;
    // IsUnavailable takes no ignore flag, so rows that ignore the plate have no matching
    // expectation.
    if (!c.ignorePlate) {
      EXPECT_EQ(mark.IsUnavailable(), unavailable);
    }
  }
}

// Only a separation-list layout with names reports them as output colours. With no names, or on a
// plate-list or single layout, the list is empty.
TEST_F(MarkTest, OutputColorsAreTheNamesOnlyOnCompositeLayouts) {
  EXPECT_EQ(ColoredCropMark(Separations(), {"Cyan"}).OutputColors(), std::vector<std::string>{"Cyan"});
  EXPECT_TRUE(ColoredCropMark(Separations(), {}).OutputColors().empty());
  EXPECT_TRUE(ColoredCropMark(Plates(), {"Cyan"}).OutputColors().empty());
  EXPECT_TRUE(ColoredCropMark(Single(), {"Cyan"}).OutputColors().empty());
  EXPECT_TRUE(ColoredCropMark(Separations(), {}).IsComposite());
  EXPECT_TRUE(ColoredCropMark(Plates(), {}).IsSeparated());
}

// Turns a crop mark by orientation codes and checks its direction and trim edge. It then checks
// that mirroring keeps or swaps the edge.
TEST_F(MarkTest, CropMarkTurnsAndMirrorsWithItsEdge) {
  struct Case {
    int vertical, edge, preset, code;  // preset: a Rotate code applied first (0: none)
    int wantVertical, wantEdge;
  };
  // For example, {0,0,0,1,1,1}: a horizontal mark on edge 0 turned by code 1 becomes vertical on
  // edge 1. {1,1,0,1,0,2}: a vertical mark on edge 1 becomes horizontal on edge 2. Codes 0, 8 and
  // -1 change nothing.
  const Case cases[] = {
      {0, 0, 0, 1, 1, 1}, {0, 0, 0, 2, 0, 2}, {0, 0, 0, 3, 1, 3}, {1, 1, 0, 1, 0, 2},
      {0, 0, 6, 6, 0, 2},  // code 6 at orientation 2 changes nothing more
      {0, 0, 0, 5, 1, 1},  // code 5 from orientation 0 is one quarter turn
      {0, 2, 0, 7, 1, 1}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 8, 0, 0}, {0, 0, 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "edge " << c.edge << " preset " << c.preset << " code " << c.code);
    CCropMarkElement mark(nullptr, 1, {.x = 10, .y = 20, .length = 5, .lineWidth = 0.1,
        .direction = LineDirection(c.vertical), .trimEdge = TrimEdge(c.edge)});
    // The preset turn happens first, so codes 4 to 7 are measured against the orientation it left.
    if (c.preset) mark.Rotate(c.preset);
    mark.Rotate(c.code);
    EXPECT_EQ(mark.vertical, c.wantVertical);
    EXPECT_EQ(mark.trimEdge, c.wantEdge);
    // The turned box matches a fresh mark of the new values.
    CCropMarkElement fresh(nullptr, 2, {.x = 0, .y = 0, .length = 5, .lineWidth = 0.1,
        .direction = LineDirection(c.wantVertical), .trimEdge = TrimEdge(c.wantEdge)});
    EXPECT_DOUBLE_EQ(mark.GetBoxWidth(kPlacedBox), fresh.GetBoxWidth(kPlacedBox));
    EXPECT_DOUBLE_EQ(mark.GetBoxHeight(kPlacedBox), fresh.GetBoxHeight(kPlacedBox));
  }
  const DRect frame{0, 0, 100, 100};
  // MirrorX swaps edges 1 and 3 and keeps 0 and 2. The second expectation below shows that MirrorY
  // then leaves every edge as MirrorX left it.
  const int mirroredX[4] = {0, 3, 2, 1};
  for (int edge = 0; edge < 4; ++edge) {
    CCropMarkElement mark(nullptr, 1, {.x = 10, .y = 20, .length = 5, .lineWidth = 0.1,
        .direction = LineDirection(edge % 2), .trimEdge = TrimEdge(edge)});
    mark.MirrorX(frame);
    EXPECT_EQ(mark.trimEdge, mirroredX[edge]);
    mark.MirrorY(frame);
    EXPECT_EQ(mark.trimEdge, mirroredX[edge]);
  }
}

// Opens a 200-point-wide page of the given height on a writer with no document, runs draw and
// returns the recorded content-stream text. Page y is measured from the top, so height feeds every
// y coordinate.
std::string Content(void (*draw)(RecordingSheetWriter&), double height = 100) {
  RecordingSheetWriter writer;
  writer.BeginPage(nullptr, 200, height, 0, nullptr);
  draw(writer);
  return writer.ContentText();
}

TEST_F(MarkTest, PrimitivesWriteExactOperators) {
  // A dash of width w is 10w mm on and 3w mm off. At 0.1 that is 1 mm = 2.835 pt and 0.3 mm =
  // 0.850 pt; at 0.2 both double.
  EXPECT_EQ(Content([](RecordingSheetWriter& w) { PdfDash(w, 0.1); }), "[2.835 0.850] 0 d ");
  EXPECT_EQ(Content([](RecordingSheetWriter& w) { PdfDash(w, 0.2); }), "[5.669 1.701] 0 d ");
  // Save and restore bracket the state. The solid dash is "[] 0 d", and 0.3 mm becomes 0.850 pt.
  EXPECT_EQ(Content([](RecordingSheetWriter& w) {
              PdfSave(w);
              PdfSolidDash(w);
              PdfLineWidth(w, 0.3);
              PdfRestore(w);
            }),
            "q [] 0 d 0.850 w Q\r\n");
  // A circle of one point radius at the origin of a page 0 high.
  EXPECT_EQ(Content([](RecordingSheetWriter& w) { PdfMarkCircle(w, {}, 1, 0, 0, 0, 1 / kPointsPerMillimetre); }, 0),
            "/cs1 cs /cs1 CS 1.000 SC 1.000 0.000 m 1.000 -0.552 0.552 -1.000 0.000 -1.000 c "
            "-0.552 -1.000 -1.000 -0.552 -1.000 0.000 c -1.000 0.552 -0.552 1.000 0.000 1.000 c "
            "0.552 1.000 1.000 0.552 1.000 0.000 c s ");
  // One pass per name, each in its own colour; unknown names get 0 1 1 0.
  RecordingSheetWriter writer;
  writer.BeginPage(nullptr, 200, 100, 0, nullptr);
  // Tint 0.5, width 0.1 mm = 0.283 pt, from (10, 20) to (15, 20) mm. x 10 mm = 28.346 pt, and y =
  // 100 − 20 × 2.8346 = 43.307. The width is set once before both passes.
  PdfMarkLine(writer, {"Cyan", "Spot (x)"}, 0.5, 0.1, 10, 20, 15, 20);
  EXPECT_EQ(writer.ContentText(),
            "0.283 w /cs1 cs /cs1 CS 0.500 SC 28.346 43.307 m 42.520 43.307 l s "
            "/cs2 cs /cs2 CS 0.500 SC 28.346 43.307 m 42.520 43.307 l s ");
  // The first recorded row is skipped. Cyan takes its components from FakeLookup, while "Spot
  // (x)", which the lookup does not know, gets 0 1 1 0.
  const std::vector<std::string> rows(writer.Rows().begin() + 1, writer.Rows().end());
  EXPECT_EQ(rows, (std::vector<std::string>{"SetSeparationColor Cyan 1 0 0 0", "SetSeparationColor Spot (x) 0 1 1 0"}));
}

// The crop mark first draws a solid underlay 1.5 times its width (0.15 mm = 0.425 pt) at tint 0 on
// the All colour. It then draws the line itself at 0.283 pt and tint 1 on its own separation, all
// inside one q/Q pair.
TEST_F(MarkTest, CropMarkOutputsAWhiteUnderlayThenItsLine) {
  RecordingSheetWriter writer;
  writer.BeginPage(nullptr, 200, 100, 0, nullptr);
  ColoredCropMark(Separations(), {"Cyan"}).WritePdf(writer);
  EXPECT_EQ(writer.ContentText(),
            "q [] 0 d 0.425 w /cs1 cs /cs1 CS 0.000 SC 28.346 43.307 m 42.520 43.307 l s "
            "0.283 w /cs2 cs /cs2 CS 1.000 SC 28.346 43.307 m 42.520 43.307 l s Q\r\n");
  EXPECT_EQ(writer.Rows()[1], "SetSeparationColor All 1 1 1 1");
  EXPECT_EQ(writer.Rows()[2], "SetSeparationColor Cyan 1 0 0 0");

  // Zero width keeps the width in force: no "w" at all.
  RecordingSheetWriter zero;
  zero.BeginPage(nullptr, 200, 100, 0, nullptr);
  // A vertical mark on the right edge runs from y 20 mm to 25 mm. 25 mm maps to 100 − 70.866 =
  // 29.134 pt, so the line goes down the page from its position.
  CCropMarkElement(nullptr, 1, {.x = 10, .y = 20, .length = 5, .lineWidth = 0, .direction = LineDirection::kVertical,
      .trimEdge = TrimEdge::kRight}).WritePdf(zero);
  EXPECT_EQ(zero.ContentText().find(" w "), std::string::npos) << zero.ContentText();
  EXPECT_NE(zero.ContentText().find("28.346 43.307 m 28.346 29.134 l s"), std::string::npos) << zero.ContentText();
}

// Reads the BeginElement keyword itself, then hands the reader to the factory. line, when given,
// receives the line a failed read stopped at.
ElementRef ReadRecord(const std::string& text, int* line = nullptr) {
  CKeywordReader reader;
  reader.OpenBuffer(text);
  if (reader.ReadKeyword() != "BeginElement") return nullptr;
  return ReadLayoutElement(nullptr, reader, line);
}

// Writes a crop record, reads it back through the factory and writes it again. The second text
// must equal the first.
TEST_F(MarkTest, CropRecordsRoundTripThroughTheFactory) {
  CCropMarkElement mark(nullptr, -5, {.x = 10.5, .y = 20.25, .length = 12.345, .lineWidth = 0.1,
      .direction = LineDirection::kVertical, .trimEdge = TrimEdge::kLeft, .group = 7, .locked = true});
  std::string out;
  mark.Write(out, 2);
  // The header holds the length rounded to two places (12.345 to 12.35), the width, direction 1
  // and edge 3. Inner lines are indented two more than the given 2. The id is not written.
  EXPECT_EQ(out,
            "  BeginElement MRK_CROP 12.35 0.10 1 3\r\n"
            "    POS 10.500 20.250\r\n"
            "    GRP 7\r\n"
            "    LOCKED\r\n"
            "    SEPCOLORS 0 \r\n"
            "  EndElement\r\n");
  const ElementRef back = ReadRecord(out);
  ASSERT_TRUE(back);
  auto* crop = dynamic_cast<CCropMarkElement*>(back.get());
  ASSERT_TRUE(crop);
  EXPECT_DOUBLE_EQ(crop->length, 12.35);
  EXPECT_EQ(crop->group, 7);
  EXPECT_EQ(crop->locked, 1);
  // The id is not in the record, so reading assigns a new one rather than -5.
  EXPECT_NE(crop->id, -5);  // a fresh id
  std::string again;
  crop->Write(again, 2);
  // The length read back is already 12.35, so rounding again changes nothing and the text repeats
  // exactly.
  EXPECT_EQ(again, out);

  // Names, also ones a quoted token cannot carry, come back unchanged.
  const std::vector<std::string> names = {"Cyan", "PMS (1)", "a\"b", "line\r\nbreak", "back\\slash"};
  CCropMarkElement named(nullptr, 1, {.x = 0, .y = 0, .length = 5, .lineWidth = 0.1, .names = names});
  std::string text;
  named.Write(text, 0);
  // The count comes first. Parentheses in a name are written as the octal escapes \050 and \051.
  EXPECT_NE(text.find("SEPCOLORS 5 \"Cyan\" \"PMS \\0501\\051\" "), std::string::npos) << text;
  const ElementRef read = ReadRecord(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(dynamic_cast<CMarkElement&>(*read).separationNames, names);
}

// Each record is damaged in one way: an unknown keyword, a header short of a field, POS missing a
// coordinate, a SEPCOLORS count larger than the names given, a huge count, a negative count, or no
// EndElement. Every one reads as null and reports the listed line.
TEST_F(MarkTest, DamagedCropRecordsGiveNullWithTheirLine) {
  struct Case {
    const char* record;
    int line;
  };
  const Case cases[] = {
      {"BeginElement MRK_CROP 5 0.1 0 0\r\n  POS 1 2\r\n  BOGUS 1\r\nEndElement\r\n", 3},
      {"BeginElement MRK_CROP 5 0.1 0\r\n  POS 1 2\r\nEndElement\r\n", 2},
      {"BeginElement MRK_CROP 5 0.1 0 0\r\n  POS 1\r\nEndElement\r\n", 3},
      {"BeginElement MRK_CROP 5 0.1 0 0\r\n  SEPCOLORS 3 \"Cyan\"\r\nEndElement\r\n", 3},
      {"BeginElement MRK_CROP 5 0.1 0 0\r\n  SEPCOLORS 2000000000 \"Cyan\"\r\nEndElement\r\n", 3},
      {"BeginElement MRK_CROP 5 0.1 0 0\r\n  SEPCOLORS -1\r\nEndElement\r\n", 2},
      {"BeginElement MRK_CROP 5 0.1 0 0\r\n  POS 1 2\r\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    int line = -1;
    EXPECT_FALSE(ReadRecord(c.record, &line));
    EXPECT_EQ(line, c.line);
  }
}

TEST_F(MarkTest, FoldMarkIsDashedOverASolidWhiteLine) {
  RecordingSheetWriter writer;
  writer.BeginPage(nullptr, 200, 100, 0, nullptr);
  // Width 0.2: a solid underlay of 0.3 mm (0.850 pt) at tint 0, then a dashed line of 0.2 mm
  // (0.567 pt) at tint 1 using the 0.2 dash of 5.669 and 1.701.
  CFoldMarkElement(nullptr, 1, 10, 20, 5, 0.2, 0, 0, 0, {}).WritePdf(writer);
  EXPECT_EQ(writer.ContentText(),
            "q [] 0 d 0.850 w /cs1 cs /cs1 CS 0.000 SC 28.346 43.307 m 42.520 43.307 l s "
            "[5.669 1.701] 0 d 0.567 w /cs2 cs /cs2 CS 1.000 SC 28.346 43.307 m 42.520 43.307 l s Q\r\n");

  // Odd quarter turns toggle the direction; codes 4..7 count from the
  // current orientation.
  const struct {
    int preset, code, wantVertical;
  } turns[] = {{0, 1, 1}, {0, 2, 0}, {0, 3, 1}, {0, 5, 1}, {6, 6, 0}, {6, 7, 1}, {0, 9, 0}};
  for (const auto& t : turns) {
    CFoldMarkElement mark(nullptr, 1, 10, 20, 5, 0.2, 0, 0, 0, {});
    if (t.preset) mark.Rotate(t.preset);
    mark.Rotate(t.code);
    EXPECT_EQ(mark.vertical, t.wantVertical) << t.preset << " " << t.code;
  }
}

// A registration mark of size 10 at (0, 0) has its centre at (5, 5) mm. Its circle is drawn once
// in the underlay and once in colour.
TEST_F(MarkTest, RegistrationMarkUnderlayThenColouredFigures) {
  RecordingSheetWriter writer;
  writer.BeginPage(nullptr, 200, 100, 0, nullptr);
  CRegMarkElement mark(nullptr, 1, 0, 0, 10, 0.1, 0, 0, 0, {});
  mark.WritePdf(writer);
  const std::string text = writer.ContentText();
  const double k = kPointsPerMillimetre;
  // Radius 0.4 x 10 = 4 mm: the circle starts at the centre + 4 mm.
  const std::string circleStart = common::FormatFixed((5 + 4) * k, 3) + " " + common::FormatFixed(100 - 5 * k, 3) + " m ";
  EXPECT_EQ(text.substr(0, 12), "q [] 0 d 0.4");
  std::vector<std::string> widths;
  // Collects the token just before each " w " operator, which is the line width that operator
  // sets.
  for (std::size_t at = text.find(" w "); at != std::string::npos; at = text.find(" w ", at + 1))
    widths.push_back(text.substr(text.rfind(' ', at - 1) + 1, at - text.rfind(' ', at - 1) - 1));
  // Three underlay widths at 1.5 × 0.1 mm come first, then three coloured ones at 0.1 mm.
  EXPECT_EQ(widths, (std::vector<std::string>{"0.425", "0.425", "0.425", "0.283", "0.283", "0.283"}));
  std::size_t circles = 0;
  for (std::size_t at = text.find(circleStart); at != std::string::npos; at = text.find(circleStart, at + 1)) ++circles;
  EXPECT_EQ(circles, 2u) << text;
  // Every tint-0 pass comes before the first tint-1 pass, so the whole underlay lies beneath the
  // coloured figures.
  EXPECT_LT(text.rfind("0.000 SC"), text.find("1.000 SC"));

  // The shape is kept in the record but draws and prints the same.
  CRegMarkElement other(nullptr, 1, 0, 0, 10, 0.1, 3, 0, 0, {});
  RecordingSheetWriter second;
  second.BeginPage(nullptr, 200, 100, 0, nullptr);
  other.WritePdf(second);
  EXPECT_EQ(second.ContentText(), text);
  std::string a, b;
  mark.Write(a, 0);
  other.Write(b, 0);
  EXPECT_EQ(a.substr(0, a.find("\r\n")), "BeginElement MRK_REG 10.00 0.10 0");
  EXPECT_EQ(b.substr(0, b.find("\r\n")), "BeginElement MRK_REG 10.00 0.10 3");
  ViewMapper m;
  m.SetScale(2);
  ScreenBuffer pixels(1, 1);
  std::vector<int> columns(1);
  RecordingDrawingContext dcA, dcB;
  // Both marks draw through the same mapper at scale 2, onto a 1 × 1 buffer, within a 100 × 100
  // clip.
  mark.Draw(m, dcA, pixels, IRect{0, 0, 100, 100}, columns);
  other.Draw(m, dcB, pixels, IRect{0, 0, 100, 100}, columns);
  EXPECT_EQ(dcA.Rows(), dcB.Rows());
  // The cross through the centre and the circle of radius 2/5 of the width.
  const std::vector<std::string>& rows = dcA.Rows();
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Ellipse 2 2 19 19"), rows.end()) << testing::PrintToString(rows);
}

TEST_F(MarkTest, FoldAndRegistrationRecordsRoundTrip) {
  const std::vector<std::string> names = {"Cyan", "Black"};
  const ElementRef marks[] = {
      ElementRef(new CFoldMarkElement(nullptr, 1, 1.5, 2.5, 7.125, 0.25, 1, 3, 0, names)),
      ElementRef(new CRegMarkElement(nullptr, 1, 1.5, 2.5, 10, 0.1, 4, 0, 1, {})),
  };
  for (const ElementRef& mark : marks) {
    std::string out;
    // Indent 4 is used for both writes, so the rewritten text can be compared character for
    // character.
    mark->Write(out, 4);
    SCOPED_TRACE(out);
    const ElementRef back = ReadRecord(out);
    ASSERT_TRUE(back);
    std::string again;
    back->Write(again, 4);
    EXPECT_EQ(again, out);
    EXPECT_EQ(back->GetSourceName(0), mark->GetSourceName(0));
  }
  std::string fold;
  marks[0]->Write(fold, 0);
  // A length of 7.125 is written as 7.13, followed by the width and the direction.
  EXPECT_EQ(fold.substr(0, fold.find("\r\n")), "BeginElement MRK_FOLD 7.13 0.25 1");
}

// A text mark on a real layout of a real set, whose colour records the
// test gives directly.
class ColoredTextMark : public CTextMarkElement {
public:
  // Placed at (10, 20) with code 0, size 10 and the given horizontal and vertical alignment. The
  // set is passed through so that $job can read its file name.
  ColoredTextMark(CPageLayoutSet* set, CPlateColor layoutColor, std::string text, int h, int v,
                  std::vector<std::string> names = {})
      : CTextMarkElement(set, 1, 10, 20, 0, std::move(text), 10, h, v, 0, 0, std::move(names)),
        layoutColor_(std::move(layoutColor)) {}

protected:
  void LayoutColor(CPlateColor& out, bool, bool) const override { out = layoutColor_; }

private:
  CPlateColor layoutColor_;
};

TEST_F(MarkTest, TextVariablesExpandPerLayoutKind) {
  CPageLayoutSet set;
  set.fileName = "job.tsl";
  CPageLayout layout(&set);
  layout.name = "Sheet 1";
  ColoredTextMark composite(&set, Separations(), "$job $sheet $color", 0, 0);
  composite.OnAddedToLayout(&layout);
  // $job becomes the set's file name and $sheet the layout's name. On a composite layout, $color
  // becomes every separation name, each wrapped in a pair of \x01 markers.
  EXPECT_EQ(composite.ExpandVariables(), "job.tsl Sheet 1 \x01" "Cyan\x01\x01" "Black\x01");

  ColoredTextMark separated(&set, Plates(), "<$color>", 0, 0);
  separated.OnAddedToLayout(&layout);
  separated.plateName = "black";
  // On a plate list, $color prints the plate's name, matched regardless of case ("black" to
  // Black), after four spaces standing for the other name, Cyan. On a single layout it expands to
  // nothing.
  EXPECT_EQ(separated.ExpandVariables(), "<    Black>");
  ColoredTextMark single(&set, Single(), "<$color>", 0, 0);
  single.OnAddedToLayout(&layout);
  EXPECT_EQ(single.ExpandVariables(), "<>");

  // Only exact lower-case names are variables; the rest stays as written.
  ColoredTextMark other(&set, Separations(), "$colors $Sheet $jobs $ $x $", 0, 0);
  other.OnAddedToLayout(&layout);
  // "$colors" expands $color and keeps the "s", and "$jobs" likewise keeps its "s". "$Sheet", "$x"
  // and a bare "$" stay as written.
  EXPECT_EQ(other.ExpandVariables(), "\x01" "Cyan\x01\x01" "Black\x01s $Sheet job.tsls $ $x $");

  // Date and time in the locale's forms, from the clock.
  setenv("TZ", "UTC", 1);
  tzset();
  std::setlocale(LC_TIME, "C");
  SetMarkClock([]() -> std::time_t { return 1700000000; });  // 2023-11-14 22:13:20 UTC
  ColoredTextMark when(&set, Single(), "$date $time", 0, 0);
  EXPECT_EQ(when.ExpandVariables(), "11/14/23 22:13:20");
  SetMarkClock(nullptr);
  // Each mark is detached from the layout before the layout and set leave scope.
  composite.OnRemovedFromLayout();
  separated.OnRemovedFromLayout();
  single.OnRemovedFromLayout();
  other.OnRemovedFromLayout();
}

TEST_F(MarkTest, TextPassesPrintTheirOwnSegments) {
  RecordingSheetWriter writer;
  writer.BeginPage(nullptr, 200, 100, 0, nullptr);
  CPlacementTransform upright;
  // The text is drawn at (0, 0) mm with size 10, one pass per name. Each pass prints its own
  // segment and replaces the other segment's characters with spaces, so "Cyan" is followed by 7
  // spaces and "Magenta" is preceded by 4. The "(" is escaped as \050.
  PdfMarkText(writer, {"Cyan", "Magenta"}, 0, 0, 10, "(\x01" "Cyan\x01\x01" "Magenta\x01", 0, 0, upright);
  // Width 10 x 12 characters x 0.6 = 72 points; top-left anchor: y offset 0.8 x 10.
  EXPECT_EQ(writer.ContentText(),
            "/OPon gs /cs1 cs /cs1 CS BT /Courier 10.00 Tf 1 0 0 1 0.00 92.00 Tm (\\050Cyan       ) Tj ET "
            "/cs2 cs /cs2 CS BT /Courier 10.00 Tf 1 0 0 1 0.00 92.00 Tm (\\050    Magenta) Tj ET /OPoff gs ");

  // Right alignment counts the printed characters only: "ab" and a
  // two-letter segment end at the same place as four plain letters.
  auto x = [](const std::string& text) {
    RecordingSheetWriter w;
    w.BeginPage(nullptr, 200, 100, 0, nullptr);
    PdfMarkText(w, {"Cy"}, 50, 0, 10, text, 2, 0, CPlacementTransform());
    const std::string c = w.ContentText();
    const std::size_t tm = c.find(" Tm");
    return c.substr(c.rfind(' ', c.rfind(' ', tm - 1) - 1) + 1, tm - c.rfind(' ', c.rfind(' ', tm - 1) - 1) - 1);
  };
  // The \x01 markers take no width: "ab" plus a two-letter segment counts four characters, the
  // same as "abcd".
  EXPECT_EQ(x("ab\x01" "Cy\x01"), x("abcd"));
}

TEST_F(MarkTest, CompositeTextMarkWritesOnePassPerSeparation) {
  CPageLayoutSet set;
  set.fileName = "job";
  CPageLayout layout(&set);
  layout.name = "S1";
  ColoredTextMark mark(&set, Separations(), "$job $sheet $color", 0, 0);
  mark.OnAddedToLayout(&layout);
  RecordingSheetWriter writer;
  writer.BeginPage(nullptr, 200, 100, 0, nullptr);
  mark.WritePdf(writer);
  const std::string c = writer.ContentText();
  // Each pass prints the expanded text with the other separation's characters blanked: "Cyan"
  // followed by 5 spaces for "Black", and 4 spaces followed by "Black".
  EXPECT_NE(c.find("(job S1 Cyan     ) Tj"), std::string::npos) << c;
  EXPECT_NE(c.find("(job S1     Black) Tj"), std::string::npos) << c;
  // Rows 2 and 3 carry the colours of the two passes, Cyan first and then Black, in list order.
  EXPECT_EQ(writer.Rows()[2], "SetSeparationColor Cyan 1 0 0 0");
  EXPECT_EQ(writer.Rows()[3], "SetSeparationColor Black 0 0 0 1");
  mark.OnRemovedFromLayout();
}

TEST_F(MarkTest, TextMarkTurnsItsAlignmentsAndKeepsItsCode) {
  CTextMarkElement mark(nullptr, 1, 10, 20, 0, "abc", 10, 0, 0, 0, 0, {});
  // One quarter turn moves the horizontal alignment from 0 to 2 and leaves the vertical one at 0.
  // The mirrors then flip 2 back to 0 horizontally and 0 to 2 vertically.
  mark.Rotate(1);
  EXPECT_EQ(mark.hAlign, 2);
  EXPECT_EQ(mark.vAlign, 0);
  mark.MirrorX(DRect{0, 0, 100, 100});
  EXPECT_EQ(mark.hAlign, 0);
  mark.MirrorY(DRect{0, 0, 100, 100});
  EXPECT_EQ(mark.vAlign, 2);

  // Every code from 0 to 7 survives a round trip, along with text holding parentheses, quotes, a
  // backslash, a variable and a line break. The rewrite must equal the first text.
  for (int code = 0; code < 8; ++code) {
    CTextMarkElement text(nullptr, 1, 10, 20, code, "a (b) \"c\" \\ $job\r\nx", 8.5, 1, 2, 0, 0, {"Cyan"});
    std::string out;
    text.Write(out, 0);
    SCOPED_TRACE(out);
    const ElementRef back = ReadRecord(out);
    ASSERT_TRUE(back);
    auto& read = dynamic_cast<CTextMarkElement&>(*back);
    EXPECT_EQ(read.GetTransform().GetOrientationCode(), code);
    EXPECT_EQ(read.text, text.text);
    std::string again;
    read.Write(again, 0);
    EXPECT_EQ(again, out);
  }
  CTextMarkElement six(nullptr, 1, 0, 0, 6, "x", 8, 0, 0, 0, 0, {});
  // Code 6 gives orientation 2, yet the record below keeps the code 6 itself. The header holds the
  // horizontal and vertical alignment, the code, the size to two places and the text with its
  // parentheses escaped.
  EXPECT_EQ(six.GetTransform().orientation, 2);
  std::string record;
  CTextMarkElement(nullptr, 1, 0, 0, 6, "a(b)", 8, 1, 2, 0, 0, {}).Write(record, 0);
  EXPECT_EQ(record.substr(0, record.find("\r\n")), "BeginElement MRK_TEXT 1 2 6 8.00 (a\\050b\\051)");
}

// The label a preview shows fills the box the layout view fills, in black,
// with the text as written and the quarter turns of its orientation (a
// mirrored code turns as its orientation does).
TEST_F(MarkTest, TextLabelFillsTheViewBoxTurnedByItsOrientation) {
  ViewMapper m;
  m.SetScale(2);
  ScreenBuffer pixels(1, 1);
  std::vector<int> columns(1);
  // Pairs each code with its expected quarter turns. Code 6 gives 2 turns, the same as code 2.
  for (const auto& [code, turns] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {6, 2}}) {
    SCOPED_TRACE(code);
    CTextMarkElement text(nullptr, 1, 10, 20, code, "Job $job", 10, 0, 0, 0, 0, {});
    RecordingDrawingContext block, label;
    text.Draw(m, block, pixels, IRect{0, 0, 100, 100}, columns);
    text.DrawLabel(m, label);
    ASSERT_EQ(block.Rows().size(), 1u);
    const std::string fill = block.Rows()[0];  // "FillRect l t r b colour"
    // Skips the first token and reads the four integer bounds of the filled rectangle.
    std::istringstream in(fill.substr(fill.find(' ')));
    int l = 0, t = 0, r = 0, b = 0;
    in >> l >> t >> r >> b;
    // The label uses the block's exact rectangle and the text as written, with $job not expanded.
    // Black is set before and after the text.
    EXPECT_EQ(label.Rows(), (std::vector<std::string>{
                                "SetTextColor 000000",
                                "MarkTextOut " + std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) +
                                    " " + std::to_string(b) + " " + std::to_string(turns) + " Job $job",
                                "SetTextColor 000000"}));
  }
}

}  // namespace
}  // namespace tessel
