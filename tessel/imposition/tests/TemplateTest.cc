// Templates and signatures: construction, counting, ids, lookups, the
// signature list, page counts, and values the setters refuse.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "common/Numbers.h"
#include "tessel/imposition/tests/ImpositionFakes.h"

namespace tessel {
namespace {

using testing::CountingJob;
using testing::SignatureOf;
using testing::TemplateFixture;
using testing::TestMark;

// A template made without a job and held by one ref shows every default at once: no signatures
// means no current signature and a current sheet index of 0, and the next signature index starts
// at 1.
TEST(ImpositionTemplate, NewTemplateHasTheDefaults) {
  ImpositionTemplateRef tpl(new ImpositionTemplate);
  EXPECT_EQ(tpl->RefCount(), 1);
  EXPECT_EQ(tpl->TrimWidth(), 210);
  EXPECT_EQ(tpl->TrimHeight(), 297);
  EXPECT_EQ(tpl->HeadPosition(), 0);
  EXPECT_EQ(tpl->GetBindingMethod(), kPerfectBound);
  EXPECT_FALSE(tpl->NestingOn());
  EXPECT_EQ(tpl->NestingLimit(), 2);
  EXPECT_EQ(tpl->NextSignatureIndex(), 1);
  EXPECT_EQ(tpl->SignatureCount(), 0);
  EXPECT_FALSE(tpl->GetCurrentSignature());
  EXPECT_EQ(tpl->GetCurrentSheetIndex(), 0);
  EXPECT_EQ(tpl->Bleed(), 0);  // no job
}

// Counted objects start at zero, and each ref that takes them adds one; the template's signature
// list is such a holder.
TEST(ImpositionTemplate, CountedObjectsStartAtZeroAndDieWithTheirLastHolder) {
  auto* raw = new ImpositionTemplate;
  EXPECT_EQ(raw->RefCount(), 0);
  ImpositionTemplateRef tpl(raw);
  auto* sig = new Signature(raw);
  EXPECT_EQ(sig->RefCount(), 0);
  tpl->InsertSignature(SignatureRef(sig), -1);
  EXPECT_EQ(sig->RefCount(), 1);
  EXPECT_EQ(sig->Template(), raw);
  // An undo step keeps a deleted signature alive; it no longer points at
  // the template, which may go first.
  SignatureRef held = tpl->FindSignature(sig->Id());
  // After the delete, the list has dropped its ref, so `held` is the only holder and the count is
  // 1; the delete also clears the back pointer.
  tpl->DeleteSignature(sig->Id());
  EXPECT_EQ(held->RefCount(), 1);
  EXPECT_EQ(held->Template(), nullptr);
  // Inserting sets the back pointer again, so one signature can move in and out of a template
  // without being rebuilt.
  tpl->InsertSignature(held, 0);
  EXPECT_EQ(held->Template(), raw);
  // Dropping the last template ref destroys the template together with its list, and that clears
  // the back pointer of every signature still alive elsewhere.
  tpl.reset();  // the template goes first
  EXPECT_EQ(held->RefCount(), 1);
  EXPECT_EQ(held->Template(), nullptr);
}

TEST(ImpositionTemplate, IdsComeFromTwoCountersThatTestsCanReset) {
  // The reset makes the fixture's signature take id 1, so the numbers below are exact.
  ResetImpositionIds();
  TemplateFixture f;  // signature 1
  TemplateSheet& a = f.AddSheet(kSheetwiseTurn, 1, 1);
  TemplateSheet& b = f.AddSheet(kSheetwiseTurn, 1, 1);
  // Signatures built without an id take the next number from the signature counter. Sheets use
  // their own counter, so sheets a and b get 1 and 2 even though signatures 1 and 2 already exist.
  SignatureRef second(new Signature(f.tpl.get()));
  SignatureRef given(new Signature(f.tpl.get(), 77));
  EXPECT_EQ(f.signature->Id(), 1);
  EXPECT_EQ(second->Id(), 2);
  EXPECT_EQ(given->Id(), 77);
  EXPECT_EQ(a.Id(), 1);
  EXPECT_EQ(b.Id(), 2);
  // Both counters go back to 1 together, which gives every test the same ids whatever ran before
  // it.
  ResetImpositionIds();
  EXPECT_EQ(NextSignatureId(), 1);
  EXPECT_EQ(NextSheetId(), 1);
}

TEST(ImpositionTemplate, InsertAppendsOutsideTheListAndInsertsBeforeInside) {
  TemplateFixture f;  // holds "Signature1"
  auto names = [&] {
    std::string out;
    for (const auto& s : f.tpl->Signatures()) out += s->Name() + " ";
    return out;
  };
  // Trace: [S1] → A at -1 appends → [S1 A]; B at 2 (the count) appends → [S1 A B]; C at 99 appends
  // → [S1 A B C]; D at 1 goes before A → [S1 D A B C]; E at 0 → [E S1 D A B C].
  f.tpl->InsertSignature(SignatureOf(f.tpl.get(), 4, "A"), -1);
  f.tpl->InsertSignature(SignatureOf(f.tpl.get(), 4, "B"), 2);  // == count
  f.tpl->InsertSignature(SignatureOf(f.tpl.get(), 4, "C"), 99);
  f.tpl->InsertSignature(SignatureOf(f.tpl.get(), 4, "D"), 1);
  f.tpl->InsertSignature(SignatureOf(f.tpl.get(), 4, "E"), 0);
  EXPECT_EQ(names(), "E Signature1 D A B C ");
  // Each accepted insert rebuilds the job once, so five inserts give five rebuilds.
  EXPECT_EQ(f.job.rebuilds, 5);
  // The same signature (or id) twice is refused.
  EXPECT_THROW(f.tpl->InsertSignature(f.signature, -1), ImpositionValueError);
  // A null ref is an argument error, not a value error, and like the duplicate it leaves the list
  // and the rebuild count as they were.
  EXPECT_THROW(f.tpl->InsertSignature(SignatureRef(), -1), std::invalid_argument);
  EXPECT_EQ(names(), "E Signature1 D A B C ");
  EXPECT_EQ(f.job.rebuilds, 5);
}

TEST(ImpositionTemplate, LookupsAndTheCurrentSelection) {
  TemplateFixture f;
  TemplateSheet& s1 = f.AddSheet(kSheetwiseTurn, 1, 1);
  TemplateSheet& s2 = f.AddSheet(kSheetwiseTurn, 1, 1);
  // One signature and no current id: that signature is current.
  EXPECT_EQ(f.tpl->GetCurrentSignature(), f.signature);
  // No current sheet id has been set, so there is no current sheet and the index falls back to 0.
  EXPECT_EQ(f.tpl->GetCurrentSheet(), nullptr);
  EXPECT_EQ(f.tpl->GetCurrentSheetIndex(), 0);
  f.tpl->SetCurrentSheetId(s2.Id());
  EXPECT_EQ(f.tpl->GetCurrentSheet(), &s2);
  // The index is the sheet's position within the current signature, and s2 is second.
  EXPECT_EQ(f.tpl->GetCurrentSheetIndex(), 1);

  SignatureRef other = SignatureOf(f.tpl.get(), 2, "other");
  f.tpl->InsertSignature(other, -1);
  EXPECT_FALSE(f.tpl->GetCurrentSignature());  // two signatures, no current id
  // With no current signature there is no current sheet either, although the sheet id is still
  // stored.
  EXPECT_EQ(f.tpl->GetCurrentSheet(), nullptr);
  f.tpl->SetCurrentSignatureId(f.signature->Id());
  // Choosing the signature brings s2 back, which shows the sheet id survived while no signature
  // was current.
  EXPECT_EQ(f.tpl->GetCurrentSheet(), &s2);
  EXPECT_EQ(f.tpl->IndexOfSignature(other->Id()), 1);
  // Unknown ids give -1 from the index lookups and a null ref or pointer from the finds.
  EXPECT_EQ(f.tpl->IndexOfSignature(12345), -1);
  EXPECT_EQ(f.tpl->FindSignature(other->Id()), other);
  EXPECT_FALSE(f.tpl->FindSignature(12345));
  EXPECT_EQ(f.signature->FindSheet(s1.Id()), &s1);
  EXPECT_EQ(f.signature->IndexOfSheet(12345), -1);
}

// The worked cases are in the TemplateNumbers table; these add exact fits,
// ties on the smallest and empty lists.
TEST(ImpositionTemplate, LargestAndSmallestSignatureForEdges) {
  // Each case inserts signatures with the given page counts in order, then asks for the largest
  // signature, or for the smallest signature that holds n pages, and expects its index.
  struct Case {
    std::vector<int> pages;
    int n;  // 0: LargestSignature
    int expected;  // index, -1 none
  };
  // Traces: {4,8} n 4 → 4 fits exactly, index 0; {16,8,12} n 9 → 8 is too small and 12 beats 16,
  // index 2; {12,8,12} n 10 → the two 12s tie and the first, index 0, wins; an empty list gives
  // none for both calls.
  const Case cases[] = {
      {{4, 8}, 4, 0}, {{16, 8, 12}, 9, 2}, {{12, 8, 12}, 10, 0}, {{}, 0, -1}, {{}, 1, -1},
  };
  for (const auto& c : cases) {
    ImpositionTemplateRef tpl(new ImpositionTemplate);
    for (int p : c.pages) tpl->InsertSignature(SignatureOf(tpl.get(), p), -1);
    const SignatureRef got = c.n == 0 ? tpl->LargestSignature() : tpl->SmallestSignatureFor(c.n);
    // A null result maps to -1, which lets the empty-list cases share the table.
    const int index = got ? tpl->IndexOfSignature(got->Id()) : -1;
    EXPECT_EQ(index, c.expected) << "n " << c.n << " over " << c.pages.size() << " signatures";
  }
}

TEST(ImpositionTemplate, ReplaceAndDeleteWithAnUnknownIdChangeAndRebuildNothing) {
  TemplateFixture f;
  f.AddSheet(kSheetwiseTurn, 1, 1);
  f.tpl->SetCurrentSignatureId(f.signature->Id());
  SignatureRef stranger = SignatureOf(f.tpl.get(), 4, "stranger");
  const int before = f.job.rebuilds;
  // The stranger's id is in no list, so replace finds nothing to swap. Deleting its id or id 0
  // likewise matches no signature.
  f.tpl->ReplaceSignature(stranger);
  f.tpl->DeleteSignature(stranger->Id());
  f.tpl->DeleteSignature(0);
  EXPECT_EQ(f.job.rebuilds, before);
  ASSERT_EQ(f.tpl->SignatureCount(), 1);
  EXPECT_EQ(f.tpl->Signatures()[0], f.signature);
  // A failed replace or delete also leaves the current signature id alone.
  EXPECT_EQ(f.tpl->CurrentSignatureId(), f.signature->Id());

  // The same calls on an empty template with a job neither fail nor rebuild.
  ImpositionTemplateRef empty(new ImpositionTemplate(&f.job));
  empty->ReplaceSignature(stranger);
  empty->DeleteSignature(stranger->Id());
  EXPECT_EQ(empty->SignatureCount(), 0);
  EXPECT_EQ(f.job.rebuilds, before);
}

TEST(ImpositionTemplate, ReplaceKeepsTheSelectionOnlyWhereTheSheetStillExists) {
  TemplateFixture f;
  TemplateSheet& first = f.AddSheet(kSheetwiseTurn, 1, 1);
  TemplateSheet& second = f.AddSheet(kSheetwiseTurn, 1, 1);
  const int firstId = first.Id(), secondId = second.Id();
  f.tpl->SetCurrentSignatureId(f.signature->Id());
  f.tpl->SetCurrentSheetId(secondId);

  // The clone keeps the id, and replace finds the signature to swap by that id.
  SignatureRef edited = f.signature->Clone(f.tpl.get());
  EXPECT_EQ(edited->Id(), f.signature->Id());
  f.tpl->ReplaceSignature(edited);
  EXPECT_EQ(f.job.rebuilds, 1);
  EXPECT_EQ(f.tpl->Signatures()[0], edited);
  EXPECT_EQ(f.signature->Template(), nullptr);  // the old version left the list
  // The current sheet id survives because the clone's second sheet kept its id.
  EXPECT_EQ(f.tpl->CurrentSheetId(), secondId);  // the clone kept the sheet id

  SignatureRef shorter = edited->Clone(f.tpl.get());
  // The clone drops its second sheet, so the current sheet id names a sheet that no longer exists.
  shorter->DeleteSheet(1);
  f.tpl->ReplaceSignature(shorter);
  // Replace clears a current sheet id that the new version lacks, but keeps the signature id,
  // which still matches.
  EXPECT_EQ(f.tpl->CurrentSheetId(), 0);
  EXPECT_EQ(f.tpl->CurrentSignatureId(), f.signature->Id());
  EXPECT_EQ(shorter->Sheet(0).Id(), firstId);

  // Deleting the current signature clears the current id. The count of 3 is two replaces and this
  // delete.
  f.tpl->DeleteSignature(shorter->Id());
  EXPECT_EQ(f.tpl->CurrentSignatureId(), 0);
  EXPECT_EQ(f.tpl->SignatureCount(), 0);
  EXPECT_EQ(f.job.rebuilds, 3);
}

// Each case changes one thing on a fresh fixture and expects exactly one rebuild, whether the
// change goes through the template or through a sheet's gutters.
TEST(ImpositionTemplate, SettersRebuildTheJobOnceEach) {
  struct Case {
    const char* what;
    std::function<void(TemplateFixture&, TemplateSheet&)> change;
  };
  const Case cases[] = {
      {"trim width", [](TemplateFixture& f, TemplateSheet&) { f.tpl->SetTrimWidth(200); }},
      {"trim height", [](TemplateFixture& f, TemplateSheet&) { f.tpl->SetTrimHeight(280); }},
      {"head", [](TemplateFixture& f, TemplateSheet&) { f.tpl->SetHeadPosition(2); }},
      {"insert", [](TemplateFixture& f, TemplateSheet&) { f.tpl->InsertSignature(SignatureOf(f.tpl.get(), 2), 0); }},
      {"replace", [](TemplateFixture& f, TemplateSheet&) { f.tpl->ReplaceSignature(f.signature->Clone(f.tpl.get())); }},
      {"delete", [](TemplateFixture& f, TemplateSheet&) { f.tpl->DeleteSignature(f.signature->Id()); }},
      {"column gutter", [](TemplateFixture&, TemplateSheet& s) { s.SetXGutter(0, kBack, 1, 2); }},
      {"row gutter", [](TemplateFixture&, TemplateSheet& s) { s.SetYGutter(0, kFront, 1, 2); }},
  };
  for (const auto& c : cases) {
    TemplateFixture f;
    TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 2, 2);
    c.change(f, s);
    EXPECT_EQ(f.job.rebuilds, 1) << c.what;
  }
  // Without a job nothing is rebuilt and nothing fails.
  TemplateFixture alone(false);
  TemplateSheet& s = alone.AddSheet(kSheetwiseTurn, 2, 2);
  alone.tpl->SetTrimWidth(100);
  s.SetXGutter(0, kFront, 1, 1);
  EXPECT_EQ(alone.job.rebuilds, 0);
  // The gutter still applies without a job: the first column spans 0 to 100, and halves of 1 and 1
  // put the second column at 102.
  EXPECT_EQ(s.Cell(0, 1).Rect(kFront).x0, 102);
}

TEST(ImpositionTemplate, StoredTrimAndHeadForReadersChangeNothingElse) {
  TemplateFixture f;
  TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 1);
  // Unlike the separate setters, this writes the stored trim and head only. It turns no cells,
  // recomputes no rectangles and rebuilds nothing.
  f.tpl->SetStoredTrimAndHead(100, 150, 3);
  EXPECT_EQ(f.tpl->TrimWidth(), 100);
  EXPECT_EQ(f.tpl->TrimHeight(), 150);
  EXPECT_EQ(f.tpl->HeadPosition(), 3);
  EXPECT_EQ(s.Cell(0).Rotation(kFront), 0);          // not turned
  EXPECT_EQ(s.Cell(0).Rect(kFront).x1, 210);         // not recomputed
  EXPECT_EQ(f.job.rebuilds, 0);
}

