/*
 * Tests FlateDecoder with zlib's compress2 as the encoder and PredictorDecoder with the flate
 * output chained into it. DecodeWith covers every split of the output room and the input pieces.
 * The flate tests also check that decoding stops at the end of the zlib stream, that truncated or
 * corrupt data raises PDFIO_ERR_IO, and that a wrong Adler-32 after complete data is still
 * accepted. The predictor tests use a Python script as an independent PNG encoder, hand-made PNG
 * Up and TIFF rows, and a table of the errors raised by PredictorParams::Make.
 */
#include "pdfio/FlateDecoder.h"
#include "pdfio/PredictorDecoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "pdfio/Error.h"
#include "pdfio/tests/FilterTestSupport.h"

using namespace filter_test;

namespace {

// compressBound gives the worst-case output size, compress2 lowers `size` to the bytes actually
// written, and the resize trims the rest.
Bytes Deflate(const Bytes& data, int level = 9) {
  uLongf size = compressBound(uLong(data.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), uLong(data.size()), level), Z_OK);
  out.resize(size);
  return out;
}

// Flate output through a predictor, the way a filter chain reads it.
Bytes Unpredict(const Bytes& deflated, const PDFIO::PredictorParams& params, size_t room) {
  // The predictor pulls rows from `rows`, which pulls from the flate decoder, which reads `raw`,
  // so one Decode call can drive all three stages.
  PDFIO::FlateDecoder flate;
  PDFIO::MemoryInput raw(deflated.data(), deflated.size());
  PDFIO::DecoderInput rows(flate, raw, 97);  // odd chunks cross row boundaries
  PDFIO::PredictorDecoder predictor(params);
  Bytes out, chunk(room);
  while (size_t n = predictor.Decode(rows, chunk.data(), room)) out.insert(out.end(), chunk.begin(), chunk.begin() + n);
  return out;
}

}  // namespace

TEST(FlateDecoder, InflatesZlibDataWhateverTheBufferSizes) {
  const Bytes data = Sample(100000);
  const Bytes deflated = Deflate(data);
  // Sizes from 1 byte up make the decoder stop and resume at every possible point of a block and
  // of its own output.
  for (size_t room : {1u, 7u, 256u, 65536u}) {
    for (size_t piece : {1u, 13u, 4096u})
      EXPECT_EQ(DecodeWith<PDFIO::FlateDecoder>(deflated, room, piece), data) << room << "/" << piece;
  }
  // An empty input still compresses to a complete zlib stream, which must decode to nothing
  // without error, unlike the zero-length input that raises an error further down.
  EXPECT_EQ(DecodeWith<PDFIO::FlateDecoder>(Deflate(Bytes()), 256, 4096), Bytes());
}

TEST(FlateDecoder, StopsAtTheEndOfTheZlibStream) {
  const Bytes data = ToBytes("BT /F1 12 Tf 72 712 Td (Hello) Tj ET");
  Bytes encoded = Deflate(data);
  const std::string after = "\r\nendstream\nendobj\n";
  encoded.insert(encoded.end(), after.begin(), after.end());
  PDFIO::FlateDecoder flate;
  PDFIO::MemoryInput in(encoded.data(), encoded.size());
  EXPECT_EQ(PDFIO::DecodeAll(flate, in), data);
  // After decoding, the input cursor must sit just past the 4-byte checksum, so the decoder must
  // not read ahead into the bytes that follow the stream.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(in.Cursor()), in.Available()), after);
}

TEST(FlateDecoder, TruncatedDataGivesTheBytesSoFarThenAnIoError) {
  const Bytes data = Sample(50000);
  Bytes deflated = Deflate(data);
  deflated.resize(deflated.size() / 2);
  PDFIO::FlateDecoder flate;
  PDFIO::MemoryInput in(deflated.data(), deflated.size());
  Bytes out, chunk(1000);
  int error = 0;
  try {
    while (size_t n = flate.Decode(in, chunk.data(), chunk.size())) out.insert(out.end(), chunk.begin(), chunk.begin() + n);
  } catch (PDFIO_ERROR_CODE code) {
    error = code;
  }
  EXPECT_EQ(error, PDFIO_ERR_IO);
  // More than one 1000-byte chunk came out before the error, so the decoder hands over data before
  // it finds the truncation.
  ASSERT_GT(out.size(), 1000u);
  // Whatever came out is a prefix of the original data.
  EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
}

