// Imposition jobs: the run list, its editing primitives, run positions,
// work-page uses, the default parameters and the template's trim.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/WorkFile.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

// Added first, so this file is index 0 in the section's RunPage entries.
constexpr std::uint32_t kFourPagesId = 501;
// Added second, so index 1 in RunPage entries.
constexpr std::uint32_t kOnePageId = 502;

// A set with a work file of four pages whose trim boxes are 190 x 277 mm
// and one of a single page without a trim box.
struct JobFixture {
  JobFixture() {
    const auto folder = test::NewFixtureFolder();
    workfile_fixtures::WorkFile four;
    four.pages.resize(4);
    workfile_fixtures::WorkFile one;
    one.pages.resize(1);
    // An all-zero trim record and no file trim size leave this page without a trim box.
    one.pages[0].trimInfo = std::array<double, 5>{0, 0, 0, 0, 0};
    one.trimSize.reset();
    if (!set.AddWorkFile(test::WriteWorkFixture(folder, "four", four), kFourPagesId, 0) ||
        !set.AddWorkFile(test::WriteWorkFixture(folder, "one", one), kOnePageId, 0))
      throw std::runtime_error("cannot open the job fixtures");
    job = std::make_unique<ImpositionJob>(&set);
  }
  // The page index counts from 0.
  CDocWorkPage* Page(std::uint32_t id, int n) const { return set.GetDocWorkPage(id, n); }
  // The number of run pages, across all jobs, holding pages of this file.
  int Uses(std::uint32_t id) const { return set.FindDocWorkFile(id)->runUses; }

  CPageLayoutSet set;
  std::unique_ptr<ImpositionJob> job;
};

// The run list as letters, each run page named by the label it was given.
struct Labelled {
  explicit Labelled(ImpositionJob& job, const std::string& letters) : job(job) {
    // On an empty list the blanks' index does not matter; they are labelled in list order.
    job.InsertBlankRunPages(-1, static_cast<int>(letters.size()));
    // Labels are keyed by run page, so they follow the pages through every reorder; Order() throws
    // on an unlabelled page, so new pages must be labelled first.
    for (std::size_t i = 0; i < letters.size(); ++i) names[job.RunPages()[i].get()] = letters[i];
  }
  std::string Order() const {
    std::string out;
    for (const RunPageRef& page : job.RunPages()) out += names.at(page.get());
    return out;
  }
  // Returns a counted reference, which adds one to the page's reference count while held.
  RunPageRef At(int index) const { return job.RunPages()[static_cast<std::size_t>(index)]; }

  ImpositionJob& job;
  std::map<const RunPage*, char> names;
};

TEST(ImpositionJob, EditingPrimitivesReorderTheRunList) {
  struct Case {
    const char* what;
    void (*edit)(ImpositionJob&);
    const char* expected;
  };
  // Indices refer to the list before the edit: {1, 3} drops B and D. In {1, 1} the second index is
  // not above the first, so it means 2 and C goes too. MoveRunPagesTo gives each page its index in
  // the result. MoveRunPages moves each page one place; the offset is added to the indices first,
  // so {0} with offset 2 moves C.
  const Case cases[] = {
      {"remove 1 and 3", [](ImpositionJob& j) { j.RemoveRunPages({1, 3}); }, "ACE"},
      {"an index not above the one before is the next page", [](ImpositionJob& j) { j.RemoveRunPages({1, 1}); },
       "ADE"},
      {"removal skips indices outside the list", [](ImpositionJob& j) { j.RemoveRunPages({-1, 4, 9}); }, "ABCD"},
      {"remove the last two", [](ImpositionJob& j) { j.RemoveLastRunPages(2); }, "ABC"},
      {"remove more than there are", [](ImpositionJob& j) { j.RemoveLastRunPages(9); }, ""},
      {"move to 2 and 3", [](ImpositionJob& j) { j.MoveRunPagesTo({0, 1}, {2, 3}); }, "CDABE"},
      {"move to the end", [](ImpositionJob& j) { j.MoveRunPagesTo({1}, {99}); }, "ACDEB"},
      {"first toward the start stays", [](ImpositionJob& j) { j.MoveRunPages({0}, 0, true); }, "ABCDE"},
      {"last toward the end stays", [](ImpositionJob& j) { j.MoveRunPages({4}, 0, false); }, "ABCDE"},
      {"two toward the start", [](ImpositionJob& j) { j.MoveRunPages({1, 2}, 0, true); }, "BCADE"},
      {"two toward the end", [](ImpositionJob& j) { j.MoveRunPages({2, 3}, 0, false); }, "ABECD"},
      {"offset moves the pages after", [](ImpositionJob& j) { j.MoveRunPages({0}, 2, true); }, "ACBDE"},
      {"moves outside the list are skipped", [](ImpositionJob& j) { j.MoveRunPages({7}, 0, true); }, "ABCDE"},
  };
  for (const Case& c : cases) {
    JobFixture f;
    Labelled list(*f.job, "ABCDE");
    c.edit(*f.job);
    EXPECT_EQ(list.Order(), c.expected) << c.what;
  }
}

