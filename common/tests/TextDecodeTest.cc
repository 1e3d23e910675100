#include "common/TextDecode.h"

#include <gtest/gtest.h>

using common::DecodeText;
using common::IsValidUtf8;

TEST(TextDecode, Utf8Validation) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"plain ascii", true},
      {"\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91", true},  // árvíztűrő
      {"\xF0\x9F\x98\x80", true},                       // U+1F600
      {"\xC0\xAF", false},                              // overlong '/'
      {"\xE0\x80\xAF", false},                          // overlong, three bytes
      {"\xED\xA0\x80", false},                          // surrogate
      {"\xF4\x90\x80\x80", false},                      // above U+10FFFF
      {"\xC3", false},                                  // cut short
      {"\x80", false},                                  // lone continuation
      {"\xE9t\xE9", false},                             // Windows-1252 "été"
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(TextDecode, InvalidUtf8IsReadAsWindows1252) {
  EXPECT_EQ(DecodeText("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");  // UTF-8 kept as it is
  EXPECT_EQ(DecodeText("\xE9t\xE9"), "\xC3\xA9t\xC3\xA9");          // été
  EXPECT_EQ(DecodeText("\x80 \x93x\x94 \x9F"), "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xC5\xB8");
  EXPECT_EQ(DecodeText("\x81\x8D\x8F\x90\x9D"), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
  // One bad byte makes the whole text Windows-1252, so the UTF-8-looking pair is two characters.
  EXPECT_EQ(DecodeText("\xC3\xA9 \xE9"), "\xC3\x83\xC2\xA9 \xC3\xA9");
}
