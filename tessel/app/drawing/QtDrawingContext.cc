#include "tessel/app/drawing/QtDrawingContext.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "tessel/app/drawing/QtFontMetrics.h"
#include "tessel/app/drawing/ScreenPicture.h"

namespace tessel {
namespace {

QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }
QRect ToQRect(const IRect& r) { return QRect(r.left, r.top, int(r.Width()), int(r.Height())); }
QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// A one-pixel aliased pen; dotted pens take every other pixel.
QPen PixelPen(Rgb color, bool dotted, int dashOffset) {
  QPen pen(ToQColor(color), 1);
  pen.setCosmetic(true);
  pen.setCapStyle(Qt::FlatCap);
  if (dotted) {
    pen.setDashPattern({1, 1});
    pen.setDashOffset(dashOffset);
  }
  return pen;
}

}  // namespace

QtDrawingContext::QtDrawingContext(QPainter& painter, const QtFontMetrics& fonts, const IRect& surface,
                                   const ScreenBuffer* target)
    : painter_(painter), fonts_(fonts), surface_(surface), target_(target) {
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setRenderHint(QPainter::TextAntialiasing, true);
  painter_.setBackgroundMode(Qt::TransparentMode);
  painter_.setClipping(false);
}

Pen QtDrawingContext::SelectPen(const Pen& pen) { return std::exchange(state_.pen, pen); }
Brush QtDrawingContext::SelectBrush(const Brush& brush) { return std::exchange(state_.brush, brush); }
RasterOp QtDrawingContext::SetRasterOp(RasterOp op) { return std::exchange(state_.op, op); }
BackgroundMode QtDrawingContext::SetBackgroundMode(BackgroundMode mode) { return std::exchange(state_.bkMode, mode); }
Rgb QtDrawingContext::SetBackgroundColor(Rgb color) { return std::exchange(state_.bkColor, color); }
Rgb QtDrawingContext::SetTextColor(Rgb color) { return std::exchange(state_.textColor, color); }
PolygonFillMode QtDrawingContext::SetPolygonFillMode(PolygonFillMode mode) { return std::exchange(state_.fillMode, mode); }
TextAlign QtDrawingContext::SetTextAlign(TextAlign align) { return std::exchange(state_.textAlign, align); }
IPoint QtDrawingContext::GetViewportOrigin() { return viewportOrigin_; }

IRect QtDrawingContext::Limits() const { return clip_ ? surface_.Intersect(*clip_) : surface_; }
IRect QtDrawingContext::GetClipBox() { return Limits(); }

void QtDrawingContext::SetClipRect(const IRect& rect) {
  clip_ = rect;
  const IRect limits = Limits();
  // An empty clip lets nothing through; every call checks the limits first.
  if (!limits.IsEmpty()) painter_.setClipRect(ToQRect(limits));
}

void QtDrawingContext::ResetClip() {
  clip_.reset();
  painter_.setClipping(false);
}

// The exclusive-or op applies to pen pixels only.
void QtDrawingContext::PenMode(bool on) {
  painter_.setCompositionMode(on && state_.op == RasterOp::kXorPen ? QPainter::RasterOp_SourceXorDestination
                                                             : QPainter::CompositionMode_SourceOver);
}

void QtDrawingContext::MoveTo(int x, int y) { pos_ = {x, y}; }

bool QtDrawingContext::DrawsOnTarget() const {
  if (!target_ || target_->Width() == 0 || !painter_.transform().isIdentity()) return false;
  const auto* image = dynamic_cast<const QImage*>(painter_.device());
  return image && image->format() == QImage::Format_BGR888 && image->constBits() == target_->Row(0);
}