TEST(ImpositionJob, RemovedPagesGoBackWhereTheyWere) {
  JobFixture f;
  Labelled list(*f.job, "ABCDE");
  const std::vector<RunPageRef> removed = {list.At(1), list.At(3)};
  f.job->RemoveRunPages({1, 3});
  EXPECT_EQ(removed[0]->RefCount(), 1);  // only the undo record holds it
  // Each page lands at its index in the resulting list, so B at 1 and D at 3 restore the order.
  f.job->InsertRunPageRefs(removed, {1, 3});
  EXPECT_EQ(list.Order(), "ABCDE");
  EXPECT_EQ(removed[0]->RefCount(), 2);
  // An index past the list appends.
  f.job->RemoveRunPages({1});
  f.job->InsertRunPageRefs({removed[0]}, {40});
  EXPECT_EQ(list.Order(), "ACDEB");
}

TEST(ImpositionJob, BlanksStandInARowAtTheirPlace) {
  struct Case {
    int index;
    std::string expected;  // '.' for a new blank
  };
  // Negative indices and 0 put the block at the front, indices past the end append, and the two
  // blanks always stay together.
  const Case cases[] = {{-3, "..AB"}, {0, "..AB"}, {1, "A..B"}, {2, "AB.."}, {7, "AB.."}};
  for (const Case& c : cases) {
    JobFixture f;
    Labelled list(*f.job, "AB");
    f.job->InsertBlankRunPages(c.index, 2);
    for (const RunPageRef& page : f.job->RunPages())
      if (!list.names.count(page.get())) list.names[page.get()] = '.';
    EXPECT_EQ(list.Order(), c.expected) << c.index;
  }
}

TEST(ImpositionJob, InsertedPagesFollowTheIndexAndEachOther) {
  JobFixture f;
  Labelled list(*f.job, "AB");
  const int id = static_cast<int>(kFourPagesId);
  // Unlike blanks, a page index here places the pages after that run page.
  f.job->InsertRunPages({id, 2, id, 0}, 0);  // after A
  f.job->InsertRunPages({id, 3}, -1);         // outside: at the end
  ASSERT_EQ(f.job->RunPageCount(), 5);
  // GetRunPage counts from 1: A, page 2, page 0, B, page 3.
  EXPECT_EQ(f.job->GetRunPage(2)->Page(), 2);
  EXPECT_EQ(f.job->GetRunPage(3)->Page(), 0);
  EXPECT_EQ(f.job->GetRunPage(5)->Page(), 3);
  EXPECT_EQ(f.job->GetRunPage(2)->WorkPage(), f.Page(kFourPagesId, 2));
  // GetRunPage hands out a plain pointer: A is still held only by the list.
  EXPECT_EQ(f.job->GetRunPage(1)->RefCount(), 1);
}

