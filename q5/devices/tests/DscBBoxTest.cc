/*
 * Checks read_dsc_bbox against DSC headers built in memory, each turned by box_text into one
 * string that can be compared. The cases expect a later valid %%BoundingBox to replace an earlier
 * one, a %%HiResBoundingBox to end the search, and boxes with no area or unreadable numbers to be
 * passed over. CR, LF and CR LF endings are all accepted. Further tests fix the 256-line limit and
 * how (atend) is followed.
 */
#include "q5/devices/page/DscBBox.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace q5 {
namespace {

// Gives "none" when no box is found, else the four coordinates in llx lly urx ury order, with "
// hires" appended when the box came from a high-resolution line, so one string compare checks both
// value and source.
std::string box_text(const std::string& file) {
  std::istringstream in(file);
  auto box = read_dsc_bbox(in);
  if (!box) return "none";
  std::ostringstream s;
  s << box->llx << " " << box->lly << " " << box->urx << " " << box->ury << (box->hires ? " hires" : "");
  return s.str();
}

TEST(DscBBoxTest, ReadsTheBoxOfGeneratedHeaders) {
  // The 2000 bytes keep the (atend) line far from the trailer's box, unlike the short-file case
  // where both sit close together.
  const std::string filler(2000, 'x');
  const std::string long_line = "%%Title: " + std::string(400, 't') + "\n";
  const struct {
    const char* what;
    std::string file;
    const char* box;
  } cases[] = {
      {"plain", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 100 200\n%%EndComments\n", "0 0 100 200"},
      {"page box", "%!PS\r%%PageBoundingBox: 10 20 30 40\r", "10 20 30 40"},
      {"hires after plain", "%!PS\n%%BoundingBox: 0 0 100 200\n%%HiResBoundingBox: 0.5 0.5 99.5 199.5\n",
       "0.5 0.5 99.5 199.5 hires"},
      {"hires ends the search", "%%HiResBoundingBox: 1 1 2 2\n%%BoundingBox: 0 0 100 200\n", "1 1 2 2 hires"},
      {"plain after plain", "%%BoundingBox: 0 0 1 1\n%%BoundingBox: 0 0 5 5\n", "0 0 5 5"},
      {"extra text", "%%BoundingBox: 0 0 612 792 % letter\n", "0 0 612 792"},
      {"CR LF and empty lines", "\r\n\r\n%!PS\r\n\r\n%%BoundingBox: 1 2 3 4\r\n", "1 2 3 4"},
      {"atend", "%!PS\n%%BoundingBox: (atend)\n" + filler + "\n%%Trailer\n%%BoundingBox: 5 6 70 80\n%%EOF\n",
       "5 6 70 80"},
      {"atend in a short file", "%%BoundingBox: (atend)\nshowpage\n%%BoundingBox: 1 1 9 9\n", "1 1 9 9"},
      {"junk numbers", "%%BoundingBox: a b c d\n%%BoundingBox: 1 2 3\n%%BoundingBox: 1e999 0 1 1\n", "none"},
      {"junk then good", "%%BoundingBox: 0 0 x 1\n%%BoundingBox: 0 0 8 9\n", "0 0 8 9"},
      {"no area", "%%BoundingBox: 0 0 0 100\n%%BoundingBox: 10 10 5 20\n", "none"},
      {"no area kept out", "%%BoundingBox: 0 0 50 60\n%%HiResBoundingBox: 0 0 -1 60\n", "0 0 50 60"},
      {"not at line start", " %%BoundingBox: 0 0 1 1\n", "none"},
      {"long line skipped whole", long_line + "%%BoundingBox: 0 0 7 7\n", "0 0 7 7"},
      {"box in a long line's tail", "%%Title: " + std::string(300, 't') + "%%BoundingBox: 0 0 7 7\n", "none"},
      {"empty", "", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(box_text(c.file), c.box) << c.what;
}

TEST(DscBBoxTest, OnlyTheFirst256LinesAreRead) {
  std::string lines;
  // Each step adds one counted comment line and one empty line, so the box is the 256th counted
  // line and is found, while one more comment pushes it past the limit.
  for (int i = 0; i < 255; ++i) lines += "%line\n\n";  // empty lines do not count
  EXPECT_EQ(box_text(lines + "%%BoundingBox: 0 0 3 3\n"), "0 0 3 3");
  EXPECT_EQ(box_text(lines + "%one more\n%%BoundingBox: 0 0 3 3\n"), "none");
}

TEST(DscBBoxTest, AtendNeverReadsBackwards) {
  // The (atend) line sits within the last 1024 bytes: reading goes on from
  // where it is, so the earlier box stays and nothing is read twice.
  EXPECT_EQ(box_text("%%BoundingBox: 0 0 4 4\n%%BoundingBox: (atend)\n%%EOF\n"), "0 0 4 4");
}

}  // namespace
}  // namespace q5
