// Page elements: which page they show for a plate, their geometry, their
// PAGE records, and how they place their page on a sheet.
#include <gtest/gtest.h>

#include <cmath>

#include "pdfio/Matrix.h"
#include "pdfio/Stack.h"
#include "tessel/model/ElementFactory.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/PageScreens.h"
#include "tessel/model/ScreenBuffer.h"
#include "tessel/model/ViewMapper.h"
#include "tessel/model/SheetPageWriter.h"
#include "tessel/model/UniqueIds.h"
#include "tessel/model/WorkFile.h"
#include "tessel/model/tests/PageElementFixtures.h"
#include "tessel/model/tests/RecordingDrawingContext.h"
#include "tessel/model/tests/RecordingSheetWriter.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

using test::PageFixtures;

// Millimetres times kMm gives sheet points; the placement test divides by it to come back to
// layout millimetres.
constexpr double kMm = kPointsPerMillimetre;

// Reads one record (the text after "BeginElement") through the factory.
ElementRef ReadRecord(CPageLayoutSet& set, const std::string& text, int* line = nullptr) {
  CKeywordReader reader;
  reader.OpenBuffer(text);
  // The first keyword is consumed here, so ReadLayoutElement starts at the element type. line,
  // when given, receives the input line at which a read failed.
  reader.ReadKeyword();  // BeginElement
  return ReadLayoutElement(&set, reader, line);
}

std::string Record(const CLayoutElement& e) {
  std::string out;
  // An indent of 2: the expected texts start each outer line with two spaces and each inner line
  // with four.
  e.Write(out, 2);
  return out;
}

// ---- Records ----

TEST(PageElement, RecordsWriteOnlyWhatDiffersFromTheDefaults) {
  PageFixtures f;
  CPageLayoutSet set;
  f.AddAll(set);
  PageElementValues plain;
  plain.x = 12.5;
  plain.y = -3;
  CPageElement a(&set, f.plainId, 0, 1, plain);
  // Every other value is at its default, so only POS is written, with three decimals and CRLF line
  // ends. PAGE 1 0 names file index 1 (plain, after noTrim) and page 0.
  EXPECT_EQ(Record(a), "  BeginElement PAGE 1 0\r\n    POS 12.500 -3.000\r\n  EndElement\r\n");

  PageElementValues full;
  full.x = 1;
  full.y = 2;
  full.transform.Set(3, 1, 0, 1.25, 0.5, 1);
  full.transparent = 1;
  full.sizeType = 4;
  full.sizeCorrection = -1.5;
  full.group = 7;
  full.locked = 1;
  full.crop = {1, 2, 30.25, 40};
  CPageElement b(&set, f.plainId, 0, 2, full);
  const std::string text = Record(b);
  // Keywords come out in a fixed order (POS, SIZE, TR, TRANSP, GRP, LOCKED, CROP), whatever order
  // the values were set in.
  EXPECT_EQ(text,
            "  BeginElement PAGE 1 0\r\n    POS 1.000 2.000\r\n    SIZE 4 -1.500\r\n    TR " + full.transform.Format() +
                "\r\n    TRANSP\r\n    GRP 7\r\n    LOCKED\r\n    CROP 1.000 2.000 30.250 40.000\r\n  EndElement\r\n");

  // Read back: every value, and the same record again.
  for (const std::string& written : {Record(a), text}) {
    // Each record reads back into an element that writes exactly the same text and has a nonzero
    // id of its own.
    ElementRef read = ReadRecord(set, written);
    ASSERT_TRUE(read) << written;
    EXPECT_EQ(Record(*read), written);
    EXPECT_NE(read->id, 0);
  }
  // The full record is read once more so that each value can be checked field by field, not only
  // through the written text.
  ElementRef read = ReadRecord(set, text);
  auto* page = dynamic_cast<CPageElement*>(read.get());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->workFileId, f.plainId);
  EXPECT_TRUE(page->GetTransform().Equals(full.transform));
  EXPECT_EQ(page->GetCropRect(), full.crop);
  EXPECT_EQ(page->GetSizeType(), 4);
  EXPECT_EQ(page->GetSizeCorrection(), -1.5);
  EXPECT_EQ(page->transparent, 1);
  EXPECT_EQ(page->locked, 1);
  EXPECT_EQ(page->group, 7);
}

