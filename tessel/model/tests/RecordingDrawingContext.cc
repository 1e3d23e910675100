/*
 * Implements the recording context: each drawing call builds one text row from the Describe
 * helpers, appends it through Row, and then forwards the same call to target_ when one was given.
 * Setters keep the new value in state_ and return the previous one with std::exchange, so callers
 * can restore it; the value returned comes from state_, not from the target. Queries
 * (GetTextExtent, GetClipBox, GetViewportOrigin) write no row. They ask the target first and
 * otherwise answer from local state: DrawingState's metrics, clip_ or surface_, and
 * viewportOrigin_.
 */
#include "tessel/model/tests/RecordingDrawingContext.h"

#include <cstdio>
#include <utility>

namespace tessel {
namespace {

// Values outside the three handled enumerators fall through to "?".
const char* StyleName(PenStyle s) {
  switch (s) {
    case PenStyle::kSolid: return "solid";
    case PenStyle::kDot: return "dot";
    case PenStyle::kNull: return "null";
  }
  return "?";
}

// Puts a space before each value, so {4, 9} gives " 4 9" and "MoveTo" + Ints reads "MoveTo 4 9";
// an empty list gives "".
std::string Ints(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += " " + std::to_string(v);
  return out;
}

}  // namespace

std::string RecordingDrawingContext::Describe(Rgb c) {
  // Eight bytes hold six hex digits plus the terminator; each channel becomes two lowercase
  // digits, e.g. r=255, g=0, b=16 gives "ff0010".
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::string RecordingDrawingContext::Describe(const Pen& p) {
  // A null pen shows only "null", dropping width and colour; others read like "dot 1 ffffff".
  if (p.style == PenStyle::kNull) return "null";
  return std::string(StyleName(p.style)) + " " + std::to_string(p.width) + " " + Describe(p.color);
}

std::string RecordingDrawingContext::Describe(const Brush& b) {
  if (b.null) return "null";
  // Only kNone is tested here, so every other hatch style is written as "diagcross" with its
  // colour and origin.
  if (b.hatch == HatchStyle::kNone) return "solid " + Describe(b.color);
  return "diagcross " + Describe(b.color) + " origin" + Ints({b.origin.x, b.origin.y});
}

std::string RecordingDrawingContext::Describe(TextAlign a) {
  // Any value that is neither left nor centre is shown as "right".
  const char* h = a.horizontal == TextHAlign::kLeft ? "left" : a.horizontal == TextHAlign::kCentre ? "centre" : "right";
  return std::string(h) + (a.baseline ? " baseline" : " top");
}

std::string RecordingDrawingContext::Describe(TextBoxAlign a) {
  const char* v = a.vertical == TextVAlign::kTop ? "top" : a.vertical == TextVAlign::kCentre ? "vcentre" : "bottom";
  // Keeps only the horizontal word, cutting Describe(TextAlign) at its first space, then adds the
  // vertical word; centre with bottom gives "centre bottom". "vcentre" keeps a vertical centre
  // apart from a horizontal one.
  return Describe(TextAlign{a.horizontal, false}).substr(0, Describe(TextAlign{a.horizontal, false}).find(' ')) + " " + v;
}

// substr(1) drops the leading space from Ints, so {1, 2, 3, 4} gives "1 2 3 4".
std::string RecordingDrawingContext::Describe(const IRect& r) { return Ints({r.left, r.top, r.right, r.bottom}).substr(1); }

Pen RecordingDrawingContext::SelectPen(const Pen& pen) {
  Row("SelectPen " + Describe(pen));
  if (target_) target_->SelectPen(pen);
  return std::exchange(state_.pen, pen);
}

Brush RecordingDrawingContext::SelectBrush(const Brush& brush) {
  Row("SelectBrush " + Describe(brush));
  if (target_) target_->SelectBrush(brush);
  return std::exchange(state_.brush, brush);
}

RasterOp RecordingDrawingContext::SetRasterOp(RasterOp op) {
  Row(op == RasterOp::kXorPen ? "SetRasterOp xor" : "SetRasterOp copy");
  if (target_) target_->SetRasterOp(op);
  return std::exchange(state_.op, op);
}

BackgroundMode RecordingDrawingContext::SetBackgroundMode(BackgroundMode mode) {
  Row(mode == BackgroundMode::kOpaque ? "SetBackgroundMode opaque" : "SetBackgroundMode transparent");
  if (target_) target_->SetBackgroundMode(mode);
  return std::exchange(state_.bkMode, mode);
}

Rgb RecordingDrawingContext::SetBackgroundColor(Rgb color) {
  Row("SetBackgroundColor " + Describe(color));
  if (target_) target_->SetBackgroundColor(color);
  return std::exchange(state_.bkColor, color);
}

Rgb RecordingDrawingContext::SetTextColor(Rgb color) {
  Row("SetTextColor " + Describe(color));
  if (target_) target_->SetTextColor(color);
  return std::exchange(state_.textColor, color);
}

void RecordingDrawingContext::MoveTo(int x, int y) {
  Row("MoveTo" + Ints({x, y}));
  if (target_) target_->MoveTo(x, y);
}

void RecordingDrawingContext::LineTo(int x, int y) {
  Row("LineTo" + Ints({x, y}));
  if (target_) target_->LineTo(x, y);
}

void RecordingDrawingContext::Ellipse(const IRect& bounds) {
  Row("Ellipse " + Describe(bounds));
  if (target_) target_->Ellipse(bounds);
}

void RecordingDrawingContext::FillRect(const IRect& rect, Rgb color) {
  Row("FillRect " + Describe(rect) + " " + Describe(color));
  if (target_) target_->FillRect(rect, color);
}

// The clip is kept locally so GetClipBox can answer without a target.
void RecordingDrawingContext::SetClipRect(const IRect& rect) {
  Row("SetClipRect " + Describe(rect));
  clip_ = rect;
  if (target_) target_->SetClipRect(rect);
}

void RecordingDrawingContext::ResetClip() {
  Row("ResetClip");
  clip_.reset();
  if (target_) target_->ResetClip();
}

Font RecordingDrawingContext::SelectFont(Font font) {
  Row(font == Font::kLabel ? "SelectFont label" : "SelectFont default");
  // Without a label font the window keeps its default one.
  const Font chosen = font == Font::kLabel && !hasLabelFont_ ? Font::kDefault : font;
  // The row shows the requested font, while the target and state_ get the substituted one.
  if (target_) target_->SelectFont(chosen);
  return std::exchange(state_.font, chosen);
}

ISize RecordingDrawingContext::GetTextExtent(std::string_view text) {
  return target_ ? target_->GetTextExtent(text) : state_.TextExtent(text);
}

void RecordingDrawingContext::TextOutOpaque(int x, int y, const IRect& box, std::string_view text) {
  Row("TextOutOpaque" + Ints({x, y}) + " " + Describe(box) + " " + std::string(text));
  if (target_) target_->TextOutOpaque(x, y, box, text);
}

PolygonFillMode RecordingDrawingContext::SetPolygonFillMode(PolygonFillMode mode) {
  Row(mode == PolygonFillMode::kWinding ? "SetPolygonFillMode winding" : "SetPolygonFillMode alternate");
  if (target_) target_->SetPolygonFillMode(mode);
  return std::exchange(state_.fillMode, mode);
}

void RecordingDrawingContext::Polygon(const IPoint* points, int count) {
  std::string row = "Polygon";
  // Each point adds " x y"; a count of zero records a bare "Polygon". points must hold count
  // entries.
  for (int i = 0; i < count; ++i) row += Ints({points[i].x, points[i].y});
  Row(row);
  if (target_) target_->Polygon(points, count);
}

void RecordingDrawingContext::Rectangle(const IRect& rect) {
  Row("Rectangle " + Describe(rect));
  if (target_) target_->Rectangle(rect);
}

IRect RecordingDrawingContext::GetClipBox() {
  // A target's clip box takes precedence over the locally kept clip.
  if (target_) return target_->GetClipBox();
  // Without a clip this is surface_, 0 0 4000 4000 unless SetSurface changed it.
  return clip_ ? *clip_ : surface_;
}

IPoint RecordingDrawingContext::GetViewportOrigin() {
  return target_ ? target_->GetViewportOrigin() : viewportOrigin_;
}

TextAlign RecordingDrawingContext::SetTextAlign(TextAlign align) {
  Row("SetTextAlign " + Describe(align));
  if (target_) target_->SetTextAlign(align);
  return std::exchange(state_.textAlign, align);
}

void RecordingDrawingContext::TextOut(int x, int y, std::string_view text) {
  Row("TextOut" + Ints({x, y}) + " " + std::string(text));
  if (target_) target_->TextOut(x, y, text);
}

void RecordingDrawingContext::DrawTextInBox(const IRect& box, std::string_view text, TextBoxAlign align) {
  Row("DrawTextInBox " + Describe(box) + " " + Describe(align) + " " + std::string(text));
  if (target_) target_->DrawTextInBox(box, text, align);
}

void RecordingDrawingContext::MarkTextOut(const IRect& box, int turns, std::string_view text) {
  // Ints supplies the space before turns, e.g. "MarkTextOut 0 0 10 10 2 A".
  Row("MarkTextOut " + Describe(box) + Ints({turns}) + " " + std::string(text));
  if (target_) target_->MarkTextOut(box, turns, text);
}

void RecordingDrawingContext::TransferBuffer(const ScreenBuffer& buffer, const IRect& rect) {
  // Only the rectangle is recorded; the buffer's pixels are not.
  Row("TransferBuffer " + Describe(rect));
  if (target_) target_->TransferBuffer(buffer, rect);
}

}  // namespace tessel
