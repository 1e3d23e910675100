#include "platform/qt/DialogRunner.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QScreen>
#include <algorithm>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>

#include "platform/qt/FileDialogColumns.h"

namespace platform {
namespace {

DialogRunner* installed = nullptr;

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
  // first runs (to its size hint, or to a minimum larger than its own
  // size) would otherwise hang past the screen's edge.
  if (!dialog.isVisible()) {
    if (!dialog.testAttribute(Qt::WA_Resized)) dialog.adjustSize();
    dialog.resize(dialog.size().expandedTo(dialog.minimumSizeHint()));
  }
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
