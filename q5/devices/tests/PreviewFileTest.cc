// The preview file: LZW codes, the box reduction, the level sizes and
// rationals, and whole files read back by libtiff's tools (tiffinfo,
// tiffcp; Debian package libtiff-tools).
#include "q5/devices/preview/PreviewFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/TempFolder.h"

namespace q5 {
namespace {

std::vector<std::uint8_t> lzw_bytes(const std::vector<std::uint8_t>& data) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buffer, &size);
  auto coder = std::make_unique<LZWENCODER>();
  coder->set_output(f);
  coder->reset();
  coder->write(data.data(), data.size());
  coder->finish();
  std::fclose(f);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Codes of a fixed width, most significant bit first.
std::vector<int> codes(const std::vector<std::uint8_t>& bytes, int width, int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) {
    int code = 0;
    for (int b = 0; b < width; ++b) {
      const std::size_t bit = static_cast<std::size_t>(i) * width + b;
      code = code << 1 | ((bytes.at(bit / 8) >> (7 - bit % 8)) & 1);
    }
    out.push_back(code);
  }
  return out;
}

TEST(PreviewFile, LzwCodesOfShortTexts) {
  struct Case {
    const char* text;
    std::vector<int> codes;
  } cases[] = {
      {"aaaa", {256, 97, 258, 97, 257}},
      {"a", {256, 97, 257}},
      {"abab", {256, 97, 98, 258, 257}},
  };
  for (const Case& c : cases) {
    const std::string t = c.text;
    const std::vector<std::uint8_t> bytes = lzw_bytes({t.begin(), t.end()});
    EXPECT_EQ(bytes.size(), (c.codes.size() * 9 + 7) / 8) << c.text;
    EXPECT_EQ(codes(bytes, 9, static_cast<int>(c.codes.size())), c.codes) << c.text;
  }
  EXPECT_TRUE(lzw_bytes({}).empty());
}

TEST(PreviewFile, LevelsRationalsAndHalving) {
  // Down to the first level within the limits (298 x 421 fits 640 x 480).
  EXPECT_EQ(preview_levels(595, 841, 640, 480).size(), 2u);
  const std::vector<LEVEL_SIZE> a4 = preview_levels(595, 841, 100, 100);
  ASSERT_EQ(a4.size(), 5u);
  EXPECT_EQ(a4[1].width, 298);
  EXPECT_EQ(a4[1].height, 421);
  EXPECT_EQ(a4[2].width, 149);
  EXPECT_EQ(a4[2].height, 211);
  EXPECT_EQ(a4[4].width, 38);
  EXPECT_EQ(a4[4].height, 53);
  EXPECT_EQ(preview_levels(640, 480, 640, 480).size(), 1u);
  EXPECT_EQ(preview_levels(1, 5000, 640, 480).size(), 1u);  // no halving below 2 pixels
  struct Case {
    double dpi;
    std::uint32_t num, den;
  } rationals[] = {{72, 72, 1}, {47.5, 475, 10}, {36, 36, 1}, {0.5625, 5625, 10000}, {1.0 / 3, 33333, 100000}};
  for (const Case& c : rationals) {
    const RATIONAL r = resolution_rational(c.dpi);
    EXPECT_EQ(r.numerator, c.num) << c.dpi;
    EXPECT_EQ(r.denominator, c.den) << c.dpi;
  }
  // 3 x 3 gray: the odd column and row are repeated.
  const std::vector<std::uint8_t> h = halve_raster({0, 4, 8, 12, 16, 20, 100, 200, 255}, 3, 3, 1);
  EXPECT_EQ(h, (std::vector<std::uint8_t>{8, 14, 150, 255}));
  // Two samples a pixel stay apart.
  EXPECT_EQ(halve_raster({0, 255, 4, 255, 8, 0, 12, 0}, 2, 2, 2), (std::vector<std::uint8_t>{6, 127}));
}

std::string run(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool have_tiff_tools() { return run("command -v tiffinfo && command -v tiffcp").find("tiffcp") != std::string::npos; }

// A page with detail: a gradient, a few dark bands and noise-like bytes.
std::vector<std::uint8_t> test_raster(int width, int height, int row_bytes, int samples) {
  std::vector<std::uint8_t> r(static_cast<std::size_t>(row_bytes) * height, 0xEE);
  std::uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * samples; ++x) {
      seed = seed * 1103515245 + 12345;
      const int v = (y / 7) % 3 == 0 ? static_cast<int>(seed >> 24) : (x * 3 + y) & 0xFF;
      r[static_cast<std::size_t>(y) * row_bytes + x] = static_cast<std::uint8_t>(v);
    }
  }
  return r;
}

