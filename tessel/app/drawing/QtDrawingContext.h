// The drawing context over a Qt painter: on the off-screen picture (a
// painter on ScreenBufferImage), on a widget or on a printer. Every call
// keeps the window system's pixel rules that the model draws by:
// - lines leave out their end pixel; dotted pens are one pixel on, one
//   off from each line's start, the gaps in the background colour when
//   the background is opaque;
// - the exclusive-or raster op is byte xor of the pen's colour (pens only;
//   brushes and fills always copy);
// - fills and brushes cover the pixels whose centres lie inside; hatched
//   brushes repeat every 8 pixels from the brush's origin, gaps untouched;
// - drawing is aliased, in logical pixels.
// The painter's own state (pen, brush, clip, composition) belongs to this
// context while it lives.
#pragma once

#include <QFont>
#include <optional>

#include "tessel/model/DrawingContext.h"

class QPainter;
class QPainterPath;

namespace tessel {

class QtFontMetrics;

class QtDrawingContext final : public DrawingContext {
public:
  // `surface` is the painter's drawing area in client pixels (what
  // GetClipBox reports without a clip). `target` is the off-screen picture
  // the painter draws on, if it does: transferring that picture to itself
  // is nothing to do.
  QtDrawingContext(QPainter& painter, const QtFontMetrics& fonts, const IRect& surface,
                   const ScreenBuffer* target = nullptr);

  void SetViewportOrigin(IPoint origin) { viewportOrigin_ = origin; }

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
  void MarkTextOut(const IRect& box, int turns, std::string_view text) override;
  void DrawTextInBox(const IRect& box, std::string_view text, TextBoxAlign align) override;
  void TransferBuffer(const ScreenBuffer& buffer, const IRect& rect) override;

private:
  IRect Limits() const;
  void Line(IPoint from, IPoint to);
  // True when the painter draws on target_'s pixels, untransformed.
  bool DrawsOnTarget() const;
  void StraightPixels(bool alongX, int fixed, long long lo, long long hi, long long start, bool dotted, bool gaps);
  void PenMode(bool on);
  void FillBrush(const QPainterPath& path);
  // Text in the text colour with its top-left corner at `topLeft`; with an
  // opaque background, `box` first in the background colour.
  void Text(IPoint topLeft, const IRect& box, std::string_view text, bool opaque);
  const QFont& CurrentFont() const;

  QPainter& painter_;
  const QtFontMetrics& fonts_;
  IRect surface_;
  const ScreenBuffer* target_;
  std::optional<IRect> clip_;
  IPoint viewportOrigin_;
  IPoint pos_;

  DrawingSelections state_;
};

}  // namespace tessel
