#include "tessel/model/FrameDrawing.h"

#include <algorithm>

#include "tessel/model/DrawingContext.h"
#include "tessel/model/ViewMapper.h"

namespace tessel {
namespace {

// One edge's lines: positions [from, to) on the axis across the edge, of
// which only those inside [lo, hi) are drawn. `line` draws one.
template <class DrawLine>
void EdgeLines(long long from, long long to, long long lo, long long hi, bool inward, DrawLine line) {
  from = std::max(from, lo);
  to = std::min(to, hi);
  if (inward)
    for (long long p = from; p < to; ++p) line(static_cast<int>(p));
  else
    for (long long p = to - 1; p >= from; --p) line(static_cast<int>(p));
}

}  // namespace

void DrawFrameLines(DrawingContext& dc, const IRect& rect, const IRect& clip, int thickness) {
  const IRect span = rect.Intersect(clip);
  if (span.IsEmpty() || thickness <= 0) return;
  const long long t = thickness;
  auto vertical = [&](int x) {
    dc.MoveTo(x, span.top);
    dc.LineTo(x, span.bottom);
  };
  auto horizontal = [&](int y) {
    dc.MoveTo(span.left, y);
    dc.LineTo(span.right, y);
  };
  // Left lines cover [left, left + t); right lines the rest of the last t
  // columns, so no column is drawn twice.
  const long long leftEnd = std::min<long long>(rect.left + t, rect.right);
  const long long rightStart = std::max<long long>(rect.right - t, leftEnd);
  EdgeLines(rect.left, leftEnd, clip.left, clip.right, true, vertical);
  EdgeLines(rightStart, rect.right, clip.left, clip.right, false, vertical);
  const long long topEnd = std::min<long long>(rect.top + t, rect.bottom);
  const long long bottomStart = std::max<long long>(rect.bottom - t, topEnd);
  EdgeLines(rect.top, topEnd, clip.top, clip.bottom, true, horizontal);
  EdgeLines(bottomStart, rect.bottom, clip.top, clip.bottom, false, horizontal);
}

void DrawFrameRect(DrawingContext& dc, const IRect& rect, const IRect& clip, int thickness, const ViewMapper& mapper) {
  DrawFrameLines(dc, mapper.ConvertRect(rect, ViewMapper::kLayout, ViewMapper::kClient),
                 mapper.ConvertRect(clip, ViewMapper::kLayout, ViewMapper::kClient), thickness);
}

}  // namespace tessel
