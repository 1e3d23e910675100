/*
 * Fits a document's current layout into a widget and draws it through the model into the shared
 * off-screen picture, which paintEvent then copies to the screen. FitLayout gives the scale and
 * centring, DrawLayout renders into the picture, and LayoutArea reuses the same fit so the
 * rectangle it reports matches what is drawn.
 */
#include "tessel/app/LayoutWindow.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "tessel/app/QtDrawingContext.h"
#include "tessel/app/ScreenPicture.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"

namespace tessel {

ViewMapper FitLayout(double width, double height, int clientWidth, int clientHeight) {
  ViewMapper m;
  // The margin is a twentieth of the smaller side but at least 1: a 400x300 client gives 300 / 20
  // = 15, leaving 370x270 pixels of room.
  const int margin = std::max(1, std::min(clientWidth, clientHeight) / 20);
  const double room = std::max(1, clientWidth - 2 * margin), roomY = std::max(1, clientHeight - 2 * margin);
  // The smaller ratio keeps the whole layout in view: 740x270 mm in 370x270 pixels gives min(0.5,
  // 1) = 0.5 pixels per mm. A non-positive size or a non-finite or non-positive result falls back
  // to 1.
  const double scale = width > 0 && height > 0 ? std::min(room / width, roomY / height) : 1.0;
  m.SetScale(std::isfinite(scale) && scale > 0 ? scale : 1.0);
  // The pixel size uses the mapper's per-axis scale as set by SetScale, rounded and clamped to the
  // int range.
  m.layoutPixelsW = SaturateToInt(std::round(width * m.pixelsPerMmX));
  m.layoutPixelsH = SaturateToInt(std::round(height * m.pixelsPerMmY));
  // The leftover space is split evenly: a 740 mm width at 0.5 gives 370 pixels, so the origin is
  // (400 - 370) / 2 = 15.
  m.originX = (clientWidth - m.layoutPixelsW) / 2;
  m.originY = (clientHeight - m.layoutPixelsH) / 2;
  m.canvasW = clientWidth;
  m.canvasH = clientHeight;
  return m;
}

bool DrawLayout(const CPageLayout& layout, const ViewMapper& mapper, CScreenPicture& picture,
                const QtFontMetrics& fonts, const IRect& client) {
  // When the picture cannot be made this size, nothing is drawn and the caller paints the
  // background instead.
  if (!picture.Ensure(client.right, client.bottom)) return false;
  CScreenBuffer& buffer = *picture.Buffer();
  QPainter painter(&picture.Image());
  QtDrawingContext dc(painter, fonts, buffer.Bounds(), &buffer);
  layout.Draw(mapper, dc, buffer, client, client);
  // The painter is ended before Present so that all drawing has reached the image first.
  painter.end();
  picture.Present(client);
  return true;
}

LayoutWindow::LayoutWindow(CScreenPicture& picture, const QtFontMetrics& fonts, QWidget* parent)
    : QWidget(parent), picture_(picture), fonts_(fonts) {
  // The picture covers every pixel: nothing to clear first.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void LayoutWindow::SetDocument(const CDocumentTESSEL* document) {
  document_ = document;
  update();
}

// The current layout; a document just read has none yet (its views choose
// one), so the first stands in.
const CPageLayout* LayoutWindow::Layout() const {
  if (!document_) return nullptr;
  const CPageLayoutSet& set = document_->GetLayoutSet();
  if (const CPageLayout* current = set.GetCurrentLayout()) return current;
  return set.GetLayoutCount() > 0 ? set.GetLayout(0) : nullptr;
}

IRect LayoutWindow::LayoutArea() const {
  const CPageLayout* layout = Layout();
  if (!layout) return {};
  // The same fit as paintEvent, so this rectangle matches the drawn layout.
  const ViewMapper m = FitLayout(layout->GetWidth(), layout->GetHeight(), width(), height());
  return {m.originX, m.originY, m.originX + m.layoutPixelsW, m.originY + m.layoutPixelsH};
}

void LayoutWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const IRect client{0, 0, width(), height()};
  const CPageLayout* layout = Layout();
  // With no layout or no picture, the exposed part is filled with the window colour instead.
  if (!layout ||
      !DrawLayout(*layout, FitLayout(layout->GetWidth(), layout->GetHeight(), width(), height()), picture_, fonts_,
                  client)) {
    painter.fillRect(event->rect(), palette().window());
    return;
  }
  // Logical pixels: the picture is drawn at device-pixel ratio 1.
  painter.drawImage(event->rect(), picture_.Display(), event->rect());
}

}  // namespace tessel