// The conversion's known cells: paper white, the cyan column's bases and
// each full ink alone.
TEST(PreviewFile, CmykToRgbTellingCells) {
  const struct {
    std::uint8_t cmyk[4];
    std::uint8_t rgb[3];
  } cells[] = {
      {{0, 0, 0, 0}, {255, 255, 255}},     {{255, 0, 0, 0}, {7, 158, 218}},   {{0, 255, 0, 0}, {196, 25, 104}},
      {{0, 0, 255, 0}, {253, 236, 21}},    {{0, 0, 0, 255}, {13, 15, 15}},    {{32, 0, 0, 0}, {227, 240, 250}},
      {{96, 0, 0, 0}, {171, 216, 242}},    {{224, 0, 0, 0}, {7, 164, 224}},
  };
  for (const auto& c : cells) {
    std::uint8_t rgb[3];
    pvw_cmyk_to_rgb(rgb, c.cmyk, 1);
    EXPECT_EQ(std::vector<int>(rgb, rgb + 3), std::vector<int>(c.rgb, c.rgb + 3))
        << int(c.cmyk[0]) << " " << int(c.cmyk[1]) << " " << int(c.cmyk[2]) << " " << int(c.cmyk[3]);
  }
  // Along cyan from the white cell: the ramp of red slope word 0xC01C
  // (row 12 for cyan) falls by ceil(12 p / 16).
  for (int p = 0; p < 32; ++p) {
    const std::uint8_t cmyk[4] = {static_cast<std::uint8_t>(p), 0, 0, 0};
    std::uint8_t rgb[3];
    pvw_cmyk_to_rgb(rgb, cmyk, 1);
    EXPECT_EQ(rgb[0], 255 - (12 * p + 15) / 16) << p;
  }
  // A row converted in place, with runs of equal pixels (repeated results
  // are copied), gives each pixel what it gives alone.
  const std::uint8_t pixels[][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},   {0, 0, 0, 0}, {200, 10, 0, 5},
                                    {200, 10, 0, 5}, {0, 0, 0, 0}, {9, 99, 199, 255}, {9, 99, 199, 255}};
  std::vector<std::uint8_t> row;
  for (const auto& p : pixels) row.insert(row.end(), p, p + 4);
  pvw_cmyk_to_rgb(row.data(), row.data(), static_cast<int>(std::size(pixels)));
  for (std::size_t i = 0; i < std::size(pixels); ++i) {
    std::uint8_t alone[3];
    pvw_cmyk_to_rgb(alone, pixels[i], 1);
    EXPECT_EQ(std::vector<int>(row.begin() + 3 * i, row.begin() + 3 * i + 3), std::vector<int>(alone, alone + 3)) << i;
  }
}

