/*
 * Finds a page box in an input's structuring comments and, with the bbox switch, makes each input
 * file's box the page size and offset. read_input_bboxes opens each input after the program and
 * hands it to read_dsc_bbox. read_dsc_bbox reads lines through next_line, matches the box keywords
 * and parses the numbers with four_numbers. An "(atend)" box moves the stream near its end, so the
 * trailer's box is met within the line limit.
 */
#include "q5/devices/page/DscBBox.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "common/Numbers.h"
#include "q5/core/files/InputFiles.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

namespace {

// These keep the scan cheap: a line keeps at most 255 characters, the search stops after 256
// non-empty lines, and an (atend) box jumps to the last 1024 bytes.
constexpr std::size_t kMaxLineKept = 255;
constexpr int kMaxLines = 256;
constexpr std::streamoff kAtEndTail = 1024;

// The next non-empty line, at most 255 characters of it; false at the end.
bool next_line(std::istream& in, std::string& line) {
  for (;;) {
    line.clear();
    int c;
    // A CR LF pair ends one line and leaves an empty one, which the outer loop skips. Characters
    // past the limit are still read, but dropped.
    while ((c = in.get()) != EOF && c != '\r' && c != '\n')
      if (line.size() < kMaxLineKept) line += static_cast<char>(c);
    if (!line.empty()) return true;
    if (c == EOF) return false;
  }
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// Four numbers after the colon; extra text after them is ignored.
std::optional<DSC_BBOX> four_numbers(std::string_view rest) {
  double v[4];
  std::size_t at = 0;
  for (double& value : v) {
    while (at < rest.size() && is_blank(rest[at])) ++at;
    std::size_t end = at;
    while (end < rest.size() && !is_blank(rest[end])) ++end;
    auto n = common::ParseDouble(rest.substr(at, end - at));
    if (!n || !std::isfinite(*n)) return std::nullopt;
    value = *n;
    at = end;
  }
  return DSC_BBOX{v[0], v[1], v[2], v[3], false};
}

}  // namespace

std::optional<DSC_BBOX> read_dsc_bbox(std::istream& in) {
  static constexpr std::string_view kHires[] = {"%%HiResBoundingBox:", "%%HiResPageBoundingBox:"};
  static constexpr std::string_view kPlain[] = {"%%BoundingBox:", "%%PageBoundingBox:"};
  std::optional<DSC_BBOX> found;
  std::string line;
  for (int lines = 0; lines < kMaxLines && next_line(in, line); ++lines) {
    std::string_view rest;
    bool hires = false;
    for (std::string_view p : kHires)
      if (starts_with(line, p)) rest = std::string_view(line).substr(p.size()), hires = true;
    for (std::string_view p : kPlain)
      if (!hires && starts_with(line, p)) rest = std::string_view(line).substr(p.size());
    // A default string_view has null data, so this tells a line with no box keyword apart from one
    // whose keyword ends the line.
    if (rest.data() == nullptr) continue;
    if (auto box = four_numbers(rest)) {
      // A box without area would make a page without raster.
      if (!(box->urx - box->llx > 0 && box->ury - box->lly > 0)) continue;
      box->hires = hires;
      found = box;
      if (hires) break;
    } else if (rest.find("(atend)") != std::string_view::npos) {
      const std::streamoff here = in.tellg();
      in.seekg(0, std::ios::end);
      const std::streamoff end = in.tellg();
      in.clear();
      // clear() resets the flags that seeking to the end may set. Example: having read 200 of 5000
      // bytes, the stream moves to 3976; having read 4500, it stays at 4500.
      if (here >= 0 && end >= 0 && end - kAtEndTail > here) in.seekg(end - kAtEndTail);
      else if (here >= 0) in.seekg(here);
    }
  }
  return found;
}

void read_input_bboxes(const std::vector<std::string>& inputs) {
  // Without the switch, the inputs are not read and setpagedevice keeps control of the page size.
  if (!geometry.bbox) return;
  geometry.nosetpage = true;
  for (std::size_t i = 1; i < inputs.size(); ++i) {
    const std::string path = open_input_file(inputs[i]).path();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    if (auto box = read_dsc_bbox(in)) {
      // The lower-left corner becomes the offset: the box 10 20 110 220 gives a 100 by 200 page
      // offset by 10, 20.
      gstate.page_width = box->urx - box->llx;
      gstate.page_height = box->ury - box->lly;
      gstate.page_xoffset = box->llx;
      gstate.page_yoffset = box->lly;
    }
  }
}

}  // namespace q5