TEST(PageElement, ReaderTakesKeywordsInAnyCaseAndLaterLinesWin) {
  PageFixtures f;
  CPageLayoutSet set;
  f.AddAll(set);
  // Lowercase keywords are accepted, and of the two POS lines the second one, (5, 6), is kept.
  ElementRef e = ReadRecord(set, "BeginElement page 1 0\n pos 1 2\n POS 5 6\n grp 3\n endelement\n");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetX(), 5);
  EXPECT_EQ(e->GetY(), 6);
  EXPECT_EQ(e->group, 3);
}

TEST(PageElement, DamagedRecordsGiveNullWithTheirLine) {
  PageFixtures f;
  CPageLayoutSet set;
  f.AddAll(set);
  // A file index equal to this count names one past the last file, which is the first bad case.
  const int files = static_cast<int>(set.WorkFiles().size());
  struct Case {
    std::string text;
    int line;
  };
  const Case cases[] = {
      {"BeginElement PAGE " + std::to_string(files) + " 0\nEndElement\n", 1},  // no such file
      {"BeginElement PAGE -1 0\nEndElement\n", 1},
      {"BeginElement PAGE 1 1\nEndElement\n", 1},  // the file has one page
      {"BeginElement PAGE 1 -1\nEndElement\n", 1},
      {"BeginElement PAGE 1 0\n POS 1\nEndElement\n", 3},  // a keyword where a number belongs
      {"BeginElement PAGE 1 0\n POS 1 x\nEndElement\n", 2},
      {"BeginElement PAGE 1 0\n SIZE 9 0\nEndElement\n", 2},
      {"BeginElement PAGE 1 0\n TR 0 5 0 0 1 1 0\nEndElement\n", 2},
      {"BeginElement PAGE 1 0\n CROP 1 2 3\nEndElement\n", 3},
      {"BeginElement PAGE 1 0\n COLOR 1\nEndElement\n", 2},
      {"BeginElement PAGE 1 0\n POS 1 2\n", 3},  // no EndElement: the end of input
      {"BeginElement PAGE 1e300 0\nEndElement\n", 1},
      {"BeginElement PAGE 1 0\n GRP 1e20\nEndElement\n", 2},
  };
  for (const Case& c : cases) {
    // Starting at -1 makes a read that never reports a line fail the check.
    int line = -1;
    EXPECT_FALSE(ReadRecord(set, c.text, &line)) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
  }
}

TEST(PageElement, AnElementWhoseFileLeftTheDocumentWritesNoRecord) {
  PageFixtures f;
  CPageLayoutSet set;
  f.AddAll(set);
  // Held by no layout (as an operation of the undo list holds it): the
  // element keeps the file's pages alive, but no record can name the file.
  ElementRef e(new CPageElement(&set, f.plainId, 0, 1, {}));
  // The file leaves the set's lookup, but the element's reference keeps its page data. The page
  // still reports 210 mm, while the record comes out empty because no file index can be written
  // for it.
  set.RemoveWorkFile(f.plainId);
  EXPECT_EQ(set.FindDocWorkFile(f.plainId), nullptr);
  auto* page = static_cast<CPageElement*>(e.get());
  ASSERT_NE(page->GetWorkPage(), nullptr);
  EXPECT_NEAR(page->GetWorkPage()->width, 210, 1e-6);
  EXPECT_EQ(Record(*e), "");
}

// ---- Shown page and colours ----