TEST(ImpositionJob, SignedRunPositionsMarkBlankPositions) {
  JobFixture f;
  const int id = static_cast<int>(kFourPagesId);
  // A page, a page that does not exist, a file that does not exist, a blank.
  f.job->InsertRunPages({id, 1, id, 4, 999, 0}, -1);
  f.job->InsertBlankRunPages(99, 1);
  // Resolved pages give their position; unresolved, blank and past-the-end positions come back
  // negated; 0 stays 0, and -2 gives 2.
  const std::pair<int, int> cases[] = {{1, 1}, {2, -2}, {3, -3}, {4, -4}, {5, -5}, {0, 0}, {-2, 2}};
  for (auto [position, signedPosition] : cases)
    EXPECT_EQ(f.job->SignedRunPosition(position), signedPosition) << position;
  EXPECT_EQ(f.job->GetRunPage(0), nullptr);
  ASSERT_NE(f.job->GetRunPage(4), nullptr);
  EXPECT_TRUE(f.job->GetRunPage(4)->IsBlank());
  EXPECT_FALSE(f.job->GetRunPage(3)->IsBlank());  // unresolved, not blank
  EXPECT_EQ(f.job->GetRunPage(5), nullptr);
}

TEST(ImpositionJob, WorkPageUsesAreGivenBackWheneverAPageIsLetGo) {
  JobFixture f;
  const int id = static_cast<int>(kFourPagesId);
  // Page 1 is used twice, so the file counts three uses and that page two.
  f.job->InsertRunPages({id, 0, id, 1, id, 1}, -1);
  EXPECT_EQ(f.Uses(kFourPagesId), 3);
  EXPECT_EQ(f.Page(kFourPagesId, 1)->runUses, 2);

  RunPageRef held = f.job->RunPages()[1];
  // Removal releases the work page at once, even though the test still holds the run page.
  f.job->RemoveRunPages({1});
  EXPECT_EQ(f.Page(kFourPagesId, 1)->runUses, 1);
  EXPECT_EQ(held->WorkPage(), nullptr);
  // Resolving twice counts once.
  f.job->InsertRunPageRefs({held}, {1});
  held->ResolveWorkPage();
  EXPECT_EQ(f.Page(kFourPagesId, 1)->runUses, 2);

  // Drops the last entry, page 0, so the file's count falls to two.
  f.job->RemoveLastRunPages(1);
  EXPECT_EQ(f.Uses(kFourPagesId), 2);
  // A run page kept elsewhere gives its use back when it dies.
  RunPageRef outside(new RunPage(f.job.get(), kFourPagesId, 3));
  EXPECT_EQ(f.Uses(kFourPagesId), 3);
  outside.reset();
  EXPECT_EQ(f.Uses(kFourPagesId), 2);
  // Destroying the job releases every page it still reaches, including the held one.
  f.job.reset();
  EXPECT_EQ(f.Uses(kFourPagesId), 0);
  EXPECT_EQ(held->RefCount(), 1);  // outlives the job; its page is let go
  EXPECT_EQ(held->WorkPage(), nullptr);
  EXPECT_EQ(held->Job(), nullptr);
  EXPECT_EQ(held->GetParams(), RunPageParams());
  EXPECT_FALSE(held->ResolveWorkPage());
}

TEST(ImpositionJob, RunPagesKeepTheirWorkFileAlive) {
  JobFixture f;
  RunPageRef page(new RunPage(f.job.get(), kOnePageId, 0));
  ASSERT_NE(page->WorkPage(), nullptr);
  // The run page's use keeps the work page's record valid after the set drops the file.
  f.set.RemoveWorkFile(kOnePageId);
  EXPECT_EQ(page->WorkPage()->runUses, 1);  // still a valid record
  EXPECT_FALSE(page->ResolveWorkPage());   // the set no longer has it
  EXPECT_EQ(page->WorkFile(), nullptr);
}