// A straight line of pixels [lo, hi] written into the picture itself, as
// the painter would draw it. Qt's raster engine takes about a quarter of a
// millisecond for one exclusive-or or dotted line across a 24-bit picture;
// hundreds of guides and dotted page frames made a repaint take a tenth
// of a second. The painter draws into the same memory, so the order of
// what both draw stays as the calls come.
void QtDrawingContext::StraightPixels(bool alongX, int fixed, long long lo, long long hi, long long start,
                                      bool dotted, bool gaps) {
  auto& picture = const_cast<ScreenBuffer&>(*target_);  // the painter's own pixels
  const Rgb ink = state_.pen.color, back = state_.bkColor;
  const bool exclusiveOr = state_.op == RasterOp::kXorPen;
  std::uint8_t* row = alongX ? picture.Row(fixed) : nullptr;
  for (long long v = lo; v <= hi; ++v) {
    const bool dot = !dotted || std::llabs(v - start) % 2 == 0;
    if (!dot && !gaps) continue;
    std::uint8_t* p = alongX ? row + 3 * v : picture.Row(int(v)) + 3 * static_cast<std::size_t>(fixed);
    const Rgb c = dot ? ink : back;
    if (dot && exclusiveOr) {
      p[0] ^= c.b, p[1] ^= c.g, p[2] ^= c.r;
    } else {
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
  }
}

void QtDrawingContext::LineTo(int x, int y) {
  const IPoint from = pos_;
  pos_ = {x, y};
  Line(from, pos_);
}

// The pixels from `from` towards `to`, `to` left out. Straight lines go to
// the painter as lines (their pixels exactly known); slanted ones are
// stepped here with the minor coordinate rounded to the nearest pixel,
// halves away from the start. Only the part inside the limits is visited,
// so a line from far outside costs no more than one across.
void QtDrawingContext::Line(IPoint from, IPoint to) {
  if (state_.pen.style == PenStyle::kNull || from == to) return;
  const IRect lim = Limits();
  if (lim.IsEmpty()) return;
  const bool dotted = state_.pen.style == PenStyle::kDot;
  const bool gaps = dotted && state_.bkMode == BackgroundMode::kOpaque;
  const long long dx = static_cast<long long>(to.x) - from.x, dy = static_cast<long long>(to.y) - from.y;

  if (dx == 0 || dy == 0) {
    const bool alongX = dy == 0;
    const long long start = alongX ? from.x : from.y, end = alongX ? to.x : to.y;
    const long long fixed = alongX ? from.y : from.x;
    if (fixed < (alongX ? lim.top : lim.left) || fixed >= (alongX ? lim.bottom : lim.right)) return;
    // Pixels [lo, hi], cut to the limits.
    long long lo = end > start ? start : end + 1, hi = end > start ? end - 1 : start;
    lo = std::max<long long>(lo, alongX ? lim.left : lim.top);
    hi = std::min<long long>(hi, (alongX ? lim.right : lim.bottom) - 1);
    if (lo > hi) return;
    if (DrawsOnTarget() && lim.Intersect(target_->Bounds()) == lim) {
      StraightPixels(alongX, int(fixed), lo, hi, start, dotted, gaps);
      return;
    }
    auto point = [&](long long v) {
      return alongX ? QPoint(int(v), int(fixed)) : QPoint(int(fixed), int(v));
    };
    // A flat-capped painter line covers [lo, hi + 1) whichever way it runs.
    if (gaps) {
      PenMode(false);
      painter_.setPen(PixelPen(state_.bkColor, false, 0));
      painter_.drawLine(point(lo), point(hi + 1));
    }
    // Dots on the pixels an even number of steps from the start.
    PenMode(true);
    painter_.setPen(PixelPen(state_.pen.color, dotted, int(std::llabs(lo - start) % 2)));
    painter_.drawLine(point(lo), point(hi + 1));
    PenMode(false);
    return;
  }

  const long long steps = std::max(std::llabs(dx), std::llabs(dy));
  const bool alongX = std::llabs(dx) >= std::llabs(dy);
  const long long start = alongX ? from.x : from.y, dir = (alongX ? dx : dy) > 0 ? 1 : -1;
  const long long lo = alongX ? lim.left : lim.top, hi = (alongX ? lim.right : lim.bottom) - 1;
  const long long first = std::max(dir > 0 ? lo - start : start - hi, 0LL);
  const long long last = std::min(dir > 0 ? hi - start : start - lo, steps - 1);
  std::vector<QPoint> ink, background;
  const long long minorDelta = alongX ? dy : dx;
  for (long long i = first; i <= last; ++i) {
    const __int128 num = static_cast<__int128>(2 * i) * minorDelta + (minorDelta >= 0 ? steps : -steps);
    const long long minor = (alongX ? from.y : from.x) + static_cast<long long>(num / (2 * steps));
    const long long major = start + dir * i;
    const long long px = alongX ? major : minor, py = alongX ? minor : major;
    if (!lim.Contains(int(std::clamp<long long>(px, INT32_MIN, INT32_MAX)),
                      int(std::clamp<long long>(py, INT32_MIN, INT32_MAX))))
      continue;
    (dotted && i % 2 == 1 ? background : ink).emplace_back(int(px), int(py));
  }
  if (gaps && !background.empty()) {
    PenMode(false);
    painter_.setPen(PixelPen(state_.bkColor, false, 0));
    painter_.drawPoints(background.data(), int(background.size()));
  }
  if (!ink.empty()) {
    PenMode(true);
    painter_.setPen(PixelPen(state_.pen.color, false, 0));
    painter_.drawPoints(ink.data(), int(ink.size()));
    PenMode(false);
  }
}

void QtDrawingContext::FillRect(const IRect& rect, Rgb color) {
  const IRect r = rect.Intersect(Limits());
  if (r.IsEmpty()) return;
  PenMode(false);
  painter_.fillRect(ToQRect(r), ToQColor(color));
}

// The brush on the pixels whose centres lie inside `path`; a hatched brush
// only on its pattern, from its origin.
void QtDrawingContext::FillBrush(const QPainterPath& path) {
  if (state_.brush.null || Limits().IsEmpty()) return;
  PenMode(false);
  painter_.setPen(Qt::NoPen);
  if (state_.brush.hatch == HatchStyle::kDiagonalCross) {
    painter_.setBrushOrigin(state_.brush.origin.x, state_.brush.origin.y);
    painter_.setBrush(QBrush(ToQColor(state_.brush.color), Qt::DiagCrossPattern));
  } else {
    painter_.setBrush(ToQColor(state_.brush.color));
  }
  painter_.drawPath(path);
  painter_.setBrush(Qt::NoBrush);
}

void QtDrawingContext::Rectangle(const IRect& rect) {
  if (rect.IsEmpty()) return;
  QPainterPath path;
  path.addRect(ToQRect(rect.Intersect(Limits())));
  FillBrush(path);
  const IPoint corners[4] = {{rect.left, rect.top}, {rect.right - 1, rect.top}, {rect.right - 1, rect.bottom - 1},
                             {rect.left, rect.bottom - 1}};
  IPoint at = corners[3];
  for (const IPoint& c : corners) {
    Line(at, c);
    at = c;
  }
  pos_ = corners[3];
}

void QtDrawingContext::Polygon(const IPoint* points, int count) {
  if (count < 2) return;
  // A pixel whose centre lies exactly on a slanted edge belongs to the
  // part right of the edge; the painter's own rule for such ties differs,
  // so the outline goes a hair to the left: the painter's finest step
  // (1/64 pixel), no more than any other centre's distance from an edge
  // that rises less than 32 pixels (steeper edges are beyond the
  // painter's precision anyway).
  constexpr double kTie = 1.0 / 64;
  QPainterPath path;
  path.setFillRule(state_.fillMode == PolygonFillMode::kWinding ? Qt::WindingFill : Qt::OddEvenFill);
  path.moveTo(points[0].x - kTie, points[0].y);
  for (int i = 1; i < count; ++i) path.lineTo(points[i].x - kTie, points[i].y);
  path.closeSubpath();
  FillBrush(path);
  IPoint at = points[count - 1];
  for (int i = 0; i < count; ++i) {
    Line(at, points[i]);
    at = points[i];
  }
  pos_ = at;
}

// The inside with the brush, the ring of pixels at the outline with the pen.
void QtDrawingContext::Ellipse(const IRect& b) {
  if (b.IsEmpty() || Limits().IsEmpty()) return;
  const QRectF outer(b.left, b.top, double(b.Width()), double(b.Height()));
  const QRectF inner = outer.adjusted(1, 1, -1, -1);
  if (state_.pen.style == PenStyle::kNull) {
    QPainterPath whole;
    whole.addEllipse(outer);
    FillBrush(whole);
    return;
  }
  if (inner.width() > 0 && inner.height() > 0) {
    QPainterPath inside;
    inside.addEllipse(inner);
    FillBrush(inside);
  }
  QPainterPath ring;
  ring.setFillRule(Qt::OddEvenFill);
  ring.addEllipse(outer);
  if (inner.width() > 0 && inner.height() > 0) ring.addEllipse(inner);
  PenMode(true);
  painter_.setPen(Qt::NoPen);
  painter_.setBrush(ToQColor(state_.pen.color));
  painter_.drawPath(ring);
  painter_.setBrush(Qt::NoBrush);
  PenMode(false);
}

Font QtDrawingContext::SelectFont(Font font) {
  // Without a label font the window keeps its default one.
  const Font chosen = font == Font::kLabel && !fonts_.HasLabelFont() ? Font::kDefault : font;
  return std::exchange(state_.font, chosen);
}

const QFont& QtDrawingContext::CurrentFont() const { return fonts_.FontFor(state_.font); }

ISize QtDrawingContext::GetTextExtent(std::string_view text) {
  return QtFontMetrics::Extent(CurrentFont(), text, painter_.device());
}

void QtDrawingContext::Text(IPoint topLeft, const IRect& box, std::string_view text, bool opaque) {
  if (Limits().IsEmpty()) return;
  PenMode(false);
  if (opaque) FillRect(box, state_.bkColor);
  painter_.setFont(CurrentFont());
  painter_.setPen(ToQColor(state_.textColor));
  const QFontMetrics metrics(CurrentFont(), painter_.device());
  painter_.drawText(QPoint(topLeft.x, topLeft.y + metrics.ascent()), ToQString(text));
}

void QtDrawingContext::TextOutOpaque(int x, int y, const IRect& box, std::string_view text) {
  const IRect limit = box.Intersect(Limits());
  if (limit.IsEmpty()) return;
  painter_.save();
  painter_.setClipRect(ToQRect(limit));
  Text({x, y}, box, text, true);
  painter_.restore();
}

void QtDrawingContext::TextOut(int x, int y, std::string_view text) {
  const ISize e = GetTextExtent(text);
  const int left = TextLeft(x, e.cx, state_.textAlign.horizontal);
  const int top = state_.textAlign.baseline ? y - QFontMetrics(CurrentFont(), painter_.device()).ascent() : y;
  Text({left, top}, {left, top, left + e.cx, top + e.cy}, text, state_.bkMode == BackgroundMode::kOpaque);
}

void QtDrawingContext::DrawTextInBox(const IRect& box, std::string_view text, TextBoxAlign align) {
  const ISize e = GetTextExtent(text);
  const IPoint at = TextBoxPlace(box, e, align);
  Text(at, {at.x, at.y, at.x + e.cx, at.y + e.cy}, text, state_.bkMode == BackgroundMode::kOpaque);
}

void QtDrawingContext::MarkTextOut(const IRect& box, int turns, std::string_view text) {
  const IRect limit = box.Intersect(Limits());
  if (limit.IsEmpty() || text.empty()) return;
  // Measured at a large size and scaled to the box, so that a face whose
  // advance is not quite 0.6 em still fills the box the print fills.
  constexpr int kEm = 100;
  QFont face(QStringLiteral("Courier"));
  face.setStyleHint(QFont::TypeWriter);
  face.setFixedPitch(true);
  face.setPixelSize(kEm);
  const QString shown = ToQString(text);
  const double advance = QFontMetricsF(face).horizontalAdvance(shown);
  if (!(advance > 0)) return;
  const bool upright = turns % 2 != 0;
  const double length = static_cast<double>(upright ? box.Height() : box.Width());
  const double em = static_cast<double>(upright ? box.Width() : box.Height());
  PenMode(false);
  painter_.save();
  painter_.setClipRect(ToQRect(limit));
  painter_.translate((box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0);
  painter_.rotate(90.0 * (turns & 3));
  painter_.scale(length / advance, em / kEm);
  painter_.setFont(face);
  painter_.setPen(ToQColor(state_.textColor));
  // The baseline 0.8 em below the top, where the print sets it.
  painter_.drawText(QPointF(-advance / 2, 0.3 * kEm), shown);
  painter_.restore();
}

void QtDrawingContext::TransferBuffer(const ScreenBuffer& buffer, const IRect& rect) {
  if (&buffer == target_) return;  // already drawn where it belongs
  const IRect r = rect.Intersect(buffer.Bounds()).Intersect(Limits());
  if (r.IsEmpty()) return;
  PenMode(false);
  painter_.drawImage(ToQRect(r), ScreenBufferImage(buffer), ToQRect(r));
}

}  // namespace tessel
