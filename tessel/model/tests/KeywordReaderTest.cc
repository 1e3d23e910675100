/*
 * Checks CKeywordReader, which splits text from memory or from a file into keywords, numbers and
 * strings, with line numbers. Tokens drives NextToken to the end and renders each token with its
 * line. Every parameterised case runs through both OpenBuffer and OpenFile, so the two sources
 * must agree. Further tests cover the line length cap, holding and ungetting, typed reads that
 * throw KeywordSyntaxError with a line, integer range checks, unescaping in ReadText, and read
 * failures from a file.
 */
#include "tessel/model/KeywordReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/Numbers.h"

namespace tessel {
namespace {

// Every token as "kind:text@line" (numbers in shortest form), up to the end.
std::string Tokens(CKeywordReader& r) {
  std::string out;
  std::string text;
  double number = 0;
  // The guard stops a reader that never reaches kEnd after 100 tokens.
  for (int guard = 0; guard < 100; ++guard) {
    auto kind = r.NextToken(text, number);
    if (!out.empty()) out += ' ';
    // The line is read after NextToken, so it is the line of that token, or of the end.
    const std::string at = "@" + std::to_string(r.LineNumber());
    switch (kind) {
      case CKeywordReader::kEnd: return out + "E" + at;
      case CKeywordReader::kString: out += "S:" + text + at; break;
      case CKeywordReader::kKeyword: out += "K:" + text + at; break;
      case CKeywordReader::kNumber:
        // Infinities are spelt inf and -inf here, so the expected strings stay fixed.
        out += "N:" + (std::isinf(number) ? std::string(number < 0 ? "-inf" : "inf") : common::FormatShortest(number)) + at;
        break;
    }
    // A number token that consumed nothing would repeat forever, so the walk stops there.
    if (r.EmptyNumber()) return out + " (stuck)";
  }
  return out + " (endless)";
}

std::string TokensOfBuffer(const std::string& bytes) {
  CKeywordReader r;
  r.OpenBuffer(bytes);
  return Tokens(r);
}

std::string TokensOfFile(const std::string& bytes) {
  // The bytes go through a temporary file, which is rewound so that reading starts at its
  // beginning.
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  CKeywordReader r;
  r.OpenFile(f);
  std::string out = Tokens(r);
  std::fclose(f);
  return out;
}

struct TokenCase {
  const char* name;
  std::string input;
  const char* tokens;
};

// Makes gtest print the case name instead of its raw bytes.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class KeywordTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(KeywordTokens, FromBufferAndFile) {
  EXPECT_EQ(TokensOfBuffer(GetParam().input), GetParam().tokens);
  EXPECT_EQ(TokensOfFile(GetParam().input), GetParam().tokens);
}

// CR LF counts as one break and a lone CR as one; blank lines are skipped but counted, and the end
// reports the last line, 1 for empty input. Parenthesised strings end at an unescaped close or at
// the line end and keep their escapes raw. Quoted strings have no escapes. A number takes its
// numeric prefix; +5 and .5 are keywords. -x gives 0 without moving, and NUL ends the line. Test
// names come from the case names.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordTokens,
    testing::Values(
        TokenCase{"CrLfEmptyAndUnterminatedLast", "A 1\r\n\r\nB 2", "K:A@1 N:1@1 K:B@3 N:2@3 E@3"},
        TokenCase{"TwoLeadingEmptyLines", "\r\n\r\nX", "K:X@3 E@3"},
        TokenCase{"LeadingLfRun", "\n\n\nX\n", "K:X@4 E@5"},
        TokenCase{"LfRunCountsEach", "A\n\n\nB", "K:A@1 K:B@4 E@4"},
        // Only bytes equal to the line's own break count in a run.
        TokenCase{"MixedRunCountsOwnBreakOnly", "A\r\n\n\nB", "K:A@1 K:B@2 E@2"},
        TokenCase{"CrOnly", "A\rB\r\rC", "K:A@1 K:B@2 K:C@4 E@4"},
        TokenCase{"EscapedParenInString", "(a\\)b) next", "S:a\\)b@1 K:next@1 E@1"},
        TokenCase{"DoubleBackslashEndsString", "(a\\\\) next", "S:a\\\\@1 K:next@1 E@1"},
        TokenCase{"UnterminatedParenEndsAtLineEnd", "(open string\nnext", "S:open string@1 K:next@2 E@2"},
        TokenCase{"QuotedHasNoEscapes", "\"a\\\" b", "S:a\\@1 K:b@1 E@1"},
        TokenCase{"UnterminatedQuote", "\"abc\nx", "S:abc@1 K:x@2 E@2"},
        TokenCase{"NumberThenKeyword", "-5.25e1x", "N:-52.5@1 K:x@1 E@1"},
        TokenCase{"ExponentNeedsDigits", "2e x", "N:2@1 K:e@1 K:x@1 E@1"},
        TokenCase{"PlusAndPointAreKeywords", "+5 .5", "K:+5@1 K:.5@1 E@1"},
        TokenCase{"EmptyNumberDoesNotMove", "-x", "N:0@1 (stuck)"},
        TokenCase{"HugeNumbersLikeTheCLibrary", "1e400 -1e400 1e-400", "N:inf@1 N:-inf@1 N:0@1 E@1"},
        TokenCase{"TabStaysInKeyword", "Key\tValue Next", "K:Key\tValue@1 K:Next@1 E@1"},
        TokenCase{"QuoteAfterFirstByteIsKeyword", "a(b\"c d", "K:a(b\"c@1 K:d@1 E@1"},
        TokenCase{"ByteFFIsOrdinary", "a\xff" "b c\n\xff", "K:a\xff" "b@1 K:c@1 K:\xff@2 E@2"},
        TokenCase{"NulEndsTheLine", std::string("ab\0cd ef\ng", 10), "K:ab@1 K:g@2 E@2"},
        TokenCase{"EmptyInput", "", "E@1"},
        TokenCase{"OnlyBreaks", "\n\n", "E@3"}),
    [](const testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

TEST(KeywordReader, LongLinesAreCutAt9999Bytes) {
  std::string input(12000, 'a');
  input += "\nB";
  CKeywordReader r;
  r.OpenBuffer(input);
  std::string line;
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line.size(), CKeywordReader::kMaxLine);
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line, "B");
  EXPECT_EQ(r.LineNumber(), 2);
  EXPECT_FALSE(r.ReadLine(line));
}