TEST(PageElement, ThePlateNameChoosesThePageShown) {
  PageFixtures f;
  CPageLayoutSet set;
  f.AddAll(set);
  // The alias pair links "Cyan" with "Sky". Asking the separation page for "sky" therefore shows
  // its Cyan plate, and the name matching ignores case.
  set.aliases = {"Cyan", "Sky"};
  CPageElement composite(&set, f.plainId, 0, 1, {});
  CPageElement separation(&set, f.separationId, 0, 2, {});
  CPageElement cyanPlate(&set, f.platesId, 0, 3, {});  // a separated work page (plate Cyan)
  ASSERT_TRUE(separation.IsSeparated());
  ASSERT_TRUE(composite.IsComposite());
  struct Case {
    CPageElement* e;
    const char* plate;
    const char* shownPlate;  // "-": the own page; null: nothing
  };
  // Each case gives the element, the plate it is asked for, and the expected result: the element's
  // own page, a named plate, or nothing, in which case the element must also report itself
  // unavailable.
  const Case cases[] = {
      {&composite, "", "-"},          {&composite, "black", "-"},   {&composite, "BLACK", "-"},
      {&composite, "Cyan", nullptr},  {&separation, "", "-"},       {&separation, "sky", "Cyan"},
      {&separation, "Cyan", nullptr}, {&separation, "magenta", "Magenta"}, {&separation, "Orange", nullptr},
      {&cyanPlate, "Black", "-"},     {&cyanPlate, "Cyan", nullptr},
  };
  for (const Case& c : cases) {
    c.e->plateName = c.plate;
    CWorkPage* shown = c.e->GetShownPage(false);
    if (!c.shownPlate) {
      EXPECT_EQ(shown, nullptr) << c.plate;
      EXPECT_TRUE(c.e->IsUnavailable()) << c.plate;
      continue;
    }
    ASSERT_NE(shown, nullptr) << c.plate;
    EXPECT_FALSE(c.e->IsUnavailable());
    // "-" is checked against GetShownPage(true); the other cases are checked by the shown plate's
    // name.
    if (std::string(c.shownPlate) == "-")
      EXPECT_EQ(shown, c.e->GetShownPage(true)) << c.plate;
    else
      EXPECT_EQ(shown->plate->name, c.shownPlate) << c.plate;
  }
}