TEST(FlateDecoder, CorruptOrMissingDataRaisesIoError) {
  Bytes bad_header = Deflate(Sample(1000));
  // compress2's first header byte is 0x78, whose low nibble 8 names deflate; 0x79 names method 9,
  // which zlib does not define.
  bad_header[0] = 0x79;
  // Complete data whose checksum is cut off is data cut short.
  Bytes no_checksum = Deflate(Sample(1000));
  // The zlib trailer is the 4-byte Adler-32, so dropping it leaves the deflate data complete and
  // the checksum missing.
  no_checksum.resize(no_checksum.size() - 4);
  for (const Bytes& encoded : {bad_header, no_checksum, Bytes(), ToBytes("endstream")})
    EXPECT_EQ(DecodeError<PDFIO::FlateDecoder>(encoded), PDFIO_ERR_IO);
}

TEST(FlateDecoder, AWrongChecksumAfterCompleteDataIsAccepted) {
  const Bytes data = Sample(1000);
  Bytes encoded = Deflate(data);
  // This flips one bit of the Adler-32 only.
  encoded.back() ^= 1;
  EXPECT_EQ(DecodeWith<PDFIO::FlateDecoder>(encoded, 256, 4096), data);
}

TEST(PredictorDecoder, UndoesPngPredictorsMadeByPythonsZlib) {
  // Rows filtered with each PNG type in turn and compressed by Python, an
  // encoder independent of ours.
  if (!HaveTool("python3", "python3")) return;
  // The script writes `<base>.<bpp>:<rowlen>.raw` and `.z` for each case. Rows cycle through PNG
  // types 0 to 4, and each fifth row starting from row 3 is random.
  const auto script = platform::MakeTempFile("png", ".py");
  const auto base = platform::MakeTempFile("png", "");
  std::ofstream(script) << R"(import sys, zlib, random
random.seed(7)
def paeth(a, b, c):
    p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)
for case in sys.argv[2:]:
    bpp, rowlen = map(int, case.split(':'))
    raw, enc, prev = b'', b'', [0] * rowlen
    for r in range(40):
        row = [random.randrange(256) if r % 5 == 3 else (r * 3 + i // bpp * 5) % 256 for i in range(rowlen)]
        t = r % 5
        out = []
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][t]
            out.append((x - pred) % 256)
        raw += bytes(row); enc += bytes([t] + out); prev = row
    open(sys.argv[1] + '.' + case + '.raw', 'wb').write(raw)
    open(sys.argv[1] + '.' + case + '.z', 'wb').write(zlib.compress(enc))
)";
  // For example {3, 8, 37} gives 3 bytes per pixel and 111-byte rows, and {1, 1, 70} gives 70
  // bits, which round up to 9-byte rows.
  const struct { int colors, bits, columns; } cases[] = {{3, 8, 37}, {1, 4, 15}, {4, 8, 1}, {1, 1, 70}};
  std::string command = "python3 '" + script.string() + "' '" + base.string() + "'";
  auto name = [](const PDFIO::PredictorParams& p) {
    return std::to_string(p.bytes_per_pixel) + ":" + std::to_string(p.row_length);
  };
  // The script gets the bytes per pixel and row length that Make derives, so the encoder and the
  // decoder use the same geometry.
  for (const auto& c : cases) command += " " + name(PDFIO::PredictorParams::Make(12, c.colors, c.bits, c.columns));
  ASSERT_TRUE(RunCommand(command));
  for (const auto& c : cases) {
    const auto params = PDFIO::PredictorParams::Make(12, c.colors, c.bits, c.columns);
    const std::string files = base.string() + "." + name(params);
    const Bytes raw = ReadFile(files + ".raw");
    // The script writes 40 rows per case.
    ASSERT_EQ(raw.size(), size_t(params.row_length) * 40);
    // A room of 5 is smaller than most rows, so rows are handed out in parts.
    for (size_t room : {5u, 256u})
      EXPECT_EQ(Unpredict(ReadFile(files + ".z"), params, room), raw) << c.colors << "x" << c.bits << "x" << c.columns;
  }
}

