// Drawing page elements: preview pixels straight into the view's picture,
// turned and mirrored as the element lies, and the frame, selection and
// page-name label through the drawing context.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/ScreenBuffer.h"
#include "tessel/model/ViewMapper.h"
#include "tessel/model/tests/PageElementFixtures.h"
#include "tessel/model/tests/RecordingDrawingContext.h"

namespace tessel {
namespace {

using test::PageFixtures;

constexpr Rgb kBackground{1, 2, 3};

// Where source pixel (sx, sy) of a w x h preview lands in the box, for each
// orientation code: the code's quarter turns clockwise, codes 4 to 7 after
// mirroring left to right.
void Forward(int code, int sx, int sy, int w, int h, int& dx, int& dy) {
  switch (code) {
    case 0: dx = sx, dy = sy; break;
    case 1: dx = h - 1 - sy, dy = sx; break;
    case 2: dx = w - 1 - sx, dy = h - 1 - sy; break;
    case 3: dx = sy, dy = w - 1 - sx; break;
    case 4: dx = w - 1 - sx, dy = sy; break;
    case 5: dx = h - 1 - sy, dy = w - 1 - sx; break;
    case 6: dx = sx, dy = h - 1 - sy; break;
    default: dx = sy, dy = sx; break;
  }
}

std::vector<std::uint8_t> Snapshot(const ScreenBuffer& b) {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < b.Height(); ++y) bytes.insert(bytes.end(), b.Row(y), b.Row(y) + b.Stride());
  return bytes;
}

struct DrawSetup {
  PageFixtures f;
  CPageLayoutSet set;
  ViewMapper mapper;
  RecordingDrawingContext dc;
  DrawSetup() {
    f.AddAll(set);
    mapper.SetScale(1.0);
  }
  void Draw(CPageElement& e, ScreenBuffer& buffer) {
    e.Draw(mapper, dc, buffer, buffer.Bounds(), buffer.ColumnTable());
  }
};

TEST(PageElementDraw, PreviewPixelsLandWhereTheTurnPutsThem) {
  DrawSetup s;
  for (bool rgb : {true, false}) {
    const int w = rgb ? 4 : 3, h = rgb ? 3 : 2;
    for (int o = 0; o < 4; ++o)
      for (int xm = 0; xm < 2; ++xm)
        for (int invert = 0; invert < 2; ++invert)
          for (int transparent = 0; transparent < 2; ++transparent) {
            PageElementValues v;
            v.x = 5;
            v.y = 4;
            v.transform.Set(o, xm, 0, 1, 1, invert);
            v.transparent = transparent;
            CPageElement e(&s.set, rgb ? PageFixtures::tinyRgbId : PageFixtures::tinyGrayId, 0, 1, v);
            e.bare = 1;
            const int code = e.GetEffectiveTransform().GetOrientationCode();
            const std::string what = std::string(rgb ? "rgb" : "gray") + " code " + std::to_string(code) +
                                     " invert " + std::to_string(invert) + " transparent " +
                                     std::to_string(transparent);
            ScreenBuffer buffer(16, 12);
            buffer.Fill(kBackground);
            s.Draw(e, buffer);
            std::vector<std::vector<bool>> covered(12, std::vector<bool>(16, false));
            for (int sy = 0; sy < h; ++sy)
              for (int sx = 0; sx < w; ++sx) {
                int dx, dy;
                Forward(code, sx, sy, w, h, dx, dy);
                dx += 5;
                dy += 4;
                covered[dy][dx] = true;
                int r, g, b;
                if (rgb) {
                  const auto p = PageFixtures::RgbPixel(sx, sy);
                  r = p.r, g = p.g, b = p.b;
                } else {
                  r = g = b = PageFixtures::GrayPixel(sx, sy);
                }
                Rgb expected{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
                if (transparent && r == 254 && g == 254 && b == 254) {
                  expected = kBackground;
                } else if (invert) {
                  expected = {std::uint8_t(255 - r), std::uint8_t(255 - g), std::uint8_t(255 - b)};
                }
                EXPECT_EQ(buffer.Pixel(dx, dy), expected) << what << " source " << sx << "," << sy;
              }
            for (int y = 0; y < 12; ++y)
              for (int x = 0; x < 16; ++x)
                if (!covered[y][x]) {
                  EXPECT_EQ(buffer.Pixel(x, y), kBackground) << what << " at " << x << "," << y;
                }
          }
  }
}

TEST(PageElementDraw, DownscalingSamplesTheWholeWidth) {
  DrawSetup s;
  PageElementValues v;
  v.x = 5;
  v.y = 4;
  v.transform.Set(0, 0, 0, 3.0 / 8, 1, 0);
  CPageElement e(&s.set, PageFixtures::wideId, 0, 1, v);
  e.bare = 1;
  ScreenBuffer buffer(16, 8);
  buffer.Fill(kBackground);
  s.Draw(e, buffer);
  // Eight columns into three pixels: the first, a middle and the last.
  EXPECT_EQ(buffer.Pixel(5, 4), (Rgb{0, 0, 0}));
  EXPECT_EQ(buffer.Pixel(6, 4), (Rgb{90, 90, 90}));
  EXPECT_EQ(buffer.Pixel(7, 4), (Rgb{210, 210, 210}));
  EXPECT_EQ(buffer.Pixel(8, 4), kBackground);

  // Turned, the columns run down the box.
  e.Rotate(5);
  buffer.Fill(kBackground);
  s.Draw(e, buffer);
  EXPECT_EQ(buffer.Pixel(5, 4), (Rgb{0, 0, 0}));
  EXPECT_EQ(buffer.Pixel(5, 5), (Rgb{90, 90, 90}));
  EXPECT_EQ(buffer.Pixel(5, 6), (Rgb{210, 210, 210}));
}

TEST(PageElementDraw, NothingIsWrittenOutsideThePicture) {
  DrawSetup s;
  struct Case {
    double x, y, scale;
  };
  // Half outside on each side, a one-pixel box, and far outside.
  const Case cases[] = {{-2, 1, 1}, {3, -1, 1}, {4, 2, 1}, {1, 4, 1}, {2, 2, 0.25}, {-50, -50, 1}, {1e9, 1e9, 1}};
  for (const Case& c : cases) {
    for (int o = 0; o < 4; ++o) {
      PageElementValues v;
      v.x = c.x;
      v.y = c.y;
      v.transform.Set(o, 0, 0, c.scale, c.scale * 0.34, 0);
      CPageElement e(&s.set, PageFixtures::tinyRgbId, 0, 1, v);
      e.bare = 1;
      ScreenBuffer buffer(5, 5);  // rows of 15 bytes padded to 16
      buffer.Fill(kBackground);
      std::vector<std::uint8_t> before = Snapshot(buffer);
      ASSERT_NO_THROW(s.Draw(e, buffer)) << c.x << "," << c.y;
      IRect box;
      e.GetDeviceBox(kPlacedBox, box, s.mapper);
      const std::vector<std::uint8_t> after = Snapshot(buffer);
      for (int y = 0; y < 5; ++y)
        for (std::size_t i = 0; i < buffer.Stride(); ++i) {
          const int x = static_cast<int>(i / 3);
          if (i < 15 && box.Contains(x, y)) continue;
          EXPECT_EQ(after[y * buffer.Stride() + i], before[y * buffer.Stride() + i])
              << c.x << "," << c.y << " o " << o << " byte " << i << " row " << y;
        }
    }
  }
}

TEST(PageElementDraw, WithoutAUsablePreviewTheElementIsAFrame) {
  DrawSetup s;
  settings::FilmView_DrawPageFrame.Set(0);
  CPageElement e(&s.set, PageFixtures::damagedId, 0, 1, PageElementValues{});
  e.bare = 1;
  ScreenBuffer buffer(16, 16);
  buffer.Fill(kBackground);
  const auto before = Snapshot(buffer);
  s.Draw(e, buffer);
  EXPECT_EQ(Snapshot(buffer), before);
  const auto& rows = s.dc.Rows();
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r.rfind("LineTo", 0) == 0; }),
            4);

  // A good preview, bare: no frame at all.
  s.dc.Clear();
  CPageElement good(&s.set, PageFixtures::tinyRgbId, 0, 2, PageElementValues{});
  good.bare = 1;
  s.Draw(good, buffer);
  EXPECT_TRUE(std::none_of(s.dc.Rows().begin(), s.dc.Rows().end(),
                           [](const std::string& r) { return r.rfind("LineTo", 0) == 0; }));
}