TEST(PageElement, AnUnavailableElementIsNeitherDrawnNorOutput) {
  PageFixtures f;
  CPageLayoutSet set;
  f.AddAll(set);
  // One 300 x 400 layout is inserted and made current, so AddElementToCurrent places the element
  // on it.
  CPageLayout* layout = set.InsertLayout(0, 300, 400, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  auto* e = new CPageElement(&set, f.plainId, 0, 1, {});
  set.AddElementToCurrent(ElementRef(e));
  RecordingSheetWriter writer;
  layout->SetElementsName("Cyan");
  layout->WritePdf(writer, nullptr, 0, "Cyan");
  // For the Cyan plate the composite page shows nothing, so the writer records only the page
  // frame.
  EXPECT_EQ(writer.Rows().size(), 2u) << "BeginPage and EndPage only";
  layout->SetElementsName("Black");
  layout->WritePdf(writer, nullptr, 0, "Black");
  // Rows accumulate in the same writer: the 2 rows from the Cyan pass plus 3 from the Black pass.
  // Row 3, the middle row of the second pass, is the placement.
  ASSERT_EQ(writer.Rows().size(), 5u);
  EXPECT_EQ(writer.Rows()[3].rfind("PlacePage", 0), 0u);
}

// A printed page shown whole (a composite output) places each of its
// plates in the ink of the name it prints as (the colour aliases apply),
// the first alone knocking out what lies below; shown for one plate it
// places that plate as it is.
TEST(PageElement, APrintedPageShownWholePlacesEachPlateInItsInk) {
  PageFixtures f;
  CPageLayoutSet set;
  f.AddAll(set);
  // Magenta is aliased to Gold, so the second plate is placed in the ink Gold.
  set.aliases = {"Magenta", "Gold"};
  CPageLayout* layout = set.InsertLayout(0, 300, 400, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  set.AddElementToCurrent(ElementRef(new CPageElement(&set, f.separationId, 0, 1, {})));
  RecordingSheetWriter writer;
  layout->WritePdf(writer, nullptr, 0, "");
  std::vector<std::string> inks;
  // Only PlacePage rows that carry an ink are kept. Those that also contain " tr " get a "tr "
  // prefix, which the expected list shows on every plate but the first.
  for (const std::string& row : writer.Rows())
    if (row.rfind("PlacePage", 0) == 0 && row.find(" ink ") != std::string::npos)
      inks.push_back((row.find(" tr ") != std::string::npos ? "tr " : "") + row.substr(row.find(" ink ") + 1));
  // Gold, which no colour book knows, in the stand-in red marks take.
  EXPECT_EQ(inks, (std::vector<std::string>{"ink Cyan 1 0 0 0", "tr ink Gold 0 1 1 0", "tr ink Yellow 0 0 1 0",
                                            "tr ink Black 0 0 0 1"}));
  RecordingSheetWriter plate;
  layout->SetElementsName("Cyan");
  layout->WritePdf(plate, nullptr, 0, "Cyan");
  // Shown for one plate there are three rows, and the placement row (index 1) names no ink.
  ASSERT_EQ(plate.Rows().size(), 3u);
  EXPECT_EQ(plate.Rows()[1].find(" ink "), std::string::npos) << plate.Rows()[1];
}

// ---- Geometry ----

TEST(PageElement, SizeTypesSelectThePagesBoxes) {
  PageFixtures f;
  CPageLayoutSet set;
  f.AddAll(set);
  CPageElement zero(&set, f.noTrimId, 0, 1, {});
  // Type 3 asks for the trim box; noTrim has only zeros there.
  zero.SetSizeType(3, false);
  EXPECT_EQ(zero.GetShownSourceBox(), (DRect{0, 0, zero.GetSourceWidth(), zero.GetSourceHeight()}))
      << "an all-zero trim box shows the whole page";
  // A record of type 4 without a CROP line shows the whole page too.
  ElementRef typed = ReadRecord(set, "BeginElement PAGE " + std::to_string(f.IndexOf(set, f.plainId)) +
                                         " 0\n SIZE 4 0\nEndElement\n");
  // The file index comes from IndexOf, so the record names the plain file without relying on the
  // order of AddAll.
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->GetShownSourceBox(), (DRect{0, 0, typed->GetSourceWidth(), typed->GetSourceHeight()}));

  CPageElement plain(&set, f.plainId, 0, 2, {});
  const CDocWorkPage* page = plain.GetWorkPage();
  ASSERT_TRUE(page);
  EXPECT_NEAR(plain.GetSourceWidth(), 210, 1e-6);
  EXPECT_NEAR(plain.GetSourceHeight(), 297, 1e-6);
  for (int type : {1, 2, 3}) {
    plain.SetSizeType(type, false);
    // Types 1, 2 and 3 map to the work page's bounding, logical and trim boxes respectively.
    const DRect expected = type == 1 ? page->boundingBox : type == 2 ? page->logicalBox : page->trimBox;
    EXPECT_EQ(plain.GetShownSourceBox(), expected) << type;
  }
}

TEST(PageElement, ACellReachingPastThePageIsCutOnTheSideWhereThePageEdgeLies) {
  PageFixtures f;
  CPageLayoutSet set;
  f.AddAll(set);
  // A 100 x 50 cell whose lower-left corner lies 5 mm left of the page.
  const double x = 20, y = 30, w = 100, h = 50;
  // Arguments are the cell x, y, w, h, then -5, 10 and 0 as the test's comment describes. For
  // plain, H = 297, so the crop is {0, 237, 95, 287}: the 5 mm hanging off the left is cut and the
  // placed box starts at x + 5 = 25.
  CPageElement upright(CPageElement::Placed{}, &set, f.plainId, 0, 1, x, y, w, h, -5, 10, 0);
  const double H = upright.GetSourceHeight();
  EXPECT_EQ(upright.GetCropRect(), (DRect{0, H - 10 - h, 95, H - 10}));
  DRect placed;
  upright.GetBox(kPlacedBox, placed);
  EXPECT_NEAR(placed.x0, x + 5, 1e-9);
  EXPECT_NEAR(placed.x1, x + w, 1e-9);
  EXPECT_NEAR(placed.y0, y, 1e-9);
  EXPECT_NEAR(placed.y1, y + h, 1e-9);
  // An element built this way comes out locked and with size type 4, which is the type that uses
  // the crop rectangle.
  EXPECT_EQ(upright.locked, 1);
  EXPECT_EQ(upright.GetSizeType(), 4);

  // Orientation 2 is a half turn. The missing 5 mm now falls on the right, so the placed box runs
  // from 20 to 115.
  CPageElement turned(CPageElement::Placed{}, &set, f.plainId, 0, 2, x, y, w, h, -5, 10, 2);
  turned.GetBox(kPlacedBox, placed);
  EXPECT_NEAR(placed.x0, x, 1e-9) << "the left edge stays";
  EXPECT_NEAR(placed.x1, x + w - 5, 1e-9) << "the page's left edge lies on the right after a half turn";
  EXPECT_NEAR(placed.y0, y, 1e-9);
  EXPECT_NEAR(placed.y1, y + h, 1e-9);
}

TEST(PageElement, CroppingToThePageBoxAtAQuarterTurnCropsTheWholePage) {
  PageFixtures f;
  CPageLayoutSet set;
  f.AddAll(set);
  PageElementValues v;
  v.x = 40;
  v.y = 15;
  // Orientation 1 is a quarter turn, and the scale is 1 in both directions.
  v.transform.Set(1, 0, 0, 1, 1, 0);
  CPageElement e(&set, f.plainId, 0, 1, v);
  DRect page = DRect::Empty();
  e.GetBox(kPageBox, page);
  // The page box is taken in layout terms after the turn; cropping to it must still give the whole
  // source page, {0, 0, width, height}.
  e.SetCrop(page);
  const DRect crop = e.GetCropRect();
  EXPECT_NEAR(crop.x0, 0, 1e-9);
  EXPECT_NEAR(crop.y0, 0, 1e-9);
  EXPECT_NEAR(crop.x1, e.GetSourceWidth(), 1e-9);
  EXPECT_NEAR(crop.y1, e.GetSourceHeight(), 1e-9);
  EXPECT_EQ(e.GetSizeType(), 4);
}

TEST(PageElement, CloneKeepsEverythingButTheId) {
  PageFixtures f;
  CPageLayoutSet set;
  f.AddAll(set);
  PageElementValues v;
  v.x = 3;
  v.transform.Set(2, 0, 1, 2, 1, 0);
  v.crop = {1, 1, 50, 60};
  v.sizeType = 4;
  v.group = 2;
  CPageElement e(&set, f.plainId, 0, 1, v);
  // Clone takes the new id, 99. The records compare equal because a record does not contain the
  // id.
  ElementRef copy = e.Clone(99);
  EXPECT_EQ(copy->id, 99);
  std::string a = Record(e), b = Record(*copy);
  EXPECT_EQ(a, b);
}

// ---- Removing and re-adding the file ----

TEST(PageElement, RemovingAFileWhileAPasteboardElementShowsItIsSafe) {
  PageFixtures f;
  CPageLayoutSet set;
  f.AddAll(set);
  CPageLayout* layout = set.InsertLayout(0, 300, 400, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  auto* onLayout = new CPageElement(&set, f.plainId, 0, 1, {});
  // A position of -500, -500 lies outside the layout, so adding the element sends it to the
  // pasteboard; the count of 1 confirms this.
  auto* onBoard = new CPageElement(&set, f.plainId, 0, 2, [] {
    PageElementValues v;
    v.x = v.y = -500;
    return v;
  }());
  set.AddElementToCurrent(ElementRef(onLayout));
  set.AddElementToCurrent(ElementRef(onBoard));
  ASSERT_EQ(set.Pasteboard().GetCount(), 1u);
  const CDocWorkFile* file = set.FindDocWorkFile(f.plainId).get();
  // Only the element on the layout counts as a placement; the pasteboard one does not.
  EXPECT_EQ(file->placements, 1);

  const std::string path = file->workFile->path;
  // The path is saved first because file points into the set's entry, which RemoveWorkFile drops.
  set.RemoveWorkFile(f.plainId);
  EXPECT_TRUE(onBoard->IsUnavailable());
  EXPECT_TRUE(onLayout->IsUnavailable());
  EXPECT_EQ(onBoard->GetWorkPage(), nullptr);
  // Draw, save and output: nothing reaches freed pages.
  ViewMapper mapper;
  ScreenBuffer pixels(64, 64);
  RecordingDrawingContext dc;
  layout->Draw(mapper, dc, pixels, pixels.Bounds(), pixels.Bounds());
  std::string saved;
  onBoard->Write(saved, 0);
  onLayout->Write(saved, 0);
  // Neither element writes a record while its file is gone.
  EXPECT_EQ(saved, "");
  RecordingSheetWriter writer;
  layout->WritePdf(writer, nullptr, 0, "");
  // Only the page frame is written: neither element is placed.
  EXPECT_EQ(writer.Rows().size(), 2u);

  // Undo: the file comes back under its id and both elements show it again.
  ASSERT_TRUE(set.AddWorkFile(path, f.plainId, 0));
  EXPECT_FALSE(onBoard->IsUnavailable());
  EXPECT_FALSE(onLayout->IsUnavailable());
  EXPECT_EQ(set.FindDocWorkFile(f.plainId)->placements, 1) << "the layout's element counts once again";
  CWorkPagePreviewList& previews = onBoard->GetWorkPage()->workPage->previews;
  // Re-adding restores the preview locks the current view held, so the count is 2.
  EXPECT_EQ(previews.LockCount(), 2) << "the view's locks come back with the page";
  layout->Draw(mapper, dc, pixels, pixels.Bounds(), pixels.Bounds());
  // Leaving the layout (-1) releases the view's locks, and the count drops to 0.
  set.SetCurrentLayout(-1, nullptr, 1);
  EXPECT_EQ(previews.LockCount(), 0);
  set.SetCurrentLayout(0, nullptr, 1);
  // Removing the file again while the layout is current, then drawing, repeats the removal path
  // with the view's locks held.
  set.RemoveWorkFile(f.plainId);
  layout->Draw(mapper, dc, pixels, pixels.Bounds(), pixels.Bounds());
}

TEST(PageElement, PlacementsAreCountedWhileOnALayout) {
  PageFixtures f;
  CPageLayoutSet set;
  f.AddAll(set);
  set.InsertLayout(0, 300, 400, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  auto* e = new CPageElement(&set, f.plainId, 0, 1, {});
  set.AddElementToCurrent(ElementRef(e));
  CDocWorkPage* page = e->GetWorkPage();
  // Adding to the current layout counts the element on its page.
  EXPECT_EQ(page->placements, 1);
  int board = -1;
  long position = -1;
  ElementRef held(e);
  // The removal gives back board and position, so ReinsertElement can put the element back at the
  // same place.
  ASSERT_EQ(set.RemoveElement(nullptr, 1, &board, &position), 1);
  EXPECT_EQ(page->placements, 0);
  set.ReinsertElement(held, board, position);
  EXPECT_EQ(page->placements, 1);
  // Moving the element 900 mm left and updating the pasteboard moves it off the layout, and the
  // page loses its placement.
  e->Move(-900, 0);
  set.UpdatePasteboard();
  EXPECT_EQ(page->placements, 0) << "the pasteboard does not count";
}

// ---- Sheet placement ----

// Keeps what PlacePage receives, screens copied before the caller frees them.
class PlacementWriter : public RecordingSheetWriter {
public:
  void PlacePage(PDFIO::Object page, const CPagePlacement& p, double px, double py, const double box[4],
                 CScreenBlock* screens) override {
    // The base call runs first, so the rows are still recorded while this class keeps the details.
    RecordingSheetWriter::PlacePage(page, p, px, py, box, screens);
    placement = p;
    x = px;
    y = py;
    std::copy(box, box + 4, clip);
    // The page arrives as a reference, not a resolved object; the placement test expects this.
    isReference = page.Type() == PDFOBJ_REF;
    entries.clear();
    // Each screen becomes "colorant/spot frequency angle", with both numbers truncated to int,
    // across every block of the chain.
    for (const CScreenBlock* b = screens; b; b = b->next)
      for (const CScreenEntry& entry : b->entries)
        entries.push_back(entry.colorant + "/" + entry.spotFunction + " " + std::to_string(int(entry.frequency)) +
                          " " + std::to_string(int(entry.angle)));
    ++calls;
  }
  CPagePlacement placement;
  double x = 0, y = 0, clip[4] = {0, 0, 0, 0};
  bool isReference = false;
  std::vector<std::string> entries;
  int calls = 0;
};

// Where a point of the shown part lands in the layout, written out per
// orientation code: (u, v) measured in the shown part (scaled, y down) of
// size w x h, to the offset from the placed box's top-left corner.
void ViewPoint(int code, double u, double v, double w, double h, double& ox, double& oy) {
  // Example for code 1 with w = 210 and h = 100: the shown part's top-left (0, 0) lands 100 right
  // of the placed box's left edge and 0 below its top.
  switch (code) {
    case 0: ox = u, oy = v; break;
    case 1: ox = h - v, oy = u; break;  // a quarter turn clockwise
    case 2: ox = w - u, oy = h - v; break;
    case 3: ox = v, oy = w - u; break;
    case 4: ox = w - u, oy = v; break;  // mirrored left to right, then turned
    case 5: ox = h - v, oy = w - u; break;
    case 6: ox = u, oy = h - v; break;
    default: ox = v, oy = u; break;
  }
}

TEST(PageElement, PlacePageLandsEveryPointWhereTheViewShowsIt) {
  PageFixtures f;
  CPageLayoutSet set;
  f.AddAll(set);
  const double sheetH = 500 * kMm;
  // Four turns times four mirror settings gives 16 placements. Bit 0 of mirror sets the x mirror
  // and bit 1 sets the y mirror.
  for (int o = 0; o < 4; ++o) {
    for (int mirror = 0; mirror < 4; ++mirror) {
      PageElementValues v;
      v.x = 17;
      v.y = 23;
      // Scales are 1.5 across and 0.75 down, matching the w and h the check computes below.
      v.transform.Set(o, mirror & 1, mirror >> 1, 1.5, 0.75, 0);
      v.sizeType = 4;
      v.crop = {10, 30, 150, 200};
      CPageElement e(&set, f.offsetId, 0, 1, v);
      PlacementWriter writer;
      writer.BeginPage(nullptr, 400 * kMm, sheetH, 0, nullptr);
      e.WritePdf(writer);
      ASSERT_EQ(writer.calls, 1);
      const std::string what = "o " + std::to_string(o) + " mirror " + std::to_string(mirror);
      EXPECT_TRUE(writer.isReference) << "screens are collected from the page's reference";
      const CPagePlacement& p = writer.placement;
      // A quarter turn per step, negative, so o = 1 expects -90.
      EXPECT_EQ(p.rotation, -90 * o);
      EXPECT_EQ(p.xMirror, (mirror & 1) != 0);
      EXPECT_EQ(p.yMirror, (mirror >> 1) != 0);
      // The fixture's /PageOffset must reach the writer unchanged.
      const PDFIO::Matrix offset(0, 1, -1, 0, 595.28, 0);
      EXPECT_EQ(p.matrix.a, offset.a);
      EXPECT_EQ(p.matrix.c, offset.c);
      EXPECT_EQ(p.matrix.e, offset.e);

      // The writer's placement as PDF matrices: the clip box to the origin,
      // scaled, mirrored inside itself, turned; then moved so that its
      // lower-left corner lies at (x, y).
      const double* c = writer.clip;
      // The clip box size after scaling; the mirror matrix shifts by it so that a mirrored box
      // stays in place.
      const double cw = (c[2] - c[0]) * p.xScale, ch = (c[3] - c[1]) * p.yScale;
      PDFIO::Matrix m;
      m.Concat(PDFIO::Matrix(1, 0, 0, 1, -c[0], -c[1]));
      m = [&] {
        PDFIO::Matrix s;
        s.Concat(PDFIO::Matrix(p.xScale, 0, 0, p.yScale, 0, 0));
        s.Concat(m);
        return s;
      }();
      PDFIO::Matrix mirrorM(p.xMirror ? -1 : 1, 0, 0, p.yMirror ? -1 : 1, p.xMirror ? cw : 0, p.yMirror ? ch : 0);
      PDFIO::Matrix rot;
      rot.Rotate(p.rotation);
      PDFIO::Matrix all;  // points go through m, then mirrorM, then rot
      all.Concat(rot);
      all.Concat(mirrorM);
      all.Concat(m);
      // The lowest corner of the transformed clip box. Subtracting it and adding the writer's x
      // and y puts that corner where the writer placed it.
      double minX = 1e300, minY = 1e300;
      for (double cx : {c[0], c[2]})
        for (double cy : {c[1], c[3]}) {
          double tx, ty;
          all.TransformPoint(tx, ty, cx, cy);
          minX = std::min(minX, tx);
          minY = std::min(minY, ty);
        }
      // Points of the page in millimetres (y down), through the writer to
      // the sheet and back to layout millimetres, against the view's map.
      DRect placed;
      e.GetBox(kPlacedBox, placed);
      const DRect shown = e.GetShownSourceBox();
      const double H = e.GetSourceHeight();
      const double w = shown.Width() * 1.5, h = shown.Height() * 0.75;
      const int code = e.GetEffectiveTransform().GetOrientationCode();
      for (auto [sx, sy] : {std::pair{10.0, 30.0}, {150.0, 200.0}, {40.0, 35.0}, {120.0, 190.0}}) {
        double tx, ty;
        // Source points are millimetres with y down; in PDF points y runs up from the bottom,
        // hence (H - sy) * kMm.
        all.TransformPoint(tx, ty, sx * kMm, (H - sy) * kMm);
        const double sheetX = tx - minX + writer.x, sheetY = ty - minY + writer.y;
        // Sheet points go back to layout millimetres with y measured down from the top of the 500
        // mm sheet.
        const double layoutX = sheetX / kMm, layoutY = (sheetH - sheetY) / kMm;
        double ox, oy;
        // (u, v) is the point's offset inside the shown part, scaled the same way as w and h.
        ViewPoint(code, (sx - shown.x0) * 1.5, (sy - shown.y0) * 0.75, w, h, ox, oy);
        EXPECT_NEAR(layoutX, placed.x0 + ox, 1e-6) << what << " point " << sx << "," << sy;
        EXPECT_NEAR(layoutY, placed.y0 + oy, 1e-6) << what << " point " << sx << "," << sy;
      }
    }
  }
}

TEST(PageElement, ScreensTakeTheirReplacementsAndTheDefaultScreenGoesFirst) {
  PageFixtures f;
  struct Case {
    const char* name;
    int mode;  // 1: the global list
    ScreenList screens;
    std::vector<std::string> expected;
  };
  // Builds a screen with the page's frequency and angle plus replacement values. The Magenta case
  // with 0, 0 keeps 133/75, so a zero replacement leaves the screen as it was.
  auto S = [](const char* name, double fr, double an, double rf, double ra) {
    CScreen s;
    s.Set(name, fr, an);
    s.replacementFrequency = rf;
    s.replacementAngle = ra;
    return s;
  };
  // The type 5 page: Cyan 133/15, Magenta 133/75, Default 150/45; the type 1
  // page: Default 150/45; the separated page (plate Cyan): Default 133/15.
  const Case cases[] = {
      {"type5",
       1,
       {S("Cyan", 133, 15, 100, 10), S("Magenta", 133, 75, 0, 0), S("Default", 150, 45, 120, 30),
        S("Black", 0, 0, 85, 40)},
       {"/Round 85 40", "Cyan/Round 100 10", "Magenta/Round 133 75", "Default/Round 120 30"}},
      {"type5", 1, {S("Magenta", 133, 75, 90, 5)}, {"Cyan/Round 133 15", "Magenta/Round 90 5", "Default/Round 150 45"}},
      {"type1", 1, {S("Default", 150, 45, 60, 0)}, {"Default/Round 60 0"}},
      {"type1", 1, {}, {"Default/Round 150 45"}},
      // A plate: the key is the plate's name; the default only for its own name.
      {"plate", 1, {S("Cyan", 133, 15, 110, 20), S("Black", 0, 0, 85, 40)}, {"Default/Round 110 20"}},
      {"plate", 1, {S("Black", 0, 0, 85, 40), S("cyan", 0, 0, 70, 22)}, {"/Round 70 22", "Default/Round 133 15"}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh set, so one case's screen mode and list cannot carry over to the
    // next.
    CPageLayoutSet set;
    f.AddAll(set);
    set.SetScreenMode(c.mode, c.screens, {});
    const std::uint32_t id = std::string(c.name) == "type5" ? f.type5Id : std::string(c.name) == "type1" ? f.plainId
                                                                                                          : f.platesId;
    CPageElement e(&set, id, 0, 1, {});
    PlacementWriter writer;
    // The writer is opened on a 300 x 300 mm sheet before placing.
    writer.BeginPage(nullptr, 300 * kMm, 300 * kMm, 0, nullptr);
    e.WritePdf(writer);
    EXPECT_EQ(writer.entries, c.expected) << c.name;
  }
}

TEST(PageElement, TheFilesOwnScreensApplyOutsideTheGlobalMode) {
  PageFixtures f;
  CPageLayoutSet set;
  f.AddAll(set);
  DocWorkFileRef file = set.FindDocWorkFile(f.platesId);
  ASSERT_FALSE(file->screens.empty());
  // Every screen of the file itself gets the replacement 71/7, with the set's screen mode left as
  // it is.
  for (CScreen& s : file->screens) {
    s.replacementFrequency = 71;
    s.replacementAngle = 7;
  }
  CPageElement e(&set, f.platesId, 0, 1, {});
  PlacementWriter writer;
  writer.BeginPage(nullptr, 300 * kMm, 300 * kMm, 0, nullptr);
  e.WritePdf(writer);
  ASSERT_FALSE(writer.entries.empty());
  // The last entry is the file's Default screen, carrying the file's own replacement.
  EXPECT_EQ(writer.entries.back(), "Default/Round 71 7");
}

}  // namespace
}  // namespace tessel