TEST(ImpositionTemplate, ABleedThatIsNegativeOrNotFiniteCountsAsNone) {
  // Each pair is the job's bleed and the bleed the template reports. Negative, NaN and infinite
  // values all become 0.
  const double cases[][2] = {{3, 3}, {0, 0}, {-2, 0}, {std::nan(""), 0}, {HUGE_VAL, 0}};
  for (const auto& c : cases) {
    TemplateFixture f;
    f.job.bleed = c[0];
    EXPECT_EQ(f.tpl->Bleed(), c[1]) << c[0];
    TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 1);
    s.ComputeBleedRects();
    // The bleed rectangle is the trim cell grown by the bleed on every side, e.g. bleed 3 gives
    // {-3, -3, 213, 300}.
    EXPECT_EQ(s.Cell(0).BleedRect(kFront), (DRect{-c[1], -c[1], 210 + c[1], 297 + c[1]})) << c[0];
  }
}

TEST(ImpositionTemplate, TrimChangesRecomputeTheCells) {
  TemplateFixture f;
  // Changing the trim recomputes the cell rectangles straight away.
  TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 2, 1);
  f.tpl->SetTrimWidth(100);
  // The first column takes the new width of 100 and the 2 units of gutter push the second column
  // to 102..202.
  EXPECT_EQ(s.Cell(0, 1).Rect(kFront), (DRect{102, 0, 202, 297}));
  // The back's first cell lands where the front's second cell is, so the sheetwise back mirrors
  // the columns.
  EXPECT_EQ(s.Cell(0, 0).Rect(kBack), (DRect{102, 0, 202, 297}));
  f.tpl->SetTrimHeight(50);
  EXPECT_EQ(s.Cell(0, 1).Rect(kFront).y1, 50);
}

