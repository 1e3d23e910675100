// Building an imposition: signature choice, binding and nesting, the page,
// sequence and sheet numbers of the instance tree, and the checks.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/SheetImageMark.h"
#include "tessel/imposition/tests/ImpositionFakes.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/SheetPageWriter.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

using testing::SignatureOf;

// Id the fixture's work file is added under; Pages() pairs it with a page index for every run page
// it inserts.
constexpr std::uint32_t kPagesId = 601;

// A set with one four-page work file (trim box 190 x 277 mm), a job whose
// pages take their size from the template, and helpers to fill it.
struct BuildFixture {
  BuildFixture() {
    workfile_fixtures::WorkFile four;
    four.pages.resize(4);
    // A failed add throws, so no test runs against a set that lacks the four pages.
    if (!set.AddWorkFile(test::WriteWorkFixture(test::NewFixtureFolder(), "pages", four), kPagesId, 0))
      throw std::runtime_error("cannot open the build fixture");
    NewJob();
  }
  void NewJob() {
    // Only the job is replaced: the set and its work file outlive it, so the random test can start
    // a fresh run list and template each round without writing the fixture again.
    job = std::make_unique<ImpositionJob>(&set);
    RunPageParams params;
    // Trim mode 1 makes the template's trim count and compares no page sizes, so builds in these
    // tests raise no trim errors whatever the pages' boxes are.
    params.trimMode = 1;
    job->SetDefaultParams(params);
  }
  void Pages(int n) {
    std::vector<int> pairs;
    // The input is flat (file id, page index) pairs; i % 4 cycles through the file's four pages,
    // so n = 6 inserts pages 0, 1, 2, 3, 0, 1 and any run length is possible.
    for (int i = 0; i < n; ++i) pairs.insert(pairs.end(), {static_cast<int>(kPagesId), i % 4});
    // Index -1 lies outside the list, so the pages go at its end.
    job->InsertRunPages(pairs, -1);
  }
  // The signature is one single-sided row numbered 1..pages; appending it at -1 keeps the order of
  // Add calls as the template's signature order.
  SignatureRef Add(int pages, const char* name = "S") {
    SignatureRef signature = SignatureOf(&job->Template(), pages, name);
    job->Template().InsertSignature(signature, -1);
    return signature;
  }

  CPageLayoutSet set;
  std::unique_ptr<ImpositionJob> job;
};

// Back sides of single-sided sheets are skipped; the set also merges a number that occurs on two
// cells.
std::set<int> Numbers(const Signature& signature) {
  std::set<int> out;
  for (int s = 0; s < signature.SheetCount(); ++s)
    for (int c = 0; c < signature.Sheet(s).CellCount(); ++c)
      for (int side : {kFront, kBack})
        if (signature.Sheet(s).WorkStyle() != kSingleSided || side == kFront)
          out.insert(signature.Sheet(s).Cell(c).PageNumber(side));
  return out;
}

// "1-4 21-24" for a set of numbers.
std::string Ranges(const std::set<int>& numbers) {
  std::string out;
  // The iterator is advanced only by the inner loop, which swallows each run of consecutive
  // numbers; {-8, -7, 5, 6} gives from -8, to -7, then from 5, to 6, so "-8--7 5-6", the double
  // dash coming from the negative end.
  for (auto it = numbers.begin(); it != numbers.end();) {
    const int from = *it;
    int to = from;
    while (++it != numbers.end() && *it == to + 1) ++to;
    out += (out.empty() ? "" : " ") + std::to_string(from) + (to != from ? "-" + std::to_string(to) : "");
  }
  return out;
}

// The tree in pre-order: depth, numbers, first and last sequence numbers.
void Describe(const SignatureNodeList& list, int depth, std::vector<std::string>& out) {
  for (const auto& node : list) {
    const Signature& s = *node->signature;
    // One line per instance, "depth: numbers (first, last)"; in the expected trees the first
    // sequence counts up from 1 and the last counts down to -1 at the final instance.
    out.push_back(std::to_string(depth) + ": " + Ranges(Numbers(s)) + " (" + std::to_string(s.FirstSequence()) + ", " +
                  std::to_string(s.LastSequence()) + ")");
    // Children are described before the next sibling, so the lines come in pre-order.
    Describe(node->children, depth + 1, out);
  }
}

