/*
 * Keeps one process-wide beep function that Beep uses in place of Qt's own, and ties the override
 * cursor to a WaitCursor's lifetime.
 */
#include "platform/qt/UserFeedback.h"

#include <QApplication>
#include <QCursor>

namespace platform {
namespace {

std::function<void()>& InstalledBeep() {
  static std::function<void()> beep;
  return beep;
}

}  // namespace

WaitCursor::WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
WaitCursor::~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }

void Beep() {
  // An empty std::function tests false, so installing an empty one brings back Qt's beep.
  if (InstalledBeep())
    InstalledBeep()();
  else
    QApplication::beep();
}

void InstallBeep(std::function<void()> beep) { InstalledBeep() = std::move(beep); }

}  // namespace platform
