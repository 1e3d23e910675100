// The run list's and the binding's undoable edits through a job document:
// every edit undone and redone to the exact saved job section with the Run
// Pages list's selection and focus, the orders they make, binding merges,
// custom parameters and the build, and refused arguments.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tessel/imposition/RunListOperations.h"
#include "tessel/imposition/tests/JobDocumentFixture.h"

namespace tessel {
namespace {

using testing::Calls;
using testing::ExpectRefused;
using testing::ExpectRoundTrip;
using testing::JobDocument;
using testing::Make;
using testing::OpMaker;

// Added run pages are passed as flat (file id, page) pairs. The id is cast to int so it can sit in
// the same std::vector<int> as the page numbers. For example, {kId, 7, kId, 8} names pages 7 and 8
// of the job file.
constexpr int kId = static_cast<int>(testing::kJobFileId);

// The run list as letters: page 0 is A, page 1 B, ...; a blank is '.'.
std::string Order(const ImpositionJob& job) {
  // Letters come from each entry's Page(), not from its position in the list. Moves therefore show
  // as reordered letters, and added pages show their own number: adding pages 9 and 6 after five
  // pages gives "ABCDEJG".
  std::string out;
  for (const RunPageRef& page : job.RunPages()) out += page->IsBlank() ? '.' : static_cast<char>('A' + page->Page());
  return out;
}

// The run list's request, then the signature tree's.
Calls List(const std::string& row) { return {"run list " + row, "hint 5 1"}; }

// Only the bleed differs from the defaults, so Bleed(1) and Bleed(7.5) compare unequal. An undo
// that restored the wrong set would show in the checks.
RunPageParams Bleed(double bleed) {
  RunPageParams params;
  params.bleed = bleed;
  return params;
}

// Each case gives the calls expected once the edit is applied and once it is reverted. In the
// run-list rows, the bracketed list is the selection and the number after it is the focus. The
// leading number is 1 for edits that add or remove entries and 0 for edits that keep the count.
TEST(RunListOperations, EveryEditUndoesAndRedoesExactly) {
  struct Case {
    const char* name;
    Calls applied, reverted;
    OpMaker make;
  };
  // This is captured by copy in the first custom-params case, so &custom there points into that
  // lambda's own copy. That copy lives as long as the cases array.
  const RunPageParams custom = Bleed(7.5);
  const Case cases[] = {
      {"Add run-pages", List("1 [5 6] 6"), List("1 [5 6] 6"),
       [](JobDocument& d) {
         // The two pairs land after the five pages, at indices 5 and 6, which are the selection
         // and focus passed in.
         return Make<COpAddRunListEntries>(d, std::vector<int>{kId, 7, kId, 8}, std::vector<int>{5, 6}, 6);
       }},
      {"Insert blank run-pages", List("1 [2 3] 2"), List("1 [1] 1"),
       [](JobDocument& d) { return Make<COpInsertBlankRunListEntries>(d, 2, 2, std::vector<int>{1}, 1); }},
      {"Insert blank run-pages", List("1 [5] 5"), List("1 [] -1"),
       [](JobDocument& d) { return Make<COpInsertBlankRunListEntries>(d, 5, 1, std::vector<int>{}, -1); }},
      {"Remove run-pages", List("1 [2] 2"), List("1 [3 4] 4"),
       [](JobDocument& d) {
         // Removing the last two entries leaves the one before them, index 2, selected and
         // focused. Undo brings back the selection given here.
         return Make<COpRemoveRunListEntries>(d, std::vector<int>{3, 4}, 4);
       }},
      {"Remove run-pages", List("1 [1] 1"), List("1 [1 3] 3"),
       [](JobDocument& d) {
         // With 1 and 3 gone the list reads A C E, and the focus falls on index 1.
         return Make<COpRemoveRunListEntries>(d, std::vector<int>{1, 3}, 3);
       }},
      {"Remove run-pages", List("1 [] -1"), List("1 [0 1 2 3 4] 0"),
       [](JobDocument& d) {
         // Removing every entry leaves an empty selection with focus -1. Undo selects all five
         // again with focus 0.
         return Make<COpRemoveRunListEntries>(d, std::vector<int>{0, 1, 2, 3, 4}, 0);
       }},
      {"Set custom run-page params", List("0 [1 2] 2"), List("0 [1 2] 2"),
       [=](JobDocument& d) {
         // Page 1 starts with its own parameters and page 2 with none. Reverting must therefore
         // restore a value on one page and an absence on the other.
         const RunPageParams own = Bleed(1);
         d.job->RunPages()[1]->SetCustomParams(&own);
         d.job->Rebuild();
         return Make<COpCustomRunPageParams>(d, &custom, std::vector<int>{1, 2}, 2);
       }},
      {"Remove custom run-page params", List("0 [0 1] 0"), List("0 [0 1] 0"),
       [](JobDocument& d) {
         const RunPageParams own = Bleed(1);
         d.job->RunPages()[1]->SetCustomParams(&own);
         d.job->Rebuild();
         // The cast gives Make a typed null pointer rather than std::nullptr_t. A null set removes
         // the custom parameters of pages 0 and 1.
         return Make<COpCustomRunPageParams>(d, static_cast<const RunPageParams*>(nullptr), std::vector<int>{0, 1}, 0);
       }},
      {"Move up run-pages", List("0 [1 2] 2"), List("0 [2 3] 3"),
       [](JobDocument& d) {
         // Each selected entry moves one place up, so the selection becomes [1 2] and the focus
         // follows from 3 to 2.
         return Make<COpMoveUpRunListEntries>(d, std::vector<int>{2, 3}, 3);
       }},
      {"Move up run-pages", List("0 [0 3] 0"), List("0 [1 4] 1"),
       [](JobDocument& d) {
         // Entries that are not adjacent move independently: 1 goes to 0 and 4 goes to 3.
         return Make<COpMoveUpRunListEntries>(d, std::vector<int>{1, 4}, 1);
       }},
      {"Move down run-pages", List("0 [1 3] 1"), List("0 [0 2] 0"),
       [](JobDocument& d) {
         // Moving down shifts each selected index by one, so [0 2] becomes [1 3].
         return Make<COpMoveDownRunListEntries>(d, std::vector<int>{0, 2}, 0);
       }},
      {"Reorder run-pages", List("0 [2 3] 2"), List("0 [0 1] 1"),
       [](JobDocument& d) {
         // The target 4 is an index in the list before the move. A and B are taken out of ABCDE
         // and put before E, giving CDABE with the moved entries at 2 and 3.
         return Make<COpReorderRunListEntries>(d, std::vector<int>{0, 1}, 1, 4);
       }},
      {"Reorder run-pages", List("0 [0 1] 0"), List("0 [2 4] 4"),
       [](JobDocument& d) {
         // Moving entries 2 and 4 to target 0 puts them at indices 0 and 1.
         return Make<COpReorderRunListEntries>(d, std::vector<int>{2, 4}, 4, 0);
       }},
      {"Reorder run-pages", List("0 [3 4] 3"), List("0 [1 3] 3"),
       [](JobDocument& d) {
         // A target of 5, the list's length, appends. ACE followed by B and D puts the moved
         // entries at 3 and 4.
         return Make<COpReorderRunListEntries>(d, std::vector<int>{1, 3}, 3, 5);
       }},
      {"Modify Binding",
       {"binding", "hint 5 1"},
       {"binding", "hint 5 1"},
       [](JobDocument& d) { return Make<COpModifyBinding>(d, kSaddleStitched, 1, 3, 2, 1); }},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh document with one signature and five pages. Indices 0 to 4 therefore
    // exist, and no case sees another case's edits.
    JobDocument d;
    d.AddSignature(kSheetwiseTurn, 1, 2);
    d.AddPages(5);
    ExpectRoundTrip(d, c.make(d), c.name, c.applied, c.reverted);
  }
}

TEST(RunListOperations, EditsMakeTheOrdersAndFocusTheListShows) {
  struct Case {
    const char* what;
    OpMaker make;
    const char* order;
    Calls applied;
  };
  const Case cases[] = {
      {"removing the last two focuses the one before them",
       [](JobDocument& d) {
         // Removing D and E moves the focus to C, at index 2.
         return Make<COpRemoveRunListEntries>(d, std::vector<int>{3, 4}, 4);
       },
       "ABC", List("1 [2] 2")},
      {"removing the first focuses the new first",
       [](JobDocument& d) { return Make<COpRemoveRunListEntries>(d, std::vector<int>{0}, 0); }, "BCDE",
       List("1 [0] 0")},
      {"moving up 2 and 3",
       [](JobDocument& d) {
         // C and D each step in front of B.
         return Make<COpMoveUpRunListEntries>(d, std::vector<int>{2, 3}, 3);
       },
       "ACDBE", List("0 [1 2] 2")},
      {"moving down 1 and 2",
       [](JobDocument& d) {
         // B and C each step past D.
         return Make<COpMoveDownRunListEntries>(d, std::vector<int>{1, 2}, 2);
       },
       "ADBCE", List("0 [2 3] 3")},
      {"reordering 0 and 1 to 4",
       [](JobDocument& d) {
         // Focus goes to the first moved entry, index 2, whichever selected entry was focused
         // before.
         return Make<COpReorderRunListEntries>(d, std::vector<int>{0, 1}, 0, 4);
       },
       "CDABE", List("0 [2 3] 2")},
      {"reordering 3 to its own place",
       [](JobDocument& d) { return Make<COpReorderRunListEntries>(d, std::vector<int>{3}, 3, 3); }, "ABCDE",
       List("0 [3] 3")},
      {"three blanks at the end",
       [](JobDocument& d) { return Make<COpInsertBlankRunListEntries>(d, 5, 3, std::vector<int>{0}, 0); }, "ABCDE...",
       List("1 [5 6 7] 5")},
      {"adding two pages",
       [](JobDocument& d) {
         // New entries are appended in pair order, page 9 and then page 6. Selection and focus are
         // the ones passed in.
         return Make<COpAddRunListEntries>(d, std::vector<int>{kId, 9, kId, 6}, std::vector<int>{6}, 6);
       },
       "ABCDEJG", List("1 [6] 6")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobDocument d;
    d.AddPages(5);
    // This reads and discards the calls made while adding pages, so the comparison after Execute
    // covers the edit alone.
    d.Calls();
    // Execute returns 1 for an accepted edit. The later checks mean nothing if the edit was
    // refused.
    ASSERT_EQ(d.doc.Execute(c.make(d)), 1);
    EXPECT_EQ(Order(*d.job), c.order);
    EXPECT_EQ(d.Calls(), c.applied);
    // One undo must give back the untouched order in every case.
    d.doc.OnEditUndo(1);
    EXPECT_EQ(Order(*d.job), "ABCDE");
  }
}

TEST(RunListOperations, RemovedPagesLiveOnInTheStepAndComeBackWithTheirUses) {
  JobDocument d;
  d.AddPages(5);
  // The reference is held here to check that undo puts back this same object, not an equal one.
  const RunPageRef removed = d.job->RunPages()[3];
  const int uses = d.set().FindDocWorkFile(testing::kJobFileId)->runUses;
  ASSERT_EQ(d.doc.Execute(Make<COpRemoveRunListEntries>(d, std::vector<int>{3}, 3)), 1);
  EXPECT_EQ(removed->RefCount(), 2) << "held by the step and by this test";
  // While out of the list, the run page has no work page.
  EXPECT_EQ(removed->WorkPage(), nullptr);
  // The job file's use count drops by the one removed entry, and undo restores it.
  EXPECT_EQ(d.set().FindDocWorkFile(testing::kJobFileId)->runUses, uses - 1);
  d.doc.OnEditUndo(1);
  EXPECT_EQ(d.job->RunPages()[3], removed);
  EXPECT_NE(removed->WorkPage(), nullptr);
  EXPECT_EQ(d.set().FindDocWorkFile(testing::kJobFileId)->runUses, uses);
}

TEST(RunListOperations, CustomParametersComeBackPerPage) {
  JobDocument d;
  d.AddPages(3);
  const RunPageParams own = Bleed(1), custom = Bleed(7.5);
  d.job->RunPages()[0]->SetCustomParams(&own);
  // Page 0 already has its own set and page 1 has none. Both get the new set, while page 2,
  // outside the selection, is not touched.
  ASSERT_EQ(d.doc.Execute(Make<COpCustomRunPageParams>(d, &custom, std::vector<int>{0, 1}, 1)), 1);
  EXPECT_EQ(*d.job->RunPages()[0]->CustomParams(), custom);
  EXPECT_EQ(*d.job->RunPages()[1]->CustomParams(), custom);
  d.doc.OnEditUndo(1);
  // Undo restores each page's previous state separately: page 0 gets its own set back and page 1
  // goes back to having none.
  ASSERT_NE(d.job->RunPages()[0]->CustomParams(), nullptr);
  EXPECT_EQ(*d.job->RunPages()[0]->CustomParams(), own);
  EXPECT_EQ(d.job->RunPages()[1]->CustomParams(), nullptr);
  EXPECT_EQ(d.job->RunPages()[2]->CustomParams(), nullptr);
}

TEST(RunListOperations, CustomParametersRebuildTheJob) {
  // The pages' trim boxes do not fit the template: taking trim size and
  // position from the page is an error the build must report at once, and
  // no longer report once the step is undone.
  JobDocument d;
  d.AddSignature(kSheetwiseTurn, 1, 2);
  d.AddPages(4);
  ASSERT_EQ(d.job->GetErrorCount(), 0);
  RunPageParams fromPage;
  fromPage.trimMode = 0;
  ASSERT_EQ(d.doc.Execute(Make<COpCustomRunPageParams>(d, &fromPage, std::vector<int>{2}, 2)), 1);
  EXPECT_GT(d.job->GetErrorCount(), 0);
  // While the build reports errors, creating the imposition is not offered.
  EXPECT_FALSE(d.doc.OnUpdateCreateImposition());
  d.doc.OnEditUndo(1);
  EXPECT_EQ(d.job->GetErrorCount(), 0);
  EXPECT_TRUE(d.doc.OnUpdateCreateImposition());
  // Redo applies the trim mode again, and the errors return.
  d.doc.OnEditRedo(1);
  EXPECT_GT(d.job->GetErrorCount(), 0);
  // Clearing the parameters as a new step, rather than by undo, also clears the errors.
  ASSERT_EQ(d.doc.Execute(
                Make<COpCustomRunPageParams>(d, static_cast<const RunPageParams*>(nullptr), std::vector<int>{2}, 2)),
            1);
  EXPECT_EQ(d.job->GetErrorCount(), 0);
}

// Per these rows, two edits in a row merge only when each changes exactly one of the nesting limit
// and the partial position. An edit that changes nothing, changes two values at once, or touches
// the method, nesting or from-first flag stays its own step.
TEST(RunListOperations, BindingEditsMergeOnlyWhenTheyKeepEveryFlag) {
  struct Edit {
    int method, nesting, limit, position, fromFirst;
  };
  struct Case {
    const char* what;
    Edit first, second;
    bool merges;
  };
  const Edit start{kPerfectBound, 1, 2, 0, 0};
  const Case cases[] = {
      {"the limit twice", {kPerfectBound, 1, 3, 0, 0}, {kPerfectBound, 1, 4, 0, 0}, true},
      {"the partial position twice", {kPerfectBound, 1, 2, 1, 0}, {kPerfectBound, 1, 2, 2, 0}, true},
      {"the limit, then the position", {kPerfectBound, 1, 3, 0, 0}, {kPerfectBound, 1, 3, 1, 0}, true},
      {"nesting switched off, then the limit", {kPerfectBound, 0, 2, 0, 0}, {kPerfectBound, 0, 3, 0, 0}, false},
      {"the limit, then nesting off with the limit", {kPerfectBound, 1, 3, 0, 0}, {kPerfectBound, 0, 4, 0, 0}, false},
      {"the limit, then another method", {kPerfectBound, 1, 3, 0, 0}, {kSaddleStitched, 1, 4, 0, 0}, false},
      {"the limit, then from-first", {kPerfectBound, 1, 3, 0, 0}, {kPerfectBound, 1, 4, 0, 1}, false},
      {"limit and position at once, then the limit", {kPerfectBound, 1, 3, 1, 0}, {kPerfectBound, 1, 4, 1, 0}, false},
      {"nothing changed, then the limit", {kPerfectBound, 1, 2, 0, 0}, {kPerfectBound, 1, 3, 0, 0}, false},
  };
  // Reads the five binding values in the order of Edit's fields, so they compare as vectors.
  auto binding = [](const ImpositionTemplate& t) {
    return std::vector<int>{t.GetBindingMethod(), t.NestingOn(), t.NestingLimit(), t.PartialSignaturePosition(),
                            t.PartialFromFirst()};
  };
  auto values = [](const Edit& e) { return std::vector<int>{e.method, e.nesting, e.limit, e.position, e.fromFirst}; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobDocument d;
    // The start is set directly on the job rather than through an operation, so it is not an undo
    // step of its own.
    d.job->SetBinding(start.method, start.nesting, start.limit, start.position, start.fromFirst);
    for (const Edit& e : {c.first, c.second})
      ASSERT_EQ(d.doc.Execute(Make<COpModifyBinding>(d, e.method, e.nesting, e.limit, e.position, e.fromFirst)), 1);
    // A merged pair is kept as one operation.
    EXPECT_EQ(d.doc.GetOperationCount(), c.merges ? 1 : 2);
    EXPECT_EQ(binding(d.tpl()), values(c.second));
    d.doc.OnEditUndo(1);
    // Undoing a merged step returns to the start in one go. Otherwise only the second edit is
    // undone.
    EXPECT_EQ(binding(d.tpl()), values(c.merges ? start : c.first));
    d.doc.OnEditRedo(1);
    EXPECT_EQ(binding(d.tpl()), values(c.second)) << "redo repeats the later edit whole";
    // Two undos are asked for. Whether or not the edits merged into one step, the start comes
    // back.
    d.doc.OnEditUndo(2);
    EXPECT_EQ(binding(d.tpl()), values(start));
  }
}

TEST(RunListOperations, ArgumentsOutsideTheRunListAreRefused) {
  // This is captured by copy in the index-5 case, so the pointer passed there stays valid while
  // the cases array lives.
  const RunPageParams params = Bleed(3);
  struct Case {
    const char* what;
    OpMaker make;
  };
  const Case cases[] = {
      {"an odd pair list",
       [](auto& d) {
         // Three numbers cannot form (file id, page) pairs.
         return Make<COpAddRunListEntries>(d, std::vector<int>{kId, 1, kId}, std::vector<int>{}, -1);
       }},
      {"no pairs", [](auto& d) { return Make<COpAddRunListEntries>(d, std::vector<int>{}, std::vector<int>{}, -1); }},
      {"blanks past the end",
       [](auto& d) { return Make<COpInsertBlankRunListEntries>(d, 6, 1, std::vector<int>{}, -1); }},
      {"blanks before the start",
       [](auto& d) { return Make<COpInsertBlankRunListEntries>(d, -1, 1, std::vector<int>{}, -1); }},
      {"no blanks", [](auto& d) { return Make<COpInsertBlankRunListEntries>(d, 0, 0, std::vector<int>{}, -1); }},
      {"more blanks than any list needs",
       [](auto& d) { return Make<COpInsertBlankRunListEntries>(d, 0, 1 << 30, std::vector<int>{}, -1); }},
      {"removing nothing", [](auto& d) { return Make<COpRemoveRunListEntries>(d, std::vector<int>{}, -1); }},
      {"removing index 5",
       [](auto& d) {
         // Index 5 lies outside the five entries, so the whole selection is refused even though 2
         // is valid.
         return Make<COpRemoveRunListEntries>(d, std::vector<int>{2, 5}, 2);
       }},
      {"removing index -1", [](auto& d) { return Make<COpRemoveRunListEntries>(d, std::vector<int>{-1}, 0); }},
      {"a selection out of order",
       [](auto& d) {
         // Selections must be in ascending order.
         return Make<COpRemoveRunListEntries>(d, std::vector<int>{3, 1}, 1);
       }},
      {"a selection naming a page twice",
       [](auto& d) {
         // A duplicate index is refused as well.
         return Make<COpRemoveRunListEntries>(d, std::vector<int>{1, 1}, 1);
       }},
      {"moving the first up",
       [](auto& d) {
         // Entry 0 has nowhere to go up, so the whole move is refused, including entry 2.
         return Make<COpMoveUpRunListEntries>(d, std::vector<int>{0, 2}, 0);
       }},
      {"moving the last down",
       [](auto& d) {
         // Entry 4 is last and cannot move down, so entry 2 does not move either.
         return Make<COpMoveDownRunListEntries>(d, std::vector<int>{2, 4}, 4);
       }},
      {"moving up past the list", [](auto& d) { return Make<COpMoveUpRunListEntries>(d, std::vector<int>{7}, 7); }},
      {"reordering to 6", [](auto& d) { return Make<COpReorderRunListEntries>(d, std::vector<int>{1}, 1, 6); }},
      {"reordering to -1", [](auto& d) { return Make<COpReorderRunListEntries>(d, std::vector<int>{1}, 1, -1); }},
      {"reordering nothing", [](auto& d) { return Make<COpReorderRunListEntries>(d, std::vector<int>{}, -1, 0); }},
      {"parameters for index 5",
       [=](auto& d) { return Make<COpCustomRunPageParams>(d, &params, std::vector<int>{5}, 5); }},
      {"a binding method of 5", [](auto& d) { return Make<COpModifyBinding>(d, 5, 0, 2, 0, 0); }},
      {"a nesting limit of 0", [](auto& d) { return Make<COpModifyBinding>(d, kPerfectBound, 1, 0, 0, 0); }},
  };
  for (const Case& c : cases) {
    JobDocument d;
    d.AddPages(5);
    // Each case uses a fresh five-page document. Entry indices run from 0 to 4, and 5 is allowed
    // only where inserting or reordering appends.
    ExpectRefused(d, c.make(d), c.what);
  }
}

}  // namespace
}  // namespace tessel
