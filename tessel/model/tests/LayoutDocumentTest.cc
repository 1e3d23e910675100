// The layout document's undo engine with stand-in operations and the
// recording sink: executing, merging, undo and redo, the modified counter
// against the saved place, the refresh flush as one recorded sequence, new
// documents and "Create Imposition".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/tests/RecordingUiSink.h"

namespace tessel {
namespace {

using Calls = std::vector<std::string>;

// What the stand-in operations did, shared by all of one test.
struct Journal {
  int applies = 0;
  int reverts = 0;
  int deaths = 0;
};

// Moves the set's origin: an edit whose whole effect a test can read. It
// raises a redraw, and can be told to fail its apply or its revert.
class OpTestMove : public CPageLayoutOperation {
public:
  OpTestMove(CPageLayoutSet* set, Journal& journal, double dx, int mergeable = 1, int name = kOpMove, int modifies = 1)
      : CPageLayoutOperation(set, name, modifies), dx(dx), journal_(journal) {
    this->mergeable = mergeable;
  }
  ~OpTestMove() override { ++journal_.deaths; }

  int Apply(CDocumentTESSEL& document) override {
    ++journal_.applies;
    document.RequestRedraw();
    if (failApply) {
      // A rejected step may still have raised requests.
      document.RequestZoomToFit();
      return 0;
    }
    set_->originX += dx;
    return 1;
  }
  int Revert(CDocumentTESSEL& document) override {
    ++journal_.reverts;
    if (failRevert) return 0;
    set_->originX -= dx;
    document.RequestRedraw();
    return 1;
  }
  std::unique_ptr<CPageLayoutOperation> Merge(const CPageLayoutOperation& other) const override {
    const auto* later = dynamic_cast<const OpTestMove*>(&other);
    if (!later) return nullptr;
    return std::make_unique<OpTestMove>(set_, journal_, dx + later->dx, 1, GetNameId(), modifies);
  }

  double dx;
  bool failApply = false;
  bool failRevert = false;

private:
  Journal& journal_;
};

class DocumentTest : public ::testing::Test {
protected:
  void TearDown() override { ResetSettings(); }

  std::unique_ptr<OpTestMove> Move(double dx, int mergeable = 1, int name = kOpMove, int modifies = 1) {
    return std::make_unique<OpTestMove>(&doc.GetLayoutSet(), journal, dx, mergeable, name, modifies);
  }
  double Origin() const { return doc.GetLayoutSet().originX; }
  // The calls recorded since the last look.
  Calls Take() { return std::exchange(sink.calls, {}); }

