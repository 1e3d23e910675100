// The one interface through which the model draws. The layout view
// implements it over a Qt painter on its off-screen picture; tests record
// the calls as table rows (tests/RecordingDrawingContext.h) and turn them
// into pixels (tests/RasterDrawingContext.h). Each call stands for one call
// of the window system's device context, with its meaning:
//
// - Coordinates are client pixels of the window; rectangles have exclusive
//   right and bottom edges (DeviceRect.h).
// - Select and Set calls return what was in effect before, so that a
//   caller can put it back; a drawing function leaves the context as it
//   found it unless it says otherwise.
// - Lines, ellipses and text are limited to the clip rectangle when one is
//   set; fills too.
#pragma once

#include <string_view>

#include "tessel/model/DeviceRect.h"
#include "tessel/model/DrawingTypes.h"

namespace tessel {

class ScreenBuffer;

class DrawingContext {
public:
  virtual ~DrawingContext() = default;

  // The pen for lines and outlines, the brush for the inside of figures.
  virtual Pen SelectPen(const Pen& pen) = 0;
  virtual Brush SelectBrush(const Brush& brush) = 0;
  // Copy or exclusive-or of the pen's pixels.
  virtual RasterOp SetRasterOp(RasterOp op) = 0;
  // Background mode and colour: the gaps of dotted lines and the box behind
  // opaque text.
  virtual BackgroundMode SetBackgroundMode(BackgroundMode mode) = 0;
  virtual Rgb SetBackgroundColor(Rgb color) = 0;
  virtual Rgb SetTextColor(Rgb color) = 0;

  // A line from the current position to (x, y) with the pen; the end pixel
  // is not drawn, and (x, y) becomes the current position.
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  // The ellipse inscribed in `bounds`: its outline with the pen, its inside
  // with the brush.
  virtual void Ellipse(const IRect& bounds) = 0;
  // Fills a rectangle with one colour, whatever the pen, brush and raster op.
  virtual void FillRect(const IRect& rect, Rgb color) = 0;

  // Limits all further drawing to `rect` (client pixels), or lifts the limit.
  virtual void SetClipRect(const IRect& rect) = 0;
  virtual void ResetClip() = 0;

  // The font for text. Asking for the label font when the main window has
  // none keeps the default font. Returns the font selected before.
  virtual Font SelectFont(Font font) = 0;
  // The size of a text in the current font, in pixels.
  virtual ISize GetTextExtent(std::string_view text) = 0;
  // Fills `box` with the background colour, then draws the text in the text
  // colour with its top-left corner at (x, y), limited to `box`.
  virtual void TextOutOpaque(int x, int y, const IRect& box, std::string_view text) = 0;

  // ---- figures, clipping and text of the template views ----
  // How Polygon decides the inside of a self-overlapping outline.
  virtual PolygonFillMode SetPolygonFillMode(PolygonFillMode mode) = 0;
  // A closed polygon through `count` points: its inside with the brush, its
  // outline with the pen.
  virtual void Polygon(const IPoint* points, int count) = 0;
  // The rectangle's inside with the brush and its outline (the outermost
  // pixels of `rect`) with the pen.
  virtual void Rectangle(const IRect& rect) = 0;
  // The clip rectangle in effect, or the whole drawing surface without one.
  virtual IRect GetClipBox() = 0;
  // Where the view's origin lies in client pixels (a scrolled view's is
  // negative); hatched brushes align their pattern to it.
  virtual IPoint GetViewportOrigin() = 0;
  // The reference point of TextOut.
  virtual TextAlign SetTextAlign(TextAlign align) = 0;
  // One line of text in the text colour with its reference point at
  // (x, y); the box behind it in the background colour when the background
  // is opaque.
  virtual void TextOut(int x, int y, std::string_view text) = 0;
  // One line of text placed in `box` by `align`, as TextOut otherwise; not
  // cut to the box.
  virtual void DrawTextInBox(const IRect& box, std::string_view text, TextBoxAlign align) = 0;

  // ---- the printed face of text marks ----
  // One line of text in the monospaced face the marks print in (each
  // character 0.6 of the em wide), in the text colour, stretched to fill
  // `box`: the em is the box's height, or its width when the text is
  // turned by an odd number of quarter turns. `turns` quarter turns
  // clockwise on the screen, as the mark's orientation 0..3 turns it on the
  // sheet. Limited to the clip rectangle.
  virtual void MarkTextOut(const IRect& box, int turns, std::string_view text) = 0;

  // Copies the part `rect` of the off-screen picture to the same place in
  // the window.
  virtual void TransferBuffer(const ScreenBuffer& buffer, const IRect& rect) = 0;
};

}  // namespace tessel
