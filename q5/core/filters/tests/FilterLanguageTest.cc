// The filters as PostScript programs use them (readstring, writestring,
// closefile, eexec over a program that closes its own file), checked
// against Ghostscript for what the language fixes.
#include <gtest/gtest.h>

#include "q5/core/filters/Eexec.h"
#include "q5/core/filters/tests/FilterTestSupport.h"

namespace q5::testing {
namespace {

using FilterLanguageTest = FilterTest;

std::string eexec_hex(std::string_view plain) {
  std::uint16_t r = EEXEC_KEY;
  std::string out;
  for (char ch : "\x11\x22\x33\x44" + std::string(plain)) {
    auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(ch) ^ (r >> 8));
    r = static_cast<std::uint16_t>((std::uint32_t{c} + r) * 52845u + 22719u);
    out += static_cast<char>(c);
  }
  return hex_of(out);
}

TEST_F(FilterLanguageTest, ProgramsAgreeWithGhostscript) {
  if (!have_ghostscript()) GTEST_FAIL() << "gs is missing (Debian package ghostscript)";
  const std::string programs[] = {
      "(41 42 4>) /ASCIIHexDecode filter 10 string readstring pop",
      "(87cURD]j7BEbo7~>) /ASCII85Decode filter 20 string readstring pop",
      "(z~>) /ASCII85Decode filter 20 string readstring pop length",
      "<FE4100428 0> /RunLengthDecode filter 10 string readstring pop",
      "/s 20 string def s /ASCIIHexEncode filter dup (AB) writestring closefile s 0 5 getinterval",
      "/s 20 string def s /ASCII85Encode filter dup <00000000> writestring closefile s 0 3 getinterval",
      "/s 20 string def s 0 /RunLengthEncode filter dup (AAAB) writestring closefile s 0 5 getinterval {} forall",
      "(abc%%EOFdef) 1 (%%EOF) /SubFileDecode filter 20 string readstring pop",
      "(0123456789AB) 5 () /SubFileDecode filter 20 string readstring pop",
      "(0123456789AB) /ReusableStreamDecode filter dup 20 string readstring pop pop dup resetfile "
      "dup bytesavailable exch 3 string readstring pop",
      "<" + eexec_hex("userdict begin /x 5 def end currentfile closefile ignored") + "> eexec x",
  };
  for (const std::string& p : programs) {
    TearDown();
    SetUp();
    EXPECT_EQ(stack_after(p), ghostscript_stack(p)) << p;
  }
}

TEST_F(FilterLanguageTest, FilterChainsThroughTheFileOperators) {
  // Encode through a chain of two encoders into a string, then read the
  // string back through the matching decoders.
  EXPECT_EQ(stack_after("/s 200 string def /h s /ASCIIHexEncode filter def /f h /FlateEncode filter def "
                "f (hello hello hello hello) writestring f closefile h closefile "
                "s /ASCIIHexDecode filter /FlateDecode filter 100 string readstring"),
            "(hello hello hello hello) false");
}

}  // namespace
}  // namespace q5::testing
