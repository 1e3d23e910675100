#include "platform/qt/DialogRunner.h"

#include <QApplication>
#include <QDialog>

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

DialogRunner& CurrentDialogRunner() {
  static ExecDialogRunner exec;
  return installed ? *installed : exec;
}

void InstallDialogRunner(DialogRunner* runner) { installed = runner; }

}  // namespace platform
