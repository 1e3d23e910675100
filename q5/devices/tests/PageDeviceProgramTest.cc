// The page device as programs meet it in q5 itself: the start-up
// PostScript's default page device and naming, "/bbox", and page-device
// procedures that fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/tests/TestFolder.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;
using q5_test::run_q5;
using q5_test::write_file;

struct PageDeviceProgramTest : tessel::test_support::FolderTest {
  q5_test::Q5Run run(const std::string& program, std::vector<std::string> words) {
    write_file(folder() / "job.eps", program);
    words.push_back("job.eps");
    words.push_back("/silent");
    return run_q5(folder(), words);
  }
};

TEST_F(PageDeviceProgramTest, BboxTakesThePageFromTheStructuringComments) {
  const std::string program =
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 110 220\n"
      "matrix defaultmatrix == << /PageSize [500 500] >> setpagedevice matrix defaultmatrix ==\n";
  auto with_bbox = run(program, {"/bbox", "/r=72"});
  EXPECT_EQ(with_bbox.out, "[1.0 0.0 0.0 -1.0 -10.0 220.0]\n[1.0 0.0 0.0 -1.0 -10.0 220.0]\n") << with_bbox.err;
  auto without = run(program, {"/r=72"});
  EXPECT_EQ(without.out, "[1.0 0.0 0.0 -1.0 0.0 851.0]\n[1.0 0.0 0.0 -1.0 0.0 500.0]\n") << without.err;
}

TEST_F(PageDeviceProgramTest, TheDefaultNamingAndEndPage) {
  auto r = run(
      "statusdict begin /outputbasename (/o/job) def /showpagecount 3 def /pagenumberoffset 4 def "
      "/outputseparationname (Cyan) def /outputextension (.sep) def "
      "generateoutputfilename == getpagecolorinfo == == "
      "/outputseparationname () def generateoutputfilename == end "
      "currentpagedevice /EndPage get 0 0 2 index exec == 0 1 2 index exec == 0 2 2 index exec == pop "
      "count ==\n",
      {});
  EXPECT_EQ(r.out, "(/o/job.7.Cyan.sep)\n(Cyan)\n7\n(/o/job.7.sep)\ntrue\ntrue\nfalse\n0\n") << r.err;
  EXPECT_EQ(r.status, 0);
}

TEST_F(PageDeviceProgramTest, BadPageListsEndTheRunWithAMessage) {
  for (const char* word : {"/pages=0", "/pages=abc", "/pages=2-10-0"}) {
    auto r = run("(ran) print\n", {word});
    EXPECT_EQ(r.status, 1) << word;
    EXPECT_EQ(r.out, "") << word;
    EXPECT_NE(r.err.find(std::string("Error: ") + word), std::string::npos) << r.err;
  }
}

// How often `what` occurs in `text`.
std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A page-device procedure that fails, and what the run must show for it.
struct FAILING_PROCEDURE {
  const char* request;      // the setpagedevice request
  const char* error_line;   // the job's error report, or "" for a stop
  const char* procedure;    // named in the line after the report
  std::set<int> written;    // the pages of the three that are output
  const char* lost;         // the end-of-run count, or "" when none is lost
};

const FAILING_PROCEDURE kFailingProcedures[] = {
    {"/EndPage { pop pop nosuchname true }", "%%[ Error: undefined; OffendingCommand: nosuchname ]%%", "EndPage", {},
     "3 pages were not output"},
    // One operand more than it is given, on the second page only: the
    // operand floor stops it there.
    {"/EndPage { exch 1 eq { 3 1 roll } if 2 ne }", "%%[ Error: stackunderflow; OffendingCommand: roll ]%%",
     "EndPage", {1, 3}, "1 page was not output"},
    {"/EndPage { exch 1 eq { stop } if 2 ne }", "", "EndPage", {1, 3}, "1 page was not output"},
    {"/BeginPage { pop pop }", "%%[ Error: stackunderflow; OffendingCommand: pop ]%%", "BeginPage", {1, 2, 3}, ""},
    {"/Install { nosuchname }", "%%[ Error: undefined; OffendingCommand: nosuchname ]%%", "Install", {1, 2, 3}, ""},
    // The dictionary it began goes with it: every page would add one.
    {"/PSBeginPage { 5 dict begin nosuchname }", "%%[ Error: undefined; OffendingCommand: nosuchname ]%%",
     "PSBeginPage", {1, 2, 3}, ""},
    {"/PSEndPage { pop }", "%%[ Error: stackunderflow; OffendingCommand: pop ]%%", "PSEndPage", {1, 2, 3}, ""},
};

// An error inside a page-device procedure ends that procedure only (a page
// whose EndPage fails is not output, every other page is), yet it is
// reported as any error of the job, once however many pages meet it, with
// the procedure named; the run fails and says how many pages it lost. A
// stop of EndPage's own loses its page as well, without an error report.
TEST_F(PageDeviceProgramTest, AFailingPageDeviceProcedureIsReportedOnceAndFailsTheRun) {
  // Page n fills a box of its own, which each output names as the page's
  // bounding box: "100 10 150 110" for page 1.
  const auto page_box = [](int n) { return std::to_string(n * 100) + " 10 " + std::to_string(n * 100 + 50) + " 110"; };
  for (const FAILING_PROCEDURE& c : kFailingProcedures) {
    for (const char* device : {"/opdf", "/ps"}) {
      SCOPED_TRACE(std::string(c.request) + " " + device);
      for (const auto& e : fs::directory_iterator(folder()))
        if (e.path().filename() != "config") fs::remove_all(e.path());
      const q5_test::Q5Run r = run("/depth countdictstack def << " + std::string(c.request) + " >> setpagedevice\n"
                                   "1 1 3 { 100 mul 10 50 100 rectfill showpage } for\n"
                                   "countdictstack depth ne { (The dictionary stack grew\\n) print } if\n",
                                   {device});
      const std::string said = r.out + r.err;
      EXPECT_EQ(r.status, 1) << said;
      EXPECT_EQ(occurrences(said, "The dictionary stack grew"), 0u) << said;
      if (*c.error_line) {
        EXPECT_EQ(occurrences(said, c.error_line), 1u) << said;
        EXPECT_EQ(occurrences(said, "in the page device's " + std::string(c.procedure) + " procedure"), 1u) << said;
      } else {
        EXPECT_EQ(occurrences(said, "%%[ Error"), 0u) << said;
      }
      if (*c.lost)
        EXPECT_EQ(occurrences(said, std::string(c.lost) + " because the page device's EndPage procedure failed"), 1u)
            << said;
      else
        EXPECT_EQ(occurrences(said, "not output"), 0u) << said;
      std::string output;
      for (const auto& e : fs::directory_iterator(folder()))
        if (e.is_regular_file() && e.path().filename() != "job.eps" && e.path().extension() != ".out" &&
            e.path().extension() != ".err")
          output += q5_test::read_file(e.path());
      for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(output.find(page_box(n)) != std::string::npos, c.written.count(n) == 1) << "page " << n;
    }
  }
}

}  // namespace
