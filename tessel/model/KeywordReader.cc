#include "tessel/model/KeywordReader.h"

#include <cerrno>
#include <cmath>
#include <system_error>
#include <utility>

#include "tessel/model/KeywordWriter.h"
#include "tessel/model/NumberPrefix.h"

namespace tessel {
namespace {

bool IsBreak(int c) { return c == '\r' || c == '\n'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

KeywordSyntaxError::KeywordSyntaxError(int l, std::string text)
    : std::runtime_error("syntax error at line " + std::to_string(l) + (text.empty() ? "" : ": " + text)),
      line(l),
      detail(std::move(text)) {}

void CKeywordReader::Reset(Source source) {
  source_ = source;
  file_ = nullptr;
  buffer_ = {};
  bufferPos_ = 0;
  putBack_ = -1;
  text_.clear();
  cursor_ = 0;
  tokenStart_ = kNoToken;
  held_ = false;
  emptyNumber_ = false;
  parenString_ = false;
  pendingBreaks_ = 1;
  line_ = 0;
}

void CKeywordReader::OpenFile(std::FILE* file) {
  Reset(Source::kFile);
  file_ = file;
}

void CKeywordReader::OpenBuffer(std::string_view bytes) {
  Reset(Source::kBuffer);
  buffer_ = bytes;
}

void CKeywordReader::OpenString(std::string_view text) {
  Reset(Source::kString);
  // A record is one line: what a NUL would end in a C string is not part of it.
  text_.assign(text.substr(0, text.find('\0')));
}

int CKeywordReader::ReadFileChar() {
  int c = getc_unlocked(file_);
  if (c == EOF && std::ferror(file_)) {
    int err = errno ? errno : EIO;
    throw std::system_error(err, std::generic_category(), "reading a keyword file");
  }
  return c == EOF ? -1 : c;
}

int CKeywordReader::ReadChar() {
  if (putBack_ >= 0) return std::exchange(putBack_, -1);
  switch (source_) {
    case Source::kFile: return ReadFileChar();
    case Source::kBuffer:
      return bufferPos_ < buffer_.size() ? static_cast<unsigned char>(buffer_[bufferPos_++]) : -1;
    default: return -1;
  }
}

bool CKeywordReader::ReadLine(std::string& out) {
  if (held_) {
    held_ = false;
    return true;
  }
  line_ += pendingBreaks_;
  pendingBreaks_ = 0;
  if (source_ != Source::kFile && source_ != Source::kBuffer) return false;
  out.clear();

  int c = ReadChar();
  if (IsBreak(c)) {
    // Breaks before the first line: the lines they end count at once.
    const int brk = c;
    while (IsBreak(c)) {
      if (c == brk) ++line_;
      c = ReadChar();
    }
  }

  bool stored = false;
  bool cut = false;
  if (source_ == Source::kBuffer && putBack_ < 0 && c >= 0) {
    // Fast path over memory: find the break and copy what is kept at once.
    const std::size_t start = bufferPos_ - 1;
    std::size_t end = start;
    const char* data = buffer_.data();
    while (end < buffer_.size() && data[end] != '\r' && data[end] != '\n') ++end;
    out.assign(data + start, std::min(end - start, kMaxLine));
    cut = end - start > kMaxLine;
    stored = true;
    bufferPos_ = end;
    c = ReadChar();
  } else {
    while (c >= 0 && !IsBreak(c)) {
      if (out.size() < kMaxLine)
        out.push_back(static_cast<char>(c));
      else
        cut = true;
      stored = true;
      c = ReadChar();
    }
  }
  if (cut && refuseLong_) Fail();

  if (IsBreak(c)) {
    // The run of breaks after the line: only bytes equal to the line's own
    // break count, so CR LF is one line and LF LF LF three.
    const int brk = c;
    pendingBreaks_ = 1;
    c = ReadChar();
    while (IsBreak(c)) {
      if (c == brk) ++pendingBreaks_;
      c = ReadChar();
    }
    if (c >= 0) putBack_ = c;
  }
  if (!stored) return false;
  // The line is a C string to everything that reads it: a NUL ends it.
  if (auto nul = out.find('\0'); nul != std::string::npos) out.resize(nul);
  return true;
}

void CKeywordReader::SkipSpace() {
  while (cursor_ < text_.size() && IsSpace(text_[cursor_])) ++cursor_;
}

CKeywordReader::TokenKind CKeywordReader::NextToken(std::string& text, double& number) {
  emptyNumber_ = false;
  SkipSpace();
  while (cursor_ >= text_.size()) {
    if (source_ == Source::kString || !ReadLine(text_)) {
      tokenStart_ = kNoToken;
      return kEnd;
    }
    cursor_ = 0;
    SkipSpace();
  }
  tokenStart_ = cursor_;
  const std::size_t n = text_.size();
  const char first = text_[cursor_];

  if (first == '(') {
    std::size_t i = cursor_ + 1;
    text.clear();
    while (i < n && text_[i] != ')') {
      // A backslash keeps itself and protects the byte after it.
      if (text_[i] == '\\' && i + 1 < n) text.push_back(text_[i++]);
      text.push_back(text_[i++]);
    }
    cursor_ = i < n ? i + 1 : n;
    parenString_ = true;
    return kString;
  }
  if (first == '"') {
    const std::size_t close = text_.find('"', cursor_ + 1);
    const std::size_t end = close == std::string::npos ? n : close;
    text.assign(text_, cursor_ + 1, end - cursor_ - 1);
    cursor_ = close == std::string::npos ? n : close + 1;
    parenString_ = false;
    return kString;
  }
  if (first == '-' || IsDigit(first)) {
    const std::size_t used = ParseDecimalPrefix(std::string_view(text_).substr(cursor_), number);
    emptyNumber_ = used == 0;
    cursor_ += used;
    return kNumber;
  }
  const std::size_t space = text_.find(' ', cursor_);
  const std::size_t end = space == std::string::npos ? n : space;
  text.assign(text_, cursor_, end - cursor_);
  cursor_ = space == std::string::npos ? n : space + 1;
  return kKeyword;
}

void CKeywordReader::UngetToken() {
  if (tokenStart_ == kNoToken) return;
  cursor_ = tokenStart_;
  tokenStart_ = kNoToken;
}

double CKeywordReader::ReadNumber() {
  std::string text;
  double number = 0;
  if (NextToken(text, number) != kNumber || emptyNumber_) Fail();
  return number;
}

int CKeywordReader::ReadInt() {
  const double value = std::trunc(ReadNumber());
  // The comparisons are false for NaN, which is refused with the rest.
  if (!(value >= -2147483648.0 && value <= 2147483647.0)) Fail();
  return static_cast<int>(value);
}

double CKeywordReader::ReadLength() {
  const double value = ReadNumber();
  // The comparisons are false for NaN, which is refused with the rest.
  if (!(value >= -kMaxLength && value <= kMaxLength)) Fail();
  return value;
}

std::string CKeywordReader::ReadString() {
  std::string text;
  double number = 0;
  if (NextToken(text, number) != kString) Fail();
  return text;
}

std::string CKeywordReader::ReadKeyword() {
  std::string text;
  double number = 0;
  if (NextToken(text, number) != kKeyword) Fail();
  return text;
}

std::string CKeywordReader::ReadText() {
  std::string text = ReadString();
  return parenString_ ? UnescapeKeywordString(text, true) : text;
}

std::string CKeywordReader::ReadRestOfLine() {
  std::string rest = text_.substr(std::min(cursor_, text_.size()));
  cursor_ = text_.size();
  return rest;
}

}  // namespace tessel