  test::RecordingUiSink sink;
  Journal journal;
  CDocumentTESSEL doc{sink};
};

TEST_F(DocumentTest, TwoMergedMovesAreOneStepCountedOnce) {
  doc.SetTitle("a.tsl");
  ASSERT_EQ(doc.Execute(Move(1)), 1);
  EXPECT_EQ(Take(), (Calls{"hint 0 0"}));
  ASSERT_EQ(doc.Execute(Move(2)), 1);
  EXPECT_EQ(Take(), (Calls{"hint 0 0"}));
  EXPECT_EQ(doc.GetOperationCount(), 1);
  EXPECT_EQ(doc.GetModifiedCounter(), 1);
  EXPECT_EQ(doc.GetTitle(), "a.tsl *");
  EXPECT_EQ(doc.GetOperation(0)->GetName(), "Move");
  // The merged operation stands for both without being applied; the two
  // it replaced are gone.
  EXPECT_EQ(journal.applies, 2);
  EXPECT_EQ(journal.deaths, 2);
  EXPECT_EQ(Origin(), 3);

  doc.OnEditUndo(0);
  EXPECT_EQ(Origin(), 0);
  EXPECT_EQ(doc.GetModifiedCounter(), 0);
  EXPECT_EQ(doc.GetTitle(), "a.tsl");
  EXPECT_FALSE(doc.OnUpdateEditUndo());
  EXPECT_TRUE(doc.OnUpdateEditRedo());
  doc.OnEditRedo(0);
  EXPECT_EQ(Origin(), 3);
}

TEST_F(DocumentTest, MergingNeedsTheSameEntryAndBothMergeable) {
  struct Case {
    const char* what;
    int name1, mergeable1, name2, mergeable2;
    int operations;
  };
  const Case cases[] = {
      {"same entry, both mergeable", kOpMove, 1, kOpMove, 1, 1},
      {"other entries", kOpMove, 1, kOpChangeGutter, 1, 2},
      {"first not mergeable", kOpMove, 0, kOpMove, 1, 2},
      {"second not mergeable", kOpMove, 1, kOpMove, 0, 2},
      {"two nameless", kOpNone, 1, kOpNone, 1, 1},
      {"nameless after named", kOpMove, 1, kOpNone, 1, 2},
  };
  for (const Case& c : cases) {
    CDocumentTESSEL d(sink);
    d.Execute(std::make_unique<OpTestMove>(&d.GetLayoutSet(), journal, 1, c.mergeable1, c.name1));
    d.Execute(std::make_unique<OpTestMove>(&d.GetLayoutSet(), journal, 2, c.mergeable2, c.name2));
    EXPECT_EQ(d.GetOperationCount(), c.operations) << c.what;
    EXPECT_EQ(d.GetModifiedCounter(), c.operations) << c.what;
    // One undo per entry brings the origin back.
    d.OnEditUndo(c.operations);
    EXPECT_EQ(d.GetLayoutSet().originX, 0) << c.what;
  }
}

TEST_F(DocumentTest, ExecuteAfterTwoUndosDropsTheUndoneSteps) {
  for (double dx : {1.0, 2.0, 4.0}) doc.Execute(Move(dx, 0));
  Take();
  doc.OnEditUndo(2);
  EXPECT_EQ(Take(), (Calls{"hint 0 0"}));  // one flush for both steps
  EXPECT_EQ(Origin(), 1);
  EXPECT_EQ(doc.GetRedoPosition(), 1);
  const int before = journal.deaths;
  doc.Execute(Move(8, 0));
  EXPECT_EQ(journal.deaths, before + 2);
  EXPECT_EQ(doc.GetOperationCount(), 2);
  EXPECT_FALSE(doc.OnUpdateEditRedo());
  EXPECT_EQ(doc.GetUndoPosition(), 1);
  EXPECT_EQ(Origin(), 9);
  EXPECT_EQ(doc.GetModifiedCounter(), 2);
}

TEST_F(DocumentTest, AfterAnUndoAStepMergesWithTheLastDoneOne) {
  doc.Execute(Move(1));
  doc.Execute(Move(10, 1, kOpChangeGutter));
  doc.OnEditUndo(0);
  doc.Execute(Move(100));
  ASSERT_EQ(doc.GetOperationCount(), 1);
  EXPECT_EQ(static_cast<const OpTestMove*>(doc.GetOperation(0))->dx, 101);
  EXPECT_EQ(doc.GetModifiedCounter(), 1);
  doc.OnEditUndo(0);
  EXPECT_EQ(Origin(), 0);
}

// A redone step takes in nothing done after it: the next step is one of
// its own, and Undo gives the redone state back.
TEST_F(DocumentTest, AfterARedoAStepDoesNotMergeIntoTheRedoneOne) {
  doc.Execute(Move(1));
  doc.Execute(Move(10));
  ASSERT_EQ(doc.GetOperationCount(), 1);
  doc.OnEditUndo(0);
  doc.OnEditRedo(0);
  doc.Execute(Move(100));
  ASSERT_EQ(doc.GetOperationCount(), 2);
  doc.Execute(Move(1000));
  EXPECT_EQ(doc.GetOperationCount(), 2) << "steps after it merge again";
  doc.OnEditUndo(0);
  EXPECT_EQ(Origin(), 11);
}

TEST_F(DocumentTest, UndoingAStepThatChangesNoContentLeavesTheCounter) {
  doc.SetTitle("a.tsl");
  doc.Execute(Move(1, 0, kOpChangeSelection, 0));
  EXPECT_EQ(doc.GetModifiedCounter(), 0);
  EXPECT_FALSE(doc.IsModified());
  doc.OnEditUndo(0);
  EXPECT_EQ(doc.GetModifiedCounter(), 0);
  EXPECT_EQ(doc.GetTitle(), "a.tsl");
  doc.OnEditRedo(0);
  EXPECT_EQ(doc.GetModifiedCounter(), 0);
}

TEST_F(DocumentTest, TheSavedStateDecidesTheModifiedMark) {
  // Each script runs on a new document titled "a.tsl": 'm' executes a
  // mergeable move, 'n' one that does not merge, 's' saves, 'u' undoes one
  // step and 'r' redoes one.
  struct Case {
    const char* script;
    int counter;
    bool modified;
    int operations;
  };
  const Case cases[] = {
      {"msu", -1, true, 1},   // undo past the save
      {"msur", 0, false, 1},  // and back to it
      // A move after the save is its own step: undoing it returns to
      // exactly the saved state.
      {"msm", 1, true, 2},
      {"msmu", 0, false, 2},
      // Save, undo, a new step: the saved state is gone for good.
      {"msum", 0, true, 1},
      {"msumu", -1, true, 1},
      {"msums", 0, false, 1},
      // Undone steps after the save are dropped: the saved place stays.
      {"msnnuum", 1, true, 2},
      {"msnnuumu", 0, false, 2},
      // Merging into a step after the save is allowed.
      {"smm", 1, true, 1},
      {"smmu", 0, false, 1},
  };
  for (const Case& c : cases) {
    CDocumentTESSEL d(sink);
    d.SetTitle("a.tsl");
    for (const char* p = c.script; *p; ++p) {
      switch (*p) {
        case 'm':
          d.Execute(std::make_unique<OpTestMove>(&d.GetLayoutSet(), journal, 1));
          break;
        case 'n':
          d.Execute(std::make_unique<OpTestMove>(&d.GetLayoutSet(), journal, 1, 0));
          break;
        case 's':
          d.MarkSaved();
          break;
        case 'u':
          d.OnEditUndo(0);
          break;
        default:
          d.OnEditRedo(0);
          break;
      }
    }
    EXPECT_EQ(d.GetModifiedCounter(), c.counter) << c.script;
    EXPECT_EQ(d.IsModified(), c.modified) << c.script;
    EXPECT_EQ(d.GetTitle(), c.modified ? "a.tsl *" : "a.tsl") << c.script;
    EXPECT_EQ(d.GetOperationCount(), c.operations) << c.script;
  }
}

TEST_F(DocumentTest, ARejectedStepsRequestsWaitForTheNextFlush) {
  auto bad = Move(5);
  bad->failApply = true;
  const int deaths = journal.deaths;
  EXPECT_EQ(doc.Execute(std::move(bad)), 0);
  EXPECT_EQ(journal.deaths, deaths + 1);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(doc.GetOperationCount(), 0);
  EXPECT_EQ(doc.GetModifiedCounter(), 0);
  EXPECT_EQ(Origin(), 0);

  doc.Execute(Move(1));
  EXPECT_EQ(Take(), (Calls{"hint 0 0", "hint 3 0"}));
}

TEST_F(DocumentTest, AFailingRevertStopsAMultiStepUndoWithOneMessage) {
  doc.Execute(Move(1, 0));
  auto stuck = Move(2, 0);
  stuck->failRevert = true;
  doc.Execute(std::move(stuck));
  doc.Execute(Move(4, 0));
  Take();
  doc.OnEditUndo(3);
  EXPECT_EQ(Take(),
            (Calls{"message Error: Unable to undo the last operation in the undo list. [OK] 1 1 4", "hint 0 0"}));
  EXPECT_EQ(Origin(), 3);
  EXPECT_EQ(doc.GetRedoPosition(), 2);
  EXPECT_EQ(doc.GetModifiedCounter(), 2);
  EXPECT_EQ(doc.GetOperationCount(), 3);
}

TEST_F(DocumentTest, StepCountsOfTheUndoAndRedoCommands) {
  for (double dx : {1.0, 2.0, 4.0}) doc.Execute(Move(dx, 0));
  Take();
  doc.OnEditUndo(-1);  // no step, still a flush
  EXPECT_EQ(Origin(), 7);
  doc.OnEditUndo(10);  // more steps than there are: all of them
  EXPECT_EQ(Origin(), 0);
  EXPECT_EQ(doc.GetModifiedCounter(), 0);
  doc.OnEditRedo(0);  // exactly one
  EXPECT_EQ(Origin(), 1);
  doc.OnEditRedo(2);
  EXPECT_EQ(Origin(), 7);
  EXPECT_FALSE(doc.OnUpdateEditRedo());
  EXPECT_EQ(Take(), (Calls{"hint 0 0", "hint 0 0", "hint 0 0"}));
}

// The sink hears of the title when it is set and when the mark flips,
// not on the steps between.
TEST_F(DocumentTest, TheSinkHearsOfEveryChangeOfTheShownTitle) {
  doc.SetTitle("a.tsl");
  doc.Execute(Move(1, 0));
  doc.Execute(Move(2, 0));  // still modified: no change
  doc.OnEditUndo(2);
  doc.OnEditUndo(0);  // nothing left to undo
  doc.OnEditRedo(0);
  doc.SetTitle("b.tsl");
  EXPECT_EQ(sink.titles, (Calls{"a.tsl", "a.tsl *", "a.tsl", "a.tsl *", "b.tsl"}));
}

TEST_F(DocumentTest, ExecuteInCurrentAddsToTheLastDoneStepOnly) {
  // Nothing to add to: rejected unapplied and deleted.
  EXPECT_EQ(doc.ExecuteInCurrent(Move(1)), 0);
  EXPECT_EQ(journal.applies, 0);
  EXPECT_EQ(journal.deaths, 1);

  doc.Execute(Move(1, 0));
  Take();
  EXPECT_EQ(doc.ExecuteInCurrent(Move(2)), 1);
  EXPECT_TRUE(Take().empty());  // no flush
  EXPECT_EQ(doc.GetOperationCount(), 1);
  EXPECT_EQ(doc.GetOperation(0)->SubOperations().size(), 1u);
  EXPECT_EQ(doc.GetModifiedCounter(), 1);
  EXPECT_EQ(Origin(), 3);

  // The last step undone: the model would keep a change no step holds.
  doc.OnEditUndo(0);
  const int applies = journal.applies;
  EXPECT_EQ(doc.ExecuteInCurrent(Move(4)), 0);
  EXPECT_EQ(journal.applies, applies);

  auto bad = Move(8);
  bad->failApply = true;
  doc.OnEditRedo(0);
  EXPECT_EQ(doc.ExecuteInCurrent(std::move(bad)), 0);
  EXPECT_EQ(doc.GetOperation(0)->SubOperations().size(), 1u);
}

TEST_F(DocumentTest, TheFlushPerformsEveryRequestOnceInItsOrder) {
  // Raised in reverse order, some twice.
  doc.RequestTrimBarUpdate();
  doc.RequestTemplateImageUpdate();
  doc.RequestTemplateUpdate(2);
  doc.RequestTemplateUpdate(8);
  doc.RequestSignatureTreeUpdate(0);
  doc.RequestSignatureTreeUpdate(1);
  doc.RequestBindingUpdate();
  doc.RequestRunPageParamsUpdate();
  doc.RequestRunListUpdate(0, {9}, 4);
  doc.RequestRunListUpdate(0, {1, 3}, 2);
  doc.RequestScreenListUpdate(0);
  doc.RequestWorkFileListUpdate(0);
  doc.RequestWorkFileListUpdate(1);
  doc.RequestLayoutListUpdate();
  doc.RequestLayoutGeometryUpdate();
  doc.RequestPlacerBarUpdate();
  doc.RequestZoomToFit();
  doc.RequestRedraw();
  doc.RequestRedraw();
  doc.FlushViewUpdates();
  EXPECT_EQ(Take(), (Calls{"hint 0 0", "hint 3 0", "placer bar", "hint 1 0", "hint 2 0", "file list 1", "screen list 0",
                           "run list 0 [1 3] 2", "param controls", "binding", "hint 5 1", "hint 6 10", "hint 7 0",
                           "hint 8 0"}));
  doc.FlushViewUpdates();
  EXPECT_TRUE(Take().empty());

  // A rebuild wins over a rewrite; the selection and focus were cleared.
  doc.RequestRunListUpdate(1, {}, -1);
  doc.RequestScreenListUpdate(1);
  doc.RequestScreenListUpdate(0);
  doc.FlushViewUpdates();
  EXPECT_EQ(Take(), (Calls{"screen list 1", "run list 1 [] -1"}));
}

// A view that asks for more while it is being refreshed.
class EagerSink : public test::RecordingUiSink {
public:
  void UpdateAllViews(const CDocumentTESSEL& document, int hint, long argument) override {
    RecordingUiSink::UpdateAllViews(document, hint, argument);
    if (hint == kHintRedraw && doc) {
      doc->RequestZoomToFit();
      doc->RequestLayoutListUpdate();
    }
  }
  CDocumentTESSEL* doc = nullptr;
};

TEST(DocumentFlush, RequestsRaisedByTheViewsDuringAFlushAreLost) {
  EagerSink sink;
  CDocumentTESSEL doc(sink);
  sink.doc = &doc;
  doc.RequestRedraw();
  doc.RequestPlacerBarUpdate();
  doc.FlushViewUpdates();
  EXPECT_EQ(sink.calls, (Calls{"hint 0 0", "placer bar"}));
  sink.calls.clear();
  doc.FlushViewUpdates();
  EXPECT_TRUE(sink.calls.empty());
}

// ---- New documents and "Create Imposition" ----

// A job with counts the test sets; creating the imposition replaces the
// layouts by two of 450 x 320.
class FakeJob : public ImpositionJobInterface {
public:
  explicit FakeJob(CPageLayoutSet& set) : set_(set) { last = this; }
  ~FakeJob() override {
    if (last == this) last = nullptr;
  }
  int Read(CKeywordReader&) override { return 1; }
  void Write(std::string&, int) const override {}
  int GetErrorCount() const override { return errors; }
  int GetSignatureCount() const override { return signatures; }
  int GetRunPageCount() const override { return runPages; }
  int CreateImposition() override {
    set_.SetCurrentLayout(-1, nullptr, 1);
    set_.RemoveAllLayouts();
    set_.InsertLayout(0, 450, 320, nullptr);
    set_.InsertLayout(1, 450, 320, nullptr);
    set_.SetCurrentLayout(0, nullptr, 1);
    return 1;
  }

