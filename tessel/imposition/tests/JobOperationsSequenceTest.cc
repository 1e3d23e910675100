// Random sequences of legal template, run-list and binding edits through a
// job document: undoing them one by one walks back through every state
// seen (the saved job section byte for byte, the numbering state, the
// selection, the pending flags, the build's errors) to the start, redoing
// them walks forward again to the end, and every redo flushes the requests
// its first execution did.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tessel/imposition/RunListOperations.h"
#include "tessel/imposition/TemplateOperations.h"
#include "tessel/imposition/tests/ImpositionFakes.h"
#include "tessel/imposition/tests/JobDocumentFixture.h"

namespace tessel {
namespace {

using testing::Calls;
using testing::JobDocument;
using Op = std::unique_ptr<CPageLayoutOperation>;

class Generator {
 public:
  Generator(JobDocument& d, unsigned seed) : d_(d), random_(seed) {}

  // A legal edit of the current state.
  Op Next() {
    // While page-numbering mode is on, the generator only makes numbering edits on the signature
    // that StartNumbering remembered. One draw in six of Numbering ends the mode again.
    if (d_.set().pageNumberingMode) return Numbering();
    // Pick includes both bounds, so there are 17 outcomes here. Only outcome 16 starts page
    // numbering, which means roughly one edit in 17 tries to enter that mode.
    switch (Pick(0, 16)) {
      case 0:
        return AddPages();
      case 1:
        return Blanks();
      case 2:
        return Remove();
      case 3:
        return Move();
      case 4:
        return Reorder();
      case 5:
        return Params();
      case 6:
        return Binding();
      case 7:
        return AddSignature();
      case 8:
        return DeleteSignature();
      case 9:
        return EditSignature();
      case 10:
        return TemplateValue();
      case 11:
        return CellEdit();
      case 12:
        return Gutter();
      case 13:
        return SelectionEdit();
      case 14:
        return Defaults();
      case 15:
        return Import();
      default:
        return StartNumbering();
    }
  }

 private:
  // A new distribution is built on each call, but all the state lives in random_. The same seed
  // therefore replays the same sequence of choices, as long as the document answers the same way.
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  // The run length is read from the job each time rather than cached. Each edit must see the state
  // left by the edits already executed.
  int Length() const { return d_.job->RunPageCount(); }
  ImpositionTemplate& Tpl() const { return d_.tpl(); }
  CPageLayoutSet* Set() const { return &d_.set(); }

  // A non-empty ascending selection of the run list (the list must not be
  // empty), within [low, high].
  std::vector<int> Selection(int low, int high) {
    // Each index in [low, high] is kept with chance one in three. The loop runs upward, so the
    // result is ascending without sorting.
    std::vector<int> out;
    for (int i = low; i <= high; ++i)
      if (Pick(0, 2) == 0) out.push_back(i);
    // If the draw kept nothing, one random index is added. This gives the non-empty guarantee, for
    // example {2} for the range 0..4.
    if (out.empty()) out.push_back(Pick(low, high));
    return out;
  }
  // One time in four the focus is -1, meaning no focus. Otherwise it is the last selected index.
  int Focus(const std::vector<int>& selection) { return Pick(0, 3) == 0 ? -1 : selection.back(); }

