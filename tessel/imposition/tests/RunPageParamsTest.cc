// Run-page parameters in their one-line text form, and the error list of
// a build.
#include <gtest/gtest.h>

#include <string>

#include "tessel/imposition/ImpositionErrors.h"
#include "tessel/imposition/RunPageParams.h"
#include "tessel/model/KeywordReader.h"

namespace tessel {
namespace {

TEST(RunPageParams, LineReadsBackExactly) {
  EXPECT_EQ(RunPageParams().Line(), "RunPageParams 1 0 0 0 0 0 1 5 0 0 0 0 0 0");
  RunPageParams p;
  p.trimMode = 2;
  p.oddTrimLeft = 0.1;
  p.oddTrimBottom = -3.25;
  p.evenTrimLeft = 1e-7;
  p.evenTrimBottom = 210.125;
  p.evenSameAsOdd = 0;
  p.bleed = 3.0 / 7.0;
  p.disableShingling = 1;
  p.shinglingMode = 2;
  p.shinglingStep = 0.07;
  p.inmostCreep = 0.3;
  p.outmostCreep = 1.2;
  p.stepCorrection = 2;
  EXPECT_EQ(p.Line().substr(0, 44), "RunPageParams 1 2 0.1 -3.25 0.0000001 210.12");
  RunPageParams back;
  EXPECT_TRUE(back.Parse(p.Line()));
  EXPECT_EQ(back, p);
}

TEST(RunPageParams, ParseKeepsWhatWasReadBeforeAFault) {
  struct Case {
    const char* text;
    bool ok;
    int trimMode;
    double oddTrimLeft;
  };
  const Case cases[] = {
      {"runpageparams 1.9 1 2 0 0 0 1 5 0 0 0 0 0 0", true, 1, 2},
      {"RunPageParams 1 2 10.5", false, 2, 10.5},                       // the rest keeps its defaults
      {"RunPageParams 2 2 10.5 0 0 0 1 5 0 0 0 0 0 0", false, 0, 0},    // version
      {"RunPageParam 1 2 10.5 0 0 0 1 5 0 0 0 0 0 0", false, 0, 0},     // keyword
      {"RunPageParams 1 2 1e300 0 0 0 1 5 0 0 0 0 0 0", false, 2, 0},   // beyond any sheet
      {"RunPageParams 1 2 1e999 0 0 0 1 5 0 0 0 0 0 0", false, 2, 0},   // infinite
      {"RunPageParams 1 3000000000 1 0 0 0 1 5 0 0 0 0 0 0", false, 0, 0},
      {"RunPageParams 1 2 (x) 0 0 0 1 5 0 0 0 0 0 0", false, 2, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    RunPageParams p;
    EXPECT_EQ(p.Parse(c.text), c.ok) << c.text;
    EXPECT_EQ(p.trimMode, c.trimMode) << c.text;
    EXPECT_EQ(p.oddTrimLeft, c.oddTrimLeft) << c.text;
    EXPECT_EQ(p.bleed, 5.0) << c.text;
    EXPECT_EQ(p.evenSameAsOdd, 1) << c.text;
  }
}

// The parameter line is the line after its entry, whatever is left of the
// entry's own line; reading goes on after it.
TEST(RunPageParams, ReadLineTakesTheNextLine) {
  const std::string text =
      "RunPage 1 0 3 1 left over\r\n"
      "RunPageParams 1 2 10.5\r\n"
      "RunPage 1 0 4 1\r\n"
      "RunPageParams 1 1 0 0 0 0 1 7 0 0 0 0 0 " + std::string(1000, ' ') + "2\r\n"
      "EndRunPageList\r\n";
  CKeywordReader reader;
  reader.OpenBuffer(text);
  EXPECT_EQ(reader.ReadKeyword(), "RunPage");
  for (int i = 0; i < 4; ++i) reader.ReadNumber();
  RunPageParams first;
  EXPECT_FALSE(first.ReadLine(reader));
  EXPECT_EQ(first.trimMode, 2);
  EXPECT_EQ(first.oddTrimLeft, 10.5);
  EXPECT_EQ(reader.ReadKeyword(), "RunPage");
  for (int i = 0; i < 4; ++i) reader.ReadNumber();
  RunPageParams second;
  // The last field lies past the kept length: it is missing.
  EXPECT_FALSE(second.ReadLine(reader));
  EXPECT_EQ(second.bleed, 7.0);
  EXPECT_EQ(second.stepCorrection, 0);
  EXPECT_EQ(reader.ReadKeyword(), "EndRunPageList");
  EXPECT_EQ(reader.LineNumber(), 5);
  RunPageParams last;
  EXPECT_FALSE(last.ReadLine(reader));  // the end of input
}

TEST(ImpositionErrors, CountsMessagesNotContinuations) {
  ImpositionErrors errors;
  errors.AddMarkProblem(ImpositionErrors::kMissingImageFile, "a.tif");
  errors.AddMarkProblem(ImpositionErrors::kMissingImageFile, "A.TIF");
  errors.AddMarkProblem(2, "a.tif");  // another kind gives no line
  EXPECT_EQ(errors.Finish(), 1);
  EXPECT_EQ(errors.Lines(), (std::vector<std::string>{"Custom image mark file doesn't exist: a.tif"}));

  errors.Clear();
  errors.AddLine("The following pages has no trim information:");
  errors.AddLines({" 3", " 4", "Missing page number '2' in signature 'S'"});
  EXPECT_EQ(errors.Finish(), 2);
  EXPECT_EQ(errors.Finish(), 2);  // nothing new, nothing counted twice
  EXPECT_EQ(errors.Lines().size(), 4u);
  errors.Clear();
  EXPECT_EQ(errors.ErrorCount(), 0);
  EXPECT_TRUE(errors.Lines().empty());
  EXPECT_EQ(errors.Finish(), 0);
}

}  // namespace
}  // namespace tessel
