/*
 * Builds mark records in a pending line buffer and writes each finished line to the output with CR
 * LF. Pieces are appended in record order, and value-list pieces may first flush the buffer to
 * start a new line. End must be called last, or the final line never reaches the output. The read
 * helpers check a record's version, the range of its numbers and the written length of its texts,
 * each failing at the reader's line.
 */
#include "tessel/imposition/MarkRecord.h"

#include "common/Numbers.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"

namespace tessel {

std::string EscapedRecordText(std::string_view text) {
  const std::string escaped = EscapeKeywordString(text);
  std::string out;
  out.reserve(escaped.size());
  for (char c : escaped) {
    // Only a CR or LF still present after the keyword escaping is replaced; every other byte is
    // copied unchanged.
    if (c == '\r')
      out += "\\015";
    else if (c == '\n')
      out += "\\012";
    else
      out += c;
  }
  return out;
}

MarkRecordWriter& MarkRecordWriter::Int(std::int64_t value) { return Text(common::FormatInt(value)); }

MarkRecordWriter& MarkRecordWriter::Fixed(double value) { return Text(common::FormatFixed(value, 2)); }

MarkRecordWriter& MarkRecordWriter::Escaped(std::string_view text) {
  line_ += '(';
  line_ += EscapedRecordText(text);
  line_ += ')';
  return *this;
}

MarkRecordWriter& MarkRecordWriter::ListPiece(std::string_view piece) {
  // A piece never moves off an empty line, so a piece longer than the limit still stands alone on
  // its line rather than leaving an empty one. A 90-byte line and a 15-byte piece flush whenever
  // kMaxLine is below 105.
  if (!line_.empty() && line_.size() + piece.size() > CKeywordReader::kMaxLine) {
    WriteKeywordText(out_, line_, true);
    line_.clear();
  }
  return Text(piece);
}

void MarkRecordWriter::End() {
  WriteKeywordText(out_, line_, true);
  line_.clear();
}

void ReadRecordVersion(CKeywordReader& reader) {
  if (reader.ReadInt() != 1) reader.Fail();
}

double ReadRecordNumber(CKeywordReader& reader) {
  const double value = reader.ReadNumber();
  // The condition is written negated so that NaN, for which both comparisons are false, is refused
  // as well.
  if (!(value >= -kMaxRecordNumber && value <= kMaxRecordNumber)) reader.Fail();
  return value;
}

std::string ReadRecordText(CKeywordReader& reader, std::size_t limit) {
  std::string text = reader.ReadText();
  // The limit applies to the escaped form, so a CR counts as the four bytes of "\015".
  if (EscapedRecordText(text).size() > limit) reader.Fail();
  return text;
}

}  // namespace tessel
