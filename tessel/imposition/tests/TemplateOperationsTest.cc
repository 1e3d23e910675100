// The template's undoable edits through a job document: every edit undone
// and redone to the exact saved job section, page numbering clicks, merges,
// the side convention of gutters, selections and refused arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tessel/imposition/TemplateOperations.h"
#include "tessel/imposition/tests/ImpositionFakes.h"
#include "tessel/imposition/tests/JobDocumentFixture.h"

namespace tessel {
namespace {

using testing::Calls;
using testing::ExpectRefused;
using testing::ExpectRoundTrip;
using testing::JobDocument;
using testing::Make;
using testing::OpMaker;

// What the flush after a step performs (tree, template, picture, trim bar).
const Calls kTemplateAndTree{"hint 5 1", "hint 6 1"};
const Calls kPicture{"hint 6 0", "hint 7 0"};
const Calls kPictureAndTree{"hint 5 1", "hint 6 0", "hint 7 0"};
const Calls kSelection{"hint 6 0"};
const Calls kCellTurn{"hint 5 0", "hint 6 0"};
const Calls kGutter{"hint 5 0", "hint 6 1"};
const Calls kPageData{"hint 5 1", "hint 6 0"};
const Calls kTrim{"hint 5 0", "hint 6 1", "hint 8 0"};
const Calls kHead{"hint 5 1", "hint 6 1", "hint 8 0"};
// Only the COpModifyTemplateSheet cases expect the extra "param controls" entry ahead of the
// hints, both when applied and when reverted.
const Calls kParams{"param controls", "hint 5 0", "hint 6 1"};

// Mode argument 1 starts numbering and 0 ends it. The refused cases show that starting while
// numbering is on, or ending while it is off, is rejected.
std::unique_ptr<CPageLayoutOperation> NumberingOn(JobDocument& d, const SignatureRef& signature) {
  return Make<COpPageNumberingMode>(d, signature, 1);
}

// A signature of one sheet of that style, 3 x 3 cells (or 2 x 2, whose
// only gaps are their own mirrors), whose gaps all carry different halves,
// so a mirrored write and its undo show.
SignatureRef Asymmetric(JobDocument& d, int style, int grid = 3) {
  // The document gets one sheet of the given style and a square grid.
  SignatureRef signature = d.AddSignature(style, grid, grid, 1, 1.0);
  TemplateSheet& sheet = signature->Sheet(0);
  // Each array holds values that differ from one another, so reading a gap back tells it apart
  // from its mirror.
  if (grid == 3)
    sheet.SetGutterArrays({1, 2, 3, 4}, {5, 6, 7, 8});
  else
    sheet.SetGutterArrays({1, 2}, {5, 6});
  // The cells are recomputed from the new gutters before any operation sees the sheet.
  sheet.ComputeCells();
  return signature;
}

// Each case runs in a fresh eight-page document, and ExpectRoundTrip checks the execute, undo and
// redo of the built operation against the expected call lists and the modified flag.
TEST(TemplateOperations, EveryEditUndoesAndRedoesExactly) {
  struct Case {
    const char* name;
    // These are references to the file-scope Calls constants, which outlive the cases array.
    const Calls& applied;
    const Calls& reverted;
    // The maker may run earlier operations through d.doc itself, so the edit under test starts
    // from that state rather than from an empty template.
    OpMaker make;  // builds the state, then the operation
    // Only the selection case passes false, because changing the selection must leave the document
    // unmodified.
    bool modifies = true;
  };
  // These parameter sets are copied into the lambdas below by [=], so the cases do not depend on
  // these locals staying alive.
  RunPageParams shingled;
  shingled.shinglingMode = 1;
  shingled.shinglingStep = 0.25;
  RunPageParams bleed;
  bleed.bleed = 3;
  RunPageParams trimmed;
  trimmed.trimMode = 2;
  trimmed.oddTrimLeft = 4;
  trimmed.evenSameAsOdd = 1;
  const Case cases[] = {
      {"Add Signature", kTemplateAndTree, kTemplateAndTree,
       [](JobDocument& d) {
         // A listed signature already exists, so the new one is added beside an existing
         // signature.
         d.AddSignature(kSheetwiseTurn, 2, 2);
         // The signature is built against the template but not inserted; inserting it is the
         // operation's job.
         SignatureRef added(new Signature(&d.tpl()));
         added->SetName("Signature2");
         auto sheet = std::make_unique<TemplateSheet>(added.get());
         // The dimensions are only pending until ApplyDimensions turns them into the sheet's
         // layout.
         sheet->SetPendingDimensions(kSingleSided, 1, 2);
         sheet->ApplyDimensions(true);
         added->AddSheet(std::move(sheet));
         return Make<COpAddSignature>(d, added);
       }},
      {"Page Numbering Mode On", kPicture, kPictureAndTree,
       [](JobDocument& d) { return NumberingOn(d, d.AddSignature(kSheetwiseTurn, 2, 2)); }},
      {"Page Numbering Mode Off", kPictureAndTree, kPicture,
       [](JobDocument& d) {
         SignatureRef s = d.AddSignature(kSheetwiseTurn, 2, 2);
         // The click on cell 2's front, with keep 0, leaves other cells pending. Ending the mode
         // mid-way must therefore be undone back to a half-numbered sheet.
         d.doc.Execute(NumberingOn(d, s));
         d.doc.Execute(Make<COpChangePageNumber>(d, std::cref(s->Sheet(0)), 2, 1, 0));
         return Make<COpPageNumberingMode>(d, s, 0);
       }},
      {"Change Page Number", kPicture, kPicture,
       [](JobDocument& d) {
         SignatureRef s = d.AddSignature(kSheetwiseTurn, 2, 2);
         // Cell 1's back is not the last pending cell, so only the picture is flushed in either
         // direction.
         d.doc.Execute(NumberingOn(d, s));
         return Make<COpChangePageNumber>(d, std::cref(s->Sheet(0)), 1, 0, 0);
       }},
      {"Change Page Number", kPictureAndTree, kPictureAndTree,
       [](JobDocument& d) {
         // A 1 x 1 single-sided sheet has one cell, so its first click is also the last. That ends
         // the mode and brings the tree entry both ways.
         SignatureRef s = d.AddSignature(kSingleSided, 1, 1);
         d.doc.Execute(NumberingOn(d, s));
         return Make<COpChangePageNumber>(d, std::cref(s->Sheet(0)), 0, 1, 0);  // the last pending cell
       }},
      {"Change signature/sheet selection", kSelection, kSelection,
       [](JobDocument& d) {
         d.AddSignature(kSheetwiseTurn, 1, 2);
         // The second signature has two sheets, so the selection can name a sheet other than the
         // first.
         SignatureRef s = d.AddSignature(kSheetwiseTurn, 1, 2, 2);
         return Make<COpChangeSignatureSelection>(d, s->Id(), s->Sheet(1).Id());
       },
       false},
      {"Rotate Page", kCellTurn, kCellTurn,
       [](JobDocument& d) {
         SignatureRef s = d.AddSignature(kSheetwiseTurn, 2, 2, 2);
         // Cell 3 of the second sheet is turned on its front only, with both set to 0.
         return Make<COpRotatePage>(d, std::cref(s->Sheet(1)), 3, 0, 0);
       }},
      {"Rotate Page", kCellTurn, kCellTurn,
       [](JobDocument& d) {
         SignatureRef s = d.AddSignature(kWorkAndTurn, 2, 2);
         // On a work-and-turn sheet, cell 0 is turned on its back with both set to 1.
         return Make<COpRotatePage>(d, std::cref(s->Sheet(0)), 0, 1, 1);
       }},
      {"Change X gutter", kGutter, kGutter,
       [](JobDocument& d) {
         // Gap 0 on the front side, where no mirroring applies.
         return Make<COpChangeXGutter>(d, std::cref(Asymmetric(d, kSheetwiseTurn)->Sheet(0)), 0, 0, 9.5, 0.5);
       }},
      {"Change X gutter", kGutter, kGutter,
       [](JobDocument& d) {
         // Gap 1 named on the back of a work-and-turn sheet, so the write lands on the mirrored
         // gap and its undo must restore that gap.
         return Make<COpChangeXGutter>(d, std::cref(Asymmetric(d, kWorkAndTurn)->Sheet(0)), 1, 1, 9.5, 0.5);
       }},
      {"Change X gutter", kGutter, kGutter,
       [](JobDocument& d) {
         // In a 2 x 2 grid the single column gap is its own mirror.
         return Make<COpChangeXGutter>(d, std::cref(Asymmetric(d, kWorkAndTurn, 2)->Sheet(0)), 0, 0, 9.5, 0.5);
       }},
      {"Change Y gutter", kGutter, kGutter,
       [](JobDocument& d) {
         // A half of 0 is accepted here, while a negative half is refused below.
         return Make<COpChangeYGutter>(d, std::cref(Asymmetric(d, kWorkAndTumble)->Sheet(0)), 1, 0, 2.25, 0);
       }},
      {"Change Page Data", kPageData, kPageData,
       [](JobDocument& d) {
         SignatureRef s = d.AddSignature(kSheetwiseTurn, 2, 2);
         // Page 11 lies above the eight pages added, yet the edit still round-trips.
         return Make<COpChangePageData>(d, std::cref(s->Sheet(0)), 2, 0, 11, 1, 3);
       }},
      {"Edit Signature", kTemplateAndTree, kTemplateAndTree,
       [](JobDocument& d) {
         SignatureRef s = d.AddSignature(kSheetwiseTurn, 2, 2, 2);
         d.tpl().SetCurrentSignatureId(s->Id());
         d.tpl().SetCurrentSheetId(s->Sheet(1).Id());
         SignatureRef edited = s->Clone(&d.tpl());
         edited->SetName("Edited");
         // Deleting sheet 1, the current one, makes the round trip restore the selection as well
         // as the sheets.
         edited->DeleteSheet(1);  // the current sheet goes
         return Make<COpEditSignature>(d, edited);
       }},
      {"Change Trim Width", kTrim, kTrim,
       [](JobDocument& d) {
         d.AddSignature(kSheetwiseTurn, 2, 2, 1, 3);
         // A fractional width is stored and restored exactly.
         return Make<COpChangeTrimWidth>(d, 148.5);
       }},
      {"Change Trim Height", kTrim, kTrim,
       [](JobDocument& d) {
         d.AddSignature(kSheetwiseTurn, 2, 2, 1, 3);
         return Make<COpChangeTrimHeight>(d, 100.25);
       }},
      {"Change Head Position", kHead, kHead,
       [](JobDocument& d) {
         d.AddSignature(kSheetwiseTurn, 2, 2);
         // Head position 3 is accepted, whereas 4 is in the refused list.
         return Make<COpChangeHeadPosition>(d, 3);
       }},
      {"Import Template", kHead, kHead,
       [](JobDocument& d) {
         d.AddSignature(kSheetwiseTurn, 2, 2);
         ImpositionTemplateRef imported(new ImpositionTemplate());
         // The import carries its own trim and head, which is why it flushes like a head change.
         imported->SetStoredTrimAndHead(100, 150, 2);
         imported->InsertSignature(testing::SignatureOf(imported.get(), 4, "Imported"), -1);
         return Make<COpImportTemplate>(d, imported);
       }},
      {"Delete Signature", kTemplateAndTree, kTemplateAndTree,
       [](JobDocument& d) {
         d.AddSignature(kSheetwiseTurn, 1, 2);
         SignatureRef s = d.AddSignature(kSheetwiseTurn, 2, 2, 2);
         d.AddSignature(kSingleSided, 1, 2);
         d.tpl().SetCurrentSignatureId(s->Id());
         d.tpl().SetCurrentSheetId(s->Sheet(1).Id());
         // The middle of three signatures is deleted while it and its second sheet are selected.
         return Make<COpDeleteSignature>(d, s->Id());
       }},
      {"Modify Trim Size & Position", kParams, kParams,
       [=](JobDocument& d) {
         d.AddSignature(kSheetwiseTurn, 2, 2);
         // These which and key values are passed through as they stand; the merge test shows how
         // such pairs decide merging.
         return Make<COpModifyTemplateSheet>(d, trimmed, 0, 0);
       }},
      {"Modify Shingling", kParams, kParams,
       [=](JobDocument& d) {
         d.AddSignature(kSheetwiseTurn, 2, 2);
         return Make<COpModifyTemplateSheet>(d, shingled, 1, 5);
       }},
      {"Modify Bleed Margin", kParams, kParams,
       [=](JobDocument& d) {
         d.AddSignature(kSheetwiseTurn, 2, 2);
         return Make<COpModifyTemplateSheet>(d, bleed, 7, 5);
       }},
  };
  for (const Case& c : cases) {
    // Each case gets its own document, so no undo history or selection leaks from one case into
    // the next.
    JobDocument d;
    d.AddPages(8);
    ExpectRoundTrip(d, c.make(d), c.name, c.applied, c.reverted, c.modifies);
  }
}

// The numbers a click gives, cell by cell: (front, back) and the next.
struct Click {
  int cell;
  int side;  // non-zero: the front was clicked
  int keep;
  // When next is 0, the click used the last pending cell and numbering mode has ended.
  int front, back, next;
};

// Each click is executed and must return 1. The helper then checks both page numbers of the cell,
// that its front is no longer pending, the next number, and that the mode is on exactly while next
// is non-zero.
void ClickThrough(JobDocument& d, const TemplateSheet& sheet, const std::vector<Click>& clicks) {
  for (const Click& c : clicks) {
    SCOPED_TRACE("cell " + std::to_string(c.cell));
    // ASSERT stops the remaining clicks once one is refused, since their expectations depend on
    // it.
    ASSERT_EQ(d.doc.Execute(Make<COpChangePageNumber>(d, std::cref(sheet), c.cell, c.side, c.keep)), 1);
    EXPECT_EQ(sheet.Cell(c.cell).PageNumber(kFront), c.front);
    EXPECT_EQ(sheet.Cell(c.cell).PageNumber(kBack), c.back);
    EXPECT_FALSE(sheet.Cell(c.cell).Pending(kFront));
    EXPECT_EQ(d.set().nextPageNumber, c.next);
    EXPECT_EQ(d.set().pageNumberingMode, c.next != 0 ? 1 : 0);
  }
}

// In the first case next goes 1 → (1,2) with next 4 → (4,3) with next 5 → (5,6) with next 8 →
// (8,7), which ends the mode. With keep set, next stays 1, so the following click gets (1,2)
// again. Single-sided cells take the same number on both sides and advance by one.
TEST(TemplateOperations, NumberingClicksGivePairsAndTheLastEndsTheMode) {
  struct Case {
    const char* what;
    int style, rows, columns;
    std::vector<Click> clicks;
  };
  const Case cases[] = {
      {"four fronts of a 2 x 2 two-sided sheet",
       kSheetwiseTurn,
       2,
       2,
       {{0, 1, 0, 1, 2, 4}, {1, 1, 0, 4, 3, 5}, {2, 1, 0, 5, 6, 8}, {3, 1, 0, 8, 7, 0}}},
      {"backs clicked take the number on the back", kWorkAndTumble, 1, 2, {{1, 0, 0, 2, 1, 4}, {0, 0, 0, 3, 4, 0}}},
      {"keep gives the next click the same number",
       kSheetwiseTurn,
       1,
       3,
       {{0, 1, 1, 1, 2, 1}, {1, 1, 0, 1, 2, 4}, {2, 1, 0, 4, 3, 0}}},
      {"single sided: both sides equal, one more per click",
       kSingleSided,
       1,
       3,
       {{2, 1, 0, 1, 1, 2}, {0, 1, 0, 2, 2, 3}, {1, 0, 0, 3, 3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobDocument d;
    d.AddPages(8);
    SignatureRef s = d.AddSignature(c.style, c.rows, c.columns);
    // Starting the mode sets the next number to 1 before any click.
    ASSERT_EQ(d.doc.Execute(NumberingOn(d, s)), 1);
    EXPECT_EQ(d.set().nextPageNumber, 1);
    ClickThrough(d, s->Sheet(0), c.clicks);
  }
}

TEST(TemplateOperations, TheEndingClickRebuildsAndItsUndoReentersTheMode) {
  JobDocument d;
  d.AddPages(8);
  SignatureRef s = d.AddSignature(kSheetwiseTurn, 2, 2);
  const TemplateSheet& sheet = s->Sheet(0);
  // Page 1 missing: the build reports it until numbering mends it.
  s->Sheet(0).SetPageNumber(0, kFront, 20);
  d.job->Rebuild();
  ASSERT_GT(d.job->GetErrorCount(), 0);
  ASSERT_EQ(d.doc.Execute(NumberingOn(d, s)), 1);
  ClickThrough(d, sheet, {{0, 1, 0, 1, 2, 4}, {1, 1, 0, 4, 3, 5}, {2, 1, 0, 5, 6, 8}});
  // Errors remain because only the ending click rebuilds the job.
  EXPECT_GT(d.job->GetErrorCount(), 0) << "clicks before the last do not rebuild";
  const std::string beforeLast = d.Snapshot();
  // This drains the recorded calls, so the comparison below sees only the last click's flush.
  d.Calls();
  ClickThrough(d, sheet, {{3, 1, 0, 8, 7, 0}});
  EXPECT_EQ(d.job->GetErrorCount(), 0) << "the last click rebuilt the job";
  EXPECT_EQ(d.Calls(), kPictureAndTree);

  // One undo re-enters the mode at next 8, and both sides of cell 3 are pending again.
  d.doc.OnEditUndo(1);
  EXPECT_EQ(d.set().pageNumberingMode, 1);
  EXPECT_EQ(d.set().nextPageNumber, 8);
  EXPECT_TRUE(sheet.Cell(3).Pending(kFront));
  EXPECT_TRUE(sheet.Cell(3).Pending(kBack));
  EXPECT_EQ(d.Snapshot(), beforeLast);
  EXPECT_GT(d.job->GetErrorCount(), 0) << "the build follows the undo: page 7 is missing again";
  // Undo down to before the mode: the old numbers and no pending cell.
  d.doc.OnEditUndo(4);
  EXPECT_EQ(sheet.Cell(0).PageNumber(kFront), 20);
  EXPECT_EQ(d.set().pageNumberingMode, 0);
  // No cell may stay pending once the mode's start is undone.
  for (int c = 0; c < 4; ++c) EXPECT_FALSE(sheet.Cell(c).Pending(kFront) || sheet.Cell(c).Pending(kBack)) << c;
}

TEST(TemplateOperations, RotatingTwiceGivesTheRotationsBack) {
  struct Case {
    int side, both;
    int front, back;  // after one turn
  };
  // Cell 1 starts at rotation 1 on the front and 0 on the back. One turn gives front 3 when the
  // front or both sides are named, and back 2 when the back or both are named. A second identical
  // turn gives 1 and 0 again.
  const Case cases[] = {{1, 0, 3, 0}, {0, 0, 1, 2}, {1, 1, 3, 2}, {0, 1, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.side) + " " + std::to_string(c.both));
    JobDocument d;
    SignatureRef s = d.AddSignature(kSheetwiseTurn, 1, 2);
    s->Sheet(0).Cell(1).SetRotation(kFront, 1);
    const std::string start = d.Snapshot();
    ASSERT_EQ(d.doc.Execute(Make<COpRotatePage>(d, std::cref(s->Sheet(0)), 1, c.side, c.both)), 1);
    EXPECT_EQ(s->Sheet(0).Cell(1).Rotation(kFront), c.front);
    EXPECT_EQ(s->Sheet(0).Cell(1).Rotation(kBack), c.back);
    // Rotating also selects the turned cell's signature and sheet, and the undo below must clear
    // that again.
    EXPECT_EQ(d.tpl().CurrentSignatureId(), s->Id()) << "the turned cell's signature is selected";
    EXPECT_EQ(d.tpl().CurrentSheetId(), s->Sheet(0).Id());
    ASSERT_EQ(d.doc.Execute(Make<COpRotatePage>(d, std::cref(s->Sheet(0)), 1, c.side, c.both)), 1);
    EXPECT_EQ(s->Sheet(0).Cell(1).Rotation(kFront), 1);
    EXPECT_EQ(s->Sheet(0).Cell(1).Rotation(kBack), 0);
    // Two undos must give back the exact starting snapshot, selection included.
    d.doc.OnEditUndo(2);
    EXPECT_EQ(d.Snapshot(), start);
  }
}

TEST(TemplateOperations, GutterHalvesLandOnTheSideTheCallerNamed) {
  // Callers pass non-zero for the front; on turn and tumble backs the gap is
  // the mirrored one.
  struct Case {
    int style;
    bool columns;
    int gap, side;
    int grid = 3;
  };
  const Case cases[] = {
      {kSheetwiseTurn, true, 0, 1},     {kSheetwiseTurn, true, 0, 0},    {kWorkAndTurn, true, 1, 0},
      {kSheetwiseTumble, false, 0, 0},  {kWorkAndTumble, false, 1, 1},   {kSheetwiseTumble, true, 1, 0},
      {kSingleSided, true, 0, 1},       {kSheetwiseTurn, true, 0, 1, 2}, {kSheetwiseTurn, true, 0, 0, 2},
      {kWorkAndTumble, false, 0, 0, 2}, {kWorkAndTumble, false, 0, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + (c.columns ? " x " : " y ") + std::to_string(c.gap) + " " +
                 std::to_string(c.side) + " of " + std::to_string(c.grid));
    JobDocument d;
    const TemplateSheet& sheet = Asymmetric(d, c.style, c.grid)->Sheet(0);
    // The caller's non-zero side maps to kFront for the read-back, so reading the named side must
    // show the written halves even when the operation wrote the mirrored gap.
    const int side = c.side ? kFront : kBack;
    std::unique_ptr<CPageLayoutOperation> op;
    if (c.columns)
      op = Make<COpChangeXGutter>(d, std::cref(sheet), c.gap, c.side, 9.5, 0.5);
    else
      op = Make<COpChangeYGutter>(d, std::cref(sheet), c.gap, c.side, 9.5, 0.5);
    ASSERT_EQ(d.doc.Execute(std::move(op)), 1);
    const GutterHalves seen = c.columns ? sheet.GetXGutter(c.gap, side) : sheet.GetYGutter(c.gap, side);
    EXPECT_EQ(seen, (GutterHalves{9.5, 0.5}));
  }
}

TEST(TemplateOperations, TrimChangesInARowAreOneStep) {
  JobDocument d;
  d.AddSignature(kSheetwiseTurn, 2, 2);
  // The template starts at a width of 210 and, as checked below, a height of 297.
  ASSERT_EQ(d.tpl().StoredTrimWidth(), 210);
  ASSERT_EQ(d.doc.Execute(Make<COpChangeTrimWidth>(d, 200.0)), 1);
  ASSERT_EQ(d.doc.Execute(Make<COpChangeTrimWidth>(d, 190.0)), 1);
  // A second width change right after the first merges into the same undo step.
  EXPECT_EQ(d.doc.GetOperationCount(), 1);
  EXPECT_EQ(d.tpl().StoredTrimWidth(), 190);
  // Another value starts a step of its own.
  ASSERT_EQ(d.doc.Execute(Make<COpChangeTrimHeight>(d, 250.0)), 1);
  ASSERT_EQ(d.doc.Execute(Make<COpChangeHeadPosition>(d, 1)), 1);
  ASSERT_EQ(d.doc.Execute(Make<COpChangeHeadPosition>(d, 2)), 1);
  // Three steps remain: the merged widths, the height, and the merged head positions.
  EXPECT_EQ(d.doc.GetOperationCount(), 3);
  d.doc.OnEditUndo(1);
  // Undoing the merged head step skips both 1 and 2 and returns to 0.
  EXPECT_EQ(d.tpl().HeadPosition(), 0);
  d.doc.OnEditUndo(2);
  EXPECT_EQ(d.tpl().StoredTrimWidth(), 210);
  EXPECT_EQ(d.tpl().StoredTrimHeight(), 297);
  // Redoing the merged width step gives its last value, 190.
  d.doc.OnEditRedo(1);
  EXPECT_EQ(d.tpl().StoredTrimWidth(), 190);
}

TEST(TemplateOperations, DefaultParameterEditsMergeByNameAndKey) {
  struct Case {
    int which1, key1, which2, key2;
    bool merges;
  };
  // Equal which and key merge only for key 3 here; with key 0 twice there is no merge. Different
  // keys do not merge. Which 1 then 2 with key 3 does not merge, while 2 then 5 with key 9 does.
  const Case cases[] = {{1, 0, 1, 0, false}, {1, 3, 1, 3, true}, {1, 3, 1, 4, false},
                        {1, 3, 2, 3, false}, {2, 9, 5, 9, true}, {0, 0, 0, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.which1) + "/" + std::to_string(c.key1) + " then " + std::to_string(c.which2) + "/" +
                 std::to_string(c.key2));
    JobDocument d;
    const RunPageParams before = d.job->DefaultParams();
    RunPageParams first = before, second = before;
    first.bleed = 4;
    second.bleed = 2.5;
    second.shinglingMode = 2;
    ASSERT_EQ(d.doc.Execute(Make<COpModifyTemplateSheet>(d, first, c.which1, c.key1)), 1);
    ASSERT_EQ(d.doc.Execute(Make<COpModifyTemplateSheet>(d, second, c.which2, c.key2)), 1);
    EXPECT_EQ(d.doc.GetOperationCount(), c.merges ? 1 : 2);
    EXPECT_EQ(d.job->DefaultParams(), second);
    d.doc.OnEditUndo(1);
    // After a merge, one undo drops both edits; without a merge it drops only the second.
    EXPECT_EQ(d.job->DefaultParams(), c.merges ? before : first);
  }
}

TEST(TemplateOperations, ModifyShinglingSetsOffTheCreep) {
  JobDocument d;
  d.AddPages(16);
  SignatureRef s = d.AddSignature(kSheetwiseTurn, 2, 2, 2);  // 16 pages on two sheets of paper
  ASSERT_EQ(d.job->GetErrorCount(), 0);
  // This collects the creep of every cell of every sheet under each tree root, in tree order, so
  // two states can be compared whole.
  auto creeps = [&d] {
    std::vector<double> out;
    for (const auto& root : d.job->Tree())
      for (int k = 0; k < root->signature->SheetCount(); ++k)
        for (int c = 0; c < root->signature->Sheet(k).CellCount(); ++c)
          out.push_back(root->signature->Sheet(k).Cell(c).Creep());
    return out;
  };
  const std::vector<double> none = creeps();
  ASSERT_FALSE(none.empty());
  RunPageParams params = d.job->DefaultParams();
  params.shinglingMode = 1;
  params.shinglingStep = 0.5;
  ASSERT_EQ(d.doc.Execute(Make<COpModifyTemplateSheet>(d, params, 1, 0)), 1);
  const std::vector<double> shingled = creeps();
  // Turning shingling on must change at least one creep, which the unshingled vector alone could
  // not show.
  EXPECT_NE(shingled, none);
  d.doc.OnEditUndo(1);
  EXPECT_EQ(creeps(), none);
  d.doc.OnEditRedo(1);
  EXPECT_EQ(creeps(), shingled);
}

TEST(TemplateOperations, DeletingTheCurrentSignatureClearsAndUndoRestoresTheSelection) {
  JobDocument d;
  SignatureRef a = d.AddSignature(kSheetwiseTurn, 1, 2, 1, 0, "A");
  SignatureRef b = d.AddSignature(kSheetwiseTurn, 1, 2, 2, 0, "B");
  SignatureRef c = d.AddSignature(kSheetwiseTurn, 1, 2, 1, 0, "C");
  d.tpl().SetCurrentSignatureId(b->Id());
  d.tpl().SetCurrentSheetId(b->Sheet(1).Id());
  ASSERT_EQ(d.doc.Execute(Make<COpDeleteSignature>(d, b->Id())), 1);
  // Deleting the current signature clears both selection ids to 0.
  EXPECT_EQ(d.tpl().CurrentSignatureId(), 0);
  EXPECT_EQ(d.tpl().CurrentSheetId(), 0);
  EXPECT_EQ(d.tpl().IndexOfSignature(b->Id()), -1);
  d.doc.OnEditUndo(1);
  ASSERT_EQ(d.tpl().SignatureCount(), 3);
  // Undo puts the signature back at its old index 1, between A and C, as the same object.
  EXPECT_EQ(d.tpl().Signatures()[1], b);
  EXPECT_EQ(d.tpl().CurrentSignatureId(), b->Id());
  EXPECT_EQ(d.tpl().CurrentSheetId(), b->Sheet(1).Id());
  // The restored signature points at the document's template again.
  EXPECT_EQ(b->Template(), &d.tpl());
}

TEST(TemplateOperations, AddingAndUndoingKeepsTheSignatureCounter) {
  JobDocument d;
  d.tpl().SetNextSignatureIndex(4);
  // Adding a signature moves the counter from 4 to 5.
  ASSERT_EQ(d.doc.Execute(Make<COpAddSignature>(d, testing::SignatureOf(&d.tpl(), 2, "Signature4"))), 1);
  EXPECT_EQ(d.tpl().NextSignatureIndex(), 5);
  EXPECT_EQ(d.tpl().SignatureCount(), 1);
  d.doc.OnEditUndo(1);
  // Undo moves the counter back to 4 as well as removing the signature.
  EXPECT_EQ(d.tpl().NextSignatureIndex(), 4);
  EXPECT_EQ(d.tpl().SignatureCount(), 0);
}

TEST(TemplateOperations, ChangingTheSelectionIsNoModification) {
  JobDocument d;
  SignatureRef s = d.AddSignature(kSheetwiseTurn, 1, 2, 2);
  ASSERT_EQ(d.doc.Execute(Make<COpChangeSignatureSelection>(d, s->Id(), s->Sheet(1).Id())), 1);
  // A selection change goes through the undo stack but leaves the modified flag clear.
  EXPECT_FALSE(d.doc.IsModified());
  EXPECT_EQ(d.tpl().GetCurrentSheet(), &s->Sheet(1));
  d.doc.OnEditUndo(1);
  // With no earlier selection, undo returns the id to 0.
  EXPECT_EQ(d.tpl().CurrentSignatureId(), 0);
  EXPECT_FALSE(d.doc.IsModified());
}

TEST(TemplateOperations, ImportedTemplateTakesTheJobAndUndoGivesTheOldOneBack) {
  JobDocument d;
  d.AddSignature(kSheetwiseTurn, 2, 2);
  const ImpositionTemplateRef original = d.job->TemplateRef();
  ImpositionTemplateRef imported(new ImpositionTemplate());
  imported->InsertSignature(testing::SignatureOf(imported.get(), 4, "Imported"), -1);
  ASSERT_EQ(d.doc.Execute(Make<COpImportTemplate>(d, imported)), 1);
  EXPECT_EQ(d.job->TemplateRef(), imported);
  // After the import, the new template is attached to the job and the old one is detached from it.
  EXPECT_NE(imported->Job(), nullptr);
  EXPECT_EQ(original->Job(), nullptr) << "the template in the undo record no longer rebuilds the job";
  d.doc.OnEditUndo(1);
  EXPECT_EQ(d.job->TemplateRef(), original);
  // Undo detaches the imported template again.
  EXPECT_EQ(imported->Job(), nullptr);
}

TEST(TemplateOperations, ArgumentsThatNameNothingAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<std::unique_ptr<CPageLayoutOperation>(JobDocument&, const SignatureRef&)> make;
  };
  const Case cases[] = {
      {"a click outside numbering mode",
       [](auto& d, auto& s) { return Make<COpChangePageNumber>(d, std::cref(s->Sheet(0)), 0, 1, 0); }},
      {"a click on a cell that does not exist",
       [](auto& d, auto& s) {
         // The mode fields are set directly, so the cell index is the only thing wrong. A 1 x 2
         // sheet has only cells 0 and 1.
         d.set().pageNumberingMode = 1;
         d.set().nextPageNumber = 1;
         return Make<COpChangePageNumber>(d, std::cref(s->Sheet(0)), 4, 1, 0);
       }},
      {"a rotation of cell -1",
       [](auto& d, auto& s) { return Make<COpRotatePage>(d, std::cref(s->Sheet(0)), -1, 1, 0); }},
      {"page data of cell 9",
       [](auto& d, auto& s) { return Make<COpChangePageData>(d, std::cref(s->Sheet(0)), 9, 1, 2, 0, 0); }},
      {"page number 0",
       [](auto& d, auto& s) { return Make<COpChangePageData>(d, std::cref(s->Sheet(0)), 0, 1, 0, 0, 0); }},
      {"a gap past the grid",
       [](auto& d, auto& s) { return Make<COpChangeXGutter>(d, std::cref(s->Sheet(0)), 1, 1, 1.0, 1.0); }},
      {"a row gap of a one-row sheet",
       [](auto& d, auto& s) { return Make<COpChangeYGutter>(d, std::cref(s->Sheet(0)), 0, 1, 1.0, 1.0); }},
      {"a gutter half that is no number",
       [=](auto& d, auto& s) { return Make<COpChangeXGutter>(d, std::cref(s->Sheet(0)), 0, 1, nan, 1.0); }},
      {"a negative gutter half",
       [](auto& d, auto& s) { return Make<COpChangeXGutter>(d, std::cref(s->Sheet(0)), 0, 1, 1.0, -0.5); }},
      {"a sheet of a signature not in the template",
       [](auto& d, auto&) {
         // The stray signature is built against the template but never listed in it.
         SignatureRef stray = testing::SignatureOf(&d.tpl(), 2);  // the operation keeps it
         return Make<COpRotatePage>(d, std::cref(stray->Sheet(0)), 0, 1, 0);
       }},
      {"ending numbering mode when it is off", [](auto& d, auto& s) { return Make<COpPageNumberingMode>(d, s, 0); }},
      {"starting numbering mode when it is on",
       [](auto& d, auto& s) {
         // The mode fields are set directly to make the mode already on.
         d.set().pageNumberingMode = 1;
         d.set().nextPageNumber = 3;
         return NumberingOn(d, s);
       }},
      {"numbering a signature not in the template",
       [](auto& d, auto&) { return NumberingOn(d, testing::SignatureOf(&d.tpl(), 2)); }},
      {"deleting an unknown id", [](auto& d, auto& s) { return Make<COpDeleteSignature>(d, s->Id() + 1000); }},
      {"adding a listed signature", [](auto& d, auto& s) { return Make<COpAddSignature>(d, s); }},
      {"adding nothing", [](auto& d, auto&) { return Make<COpAddSignature>(d, SignatureRef()); }},
      {"editing a signature not in the template",
       [](auto& d, auto&) { return Make<COpEditSignature>(d, testing::SignatureOf(&d.tpl(), 2)); }},
      {"selecting an unknown signature",
       [](auto& d, auto& s) { return Make<COpChangeSignatureSelection>(d, s->Id() + 1000, 0); }},
      {"selecting a sheet of another signature",
       [](auto& d, auto& s) { return Make<COpChangeSignatureSelection>(d, s->Id(), s->Sheet(0).Id() + 1000); }},
      {"trim width 0", [](auto& d, auto&) { return Make<COpChangeTrimWidth>(d, 0.0); }},
      {"trim height NaN", [=](auto& d, auto&) { return Make<COpChangeTrimHeight>(d, nan); }},
      {"head position 4", [](auto& d, auto&) { return Make<COpChangeHeadPosition>(d, 4); }},
      {"importing nothing", [](auto& d, auto&) { return Make<COpImportTemplate>(d, ImpositionTemplateRef()); }},
      {"importing the job's own template",
       [](auto& d, auto&) { return Make<COpImportTemplate>(d, d.job->TemplateRef()); }},
      {"a bleed that is no number",
       [=](auto& d, auto&) {
         RunPageParams p;
         p.bleed = nan;
         // The parameters are a default RunPageParams whose bleed alone is not a number.
         return Make<COpModifyTemplateSheet>(d, p, 2, 0);
       }},
  };
  for (const Case& c : cases) {
    JobDocument d;
    SignatureRef s = d.AddSignature(kSheetwiseTurn, 1, 2);
    // Each case gets a fresh document with one 1 x 2 sheetwise-turn signature.
    ExpectRefused(d, c.make(d, s), c.what);
  }
}

TEST(TemplateOperations, ASetWithoutAJobRefusesEveryEdit) {
  // The document here is built directly over a fake UI sink, without the fixture's job.
  test::RecordingUiSink sink;
  CDocumentTESSEL doc(sink);
  CPageLayoutSet& set = doc.GetLayoutSet();
  ImpositionTemplate stray;
  SignatureRef s = testing::SignatureOf(&stray, 2);
  // The operations are built against the bare layout set, and each Execute must return 0.
  EXPECT_EQ(doc.Execute(std::make_unique<COpAddSignature>(&set, s)), 0);
  EXPECT_EQ(doc.Execute(std::make_unique<COpChangeTrimWidth>(&set, 200.0)), 0);
  EXPECT_EQ(doc.Execute(std::make_unique<COpModifyTemplateSheet>(&set, RunPageParams(), 1, 0)), 0);
  EXPECT_EQ(doc.Execute(std::make_unique<COpRotatePage>(&set, std::cref(s->Sheet(0)), 0, 1, 0)), 0);
  // Refused operations leave no undo step behind and no call in the sink.
  EXPECT_EQ(doc.GetOperationCount(), 0);
  EXPECT_TRUE(sink.calls.empty());
}

}  // namespace
}  // namespace tessel
