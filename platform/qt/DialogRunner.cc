#include "platform/qt/DialogRunner.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>

namespace platform {
namespace {

DialogRunner* installed = nullptr;

// The file dialog's detail view: name, size, type, date.
constexpr int kDateColumn = 3;

// The widest date and time the file list writes in this locale (short
// form, as the list does): two-digit days, months and hours, afternoon.
int LongestDateWidth(const QFontMetrics& metrics) {
  int widest = 0;
  const QLocale locale = QLocale::system();
  for (int month : {1, 10, 12})
    for (int hour : {10, 12, 23}) {
      const QDateTime when(QDate(2000, month, 28), QTime(hour, 58, 58));
      widest = std::max(widest, metrics.horizontalAdvance(locale.toString(when, QLocale::ShortFormat)));
    }
  return widest;
}

void FitFileDialogColumns(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view || !view->header() || view->header()->count() <= kDateColumn) return;
  // The item's text margins on both sides, as the view's delegate keeps
  // them.
  const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
  const int needed = LongestDateWidth(view->fontMetrics()) + margin + 1;
  // The date is the last column, which would only get what the others
  // leave: the name takes the slack instead, and the list scrolls sideways
  // once the name is as narrow as it goes.
  QHeaderView* header = view->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  if (header->sectionSize(kDateColumn) < needed) header->resizeSection(kDateColumn, needed);
}

// Where a dialog of `outer` size (its frame included) opens: centred on
// `over`, moved inside `free` as far as it fits.
QPoint CentredInside(const QSize& outer, const QRect& over, const QRect& free) {
  QRect placed(QPoint(), outer);
  placed.moveCenter(over.center());
  placed.moveLeft(std::clamp(placed.left(), free.left(), std::max(free.left(), free.right() + 1 - outer.width())));
  placed.moveTop(std::clamp(placed.top(), free.top(), std::max(free.top(), free.bottom() + 1 - outer.height())));
  return placed.topLeft();
}

}  // namespace

void PrepareDialog(QDialog& dialog) {
  if (auto* files = qobject_cast<QFileDialog*>(&dialog)) FitFileDialogColumns(*files);
  // Placed from the size it will keep: a dialog that grows when its layout
  // first runs would otherwise hang past the screen's edge.
  if (!dialog.isVisible() && !dialog.testAttribute(Qt::WA_Resized)) dialog.adjustSize();
  QWidget* parent = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
  QScreen* screen = parent ? parent->screen() : dialog.screen();
  if (!screen || dialog.isVisible()) return;
  const QRect free = screen->availableGeometry();
  // The window manager's frame, as the parent shows it (none yet on the
  // dialog itself).
  const QMargins frame = parent ? QMargins(parent->geometry().left() - parent->frameGeometry().left(),
                                           parent->geometry().top() - parent->frameGeometry().top(),
                                           parent->frameGeometry().right() - parent->geometry().right(),
                                           parent->frameGeometry().bottom() - parent->geometry().bottom())
                                : QMargins();
  const QSize room = free.size().shrunkBy(frame);
  if (dialog.width() > room.width() || dialog.height() > room.height()) dialog.resize(dialog.size().boundedTo(room));
  if (dialog.testAttribute(Qt::WA_Moved)) return;
  dialog.move(CentredInside(dialog.size().grownBy(frame), parent ? parent->frameGeometry() : free, free));
}

int ExecDialogRunner::DoModal(QDialog& dialog) {
  PrepareDialog(dialog);
  return dialog.exec();
}

int ScriptedDialogRunner::DoModal(QDialog& dialog) {
  ++runs_;
  dialog.setResult(kNoAnswer);
  PrepareDialog(dialog);
  dialog.show();
  dialog.activateWindow();
  QApplication::processEvents();
  if (!steps_.empty()) {
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step(dialog);
  }
  if (dialog.isVisible()) dialog.done(kNoAnswer);
  return dialog.result();
}

int DefaultAnswerDialogRunner::DoModal(QDialog& dialog) {
  std::string text = dialog.windowTitle().toStdString();
  for (const QPlainTextEdit* edit : dialog.findChildren<QPlainTextEdit*>()) text += ": " + edit->toPlainText().toStdString();
  for (const QLabel* label : dialog.findChildren<QLabel*>())
    if (!label->text().isEmpty()) text += ": " + label->text().toStdString();
  std::fprintf(stderr, "%s\n", text.c_str());
  for (QPushButton* button : dialog.findChildren<QPushButton*>())
    if (button->isDefault()) {
      button->click();
      return dialog.result();
    }
  return 0;
}

DialogRunner& CurrentDialogRunner() {
  static ExecDialogRunner exec;
  return installed ? *installed : exec;
}

void InstallDialogRunner(DialogRunner* runner) { installed = runner; }

}  // namespace platform
