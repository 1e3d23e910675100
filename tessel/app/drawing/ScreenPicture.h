// The layout view's off-screen picture as Qt sees it. ScreenBufferImage
// wraps a buffer's rows in a QImage without copying them (bytes blue,
// green, red, each row Stride() bytes), so a painter draws straight into
// the buffer and a widget paints it with drawImage; the image is only valid
// until the buffer is created again.
//
// ScreenPicture is the program's one picture: it grows to the largest
// view that asks (never smaller than the primary screen), so a window
// across two monitors never draws past it. A size the buffer refuses is
// reported once through the sink; until a later request succeeds there is
// no picture and views draw nothing. Windows paint from a copy in the
// window system's own pixel format, brought up to date part by part after
// drawing (Present): painting the 24-bit view itself costs tens of times
// more, and a window repaints (for its overlays) far more often than the
// layout is drawn again.
#pragma once

#include <QImage>
#include <cstdint>

#include "tessel/model/ScreenBuffer.h"

namespace tessel {

class UiSink;

QImage ScreenBufferImage(ScreenBuffer& buffer);
QImage ScreenBufferImage(const ScreenBuffer& buffer);  // read-only view

class ScreenPicture {
public:
  explicit ScreenPicture(UiSink* sink = nullptr) : sink_(sink) {}

  // Makes sure the picture is at least width x height (and the primary
  // screen's size); false when there is no picture, or the size is empty.
  bool Ensure(int width, int height);
  // The buffer and its image, or null / a null image when there is none.
  ScreenBuffer* Buffer() { return valid_ ? &buffer_ : nullptr; }
  QImage& Image() { return image_; }
  // Copies the part `rect` of the drawn picture into the display copy.
  void Present(const IRect& rect);
  // The copy windows paint from (RGB32, the buffer's size).
  const QImage& Display() const { return display_; }
  // Counts every change of what the picture shows: each Present, and each
  // new buffer. Everything that draws here (the layout views, the page and
  // mark previews) shares the one picture, so a view that paints parts of
  // it again later must know that nothing else has drawn since.
  std::uint64_t Changes() const { return changes_; }

private:
  UiSink* sink_;
  ScreenBuffer buffer_;
  QImage image_;
  QImage display_;
  bool valid_ = false;
  bool warned_ = false;
  std::uint64_t changes_ = 0;
};

}  // namespace tessel
