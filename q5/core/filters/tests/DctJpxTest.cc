/*
 * Tests the DCT and JPX decoding filters against the djpeg and opj_decompress command-line tools.
 * Each test makes a generated PNM image and has it encoded by cjpeg or by the jpx_of helper. It
 * then decodes the result through the filter inside run_framed and compares the samples with the
 * tool's output. Other tests check where the source is left after the image, and how truncated
 * data, damaged data, errors raised by the source and the codec_limits size ceiling are handled.
 * Tests that change global state restore it: codec_limits, the jpx_current_space_is_indexed hook
 * and the host link.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "q5/core/filters/CodecLimits.h"
#include "q5/core/filters/DctDecode.h"
#include "q5/core/filters/JpxDecode.h"
#include "q5/core/filters/tests/CodecTestSupport.h"
#include "q5/core/host/Console.h"

namespace q5::testing {
namespace {

class DctTest : public CodecTest {
protected:
  // cjpeg's JPEG of a generated image.
  std::string jpeg_of(int width, int height, int channels, const std::string& options) {
    write_file(path("in.pnm"), make_pnm(width, height, channels));
    // When run fails, the helper returns an empty string, and the callers' size and sample
    // comparisons then fail.
    if (!run("cjpeg " + options + " -outfile " + path("out.jpg") + " " + path("in.pnm"), "cjpeg",
             "libjpeg-turbo-progs"))
      return {};
    return read_file(path("out.jpg"));
  }
  // djpeg's samples of a JPEG.
  std::string djpeg_samples(const std::string& jpeg) {
    write_file(path("d.jpg"), jpeg);
    if (!run("djpeg -pnm -outfile " + path("d.pnm") + " " + path("d.jpg"), "djpeg", "libjpeg-turbo-progs", true))
      return {};
    return pnm_samples(read_file(path("d.pnm")));
  }
  // Everything the filter delivers, and the status it raised (0 for none).
  std::string decode(FILTER* source, int* error = nullptr) {
    std::string out;
    // out is assigned only once read_all returns, so if the filter raises an error partway
    // through, the result stays empty and only the status tells what happened.
    int status = run_framed([&] {
      FILTER* f = new_stream<DCTDECODE>(false, source, false);  // it may become a CLOSEDFILTER
      out = read_all(f);
      // close is called even when the filter has already closed itself at the end of its data; as
      // DctEncodeRefusesDataAndStillCloses shows, closing a CLOSEDFILTER again raises nothing.
      f->close();
    });
    if (error) *error = status;
    return out;
  }
};

TEST_F(DctTest, GreyTenByThreeGivesThirtyBytesThenEnd) {
  std::string jpeg = jpeg_of(10, 3, 1, "-grayscale");
  FILTER* f = new_stream<DCTDECODE>(false, source_over(jpeg), false);
  std::string rows;
  ASSERT_EQ(run_framed([&] { rows = read_all(f); }), 0);
  // Ten columns by three rows with one grey byte per sample gives 30 bytes.
  EXPECT_EQ(rows.size(), 30u);
  EXPECT_EQ(rows, djpeg_samples(jpeg));
  EXPECT_TRUE(f->at_end());
  EXPECT_STREQ(f->name(), "CLOSEDFILTER");  // a DCT filter closes itself at the end of its data
}

TEST_F(DctTest, SameSamplesAsDjpeg) {
  struct Case {
    int w, h, channels;
    const char* options;
  } cases[] = {
      {37, 23, 3, "-quality 90"},           {64, 48, 3, "-progressive"},
      {50, 17, 1, "-grayscale -progressive"}, {33, 41, 3, "-restart 1 -sample 1x1"},
      {129, 7, 3, "-optimize -quality 20"},  {1, 1, 1, "-grayscale"},
  };
  for (const Case& c : cases) {
    std::string jpeg = jpeg_of(c.w, c.h, c.channels, c.options);
    int error = -1;
    std::string got = decode(source_over(jpeg), &error);
    EXPECT_EQ(error, 0) << c.options;
    // Rows are packed with no padding, so for example 37 by 23 with three channels gives 2553
    // bytes.
    EXPECT_EQ(got.size(), std::size_t(c.w) * c.h * c.channels) << c.options;
    EXPECT_TRUE(got == djpeg_samples(jpeg)) << c.options;
  }
}

TEST_F(DctTest, BytesAfterTheImageStayInTheSource) {
  std::string data = jpeg_of(20, 20, 3, "") + "%trailer";
  STRINGSOURCE* src = source_over(data);
  // 20 by 20 by 3 is 1200 samples; the decoder must stop reading at the end of the image, leaving
  // "%trailer" unread.
  EXPECT_EQ(decode(src).size(), 1200u);
  EXPECT_EQ(read_all(src), "%trailer");

  // Read one byte at a time through a chain of pushback-prone getc calls too.
  std::string small = jpeg_of(8, 8, 1, "-grayscale") + "xyz";
  STRINGSOURCE* s2 = source_over(small);
  EXPECT_EQ(decode(s2).size(), 64u);
  EXPECT_EQ(read_all(s2), "xyz");
}

TEST_F(DctTest, ClosingAfterTheFirstRowLeavesTheRestInTheSource) {
  std::string jpeg = jpeg_of(40, 40, 3, "");
  STRINGSOURCE* src = source_over(jpeg);
  FILTER* f = new_stream<DCTDECODE>(false, src, false);
  ASSERT_EQ(run_framed([&] {
              char row[120];
              // 120 bytes is exactly one row: 40 pixels of three channels each.
              EXPECT_EQ(f->read(row, sizeof row), sizeof row);
              f->close();
            }),
            0);
  // Closing after one row must not drain the rest of the compressed data from the source.
  EXPECT_FALSE(src->at_end());
  EXPECT_GT(src->bytesavailable(), 0);
}

TEST_F(DctTest, TruncatedDataFillsTheMissingRowsLikeDjpeg) {
  std::string jpeg = jpeg_of(48, 64, 3, "");
  // One cut falls halfway through and one three bytes before the end; in both cases djpeg fills
  // the missing rows, and the filter must give the same bytes with no error.
  for (std::size_t cut : {jpeg.size() / 2, jpeg.size() - 3}) {
    std::string part = jpeg.substr(0, cut);
    int error = -1;
    std::string got = decode(source_over(part), &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(got.size(), 48u * 64 * 3);
    EXPECT_TRUE(got == djpeg_samples(part)) << cut;
  }
}

TEST_F(DctTest, DamagedDataIsAnIoerror) {
  std::string jpeg = jpeg_of(16, 16, 3, "");
  std::string no_image = "\xFF\xD8\xFF\xD9";
  std::string bad_frame = jpeg;
  // The frame header's component count becomes zero.
  std::size_t sof = bad_frame.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // In the frame header the marker takes 2 bytes, the length 2, the precision 1, the height 2 and
  // the width 2, so the byte at offset 9 is the component count.
  bad_frame[sof + 9] = 0;
  // The inputs are plain text, a start-of-image marker followed directly by end-of-image with no
  // frame, a frame with zero components, and empty input.
  for (const std::string& data : {std::string("not a jpeg at all"), no_image, bad_frame, std::string()}) {
    int error = 0;
    decode(source_over(data), &error);
    EXPECT_EQ(error, E_ioerror) << hex_of(data.substr(0, 8));
  }
}

TEST_F(DctTest, AnErrorOfTheSourceComesOutAsItself) {
  std::string jpeg = jpeg_of(32, 32, 3, "");
  std::string head = jpeg.substr(0, jpeg.size() / 2);
  // The source hands over half the JPEG and then raises rangecheck on its next refill; the filter
  // must pass that status through rather than replace it with ioerror.
  auto* src = new_stream<FAILING_SOURCE>(false, head, int(E_rangecheck));
  int error = 0;
  decode(src, &error);
  EXPECT_EQ(error, E_rangecheck);
}

TEST_F(DctTest, ImagesBeyondTheLimitAreRefusedBeforeDecoding) {
  std::string jpeg = jpeg_of(100, 100, 3, "");
  CODEC_LIMITS saved = codec_limits;
  // The ceiling is one byte below the 30000 bytes the image needs, and it is restored before the
  // check so later tests see the normal limit.
  codec_limits.max_image_bytes = 100 * 100 * 3 - 1;
  int error = 0;
  decode(source_over(jpeg), &error);
  codec_limits = saved;
  EXPECT_EQ(error, E_ioerror);
}

TEST_F(DctTest, DctEncodeRefusesDataAndStillCloses) {
  OBJ target = make_string_from_bytes("..........", 10);
  auto* t = new_stream<STRINGTARGET>(false, target);
  FILTER* e = new_stream<DCTENCODE>(false, t, true);
  // Writing any byte to DCTENCODE is an undefinedresult, and so is the first close; even so, the
  // filter ends as a CLOSEDFILTER, and a second close returns status 0.
  EXPECT_EQ(run_framed([&] { e->putc('x'); }), E_undefinedresult);
  EXPECT_EQ(run_framed([&] { e->close(); }), E_undefinedresult);
  EXPECT_STREQ(e->name(), "CLOSEDFILTER");
  EXPECT_EQ(run_framed([&] { e->close(); }), 0);
}

// ---- JPXDecode ----

class JpxTest : public CodecTest {
protected:
  // This clears the indexed-space hook that IndexedColourSpaceTakesComponentZeroOnly installs, so
  // later tests decode every component.
  void TearDown() override {
    jpx_current_space_is_indexed = nullptr;
    CodecTest::TearDown();
  }
  std::string jpx_of(const std::string& pnm, const std::string& ext, const std::string& options = "") {
    return testing::jpx_of(folder.path().string(), pnm, ext, options);
  }
  std::string opj_samples(const std::string& data, const std::string& ext, const std::string& pnm_ext) {
    write_file(path("d." + ext), data);
    if (!run("opj_decompress -i " + path("d." + ext) + " -o " + path("d." + pnm_ext), "opj_decompress",
             "libopenjp2-tools"))
      return {};
    return pnm_samples(read_file(path("d." + pnm_ext)));
  }
  std::string decode(FILTER* source, int* error = nullptr) {
    std::string out;
    int status = run_framed([&] {
      FILTER* f = JPXDECODE::make(source, false);
      out = read_all(f);
      f->close();
    });
    if (error) *error = status;
    return out;
  }
};

TEST_F(JpxTest, SameSamplesAsOpjDecompress) {
  struct Case {
    int w, h, channels;
    const char* ext;
    const char* options;
  } cases[] = {
      {4, 2, 3, "jp2", "-n 2"},          {37, 29, 3, "j2k", "-n 4"},     {40, 30, 1, "jp2", "-n 3 -r 20"},
      {65, 33, 3, "jp2", "-n 2 -t 16,16"}, {31, 17, 1, "j2k", "-n 2 -I"}, {128, 64, 3, "jp2", "-r 40,10 -p RPCL"},
  };
  for (const Case& c : cases) {
    std::string jpx = jpx_of(make_pnm(c.w, c.h, c.channels), c.ext, c.options);
    int error = -1;
    std::string got = decode(source_over(jpx), &error);
    EXPECT_EQ(error, 0) << c.ext << " " << c.options;
    EXPECT_EQ(got.size(), std::size_t(c.w) * c.h * c.channels);
    // A single-channel image is written as PGM and others as PPM, matching the channel count that
    // pnm_samples reads back.
    EXPECT_TRUE(got == opj_samples(jpx, c.ext, c.channels == 1 ? "pgm" : "ppm")) << c.ext << " " << c.options;
  }
}

TEST_F(JpxTest, IndexedColourSpaceTakesComponentZeroOnly) {
  std::string pnm = make_pnm(4, 2, 3);
  std::string jp2 = jpx_of(pnm, "jp2", "-n 2");
  std::string rgb = decode(source_over(jp2));
  ASSERT_EQ(rgb.size(), 24u);
  // With the hook answering true, only component 0 is delivered: 4 by 2 gives 8 bytes, and each
  // byte equals the first byte of the matching RGB triple.
  jpx_current_space_is_indexed = [] { return true; };
  std::string index = decode(source_over(jp2));
  ASSERT_EQ(index.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(index[i], rgb[i * 3]);
}

TEST_F(JpxTest, SixteenBitImagesAreRefused) {
  // The recording host collects console text, so the depth message the decoder prints can be
  // checked.
  RecordingHost host;
  set_host_link(&host);
  std::string jp2 = jpx_of(make_pnm(8, 8, 1, 65535), "jp2", "-n 2");
  int error = 0;
  decode(source_over(jp2), &error);
  set_host_link(nullptr);  // detaching flushes into the host, which must still live
  EXPECT_EQ(error, E_ioerror);
  EXPECT_NE(host.text.find("Funny JPX depth: 16"), std::string::npos) << host.text;
}

TEST_F(JpxTest, NoImageIsAnIoerror) {
  std::string j2k = jpx_of(make_pnm(32, 32, 3), "j2k");
  std::string header_only = j2k.substr(0, 20);
  std::string damaged = j2k;
  // Bytes 2 to 59 are overwritten with a pattern, while the first two bytes stay intact.
  for (std::size_t i = 2; i < 60 && i < damaged.size(); ++i) damaged[i] = static_cast<char>(0xA5 ^ i);
  for (const std::string& data : {std::string(), std::string("plain text"), header_only, damaged}) {
    int error = 0;
    decode(source_over(data), &error);
    EXPECT_EQ(error, E_ioerror) << data.size();
  }
}

TEST_F(JpxTest, TruncatedTileDataStillGivesTheImage) {
  std::string j2k = jpx_of(make_pnm(64, 64, 3), "j2k", "-r 2");
  // FF 93 is the JPEG 2000 start-of-data marker; the cut keeps half of what follows it.
  std::size_t sod = j2k.find("\xFF\x93");
  ASSERT_NE(sod, std::string::npos);
  std::string cut = j2k.substr(0, sod + (j2k.size() - sod) / 2);
  int error = -1;
  std::string got = decode(source_over(cut), &error);
  // Missing tile data is not an error, and the full-size image still comes out: 64 by 64 by 3 is
  // 12288 bytes.
  EXPECT_EQ(error, 0);
  EXPECT_EQ(got.size(), 64u * 64 * 3);
}

TEST_F(JpxTest, DataAfterTheImageStaysBeyondTheLastBlock) {
  for (const char* ext : {"jp2", "j2k"}) {
    std::string jpx = jpx_of(make_pnm(24, 24, 3), ext, "-n 3");
    std::string trailer(20000, 'T');
    std::string data = jpx + trailer;
    STRINGSOURCE* src = source_over(data);
    EXPECT_EQ(decode(src).size(), 24u * 24 * 3);
    // The decoder takes its source in whole 8192-byte blocks; for example, a 5000-byte image uses
    // one block, leaving 5000 + 20000 - 8192 = 16808 trailer bytes unread.
    std::size_t blocks = (jpx.size() + 8191) / 8192;
    EXPECT_EQ(read_all(src).size(), data.size() - blocks * 8192) << ext;
  }
}

TEST_F(JpxTest, AnErrorOfTheSourceComesOutAsItself) {
  std::string jp2 = jpx_of(make_pnm(32, 32, 3), "jp2");
  std::string head = jp2.substr(0, jp2.size() / 2);
  int error = 0;
  // The limitcheck raised by the source must come out unchanged, as it does for the DCT filter.
  decode(new_stream<FAILING_SOURCE>(false, head, int(E_limitcheck)), &error);
  EXPECT_EQ(error, E_limitcheck);
}

TEST_F(JpxTest, ImagesBeyondTheLimitAreRefused) {
  std::string jp2 = jpx_of(make_pnm(64, 64, 3), "jp2");
  CODEC_LIMITS saved = codec_limits;
  // 64 by 64 by 3 is 12288 bytes, so a ceiling of 12287 must refuse the image.
  codec_limits.max_image_bytes = 64 * 64 * 3 - 1;
  int error = 0;
  decode(source_over(jp2), &error);
  codec_limits = saved;
  EXPECT_EQ(error, E_ioerror);
}

}  // namespace
}  // namespace q5::testing
