/*
 * Prints or previews the on-screen picture of a document view through Qt's printer dialogs.
 * ViewPicture picks the widget that shows the view's picture, and PrintPicture renders it onto the
 * printer scaled to fit and centred. The print path renders once after the dialog's OK; the
 * preview path renders again on each paintRequested.
 */
#include "tessel/app/print/PrintPicture.h"

#include <QListWidget>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>

#include "platform/qt/DialogRunner.h"
#include "tessel/app/layoutview/ViewPlacer.h"
#include "tessel/app/templateview/ViewSignatureTree.h"
#include "tessel/app/templateview/ViewTemplate.h"

namespace tessel {

// The imposition view gives its error list while it shows errors; any other kind prints the view
// widget itself.
QWidget* ViewPicture(DocumentView& view) {
  switch (view.Kind()) {
    case ViewKind::kLayout:
      return static_cast<CViewPlacer&>(view).Client();
    case ViewKind::kTemplate:
      return static_cast<CViewTemplate&>(view).Client();
    case ViewKind::kImposition: {
      auto& tree = static_cast<CViewSignatureTree&>(view);
      return tree.ShowsErrors() ? static_cast<QWidget*>(tree.ErrorList()) : tree.Picture();
    }
    default:
      return &view;
  }
}

bool PrintPicture(QWidget& picture, QPrinter& printer) {
  const QSize size = picture.size();
  // An empty widget has nothing to scale, so this returns false before the printer is opened.
  if (size.isEmpty()) return false;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  // One scale for both axes keeps the aspect: an 800x600 widget on a 4000x2000 page gets min(5,
  // 3.33) = 3.33, becomes 2667x2000 and is shifted right by about 667 to centre it.
  const double scale = std::min(page.width() / size.width(), page.height() / size.height());
  painter.translate((page.width() - size.width() * scale) / 2, (page.height() - size.height() * scale) / 2);
  painter.scale(scale, scale);
  // The view paints itself again, its QtDrawingContext on the printer.
  picture.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  return painter.end();
}

bool PrintViewPicture(DocumentView& view, QWidget* parent) {
  QWidget* picture = ViewPicture(view);
  if (!picture) return false;
  QPrinter printer(QPrinter::ScreenResolution);
  QPrintDialog dialog(&printer, parent);
  if (platform::CurrentDialogRunner().DoModal(dialog) != QDialog::Accepted) return false;
  return PrintPicture(*picture, printer);
}

bool PreviewViewPicture(DocumentView& view, QWidget* parent) {
  QWidget* picture = ViewPicture(view);
  if (!picture) return false;
  QPrinter printer(QPrinter::ScreenResolution);
  QPrintPreviewDialog preview(&printer, parent);
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [picture](QPrinter* target) { PrintPicture(*picture, *target); });
  // Returns true once a picture exists, whatever the user does in the preview.
  platform::CurrentDialogRunner().DoModal(preview);
  return true;
}

}  // namespace tessel