TEST(ImpositionTemplate, EffectiveTrimComesFromTheFirstPageOnlyWithinOnePoint) {
  struct Case {
    // A missing page means the template keeps its stored trim. Otherwise each axis of the first
    // page's trim box is compared with the stored size on its own.
    std::optional<PageSize> page;
    double width, height;
  };
  const Case cases[] = {
      {std::nullopt, 210, 297},                 // not trim mode 0, or no trim box
      {PageSize{210.3, 296.8}, 210.3, 296.8},   // both within a point
      {PageSize{210.4, 297}, 210, 297},         // width off by more than a point
      {PageSize{210.35, 297 - 0.35}, 210.35, 296.65},  // just inside a point (0.3528 mm)
      {PageSize{210.36, 297 - 0.36}, 210, 297},         // just outside
      {PageSize{std::nan(""), 297.1}, 210, 297.1},  // a damaged box never wins
      {PageSize{0, 0}, 210, 297},
  };
  for (const auto& c : cases) {
    TemplateFixture f;
    f.job.firstPageTrim = c.page;
    EXPECT_DOUBLE_EQ(f.tpl->TrimWidth(), c.width);
    EXPECT_DOUBLE_EQ(f.tpl->TrimHeight(), c.height);
    // The stored width stays 210 whatever the first page says; only the reported trim and a new
    // sheet's content width follow the page.
    EXPECT_EQ(f.tpl->StoredTrimWidth(), 210);
    TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 1);
    EXPECT_DOUBLE_EQ(s.ContentWidth(), c.width);
  }
}

