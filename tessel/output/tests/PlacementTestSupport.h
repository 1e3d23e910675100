// What the placement tests share: work files built with PDFIO, grey renders
// by poppler and Ghostscript, and bitmap operations that say where a placed
// page's pixels must land.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/Numbers.h"
#include "pdfio/Document.h"
#include "pdfio/Stack.h"
#include "pdfio/tests/WriterSupport.h"
#include "tessel/output/SheetPdf.h"

namespace placement_test {

using pdfio_test::AddStream;
using pdfio_test::N;
using pdfio_test::Parse;
using pdfio_test::Quote;
using pdfio_test::RunCommand;
using tessel::CPagePlacement;
using tessel::output::CSheetPageWriter;

// Row-major 8-bit grey bitmap, one byte per pixel at y * width + x. At and Ref do no bounds check,
// so callers keep 0 <= x < width and 0 <= y < height. At returns int so that differences such as
// abs(a - b) are taken in int.
struct Gray {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  int At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  unsigned char& Ref(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Reads a binary PGM: magic, optional '#' comment lines, width, height and maxval, then raw
// samples. A wrong magic or a non-positive size gives an empty Gray. Maxval is read but not
// checked, so each sample is taken as one byte. Samples missing from a short file stay 0 (black),
// because resize zero-fills.
inline Gray ReadPgm(const std::string& path) {
  Gray image;
  std::istringstream in(pdfio_test::ReadAll(path));
  std::string magic;
  int max = 0;
  in >> magic >> std::ws;
  while (in.peek() == '#') in.ignore(1 << 20, '\n');  // Ghostscript's comment
  in >> image.width >> image.height >> max;
  // Consumes the single whitespace byte after maxval; without this the first pixel would be that
  // byte.
  in.get();
  if (magic != "P5" || image.width <= 0 || image.height <= 0) return Gray();
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  in.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
  return image;
}

// One page rendered in grey without anti-aliasing, so edges on whole pixels
// come out the same whatever else is on the page.
inline Gray RenderGray(const std::string& path, double dpi, int page = 1) {
  // With -singlefile, pdftoppm writes `base` plus ".pgm", with no page number in the name.
  const std::string base = path + ".gray";
  const std::string n = std::to_string(page);
  const auto run = pdfio_test::RunCommand("pdftoppm -gray -aa no -aaVector no -r " + common::FormatShortest(dpi) +
                                          " -f " + n + " -l " + n + " -singlefile " + pdfio_test::Quote(path) + " " +
                                          pdfio_test::Quote(base));
  // A failed render yields width 0, which callers' size checks catch.
  if (run.status != 0) return Gray();
  Gray image = ReadPgm(base + ".pgm");
  std::remove((base + ".pgm").c_str());
  return image;
}

// 72 dpi, with alpha bits of 1 so that graphics and text are drawn without anti-aliasing as in
// RenderGray. The PGM stays at `out`.
inline Gray RenderGhostscript(const std::string& path, int page, const std::string& out) {
  const std::string n = std::to_string(page);
  const auto run = pdfio_test::RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r72 "
                                          "-dGraphicsAlphaBits=1 -dTextAlphaBits=1 -dFirstPage=" + n +
                                          " -dLastPage=" + n + " -sOutputFile=" + pdfio_test::Quote(out) + " " +
                                          pdfio_test::Quote(path));
  if (run.status != 0) return Gray();
  return ReadPgm(out);
}

// Pixels that fall past the right or bottom edge of `image` stay white (255). Example: a 10 x 10
// crop at left 95 of a 100-wide image copies columns 95 to 99 into x 0 to 4 and leaves x 5 to 9
// white.
inline Gray Crop(const Gray& image, int left, int top, int width, int height) {
  Gray out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<std::size_t>(width) * height, 255);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (left + x < image.width && top + y < image.height) out.Ref(x, y) = image.At(left + x, top + y);
  return out;
}

// Each pixel is pulled from the mirrored source position: both flags false gives a copy, and both
// true gives a half turn.
inline Gray Mirror(const Gray& image, bool leftRight, bool topBottom) {
  Gray out = image;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      out.Ref(x, y) = image.At(leftRight ? image.width - 1 - x : x, topBottom ? image.height - 1 - y : y);
  return out;
}

// A quarter turn as seen on the page: the top-left corner goes to the
// bottom left.
inline Gray TurnCounterClockwise(const Gray& image) {
  Gray out;
  out.width = image.height;
  out.height = image.width;
  out.pixels.resize(image.pixels.size());
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.Ref(x, y) = image.At(image.width - 1 - y, x);
  return out;
}

// Both shares lie between 0 and 1.
struct Comparison {
  double insideMatching = 0;  // share of `expected`'s pixels within 16 levels
  double outsideWhite = 0;    // share of the other pixels of the sheet within 16 of white
};

// `expected` compared with the sheet's pixels from (left, top) on.
inline Comparison CompareAt(const Gray& sheet, const Gray& expected, int left, int top) {
  Comparison result;
  // An empty image on either side gives 0 for both shares.
  if (sheet.pixels.empty() || expected.pixels.empty()) return result;
  long inside = 0, matching = 0, outside = 0, white = 0;
  for (int y = 0; y < sheet.height; ++y)
    for (int x = 0; x < sheet.width; ++x) {
      const int ex = x - left, ey = y - top;
      if (ex >= 0 && ey >= 0 && ex < expected.width && ey < expected.height) {
        ++inside;
        matching += std::abs(sheet.At(x, y) - expected.At(ex, ey)) <= 16;
      } else {
        ++outside;
        white += sheet.At(x, y) >= 255 - 16;
      }
    }
  // Non-zero only when all of `expected` lies on the sheet. Example: 10 x 10 at left 95 on a
  // 100-wide sheet has only 50 inside pixels, so the share is 0.
  result.insideMatching = inside == expected.width * expected.height && inside ? double(matching) / inside : 0;
  // When `expected` covers the whole sheet there are no outside pixels, and that counts as all
  // white.
  result.outsideWhite = outside ? double(white) / outside : 1;
  return result;
}

// Treats the writer's content stream as a MemoryStream, flushes it, and copies Length() bytes from
// Data().
inline std::string ContentText(tessel::output::CSheetPageWriter& writer) {
  auto& stream = static_cast<PDFIO::MemoryStream&>(writer.Content());
  stream.Flush();
  return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<std::size_t>(stream.Length()));
}

