// Drawing a page element into the layout view: the preview's pixels go
// straight into the view's off-screen picture, turned and mirrored as the
// element lies; frame, selection and page-name label go through the
// drawing context.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tessel/model/DrawingContext.h"
#include "tessel/model/FrameDrawing.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PathUtils.h"
#include "tessel/model/PlateColor.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/ScreenBuffer.h"
#include "tessel/model/ViewMapper.h"
#include "tessel/model/WorkFile.h"

namespace tessel {
namespace {

constexpr Rgb kLabelBackground{192, 220, 192};

// Which way preview columns and rows run over the destination box, for the
// eight orientation codes (the mappings of CPlacementTransform::TransformBox).
struct Spread {
  bool columnsAlongX;
  bool columnsReversed;
  bool rowsReversed;
};
constexpr Spread kSpreads[8] = {
    {true, false, false}, {false, false, true}, {true, true, true},   {false, true, false},
    {true, true, false},  {false, true, true},  {true, false, true},  {false, false, false},
};

// The shown part of the preview along one axis: first index and count.
// Nothing (false) for a source extent that is zero or not finite.
bool PreviewRange(double from, double to, double extent, int pixels, long long& first, long long& count) {
  if (!(extent > 0) || !std::isfinite(extent) || !std::isfinite(from) || !std::isfinite(to) || pixels <= 0)
    return false;
  const double a = from * pixels / extent + 0.5, b = to * pixels / extent - 0.5;
  first = std::clamp(static_cast<long long>(std::clamp(a, 0.0, double(pixels - 1))), 0LL, pixels - 1LL);
  long long last = std::clamp(static_cast<long long>(std::clamp(b, 0.0, double(pixels - 1))), 0LL, pixels - 1LL);
  if (last < first) last = first;
  count = last - first + 1;
  return true;
}

// Preview column for destination pixel j of an axis of d pixels: the
// column the midpoint stepping reaches there (the error term starts at
// (d - 1) / 2, loses n - 1 per pixel and gains d - 1 per column while it is
// negative), in closed form so a one-pixel axis cannot loop.
long long SteppedColumn(long long j, long long d, long long n) {
  if (d <= 1 || n <= 1) return 0;
  const long long deficit = j * (n - 1) - (d - 1) / 2;
  const long long col = deficit <= 0 ? 0 : (deficit + d - 2) / (d - 1);
  return std::min(col, n - 1);
}

}  // namespace

void CPageElement::Draw(const ViewMapper& mapper, DrawingContext& dc, ScreenBuffer& buffer, const IRect& update,
                        std::span<int> columns) {
  if (IsUnavailable()) return;
  IRect placed, page;
  GetDeviceBox(kPlacedBox, placed, mapper);
  GetDeviceBox(kPageBox, page, mapper);
  const IRect box = mapper.ConvertRect(placed, ViewMapper::kLayout, ViewMapper::kClient);
  const auto clampSide = [](long long v) { return static_cast<int>(std::clamp(v, 1LL, 1LL << 20)); };
  const PreviewPixels preview = GetPreview(clampSide(page.Width()), clampSide(page.Height()));
  const bool drawFrameSetting = settings::FilmView_DrawPageFrame.Get() != 0;
  bool frame = !preview.pixels || (!bare && drawFrameSetting);

  if (preview.pixels && !DrawPreview(preview, box, buffer, update, columns)) frame = true;

  if (frame && box.Intersects(update)) DrawFrameLines(dc, box, update, 1);

  if (selected) {
    const Pen oldPen = dc.SelectPen({PenStyle::kDot, 1, kWhiteRgb});
    const RasterOp oldOp = dc.SetRasterOp(RasterOp::kXorPen);
    const Brush oldBrush = dc.SelectBrush(Brush::Null());
    const BackgroundMode oldMode = dc.SetBackgroundMode(BackgroundMode::kTransparent);
    IRect sel;
    GetDeviceBox(kSelectionBox, sel, mapper);
    sel = mapper.ConvertRect(sel, ViewMapper::kLayout, ViewMapper::kClient);
    if (sel.Intersects(update)) {
      if (drawFrameSetting) {
        const Pen dotted = dc.SelectPen(Pen::White());
        DrawFrameLines(dc, sel, update, 1);
        dc.SelectPen(dotted);
      }
      DrawFrameLines(dc, sel, update, 1);
    }
    dc.SetBackgroundMode(oldMode);
    dc.SelectBrush(oldBrush);
    dc.SetRasterOp(oldOp);
    dc.SelectPen(oldPen);
  }

  if (!bare && settings::FilmView_DrawPageName.Get() && box.Intersects(update)) DrawLabel(dc, box, update);
}

bool CPageElement::DrawPreview(const PreviewPixels& pv, const IRect& box, ScreenBuffer& buffer, const IRect& update,
                               std::span<int> columns) const {
  long long c0, nc, r0, nr;
  if (!PreviewRange(sourceBox_.x0, sourceBox_.x1, sourceWidth_, pv.width, c0, nc) ||
      !PreviewRange(sourceBox_.y0, sourceBox_.y1, sourceHeight_, pv.height, r0, nr))
    return false;
  const IRect visible = box.Intersect(buffer.Bounds()).Intersect(update);
  if (visible.IsEmpty()) return true;

  const int code = effectiveTransform_.GetOrientationCode() & 7;
  const Spread spread = kSpreads[code];
  const long long bw = box.Width(), bh = box.Height();
  const long long d = spread.columnsAlongX ? bw : bh;  // extent the preview columns run along
  const long long e = spread.columnsAlongX ? bh : bw;  // extent the preview rows run along
  const int comps = pv.rgb ? 3 : 1;
  const auto columnOffset = [&](long long j) {
    if (spread.columnsReversed) j = d - 1 - j;
    return (c0 + SteppedColumn(j, d, nc)) * comps;
  };
  const auto rowOffset = [&](long long i) {
    if (spread.rowsReversed) i = e - 1 - i;
    return (r0 + std::min(i * nr / e, nr - 1)) * static_cast<long long>(pv.rowBytes);
  };

  // One offset per visible destination column: the preview column for
  // upright boxes, the preview row for turned ones. Computed once per draw.
  const std::size_t n = static_cast<std::size_t>(visible.Width());
  std::vector<int> own;
  std::span<int> table = columns;
  if (table.size() < n) {
    own.resize(n);
    table = own;
  }
  for (std::size_t k = 0; k < n; ++k) {
    const long long j = visible.left + static_cast<long long>(k) - box.left;
    table[k] = static_cast<int>(spread.columnsAlongX ? columnOffset(j) : rowOffset(j));
  }

  const bool invert = effectiveTransform_.invert != 0;
  const bool skipWhite = transparent != 0;
  for (int y = visible.top; y < visible.bottom; ++y) {
    const long long i = y - static_cast<long long>(box.top);
    const std::uint8_t* base = pv.pixels + (spread.columnsAlongX ? rowOffset(i) : columnOffset(i));
    std::uint8_t* out = buffer.Row(y) + static_cast<std::size_t>(visible.left) * 3;
    for (std::size_t k = 0; k < n; ++k, out += 3) {
      const std::uint8_t* src = base + table[k];
      std::uint8_t r = src[0], g = pv.rgb ? src[1] : src[0], b = pv.rgb ? src[2] : src[0];
      if (skipWhite && r == 254 && g == 254 && b == 254) continue;
      if (invert) r = 255 - r, g = 255 - g, b = 255 - b;
      out[0] = b;
      out[1] = g;
      out[2] = r;
    }
  }
  return true;
}

void CPageElement::DrawLabel(DrawingContext& dc, const IRect& box, const IRect& update) const {
  const CWorkPage* shown = GetShownPage(false);
  if (!shown) return;
  const Font oldFont = dc.SelectFont(Font::kLabel);
  std::string number = std::to_string(shown->pageNumber);
  if (shown->plate) number += " " + shown->plate->name;
  const std::string path = docFile_ && docFile_->workFile ? docFile_->workFile->path : std::string();
  const std::string full = SplitPath(path, kPathName) + " " + number;
  ISize size = dc.GetTextExtent(full);
  std::string_view text = full;
  if (box.Height() - 2 >= size.cy) {
    if (box.Width() - 4 < size.cx) {
      text = number;
      size = dc.GetTextExtent(number);
    }
    if (box.Width() - 4 >= size.cx) {
      IRect label;
      label.left = static_cast<int>(box.left + (box.Width() - 4 - size.cx) / 2);
      label.right = label.left + size.cx + 4;
      label.top = static_cast<int>(box.top + (box.Height() - size.cy - 2) / 2 + 1);
      label.bottom = label.top + size.cy + 2;
      if (label.Intersects(update)) {
        const Rgb oldText = dc.SetTextColor(kBlackRgb);
        const Rgb oldBack = dc.SetBackgroundColor(kLabelBackground);
        dc.TextOutOpaque(label.left + 2, label.top + 1, label, text);
        dc.SetBackgroundColor(oldBack);
        dc.SetTextColor(oldText);
      }
    }
  }
  dc.SelectFont(oldFont);
}

}  // namespace tessel