TEST(ImpositionTemplate, HeadChangesTurnFrontForwardAndBackBackward) {
  struct Case {
    int from, to;
    int front, back;  // before
    int newFront, newBack;
  };
  // The head moves by d = (to - from) mod 4; front rotations add d and back rotations subtract it,
  // mod 4. Traces: 0→1, d 1: front 3+1 → 0, back 0-1 → 3. 1→3, d 2: front 1+2 = 3, back 0-2 → 2.
  // 2→2, d 0: nothing turns.
  const Case cases[] = {
      {0, 1, 3, 0, 0, 3},
      {3, 0, 2, 2, 3, 1},  // wraps: d = 1
      {1, 3, 1, 0, 3, 2},
      {2, 2, 1, 3, 1, 3},
  };
  for (const auto& c : cases) {
    TemplateFixture f;
    f.tpl->SetHeadPosition(c.from);
    TemplateSheet& s = f.AddSheet(kWorkAndTumble, 1, 1);
    s.Cell(0).SetRotation(kFront, c.front);
    s.Cell(0).SetRotation(kBack, c.back);
    f.tpl->SetHeadPosition(c.to);
    EXPECT_EQ(f.tpl->HeadPosition(), c.to);
    EXPECT_EQ(s.Cell(0).Rotation(kFront), c.newFront) << c.from << "->" << c.to;
    EXPECT_EQ(s.Cell(0).Rotation(kBack), c.newBack) << c.from << "->" << c.to;
  }
}

