// The page size taken from the inputs' structuring comments ("/bbox"):
// before anything runs, each input file's %%BoundingBox (or its
// high-resolution form) becomes the page size and offset, and setpagedevice
// no longer changes the page size.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace q5 {

struct DSC_BBOX {
  double llx = 0, lly = 0, urx = 0, ury = 0;
  bool hires = false;
};

// Reads lines (at most 255 characters kept of each, ending at CR or LF;
// empty lines skipped) from the start, at most 256 of them: a
// %%HiResBoundingBox: or %%HiResPageBoundingBox: line with four numbers
// ends the search; a plain %%BoundingBox: or %%PageBoundingBox: box is kept
// while a later high-resolution one may replace it. A box line holding
// "(atend)" instead of numbers sends the reading to 1024 bytes before the
// end (never backwards). A box with a side of zero or less, or numbers that
// are not finite, is skipped.
std::optional<DSC_BBOX> read_dsc_bbox(std::istream& in);

// With "/bbox": the page size of every input file in turn (a later file's
// box replaces an earlier one's); files that are not regular files (a
// terminal, a pipe) are not read. inputs[0] is the program.
void read_input_bboxes(const std::vector<std::string>& inputs);

}  // namespace q5