std::vector<std::string> Describe(const ImpositionJob& job) {
  std::vector<std::string> out;
  Describe(job.Tree(), 0, out);
  return out;
}

TEST(ImpositionBuild, BindingMethodsNestAndNumberTheInstances) {
  struct Case {
    const char* what;
    int pages;
    std::vector<int> signatures;
    int method;
    bool nesting;
    int limit, position;
    bool fromFirst;
    std::vector<std::string> tree;
  };
  // Saddle stitching places each 8-page instance inside the one before: 24 pages give 1-4/21-24
  // around 5-8/17-20 around 9-16. With 8 and 4 and 20 pages the 4 is the partial one, last unless
  // fromFirst. Six pages need a second 4-page instance whose positions 7 and 8 lie past the run
  // list and show negated. Limit 2 nests instances in pairs, leaving 33-40 as a lone root, or 1-8
  // first with fromFirst.
  const Case cases[] = {
      {"saddle chain", 24, {8}, kSaddleStitched, false, 2, 0, false,
       {"0: 1-4 21-24 (1, -3)", "1: 5-8 17-20 (2, -2)", "2: 9-16 (3, -1)"}},
      {"perfect bound, partial last", 20, {8, 4}, kPerfectBound, false, 2, 0, false,
       {"0: 1-8 (1, -3)", "0: 9-16 (2, -2)", "0: 17-20 (3, -1)"}},
      {"perfect bound, partial first", 20, {8, 4}, kPerfectBound, false, 2, 0, true,
       {"0: 1-4 (1, -3)", "0: 5-12 (2, -2)", "0: 13-20 (3, -1)"}},
      {"partial page past the run list", 6, {4}, kPerfectBound, false, 2, 0, false,
       {"0: 1-4 (1, -2)", "0: -8--7 5-6 (2, -1)"}},
      {"nested with limit 2", 40, {8}, kSaddleStitched, true, 2, 0, false,
       {"0: 1-4 13-16 (1, -5)", "1: 5-12 (2, -4)", "0: 17-20 29-32 (3, -3)", "1: 21-28 (4, -2)",
        "0: 33-40 (5, -1)"}},
      {"nested, incomplete group first", 40, {8}, kSaddleStitched, true, 2, 0, true,
       {"0: 1-8 (1, -5)", "0: 9-12 21-24 (2, -4)", "1: 13-20 (3, -3)", "0: 25-28 37-40 (4, -2)",
        "1: 29-36 (5, -1)"}},
      {"no run pages", 0, {8}, kSaddleStitched, false, 2, 0, false, {}},
  };
  for (const Case& c : cases) {
    BuildFixture f;
    // Signatures go in before the run pages, and SetBinding then builds from both.
    for (int pages : c.signatures) f.Add(pages);
    f.Pages(c.pages);
    // SetBinding returns 1 when the build succeeds.
    EXPECT_EQ(f.job->SetBinding(c.method, c.nesting, c.limit, c.position, c.fromFirst), 1) << c.what;
    EXPECT_EQ(Describe(*f.job), c.tree) << c.what;
    // Sheet numbers run over the roots' sheets only.
    int sheet = 1;
    // The expected values rise by one per root, so with one root the single chain's outer sheet is
    // 1.
    for (const auto& root : f.job->Tree()) EXPECT_EQ(root->signature->Sheet(0).SequenceNumber(), sheet++) << c.what;
  }
}

