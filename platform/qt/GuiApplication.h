// The program's Qt application object. Qt takes the locale from the
// environment when the application is created, which would give printf and
// strtod a decimal comma under many locales; numbers are always written
// and read with a point, so the number locale goes back to "C" at once.
#pragma once

#include <memory>

class QApplication;

namespace platform {

// Creates the application (argc and argv must outlive it), then sets
// LC_NUMERIC to "C".
std::unique_ptr<QApplication> CreateGuiApplication(int& argc, char** argv);

// Sets LC_NUMERIC to "C", leaving the other categories as they are.
void UseProgramNumberLocale();

}  // namespace platform
