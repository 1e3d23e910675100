// Small PDF files built byte by byte for the reader's tests: objects, classic
// cross-reference tables, uncompressed cross-reference streams and object
// streams, and incremental updates. Offsets are exact unless a test moves
// them on purpose.
#pragma once

#include <cstdint>
#include <map>
#include <string>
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

}  // namespace pdfio_test