  static inline FakeJob* last = nullptr;
  int errors = 0, signatures = 1, runPages = 1;

private:
  CPageLayoutSet& set_;
};

class JobDocumentTest : public DocumentTest {
protected:
  void SetUp() override {
    previous_ = RegisterImpositionJobFactory(
        [](CPageLayoutSet& set) -> std::unique_ptr<ImpositionJobInterface> { return std::make_unique<FakeJob>(set); });
  }
  void TearDown() override {
    RegisterImpositionJobFactory(previous_);
    DocumentTest::TearDown();
  }
  ImpositionJobFactory previous_ = nullptr;
};

TEST_F(JobDocumentTest, NewDocumentsHaveOneCurrentLayoutOfTheDefaultSize) {
  // Read first: a setting read later would fetch its stored value.
  settings::DefaultLayoutWidth.Get();
  settings::DefaultLayoutHeight.Get();
  settings::DefaultLayoutWidth.Set(297.5);
  settings::DefaultLayoutHeight.Set(420.25);
  struct Case {
    int kind;
    int layoutType;
    Calls calls;
  };
  const Case cases[] = {
      {CDocumentTESSEL::kManualJob, CPageLayoutSet::kManualDocument, {}},
      {CDocumentTESSEL::kImpositionJob,
       CPageLayoutSet::kJobDocument,
       {"tab template Template", "tab signature tree Imposition", "select tab 1"}},
  };
  for (const Case& c : cases) {
    test::RecordingUiSink own;
    CDocumentTESSEL d(own);
    ASSERT_TRUE(d.OnNewDocument(c.kind));
    const CPageLayoutSet& set = d.GetLayoutSet();
    EXPECT_EQ(set.layoutType, c.layoutType);
    EXPECT_EQ(set.GetJob() != nullptr, c.kind == CDocumentTESSEL::kImpositionJob);
    ASSERT_EQ(set.GetLayoutCount(), 1);
    EXPECT_EQ(set.GetCurrentLayoutIndex(), 0);
    EXPECT_EQ(set.GetCurrentLayout()->GetWidth(), 297.5);
    EXPECT_EQ(set.GetCurrentLayout()->GetHeight(), 420.25);
    EXPECT_EQ(own.calls, c.calls);
    EXPECT_FALSE(d.IsModified());
    EXPECT_EQ(d.GetOperationCount(), 0);
  }
}

TEST_F(JobDocumentTest, WithoutAnImpositionEngineNoJobDocumentIsMade) {
  RegisterImpositionJobFactory(nullptr);
  EXPECT_FALSE(doc.OnNewDocument(CDocumentTESSEL::kImpositionJob));
  EXPECT_EQ(doc.GetLayoutSet().GetLayoutCount(), 0);
  EXPECT_TRUE(Take().empty());
}

TEST_F(JobDocumentTest, CreateImpositionClearsTheUndoListAndLeavesTheDocumentModified) {
  ASSERT_TRUE(doc.OnNewDocument(CDocumentTESSEL::kImpositionJob));
  doc.SetTitle("job.tsl");
  doc.Execute(Move(1, 0));
  doc.Execute(Move(2, 0));
  doc.MarkSaved();
  doc.OnEditUndo(0);
  ASSERT_EQ(doc.GetModifiedCounter(), -1);
  Take();

  ASSERT_TRUE(doc.OnUpdateCreateImposition());
  doc.OnCreateImposition();
  EXPECT_EQ(doc.GetOperationCount(), 0);
  EXPECT_FALSE(doc.OnUpdateEditUndo());
  EXPECT_FALSE(doc.OnUpdateEditRedo());
  // The counter reached 0, yet the new layouts are in no file.
  EXPECT_EQ(doc.GetModifiedCounter(), 0);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.GetTitle(), "job.tsl *");
  EXPECT_EQ(doc.GetLayoutSet().GetLayoutCount(), 2);
  EXPECT_EQ(Take(), (Calls{"hint 0 0", "hint 3 0", "placer bar", "hint 2 0", "file list 0", "screen list 1"}));
  // A later step starts a new list and cannot merge with anything before.
  doc.Execute(Move(4));
  EXPECT_EQ(doc.GetOperationCount(), 1);
  doc.MarkSaved();
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(JobDocumentTest, CreateImpositionIsEnabledByABuildWithoutErrors) {
  EXPECT_FALSE(doc.OnUpdateCreateImposition());  // a manual document: no job
  ASSERT_TRUE(doc.OnNewDocument(CDocumentTESSEL::kImpositionJob));
  FakeJob& job = *FakeJob::last;
  struct Case {
    int errors, signatures, runPages;
    bool enabled;
  };
  const Case cases[] = {{0, 1, 1, true}, {1, 1, 1, false}, {0, 0, 1, false}, {0, 1, 0, false}, {0, 3, 40, true}};
  for (const Case& c : cases) {
    job.errors = c.errors;
    job.signatures = c.signatures;
    job.runPages = c.runPages;
    EXPECT_EQ(doc.OnUpdateCreateImposition(), c.enabled) << c.errors << " " << c.signatures << " " << c.runPages;
  }
}

}  // namespace
}  // namespace tessel
