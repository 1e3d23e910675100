/*
 * Checks the writing side of the keyword format: EscapeKeywordString and UnescapeKeywordString for
 * parenthesised strings, QuoteKeywordText for quoted texts, and KeywordLine for composing one
 * line. CKeywordReader proves that written texts read back.
 */
#include "tessel/model/KeywordWriter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tessel/model/KeywordReader.h"

namespace tessel {
namespace {

TEST(KeywordEscape, Table) {
  EXPECT_EQ(EscapeKeywordString("a(b)c\\"), "a\\050b\\051c\\\\");
  // \b and \f get letter escapes, while tab, newline and CR stay raw. Other control bytes, 0x7f
  // and 0xff become three-digit octal.
  EXPECT_EQ(EscapeKeywordString(std::string("\b\f\t\n\r\x01\x0b\x1f\x7f\xff", 10)),
            "\\b\\f\t\n\r\\001\\013\\037\\177\\377");
  EXPECT_EQ(EscapeKeywordString(std::string(1, '\0')), "\\000");
}

TEST(KeywordEscape, UnescapeKnowsOnlyTheTable) {
  EXPECT_EQ(UnescapeKeywordString("\\101\\n\\"), "\\101\\n\\");
  EXPECT_EQ(UnescapeKeywordString("x\\050\\051\\\\\\b\\f\\377"), "x()\\\b\f\xff");
  // \000 ends the string, so cd is lost.
  EXPECT_EQ(UnescapeKeywordString("ab\\000cd"), "ab");
  // Bytes the table writes raw are not taken back from octal.
  EXPECT_EQ(UnescapeKeywordString("\\012\\011"), "\\012\\011");
  // The second argument turns \012 and \015 back into newline and CR.
  EXPECT_EQ(UnescapeKeywordString("\\012\\015", true), "\n\r");
}

TEST(KeywordEscape, RoundTripsEveryByteStringWithoutNul) {
  std::mt19937 rng(7);
  std::string all;
  // NUL is left out because \000 ends an unescaped string.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(UnescapeKeywordString(EscapeKeywordString(all)), all);
  for (int n = 0; n < 2000; ++n) {
    std::string s(rng() % 24, ' ');
    for (char& c : s) c = static_cast<char>(1 + rng() % 255);
    ASSERT_EQ(UnescapeKeywordString(EscapeKeywordString(s)), s);
  }
}

TEST(KeywordQuote, PlainTextsKeepTheirQuotedForm) {
  EXPECT_EQ(QuoteKeywordText("Layout 1"), "\"Layout 1\"");
  EXPECT_EQ(QuoteKeywordText("C:\\jobs\\a.pdf"), "\"C:\\jobs\\a.pdf\"");
}

TEST(KeywordQuote, EveryTextReadsBack) {
  const std::string texts[] = {"", "plain", "say \"hi\"", "(paren) \\ back", "two\r\nlines\n", "\"", "\xe2\x80\x9cq\xe2\x80\x9d"};
  std::string file;
  // Each text sits between a keyword and a number, so reading must stop exactly at the end of the
  // quoted text.
  for (const auto& t : texts) KeywordLine().Text("Name ").Quoted(t).Text(" 1").WriteTo(file);
  CKeywordReader r;
  r.OpenBuffer(file);
  for (const auto& t : texts) {
    EXPECT_EQ(r.ReadKeyword(), "Name");
    EXPECT_EQ(r.ReadText(), t);
    EXPECT_EQ(r.ReadNumber(), 1);
  }
  std::string rest;
  double n;
  EXPECT_EQ(r.NextToken(rest, n), CKeywordReader::kEnd);
}

TEST(KeywordLine, ComposesWithFixedNumbers) {
  std::string out;
  // -0.0004 at three decimals is written as 0.000 with no sign, and WriteTo ends the line with CR
  // LF.
  KeywordLine().Text("Layout ").Int(1).Text(" ").Fixed(210.125, 3).Text(" ").Fixed(-0.0004, 3).Text(" ").Escaped("a(b")
      .WriteTo(out);
  // false writes End with no line break after it.
  WriteKeywordText(out, "End", false);
  EXPECT_EQ(out, "Layout 1 210.125 0.000 (a\\050b)\r\nEnd");
}

}  // namespace
}  // namespace tessel
