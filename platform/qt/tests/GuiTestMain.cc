// The main of the GUI test programs: GoogleTest's flags first, then the
// program's own application object (with the number locale it sets), then
// every test. CTest runs them on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt/GuiApplication.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  auto app = platform::CreateGuiApplication(argc, argv);
  return RUN_ALL_TESTS();
}