// A page whose size is zero or not finite has no preview scale: the element
// is its frame (nothing at all when its box is empty), the picture keeps
// every byte, and the drawing context ends as it began.
TEST(PageElementDraw, ASourceWithoutAUsableSizeDrawsItsFrameOnly) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double w, h;
    bool frame;  // the placed box reaches into the picture
  };
  const Case cases[] = {
      {"zero", 0, 0, false},          {"zero width", 0, 3, false},        {"not a number", nan, 3, false},
      {"infinite", inf, inf, true},   {"infinitely high", 4, inf, true}, {"minus infinity", 4, -inf, false},
  };
  settings::FilmView_DrawPageFrame.Set(0);
  for (const Case& c : cases) {
    DrawSetup s;
    CDocWorkPage* page = s.set.GetDocWorkPage(PageFixtures::tinyRgbId, 0);
    ASSERT_NE(page, nullptr);
    page->width = c.w;
    page->height = c.h;
    for (int o = 0; o < 4; ++o) {
      PageElementValues v;
      v.x = 5;
      v.y = 4;
      v.transform.Set(o, 0, 0, 1, 1, 0);
      CPageElement e(&s.set, PageFixtures::tinyRgbId, 0, 1, v);
      e.bare = 1;
      ScreenBuffer buffer(16, 16);
      buffer.Fill(kBackground);
      const auto before = Snapshot(buffer);
      s.dc.Clear();
      ASSERT_NO_THROW(s.Draw(e, buffer)) << c.what;
      EXPECT_EQ(Snapshot(buffer), before) << c.what << " o " << o;
      const auto& rows = s.dc.Rows();
      const auto lines = std::count_if(rows.begin(), rows.end(),
                                       [](const std::string& r) { return r.rfind("LineTo", 0) == 0; });
      EXPECT_EQ(lines > 0, c.frame) << c.what << " o " << o;
      // Only lines: no text, fill or picture transfer.
      for (const std::string& r : rows)
        EXPECT_TRUE(r.rfind("LineTo", 0) == 0 || r.rfind("MoveTo", 0) == 0) << c.what << ": " << r;
      EXPECT_EQ(s.dc.State().pen, Pen::Black()) << c.what;
    }
  }
}

