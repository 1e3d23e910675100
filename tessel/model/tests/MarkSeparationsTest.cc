// Marks on a real sheet page, checked from outside: qpdf accepts the file,
// poppler renders it, and Ghostscript's separation device shows each mark
// on the plates it belongs to.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdfio/Document.h"
#include "pdfio/tests/WriterSupport.h"
#include "tessel/model/CropMarkElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/PlateColor.h"
#include "tessel/model/RegMarkElement.h"
#include "tessel/model/TextMarkElement.h"
#include "tessel/model/tests/RecordingSheetWriter.h"

namespace tessel {
namespace {

using pdfio_test::Quote;
using pdfio_test::RunCommand;

// The layout's colours as composite pages of Cyan and Black.
CPlateColor CyanBlack() {
  CPlateColor c;
  c.SetSeparationList({"Cyan", "Black"});
  return c;
}

template <class Mark>
class OnCyanBlack : public Mark {
public:
  using Mark::Mark;

protected:
  void LayoutColor(CPlateColor& out, bool, bool) const override { out = CyanBlack(); }
};

// An 8-bit single-channel image read from an uncompressed one-strip TIFF.
struct Gray {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  int At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

bool ReadGrayTiff(const std::string& path, Gray& out) {
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 8 || data.compare(0, 2, "II") != 0) return false;
  auto u16 = [&](std::size_t at) { return static_cast<unsigned>(static_cast<std::uint8_t>(data[at])) |
                                          static_cast<unsigned>(static_cast<std::uint8_t>(data[at + 1])) << 8; };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  const std::size_t ifd = u32(4);
  if (ifd + 2 > data.size()) return false;
  std::size_t offset = 0;
  for (unsigned i = 0, n = u16(ifd); i < n && ifd + 2 + 12 * (i + 1) <= data.size(); ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    const unsigned tag = u16(e), type = u16(e + 2);
    const unsigned value = type == 3 ? u16(e + 8) : u32(e + 8);
    if (tag == 256) out.width = static_cast<int>(value);
    if (tag == 257) out.height = static_cast<int>(value);
    if (tag == 273) offset = value;
  }
  const std::size_t size = static_cast<std::size_t>(out.width) * out.height;
  if (!offset || offset + size > data.size()) return false;
  out.pixels.assign(data.begin() + static_cast<std::ptrdiff_t>(offset),
                    data.begin() + static_cast<std::ptrdiff_t>(offset + size));
  return true;
}

TEST(MarkSeparations, MarksLandOnTheirOwnPlates) {
  REQUIRE_TOOL("qpdf", "qpdf");
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  REQUIRE_TOOL("gs", "ghostscript");
  REQUIRE_TOOL("tiffcp", "libtiff-tools");
  char folderName[] = "/tmp/marksepXXXXXX";
  ASSERT_NE(mkdtemp(folderName), nullptr);
  const std::filesystem::path folder = folderName;
  const std::string path = (folder / "marks.pdf").string();

  CPageLayoutSet set;
  set.fileName = "job";
  CPageLayout layout(&set);
  layout.name = "S1";
  // A 100 x 100 mm page: a Cyan-only crop mark across the top, a
  // registration target in the middle, a text mark at the bottom.
  OnCyanBlack<CCropMarkElement> crop(nullptr, 1, {.x = 10, .y = 10, .length = 80, .lineWidth = 0.5, .names = {"Cyan"}});
  OnCyanBlack<CRegMarkElement> reg(nullptr, 2, 40, 40, 20, 0.5, 0, 0, 0, {});
  OnCyanBlack<CTextMarkElement> text(&set, 3, 10, 85, 0, "$job $sheet $color", 20, 0, 0, 0, 0, {});
  text.OnAddedToLayout(&layout);

  PDFIO::Document* document = PDFIO::Document::Create(path.c_str());
  ASSERT_NE(document, nullptr);
  RecordingSheetWriter writer;
  const double side = 100 * kPointsPerMillimetre;
  writer.BeginPage(document, side, side, 0, nullptr);
  crop.WritePdf(writer);
  reg.WritePdf(writer);
  text.WritePdf(writer);
  writer.EndPage();
  SaveAndClose(document);
  text.OnRemovedFromLayout();

  const auto check = RunCommand("qpdf --check " + Quote(path));
  EXPECT_EQ(check.status, 0) << check.out;
  const auto render = pdfio_test::RenderPage(path);
  EXPECT_GT(render.width, 0) << "pdftoppm renders the page";

  const std::string base = (folder / "p.tif").string();
  const auto gs = RunCommand("cd " + Quote(folder.string()) + " && gs -q -dNOPAUSE -dBATCH -sDEVICE=tiffsep -r150 " +
                             "-sOutputFile=p.tif marks.pdf 2>&1");
  ASSERT_EQ(gs.status, 0) << gs.out;
  auto plate = [&](const std::string& name) {
    const std::string from = (folder / ("p(" + name + ").tif")).string();
    const std::string to = (folder / ("plain-" + name + ".tif")).string();
    Gray g;
    const auto cp = RunCommand("tiffcp -c none -r 100000 " + Quote(from) + " " + Quote(to) + " 2>&1");
    EXPECT_EQ(cp.status, 0) << name << ": " << cp.out;
    EXPECT_TRUE(ReadGrayTiff(to, g)) << name;
    return g;
  };
  const double px = 150 / 25.4;  // pixels per millimetre
  auto inked = [&](const Gray& g, double xmm, double ymm) {
    if (g.pixels.empty()) return false;
    const int x = static_cast<int>(xmm * px), y = static_cast<int>(ymm * px);
    return g.At(x, y) != g.At(1, 1);  // the corner carries no ink
  };
  const Gray cyan = plate("Cyan"), black = plate("Black"), magenta = plate("Magenta");
  ASSERT_FALSE(cyan.pixels.empty());
  ASSERT_FALSE(black.pixels.empty());
  // The crop mark: on Cyan only.
  EXPECT_TRUE(inked(cyan, 50, 10));
  EXPECT_FALSE(inked(black, 50, 10));
  EXPECT_FALSE(inked(magenta, 50, 10));
  // The registration mark's cross arm: on every plate.
  for (const Gray* g : {&cyan, &black, &magenta}) EXPECT_TRUE(inked(*g, 45, 50));
  // The text "job S1 " then the plate's own name: each letter cell is
  // 20 pt x 0.6 = 4.23 mm wide, so "Cyan" fills cells 7 to 10 and "Black"
  // cells 11 to 15. Look for ink in the middle rows of those cells.
  auto cellInked = [&](const Gray& g, int cell) {
    const double left = 10 + cell * 20 * 0.6 * 25.4 / 72;
    for (double x = left + 0.3; x < left + 4.0; x += 0.2)
      for (double y = 86; y < 91; y += 0.2)
        if (inked(g, x, y)) return true;
    return false;
  };
  EXPECT_TRUE(cellInked(cyan, 7));
  EXPECT_FALSE(cellInked(cyan, 12));
  EXPECT_TRUE(cellInked(black, 12));
  EXPECT_FALSE(cellInked(black, 7));
  EXPECT_TRUE(cellInked(cyan, 0) && cellInked(black, 0));  // the "j" of job on both
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tessel