// For formats whose writer never writes such a line, a cut line is a
// fault at its own line, from memory and from a file alike; a line of
// exactly the kept length is not cut.
TEST(KeywordReader, RefusedLongLinesAreSyntaxErrorsAtTheirLine) {
  const std::string input = "A 1\r\n" + std::string(CKeywordReader::kMaxLine, 'k') + "\r\nB " +
                            std::string(CKeywordReader::kMaxLine, 'b') + "\r\nC\r\n";
  for (bool file : {false, true}) {
    SCOPED_TRACE(file ? "file" : "buffer");
    std::FILE* f = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), f);
    std::rewind(f);
    CKeywordReader r;
    r.RefuseLongLines(true);
    // The same reader is opened on the file or on the buffer, so both sources meet the same
    // checks.
    file ? r.OpenFile(f) : r.OpenBuffer(input);
    EXPECT_EQ(r.ReadKeyword(), "A");
    EXPECT_EQ(r.ReadInt(), 1);
    EXPECT_EQ(r.ReadKeyword().size(), CKeywordReader::kMaxLine);
    try {
      // Reaching the cut third line throws instead of returning a keyword.
      r.ReadKeyword();
      ADD_FAILURE() << "the cut line was read";
    } catch (const KeywordSyntaxError& e) {
      EXPECT_EQ(e.line, 3);
    }
    std::fclose(f);
  }
}

