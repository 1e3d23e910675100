/*
 * Wraps the off-screen buffer in QImages and keeps it big enough. Ensure only ever grows the
 * buffer, to at least the primary screen's size, and then remakes the drawing image and a black
 * display copy. Present copies drawn rectangles into that copy. Both of them raise the change
 * counter.
 */
#include "tessel/app/drawing/ScreenPicture.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <stdexcept>

#include "tessel/model/UiSink.h"

namespace tessel {

QImage ScreenBufferImage(ScreenBuffer& buffer) {
  if (buffer.Width() < 1) return {};
  return QImage(buffer.Row(0), buffer.Width(), buffer.Height(), qsizetype(buffer.Stride()), QImage::Format_BGR888);
}

QImage ScreenBufferImage(const ScreenBuffer& buffer) {
  if (buffer.Width() < 1) return {};
  return QImage(buffer.Row(0), buffer.Width(), buffer.Height(), qsizetype(buffer.Stride()), QImage::Format_BGR888);
}

bool ScreenPicture::Ensure(int width, int height) {
  if (width < 1 || height < 1) return false;  // an empty view draws nothing
  if (valid_ && width <= buffer_.Width() && height <= buffer_.Height()) return true;
  // Example: a 1000 x 600 request after a 1200 x 500 buffer gets 1200 x 600 before the screen's
  // size is applied.
  int w = std::max(width, valid_ ? buffer_.Width() : 0), h = std::max(height, valid_ ? buffer_.Height() : 0);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    w = std::max(w, screen->size().width());
    h = std::max(h, screen->size().height());
  }
  // Both images point into the buffer that Create replaces, so they are dropped before it runs.
  image_ = QImage();
  display_ = QImage();
  ++changes_;
  try {
    buffer_.Create(w, h);
  } catch (const std::exception& e) {
    valid_ = false;
    if (!warned_ && sink_) sink_->Warning(std::string("The view cannot draw: ") + e.what() + ".");
    warned_ = true;
    return false;
  }
  valid_ = true;
  image_ = ScreenBufferImage(buffer_);
  display_ = QImage(buffer_.Width(), buffer_.Height(), QImage::Format_RGB32);
  display_.fill(Qt::black);  // as the new buffer
  return true;
}

void ScreenPicture::Present(const IRect& rect) {
  if (!valid_) return;
  const IRect r = rect.Intersect(buffer_.Bounds());
  if (r.IsEmpty()) return;
  ++changes_;
  const QRect part(r.left, r.top, int(r.Width()), int(r.Height()));
  QPainter painter(&display_);
  // Source composition copies the pixels as they are instead of blending them.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(part, image_, part);
}

}  // namespace tessel
