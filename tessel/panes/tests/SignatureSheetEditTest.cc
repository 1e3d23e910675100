// The Edit Signature dialog's working without widgets: margin and
// positioning sets to and from a sheet (packing, words kept), the back side
// following the front per work style, the counter and the sheet buttons,
// the copy "Add sheet" appends, and the name check.
#include <gtest/gtest.h>

#include "tessel/imposition/SheetCropMark.h"
#include "tessel/imposition/tests/ImpositionFakes.h"
#include "tessel/panes/dialogs/SignatureSheetEdit.h"

namespace tessel {
namespace {

using testing::TemplateFixture;
using testing::TestMark;

// Margin bits and values are packed into each side's positioning words, and reading them back
// gives the same set. The constants combine as in the `FollowFront` cases below (start 4, end 8).
// So the front's horizontal word is 4 | 8 = 12, and its vertical word is 8 | 1 = 9, with the
// foreign bit 1 carried through.
TEST(SignatureSheetEdit, MarginsAreStoredPackedAndReadBack) {
  TemplateFixture f(false);
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 2, 2);
  SheetMarginSet set;
  set.bits[kFront] = {kFixedStartMargin | kFixedEndMargin, kFixedEndMargin | 1u};  // bit 1 is not ours: kept
  set.margins[kFront] = {15.5, 12.25, 3, 0.25};
  set.bits[kBack] = {kFixedEndMargin, 0};
  set.margins[kBack] = {0, 999999.99, 999.99, 0};
  WriteMargins(sheet, set);
  EXPECT_EQ(sheet.Positioning(kFront).horizontalWord, 12u);
  // Packing takes the right margin in hundredths, times a thousand, plus the left margin: 12.25
  // gives 1225, and 1225 × 1000 + 15.5 is 1225015.5.
  EXPECT_EQ(sheet.Positioning(kFront).horizontalValue, 1225015.5);
  EXPECT_EQ(sheet.Positioning(kFront).verticalWord, 9u);
  // The vertical pair packs the same way, the bottom being the scaled part: 0.25 gives 25, and 25
  // × 1000 + 3 is 25003.
  EXPECT_EQ(sheet.Positioning(kFront).verticalValue, 25003);
  EXPECT_EQ(ReadMargins(sheet), set);
  EXPECT_EQ(sheet.AutoLeftMargin(kFront), 15.5);
  EXPECT_EQ(sheet.AutoRightMargin(kFront), 12.25);
  EXPECT_EQ(sheet.AutoRightMargin(kBack), 999999.99);

  // A right margin finer than a hundredth keeps its hundredths.
  set.margins[kFront][kRightEdge] = 0.254;
  // 0.254 is stored as 25 hundredths, so it reads back as 0.25 and the third decimal is lost.
  WriteMargins(sheet, set);
  EXPECT_EQ(ReadMargins(sheet).margins[kFront][kRightEdge], 0.25);

  // A left margin the packing cannot keep is refused before anything
  // changes, the front included.
  const SidePositioning front = sheet.Positioning(kFront);
  // The front's left of 1 would pack fine; the back's top of 1000 is what throws, while 999.99 was
  // accepted above. The front still matches its snapshot, so the whole set is checked before
  // either side is written.
  set.margins[kFront][kLeftEdge] = 1;
  set.margins[kBack][kTopEdge] = 1000;
  EXPECT_THROW(WriteMargins(sheet, set), ImpositionValueError);
  EXPECT_EQ(sheet.Positioning(kFront), front);
}

TEST(SignatureSheetEdit, PlacementKeepsWordsTheListsCannotShow) {
  TemplateFixture f(false);
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 2, 2);
  // Mode word 7 is not one the lists offer. `ShownMode` shows it as centred, but the raw 7 must
  // stay in the set so that writing back does not replace it.
  sheet.SetPositioning(kFront, {7, 12.5, kPositionFromEnd, 3});
  SheetPlacementSet set = ReadPlacement(sheet);
  EXPECT_EQ(set.modes[kFront][0], 7u);
  EXPECT_EQ(ShownMode(set.modes[kFront][0]), int(kPositionCentred));
  EXPECT_EQ(ShownMode(set.modes[kFront][1]), int(kPositionFromEnd));
  // Only the back's vertical distance is edited. The front, including its unknown word 7 and its
  // 12.5, must come back unchanged.
  set.distances[kBack][1] = 44;
  WritePlacement(sheet, set);
  EXPECT_EQ(sheet.Positioning(kFront), (SidePositioning{7, 12.5, kPositionFromEnd, 3}));
  EXPECT_EQ(sheet.Positioning(kBack).verticalValue, 44);
}