TEST(PageElementDraw, TheLabelShowsTheFullNameTheNumberOrNothing) {
  struct Case {
    double scale;
    std::string row;  // the TextOutOpaque row, empty for no label
  };
  // The page is 210 x 297 mm; label characters are 7 x 12 pixels.
  const Case cases[] = {
      {0.5, "TextOutOpaque 21 69 19 68 86 82 b-plain 1"},
      {0.2, "TextOutOpaque 17 24 15 23 26 37 1"},
      {0.04, ""},
  };
  for (const Case& c : cases) {
    DrawSetup s;
    s.mapper.SetScale(c.scale);
    CPageElement e(&s.set, PageFixtures::plainId, 0, 1, PageElementValues{});
    e.selected = 1;
    ScreenBuffer buffer(128, 160);
    s.Draw(e, buffer);
    const auto& rows = s.dc.Rows();
    const auto text = std::find_if(rows.begin(), rows.end(),
                                   [](const std::string& r) { return r.rfind("TextOutOpaque", 0) == 0; });
    if (c.row.empty()) {
      EXPECT_EQ(text, rows.end()) << c.scale;
    } else {
      ASSERT_NE(text, rows.end()) << c.scale;
      EXPECT_EQ(*text, c.row);
    }
    // The selection: a white dotted pen, exclusive-or, put back afterwards.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "SetRasterOp xor"), rows.end()) << c.scale;
    EXPECT_EQ(s.dc.State().op, RasterOp::kCopyPen);
    EXPECT_EQ(s.dc.State().font, Font::kDefault);
    EXPECT_EQ(s.dc.State().pen, Pen::Black());
  }
}

// The status bar names a page as its label on the layout does: the file's
// name, the page's number (counted from 1, not its index; the four plates
// of one page all carry that page's number) and its plate.
TEST(PageElementDraw, TheSourceNameCarriesTheNumberTheLabelShows) {
  const struct {
    std::uint32_t file;
    int page;
  } cases[] = {{PageFixtures::plainId, 0}, {PageFixtures::platesId, 0}, {PageFixtures::platesId, 2},
               {PageFixtures::separationId, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.file) + " page " + std::to_string(c.page));
    DrawSetup s;
    s.mapper.SetScale(1);
    CPageElement e(&s.set, c.file, c.page, 1, PageElementValues{});
    ScreenBuffer buffer(256, 320);
    s.Draw(e, buffer);
    const auto& rows = s.dc.Rows();
    const auto text = std::find_if(rows.begin(), rows.end(),
                                   [](const std::string& r) { return r.rfind("TextOutOpaque", 0) == 0; });
    ASSERT_NE(text, rows.end());
    // "TextOutOpaque" and six numbers, then the label's text.
    std::size_t at = 0;
    for (int word = 0; word < 7 && at != std::string::npos; ++word) at = text->find(' ', at + 1);
    ASSERT_NE(at, std::string::npos) << *text;
    EXPECT_EQ(e.GetSourceName(1), text->substr(at + 1));
  }
}

}  // namespace
}  // namespace tessel
