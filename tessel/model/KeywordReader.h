// Reading our own keyword text files (layout documents, templates, mark
// sets, and the one-line texts stored inside PDFs and documents): lines of
// blank-separated tokens, each a keyword, a number or a string.
//
// The line reader accepts CR, LF and CR LF breaks, skips empty lines while
// still counting them, and keeps at most 9,999 bytes of a line (the rest of
// an over-long line is dropped). The line counter is always the number of
// the line the reader has reached, and syntax errors carry it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessel {

// A token of the wrong kind, or the end of input where a token was needed.
// The format's reader turns the line into its own message; `detail` says
// what was wrong when more than the line is known (a limit reached).
class KeywordSyntaxError : public std::runtime_error {
public:
  explicit KeywordSyntaxError(int line, std::string detail = {});
  int line;
  std::string detail;
};

class CKeywordReader {
public:
  enum TokenKind { kEnd = 0, kString = 1, kKeyword = 2, kNumber = 3 };

  // The most bytes of one line that are kept.
  static constexpr std::size_t kMaxLine = 9999;

  CKeywordReader() = default;
  CKeywordReader(const CKeywordReader&) = delete;
  CKeywordReader& operator=(const CKeywordReader&) = delete;

  // Reads an open file from its current position. The reader does not own
  // the file; read errors throw std::system_error.
  void OpenFile(std::FILE* file);
  // Reads bytes held in memory exactly as a file with that content. The
  // bytes must outlive the reader.
  void OpenBuffer(std::string_view bytes);
  // Reads the tokens of one text (a one-line record); there is no next line.
  void OpenString(std::string_view text);

  // The next byte of the source (0..255), or -1 at its end.
  int ReadChar();
  // The next non-empty line into `out`; false at the end of input.
  bool ReadLine(std::string& out);
  // With `refuse` set, a line longer than kMaxLine is a syntax error at
  // that line instead of being cut: for formats whose writer never writes
  // such a line, a cut one can only be damage, and reading what was left
  // of it would take the wrong values.
  void RefuseLongLines(bool refuse) { refuseLong_ = refuse; }
  // The next ReadLine hands back the line already in its buffer.
  void HoldLine() { held_ = true; }

  // The next token's kind; a string's or keyword's bytes go to `text`, a
  // number's value to `number`. A token that starts like a number ("-" or a
  // digit) but has no numeric prefix, such as "-x", is the number 0.0 and
  // leaves the cursor where it was: the next read sees it again. Callers
  // that loop on tokens must treat EmptyNumber() as a syntax error.
  TokenKind NextToken(std::string& text, double& number);
  // Puts the last token back (one level).
  void UngetToken();
  // True when the last number token had no numeric prefix.
  bool EmptyNumber() const { return emptyNumber_; }

  // One token of the given kind, else KeywordSyntaxError with the line.
  // ReadNumber also refuses a number token without numeric prefix, so that
  // a damaged number can never make a format reader loop on the same token.
  double ReadNumber();
  // An integer field of a record: a number token truncated toward zero. A
  // value no int can hold (or not finite) is a syntax error at its line, so
  // that every record reader refuses damaged integers the same way.
  int ReadInt();
  // A position, length or size in millimetres of a layout document or a
  // template: finite and no further than kMaxLength from 0, else a syntax
  // error at its line. Nothing further can be printed (the sheet writer
  // holds 100 m), and such a value only leaves a page nobody can find.
  static constexpr double kMaxLength = 100000;
  double ReadLength();
  std::string ReadString();
  std::string ReadKeyword();
  // A string token as text: a parenthesised string is unescaped, a quoted
  // one taken as it stands (the pair of QuoteKeywordText).
  std::string ReadText();
  // The rest of the current line from the cursor, white space included.
  std::string ReadRestOfLine();
  void SkipSpace();

  int LineNumber() const { return line_; }
  [[noreturn]] void Fail() const { throw KeywordSyntaxError(line_); }
  [[noreturn]] void Fail(std::string detail) const { throw KeywordSyntaxError(line_, std::move(detail)); }

private:
  enum class Source { kNone, kFile, kBuffer, kString };
  void Reset(Source source);
  int ReadFileChar();

  Source source_ = Source::kNone;
  std::FILE* file_ = nullptr;
  std::string_view buffer_;
  std::size_t bufferPos_ = 0;
  int putBack_ = -1;

  std::string text_;  // the current line
  std::size_t cursor_ = 0;
  std::size_t tokenStart_ = kNoToken;
  bool held_ = false;
  bool emptyNumber_ = false;
  bool parenString_ = false;
  bool refuseLong_ = false;
  int pendingBreaks_ = 0;
  int line_ = 0;

  static constexpr std::size_t kNoToken = static_cast<std::size_t>(-1);
};

}  // namespace tessel
