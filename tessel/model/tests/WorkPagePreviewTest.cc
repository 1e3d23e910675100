#include "tessel/model/WorkPagePreview.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "pdfio/Stack.h"
#include "tessel/model/PlatesPreview.h"
#include "tessel/model/WorkFile.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

using test::RawWorkFile;

// The decoded data of object `number`, as qpdf decodes it: an oracle
// independent of our filters.
std::string QpdfStreamData(const std::string& path, int number) {
  const std::string command =
      "qpdf --show-object=" + std::to_string(number) + " --filtered-stream-data '" + path + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[4096];
  std::size_t n;
  while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}

bool HaveQpdf() { return std::system("qpdf --version >/dev/null 2>&1") == 0; }

class PreviewTest : public testing::Test {
protected:
  void TearDown() override {
    for (CWorkFile*& f : files_) ReleaseWorkFile(f);
    EXPECT_TRUE(RegisteredWorkFilePaths().empty());
    EXPECT_EQ(PDFIO::StackCount(), 0);
  }

  CWorkFile* Open(const std::string& path) {
    CWorkFile* file = nullptr;
    EXPECT_EQ(OpenWorkFile(path, file), 0) << path;
    if (file) files_.push_back(file);
    return file;
  }

  // A work file whose page has these preview image objects (numbers 10 on),
  // each "dictionary entries" with its data.
  CWorkPage* RawPage(const std::vector<std::pair<std::string, std::string>>& images) {
    RawWorkFile raw;
    std::string list = "[";
    for (std::size_t i = 0; i < images.size(); ++i) {
      raw.streams[10 + static_cast<int>(i)] = images[i];
      list += std::to_string(10 + i) + " 0 R ";
    }
    raw.objects[5] = "<< /PageSize [200 100] /PageOffset [1 0 0 1 0 0] /TrimInfo [0] /BBox [0 0 200 100]"
                     " /UsedSeparations [/Cyan] /Preview " + list + "] >>";
    CWorkFile* file = Open(test::WriteRawWorkFile(folder_, "previews" + std::to_string(++count_), raw));
    return file ? file->workPages[0].get() : nullptr;
  }

  static std::pair<std::string, std::string> Image(int w, int h, const char* space = "/DeviceRGB",
                                                   std::string data = "") {
    return {"/Width " + std::to_string(w) + " /Height " + std::to_string(h) + " /BitsPerComponent 8 /ColorSpace " +
                space,
            data};
  }

  std::filesystem::path folder_ = test::NewFixtureFolder();
  std::vector<CWorkFile*> files_;
  int count_ = 0;
};

TEST_F(PreviewTest, PixelsAsTheBuilderWroteThem) {
  if (!HaveQpdf()) FAIL() << "qpdf is missing (Debian package qpdf)";
  for (const char* name : {"composite", "separated"}) {
    const std::string path = test::WriteWorkFixture(folder_, name, test::StandardFixture(name));
    CWorkFile* file = Open(path);
    ASSERT_NE(file, nullptr);
    CWorkPage* page = file->workPages[0].get();
    const PDFIO::Object array = page->GetPreviewArray();
    ASSERT_EQ(array.Type(), PDFOBJ_ARRAY);
    page->previews.LoadAll(page);
    ASSERT_EQ(page->previews.size(), static_cast<std::size_t>(array.GetCount()));
    for (std::size_t i = 0; i < page->previews.size(); ++i) {
      CWorkPagePreview& preview = page->previews[i];
      SCOPED_TRACE(std::string(name) + " preview " + std::to_string(i));
      const int number = array.ArrayValue()->items[i].RefNumber();
      const std::string expected = QpdfStreamData(path, number);
      ASSERT_EQ(static_cast<std::int64_t>(expected.size()), std::int64_t(preview.rowBytes) * preview.height);
      EXPECT_EQ(preview.rowBytes, preview.components * preview.width);
      const std::uint8_t* pixels = preview.GetPixels();
      ASSERT_NE(pixels, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels), expected.size()), expected);
      EXPECT_EQ(preview.current, pixels);
      EXPECT_EQ(preview.row, 0);
    }
  }
}

TEST_F(PreviewTest, Selection) {
  // Largest first, as the converter writes them.
  CWorkPage* page = RawPage({Image(400, 300), Image(200, 150), Image(100, 75)});
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetPreview(150, 150)->width, 400);  // wider than asked
  // None is larger: the largest there is, not the smallest.
  EXPECT_EQ(page->GetPreview(500, 500)->width, 400);
  EXPECT_EQ(page->previews.size(), 3u);  // described once

  CWorkPage* rising = RawPage({Image(100, 75), Image(200, 150), Image(400, 300)});
  EXPECT_EQ(rising->GetPreview(150, 150)->width, 200);
  EXPECT_EQ(rising->GetPreview(300, 200)->height, 300);
  EXPECT_EQ(rising->GetPreview(400, 300)->width, 400);

  // Without /Preview, or with an empty one, there is nothing to draw.
  EXPECT_EQ(RawPage({})->GetPreview(10, 10), nullptr);
}