  Op AddPages() {
    std::vector<int> pairs;
    for (int n = Pick(1, 3); n > 0; --n)
      pairs.insert(pairs.end(), {static_cast<int>(testing::kJobFileId), Pick(0, 11)});
    // This is the length after the insert. Six pages plus two pairs gives 8, so both the selection
    // and the focus are the new last entry, 7.
    const int after = Length() + static_cast<int>(pairs.size() / 2);
    return std::make_unique<COpAddRunListEntries>(Set(), pairs, std::vector<int>{after - 1}, after - 1);
  }
  Op Blanks() {
    // On an empty run list the selection is empty and the focus becomes -1. The insert position
    // may equal Length(), which appends at the end.
    const std::vector<int> selection = Length() ? Selection(0, Length() - 1) : std::vector<int>{};
    return std::make_unique<COpInsertBlankRunListEntries>(Set(), Pick(0, Length()), Pick(1, 3), selection,
                                                          selection.empty() ? -1 : selection.front());
  }
  Op Remove() {
    // Removing, moving and reordering need at least two entries. With fewer, the generator adds
    // pages instead so the edit stays legal.
    if (Length() < 2) return AddPages();
    const std::vector<int> selection = Selection(0, Length() - 1);
    return std::make_unique<COpRemoveRunListEntries>(Set(), selection, Focus(selection));
  }
  Op Move() {
    if (Length() < 2) return AddPages();
    if (Pick(0, 1)) {
      // Index 0 is left out because the first entry cannot move up. Likewise, the move-down
      // selection below stops at Length() - 2.
      const std::vector<int> selection = Selection(1, Length() - 1);
      return std::make_unique<COpMoveUpRunListEntries>(Set(), selection, Focus(selection));
    }
    const std::vector<int> selection = Selection(0, Length() - 2);
    return std::make_unique<COpMoveDownRunListEntries>(Set(), selection, Focus(selection));
  }
  Op Reorder() {
    if (Length() < 2) return AddPages();
    const std::vector<int> selection = Selection(0, Length() - 1);
    // The target position ranges over 0..Length(), so the end of the list is a valid destination.
    return std::make_unique<COpReorderRunListEntries>(Set(), selection, Focus(selection), Pick(0, Length()));
  }
  // Every value is a whole count of quarters or eighths. For example, 13 / 4.0 = 3.25 and 5 / 8.0
  // = 0.625, both of which a double holds exactly.
  RunPageParams RandomParams() {
    RunPageParams p;
    p.trimMode = Pick(0, 2);
    p.oddTrimLeft = Pick(0, 40) / 4.0;
    p.evenTrimBottom = Pick(0, 40) / 8.0;
    p.evenSameAsOdd = Pick(0, 1);
    p.bleed = Pick(0, 20) / 4.0;
    p.disableShingling = Pick(0, 3) == 0;
    p.shinglingMode = Pick(0, 2);
    p.shinglingStep = Pick(0, 8) / 8.0;
    p.inmostCreep = Pick(0, 8) / 4.0;
    p.outmostCreep = Pick(0, 8) / 4.0;
    p.stepCorrection = Pick(0, 2);
    return p;
  }
  Op Params() {
    if (Length() == 0) return AddPages();
    const std::vector<int> selection = Selection(0, Length() - 1);
    const RunPageParams p = RandomParams();
    // Two draws in three pass the random parameters. The rest pass null instead.
    return std::make_unique<COpCustomRunPageParams>(Set(), Pick(0, 2) ? &p : nullptr, selection, Focus(selection));
  }
  Op Binding() {
    // Mostly limit and position edits, so that some merge.
    const ImpositionTemplate& t = Tpl();
    // In two cases of three, the edit keeps the method, nesting, position and direction, changing
    // only the fourth argument. Consecutive edits of this kind can therefore merge into one step.
    if (Pick(0, 2))
      return std::make_unique<COpModifyBinding>(Set(), t.GetBindingMethod(), t.NestingOn(), Pick(1, 4),
                                                t.PartialSignaturePosition(), t.PartialFromFirst());
    return std::make_unique<COpModifyBinding>(Set(), Pick(0, 3), Pick(0, 1), Pick(1, 4), Pick(0, 3), Pick(0, 1));
  }
  SignatureRef NewSignature() {
    SignatureRef signature(new Signature(&Tpl()));
    signature->SetName("Signature" + std::to_string(Tpl().NextSignatureIndex()));
    // Page numbers run on across sides and sheets, so no number repeats inside the new signature.
    int number = 1;
    for (int s = Pick(1, 2); s > 0; --s) {
      auto sheet = std::make_unique<TemplateSheet>(signature.get());
      const int style = Pick(0, 4);
      sheet->SetPendingDimensions(style, Pick(1, 3), Pick(1, 3));
      sheet->SetInitialGutters(true, Pick(0, 8), true, Pick(0, 8));
      sheet->ApplyDimensions(true);
      for (int side : {kFront, kBack})
        if (side == kFront || style != kSingleSided)
          for (int c = 0; c < sheet->CellCount(); ++c) sheet->SetPageNumber(c, side, number++);
      signature->AddSheet(std::move(sheet));
    }
    return signature;
  }
  Op AddSignature() { return std::make_unique<COpAddSignature>(Set(), NewSignature()); }
  SignatureRef AnySignature() {
    const auto& list = Tpl().Signatures();
    // Returns an empty reference when the template has no signatures. Callers test for this and
    // fall back to AddSignature.
    return list.empty() ? SignatureRef() : list[std::size_t(Pick(0, int(list.size()) - 1))];
  }
  Op DeleteSignature() {
    const SignatureRef s = AnySignature();
    return s ? std::make_unique<COpDeleteSignature>(Set(), s->Id()) : AddSignature();
  }
  Op EditSignature() {
    const SignatureRef s = AnySignature();
    if (!s) return AddSignature();
    // The edit is made on a clone, so the listed signature is unchanged until the operation
    // executes. The name gets a prime appended.
    SignatureRef edited = s->Clone(&Tpl());
    edited->SetName(s->Name() + "'");
    TemplateSheet& sheet = edited->Sheet(Pick(0, edited->SheetCount() - 1));
    sheet.SetPendingDimensions(Pick(0, 4), Pick(1, 3), Pick(1, 3));
    sheet.ApplyDimensions(true);
    return std::make_unique<COpEditSignature>(Set(), edited);
  }
  Op TemplateValue() {
    switch (Pick(0, 2)) {
      case 0:
        // Width takes one of nine values from 150 to 250 in 12.5 steps. Height below runs from 200
        // to 300 the same way.
        return std::make_unique<COpChangeTrimWidth>(Set(), 150.0 + Pick(0, 8) * 12.5);
      case 1:
        return std::make_unique<COpChangeTrimHeight>(Set(), 200.0 + Pick(0, 8) * 12.5);
      default:
        return std::make_unique<COpChangeHeadPosition>(Set(), Pick(0, 3));
    }
  }
  // A sheet of a listed signature, or null.
  TemplateSheet* AnySheet() {
    const SignatureRef s = AnySignature();
    // Returns null both when there is no signature and when the chosen one has no sheets.
    return s && s->SheetCount() ? &s->Sheet(Pick(0, s->SheetCount() - 1)) : nullptr;
  }
  Op CellEdit() {
    TemplateSheet* sheet = AnySheet();
    if (!sheet) return AddSignature();
    const int cell = Pick(0, sheet->CellCount() - 1);
    if (Pick(0, 1)) return std::make_unique<COpRotatePage>(Set(), *sheet, cell, Pick(0, 1), Pick(0, 1));
    return std::make_unique<COpChangePageData>(Set(), *sheet, cell, Pick(0, 1), Pick(1, 12), Pick(0, 3), Pick(0, 3));
  }
  Op Gutter() {
    TemplateSheet* sheet = AnySheet();
    // A gutter needs two neighbouring columns or rows. A one-by-one sheet falls back to adding a
    // signature.
    if (!sheet || (sheet->Columns() < 2 && sheet->Rows() < 2)) return AddSignature();
    // Columns are used when there is a single row, or on a coin toss when both directions have at
    // least two. The gap index then runs from 0 to count - 2: three columns give gaps 0 and 1.
    const bool columns = sheet->Rows() < 2 || (sheet->Columns() >= 2 && Pick(0, 1));
    const int gap = Pick(0, (columns ? sheet->Columns() : sheet->Rows()) - 2);
    const double first = Pick(0, 12) / 4.0, second = Pick(0, 12) / 4.0;
    if (columns) return std::make_unique<COpChangeXGutter>(Set(), *sheet, gap, Pick(0, 1), first, second);
    return std::make_unique<COpChangeYGutter>(Set(), *sheet, gap, Pick(0, 1), first, second);
  }
  Op SelectionEdit() {
    const SignatureRef s = AnySignature();
    // With no signature, or one time in four, the selection is cleared with the ids 0, 0.
    if (!s || Pick(0, 3) == 0) return std::make_unique<COpChangeSignatureSelection>(Set(), 0, 0);
    return std::make_unique<COpChangeSignatureSelection>(Set(), s->Id(), Pick(0, 1) ? s->Sheet(0).Id() : 0);
  }
  Op Defaults() { return std::make_unique<COpModifyTemplateSheet>(Set(), RandomParams(), Pick(0, 2), Pick(0, 2)); }
  Op Import() {
    // A fresh template carries its own trim, head and one to four imported pages. Importing it
    // replaces the current state as a single operation.
    ImpositionTemplateRef imported(new ImpositionTemplate());
    imported->SetStoredTrimAndHead(100 + Pick(0, 10) * 10, 150 + Pick(0, 10) * 10, Pick(0, 3));
    imported->InsertSignature(testing::SignatureOf(imported.get(), Pick(1, 4), "Imported"), -1);
    return std::make_unique<COpImportTemplate>(Set(), imported);
  }
  Op StartNumbering() {
    // The chosen signature is kept for the Numbering edits that follow. With no signature, one is
    // added and the mode does not start.
    numbered_ = AnySignature();
    return numbered_ ? std::make_unique<COpPageNumberingMode>(Set(), numbered_, 1) : AddSignature();
  }
  Op Numbering() {
    if (Pick(0, 5) == 0) return std::make_unique<COpPageNumberingMode>(Set(), numbered_, 0);
    TemplateSheet& sheet = numbered_->Sheet(Pick(0, numbered_->SheetCount() - 1));
    return std::make_unique<COpChangePageNumber>(Set(), sheet, Pick(0, sheet.CellCount() - 1), Pick(0, 1),
                                                 Pick(0, 4) == 0);
  }