TEST(ImpositionTemplate, ResetReturnsToTheDefaults) {
  TemplateFixture f;
  f.tpl->SetTrimWidth(100);
  f.tpl->SetHeadPosition(3);
  f.tpl->SetBinding(kSaddleStitched, true, 4);
  f.tpl->SetPartialSignatureHandling(2, true);
  f.tpl->SetNextSignatureIndex(9);
  f.tpl->SetCurrentSignatureId(f.signature->Id());
  // The custom tree holds its own ref to the signature, so the reset must clear both the list and
  // the tree to bring the count back to 1.
  f.tpl->CustomTree().push_back(std::make_unique<SignatureNode>());
  f.tpl->CustomTree()[0]->signature = f.signature;
  f.tpl->Reset();
  EXPECT_EQ(f.tpl->TrimWidth(), 210);
  EXPECT_EQ(f.tpl->HeadPosition(), 0);
  EXPECT_EQ(f.tpl->GetBindingMethod(), 0);
  EXPECT_EQ(f.tpl->NestingLimit(), 2);
  EXPECT_EQ(f.tpl->PartialSignaturePosition(), 0);
  EXPECT_FALSE(f.tpl->PartialFromFirst());
  EXPECT_EQ(f.tpl->NextSignatureIndex(), 1);
  EXPECT_EQ(f.tpl->CurrentSignatureId(), 0);
  EXPECT_EQ(f.tpl->SignatureCount(), 0);
  EXPECT_TRUE(f.tpl->CustomTree().empty());
  EXPECT_EQ(f.signature->RefCount(), 1);  // only the fixture holds it now
}

TEST(Signature, PageCountCountsDistinctNumbersAndFollowsChanges) {
  TemplateFixture f;
  TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 2);  // all cells 1/1
  // The 1×2 sheet's four sides all carry page 1, and PageCount counts distinct numbers, so the
  // result is 1.
  EXPECT_EQ(f.signature->PageCount(), 1);
  s.SetPageNumber(0, kBack, 2);
  s.SetPageNumber(1, kFront, 3);
  s.SetPageNumber(1, kBack, 4);
  // The numbers are now {1, 2, 3, 4}.
  EXPECT_EQ(f.signature->PageCount(), 4);
  TemplateSheet& single = f.AddSheet(kSingleSided, 1, 1);
  single.SetPageNumber(0, kFront, 3);
  single.SetPageNumber(0, kBack, 99);  // a Single Sided back does not count
  // Page 3 is already counted, so the count stays at 4.
  EXPECT_EQ(f.signature->PageCount(), 4);
  single.SetPageNumber(0, kFront, -5);
  // A negative number is just another distinct value: {1, 2, 3, 4, -5} gives 5.
  EXPECT_EQ(f.signature->PageCount(), 5);
  f.signature->DeleteSheet(1);
  EXPECT_EQ(f.signature->PageCount(), 4);
  EXPECT_EQ(f.signature->CellCount(), 4);
  // Out-of-range sheet indexes throw and delete nothing, so one sheet is left.
  EXPECT_THROW(f.signature->DeleteSheet(1), std::out_of_range);
  EXPECT_THROW(f.signature->DeleteSheet(-1), std::out_of_range);
  EXPECT_EQ(f.signature->SheetCount(), 1);
  f.signature->DeleteSheet(0);
  // With no sheets left there are no pages.
  EXPECT_EQ(f.signature->PageCount(), 0);
}

