// The main of the GUI test programs: GoogleTest's flags first, then the
// program's own application object (with the number locale it sets), then
// every test. They run on the offscreen platform unless QT_QPA_PLATFORM
// names another (CTest's listing of the tests sets nothing).
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt/GuiApplication.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  auto app = platform::CreateGuiApplication(argc, argv);
  return RUN_ALL_TESTS();
}