TEST(KeywordReader, HoldLineReturnsTheSameLine) {
  CKeywordReader r;
  r.OpenBuffer("one\ntwo\n");
  std::string line;
  ASSERT_TRUE(r.ReadLine(line));
  // HoldLine makes the next ReadLine return the same line again without advancing the line number.
  r.HoldLine();
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line, "one");
  EXPECT_EQ(r.LineNumber(), 1);
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line, "two");
}

TEST(KeywordReader, TypedReadsThrowTheLine) {
  CKeywordReader r;
  r.OpenBuffer("Name\n\n12\n");
  EXPECT_EQ(r.ReadKeyword(), "Name");
  try {
    r.ReadKeyword();
    FAIL() << "no error";
  } catch (const KeywordSyntaxError& e) {
    EXPECT_EQ(e.line, 3);
  }
  // At the end of input the error names the last line reached.
  EXPECT_THROW(r.ReadString(), KeywordSyntaxError);

  // A number with no numeric prefix is refused rather than read forever.
  CKeywordReader n;
  n.OpenString("-x 4");
  EXPECT_THROW(n.ReadNumber(), KeywordSyntaxError);
}

// Every record reader takes its integers through ReadInt: truncation toward
// zero, and a value no int holds is an error at its own line.
TEST(KeywordReader, IntegerFields) {
  // -2147483648.5 truncates to the smallest int. One step past either end, 1e300, a word and a
  // parenthesised string all fail.
  const struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"7", true, 7},
      {"-7.9", true, -7},  // toward zero, not down
      {"7.9", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648.5", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"1e300", false, 0},
      {"word", false, 0},
      {"(7)", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CKeywordReader r;
    const std::string file = std::string("Line1\r\n") + c.text + "\r\n";
    r.OpenBuffer(file);
    std::string line;
    ASSERT_TRUE(r.ReadLine(line));
    if (c.ok) {
      EXPECT_EQ(r.ReadInt(), c.value);
      continue;
    }
    try {
      r.ReadInt();
      ADD_FAILURE() << "no error";
    } catch (const KeywordSyntaxError& e) {
      EXPECT_EQ(e.line, 2);
    }
  }
}

TEST(KeywordReader, UngetAndRestOfLine) {
  CKeywordReader r;
  r.OpenString("Screen (Black) 133  rest of\tit");
  std::string text;
  double number = 0;
  EXPECT_EQ(r.NextToken(text, number), CKeywordReader::kKeyword);
  // UngetToken puts the keyword back, so the typed read returns it again.
  r.UngetToken();
  EXPECT_EQ(r.ReadKeyword(), "Screen");
  EXPECT_EQ(r.ReadString(), "Black");
  EXPECT_EQ(r.ReadNumber(), 133);
  // Leading space is skipped, so the rest of the line starts at rest and keeps its inner spaces
  // and the tab.
  r.SkipSpace();
  EXPECT_EQ(r.ReadRestOfLine(), "rest of\tit");
  EXPECT_EQ(r.NextToken(text, number), CKeywordReader::kEnd);
  EXPECT_EQ(r.LineNumber(), 0);  // a single text has no lines to count
}

TEST(KeywordReader, ReadTextUnescapesOnlyParenthesisedStrings) {
  CKeywordReader r;
  r.OpenString("(a\\050b\\\\) \"c\\050\"");
  // In the parenthesised string \050 becomes ( and a doubled backslash becomes one. The quoted
  // string keeps \050 as written.
  EXPECT_EQ(r.ReadText(), "a(b\\");
  EXPECT_EQ(r.ReadText(), "c\\050");
}

TEST(KeywordReader, FileReadErrorIsReported) {
  std::FILE* f = std::fopen(".", "rb");  // a folder: reading fails with EISDIR
  ASSERT_NE(f, nullptr);
  CKeywordReader r;
  r.OpenFile(f);
  std::string line;
  // A failed file read throws std::system_error rather than looking like the end of input.
  EXPECT_THROW(r.ReadLine(line), std::system_error);
  std::fclose(f);
}

}  // namespace
}  // namespace tessel