  JobDocument& d_;
  std::mt19937 random_;
  // Set only by StartNumbering and read only while page-numbering mode is on.
  SignatureRef numbered_;
};

// Each of 12 seeds runs 60 random edits. The test then undoes and redoes the whole history twice,
// comparing it against the snapshots taken on the way.
TEST(JobOperationsSequence, UndoingAllGivesTheStartBackAndRedoingAllTheEnd) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    JobDocument d;
    // The starting state is one 2 x 2 Sheetwise Turn signature with six run pages.
    d.AddSignature(kSheetwiseTurn, 2, 2);
    d.AddPages(6);
    Generator generate(d, seed);
    // states[k]: the snapshot with k operations done; calls[k]: what the
    // execution that made operation k flushed.
    std::vector<std::string> states{d.Snapshot()};
    std::vector<Calls> calls;
    // Takes the requests made during setup, so calls[0] only gets the first operation's requests.
    d.Calls();
    for (int step = 0; step < 60; ++step) {
      Op op = generate.Next();
      const std::string name = op->GetName();
      // Execute must return 1 for every generated edit. An edit the document refuses means the
      // generator made something illegal for that state.
      ASSERT_EQ(d.doc.Execute(std::move(op)), 1) << "step " << step << ": " << name;
      const auto done = static_cast<std::size_t>(d.doc.GetOperationCount());
      // An edit that merged into the previous step leaves the count unchanged. Its snapshot and
      // requests then replace the last entry, so states[k] stays the state after k steps.
      ASSERT_TRUE(done == states.size() || done + 1 == states.size()) << "one more step, or merged into the last";
      if (done == states.size()) {
        states.push_back(d.Snapshot());
        calls.push_back(d.Calls());
      } else {
        states.back() = d.Snapshot();
        calls.back() = d.Calls();
      }
    }
    const int count = d.doc.GetOperationCount();
    // The undo requests are recorded in round one and compared in round two. This way each undo is
    // checked to ask for the same refreshes every time.
    std::vector<Calls> undoCalls(static_cast<std::size_t>(count));
    for (int round = 0; round < 2; ++round) {
      for (int k = count; k > 0; --k) {
        ASSERT_EQ(d.doc.UndoStep(), 1) << "undo of operation " << k - 1;
        // Flushing before the snapshot makes pending view updates count toward both the saved
        // state and the recorded requests.
        d.doc.FlushViewUpdates();
        ASSERT_EQ(d.Snapshot(), states[std::size_t(k - 1)])
            << "after undoing operation " << k - 1 << " " << d.doc.GetOperation(k - 1)->GetName();
        const Calls flushed = d.Calls();
        EXPECT_FALSE(flushed.empty()) << "undo of operation " << k - 1 << " asked for no refresh";
        if (round == 0)
          undoCalls[std::size_t(k - 1)] = flushed;
        else
          EXPECT_EQ(flushed, undoCalls[std::size_t(k - 1)]);
      }
      for (int k = 0; k < count; ++k) {
        ASSERT_EQ(d.doc.RedoStep(), 1) << "redo of operation " << k << " " << d.doc.GetOperation(k)->GetName();
        // A redo must flush exactly what the step's first execution flushed, including a merged
        // step's combined requests.
        d.doc.FlushViewUpdates();
        ASSERT_EQ(d.Snapshot(), states[std::size_t(k + 1)])
            << "after redoing operation " << k << " " << d.doc.GetOperation(k)->GetName();
        EXPECT_EQ(d.Calls(), calls[std::size_t(k)]) << "redo of operation " << k;
      }
    }
    // The document goes with steps on both sides of the redo position: the
    // job goes first, then the steps with the templates, signatures and run
    // pages they keep (the sanitizer build watches this).
    const int back = std::max(count / 2, 1);
    // Undoes several steps in one call. For example, count 9 gives back 4 and the state states[5];
    // count 1 still undoes one step.
    d.doc.OnEditUndo(back);
    ASSERT_EQ(d.Snapshot(), states[std::size_t(count - back)]);
  }
}

}  // namespace
}  // namespace tessel
