/*
 * Turns texts into keyword string tokens and back, and builds lines whose numbers go through the
 * common formatters. One escape table, built on first use, drives both EscapeKeywordString and
 * UnescapeKeywordString, so unescaping accepts exactly the sequences escaping writes.
 * QuoteKeywordText is the writing side of CKeywordReader::ReadText, and RawKeywordToken serves
 * formats that read strings unescaped. KeywordLine::Length applies the same bounds as
 * CKeywordReader::ReadLength.
 */
#include "tessel/model/KeywordWriter.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include "common/Numbers.h"
#include "tessel/model/KeywordReader.h"

namespace tessel {
namespace {

// Maps each byte value to the text that stands for it inside a parenthesised token.
struct EscapeTable {
  std::array<std::string, 256> text;
  EscapeTable() {
    for (int b = 0; b < 256; ++b) {
      std::string& t = text[b];
      if (b == '(' ) t = "\\050";
      else if (b == ')') t = "\\051";
      else if (b == '\\') t = "\\\\";
      else if (b == 8) t = "\\b";
      else if (b == 12) t = "\\f";
      else if ((b >= 32 && b <= 126) || b == 9 || b == 10 || b == 13) t = std::string(1, static_cast<char>(b));
      else t = {'\\', static_cast<char>('0' + (b >> 6)), static_cast<char>('0' + ((b >> 3) & 7)),
                static_cast<char>('0' + (b & 7))};
    }
  }
};

// A function-local static, so the table is built once, on the first call.
const EscapeTable& Table() {
  static const EscapeTable table;
  return table;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

}  // namespace

std::string EscapeKeywordString(std::string_view text) {
  const auto& table = Table();
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (unsigned char b : text) out += table.text[b];
  return out;
}

std::string UnescapeKeywordString(std::string_view text, bool lineBreaks) {
  const auto& table = Table();
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == '\\' || next == 'b' || next == 'f') {
        out.push_back(next == '\\' ? '\\' : next == 'b' ? '\b' : '\f');
        i += 2;
        continue;
      }
      // A first digit of at most 3 keeps the value within a byte: "\377" is 3*64 + 7*8 + 7 = 255.
      if (i + 3 < text.size() && IsOctal(next) && IsOctal(text[i + 2]) && IsOctal(text[i + 3]) && next <= '3') {
        const int b = (next - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
        // Only what the table itself writes in octal is taken back.
        const bool lineBreak = lineBreaks && (b == '\r' || b == '\n');
        // "\101" stays as written, because the table writes that byte raw rather than in octal.
        if (lineBreak || table.text[b] == text.substr(i, 4)) {
          // The table writes byte 0 as "\000"; it ends the result, and the rest of the text is
          // dropped.
          if (b == 0) break;
          out.push_back(static_cast<char>(b));
          i += 4;
          continue;
        }
      }
    }
    // Any other byte, a lone backslash included, is copied unchanged.
    out.push_back(text[i++]);
  }
  return out;
}

std::string QuoteKeywordText(std::string_view text) {
  if (text.find_first_of("\"\r\n") == std::string_view::npos) {
    std::string out;
    out.reserve(text.size() + 2);
    out.append(1, '"').append(text).append(1, '"');
    return out;
  }
  std::string out = "(";
  const auto& table = Table();
  for (unsigned char b : text) {
    // CR and LF go in octal so that the token stays on one line; ReadText takes them back by
    // unescaping with line breaks enabled.
    if (b == '\r') out += "\\015";
    else if (b == '\n') out += "\\012";
    else out += table.text[b];
  }
  return out + ")";
}

std::string RawKeywordToken(std::string_view text, std::string_view what) {
  if (text.find_first_of("\r\n") == std::string_view::npos) {
    if (text.find('"') == std::string_view::npos) return "\"" + std::string(text) + "\"";
    // The reader ends a parenthesised token at its first ")" and lets a backslash protect the byte
    // after it, so a raw text can hold neither.
    if (text.find_first_of(")\\") == std::string_view::npos) return "(" + std::string(text) + ")";
  }
  throw std::invalid_argument("the " + std::string(what) + " \"" + std::string(text) + "\" cannot be written");
}

void WriteKeywordText(std::string& out, std::string_view text, bool newline) {
  out.append(text);
  if (newline) out.append("\r\n");
}

KeywordLine& KeywordLine::Int(std::int64_t value) { return Text(common::FormatInt(value)); }
KeywordLine& KeywordLine::Fixed(double value, int decimals) { return Text(common::FormatFixed(value, decimals)); }
KeywordLine& KeywordLine::Length(double value, int decimals) {
  // A negated range test, so that NaN fails as well, just as ReadLength refuses it.
  if (!(value >= -CKeywordReader::kMaxLength && value <= CKeywordReader::kMaxLength))
    throw std::length_error(std::isfinite(value) ? "a length of " + common::FormatShortest(value) +
                                                       " mm lies beyond the 100 m a file can hold"
                                                 : std::string("a length is not a finite number"));
  return Fixed(value, decimals);
}
KeywordLine& KeywordLine::Shortest(double value) { return Text(common::FormatShortest(value)); }
KeywordLine& KeywordLine::Escaped(std::string_view text) { return Text("(" + EscapeKeywordString(text) + ")"); }

}  // namespace tessel