TEST(Signature, CloneKeepsIdsNumbersAndIsIndependent) {
  TemplateFixture f;
  TemplateSheet& s = f.AddSheet(kSheetwiseTumble, 2, 2, 2);
  s.SetPageNumber(2, kFront, 5);
  s.AddMark(common::Ref<TestMark>(new TestMark(&s, MarkKind::Crop)));
  f.signature->SetSequenceNumbers(3, -2);
  f.signature->SetViewBox({1, 2, 3, 4});
  const int pages = f.signature->PageCount();

  ImpositionTemplateRef other(new ImpositionTemplate);
  // The returned ref is the copy's only holder. The copy keeps the id, the name, the sequence
  // numbers (a negative one too) and the view box, but it belongs to the other template.
  SignatureRef copy = f.signature->Clone(other.get());
  EXPECT_EQ(copy->RefCount(), 1);
  EXPECT_EQ(copy->Id(), f.signature->Id());
  EXPECT_EQ(copy->Name(), "Signature1");
  EXPECT_EQ(copy->Template(), other.get());
  EXPECT_EQ(copy->FirstSequence(), 3);
  EXPECT_EQ(copy->LastSequence(), -2);
  EXPECT_EQ(copy->GetViewBox(), (ViewBox{1, 2, 3, 4}));
  EXPECT_EQ(copy->PageCount(), pages);
  TemplateSheet& cs = copy->Sheet(0);
  EXPECT_EQ(cs.Id(), s.Id());
  EXPECT_EQ(cs.GetSignature(), copy.get());
  EXPECT_EQ(cs.Template(), other.get());
  EXPECT_EQ(cs.Cell(2).PageNumber(kFront), 5);
  // Marks are copied along with their sheet and point at the copied sheet, not at the original.
  EXPECT_EQ(cs.Marks()[0]->Sheet(), &cs);
  cs.SetPageNumber(0, kFront, 42);
  // Page 42 is new to the copy, so only the copy's count rises by one.
  EXPECT_EQ(copy->PageCount(), pages + 1);
  EXPECT_EQ(f.signature->PageCount(), pages);
  EXPECT_EQ(s.Cell(0).PageNumber(kFront), 1);
}

// ---- refused values ----

// Everything a setter could touch, as text, to show that a refusal changed
// nothing.
std::string Snapshot(const ImpositionTemplate& tpl) {
  // Each number goes through the shortest formatting and is followed by a space, so two equal
  // states give equal text and any changed value shows up.
  auto n = [](double v) { return common::FormatShortest(v) + " "; };
  std::string out = n(tpl.StoredTrimWidth()) + n(tpl.StoredTrimHeight()) + std::to_string(tpl.HeadPosition()) + " " +
                    std::to_string(tpl.GetBindingMethod()) + std::to_string(tpl.NestingOn()) +
                    std::to_string(tpl.NestingLimit()) + "\n";
  for (const auto& sig : tpl.Signatures()) {
    for (int k = 0; k < sig->SheetCount(); ++k) {
      const TemplateSheet& s = sig->Sheet(k);
      // The pending work style and dimensions are included, so a refused SetPendingDimensions must
      // also leave the pending values alone.
      out += std::to_string(s.WorkStyle()) + std::to_string(s.Rows()) + "x" + std::to_string(s.Columns()) + " p" +
             std::to_string(s.PendingWorkStyle()) + std::to_string(s.PendingRows()) + "x" +
             std::to_string(s.PendingColumns()) + " " + n(s.StoredWidth()) + n(s.StoredHeight()) +
             n(s.InitialColumnGutter()) + n(s.InitialRowGutter());
      for (int side : {kFront, kBack}) {
        const SidePositioning& p = s.Positioning(side);
        out += std::to_string(p.horizontalWord) + n(p.horizontalValue) + std::to_string(p.verticalWord) +
               n(p.verticalValue);
      }
      for (double g : s.ColumnGutters()) out += n(g);
      for (double g : s.RowGutters()) out += n(g);
      // For each cell, the rotations, the front page number and the front left edge are recorded,
      // so a recomputation or a turn would change the text.
      for (int i = 0; i < s.CellCount(); ++i)
        out += std::to_string(s.Cell(i).Rotation(kFront)) + std::to_string(s.Cell(i).Rotation(kBack)) + "/" +
               std::to_string(s.Cell(i).PageNumber(kFront)) + " " + n(s.Cell(i).Rect(kFront).x0);
      out += "\n";
    }
  }
  return out;
}

