// Writing keyword text files, and the string escapes shared by reader and
// writer. A file is composed in memory line by line and saved in one piece
// (platform/AtomicFile.h), so a failed save never leaves half a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessel {

// Every byte through the escape table: printable ASCII (but the parentheses
// and the backslash), tab, LF and CR as they are; "\b", "\f", "\050", "\051",
// a doubled backslash, and three octal digits for every other byte.
std::string EscapeKeywordString(std::string_view text);

// The reverse. Only the table's own sequences are recognised ("\101" and
// "\n" stay as they are); "\000" ends the result. With `lineBreaks` the
// octal forms of CR and LF ("\015", "\012") are taken back too: the table
// writes those bytes raw, which a one-line token cannot hold, so
// QuoteKeywordText writes them in octal.
std::string UnescapeKeywordString(std::string_view text, bool lineBreaks = false);

// A text as a string token that reads back unchanged through
// CKeywordReader::ReadText: in double quotes, as the formats have always
// written it, unless the text holds a double quote or a line break, which a
// quoted token cannot carry; then in parentheses with escapes.
std::string QuoteKeywordText(std::string_view text);

// A text as a string token for formats that read their strings raw (no
// unescaping): in double quotes, or in parentheses when the text holds a
// double quote. Throws std::invalid_argument (naming `what`) for a text no
// raw token can carry: a line break, or a double quote together with a
// closing parenthesis or a backslash.
std::string RawKeywordToken(std::string_view text, std::string_view what);

// Appends text, and CR LF when newline is set.
void WriteKeywordText(std::string& out, std::string_view text, bool newline);

// A line under construction; numbers go through the locale-independent
// formatter. Nothing is added between the pieces: blanks are the format's.
class KeywordLine {
public:
  KeywordLine& Text(std::string_view text) {
    line_.append(text);
    return *this;
  }
  KeywordLine& Int(std::int64_t value);
  KeywordLine& Fixed(double value, int decimals);
  // A position, length or size in millimetres, as Fixed writes it. One the
  // reader refuses (CKeywordReader::ReadLength: not finite, or further than
  // CKeywordReader::kMaxLength from 0) throws std::length_error, so a save
  // fails, keeping the old file, instead of writing one that never opens.
  KeywordLine& Length(double value, int decimals = 3);
  KeywordLine& Shortest(double value);
  // "(" escaped text ")".
  KeywordLine& Escaped(std::string_view text);
  KeywordLine& Quoted(std::string_view text) { return Text(QuoteKeywordText(text)); }
  const std::string& str() const { return line_; }
  void WriteTo(std::string& out, bool newline = true) const { WriteKeywordText(out, line_, newline); }

private:
  std::string line_;
};

}  // namespace tessel