TEST(ImpositionJob, ParametersComeFromTheRunPageOrTheJob) {
  JobFixture f;
  f.job->InsertBlankRunPages(0, 1);
  RunPage& page = *f.job->GetRunPage(1);
  // With no custom parameters the page returns the job's defaults themselves, not a copy.
  EXPECT_EQ(&page.GetParams(), &f.job->DefaultParams());
  RunPageParams custom;
  custom.trimMode = 2;
  page.SetCustomParams(&custom);
  custom.trimMode = 1;  // a copy was stored
  EXPECT_EQ(page.GetParams().trimMode, 2);
  page.SetCustomParams(nullptr);
  EXPECT_EQ(&page.GetParams(), &f.job->DefaultParams());

  RunPageParams params;
  // With evenSameAsOdd left at its default the odd trims are copied to the even ones, so 12.5 and
  // 7 replace the given even values.
  params.oddTrimLeft = 12.5;
  params.oddTrimBottom = 7;
  params.evenTrimLeft = 1;
  params.bleed = 3;
  f.job->SetDefaultParams(params);
  EXPECT_EQ(f.job->DefaultParams().evenTrimLeft, 12.5);
  EXPECT_EQ(f.job->DefaultParams().evenTrimBottom, 7);
  EXPECT_EQ(params.evenTrimLeft, 1);  // the caller's record is left alone
  // The default bleed is passed on to the template.
  EXPECT_EQ(f.job->Template().Bleed(), 3);
  // With evenSameAsOdd 0 the even values are kept as given.
  params.evenSameAsOdd = 0;
  f.job->SetDefaultParams(params);
  EXPECT_EQ(f.job->DefaultParams().evenTrimLeft, 1);
}

TEST(ImpositionJob, TemplateCellsFollowTheFirstPagesTrim) {
  JobFixture f;
  ImpositionTemplate& tpl = f.job->Template();
  SignatureRef signature(new Signature(&tpl));
  auto sheet = std::make_unique<TemplateSheet>(signature.get());
  sheet->SetPendingDimensions(kSheetwiseTurn, 1, 1);
  sheet->ApplyDimensions(true);
  TemplateSheet& cells = *sheet;
  signature->AddSheet(std::move(sheet));
  tpl.InsertSignature(signature, -1);
  tpl.SetTrimWidth(190.2);  // within a point of the pages' 190 mm
  tpl.SetTrimHeight(277);
  // With no run pages the cells take the template's stored trim.
  EXPECT_NEAR(cells.Cell(0).Rect(kFront).Width(), 190.2, 1e-9);

  // The first resolved page decides; one without a trim box leaves the
  // stored trim.
  f.job->InsertRunPages({static_cast<int>(kOnePageId), 0, static_cast<int>(kFourPagesId), 0}, -1);
  EXPECT_NEAR(cells.Cell(0).Rect(kFront).Width(), 190.2, 1e-9);
  f.job->RemoveRunPages({0});
  // Once the boxed page is first, its 190 mm replaces the stored width.
  EXPECT_NEAR(tpl.TrimWidth(), 190, 0.01);
  EXPECT_NEAR(cells.Cell(0).Rect(kFront).Width(), tpl.TrimWidth(), 1e-9);
  // A trim mode other than 0 takes the template's size.
  RunPageParams params;
  params.trimMode = 1;
  f.job->SetDefaultParams(params);
  EXPECT_NEAR(cells.Cell(0).Rect(kFront).Width(), 190.2, 1e-9);
}