TEST(ImpositionBuild, CustomBindingCopiesTheTemplatesTree) {
  BuildFixture f;
  const SignatureRef outer = f.Add(4, "Outer");
  const SignatureRef inner = f.Add(4, "Inner");
  // With these depth arguments the template's tree is Outer holding Inner, then Inner again as a
  // second root, and the instance tree copies that shape.
  f.job->Template().AddTreeNode(outer->Id(), 0);
  f.job->Template().AddTreeNode(inner->Id(), 1);
  f.job->Template().AddTreeNode(inner->Id(), 0);
  f.Pages(3);  // the run list's length plays no part
  ASSERT_EQ(f.job->SetBinding(kCustomBinding, false, 2, 0, false), 1);
  // Outer holds 1-2 and 7-8 around Inner's 3-6, and the second root holds 9-12; with three run
  // pages every position above 3 is shown negated, so only 1, 2 and 3 stay positive.
  EXPECT_EQ(Describe(*f.job),
            (std::vector<std::string>{"0: -8--7 1-2 (1, -3)", "1: -6--4 3 (2, -2)", "0: -12--9 (3, -1)"}));
}

TEST(ImpositionBuild, EveryRunPositionIsPlacedOnceAndTheTemplateIsLeftAlone) {
  // A fixed seed makes every round the same on each run, so a failing round number can be
  // replayed.
  std::mt19937 random(43);
  BuildFixture f;
  for (int round = 0; round < 60; ++round) {
    f.NewJob();
    const int signatures = 1 + static_cast<int>(random() % 3);
    // Between one and three signatures, each of an even page count from 2 to 16.
    for (int i = 0; i < signatures; ++i) f.Add(2 * (1 + static_cast<int>(random() % 8)));
    const int n = static_cast<int>(random() % 120);
    f.Pages(n);
    const int method = static_cast<int>(random() % 4);
    // Random binding method 0-3, nesting, limit 1-3, partial position 0-3 and fromFirst; every
    // combination must build.
    ASSERT_EQ(f.job->SetBinding(method, random() % 2, 1 + static_cast<int>(random() % 3),
                                static_cast<int>(random() % 4), random() % 2),
              1);
    std::string before;
    // The template's written form before and after a rebuild must match: building instances may
    // not change the template.
    f.job->Template().Write(before);
    ASSERT_EQ(f.job->Rebuild(), 1);
    std::string after;
    f.job->Template().Write(after);
    EXPECT_EQ(after, before);

    std::multiset<int> placed;
    // A stack of node lists walks every instance, children included, in any order.
    std::vector<const SignatureNodeList*> open = {&f.job->Tree()};
    while (!open.empty()) {
      const SignatureNodeList* list = open.back();
      open.pop_back();
      for (const auto& node : *list) {
        for (int p : Numbers(*node->signature)) placed.insert(p);
        open.push_back(&node->children);
      }
    }
    // Every run position from 1 to n is placed exactly once across all instances.
    for (int p = 1; p <= n; ++p) ASSERT_EQ(placed.count(p), 1u) << "round " << round << " position " << p;
    // Any other number must be a negated position past the run list; a positive number above n or
    // a negative one within it fails.
    for (int p : placed) ASSERT_TRUE(p >= 1 ? p <= n : -p > n) << "round " << round << " number " << p;
  }
}

// A two-sided signature of one-cell sheets holding these leaves.
SignatureRef TwoSided(ImpositionTemplate& tpl, const char* name, std::vector<std::pair<int, int>> leaves,
                      int style = kSheetwiseTurn) {
  // Each leaf becomes a one-cell sheet carrying the pair's front and back numbers.
  SignatureRef signature(new Signature(&tpl));
  signature->SetName(name);
  for (auto [front, back] : leaves) {
    auto sheet = std::make_unique<TemplateSheet>(signature.get());
    sheet->SetPendingDimensions(style, 1, 1);
    sheet->ApplyDimensions(true);
    sheet->SetPageNumber(0, kFront, front);
    sheet->SetPageNumber(0, kBack, back);
    signature->AddSheet(std::move(sheet));
  }
  tpl.InsertSignature(signature, -1);
  // Depth 0 makes the signature a root of the template's tree, which custom binding copies.
  tpl.AddTreeNode(signature->Id(), 0);
  return signature;
}