TEST_F(PreviewTest, Descriptions) {
  struct Case {
    std::pair<std::string, std::string> image;
    int width, height, components;
  };
  const Case cases[] = {
      {Image(101, 3, "/DeviceGray"), 101, 3, 1},  // rows of 101 bytes, no padding
      {Image(4, 2, "/DeviceCMYK"), 0, 0, 1},
      {Image(4, 2, "[/ICCBased 3 0 R]"), 0, 0, 1},
      {{"/Width 4 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray", ""}, 0, 0, 1},
      {{"/Width 4 /Height (2) /ColorSpace /DeviceRGB", ""}, 0, 0, 1},
      // Sizes are checked before anything is allocated.
      {Image(100000, 100000), 0, 0, 1},
      {Image(32768, 32768), 0, 0, 1},
      {Image(-5, 10), 0, 0, 1},
      {Image(0, 10), 0, 0, 1},
  };
  for (const Case& c : cases) {
    CWorkPage* page = RawPage({c.image});
    ASSERT_NE(page, nullptr);
    CWorkPagePreview* p = page->GetPreview(0, 0);
    ASSERT_NE(p, nullptr) << c.image.first;
    EXPECT_EQ(p->width, c.width) << c.image.first;
    EXPECT_EQ(p->height, c.height) << c.image.first;
    EXPECT_EQ(p->components, c.components) << c.image.first;
    EXPECT_EQ(p->rowBytes, c.width * c.components) << c.image.first;
    if (c.width == 0) {
      EXPECT_EQ(p->GetPixels(), nullptr);
    }
  }
}

TEST_F(PreviewTest, ShortAndDamagedStreams) {
  std::string grey(101 * 3, '\0');
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<char>(i * 7);
  CWorkPage* page = RawPage({Image(101, 3, "/DeviceGray", grey.substr(0, 150)),
                             {Image(2, 2).first + " /Filter /FlateDecode", "this is no zlib data"},
                             {Image(2, 2).first + " /Filter /DCTDecode", "\xFF\xD8"},
                             {Image(101, 3, "/DeviceGray").first + " /Filter /FlateDecode", test::Deflate(grey)}});
  ASSERT_NE(page, nullptr);
  page->previews.LoadAll(page);
  // A short stream: the rest of the rows is blank, never stale memory.
  const std::uint8_t* pixels = page->previews[0].GetPixels();
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels), 150), grey.substr(0, 150));
  for (int i = 150; i < 303; ++i) EXPECT_EQ(pixels[i], 0) << i;
  // Streams that cannot be decoded give nothing, and are tried again later.
  for (int i : {1, 2}) {
    EXPECT_EQ(page->previews[i].GetPixels(), nullptr);
    EXPECT_EQ(page->previews[i].GetPixels(), nullptr);
    EXPECT_FALSE(page->previews[i].HasPixels());
  }
  pixels = page->previews[3].GetPixels();
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels), grey.size()), grey);
}

TEST_F(PreviewTest, LocksKeepPixelsUntilTheLastUnlock) {
  CWorkPage* page = RawPage({Image(2, 1, "/DeviceRGB", "abcdef")});
  ASSERT_NE(page, nullptr);
  CWorkPagePreview* p = page->GetPreview(1, 1);
  // Two elements show the page.
  page->previews.Lock();
  page->previews.Lock();
  ASSERT_NE(p->GetPixels(), nullptr);
  page->previews.Unlock();
  EXPECT_TRUE(p->HasPixels());
  page->previews.Unlock();
  EXPECT_FALSE(p->HasPixels());
  EXPECT_EQ(p->width, 2);  // the description stays
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p->GetPixels()), 6), "abcdef");
  page->previews.Unlock();  // one too many changes nothing
  EXPECT_EQ(page->previews.LockCount(), 0);
}

TEST_F(PreviewTest, PageOfAClosedFile) {
  CWorkPage* page = RawPage({Image(2, 1, "/DeviceRGB", "abcdef")});
  ASSERT_NE(page, nullptr);
  WorkPageRef kept(page);
  CWorkPagePreview* p = page->GetPreview(1, 1);
  ASSERT_NE(p->GetPixels(), nullptr);
  p->FreePixels();
  // The file goes while someone still holds the page.
  ReleaseWorkFile(files_.back());
  files_.pop_back();
  EXPECT_EQ(kept->file, nullptr);
  EXPECT_EQ(p->GetPixels(), nullptr);
  EXPECT_TRUE(kept->GetInfoDict().IsNull());
}

// A printed page's preview from its plates: paper where every plate is
// paper (the blank a transparent page lets through), the inks multiplied
// where plates overlap, each plate stretched over the picture, and a
// plate without an ink in its own colours.
TEST(ComposePlates, InksMultiplyAndPaperStaysPaper) {
  const std::array<double, 4> cyan{1, 0, 0, 0}, magenta{0, 1, 0, 0};
  // Two pixels: paper, then black; the magenta plate is one pixel wide.
  const std::uint8_t cyanPlate[2] = {254, 0}, magentaPlate[1] = {0}, paper[2] = {254, 254};
  const std::uint8_t red[6] = {254, 254, 254, 200, 10, 10};
  std::vector<std::uint8_t> rgb;
  ComposePlates({{{cyanPlate, 2, 1, 2, false}, &cyan}, {{paper, 2, 1, 2, false}, &magenta}}, 2, 1, rgb);
  ASSERT_EQ(rgb.size(), 6u);
  EXPECT_EQ(std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + 3), std::vector<std::uint8_t>(3, 254));
  EXPECT_LT(rgb[3], 100) << "cyan takes out red";
  EXPECT_GT(rgb[5], 150);
  ComposePlates({{{cyanPlate, 2, 1, 2, false}, &cyan}, {{magentaPlate, 1, 1, 1, false}, &magenta}}, 2, 1, rgb);
  EXPECT_LT(rgb[1], 100) << "the magenta plate covers the picture";
  EXPECT_GT(rgb[0], rgb[1]) << "magenta alone is reddest";
  EXPECT_GT(rgb[5], rgb[3] + 40) << "cyan over magenta is blue";
  EXPECT_GT(rgb[5], rgb[4] + 40);
  ComposePlates({{{red, 2, 1, 6, true}, nullptr}}, 2, 1, rgb);
  EXPECT_EQ(rgb, (std::vector<std::uint8_t>{254, 254, 254, 200, 10, 10}));
}

}  // namespace
}  // namespace tessel