// The four numbers of the rectangle that follows `prefix` in the first
// clip ("n ") or knock-out ("1 g ") of `content`.
inline bool ReadRectangle(const std::string& content, const std::string& prefix, double rect[4]) {
  // Both searches are anchored at the first clip, " re W n ".
  const std::size_t clip = content.find(" re W n ");
  if (clip == std::string::npos) return false;
  // "n " is searched backwards from the clip, the other prefixes forwards. Example: "n 10 20 30 40
  // re W n 1 g 0 0 5 5 re f" reads 10 20 30 40 for "n " and 0 0 5 5 for "1 g ".
  const std::size_t start = prefix == "n " ? content.rfind("n ", clip) : content.find(prefix, clip);
  if (start == std::string::npos) return false;
  std::istringstream in(content.substr(start + prefix.size()));
  std::string word;
  for (int i = 0; i < 4; ++i) {
    // Fewer than four words, or a word that is not a number, gives false, possibly with `rect`
    // already partly written.
    if (!(in >> word)) return false;
    const auto value = common::ParseDouble(word);
    if (!value) return false;
    rect[i] = *value;
  }
  return true;
}

inline PDFIO::Object AddObject(PDFIO::Document* document, const PDFIO::Object& value) {
  PDFIO::Object reference;
  document->AddObject(reference, value);
  return reference;
}

// Values of a PDF by paths from its trailer (tests/pdf_paths.py), one line each.
inline std::string PdfPaths(const std::string& pdf, const std::vector<std::string>& paths) {
  const char* root = std::getenv("TESSEL_SOURCE_DIR");
  std::string command = "python3 " + pdfio_test::Quote(std::string(root ? root : "../..") +
                                                       "/tessel/output/tests/pdf_paths.py") +
                        " " + pdfio_test::Quote(pdf);
  for (const std::string& path : paths) command += " " + pdfio_test::Quote(path);
  return pdfio_test::RunCommand(command).out;
}

class PlacementFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in `pattern` itself. If it fails, ASSERT ends SetUp and the test
    // fails.
    char pattern[] = "/tmp/placement-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Opened work files are released first, then PDFIO's stack is cleared, then the directory is
    // removed. Setting KEEP_PLACEMENT to any value keeps the directory.
    works_.clear();
    PDFIO::ClearStack();
    if (!std::getenv("KEEP_PLACEMENT")) std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Writes a PDF file of the pages `build` makes in the document it is
  // given, and opens it for reading as a work file is opened.
  PDFIO::Document* WorkFile(const std::string& name,
                            const std::function<std::vector<PDFIO::Object>(PDFIO::Document*)>& build) {
    const std::string path = Path(name);
    {
      // The writing document lives only in this block, so it is destroyed after Save and before
      // the file is reopened.
      std::unique_ptr<PDFIO::Document> document(PDFIO::Document::Create(path.c_str()));
      if (!document) return nullptr;
      pdfio_test::AddPageTree(document.get(), build(document.get()));
      document->Save(document->fileStream);
    }
    PDFIO::ClearStack();
    // The fixture owns each opened document until TearDown, so the returned pointer stays valid
    // for the whole test.
    works_.emplace_back(PDFIO::Document::Open(path.c_str(), 0, nullptr));
    return works_.back().get();
  }

  std::filesystem::path dir_;
  std::vector<std::unique_ptr<PDFIO::Document>> works_;
};

// One plate of Ghostscript's tiffsep output: little-endian, uncompressed,
// 8 bits of one sample. Anything else reads as an empty image.
inline Gray ReadTiff(const std::string& path) {
  const std::string data = pdfio_test::ReadAll(path);
  // Little-endian reads that return 0 past the end of the data, so a truncated header reads as
  // zeros instead of reading beyond the buffer.
  auto u16 = [&](std::size_t at) {
    return at + 2 <= data.size() ? std::uint32_t(std::uint8_t(data[at]) | std::uint8_t(data[at + 1]) << 8) : 0u;
  };
  auto u32 = [&](std::size_t at) { return at + 4 <= data.size() ? u16(at) | u16(at + 2) << 16 : 0u; };
  Gray image;
  // "II" marks little-endian TIFF; big-endian ("MM") files read as empty.
  if (data.size() < 8 || data.compare(0, 2, "II") != 0) return image;
  const std::size_t ifd = u32(4);
  std::uint32_t width = 0, height = 0, bits = 0, compression = 1, samples = 1, rowsPerStrip = 0;
  std::vector<std::uint32_t> offsets, counts;
  // Only the first IFD is read: a 2-byte entry count followed by 12-byte entries.
  for (std::uint32_t i = 0, n = u16(ifd); i < n; ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    const std::uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
    auto value = [&](std::uint32_t k) {
      const std::size_t size = type == 3 ? 2 : 4;
      // Values of at most 4 bytes sit inside the entry at e + 8; otherwise e + 8 holds their
      // offset. Example: three LONG strip offsets take 12 bytes, so they are read from that
      // offset.
      const std::size_t at = count * size <= 4 ? e + 8 : u32(e + 8);
      return type == 3 ? u16(at + k * size) : u32(at + k * size);
    };
    // Standard TIFF tags: 256 width, 257 height, 258 bits per sample, 259 compression (1 = none,
    // the default here), 277 samples per pixel, 278 rows per strip, 273 strip offsets, 279 strip
    // byte counts.
    switch (tag) {
      case 256: width = value(0); break;
      case 257: height = value(0); break;
      case 258: bits = value(0); break;
      case 259: compression = value(0); break;
      case 277: samples = value(0); break;
      case 278: rowsPerStrip = value(0); break;
      case 273:
        for (std::uint32_t k = 0; k < count; ++k) offsets.push_back(value(k));
        break;
      case 279:
        for (std::uint32_t k = 0; k < count; ++k) counts.push_back(value(k));
        break;
    }
  }
  (void)rowsPerStrip;
  if (bits != 8 || compression != 1 || samples != 1 || offsets.size() != counts.size() || !width || !height)
    return image;
  std::string pixels;
  // Strips are joined in the order listed and form rows from the top.
  for (std::size_t k = 0; k < offsets.size(); ++k) pixels.append(data, offsets[k], counts[k]);
  // Too few bytes for width * height gives an empty image; any surplus is left out.
  if (pixels.size() < std::size_t(width) * height) return image;
  image.width = int(width);
  image.height = int(height);
  image.pixels.assign(pixels.begin(), pixels.begin() + std::ptrdiff_t(width) * height);
  return image;
}

}  // namespace placement_test