TEST(ImpositionBuild, ChecksReportEveryProblemAndLeaveTheTreeEmpty) {
  struct Case {
    const char* what;
    void (*setUp)(BuildFixture&);
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"odd columns by head 0",
       [](BuildFixture& f) {
         // Three cells in one row give an odd column count, which saddle stitching cannot nest
         // into at head position 0.
         f.Add(3, "Three");
         f.job->SetBinding(kSaddleStitched, false, 2, 0, false);
       },
       {"It is not possible to insert another signature into 'Three' because it contains odd number of columns"}},
      {"odd rows by head 1",
       [](BuildFixture& f) {
         f.Add(4, "Four");
         // Head position 1 makes rows count instead of columns, and the one row is odd.
         f.job->Template().SetHeadPosition(1);
         f.job->SetBinding(kComeAndGo, false, 2, 0, false);
       },
       {"It is not possible to insert another signature into 'Four' because it contains odd number of rows"}},
      {"numbers 1, 2 and 4",
       [](BuildFixture& f) { f.Add(4, "Gap")->Sheet(0).SetPageNumber(2, kFront, 4); },
       {"Missing page number '3' in signature 'Gap'"}},
      {"numbers from 2",
       [](BuildFixture& f) { f.Add(2, "Late")->Sheet(0).SetPageNumber(0, kFront, 3); },
       {"Missing page number '1' in signature 'Late'"}},
      {"single-sided sheet stops the shingling check",
       [](BuildFixture& f) {
         TwoSided(f.job->Template(), "Good", {{1, 2}, {3, 4}});
         TwoSided(f.job->Template(), "Single", {{1, 2}}, kSingleSided);
         // 'Bad' would fail the numbering check, but the single-sided 'Single' before it ends the
         // check, so it is the only message.
         TwoSided(f.job->Template(), "Bad", {{2, 3}, {1, 4}});
         RunPageParams params;
         params.trimMode = 1;
         params.shinglingMode = 1;
         f.job->SetDefaultParams(params);
         f.job->SetBinding(kCustomBinding, false, 2, 0, false);
       },
       {"Shingling is not possible because the 'Single' contains a single sided sheet"}},
      {"leaf {2, 3}",
       [](BuildFixture& f) {
         TwoSided(f.job->Template(), "Bad", {{2, 3}, {1, 4}});
         // 'Good' pairs 3 with 4 and 1 with 2 and passes although its leaves are out of order;
         // 'Bad' pairs 2 with 3 and 1 with 4.
         TwoSided(f.job->Template(), "Good", {{3, 4}, {1, 2}});
         RunPageParams params;
         params.trimMode = 1;
         params.shinglingMode = 2;
         f.job->SetDefaultParams(params);
         f.job->SetBinding(kCustomBinding, false, 2, 0, false);
       },
       {"Shingling is not possible because of the incorrect page numbering in signature 'Bad'"}},
      {"a main signature without pages",
       [](BuildFixture& f) {
         // A signature with no sheets, the template's only one.
         f.job->Template().InsertSignature(SignatureRef(new Signature(&f.job->Template())), -1);
         f.job->Template().Signatures()[0]->SetName("Empty");
         f.job->SetBinding(kSaddleStitched, true, 2, 0, false);
       },
       {"The signature 'Empty' has no pages"}},
  };
  for (const Case& c : cases) {
    BuildFixture f;
    f.Pages(8);
    c.setUp(f);
    // Rebuild returns 0 when a check fails.
    EXPECT_EQ(f.job->Rebuild(), 0) << c.what;  // numbers set on a sheet rebuild nothing by themselves
    EXPECT_EQ(f.job->Errors().Lines(), c.lines) << c.what;
    // Each case yields a single message, so the error count equals the line count.
    EXPECT_EQ(f.job->Errors().ErrorCount(), static_cast<int>(c.lines.size())) << c.what;
    // A failed build leaves no instances at all, not a partial tree.
    EXPECT_TRUE(f.job->Tree().empty()) << c.what;
  }
}