// The first held page is found once per change of the run list; after
// every kind of change the trim is the one a walk of the list finds.
TEST(ImpositionJob, FirstPageTrimFollowsEveryChangeOfTheRunList) {
  JobFixture f;
  ImpositionJob& job = *f.job;
  job.Template().SetTrimWidth(190.2);  // the page's own within a point
  job.Template().SetTrimHeight(277);
  RunPageRef four, one;  // a page with a trim box, one without
  // Indexes the run list from 0, unlike GetRunPage.
  auto at = [&](int i) { return job.RunPages()[static_cast<std::size_t>(i)]; };
  struct Step {
    const char* what;
    std::function<void()> change;
    bool trim;  // the four-page file's 190 x 277 mm, else none
  };
  // Blanks and released pages are passed over; the first page still holding a work page decides,
  // and if it has no box there is no trim. After inserting at 0 the unboxed page sits behind the
  // first blank; the later moves and removals put one page or the other first, and trim mode 1
  // hides the trim until mode 0 returns.
  const std::vector<Step> steps = {
      {"empty", [] {}, false},
      {"blanks", [&] { job.InsertBlankRunPages(0, 3); }, false},
      {"a page after the blanks", [&] {
         job.InsertRunPages({static_cast<int>(kFourPagesId), 1}, -1);
         four = at(3);
       }, true},
      {"a page without a box before it", [&] {
         job.InsertRunPages({static_cast<int>(kOnePageId), 0}, 0);
         one = at(1);
       }, false},
      {"moved to the end", [&] { job.MoveRunPagesTo({1}, {4}); }, true},
      {"the boxed page one place up", [&] { job.MoveRunPages({3}, 0, true); }, true},
      {"the other to the front", [&] { job.MoveRunPagesTo({4}, {0}); }, false},
      {"its page let go", [&] { one->ReleaseWorkPage(); }, true},
      {"and taken again", [&] { one->ResolveWorkPage(); }, false},
      {"removed", [&] { job.RemoveRunPages({0}); }, true},
      {"the boxed page removed", [&] { job.RemoveRunPages({2}); }, false},
      {"put back at the front", [&] { job.InsertRunPageRefs({four}, {0}); }, true},
      {"blanks before it", [&] { job.InsertBlankRunPages(0, 2); }, true},
      {"a blank before it removed", [&] { job.RemoveRunPages({0}); }, true},
      {"trim mode 1", [&] {
         RunPageParams params;
         params.trimMode = 1;
         job.SetDefaultParams(params);
       }, false},
      {"trim mode 0", [&] { job.SetDefaultParams(RunPageParams()); }, true},
      {"the last pages removed", [&] { job.RemoveLastRunPages(4); }, false},
  };
  for (const Step& step : steps) {
    step.change();
    const std::optional<PageSize> trim = job.FirstPageTrim();
    ASSERT_EQ(trim.has_value(), step.trim) << step.what;
    if (trim) {
      EXPECT_NEAR(trim->width, 190, 0.01) << step.what;
      EXPECT_NEAR(trim->height, 277, 0.01) << step.what;
    }
    // The template takes the first page's 190 mm whenever that trim exists and falls back to the
    // stored 190.2 otherwise.
    EXPECT_NEAR(job.Template().TrimWidth(), trim ? 190 : 190.2, 0.01) << step.what;
  }
  // A section read anew: a blank, then the boxed page.
  std::string section;
  job.RemoveLastRunPages(job.RunPageCount());
  job.InsertBlankRunPages(0, 1);
  job.InsertRunPages({static_cast<int>(kFourPagesId), 0}, -1);
  // Written with a blank before the boxed page, then the list is emptied so the read must find the
  // trim again.
  job.Write(section, 0);
  job.RemoveLastRunPages(2);
  ASSERT_FALSE(job.FirstPageTrim());
  CKeywordReader reader;
  reader.OpenBuffer(section);
  job.Read(reader);
  ASSERT_EQ(job.RunPageCount(), 2);
  // Reading the section sets the first page's trim like any other change of the list.
  EXPECT_TRUE(job.FirstPageTrim());
}

