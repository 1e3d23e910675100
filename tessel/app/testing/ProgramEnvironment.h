// The program's surroundings for a test of its own: the settings store under
// a temporary XDG_CONFIG_HOME, beeps swallowed, and the test's dialog runner
// when it has one. Everything is put back when the environment ends; end the
// program (the application object) before it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/qt/DialogRunner.h"
#include "platform/qt/UserFeedback.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"

namespace tessel::test {

class ProgramEnvironment {
public:
  explicit ProgramEnvironment(const std::filesystem::path& configHome, platform::DialogRunner* dialogs = nullptr)
      : dialogs_(dialogs) {
    if (const char* home = std::getenv("XDG_CONFIG_HOME")) savedHome_ = home;
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    ResetSettings();
    platform::InstallBeep([] {});
    if (dialogs_) platform::InstallDialogRunner(dialogs_);
  }
  ~ProgramEnvironment() {
    MeasureUnits::InstallProgram(nullptr);
    if (dialogs_) platform::InstallDialogRunner(nullptr);
    ResetSettings();
    TextCatalog::Instance().Reset();
    platform::InstallBeep({});
    if (savedHome_) setenv("XDG_CONFIG_HOME", savedHome_->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }
  ProgramEnvironment(const ProgramEnvironment&) = delete;
  ProgramEnvironment& operator=(const ProgramEnvironment&) = delete;

private:
  platform::DialogRunner* dialogs_;
  std::optional<std::string> savedHome_;
};

}  // namespace tessel::test
