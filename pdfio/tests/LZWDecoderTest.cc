#include "pdfio/LZWDecoder.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "pdfio/tests/FilterTestSupport.h"

using namespace filter_test;

namespace {

// Packs codes most significant bit first, all of the given width.
Bytes Pack(std::initializer_list<int> codes, int width = 9) {
  Bytes out;
  uint32_t acc = 0;
  int bits = 0;
  for (int code : codes) {
    acc = acc << width | uint32_t(code);
    for (bits += width; bits >= 8; bits -= 8) out.push_back(uint8_t(acc >> (bits - 8)));
  }
  if (bits) out.push_back(uint8_t(acc << (8 - bits)));
  return out;
}

}  // namespace

TEST(LZWDecoder, CodeSequences) {
  const struct { Bytes encoded; std::string text; } cases[] = {
      // The example of the PDF format's own description.
      {{0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}, "-----A---B"},
      // Two clears in a row, then a byte; a clear in the middle restarts the table.
      {Pack({256, 256, 'A', 'B', 258, 256, 'C', 257}), "ABABC"},
      // A code used as it is being defined.
      {Pack({'A', 258, 257}), "AAA"},
      {Pack({256, 'x', 258, 259, 257}), "xxxxxx"},
      // A code beyond the next free one, or a non-byte after a clear, ends the data.
      {Pack({'A', 'B', 300, 'C'}), "AB"},
      {Pack({256, 258, 'A'}), ""},
      // The end of the input ends the data too.
      {Pack({'O', 'K'}), "OK"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(DecodeWith<PDFIO::LZWDecoder>(c.encoded, 256, 4096)), c.text);
    EXPECT_EQ(Text(DecodeWith<PDFIO::LZWDecoder>(c.encoded, 1, 1)), c.text);
  }
}

TEST(LZWDecoder, DecodesGhostscriptLzwEncodeWithBothEarlyChanges) {
  if (!HaveTool("gs", "ghostscript")) return;
  // Long enough for 12-bit codes and a full table, which the encoder clears.
  const Bytes data = Sample(300000, 3);
  const auto in_path = platform::MakeTempFile("lzw", ".raw");
  WriteFile(in_path, data);
  for (int early : {1, 0}) {
    const auto out_path = platform::MakeTempFile("lzw", ".lzw");
    ASSERT_TRUE(RunCommand("gs -q -dNODISPLAY -dBATCH -dNOSAFER -c '/o (" + out_path.string() + ") (w) file << /EarlyChange " +
                    std::to_string(early) + " >> /LZWEncode filter def /i (" + in_path.string() +
                    ") (r) file def { i 65536 string readstring exch o exch writestring not {exit} if } loop "
                    "o closefile'"));
    const Bytes encoded = ReadFile(out_path);
    EXPECT_EQ(DecodeWith<PDFIO::LZWDecoder>(encoded, 256, 4096, early), data) << "EarlyChange " << early;
    EXPECT_EQ(DecodeWith<PDFIO::LZWDecoder>(encoded, 4096, 7, early), data) << "EarlyChange " << early;
    // Read with the other setting, the width changes one code off and the
    // data goes wrong from there.
    EXPECT_NE(DecodeWith<PDFIO::LZWDecoder>(encoded, 4096, 4096, 1 - early), data);
  }
}
