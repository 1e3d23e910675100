/*
 * Checks the CCITT fax decoder and encoder with hand-built bit strings for single rows, Rows and
 * uncompressed mode, with libtiff's tiffcp and Ghostscript as outside coders and decoders, with
 * round trips over widths, K values and flag combinations, with truncated and damaged input, and
 * with parameters read from a dictionary. Images come from test_image, which mixes run patterns
 * row by row, and reach tiffcp as one-strip TIFF files made and read by the small writer and
 * reader below. decode and encode run each filter inside run_framed and report its error code, so
 * a failure is a value the test can compare.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "q5/core/filters/CcittFax.h"
#include "q5/core/filters/tests/CodecTestSupport.h"

namespace q5::testing {
namespace {

// A bi-level image: packed rows, 1 for black, the pad bits of each row 0.
struct BITMAP {
  int width = 0, height = 0;
  std::string bits;
  int row_bytes() const { return (width + 7) / 8; }
  // Pixels are packed most significant bit first: x = 10 sets mask 0x20 in byte 1 of its row.
  void set(int x, int y) { bits[std::size_t(y) * row_bytes() + x / 8] |= static_cast<char>(0x80 >> (x % 8)); }
};

// Rows that exercise every kind of change: runs of all lengths up to the
// width, long runs beyond 2560 on wide images, stripes that shift a little
// (vertical modes) or a lot (horizontal and pass modes), noise, blank rows.
BITMAP test_image(int width, int height, unsigned seed) {
  BITMAP b;
  b.width = width;
  b.height = height;
  b.bits.assign(std::size_t(b.row_bytes()) * height, '\0');
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    switch (y % 6) {
      case 0:  // runs growing with the row number
        // Run lengths follow (run * 5 + 3) % (width + 1) + 1, so they range from 1 to width + 1,
        // the last one cut at the row end; with width 8 and row 0 a white run of 1 is followed by
        // black on pixels 1 to 7.
        for (int x = 0, run = 1 + y, black = 0; x < width; x += run, black ^= 1, run = (run * 5 + 3) % (width + 1) + 1)
          if (black)
            for (int i = x; i < std::min(width, x + run); ++i) b.set(i, y);
        break;
      case 1:
      case 2:  // a stripe pattern shifted slightly
        for (int x = 0; x < width; ++x)
          if (((x + y / 2) / 5) % 3 == 0) b.set(x, y);
        break;
      case 3:  // noise
        for (int x = 0; x < width; ++x)
          if (rng() % 7 == 0) b.set(x, y);
        break;
      case 4:  // blank
        break;
      case 5:  // one long black run in the middle
        // From width/5 up to width - width/7, exclusive: pixels 600 to 2571 at width 3000.
        for (int x = width / 5; x < width - width / 7; ++x) b.set(x, y);
        break;
    }
  }
  return b;
}

// ---- A minimal TIFF writer and reader for the libtiff oracle ----

void put16(std::string& s, unsigned v) {
  // Little-endian, as the "II" byte order of the header requires.
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
unsigned get16(const std::string& s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | (static_cast<std::uint8_t>(s[at + 1]) << 8);
}
std::uint32_t get32(const std::string& s, std::size_t at) { return get16(s, at) | (get16(s, at + 2) << 16); }

// One strip; Photometric min-is-white, so 1 bits are black.
std::string make_tiff(int width, int height, unsigned compression, std::uint32_t t4options, const std::string& strip) {
  // The header is the byte order, the magic number 42 and the offset 8 of the first directory,
  // right after the header.
  std::string t = "II*";
  t += '\0';
  put32(t, 8);
  struct Entry {
    unsigned tag, type;
    std::uint32_t value;
  };
  // Tags: width, length, 1 bit per sample, compression, photometric 0, strip offset (filled in
  // below), 1 sample per pixel, rows per strip equal to the height so one strip holds every row,
  // and strip byte count.
  std::vector<Entry> entries = {{256, 4, std::uint32_t(width)}, {257, 4, std::uint32_t(height)}, {258, 3, 1},
                                {259, 3, compression},           {262, 3, 0},
                                {273, 4, 0},                      {277, 3, 1},
                                {278, 4, std::uint32_t(height)}, {279, 4, std::uint32_t(strip.size())}};
  // T4Options comes last, which keeps the tags in ascending order.
  if (compression == 3) entries.push_back({292, 4, t4options});
  // The strip follows the directory: 8 bytes of header, 2 of count, 12 per entry and 4 of
  // next-directory offset; 9 entries put it at 122, 10 at 134.
  std::uint32_t data_at = 8 + 2 + 12 * std::uint32_t(entries.size()) + 4;
  put16(t, static_cast<unsigned>(entries.size()));
  for (Entry e : entries) {
    put16(t, e.tag);
    put16(t, e.type);
    put32(t, 1);
    std::uint32_t v = e.tag == 273 ? data_at : e.value;
    // A SHORT value sits in the first two bytes of the four-byte field.
    if (e.type == 3) {
      put16(t, v);
      put16(t, 0);
    } else {
      put32(t, v);
    }
  }
  // No further directory.
  put32(t, 0);
  return t + strip;
}

std::string tiff_strip(const std::string& tiff) {
  // A file too short gives an empty strip, which the callers treat as failure.
  if (tiff.size() < 8) return {};
  std::uint32_t ifd = get32(tiff, 4);
  unsigned n = get16(tiff, ifd);
  std::uint32_t offset = 0, count = 0;
  for (unsigned i = 0; i < n; ++i) {
    std::size_t e = ifd + 2 + 12 * i;
    unsigned tag = get16(tiff, e), type = get16(tiff, e + 2);
    // Any type other than SHORT is read as a four-byte value.
    std::uint32_t v = type == 3 ? get16(tiff, e + 8) : get32(tiff, e + 8);
    // Only one strip is returned, so a file with several strips fails the test.
    if (get32(tiff, e + 4) != 1 && (tag == 273 || tag == 279)) ADD_FAILURE() << "more than one strip";
    if (tag == 273) offset = v;
    if (tag == 279) count = v;
  }
  return tiff.substr(offset, count);
}

class CcittTest : public CodecTest {
protected:
  std::string decode(const std::string& data, const CCITT_PARAMS& p, int* error = nullptr, std::string* rest = nullptr) {
    std::string out;
    STRINGSOURCE* src = source_over(data);
    int status = run_framed([&] {
      // The filter does not close its source, so the bytes after the coded data can be read back
      // as `rest`.
      auto* f = new_stream<CCITTFAXDECODE>(false, src, false, p);
      FILTER* self = f;
      out = read_all(self);
      self->close();
    });
    if (error) *error = status;
    if (rest) *rest = read_all(src);
    return out;
  }
  std::string encode(const std::string& rows, const CCITT_PARAMS& p) {
    std::string out;
    EXPECT_EQ(run_framed([&] {
                // The coded data must fit in this 65535-byte string.
                std::string room(65535, '\0');
                OBJ target = make_string_from_bytes(room.data(), room.size());
                auto* t = new_stream<STRINGTARGET>(false, target);
                auto* e = new_stream<CCITTFAXENCODE>(false, t, false, p);
                e->write(rows.data(), rows.size());
                FILTER* self = e;
                // Closing the encoder writes its last codes; the target stays open, and its buffer
                // holds the result.
                self->close();
                out.assign(reinterpret_cast<const char*>(string_bytes(target)),
                           static_cast<std::size_t>(t->put_ptr - t->buf_start));
              }),
              0);
    return out;
  }
  // K below 0 selects Group 4, 0 one-dimensional Group 3, and above 0 mixed Group 3 coding.
  static CCITT_PARAMS params(int k, int columns, bool black_is_1 = true) {
    CCITT_PARAMS p;
    p.K = k;
    p.Columns = columns;
    p.BlackIs1 = black_is_1;
    return p;
  }
  // libtiff's coding of the image.
  std::string tiffcp_encode(const BITMAP& b, const std::string& how) {
    write_file(path("raw.tif"), make_tiff(b.width, b.height, 1, 0, b.bits));
    // -r with the height puts every row into one strip; a tiffcp that cannot run gives an empty
    // string.
    if (!run("tiffcp -c " + how + " -r " + std::to_string(b.height) + " " + path("raw.tif") + " " + path("fax.tif"),
             "tiffcp", "libtiff-tools"))
      return {};
    return tiff_strip(read_file(path("fax.tif")));
  }
  // libtiff's decoding of coded rows.
  std::string tiffcp_decode(const BITMAP& b, unsigned compression, std::uint32_t t4options, const std::string& data) {
    write_file(path("fax.tif"), make_tiff(b.width, b.height, compression, t4options, data));
    if (!run("tiffcp -c none -r " + std::to_string(b.height) + " " + path("fax.tif") + " " + path("raw.tif"), "tiffcp",
             "libtiff-tools"))
      return {};
    return tiff_strip(read_file(path("raw.tif")));
  }
};

// ---- The cases every reader of fax data must get right ----

TEST_F(CcittTest, AllWhiteRowThenEndOfSource) {
  std::string data = "\x98";  // white run 8 (10011) and fill
  CCITT_PARAMS p = params(0, 8, false);
  int error = -1;
  // With BlackIs1 false, white pixels are 1 bits.
  EXPECT_EQ(decode(data, p, &error), "\xFF");
  EXPECT_EQ(error, 0);
  p.BlackIs1 = true;
  EXPECT_EQ(decode(data, p), std::string(1, '\0'));
}

TEST_F(CcittTest, RowsEndsTheDataAndLeavesTheRestInTheSource) {
  CCITT_PARAMS p = params(0, 8, false);
  p.Rows = 1;
  std::string rest;
  // The decoder takes only the one row's byte; the other bytes stay in the source.
  EXPECT_EQ(decode("\x98\x98\x98" "AB", p, nullptr, &rest), "\xFF");
  EXPECT_EQ(rest, "\x98\x98" "AB");
  // Rows set after the filter was built (as the PDF reader does) still counts.
  STRINGSOURCE* src = source_of("\x9C\xC0");  // two rows: 10011 10011
  std::string out;
  ASSERT_EQ(run_framed([&] {
              auto* f = new_stream<CCITTFAXDECODE>(false, src, false, params(0, 8, false));
              f->Rows = 2;
              FILTER* self = f;
              out = read_all(self);
              self->close();
            }),
            0);
  EXPECT_EQ(out, "\xFF\xFF");
}

TEST_F(CcittTest, EncodingOneWhiteRowInGroup4) {
  // V0 for the row; on close fill to four bits and two end-of-line codes.
  EXPECT_EQ(hex_of(encode(std::string(1, '\xFF'), params(-1, 8, false))), "80010010");
}

TEST_F(CcittTest, UncompressedModeInBothCodings) {
  // Pixels B W B W W W W W W then exit to a black run of 1.
  // The exit code's tag bit makes the next run black: a run of 1 in
  // one-dimensional coding, V0 to the row's end in two-dimensional coding.
  const std::string pixels = "1" "01" "000001" "000000011";
  struct Case {
    int k;
    std::string prefix, suffix;
  } cases[] = {{0, "000000001111", "010"}, {-1, "0000001111", "1"}};
  for (const Case& c : cases) {
    std::string bits = c.prefix + pixels + c.suffix;
    while (bits.size() % 8) bits += '0';
    std::string data;
    // The bit string is packed most significant bit first and zero-padded to whole bytes.
    for (std::size_t i = 0; i < bits.size(); i += 8) data += static_cast<char>(std::stoi(bits.substr(i, 8), nullptr, 2));
    int error = -1;
    // The 10 pixels B W B W W W W W W B are bits 1010000001, padded to 16 bits: A0 40.
    EXPECT_EQ(hex_of(decode(data, params(c.k, 10), &error)), "A040") << c.k;
    EXPECT_EQ(error, 0);
  }
}

// ---- Oracles: libtiff and Ghostscript ----

TEST_F(CcittTest, DecodesWhatLibtiffEncodes) {
  struct Case {
    const char* how;
    int k;
    bool end_of_line;
  } cases[] = {{"g4", -1, false}, {"g3", 0, false}, {"g3", 0, true}, {"g3:2d", 4, false}, {"g3:2d:fill", 4, true}};
  // Widths: a single pixel, one that is not a multiple of 8, 1728, and 3000, wider than 2560, so
  // runs can be longer than that.
  for (int width : {1, 29, 1728, 3000}) {
    BITMAP b = test_image(width, 40, static_cast<unsigned>(width));
    for (const Case& c : cases) {
      std::string coded = tiffcp_encode(b, c.how);
      ASSERT_FALSE(coded.empty());
      CCITT_PARAMS p = params(c.k, width);
      p.EndOfLine = c.end_of_line;
      int error = -1;
      std::string rows = decode(coded, p, &error);
      EXPECT_EQ(error, 0) << c.how << " " << width;
      EXPECT_TRUE(rows == b.bits) << c.how << " width " << width << ": " << rows.size() << " bytes";
    }
  }
}

TEST_F(CcittTest, LibtiffDecodesWhatWeEncode) {
  struct Case {
    unsigned compression;
    std::uint32_t t4options;
    int k;
    bool byte_align;
  } cases[] = {{4, 0, -1, false}, {3, 0, 0, false}, {3, 1, 3, false}, {3, 5, 2, true}};
  for (int width : {1, 29, 1728, 3000}) {
    // The seed differs from the decoding test's, so these images differ too.
    BITMAP b = test_image(width, 40, static_cast<unsigned>(width) + 7);
    for (const Case& c : cases) {
      CCITT_PARAMS p = params(c.k, width);
      p.EndOfLine = c.compression == 3;  // libtiff wants an end-of-line code before every Group 3 row
      p.EncodedByteAlign = c.byte_align;
      std::string coded = encode(b.bits, p);
      EXPECT_TRUE(tiffcp_decode(b, c.compression, c.t4options, coded) == b.bits) << c.k << " width " << width;
    }
  }
}

std::string hex_digits(const std::string& text) {
  std::string out;
  for (char c : text) {
    // ASCIIHexEncode ends its output with '>'; line breaks and other non-digits are skipped.
    if (c == '>') break;
    if (std::isxdigit(static_cast<unsigned char>(c))) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string from_hex(const std::string& hex) {
  std::string out;
  // A last odd digit is dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string ps_params(const CCITT_PARAMS& p) {
  // Rows appears only when positive, so the coding dictionaries leave it out.
  return "<< /K " + std::to_string(p.K) + " /Columns " + std::to_string(p.Columns) +
         (p.Rows > 0 ? " /Rows " + std::to_string(p.Rows) : "") + " /EndOfLine " + (p.EndOfLine ? "true" : "false") +
         " /EncodedByteAlign " + (p.EncodedByteAlign ? "true" : "false") + " /BlackIs1 " +
         (p.BlackIs1 ? "true" : "false") + " >>";
}

TEST_F(CcittTest, AgreesWithGhostscriptBothWays) {
  if (!have_ghostscript()) FAIL() << "gs is missing: install the Debian package ghostscript";
  // Width 61 leaves 3 pad bits in each 8-byte row.
  BITMAP b = test_image(61, 24, 5);
  struct Case {
    int k;
    bool end_of_line, byte_align, black_is_1;
  } cases[] = {{-1, false, false, true}, {0, true, false, false}, {0, false, true, true},
               {2, true, false, true},   {3, true, true, false},  {-1, false, true, false}};
  // Mixed coding without end-of-line codes is left out: there Ghostscript
  // writes and expects no tag bits, where we tag every row.
  for (const Case& c : cases) {
    CCITT_PARAMS p = params(c.k, b.width, c.black_is_1);
    p.EndOfLine = c.end_of_line;
    p.EncodedByteAlign = c.byte_align;
    std::string rows = b.bits;
    // With BlackIs1 false the picture is given inverted, so every case codes the same image.
    if (!c.black_is_1)
      for (char& ch : rows) ch = static_cast<char>(~ch);
    std::string tag = std::to_string(c.k) + (c.end_of_line ? " eol" : "") + (c.byte_align ? " align" : "");
    // Ghostscript codes, we decode.
    std::string gs_coded = from_hex(hex_digits(run_ghostscript(
        "/o (%stdout) (w) file /ASCIIHexEncode filter def /e o " + ps_params(p) +
        " /CCITTFaxEncode filter def e <" + hex_of(rows) + "> writestring e closefile o closefile\n")));
    ASSERT_FALSE(gs_coded.empty()) << tag;
    int error = -1;
    std::string ours = decode(gs_coded, p, &error);
    EXPECT_EQ(error, 0) << tag;
    EXPECT_EQ(hex_of(ours.substr(0, b.bits.size())), hex_of(rows)) << tag << " from " << hex_of(gs_coded);
    // We code, Ghostscript decodes.
    CCITT_PARAMS with_rows = p;
    // Rows tells Ghostscript where to stop, and readstring asks for exactly the image's size.
    with_rows.Rows = b.height;
    std::string gs_rows = from_hex(hex_digits(run_ghostscript(
        "/d <" + hex_of(encode(rows, p)) + "> " + ps_params(with_rows) + " /CCITTFaxDecode filter def /s " +
        std::to_string(rows.size()) + " string def d s readstring pop /o (%stdout) (w) file /ASCIIHexEncode filter def o s writestring o closefile\n")));
    // Ghostscript's pad bits may differ: compare pixel by pixel.
    ASSERT_EQ(gs_rows.size(), rows.size()) << tag << ": " << hex_of(gs_rows);
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) {
        std::size_t i = std::size_t(y) * b.row_bytes() + x / 8;
        int mask = 0x80 >> (x % 8);
        ASSERT_EQ(gs_rows[i] & mask, rows[i] & mask) << tag << " at " << x << "," << y;
      }
  }
}

// ---- Our own coder and decoder agree on every combination ----

TEST_F(CcittTest, RoundTrips) {
  for (int width : {1, 7, 64, 1728, 2700}) {
    BITMAP b = test_image(width, 30, static_cast<unsigned>(width) * 3);
    for (int k : {-1, 0, 1, 3})
      for (int flags = 0; flags < 8; ++flags) {
        // Bit 0 of flags sets EndOfLine, bit 1 EncodedByteAlign and bit 2 BlackIs1, so the loop
        // covers all eight combinations.
        CCITT_PARAMS p = params(k, width, flags & 4);
        p.EndOfLine = flags & 1;
        p.EncodedByteAlign = flags & 2;
        std::string rows = b.bits;
        if (!p.BlackIs1)
          for (char& ch : rows) ch = static_cast<char>(~ch);
        std::string coded = encode(rows, p);
        int error = -1;
        // The trailing bytes must not be decoded: the result has to equal the rows exactly.
        std::string back = decode(coded + "after", p, &error);
        ASSERT_EQ(error, 0) << k << " " << flags << " " << width;
        // The encoder's pad bits are those of the rows given (0 after inversion too).
        for (std::size_t i = 0; i < rows.size(); ++i)
          if ((i + 1) % b.row_bytes() == 0 && width % 8) {
            // Keeps the real pixels of a row's last byte: width 7 gives 0xFE once cut to a char,
            // width 1 gives 0x80.
            int keep = 0xFF00 >> (width % 8);
            back[i] = static_cast<char>(back[i] & keep);
            rows[i] = static_cast<char>(rows[i] & keep);
          }
        ASSERT_EQ(hex_of(back), hex_of(rows)) << k << " " << flags << " " << width;
      }
  }
}

// ---- Damage and truncation ----

TEST_F(CcittTest, TruncatedDataEndsWithoutError) {
  BITMAP b = test_image(200, 30, 11);
  for (int k : {-1, 0, 2}) {
    std::string coded = encode(b.bits, params(k, 200));
    // Cuts: nothing, one byte, a third, and all but the last four bytes.
    for (std::size_t cut : {std::size_t(0), std::size_t(1), coded.size() / 3, coded.size() - 4}) {
      int error = -1;
      std::string rows = decode(coded.substr(0, cut), params(k, 200), &error);
      EXPECT_EQ(error, 0) << k << " cut " << cut;
      EXPECT_LE(rows.size(), b.bits.size());
      // Every row but the last one delivered is whole and right.
      std::size_t whole = rows.size() >= 25 ? rows.size() - 25 : 0;
      EXPECT_EQ(rows.substr(0, whole), b.bits.substr(0, whole)) << k << " cut " << cut;
    }
  }
}

TEST_F(CcittTest, DamagedRowsAreAnIoerrorBeyondTheAllowance) {
  BITMAP b = test_image(200, 30, 13);
  for (int k : {-1, 0}) {
    std::string coded = encode(b.bits, params(k, 200));
    std::string damaged = coded;
    // Without end-of-line codes, four damaged bytes in mid-stream are expected to end in an
    // ioerror.
    damaged.replace(coded.size() / 2, 4, "\x00\x3F\x00\x3F", 4);
    int error = 0;
    decode(damaged, params(k, 200), &error);
    EXPECT_EQ(error, E_ioerror) << k;
  }
  // Group 3 with end-of-line codes recovers at the next row when allowed.
  CCITT_PARAMS p = params(0, 200);
  p.EndOfLine = true;
  std::string coded = encode(b.bits, p);
  std::string damaged = coded;
  damaged.replace(coded.size() / 2, 2, "\x00\x3F", 2);
  int error = 0;
  decode(damaged, p, &error);
  EXPECT_EQ(error, E_ioerror);
  // Allowing five damaged rows lets decoding go on past the damage without an error.
  p.DamagedRowsBeforeError = 5;
  std::string rows = decode(damaged, p, &error);
  EXPECT_EQ(error, 0);
  // At most two rows of 25 bytes may be lost, and the last five rows must come out right.
  EXPECT_GE(rows.size(), b.bits.size() - 2 * 25);
  EXPECT_EQ(rows.substr(rows.size() - 5 * 25), b.bits.substr(b.bits.size() - 5 * 25));
}

TEST_F(CcittTest, ParametersFromADictionary) {
  OBJ d = new_dict(10);
  dict_put(d, name("K"), int_obj(-1), NEED_WRITE);
  dict_put(d, name("Columns"), int_obj(100), NEED_WRITE);
  dict_put(d, name("BlackIs1"), bool_obj(true), NEED_WRITE);
  CCITT_PARAMS p;
  ASSERT_EQ(run_framed([&] { p = ccitt_params_from_dict(d); }), 0);
  EXPECT_EQ(p.K, -1);
  EXPECT_EQ(p.Columns, 100);
  EXPECT_TRUE(p.BlackIs1);
  // EndOfBlock is on when the dictionary leaves it out.
  EXPECT_TRUE(p.EndOfBlock);
  dict_put(d, name("Columns"), int_obj(0), NEED_WRITE);
  // Columns 0 is a rangecheck.
  EXPECT_EQ(run_framed([&] { ccitt_params_from_dict(d); }), E_rangecheck);
  dict_put(d, name("Columns"), int_obj(8), NEED_WRITE);
  dict_put(d, name("EndOfLine"), int_obj(1), NEED_WRITE);
  // EndOfLine must be a boolean; an integer is a typecheck.
  EXPECT_EQ(run_framed([&] { ccitt_params_from_dict(d); }), E_typecheck);
}

}  // namespace
}  // namespace q5::testing