TEST(ImpositionBuild, TrimSizesAreComparedWithinAPoint) {
  const auto folder = test::NewFixtureFolder();
  CPageLayoutSet set;
  // A point is 1/72 inch, about 0.3528 mm: 0.35 mm is about 0.99 pt and fits, 0.36 mm is about
  // 1.02 pt and does not.
  const std::pair<const char*, double> files[] = {{"no-trim", 0}, {"w035", 190.35}, {"w036", 190.36}, {"exact", 190}};
  std::uint32_t id = 700;
  for (auto [name, width] : files) {
    workfile_fixtures::WorkFile file;
    file.pages.resize(1);
    if (width == 0) {
      // An all-zero trim record and no file trim size give a page without a trim box.
      file.pages[0].trimInfo = std::array<double, 5>{0, 0, 0, 0, 0};
      file.trimSize.reset();
    } else {
      // The box starts at 10 pt and spans the width and 277 mm converted to points.
      file.pages[0].trimInfo = std::array<double, 5>{1, 10, 10, 10 + width * kPointsPerMillimetre, 10 + 277 * kPointsPerMillimetre};
    }
    // Ids run 700 to 703 in the order listed.
    ASSERT_TRUE(set.AddWorkFile(test::WriteWorkFixture(folder, name, file), id++, 0));
  }
  ImpositionJob job(&set);
  // The template's trim is set to 190 x 277 mm after a signature exists, so the pages are compared
  // against it.
  job.Template().InsertSignature(SignatureOf(&job.Template(), 4), -1);
  job.Template().SetTrimWidth(190);
  job.Template().SetTrimHeight(277);
  // The page without a trim box comes first, so the stored trim is used.
  EXPECT_EQ(job.InsertRunPages({700, 0, 701, 0, 702, 0, 703, 0}, -1), 0);
  // Each heading is followed by its pages, indented, as file name and page counted from 1.
  EXPECT_EQ(job.Errors().Lines(),
            (std::vector<std::string>{"The following pages has no trim information:", "    no-trim . 1",
                                      "Trim size of the following pages doesn't fit to the template:",
                                      "    w036 . 1"}));
  EXPECT_EQ(job.Errors().ErrorCount(), 2);  // continuation lines are not counted
  // Trim mode 1 compares no sizes; mode 2 skips the page altogether.
  RunPageParams params;
  params.trimMode = 1;
  job.SetDefaultParams(params);
  // Two lines remain, because mode 1 drops the size comparison.
  EXPECT_EQ(job.Errors().Lines().size(), 2u);
  params.trimMode = 2;
  // GetRunPage counts from 1, so this is the page without a trim box; skipping it leaves nothing
  // to fail.
  job.GetRunPage(1)->SetCustomParams(&params);
  EXPECT_EQ(job.Rebuild(), 1);
}

TEST(ImpositionBuild, MissingImageFilesAreReportedOncePerName) {
  BuildFixture f;
  f.Pages(4);
  const SignatureRef signature = f.Add(4);
  const std::filesystem::path folder = test::NewFixtureFolder();
  // An empty file is enough for the mark's image to count as present.
  const std::string present = (folder / "present.tif").string();
  std::FILE* file = std::fopen(present.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  TemplateSheet& sheet = signature->Sheet(0);
  // The two missing paths differ only in case, and only one message is expected, so names are
  // matched ignoring case.
  for (const std::string& path : {(folder / "gone.tif").string(), (folder / "GONE.TIF").string(), present}) {
    common::Ref<SheetImageMark> mark(new SheetImageMark(&sheet));
    mark->SetImage(path, 0, 0, 0, 10, 10, 10, 10);
    sheet.AddMark(mark);
  }
  // The missing image fails the rebuild and leaves no tree.
  EXPECT_EQ(f.job->Rebuild(), 0);
  EXPECT_EQ(f.job->Errors().Lines(),
            std::vector<std::string>{"Custom image mark file doesn't exist: " + (folder / "gone.tif").string()});
  EXPECT_TRUE(f.job->Tree().empty());
}

}  // namespace
}  // namespace tessel