// Every refusal throws ImpositionValueError, carrying the field and the value as text that also
// appears in the message, and leaves the state and the rebuild count untouched.
TEST(RefusedValues, NameTheFieldAndValueAndChangeNothing) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::function<void(ImpositionTemplate&, TemplateSheet&)> call;
    const char* field;
    const char* value;
  };
  // Limits the table shows: rows above 1000 are refused; 1000 rows with 101 columns passes both
  // single checks but is refused as cells; INT_MAX is reported as rows, so rows are checked before
  // their product; with 3 columns and 2 rows the gutter arrays need 4 and 2 values, two halves per
  // gap; a first fixed margin of 1000 is refused.
  const Case cases[] = {
      {[](ImpositionTemplate& t, TemplateSheet&) { t.SetTrimWidth(0); }, "trim width", "0"},
      {[](ImpositionTemplate& t, TemplateSheet&) { t.SetTrimWidth(-210); }, "trim width", "-210"},
      {[=](ImpositionTemplate& t, TemplateSheet&) { t.SetTrimWidth(nan); }, "trim width", "nan"},
      {[=](ImpositionTemplate& t, TemplateSheet&) { t.SetTrimHeight(inf); }, "trim height", "inf"},
      {[](ImpositionTemplate& t, TemplateSheet&) { t.SetHeadPosition(4); }, "head position", "4"},
      {[](ImpositionTemplate& t, TemplateSheet&) { t.SetHeadPosition(-1); }, "head position", "-1"},
      {[](ImpositionTemplate& t, TemplateSheet&) { t.SetStoredTrimAndHead(210, 297, 7); }, "head position", "7"},
      {[](ImpositionTemplate& t, TemplateSheet&) { t.SetStoredTrimAndHead(210, -1, 0); }, "trim height", "-1"},
      {[](ImpositionTemplate& t, TemplateSheet&) { t.SetBinding(5, false, 2); }, "binding method", "5"},
      {[](ImpositionTemplate& t, TemplateSheet&) { t.SetBinding(1, true, 0); }, "nesting limit", "0"},
      {[](ImpositionTemplate&, TemplateSheet& s) { s.SetPendingDimensions(5, 2, 2); }, "work style", "5"},
      {[](ImpositionTemplate&, TemplateSheet& s) { s.SetPendingDimensions(-1, 2, 2); }, "work style", "-1"},
      {[](ImpositionTemplate&, TemplateSheet& s) { s.SetPendingDimensions(0, 0, 2); }, "rows", "0"},
      {[](ImpositionTemplate&, TemplateSheet& s) { s.SetPendingDimensions(0, 1001, 2); }, "rows", "1001"},
      {[](ImpositionTemplate&, TemplateSheet& s) { s.SetPendingDimensions(0, 2, -3); }, "columns", "-3"},
      {[](ImpositionTemplate&, TemplateSheet& s) { s.SetPendingDimensions(0, 1000, 101); }, "cells", "1000 x 101"},
      {[](ImpositionTemplate&, TemplateSheet& s) { s.SetPendingDimensions(0, INT_MAX, INT_MAX); }, "rows",
       "2147483647"},
      {[=](ImpositionTemplate&, TemplateSheet& s) { s.SetStoredSize(500, nan); }, "sheet height", "nan"},
      {[=](ImpositionTemplate&, TemplateSheet& s) { s.SetPositioning(kBack, {1, -inf, 0, 0}); },
       "horizontal positioning value", "-inf"},
      {[=](ImpositionTemplate&, TemplateSheet& s) { s.SetInitialGutters(true, 4, true, inf); }, "initial row gutter",
       "inf"},
      {[=](ImpositionTemplate&, TemplateSheet& s) { s.SetXGutter(0, kFront, 1, nan); }, "gutter half", "nan"},
      {[=](ImpositionTemplate&, TemplateSheet& s) { s.SetYGutter(0, kBack, inf, 1); }, "gutter half", "inf"},
      {[](ImpositionTemplate&, TemplateSheet& s) { s.SetXGutter(1, kFront, -0.5, 1); }, "gutter half", "-0.5"},
      {[](ImpositionTemplate&, TemplateSheet& s) { s.SetYGutter(0, kFront, 1, -2); }, "gutter half", "-2"},
      {[](ImpositionTemplate&, TemplateSheet& s) { s.SetGutterArrays({1, 2, 3, 4}, {-1, 1}); }, "row gutter", "-1"},
      {[](ImpositionTemplate&, TemplateSheet& s) { s.SetInitialGutters(true, -4, false, 0); },
       "initial column gutter", "-4"},
      {[](ImpositionTemplate&, TemplateSheet& s) { s.SetGutterArrays({1, 2}, {1, 1}); }, "column gutter values",
       "2 values"},
      {[=](ImpositionTemplate&, TemplateSheet& s) { s.SetGutterArrays({1, 2, 3, nan}, {1, 1}); }, "column gutter",
       "nan"},
      {[](ImpositionTemplate&, TemplateSheet&) { PackFixedMargins(1000, 5); }, "fixed margin", "1000"},
      {[](ImpositionTemplate&, TemplateSheet&) { PackFixedMargins(5, -0.01); }, "fixed margin", "-0.01"},
  };
  for (const auto& c : cases) {
    TemplateFixture f;
    TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 2, 3, 1.5);
    // The pending 3×3 Work and Turn differs from the applied 2×3 Sheetwise Turn, so the snapshot
    // can tell if a refusal disturbed either one.
    s.SetPendingDimensions(kWorkAndTurn, 3, 3);  // pending, not applied
    const std::string before = Snapshot(*f.tpl);
    try {
      c.call(*f.tpl, s);
      // Reached only when the call returned, which means the value was accepted.
      ADD_FAILURE() << c.field << " " << c.value << " was accepted";
    } catch (const ImpositionValueError& e) {
      EXPECT_EQ(e.field, c.field);
      EXPECT_EQ(e.value, c.value);
      const std::string what = e.what();
      EXPECT_NE(what.find(c.field), std::string::npos) << what;
      EXPECT_NE(what.find(c.value), std::string::npos) << what;
    }
    // Compared after a refusal too, because a setter that throws partway through must already have
    // changed nothing.
    EXPECT_EQ(Snapshot(*f.tpl), before) << c.field << " " << c.value;
    EXPECT_EQ(f.job.rebuilds, 0) << c.field << " " << c.value;
  }
}

