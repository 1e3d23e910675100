// Flate, LZW and the predictors, against zlib through Python and against
// Ghostscript's filters.
#include <gtest/gtest.h>

#include "q5/core/filters/Flate.h"
#include "q5/core/filters/tests/FilterTestSupport.h"

namespace q5::testing {
namespace {

using CompressionTest = FilterTest;

// Packs codes of the given widths most significant bit first, zero padded.
std::string pack_codes(const std::vector<std::pair<int, int>>& codes) {
  std::string out;
  std::uint32_t bits = 0;
  int n = 0;
  for (auto [code, width] : codes) {
    bits = bits << width | static_cast<std::uint32_t>(code);
    n += width;
    while (n >= 8) {
      n -= 8;
      out += static_cast<char>(bits >> n);
    }
  }
  if (n) out += static_cast<char>(bits << (8 - n));
  return out;
}

std::string predictor_dict(int predictor, int colors, int bits, int columns) {
  return dict_text({{"Predictor", std::to_string(predictor)},
                    {"Colors", std::to_string(colors)},
                    {"BitsPerComponent", std::to_string(bits)},
                    {"Columns", std::to_string(columns)}});
}

// ---- Flate ----

TEST_F(CompressionTest, FlateRoundTripsAndAgreesWithZlib) {
  if (!have_python()) GTEST_FAIL() << "python3 is missing (Debian package python3)";
  std::vector<std::string> data, ours;
  std::vector<std::pair<std::string, std::string>> jobs;
  for (unsigned seed = 1; seed <= 3; ++seed) {
    data.push_back(random_bytes(20000 * seed, seed));
    ours.push_back(encode(data.back(), "/FlateEncode filter", 777 * seed));
    EXPECT_EQ(decode(ours.back(), "/FlateDecode filter"), data.back());
    jobs.push_back({ours.back(), "out = zlib.decompress(data)"});
    jobs.push_back({data.back(), "out = zlib.compress(data, " + std::to_string(seed * 3) + ")"});
  }
  std::vector<std::string> py = python_bytes(jobs);
  ASSERT_EQ(py.size(), 6u);
  for (std::size_t i = 0; i < data.size(); ++i) {
    EXPECT_TRUE(py[2 * i] == data[i]) << "zlib could not decode our stream " << i;
    EXPECT_TRUE(decode(py[2 * i + 1], "/FlateDecode filter") == data[i]) << i;
  }
  EXPECT_EQ(decode(encode("", "/FlateEncode filter"), "/FlateDecode filter"), "");
}

TEST_F(CompressionTest, FlateAgreesWithGhostscript) {
  if (!have_ghostscript()) GTEST_FAIL() << "gs is missing (Debian package ghostscript)";
  std::string data = random_bytes(12000, 21);
  EXPECT_TRUE(ghostscript_decode(encode(data, "/FlateEncode filter"), "/FlateDecode filter") == data);
  EXPECT_TRUE(decode(ghostscript_encode(data, "/FlateEncode filter"), "/FlateDecode filter") == data);
}

TEST_F(CompressionTest, FlateLeavesWhatFollowsInTheSource) {
  std::string data = random_bytes(3000, 4);
  define_bytes("src", encode(data, "/FlateEncode filter") + "after");
  FILTER* under = stream_from("src 0 () /SubFileDecode filter");
  define("f", make_obj(LITERAL_FILE_TYPE, vm_ref(under)));
  EXPECT_TRUE(read_all(stream_from("f /FlateDecode filter")) == data);
  EXPECT_EQ(read_all(under), "after");
}

TEST_F(CompressionTest, FlateEncodeIntoAFullTargetFailsOnceAndEndsClosed) {
  // The coded bytes do not fit the string: closing reports ioerror, and the
  // filter is closed all the same, its zlib state released (which the leak
  // checker of the sanitizer build watches): writing to it is an ioerror
  // and closing it again is quiet.
  for (const char* program : {"/f 3 string /FlateEncode filter def f (abc) writestring f closefile",
                              "/f 100 string /FlateEncode filter def f data writestring f closefile"}) {
    TearDown();
    SetUp();
    define_bytes("data", random_bytes(200, 5));
    EXPECT_EQ(status_of_program(program), E_ioerror) << program;
    EXPECT_EQ(stack_after("clear { f (x) writestring } stopped f closefile"), "-file- (x) true") << program;
  }
}

TEST_F(CompressionTest, FlateEncodeStopsAfterItsTargetRefusedBytes) {
  // The procedure target collects what it is given, except on its second
  // call, where it leaves no string (an ioerror). The encoder then stops:
  // a later flush is an ioerror and closing reports one too, with no more
  // output, instead of coding bytes it had already taken in a second time
  // (the first call gets the empty start string, so nothing was collected).
  std::mt19937 rng(9);
  std::string noise(60000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  define_bytes("data", noise);
  const std::string setup =
      "/out 65535 string def /pos 0 def /calls 0 def /buf 512 string def "
      "/t { pop /calls calls 1 add def calls 2 eq { pop } { "
      "dup length exch out pos 3 -1 roll putinterval /pos pos 3 -1 roll add def buf } ifelse } def "
      "/f /t load /FlateEncode filter def";
  ASSERT_EQ(status_of_program(setup), 0);
  EXPECT_EQ(status_of_program("f data writestring"), E_ioerror);
  EXPECT_EQ(status_of_program("f data writestring"), E_ioerror);
  EXPECT_EQ(stack_after("clear { f closefile } stopped exch pop pos calls"), "true 0 2");
}

TEST_F(CompressionTest, TruncatedOrDamagedFlateIsAnIoerror) {
  std::string data = random_bytes(20000, 8);
  std::string coded = encode(data, "/FlateEncode filter");
  define_bytes("src", coded.substr(0, coded.size() / 2));
  FILTER* cut = stream_from("src /FlateDecode filter");
  std::string got;
  EXPECT_EQ(status_of([&] {
              for (int c; (c = cut->getc()) >= 0;) got += static_cast<char>(c);
            }),
            E_ioerror);
  // What came before the cut was delivered, and it is the data's start.
  EXPECT_GT(got.size(), 1000u);
  EXPECT_TRUE(data.compare(0, got.size(), got) == 0);

  std::string damaged = coded;
  damaged[2] ^= 0x55;
  damaged[3] ^= 0x55;
  EXPECT_EQ(decode(damaged, "/FlateDecode filter").substr(0, 13), "error ioerror");
  EXPECT_EQ(decode("not zlib", "/FlateDecode filter"), "error ioerror");
}

TEST_F(CompressionTest, FlateEffortOutsideTheRangeIsTheDefault) {
  std::string data = random_bytes(8000, 2);
  std::string six = encode(data, dict_text({{"Effort", "6"}}) + " /FlateEncode filter");
  EXPECT_EQ(encode(data, dict_text({{"Effort", "12"}}) + " /FlateEncode filter"), six);
  EXPECT_EQ(encode(data, "/FlateEncode filter"), six);
  std::string fast = encode(data, dict_text({{"Effort", "1"}}) + " /FlateEncode filter");
  EXPECT_NE(fast, six);
  EXPECT_TRUE(decode(fast, "/FlateDecode filter") == data);
  EXPECT_EQ(flate_window_bits(0), 10);
  EXPECT_EQ(flate_window_bits(9), 15);
}

// ---- LZW ----

TEST_F(CompressionTest, LzwSmallCases) {
  EXPECT_EQ(decode(pack_codes({{256, 9}, {65, 9}, {66, 9}, {257, 9}}), "/LZWDecode filter"), "AB");
  EXPECT_EQ(encode("AB", "/LZWEncode filter"), pack_codes({{256, 9}, {65, 9}, {66, 9}, {257, 9}}));
  // Two clears in a row, a code without a clear first, the end of the
  // source as the end code, and the code that is being defined (KwKwK).
  EXPECT_EQ(decode(pack_codes({{256, 9}, {256, 9}, {65, 9}, {257, 9}}), "/LZWDecode filter"), "A");
  EXPECT_EQ(decode(pack_codes({{65, 9}, {66, 9}}), "/LZWDecode filter"), "AB");
  EXPECT_EQ(decode(pack_codes({{256, 9}, {65, 9}, {258, 9}, {257, 9}}), "/LZWDecode filter"), "AAA");
  EXPECT_EQ(decode(pack_codes({{256, 9}, {300, 9}}), "/LZWDecode filter"), "error ioerror");
  EXPECT_EQ(decode(pack_codes({{256, 9}, {65, 9}, {259, 9}}), "/LZWDecode filter"), "error ioerror");
}

TEST_F(CompressionTest, LzwEarlyChange) {
  // 256 distinct bytes, then pairs, until the table passes 511: with
  // EarlyChange 1 the code after the one that makes entry 510 is 10 bits
  // wide; with 0 one code later.
  for (int early : {1, 0}) {
    std::vector<std::pair<int, int>> codes{{256, 9}};
    std::string expected;
    int next = 258;
    int width = 9;
    bool first = true;
    for (int i = 0; i < 300; ++i) {
      int byte = i % 256;
      codes.push_back({byte, width});
      expected += static_cast<char>(byte);
      if (!first) ++next;
      first = false;
      if (next + early >= (1 << width)) ++width;
    }
    codes.push_back({257, width});
    EXPECT_EQ(width, 10);
    std::string filter = dict_text({{"EarlyChange", std::to_string(early)}}) + " /LZWDecode filter";
    EXPECT_EQ(decode(pack_codes(codes), filter), expected) << early;
  }
}

TEST_F(CompressionTest, LzwRoundTripsAndAgreesWithGhostscript) {
  if (!have_ghostscript()) GTEST_FAIL() << "gs is missing (Debian package ghostscript)";
  // Lengths around the width changes and table clears, so that the end code
  // falls right after them.
  for (std::size_t n : {0u, 1u, 300u, 700u, 2200u, 9000u}) {
    std::string data = random_bytes(n, static_cast<unsigned>(n));
    std::string ours = encode(data, "/LZWEncode filter", 97);
    EXPECT_TRUE(decode(ours, "/LZWDecode filter") == data) << n;
    EXPECT_TRUE(ghostscript_decode(ours, "/LZWDecode filter") == data) << n;
    EXPECT_TRUE(decode(ghostscript_encode(data, "/LZWEncode filter"), "/LZWDecode filter") == data) << n;
  }
}

TEST_F(CompressionTest, LzwEndCodeFollowsTheWidthChangeOfTheLastEntry) {
  // Each length puts the last code at one of the entries where the width
  // grows; the decoder must read the end code at the new width.
  for (std::size_t n = 250; n < 600; ++n) {
    std::string data;
    for (std::size_t i = 0; i < n; ++i) data += static_cast<char>((i * 7919) % 251);
    ASSERT_TRUE(decode(encode(data, "/LZWEncode filter"), "/LZWDecode filter") == data) << n;
  }
}

// ---- Predictors ----

TEST_F(CompressionTest, PngUpRowsAddTheRowAbove) {
  // Predictor 12, three colours, two columns: rows of tag 2 and six bytes.
  std::string rows = std::string("\x02\x01\x02\x03\x04\x05\x06", 7) + std::string("\x02\x01\x01\x01\x01\x01\x01", 7);
  std::string coded = encode(rows, "/FlateEncode filter");
  EXPECT_EQ(decode(coded, predictor_dict(12, 3, 8, 2) + " /FlateDecode filter"),
            std::string("\x01\x02\x03\x04\x05\x06\x02\x03\x04\x05\x06\x07", 12));
  EXPECT_EQ(decode(encode(std::string("\x02\x09", 2), "/FlateEncode filter"), predictor_dict(12, 1, 8, 1) + " /FlateDecode filter"),
            "\x09");
  EXPECT_EQ(decode(encode(std::string("\x07\x09", 2), "/FlateEncode filter"), predictor_dict(12, 1, 8, 1) + " /FlateDecode filter"),
            "error ioerror");
}

TEST_F(CompressionTest, PredictorsRoundTripAndAgreeWithGhostscript) {
  if (!have_ghostscript()) GTEST_FAIL() << "gs is missing (Debian package ghostscript)";
  struct Case {
    int predictor, colors, bits, columns;
  } cases[] = {{2, 3, 8, 7}, {10, 1, 8, 9}, {11, 3, 8, 5}, {12, 2, 4, 11}, {13, 4, 8, 3},
               {14, 3, 8, 6}, {15, 1, 1, 33}, {14, 1, 16, 5}};
  for (const Case& c : cases) {
    std::string parms = predictor_dict(c.predictor, c.colors, c.bits, c.columns);
    std::string data = random_bytes(1500, static_cast<unsigned>(c.predictor * 31 + c.bits));
    for (const char* kind : {"Flate", "LZW"}) {
      std::string enc = parms + " /" + std::string(kind) + "Encode filter";
      std::string dec = parms + " /" + std::string(kind) + "Decode filter";
      std::string ours = encode(data, enc, 41);
      EXPECT_TRUE(decode(ours, dec) == data) << c.predictor << " " << kind;
      if (c.bits == 16 || kind[0] == 'L') continue;  // Ghostscript checks the Flate forms
      EXPECT_TRUE(ghostscript_decode(ours, dec) == data) << c.predictor << " " << kind;
      EXPECT_TRUE(decode(ghostscript_encode(data, enc), dec) == data) << c.predictor << " " << kind;
    }
  }
}

TEST_F(CompressionTest, PredictorParameterErrors) {
  struct Case {
    std::string parms;
    int status;
  } cases[] = {
      {dict_text({{"Predictor", "9"}}), E_rangecheck},
      {dict_text({{"Predictor", "12"}, {"Colors", "0"}}), E_rangecheck},
      {dict_text({{"Predictor", "12"}, {"BitsPerComponent", "3"}}), E_rangecheck},
      {dict_text({{"Predictor", "12"}, {"Columns", "0"}}), E_rangecheck},
      {dict_text({{"Predictor", "2"}, {"BitsPerComponent", "4"}}), E_undefinedresult},
      {dict_text({{"Predictor", "12"}, {"Columns", "1048577"}}), E_limitcheck},
      // Products that overflow 32 bits are still too long, not short.
      {dict_text({{"Predictor", "12"}, {"Colors", "65536"}, {"Columns", "65536"}}), E_limitcheck},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    EXPECT_EQ(status_of_program("(x) " + c.parms + " /FlateDecode filter"), c.status) << c.parms;
    EXPECT_EQ(status_of_program("(x) " + c.parms + " /LZWEncode filter"), c.status) << c.parms;
  }
}

}  // namespace
}  // namespace q5::testing