TEST(PreviewFile, TiffToolsReadEveryLevel) {
  if (!have_tiff_tools()) FAIL() << "tiffinfo and tiffcp are needed (Debian package libtiff-tools)";
  const std::filesystem::path dir = platform::PrivateTempFolder() / "preview-file";
  std::filesystem::create_directories(dir);
  struct Case {
    int width, height, samples;
    double dpi;
    int drop, max_side;
    std::vector<std::string> sizes;  // "Image Width: w Image Length: h" per level
    const char* resolution;          // of the first level
  } cases[] = {
      {595, 841, 1, 72, 0, 640, {"595 Image Length: 841", "298 Image Length: 421"}, "72, 72"},
      {595, 841, 1, 72, 0, 200, {"595 Image Length: 841", "298 Image Length: 421", "149 Image Length: 211",
                                 "75 Image Length: 106"}, "72, 72"},
      {595, 841, 1, 72, 2, 200, {"149 Image Length: 211", "75 Image Length: 106"}, "18, 18"},
      {300, 200, 4, 47.5, 0, 640, {"300 Image Length: 200"}, "47.5, 47.5"},
      {1300, 3, 4, 95, 0, 640, {"1300 Image Length: 3", "650 Image Length: 2", "325 Image Length: 1"}, "95, 95"},
      {1300, 3, 3, 95, 0, 640, {"1300 Image Length: 3", "650 Image Length: 2", "325 Image Length: 1"}, "95, 95"},
  };
  for (const Case& c : cases) {
    // Three samples: CMYK pixels in, RGB in the file.
    const int pixel_bytes = c.samples == 3 ? 4 : c.samples;
    const int row_bytes = (c.width * pixel_bytes + 3) / 4 * 4 + 4;
    const std::vector<std::uint8_t> raster = test_raster(c.width, c.height, row_bytes, pixel_bytes);
    PREVIEW_FILE_SETUP setup;
    setup.resolution = c.dpi;
    setup.drop_levels = c.drop;
    setup.max_width = setup.max_height = c.max_side;
    setup.width_mm = 210, setup.height_mm = 297;
    const std::string plain = (dir / "plain.tif").string(), lzw = (dir / "lzw.tif").string();
    std::string error;
    ASSERT_TRUE(write_preview_file(plain, raster.data(), c.width, c.height, row_bytes, c.samples, setup, &error))
        << error;
    setup.lzw = true;
    ASSERT_TRUE(write_preview_file(lzw, raster.data(), c.width, c.height, row_bytes, c.samples, setup, &error))
        << error;
    const std::string info = run("tiffinfo " + plain);
    std::size_t at = 0;
    for (const std::string& size : c.sizes) {
      at = info.find("Image Width: " + size, at);
      EXPECT_NE(at, std::string::npos) << size << "\n" << info;
    }
    EXPECT_EQ(info.find("Image Width:", at + 1), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: " + std::string(c.resolution) + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find(c.samples == 1 ? "min-is-black" : c.samples == 3 ? "RGB color" : "separated"), std::string::npos)
        << info;
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    if (c.sizes.size() > 1) {
      EXPECT_NE(info.find("reduced-resolution image"), std::string::npos) << info;
    }
    // The header's words: page size in 1/100 mm and the level count.
    const std::string bytes = slurp(plain);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("II*\0", 4));
    EXPECT_EQ(bytes.substr(20, 4), std::string("MIP\0", 4));
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[8]) | static_cast<std::uint8_t>(bytes[9]) << 8, 21000);
    EXPECT_EQ(static_cast<int>(bytes[16]), static_cast<int>(c.sizes.size()));
    // libtiff decodes the LZW file to the uncompressed file's data.
    const std::string a = (dir / "a.tif").string(), b = (dir / "b.tif").string();
    EXPECT_EQ(run("tiffcp -c none " + plain + " " + a), "");
    EXPECT_EQ(run("tiffcp -c none " + lzw + " " + b), "");
    EXPECT_EQ(slurp(a), slurp(b)) << c.width << "x" << c.height;
  }
  // The full-size data, as libtiff reads it, is the raster without its padding.
  const std::vector<std::uint8_t> raster = test_raster(5, 2, 8, 1);
  const std::string small = (dir / "small.tif").string();
  PREVIEW_FILE_SETUP setup;
  setup.lzw = true;
  std::string error;
  ASSERT_TRUE(write_preview_file(small, raster.data(), 5, 2, 8, 1, setup, &error)) << error;
  const std::string dump = run("tiffinfo -d " + small);
  char expect[64];
  std::snprintf(expect, sizeof expect, "%02x %02x %02x %02x %02x", raster[0], raster[1], raster[2], raster[3],
                raster[4]);
  EXPECT_NE(dump.find(expect), std::string::npos) << dump;
  std::snprintf(expect, sizeof expect, "%02x %02x %02x %02x %02x", raster[8], raster[9], raster[10], raster[11],
                raster[12]);
  EXPECT_NE(dump.find(expect), std::string::npos) << dump;
  // A colour page: the file holds its CMYK pixels converted.
  const std::uint8_t cmyk[8] = {255, 0, 0, 0, 0, 0, 0, 255};
  const std::string colour = (dir / "colour.tif").string();
  ASSERT_TRUE(write_preview_file(colour, cmyk, 2, 1, 8, 3, setup, &error)) << error;
  EXPECT_NE(run("tiffinfo -d " + colour).find("07 9e da 0d 0f 0f"), std::string::npos) << run("tiffinfo -d " + colour);
}

TEST(PreviewFile, AnUnwritableFolderLeavesNoFile) {
  const std::filesystem::path dir = platform::PrivateTempFolder() / "locked";
  std::filesystem::create_directories(dir);
  const std::vector<std::uint8_t> raster(64, 0);
  std::string error;
  EXPECT_FALSE(write_preview_file((dir / "missing" / "p.tif").string(), raster.data(), 8, 8, 8, 1, {}, &error));
  EXPECT_NE(error.find("missing/p.tif"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  // A write that fails late (a file size limit standing in for a full
  // disk): the temporary file goes.
  const std::vector<std::uint8_t> big(1 << 20, 7);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit small{4096, limit.rlim_max};
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = write_preview_file((dir / "full.tif").string(), big.data(), 1024, 1024, 1024, 1, {}, &error);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, handler);
  EXPECT_FALSE(written);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// A file already under the temporary name is not the preview's: it is
// neither written through nor replaced, and the preview is written.
TEST(PreviewFile, AFileUnderTheTemporaryNameIsLeftAlone) {
  const std::filesystem::path dir = platform::PrivateTempFolder() / "taken";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "p.tif.part") << "a file of the user's";
  std::filesystem::create_symlink("/dev/full", dir / "q.tif.part");
  const std::vector<std::uint8_t> raster(64, 0);
  std::string error;
  for (const char* name : {"p.tif", "q.tif"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(write_preview_file((dir / name).string(), raster.data(), 8, 8, 8, 1, {}, &error)) << error;
  }
  // The two previews beside the two files that were there.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 4);
  std::ifstream in(dir / "p.tif.part");
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "a file of the user's");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "q.tif.part"));
}

}  // namespace
}  // namespace q5
