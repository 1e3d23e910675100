// Small PDF files built byte by byte for the reader's tests: objects, classic
// cross-reference tables, uncompressed cross-reference streams and object
// streams, and incremental updates. Offsets are exact unless a test moves
// them on purpose.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pdfio_test {

class PdfBuilder {
public:
  explicit PdfBuilder(const std::string& header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") : data(header) {}

  // "n g obj <body> endobj"; returns the object's offset.
  std::int64_t Obj(int number, const std::string& body, int generation = 0) {
    std::int64_t at = static_cast<std::int64_t>(data.size());
    offsets[number] = {at, generation};
    data += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
    return at;
  }

  // A stream object with unfiltered data.
  std::int64_t StreamObj(int number, const std::string& dict, const std::string& bytes) {
    return Obj(number, "<< " + dict + " /Length " + std::to_string(bytes.size()) + " >>\nstream\n" + bytes +
                           "\nendstream");
  }

  // An object stream holding `objects` (number -> body), unfiltered.
  std::int64_t ObjStm(int number, const std::vector<std::pair<int, std::string>>& objects,
                      const std::string& extra = "") {
    std::string head, body;
    for (auto& [n, text] : objects) {
      head += std::to_string(n) + " " + std::to_string(body.size()) + " ";
      body += text + "\n";
    }
    return StreamObj(number,
                     "/Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
                         std::to_string(head.size()) + " " + extra,
                     head + body);
  }

  // A table of every object written since the last table (with object 0
  // free when `withZero`), its trailer and startxref. Returns its offset.
  std::int64_t Table(const std::string& trailer, bool withZero = true) {
    std::int64_t at = static_cast<std::int64_t>(data.size());
    data += "xref\n";
    std::map<int, std::pair<std::int64_t, int>> pending;
    for (auto& [n, o] : offsets)
      if (!written.count(n) || written[n] != o.first) pending[n] = o;
    if (withZero) data += "0 1\n0000000000 65535 f\r\n";
    // One subsection per run of consecutive numbers.
    for (auto it = pending.begin(); it != pending.end();) {
      auto end = it;
      int first = it->first, count = 0;
      while (end != pending.end() && end->first == first + count) {
        ++end;
        ++count;
      }
      data += std::to_string(first) + " " + std::to_string(count) + "\n";
      for (; it != end; ++it) {
        char line[32];
        std::snprintf(line, sizeof line, "%010lld %05d n\r\n", static_cast<long long>(it->second.first),
                      it->second.second);
        data += line;
        written[it->first] = it->second.first;
      }
    }
    data += "trailer\n<< " + trailer + " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    return at;
  }

  // An uncompressed cross-reference stream numbered `number` with W [1 4 2]
  // over explicit entries (number -> {type, field2, field3}).
  std::int64_t XrefStream(int number, const std::map<int, std::vector<std::uint32_t>>& entries,
                          const std::string& dict, bool writeStartxref = true) {
    std::int64_t at = static_cast<std::int64_t>(data.size());
    std::string bytes, index;
    for (auto it = entries.begin(); it != entries.end();) {
      int first = it->first, count = 0;
      for (; it != entries.end() && it->first == first + count; ++it, ++count) {
        const auto& e = it->second;
        bytes += static_cast<char>(e[0]);
        for (int s = 24; s >= 0; s -= 8) bytes += static_cast<char>((e[1] >> s) & 0xFF);
        bytes += static_cast<char>((e[2] >> 8) & 0xFF);
        bytes += static_cast<char>(e[2] & 0xFF);
      }
      index += std::to_string(first) + " " + std::to_string(count) + " ";
    }
    offsets[number] = {at, 0};
    data += std::to_string(number) + " 0 obj\n<< /Type /XRef /W [1 4 2] /Index [" + index + "] " + dict +
            " /Length " + std::to_string(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream\nendobj\n";
    if (writeStartxref) data += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
    return at;
  }

  std::int64_t OffsetOf(int number) const { return offsets.at(number).first; }

  std::string data;
  std::map<int, std::pair<std::int64_t, int>> offsets;
  std::map<int, std::int64_t> written;
};

// A three-page document: catalog 1, pages 2, pages 3..5, content 6.
inline PdfBuilder ThreePages(const std::string& header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") {
  PdfBuilder b(header);
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] >>");
  b.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
  b.Obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] >>");
  b.Obj(5, "<< /Type /Page /Parent 2 0 R >>");
  b.StreamObj(6, "", "0 0 m 10 10 l S");
  return b;
}

// A document of `pages` pages (catalog 1, root node 2, pages from 3 on),
// either flat (the root holds every page) or nested (nodes of at most ten
// kids, numbered after the pages). The root has a MediaBox; every seventh
// page has its own, and in a nested tree every third node above the pages
// has one, which its pages inherit.
inline std::string PageTreeFile(int pages, bool nested) {
  PdfBuilder b;
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  constexpr int kFanout = 10;
  std::map<int, int> parentOf;
  struct Node {
    int number;
    std::vector<int> kids;
    long long count;
  };
  std::vector<int> level;
  for (int i = 0; i < pages; ++i) level.push_back(3 + i);
  std::map<int, long long> countOf;
  for (int n : level) countOf[n] = 1;
  std::vector<Node> nodes;
  int next = 3 + pages;
  while (nested && level.size() > static_cast<std::size_t>(kFanout)) {
    std::vector<int> up;
    for (std::size_t i = 0; i < level.size(); i += kFanout) {
      Node node{next++, {}, 0};
      for (std::size_t k = i; k < level.size() && k < i + kFanout; ++k) {
        node.kids.push_back(level[k]);
        node.count += countOf[level[k]];
        parentOf[level[k]] = node.number;
      }
      countOf[node.number] = node.count;
      up.push_back(node.number);
      nodes.push_back(std::move(node));
    }
    level = std::move(up);
  }
  auto kidsOf = [](const std::vector<int>& kids) {
    std::string text;
    for (int k : kids) text += std::to_string(k) + " 0 R ";
    return text;
  };
  b.Obj(2, "<< /Type /Pages /Kids [" + kidsOf(level) + "] /Count " + std::to_string(pages) +
               " /MediaBox [0 0 612 792] >>");
  for (int n : level) parentOf[n] = 2;
  for (int i = 0; i < pages; ++i) {
    const int number = 3 + i;
    std::string box = i % 7 == 3 ? " /MediaBox [0 0 " + std::to_string(100 + i % 500) + " 400]" : "";
    b.Obj(number, "<< /Type /Page /Parent " + std::to_string(parentOf[number]) + " 0 R" + box + " >>");
  }
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const Node& node = nodes[k];
    std::string box = k % 3 == 1 ? " /MediaBox [0 0 " + std::to_string(200 + k % 300) + " 300]" : "";
    b.Obj(node.number, "<< /Type /Pages /Parent " + std::to_string(parentOf[node.number]) + " 0 R /Kids [" +
                           kidsOf(node.kids) + "] /Count " + std::to_string(node.count) + box + " >>");
  }
  b.Table("/Size " + std::to_string(next) + " /Root 1 0 R");
  return b.data;
}

}  // namespace pdfio_test
