// The program as its main starts it, for a GUI test: CTesselApp over a
// ProgramEnvironment in the test's folder (the settings store under
// FOLDER/config, the catalog file FOLDER/tessel.str, which a test may
// write before the start). A second start is a new run of the program: the
// running one ends and the settings are read again. The program ends
// before its environment does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>

#include "platform/qt/DialogRunner.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/app/testing/ProgramEnvironment.h"
#include "tessel/model/RegSettings.h"

namespace tessel::test {

class TestProgram {
public:
  explicit TestProgram(const std::filesystem::path& folder, platform::DialogRunner* dialogs = nullptr)
      : environment_(folder / "config", dialogs), catalogFile_(folder / "tessel.str") {}
  TestProgram(const TestProgram&) = delete;
  TestProgram& operator=(const TestProgram&) = delete;

  // Starts the program with `options` (without a catalog file of their
  // own, the test folder's); a running program ends first.
  CMainFrame& Start(StartOptions options) {
    Stop();
    if (options.catalogFile.empty()) options.catalogFile = catalogFile_;
    app_ = std::make_unique<CTesselApp>(std::move(options));
    EXPECT_TRUE(app_->InitInstance());
    return Frame();
  }
  // Ends the running program, if any, as its end does; the settings are
  // read again at the next start.
  void Stop() {
    app_.reset();
    ResetSettings();
  }

  CTesselApp& App() { return *app_; }
  CMainFrame& Frame() { return *app_->MainFrame(); }

private:
  ProgramEnvironment environment_;  // declared first: it outlives the program
  std::filesystem::path catalogFile_;
  std::unique_ptr<CTesselApp> app_;
};

}  // namespace tessel::test
