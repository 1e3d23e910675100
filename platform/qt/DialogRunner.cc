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

}  // namespace

void PrepareDialog(QDialog& dialog) {
  if (auto* files = qobject_cast<QFileDialog*>(&dialog)) FitFileDialogColumns(*files);
  QWidget* parent = dialog.parentWidget();
  QScreen* screen = parent ? parent->screen() : dialog.screen();
  if (!screen) return;
  const QRect free = screen->availableGeometry();
  const QSize wanted = dialog.isVisible() ? dialog.size() : dialog.sizeHint().expandedTo(dialog.minimumSize());
  if (wanted.width() <= free.width() && wanted.height() <= free.height()) return;
  dialog.resize(wanted.boundedTo(free.size()));
}

int ExecDialogRunner::Run(QDialog& dialog) {
  PrepareDialog(dialog);
  return dialog.exec();
}

int ScriptedDialogRunner::Run(QDialog& dialog) {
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

int DefaultAnswerDialogRunner::Run(QDialog& dialog) {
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
