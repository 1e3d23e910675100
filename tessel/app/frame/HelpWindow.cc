/*
 * Builds a margin-free top-level window around a text browser sized from its font, and shows a
 * local file in it only when the file opens, has bytes and lays out as a non-empty document.
 */
#include "tessel/app/frame/HelpWindow.h"

#include <QFile>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace tessel {

HelpWindow::HelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setWindowTitle(QString::fromUtf8(kTitle));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  browser_ = new QTextBrowser(this);
  browser_->setOpenExternalLinks(true);
  layout->addWidget(browser_);
  // Some eighty characters to a line and forty lines, or the screen's free
  // area when that is smaller.
  const QFontMetrics metrics = browser_->fontMetrics();
  // With an average character width of 7 and line spacing of 16 this gives 588 x 640 before any
  // screen bound.
  QSize size(metrics.averageCharWidth() * 84, metrics.lineSpacing() * 40);
  // With no screen found, the font-based size stands unbounded.
  if (const QScreen* screen = owner ? owner->screen() : this->screen())
    size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  resize(size);
}

bool HelpWindow::ShowFile(const std::filesystem::path& file) {
  QFile in(QString::fromStdString(file.string()));
  // An empty or unopenable file fails before the browser's current page is replaced.
  if (!in.open(QIODevice::ReadOnly) || in.size() == 0) return false;
  browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  // Checked after loading, so the browser may already hold this empty source when false returns.
  if (browser_->document()->isEmpty()) return false;
  show();
  raise();
  activateWindow();
  return true;
}

}  // namespace tessel
