// A drawing context for tests that turns calls into pixels of a screen
// buffer (the window), to check the geometry of what is drawn:
// - lines one pixel wide whatever the pen's width, end pixel left out,
//   dotted pens one pixel on and one off from each line's start (the gaps
//   in the background colour when the background is opaque);
// - the exclusive-or raster op applies the pen's colour bytes by xor;
// - ellipses: the pixels whose centres lie inside the inscribed ellipse,
//   the brush inside and the pen on those that touch the outside;
// - polygons and rectangles: the brush on the pixel centres inside (hatched
//   brushes on their pattern only), then the outline with the pen;
// - text: only its opaque box (glyphs are of no interest here), the
//   baseline four fifths down the text's height.
// Work is bounded by the buffer: nothing is visited outside it.
#pragma once

#include <optional>

#include "tessel/model/DrawingContext.h"
#include "tessel/model/ScreenBuffer.h"
#include "tessel/model/tests/DrawingState.h"

namespace tessel {

class RasterDrawingContext : public DrawingContext {
public:
  explicit RasterDrawingContext(ScreenBuffer& window) : window_(window) {}

  Pen SelectPen(const Pen& pen) override;
  Brush SelectBrush(const Brush& brush) override;
  RasterOp SetRasterOp(RasterOp op) override;
  BackgroundMode SetBackgroundMode(BackgroundMode mode) override;
  Rgb SetBackgroundColor(Rgb color) override;
  Rgb SetTextColor(Rgb color) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void Ellipse(const IRect& bounds) override;
  void FillRect(const IRect& rect, Rgb color) override;
  void SetClipRect(const IRect& rect) override;
  void ResetClip() override;
  Font SelectFont(Font font) override;
  ISize GetTextExtent(std::string_view text) override;
  void TextOutOpaque(int x, int y, const IRect& box, std::string_view text) override;
  PolygonFillMode SetPolygonFillMode(PolygonFillMode mode) override;
  void Polygon(const IPoint* points, int count) override;
  void Rectangle(const IRect& rect) override;
  IRect GetClipBox() override;
  IPoint GetViewportOrigin() override;
  TextAlign SetTextAlign(TextAlign align) override;
  void TextOut(int x, int y, std::string_view text) override;
  void DrawTextInBox(const IRect& box, std::string_view text, TextBoxAlign align) override;
  void MarkTextOut(const IRect& box, int turns, std::string_view text) override;
  void TransferBuffer(const ScreenBuffer& buffer, const IRect& rect) override;

private:
  IRect Limits() const;  // the window, cut by the clip
  void Plot(int x, int y, Rgb color, bool penOp);
  void Fill(const IRect& rect, Rgb color);
  bool BrushCovers(int x, int y) const;
  void PaintBrush(int x, int y);

  ScreenBuffer& window_;
  std::optional<IRect> clip_;
  DrawingState state_;
  IPoint pos_;
};

}  // namespace tessel
