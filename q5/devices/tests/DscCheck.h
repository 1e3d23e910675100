// A small checker of the structuring comments of a PostScript page file:
// the header, the pages with their trailers in order, the trailer with the
// page count and the bounding boxes, CR LF line ends throughout; a data
// section ("%%BeginData n ... bytes", its operator line, n bytes of data, then
// "%%EndData") is skipped by its count, which must be exact.
#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace q5_test {

// An empty text when the file conforms; otherwise the first problem found.
inline std::string dsc_problems(const std::string& text) {
  if (text.empty() || text.back() != '\n') return "the file does not end with a line end";
  std::vector<std::string> lines;
  std::size_t at = 0;
  std::size_t data_bytes = 0;  // of a data section, to skip after its operator line
  bool data_next = false;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    if (lf == 0 || text[lf - 1] != '\r') return "a line does not end in CR LF near offset " + std::to_string(lf);
    lines.push_back(text.substr(at, lf - 1 - at));
    at = lf + 1;
    if (data_next) {
      // The data (binary or not) run for exactly their count, then the end.
      data_next = false;
      if (at + data_bytes > text.size() || text.compare(at + data_bytes, 13, "\r\n%%EndData\r\n") != 0)
        return "the data section after line " + std::to_string(lines.size()) + " is not as long as its count";
      at += data_bytes + 2;
    }
    std::smatch m;
    static const std::regex data(R"(%%BeginData (\d+) (binary|hex|ascii) bytes)");
    if (std::regex_match(lines.back(), m, data)) {
      data_bytes = std::stoul(m[1]);
      data_next = true;
    }
  }
  if (lines[0] != "%!PS-Adobe-3.0") return "the first line is not %!PS-Adobe-3.0";
  const std::regex page(R"(%%Page: (\d+) (\d+))");
  const std::regex int_box(R"(%%(Page)?BoundingBox: -?\d+ -?\d+ -?\d+ -?\d+)");
  const std::regex real_box(R"(%%HiRes(Page)?BoundingBox: (\S+) (\S+) (\S+) (\S+))");
  const std::regex pages(R"(%%Pages: (\d+))");
  bool end_comments = false, in_page = false, trailer = false, eof = false;
  bool header_pages = false, header_box = false;
  int ordinal = 0, trailer_pages = -1;
  std::string box_needed;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    std::smatch m;
    if (eof) return "text after %%EOF";
    if (!box_needed.empty()) {
      if (l.rfind(box_needed, 0) != 0) return "expected " + box_needed + " at line " + std::to_string(i + 1);
      if (!std::regex_match(l, int_box) && !std::regex_match(l, real_box)) return "a malformed box: " + l;
      box_needed = box_needed == "%%PageBoundingBox:" ? "%%HiResPageBoundingBox:"
                   : box_needed == "%%BoundingBox:"   ? "%%HiResBoundingBox:"
                                                      : "";
      continue;
    }
    if (!end_comments) {
      if (l == "%%EndComments") end_comments = true;
      if (l == "%%Pages: (atend)") header_pages = true;
      if (l == "%%BoundingBox: (atend)") header_box = true;
      continue;
    }
    if (std::regex_match(l, m, page)) {
      if (in_page) return "a page begins before the previous page's trailer";
      if (trailer) return "a page after the trailer";
      if (std::stoi(m[2]) != ++ordinal) return "page ordinal " + m[2].str() + " where " + std::to_string(ordinal) + " belongs";
      in_page = true;
      if (i + 1 >= lines.size() || lines[i + 1] != "%%PageBoundingBox: (atend)") return "no (atend) page box";
      ++i;
    } else if (l == "%%PageTrailer") {
      if (!in_page) return "a page trailer outside a page";
      in_page = false;
      box_needed = "%%PageBoundingBox:";
    } else if (l == "%%Trailer") {
      if (in_page || trailer) return "a misplaced %%Trailer";
      trailer = true;
    } else if (trailer && l.rfind("%%BoundingBox:", 0) == 0) {
      box_needed = "%%BoundingBox:";
      --i;
    } else if (trailer && std::regex_match(l, m, pages)) {
      trailer_pages = std::stoi(m[1]);
    } else if (l == "%%EOF") {
      eof = true;
    }
  }
  if (!end_comments || !header_pages || !header_box) return "the header lacks %%EndComments or its (atend) comments";
  if (!trailer || !eof) return "no %%Trailer or %%EOF";
  if (in_page) return "the last page has no trailer";
  if (ordinal == 0) return "no pages";
  if (trailer_pages != ordinal)
    return "%%Pages: " + std::to_string(trailer_pages) + " for " + std::to_string(ordinal) + " pages";
  return "";
}

}  // namespace q5_test
