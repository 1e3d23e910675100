// A drawing context for tests that writes every call as one table row
// ("LineTo 4 9", "SelectPen dot 1 ffffff") and passes it on to another
// context when given one (a raster, to look at the pixels too). Text has
// the fixed metrics of DrawingState.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tessel/model/DrawingContext.h"
#include "tessel/model/tests/DrawingState.h"

namespace tessel {

class RecordingDrawingContext : public DrawingContext {
public:
  explicit RecordingDrawingContext(DrawingContext* target = nullptr, bool hasLabelFont = true)
      : target_(target), hasLabelFont_(hasLabelFont) {}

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

  const std::vector<std::string>& Rows() const { return rows_; }
  void Clear() { rows_.clear(); }
  const DrawingState& State() const { return state_; }
  // What GetClipBox answers without a clip (the window), and the viewport
  // origin the context reports.
  void SetSurface(const IRect& surface) { surface_ = surface; }
  void SetViewportOrigin(IPoint origin) { viewportOrigin_ = origin; }

  // Row texts of values, as the rows show them.
  static std::string Describe(const Pen& pen);
  static std::string Describe(const Brush& brush);
  static std::string Describe(Rgb color);
  static std::string Describe(const IRect& r);
  static std::string Describe(TextAlign a);
  static std::string Describe(TextBoxAlign a);

private:
  void Row(std::string text) { rows_.push_back(std::move(text)); }

  DrawingContext* target_;
  bool hasLabelFont_;
  std::vector<std::string> rows_;
  DrawingState state_;
  std::optional<IRect> clip_;
  IRect surface_{0, 0, 4000, 4000};
  IPoint viewportOrigin_;
};

}  // namespace tessel