TEST(RefusedValues, ProgrammingErrorsThrowOutOfRangeAndChangeNothing) {
  TemplateFixture f;
  TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 2, 3);
  const std::string before = Snapshot(*f.tpl);
  // Bad indexes and sides are treated as programming errors: they throw std::out_of_range, not
  // ImpositionValueError. The sheet has 6 cells and 2 rows, so cell 6 and row 2 are outside it.
  const std::function<void()> calls[] = {
      [&] { s.SetXGutter(2, kFront, 1, 1); },   // 3 columns: gaps 0 and 1
      [&] { s.SetYGutter(-1, kFront, 1, 1); },  // 2 rows: gap 0 only
      [&] { s.GetXGutter(0, 2); },              // no side 2
      [&] { s.SetPageNumber(6, kFront, 3); },
      [&] { s.Cell(2, 0); },
      [&] { s.Cell(0).SetRotation(-1, 1); },
      [&] { f.signature->Sheet(1); },
  };
  for (const auto& call : calls) EXPECT_THROW(call(), std::out_of_range);
  EXPECT_EQ(Snapshot(*f.tpl), before);
  EXPECT_EQ(f.job.rebuilds, 0);
}

TEST(RefusedValues, ApplyingUnsetDimensionsIsRefusedForTheWholeSignature) {
  TemplateFixture f;
  f.AddSheet(kSheetwiseTurn, 2, 2);
  f.signature->Sheet(0).SetPendingDimensions(kSheetwiseTurn, 3, 3);
  f.signature->AddSheet(std::make_unique<TemplateSheet>(f.signature.get()));  // never given dimensions
  // ApplyDimensions checks every sheet before applying any, so the second sheet, which has no
  // dimensions, stops the first sheet's pending 3×3 as well.
  EXPECT_THROW(f.signature->ApplyDimensions(true), ImpositionValueError);
  EXPECT_EQ(f.signature->Sheet(0).Rows(), 2);  // the first sheet did not change either
  EXPECT_EQ(f.signature->Sheet(1).CellCount(), 0);
}

TEST(PageCell, RotationsAreTakenModuloFour) {
  PageCell cell;
  // The stored rotation is always in 0..3, negatives included: -1 → 3, INT_MIN → 0 since it is a
  // multiple of 4, INT_MAX = 4 × 536870911 + 3 → 3.
  const std::pair<int, int> cases[] = {{0, 0}, {3, 3}, {4, 0}, {5, 1}, {-1, 3}, {-4, 0}, {INT_MIN, 0}, {INT_MAX, 3}};
  for (auto [given, stored] : cases) {
    cell.SetRotation(kBack, given);
    EXPECT_EQ(cell.Rotation(kBack), stored) << given;
  }
}

TEST(FixedMargins, PackAndUnpackAgree) {
  // The last three lost their hundredths through binary rounding once.
  const std::pair<double, double> cases[] = {{5.5, 12.34}, {0, 0},         {999.5, 0.01},   {12.25, 1000},
                                             {0, 0.29},    {0.01, 999.99}, {999.99, 999.99}};
  // A pack followed by an unpack must return both margins to within 1e-9. A second margin of 1000
  // is accepted, although a first margin of 1000 is refused.
  for (auto [first, second] : cases) {
    const FixedMargins m = UnpackFixedMargins(PackFixedMargins(first, second));
    EXPECT_NEAR(m.first, first, 1e-9);
    EXPECT_NEAR(m.second, second, 1e-9);
  }
  // The packed value equals second × 100000 + first: 12.34 × 100000 + 5.5 = 1234005.5.
  EXPECT_EQ(PackFixedMargins(5.5, 12.34), 1234005.5);
}

}  // namespace
}  // namespace tessel
