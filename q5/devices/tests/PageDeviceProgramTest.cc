// The page device as programs meet it in q5 itself: the start-up
// PostScript's default page device and naming, and "/bbox".
#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
