// Writing and reading the pieces of a mark record (one line of a mark
// list): numbers through the locale-independent formatter, texts in their
// escaped form, and the value lists of line marks, which continue on
// further lines rather than grow past what the keyword reader keeps of a
// line (the reader takes a line end as a blank). Records that fit on one
// line are written exactly as they always were.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessel {

class CKeywordReader;

// A record text in its written form, without the parentheses: the keyword
// file escapes, with line breaks in octal so that the text stays on its
// line.
std::string EscapedRecordText(std::string_view text);

class MarkRecordWriter {
public:
  // Lines go to `out`, each ended with CR LF.
  explicit MarkRecordWriter(std::string& out) : out_(out) {}

  MarkRecordWriter& Text(std::string_view piece) {
    line_.append(piece);
    return *this;
  }
  MarkRecordWriter& Int(std::int64_t value);
  // Two decimals.
  MarkRecordWriter& Fixed(double value);
  // "(" escaped text ")".
  MarkRecordWriter& Escaped(std::string_view text);
  // A piece of a value list: on the current line when it fits within the
  // reader's line limit, else at the start of a new line.
  MarkRecordWriter& ListPiece(std::string_view piece);
  // Ends the record's last line.
  void End();

private:
  std::string& out_;
  std::string line_;
};

// Reads a record version and throws a syntax error at the reader's line
// unless its integer part is 1. A reader that takes a second version gains
// the highest one it takes: see "a field to a saved format" in docs/DEVELOPING.md.
void ReadRecordVersion(CKeywordReader& reader);
// Reads a length, offset or size of a record: a number no further from 0
// than kMaxRecordNumber, else a syntax error at the reader's line (an
// infinity would be written back as a word no reader takes, and lengths
// beyond any press sheet only overflow the geometry).
inline constexpr double kMaxRecordNumber = 1e9;
double ReadRecordNumber(CKeywordReader& reader);
// Reads a record text (escaped in parentheses, or quoted) and refuses, at
// the reader's line, one whose written form is longer than `limit` bytes.
std::string ReadRecordText(CKeywordReader& reader, std::size_t limit);

}  // namespace tessel
