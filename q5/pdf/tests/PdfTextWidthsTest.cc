// The walk of a CID font's /W array, in this process: the width of each
// CID from the ranges and lists of the array, the descendant's /DW (else
// 1000) for the others, and the end of the walk at anything malformed.
#include <gtest/gtest.h>

#include <string>

#include "q5/devices/tests/RecordingDevice.h"
#include "q5/pdf/tests/PdfPageHarness.h"

namespace q5::pdftest {
namespace {

class PdfTextWidthsTest : public ::testing::Test {
protected:
  void SetUp() override {
    register_page_modules();
    start_page_run(&device, "");
  }
  void TearDown() override { end_page_run(); }

  // The object the program leaves in userdict under /result.
  OBJ made(const std::string& program) {
    run_program_text("userdict /result " + program + " put");
    OBJ* v = dict_get(roots.userdict, name_obj("result"));
    EXPECT_NE(v, nullptr) << program;
    return v ? *v : null_obj();
  }

  q5::testing::RecordingDevice device;
  PDFREADER reader;
};

TEST_F(PdfTextWidthsTest, TheWArrayGivesWidthsByCid) {
  const OBJ w = made("[1 [500 600] 10 20 700]");
  const OBJ dw = made("<< /DW 333 >>");
  const OBJ none = made("<< >>");
  const struct {
    std::int32_t cid;
    double with_dw, without;
  } cases[] = {
      {1, 500, 500}, {2, 600, 600}, {3, 333, 1000}, {0, 333, 1000}, {10, 700, 700},
      {15, 700, 700}, {20, 700, 700}, {21, 333, 1000}, {30, 333, 1000}, {-1, 333, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cid);
    EXPECT_EQ(reader.cid_width(w, c.cid, dw), c.with_dw);
    EXPECT_EQ(reader.cid_width(w, c.cid, none), c.without);
    EXPECT_EQ(reader.cid_width(w, c.cid, null_obj()), c.without);
  }
}

// A first element that is not an integer, a second that is neither an
// integer nor an array, or too few elements left end the walk: what came
// before still counts, what comes after does not.
TEST_F(PdfTextWidthsTest, AMalformedWArrayEndsTheWalk) {
  const OBJ dw = made("<< /DW 250 >>");
  const struct {
    const char* w;
    std::int32_t cid;
    double width;
  } cases[] = {
      {"[]", 1, 250},
      {"[1]", 1, 250},
      {"[1 2]", 1, 250},
      {"[1 5 400 /x 7 [900]]", 7, 250},
      {"[1 5 400 /x 7 [900]]", 3, 400},
      {"[1 (s) 7 [900]]", 7, 250},
      {"[1 [500 /x] 7 [900]]", 2, 250},
      {"[1 [500 /x] 7 [900]]", 7, 900},
      {"[1.5 [500]]", 1, 250},
      {"[5 1 300 5 [800]]", 5, 800},
      {"[0 [] 2 [1 2 3]]", 4, 3},
      {"[2147483647 [1 2]]", -2147483647 - 1, 250},
      {"[-2147483647 [1 2]]", 2147483647, 250},
      {"5", 1, 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.w) + " CID " + std::to_string(c.cid));
    EXPECT_EQ(reader.cid_width(made(c.w), c.cid, dw), c.width);
  }
}

// The widths record of a Type 0 font: its first descendant's /W by CID;
// a descendant without /W still places every glyph by its /DW (else
// 1000), never by the glyph's own advance.
TEST_F(PdfTextWidthsTest, AType0FontIsPlacedByItsDescendantsWidths) {
  const struct {
    const char* descendant;
    std::int32_t cid;
    double width;
  } cases[] = {
      {"<< /W [5 [400]] /DW 250 >>", 5, 400},
      {"<< /W [5 [400]] /DW 250 >>", 6, 250},
      {"<< /DW 250 >>", 5, 250},
      {"<< >>", 5, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.descendant);
    reader.state.font = made(std::string("<< /Subtype /Type0 /DescendantFonts [") + c.descendant + "] >>");
    reader.state.text_space_matrix[3] = 10;
    FONTWIDTHS w;
    reader.font_widths(w);
    EXPECT_TRUE(w.has_widths);
    EXPECT_EQ(w.first, CID_WIDTHS);
    EXPECT_EQ(reader.cid_width(w.widths, c.cid, w.descendant), c.width);
  }
}

}  // namespace
}  // namespace q5::pdftest