// `FollowFront` copies the front to the back. With `mirrored`, turn styles swap left and right and
// tumble styles swap top and bottom. Single-sided is never swapped, and without `mirrored` every
// style copies straight across.
TEST(SignatureSheetEdit, TheBackFollowsTheFrontMirroredByWorkStyle) {
  // Front: left 10 fixed, top 5 fixed; positions "Left margin:" 10 and
  // "Top margin:" 5.
  struct Case {
    int style;
    bool mirrored;
    std::array<unsigned, 2> bits;     // back horizontal, vertical
    std::array<double, 4> margins;    // back left, right, top, bottom
    std::array<unsigned, 2> modes;    // back horizontal, vertical
  } cases[] = {
      {kSheetwiseTurn, true, {8, 4}, {0, 10, 5, 0}, {2, 1}},
      {kWorkAndTurn, true, {8, 4}, {0, 10, 5, 0}, {2, 1}},
      {kSheetwiseTumble, true, {4, 8}, {10, 0, 0, 5}, {1, 2}},
      {kWorkAndTumble, true, {4, 8}, {10, 0, 0, 5}, {1, 2}},
      {kSingleSided, true, {4, 4}, {10, 0, 5, 0}, {1, 1}},
      {kSheetwiseTurn, false, {4, 4}, {10, 0, 5, 0}, {1, 1}},
      {kWorkAndTumble, false, {4, 4}, {10, 0, 5, 0}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "style " << c.style << (c.mirrored ? " mirrored" : ""));
    SheetMarginSet margins;
    margins.bits[kFront] = {kFixedStartMargin, kFixedStartMargin | 16u};
    margins.margins[kFront] = {10, 0, 5, 0};
    // The back starts with values of its own so that each expectation proves they were
    // overwritten, not left standing.
    margins.bits[kBack] = {12, 12};
    margins.margins[kBack] = {1, 2, 3, 4};
    FollowFront(margins, c.style, c.mirrored);
    EXPECT_EQ(margins.bits[kBack][0], c.bits[0]);
    EXPECT_EQ(margins.bits[kBack][1], c.bits[1] | 16u);  // other bits travel along
    EXPECT_EQ(margins.margins[kBack], c.margins);

    SheetPlacementSet placement;
    placement.modes[kFront] = {kPositionFromStart, kPositionFromStart};
    placement.distances[kFront] = {10, 5};
    FollowFront(placement, c.style, c.mirrored);
    EXPECT_EQ(placement.modes[kBack], c.modes);
    EXPECT_EQ(placement.distances[kBack], placement.distances[kFront]);
  }
  // Centred and unknown modes are not turned.
  SheetPlacementSet placement;
  // Centred (0) and an unknown 9 are copied as they are under a mirrored tumble; only start and
  // end trade places.
  placement.modes[kFront] = {kPositionCentred, 9};
  FollowFront(placement, kSheetwiseTumble, true);
  EXPECT_EQ(placement.modes[kBack], (std::array<unsigned, 2>{0, 9}));
}

TEST(SignatureSheetEdit, CounterButtonsAndTheSheetAfterADelete) {
  // The index passed is zero-based and shown plus one, so index 1 of 2 reads "2 of 2".
  EXPECT_EQ(SheetCounterText("%d of %d", 1, 2), "2 of 2");
  EXPECT_EQ(SheetCounterText("Sheet %d/%d", 0, 3), "Sheet 1/3");
  // A format taking other arguments is not used.
  EXPECT_EQ(SheetCounterText("%s of %d", 0, 1), "1 of 1");
  // The third state turns true only when a sheet follows the index (1 of 3, not 1 of 2). The first
  // two need more than one sheet.
  EXPECT_EQ(SheetButtonsFor(0, 1), (SheetButtonStates{false, false, false}));
  EXPECT_EQ(SheetButtonsFor(1, 2), (SheetButtonStates{true, true, false}));
  EXPECT_EQ(SheetButtonsFor(1, 3), (SheetButtonStates{true, true, true}));
  // Deleting the last sheet moves to the one before it; any other index stays, now naming the
  // following sheet.
  EXPECT_EQ(IndexAfterDelete(2, 3), 1);  // the last of three: the second
  EXPECT_EQ(IndexAfterDelete(0, 3), 0);  // the first: the new first
  EXPECT_EQ(IndexAfterDelete(1, 3), 1);
}

TEST(SignatureSheetEdit, AnAddedSheetIsACopyWithPagesReset) {
  TemplateFixture f(false);
  Signature& signature = *f.signature;
  TemplateSheet& sheet = f.AddSheet(kWorkAndTurn, 2, 3, 2.5);
  sheet.SetPageNumber(4, kFront, 9);
  sheet.SetStoredSize(300, 200);
  sheet.AddMark(common::Ref<TestMark>(new TestMark(&sheet, MarkKind::Crop)));
  sheet.SetPendingDimensions(kWorkAndTurn, 4, 3);

  // The copy of sheet 0 is appended, and its new index 1 is returned.
  ASSERT_EQ(AppendSheetCopy(signature, 0), 1);
  const TemplateSheet& copy = signature.Sheet(1);
  EXPECT_NE(copy.Id(), sheet.Id());
  EXPECT_EQ(copy.GetSignature(), &signature);
  // The copy keeps the 2 × 3 grid, but every cell's front page number goes back to 1. Gutters, the
  // stored size and the pending rows travel along.
  EXPECT_EQ(copy.CellCount(), 6);
  for (int i = 0; i < copy.CellCount(); ++i) EXPECT_EQ(copy.Cell(i).PageNumber(kFront), 1) << i;
  EXPECT_EQ(copy.ColumnGutters(), sheet.ColumnGutters());
  EXPECT_EQ(copy.StoredWidth(), 300);
  EXPECT_EQ(copy.PendingRows(), 4);
  ASSERT_EQ(copy.Marks().size(), 1u);
  EXPECT_EQ(copy.Marks()[0]->Sheet(), &copy);
  EXPECT_EQ(sheet.Cell(4).PageNumber(kFront), 9);
}

