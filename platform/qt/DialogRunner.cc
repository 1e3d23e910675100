#include "platform/qt/DialogRunner.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>

namespace platform {
namespace {

DialogRunner* installed = nullptr;

}  // namespace

int ExecDialogRunner::Run(QDialog& dialog) { return dialog.exec(); }

int ScriptedDialogRunner::Run(QDialog& dialog) {
  ++runs_;
  dialog.setResult(kNoAnswer);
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