TEST(PredictorDecoder, PngUpRowsOfFiveBytesAndTiffDifferences) {
  // /Predictor 12 /Columns 4: each encoded row is a type byte and 4 bytes.
  const Bytes up = {2, 1, 2, 3, 4, 2, 1, 1, 1, 1, 2, 0, 0, 0, 250};
  // Row 1 is Up over a zero row, giving 1 2 3 4. Row 2 adds 1 to each byte, giving 2 3 4 5. Row 3
  // adds 0 0 0 250, and 5 + 250 = 255.
  EXPECT_EQ(Unpredict(Deflate(up), PDFIO::PredictorParams::Make(12, 1, 8, 4), 3),
            (Bytes{1, 2, 3, 4, 2, 3, 4, 5, 2, 3, 4, 255}));
  // TIFF: two colours per pixel, each the sum of the differences before it.
  const Bytes tiff = {1, 2, 1, 1, 1, 1, 10, 20, 255, 0, 1, 1};
  // Rows are 3 pixels of 2 bytes. The second row runs (10,20), then (10+255 mod 256, 20+0) =
  // (9,20), then (9+1, 20+1) = (10,21).
  EXPECT_EQ(Unpredict(Deflate(tiff), PDFIO::PredictorParams::Make(2, 2, 8, 3), 256),
            (Bytes{1, 2, 2, 3, 3, 4, 10, 20, 9, 20, 10, 21}));
}

TEST(PredictorDecoder, ShortLastRowEndsTheDataAndBadRowTypeRaises) {
  const Bytes partial = {0, 1, 2, 3, 4, 1, 5, 5};
  // Row 2 is Sub with only 2 of its 4 bytes, and it still yields 5 and 5+5 = 10 before the data
  // ends.
  EXPECT_EQ(Unpredict(Deflate(partial), PDFIO::PredictorParams::Make(10, 1, 8, 4), 256), (Bytes{1, 2, 3, 4, 5, 10}));
  // Row type 5 is outside PNG types 0 to 4. Predictor 15 makes each row carry its own type.
  const Bytes bad_type = {0, 1, 2, 3, 4, 5, 1, 1, 1, 1};
  int error = 0;
  try {
    Unpredict(Deflate(bad_type), PDFIO::PredictorParams::Make(15, 1, 8, 4), 256);
  } catch (PDFIO_ERROR_CODE code) {
    error = code;
  }
  EXPECT_EQ(error, PDFIO_ERR_IO);
}

TEST(PredictorDecoder, ParameterChecks) {
  // The table shows that predictor 1 skips all other checks and that predictors 3 and 16 are out
  // of range. It also shows that a negative column count is a limit error, not a range error, and
  // that TIFF with 4-bit components is invalid.
  const struct { int predictor, colors, bits, columns, error; } cases[] = {
      {1, 0, 99, -5, 0},  // no predictor: nothing else is checked
      {2, 3, 8, 100, 0},
      {15, 4, 1, 9, 0},
      {3, 1, 8, 1, PDFIO_ERR_RANGE},
      {16, 1, 8, 1, PDFIO_ERR_RANGE},
      {12, 1, 16, 1, PDFIO_ERR_RANGE},
      {12, 0, 8, 1, PDFIO_ERR_RANGE},
      {12, 1, 8, 0, PDFIO_ERR_RANGE},
      {12, 1, 8, 0x100000, 0},
      {12, 1, 8, 0x100001, PDFIO_ERR_LIMIT},
      {12, 1, 8, -1, PDFIO_ERR_LIMIT},
      {12, 0x7fffffff, 8, 0x7fffffff, PDFIO_ERR_LIMIT},
      {2, 1, 4, 8, PDFIO_ERR_INVALID},
  };
  for (const auto& c : cases) {
    int error = 0;
    try {
      PDFIO::PredictorParams::Make(c.predictor, c.colors, c.bits, c.columns);
    } catch (PDFIO_ERROR_CODE code) {
      error = code;
    }
    EXPECT_EQ(error, c.error) << c.predictor << " " << c.colors << " " << c.bits << " " << c.columns;
  }
  // 3 colours of 4 bits make 12 bits, rounded up to 2 bytes per pixel, and 5 pixels make 60 bits,
  // rounded up to an 8-byte row.
  const auto p = PDFIO::PredictorParams::Make(12, 3, 4, 5);
  EXPECT_EQ(p.bytes_per_pixel, 2);
  EXPECT_EQ(p.row_length, 8);
}
