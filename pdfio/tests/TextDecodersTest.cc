/*
 * Checks the run-length, ASCII85 and ASCIIHex decoders, both against hand-built inputs and against
 * the output of Ghostscript's RunLengthEncode and Python's base64.a85encode. Most inputs are
 * decoded twice through DecodeWith with different argument pairs, and both runs must give the same
 * bytes. Error cases go through DecodeError first, and only inputs that decode without error are
 * then compared. A test whose external tool is missing returns early and passes.
 */
#include "pdfio/ASCIIDecoders.h"
#include "pdfio/RunLengthDecoder.h"

#include <gtest/gtest.h>

#include "pdfio/Error.h"
#include "pdfio/tests/FilterTestSupport.h"

using namespace filter_test;

TEST(RunLengthDecoder, RunsLiteralsAndEnd) {
  // A length byte L below 128 copies the next L+1 bytes, L above 128 repeats the next byte 257-L
  // times, and 128 ends the data. In the first case, 2 copies "abc", 255 gives "xx" and 128 drops
  // "junk". In the second, 129 gives 128 dashes and 0 copies "!".
  const struct { Bytes encoded; std::string text; } cases[] = {
      {{2, 'a', 'b', 'c', 255, 'x', 128, 'j', 'u', 'n', 'k'}, "abcxx"},
      {{129, '-', 0, '!'}, std::string(128, '-') + "!"},
      {{4, 'a', 'b'}, "ab"},  // the input stops inside a literal run
      {{200}, ""},            // ... or before the byte of a repeat
      {{}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(DecodeWith<PDFIO::RunLengthDecoder>(c.encoded, 256, 4096)), c.text);
    // The same cases with 1 and 1, so the text must not depend on those two arguments.
    EXPECT_EQ(Text(DecodeWith<PDFIO::RunLengthDecoder>(c.encoded, 1, 1)), c.text);
  }
}

TEST(RunLengthDecoder, DecodesGhostscriptRunLengthEncode) {
  // HaveTool is false when the program is missing, and the test then ends early and passes.
  if (!HaveTool("gs", "ghostscript")) return;
  Bytes data = Sample(20000, 5);
  data.insert(data.end(), 1000, 'z');  // long runs as well as literals
  const auto in_path = platform::MakeTempFile("rle", ".raw");
  const auto out_path = platform::MakeTempFile("rle", ".rle");
  WriteFile(in_path, data);
  // The PostScript wraps the output file in a RunLengthEncode filter and copies the input through
  // it in 65536-byte strings until readstring reports the end. It then closes the filter so its
  // end-of-data byte is written.
  ASSERT_TRUE(RunCommand("gs -q -dNODISPLAY -dBATCH -dNOSAFER -c '/o (" + out_path.string() +
                  ") (w) file 0 /RunLengthEncode filter def /i (" + in_path.string() +
                  ") (r) file def { i 65536 string readstring exch o exch writestring not {exit} if } loop "
                  "o closefile'"));
  EXPECT_EQ(DecodeWith<PDFIO::RunLengthDecoder>(ReadFile(out_path), 256, 4096), data);
}

TEST(ASCII85Decoder, DecodesPythonA85Encode) {
  if (!HaveTool("python3", "python3")) return;
  const auto script = platform::MakeTempFile("a85", ".py");
  const auto dir = platform::MakeTempFile("a85", ".dir");
  // The script writes prefixes of one 1012-byte buffer (1000 patterned bytes, eight zero bytes,
  // then "tail"). n from 0 to 9 hits each remainder modulo 4 at least twice, and 1012 is the whole
  // buffer wrapped at 60 columns. adobe=False omits the "<~" opener, so the script appends "~>"
  // itself.
  std::ofstream(script) << R"(import base64, sys
data = bytes((i * 37 + i // 7) % 256 for i in range(1000)) + bytes(8) + b'tail'
for n in list(range(0, 10)) + [1012]:
    open(sys.argv[1] + '.%d.raw' % n, 'wb').write(data[:n])
    open(sys.argv[1] + '.%d.a85' % n, 'wb').write(base64.a85encode(data[:n], wrapcol=60, adobe=False) + b'~>')
)";
  ASSERT_TRUE(RunCommand("python3 '" + script.string() + "' '" + dir.string() + "'"));
  for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1012}) {
    // The temporary path is only a prefix: the files sit beside it as dir.N.raw and dir.N.a85.
    const std::string base = dir.string() + "." + std::to_string(n);
    const Bytes encoded = ReadFile(base + ".a85");
    EXPECT_EQ(DecodeWith<PDFIO::ASCII85Decoder>(encoded, 256, 4096), ReadFile(base + ".raw")) << n;
    EXPECT_EQ(DecodeWith<PDFIO::ASCII85Decoder>(encoded, 1, 3), ReadFile(base + ".raw")) << n;
  }
}

TEST(ASCII85Decoder, GroupsSpacesAndErrors) {
  // "z!!" gives four zero bytes plus one from the two-character final group. A single character
  // left after a full group is refused. "uuuuu" is 85^5 - 1 = 4437053124, above 4294967295. White
  // space is skipped, even between "~" and ">".
  const struct { std::string text, decoded; int error; } cases[] = {
      {"87cURD]i,\"Ebo80~>", "Hello World!", 0},
      {"87cU RD]\ni,\"E\tbo80", "Hello World!", 0},  // white space, and no end marker
      {"z!!~>", std::string(5, '\0'), 0},
      {"9jqo^~ >", "Man ", 0},
      {"!!z!!!~>", "", PDFIO_ERR_IO},  // "z" inside a group
      {"9jqo^B~>", "", PDFIO_ERR_IO},  // one character left over
      {"9jqo^~x", "", PDFIO_ERR_IO},   // "~" not followed by ">"
      {"9jqo^v~>", "", PDFIO_ERR_IO},  // outside the alphabet
      {"uuuuu~>", "", PDFIO_ERR_IO},   // above 32 bits
  };
  for (const auto& c : cases) {
    const Bytes encoded = ToBytes(c.text);
    EXPECT_EQ(DecodeError<PDFIO::ASCII85Decoder>(encoded), c.error) << c.text;
    if (!c.error) {
      EXPECT_EQ(Text(DecodeWith<PDFIO::ASCII85Decoder>(encoded, 256, 4096)), c.decoded) << c.text;
    }
  }
}

TEST(ASCIIHexDecoder, DigitsSpacesOddEndAndErrors) {
  // Hex digit pairs of either case become bytes, white space is skipped and ">" ends the data,
  // dropping the rest. "414" gives 0x41 and then 0x40 for the odd 4.
  const struct { const char* text; const char* decoded; int error; } cases[] = {
      {"48 65 6C6c\n6F>ignored", "Hello", 0},
      {"414", "A@", 0},  // an odd last digit counts as followed by 0
      {"41 4>", "A@", 0},
      {"", "", 0},
      {"41g2>", nullptr, PDFIO_ERR_IO},
  };
  for (const auto& c : cases) {
    const Bytes encoded = ToBytes(c.text);
    EXPECT_EQ(DecodeError<PDFIO::ASCIIHexDecoder>(encoded), c.error) << c.text;
    if (!c.error) {
      EXPECT_EQ(Text(DecodeWith<PDFIO::ASCIIHexDecoder>(encoded, 256, 4096)), c.decoded) << c.text;
      EXPECT_EQ(Text(DecodeWith<PDFIO::ASCIIHexDecoder>(encoded, 1, 1)), c.decoded) << c.text;
    }
  }
}