TEST(ImpositionJob, ANewTemplateBecomesTheJobs) {
  JobFixture f;
  ImpositionTemplateRef old = f.job->TemplateRef();
  ImpositionTemplateRef replacement(new ImpositionTemplate);
  RunPageParams params;
  params.bleed = 4;
  f.job->SetDefaultParams(params);
  // The replacement receives the job's bleed.
  f.job->SetTemplate(replacement);
  EXPECT_EQ(&f.job->Template(), replacement.get());
  EXPECT_EQ(replacement->Bleed(), 4);
  EXPECT_EQ(old->Bleed(), 0);  // no longer asks this job
  f.job->SetTemplate(nullptr);
  // A null template is ignored and the current one kept.
  EXPECT_EQ(&f.job->Template(), replacement.get());
  // Binding settings are stored on the template.
  f.job->SetBinding(kCustomBinding, true, 3, 2, true);
  EXPECT_EQ(replacement->GetBindingMethod(), kCustomBinding);
  EXPECT_EQ(replacement->NestingLimit(), 3);
  EXPECT_EQ(replacement->PartialSignaturePosition(), 2);
  EXPECT_TRUE(replacement->PartialFromFirst());
  f.job.reset();
  // Destroying the job detaches its template, which then reports no bleed.
  EXPECT_EQ(replacement->Bleed(), 0);  // the job is gone; nothing dangles
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// The job section around a run list, with a new template's block.
std::string Section(const std::string& runList, const std::string& defaults = RunPageParams().Line()) {
  std::string block;
  ImpositionTemplateRef(new ImpositionTemplate)->Write(block);
  return "BeginImpositionHeader\r\n" + defaults + "\r\nEndImpositionHeader\r\nBeginRunPageList\r\n" + runList +
         "EndRunPageList\r\n" + block;
}

// Reads the text into the job; the line of a syntax error, else 0.
int ReadInto(ImpositionJob& job, const std::string& text) {
  CKeywordReader reader;
  reader.OpenBuffer(text);
  try {
    job.Read(reader);
  } catch (const KeywordSyntaxError& e) {
    // The syntax error's own line is returned, so cases can check where reading stopped.
    return e.line;
  }
  return 0;
}

TEST(ImpositionJobSection, ReadsEntriesAndFailsAtTheFaultyLine) {
  struct Case {
    const char* what;
    std::string text;
    int errorLine;     // 0: reads
    int runPages;      // after the read
    int pageGone = 0;  // the page a work file no longer holds (from 1), blamed in place of the document
  };
  const Case cases[] = {
      {"empty run list", Section(""), 0, 0},
      {"blank, a page of each file", Section("RunPage 1 -1 0 0\r\nRunPage 1 0 3 0\r\nrunpage 1 1 0 0\r\n"), 0, 3},
      {"the page equal to the count", Section("RunPage 1 -1 0 0\r\nRunPage 1 0 4 0\r\n"), 6, 0, 5},
      {"a negative page", Section("RunPage 1 0 -1 0\r\n"), 5, 0},
      {"a work-file index past the list", Section("RunPage 1 2 0 0\r\n"), 5, 0},
      {"a version 2 entry", Section("RunPage 2 0 0 0\r\n"), 5, 0},
      {"a damaged number", Section("RunPage 1 0 x 0\r\n"), 5, 0},
      {"an unknown keyword in the list", Section("RunPage 1 0 0 0\r\nPage 1 0 0 0\r\n"), 6, 0},
      {"default parameters of version 2", Section("", "RunPageParams 2 0 0 0 0 0 1 5 0 0 0 0 0 0"), 2, 0},
      {"a missing header", "BeginRunPageList\r\n", 1, 0},
      {"the section cut short", Section("RunPage 1 0 0 0\r\n").substr(0, 120), 5, 0},
  };
  for (const Case& c : cases) {
    JobFixture f;
    EXPECT_EQ(ReadInto(*f.job, c.text), c.errorLine) << c.what;
    EXPECT_EQ(f.job->RunPageCount(), c.runPages) << c.what;
    // Only the readable case holds two real pages, one of each file; a failed read leaves no uses.
    EXPECT_EQ(f.Uses(kFourPagesId) + f.Uses(kOnePageId), c.runPages > 0 ? 2 : 0) << c.what;
    // A missing page records the file's path, its page count and the page counted from 1.
    EXPECT_EQ(f.set.workFileFault ? f.set.workFileFault->page : 0, c.pageGone) << c.what;
    if (c.pageGone) {
      EXPECT_EQ(f.set.workFileFault->path, f.set.FindDocWorkFile(kFourPagesId)->workFile->path);
      EXPECT_EQ(f.set.workFileFault->pageCount, 4u);
    }
  }
}

TEST(ImpositionJobSection, AFailedReadLeavesAnEmptyJobAndKeepsTheDefaults) {
  JobFixture f;
  const std::string good = Section("RunPage 1 0 0 0\r\n");
  ASSERT_EQ(ReadInto(*f.job, good), 0);
  f.job->Template().SetTrimWidth(100);
  const std::string bad =
      Section("RunPage 1 0 1 0\r\nRunPage 1 0 9 0\r\n", "RunPageParams 1 1 0 0 0 0 1 3 0 0 0 0 0 0");
  EXPECT_EQ(ReadInto(*f.job, bad), 6);
  // The failure discards the entries read before it, uses included.
  EXPECT_EQ(f.job->RunPageCount(), 0);
  EXPECT_EQ(f.Uses(kFourPagesId), 0);
  // The trim set before the read is reset to the default.
  EXPECT_EQ(f.job->Template().StoredTrimWidth(), ImpositionTemplate::kDefaultTrimWidth);
  // The header's defaults were read before the failure and stay.
  EXPECT_EQ(f.job->DefaultParams().bleed, 3);
}

TEST(ImpositionJobSection, APartialParameterLineKeepsItsDefaultsAndIsNoted) {
  JobFixture f;
  const std::string text =
      Section("RunPage 1 0 0 1\r\nRunPageParams 1 2 10.5\r\nRunPage 1 -1 0 1\r\nRunPageParams 1 1 0 0 0 0 1 2 0 0 0 0 0 0\r\n");
  ASSERT_EQ(ReadInto(*f.job, text), 0);
  ASSERT_EQ(f.job->RunPageCount(), 2);
  RunPageParams expected;
  expected.trimMode = 2;
  expected.oddTrimLeft = 10.5;
  ASSERT_NE(f.job->GetRunPage(1)->CustomParams(), nullptr);
  // The fields the short line lacks keep their default values.
  EXPECT_EQ(*f.job->GetRunPage(1)->CustomParams(), expected);
  EXPECT_EQ(f.job->GetRunPage(2)->CustomParams()->bleed, 2);
  EXPECT_EQ(f.job->ParamWarningLines(), std::vector<int>{6});
}

TEST(ImpositionJobSection, WritingAndReadingAreExactInverses) {
  JobFixture f;
  const int four = static_cast<int>(kFourPagesId), one = static_cast<int>(kOnePageId);
  f.job->InsertRunPages({four, 3, one, 0, four, 0}, -1);
  // Blanks at index 1 go before the second page, giving page 3, two blanks, the one-page file's
  // page and page 0.
  f.job->InsertBlankRunPages(1, 2);
  RunPageParams custom;
  custom.trimMode = 2;
  custom.oddTrimLeft = 0.1 + 0.2;  // needs every digit to read back
  custom.evenTrimBottom = -12.75;
  f.job->GetRunPage(2)->SetCustomParams(&custom);
  RunPageParams defaults;
  // A third is not exact in decimal, so it also needs every digit to read back the same.
  defaults.bleed = 1.0 / 3.0;
  defaults.shinglingMode = 2;
  f.job->SetDefaultParams(defaults);
  f.job->Template().InsertSignature(SignatureRef(new Signature(&f.job->Template())), -1);
  f.job->Template().SetHeadPosition(1);

  std::string written;
  f.job->Write(written, 0);
  ImpositionJob copy(&f.set);
  ASSERT_EQ(ReadInto(copy, written), 0) << written;
  std::string again;
  copy.Write(again, 0);
  EXPECT_EQ(again, written);
  EXPECT_EQ(copy.RunPageCount(), 5);
  EXPECT_EQ(copy.GetRunPage(2)->CustomParams()->oddTrimLeft, 0.1 + 0.2);
  EXPECT_EQ(copy.DefaultParams(), f.job->DefaultParams());
  EXPECT_EQ(f.Uses(kFourPagesId), 4);  // two pages, in two jobs

  // Indented: the same lines, each after the blanks.
  std::string indented;
  f.job->Write(indented, 2);
  std::string expected;
  // Each line, up to and including its line feed, gets two spaces in front.
  for (std::size_t start = 0; start < written.size();) {
    const std::size_t end = written.find('\n', start) + 1;
    expected += "  " + written.substr(start, end - start);
    start = end;
  }
  EXPECT_EQ(indented, expected);
}

TEST(ImpositionJobSection, PagesTheSetNoLongerHasAreWrittenAsBlanks) {
  JobFixture f;
  f.job->InsertRunPages({static_cast<int>(kOnePageId), 0, static_cast<int>(kFourPagesId), 2}, -1);
  f.set.RemoveWorkFile(kOnePageId);  // the four-page file is now index 0
  std::string written;
  f.job->Write(written, 0);
  // The page whose file is gone is written as a blank, and the other page takes its file's new
  // index 0.
  EXPECT_NE(written.find("RunPage 1 -1 0 0\r\nRunPage 1 0 2 0\r\n"), std::string::npos) << written;
  ImpositionJob copy(&f.set);
  EXPECT_EQ(ReadInto(copy, written), 0);
  // The re-read job sees position 1 as blank.
  EXPECT_EQ(copy.SignedRunPosition(1), -1);
  EXPECT_EQ(copy.SignedRunPosition(2), 2);
}

}  // namespace
}  // namespace tessel
