// A job document for the tests of the undoable job edits: the imposition
// engine registered, a work file of twelve pages placed by the template's
// trim, a recording sink, and a
// snapshot of everything an edit may change.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/tests/RecordingUiSink.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel::testing {

inline constexpr std::uint32_t kJobFileId = 811;
inline constexpr int kJobFilePages = 12;

// Installs the engine's job factory for its lifetime.
struct EngineInstalled {
  EngineInstalled() : previous(RegisterImpositionJobFactory(nullptr)) { RegisterImpositionEngine(); }
  ~EngineInstalled() { RegisterImpositionJobFactory(previous); }
  ImpositionJobFactory previous;
};

struct JobDocument {
  JobDocument() {
    if (!doc.OnNewDocument(CDocumentTESSEL::kImpositionJob)) throw std::runtime_error("no imposition engine");
    job = dynamic_cast<ImpositionJob*>(set().GetJob());
    workfile_fixtures::WorkFile file;
    file.pages.resize(kJobFilePages);
    if (!job || !set().AddWorkFile(test::WriteWorkFixture(test::NewFixtureFolder(), "pages", file), kJobFileId, 0))
      throw std::runtime_error("cannot open the job fixture");
    // The pages' trim boxes (190 x 277 mm) differ from the template's trim:
    // by default the job places them by the template alone.
    RunPageParams params;
    params.trimMode = 2;
    job->SetDefaultParams(params);
    sink.calls.clear();
  }

  CPageLayoutSet& set() { return doc.GetLayoutSet(); }
  ImpositionTemplate& tpl() { return job->Template(); }

  // A listed signature of `sheets` sheets of that style and grid, every
  // gutter half `gutter`, cells numbered 1, 2, ... front then back.
  SignatureRef AddSignature(int style, int rows, int columns, int sheets = 1, double gutter = 0,
                            const std::string& name = "S") {
    SignatureRef signature(new Signature(&tpl()));
    signature->SetName(name);
    int number = 1;
    for (int s = 0; s < sheets; ++s) {
      auto sheet = std::make_unique<TemplateSheet>(signature.get());
      sheet->SetPendingDimensions(style, rows, columns);
      sheet->SetInitialGutters(true, 2 * gutter, true, 2 * gutter);
      sheet->ApplyDimensions(true);
      for (int side : {kFront, kBack}) {
        if (side == kBack && style == kSingleSided) continue;
        for (int c = 0; c < sheet->CellCount(); ++c) sheet->SetPageNumber(c, side, number++);
      }
      signature->AddSheet(std::move(sheet));
    }
    tpl().InsertSignature(signature, -1);
    return signature;
  }

  // Run pages of the work file's pages first, first + 1, ...
  void AddPages(int count, int first = 0) {
    std::vector<int> pairs;
    for (int i = 0; i < count; ++i)
      pairs.insert(pairs.end(), {static_cast<int>(kJobFileId), (first + i) % kJobFilePages});
    job->InsertRunPages(pairs, job->RunPageCount());
  }

  // The job section as saved, then what the section leaves out: the
  // numbering state, the template's selection and signature counter, the
  // pending flags of every cell, the build's error count outside numbering
  // mode.
  std::string Snapshot() const {
    std::string out;
    job->Write(out, 0);
    const CPageLayoutSet& s = doc.GetLayoutSet();
    out += "numbering " + std::to_string(s.pageNumberingMode) + " next " + std::to_string(s.nextPageNumber);
    const ImpositionTemplate& t = job->Template();
    out += " selection " + std::to_string(t.CurrentSignatureId()) + "/" + std::to_string(t.CurrentSheetId());
    out += " next signature " + std::to_string(t.NextSignatureIndex()) + " pending ";
    for (const SignatureRef& signature : t.Signatures())
      for (int k = 0; k < signature->SheetCount(); ++k)
        for (int c = 0; c < signature->Sheet(k).CellCount(); ++c)
          for (int side : {kFront, kBack}) out += signature->Sheet(k).Cell(c).Pending(side) ? '1' : '0';
    // In numbering mode the build waits for the mode to end: clicks leave
    // it as it was, so it shows nothing an edit should give back.
    if (!s.pageNumberingMode) out += " errors " + std::to_string(job->GetErrorCount());
    return out;
  }

  // The sink's calls since the last look.
  std::vector<std::string> Calls() { return std::exchange(sink.calls, {}); }

  EngineInstalled engine;
  test::RecordingUiSink sink;
  CDocumentTESSEL doc{sink};
  ImpositionJob* job = nullptr;
};

using Calls = std::vector<std::string>;
using OpMaker = std::function<std::unique_ptr<CPageLayoutOperation>(JobDocument&)>;

// An operation of type Op on the document's layout set.
template <class Op, class... Args>
std::unique_ptr<CPageLayoutOperation> Make(JobDocument& d, Args... args) {
  return std::make_unique<Op>(&d.set(), args...);
}

// Executes `op` on `d`, then undoes and redoes it twice: undo gives back
// the snapshot before, redo the one after, each flush with its requests,
// and the modified counter moves by one step exactly when it modifies.
inline void ExpectRoundTrip(JobDocument& d, std::unique_ptr<CPageLayoutOperation> op, const std::string& name,
                            const Calls& applied, const Calls& reverted, bool modifies = true) {
  SCOPED_TRACE(name);
  const std::string before = d.Snapshot();
  const int counter = d.doc.GetModifiedCounter();
  const int count = d.doc.GetOperationCount();
  d.Calls();
  ASSERT_EQ(d.doc.Execute(std::move(op)), 1);
  ASSERT_EQ(d.doc.GetOperationCount(), count + 1);
  EXPECT_EQ(d.doc.GetOperation(count)->GetName(), name);
  EXPECT_EQ(d.Calls(), applied);
  EXPECT_EQ(d.doc.GetModifiedCounter(), counter + (modifies ? 1 : 0));
  const std::string after = d.Snapshot();
  if (modifies) {
    EXPECT_NE(after, before);
  }
  for (int round = 0; round < 2; ++round) {
    d.doc.OnEditUndo(1);
    EXPECT_EQ(d.Snapshot(), before);
    EXPECT_EQ(d.Calls(), reverted);
    EXPECT_EQ(d.doc.GetModifiedCounter(), counter);
    d.doc.OnEditRedo(1);
    EXPECT_EQ(d.Snapshot(), after);
    EXPECT_EQ(d.Calls(), applied);
  }
}

// Executing `op` is refused, and so is reverting it: nothing recorded,
// changed or requested.
inline void ExpectRefused(JobDocument& d, std::unique_ptr<CPageLayoutOperation> op, const std::string& what) {
  SCOPED_TRACE(what);
  const std::string before = d.Snapshot();
  const int count = d.doc.GetOperationCount();
  const int counter = d.doc.GetModifiedCounter();
  d.Calls();
  EXPECT_EQ(op->Revert(d.doc), 0) << "an operation never applied takes nothing back";
  EXPECT_EQ(d.doc.Execute(std::move(op)), 0);
  EXPECT_EQ(d.doc.GetOperationCount(), count);
  EXPECT_EQ(d.doc.GetModifiedCounter(), counter);
  EXPECT_EQ(d.Snapshot(), before);
  d.doc.FlushViewUpdates();  // a rejected step leaves requests pending
  EXPECT_EQ(d.Calls(), Calls{});
}

}  // namespace tessel::testing