TEST(SignatureSheetEdit, PendingDimensionsStartFromTheSheets) {
  TemplateFixture f(false);
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTumble, 3, 2);
  // Leftover pending dimensions from an earlier edit are overwritten by the sheet's real style,
  // rows and columns.
  sheet.SetPendingDimensions(kSingleSided, 7, 7);  // left over: replaced
  f.signature->AddSheet(std::make_unique<TemplateSheet>(f.signature.get()));  // no cells yet
  StartPendingDimensions(*f.signature);
  EXPECT_EQ(sheet.PendingWorkStyle(), kSheetwiseTumble);
  EXPECT_EQ(sheet.PendingRows(), 3);
  EXPECT_EQ(sheet.PendingColumns(), 2);
  // A sheet with no cells yet starts its pending grid at 1 × 1.
  EXPECT_EQ(f.signature->Sheet(1).PendingRows(), 1);
  EXPECT_EQ(f.signature->Sheet(1).PendingColumns(), 1);
}

TEST(SignatureSheetEdit, OnlyChangedSheetsGetANewGrid) {
  TemplateFixture f(false);
  TemplateSheet& kept = f.AddSheet(kSheetwiseTurn, 2, 2);
  TemplateSheet& grown = f.AddSheet(kSheetwiseTurn, 2, 2);
  TemplateSheet& guttered = f.AddSheet(kSheetwiseTurn, 2, 2);
  // Each sheet gets a hand-set crop position and a turned back page, as markers of what a regrid
  // would wipe.
  std::vector<SheetCropMark*> crops;
  for (TemplateSheet* sheet : {&kept, &grown, &guttered}) {
    // The user's choice of crop marks and a turned back page.
    auto* crop = new SheetCropMark(sheet);
    sheet->AddMark(SheetMarkRef(crop));
    crop->positions[kFront] = {0, 0};
    sheet->Cell(3).SetRotation(kBack, 1);
    crops.push_back(crop);
  }
  StartPendingDimensions(*f.signature);
  grown.SetPendingDimensions(kSheetwiseTurn, 2, 3);
  guttered.SetInitialGutters(false, 0, true, 8);
  ApplyPendingDimensions(*f.signature);

  // `kept` had no pending change, so its marks and rotations survive `ApplyPendingDimensions`.
  EXPECT_EQ(crops[0]->positions[kFront], (std::vector<int>{0, 0}));
  EXPECT_EQ(kept.Cell(3).Rotation(kBack), 1);
  EXPECT_EQ(grown.Columns(), 3);
  // The regrown sheet recomputes its crops: 2 × 2 × 3 × 4 entries for its 2 × 3 cells.
  EXPECT_EQ(crops[1]->positions[kFront].size(), 2u * 2 * 3 * 4);  // every corner again
  // An initial row gutter of 8 comes out as {4, 4}, and the flag asking for it is cleared, so it
  // is applied once.
  EXPECT_EQ(guttered.RowGutters(), (std::vector<double>{4, 4}));
  EXPECT_FALSE(guttered.ApplyInitialRowGutter());
  EXPECT_NE(crops[2]->positions[kFront], (std::vector<int>{0, 0}));
}

TEST(SignatureSheetEdit, NamesAreTrimmedAndANewOneMustBeFree) {
  TemplateFixture f(false);  // holds "Signature1"
  EXPECT_EQ(TrimmedName("  Cover \t\r\n"), "Cover");
  EXPECT_EQ(TrimmedName(" \t "), "");
  // An empty name is refused whether or not the name is new.
  EXPECT_EQ(CheckSignatureName("", f.tpl.get(), false), SignatureNameCheck::kEmpty);
  EXPECT_EQ(CheckSignatureName("SIGNATURE1", f.tpl.get(), true), SignatureNameCheck::kTaken);
  EXPECT_EQ(CheckSignatureName("signature1", f.tpl.get(), false), SignatureNameCheck::kAccepted);
  EXPECT_EQ(CheckSignatureName("Signature2", f.tpl.get(), true), SignatureNameCheck::kAccepted);
  EXPECT_EQ(CheckSignatureName("Signature1", nullptr, true), SignatureNameCheck::kAccepted);
  EXPECT_TRUE(SameNameIgnoringCase("Umschlag", "uMSCHLAG"));
  // Case alone is ignored; a trailing space still makes the names differ.
  EXPECT_FALSE(SameNameIgnoringCase("Cover", "Cover "));
}

}  // namespace
}  // namespace tessel
