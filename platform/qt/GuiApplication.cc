/*
 * Resets LC_NUMERIC only after the application exists, because creating the application takes the
 * locale from the environment.
 */
#include "platform/qt/GuiApplication.h"

#include <QApplication>
#include <clocale>

namespace platform {

std::unique_ptr<QApplication> CreateGuiApplication(int& argc, char** argv) {
  auto app = std::make_unique<QApplication>(argc, argv);
  UseProgramNumberLocale();
  return app;
}

void UseProgramNumberLocale() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace platform
