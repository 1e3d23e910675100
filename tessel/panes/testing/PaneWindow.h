// The harness of the pane and dialog tests: the program's start-up with
// its real panes over a settings store of the test's own, a new manual or
// imposition document in its window, the panes and their controls found by
// object name, the active document's undo list as names, and a scripted
// dialog runner (each dialog shown without exec and worked by the test's
// step). Runs on the offscreen platform from the GUI test main.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/tests/TestFolder.h"
#include "platform/qt/DialogRunner.h"
#include "tessel/app/frame/FrameLayout.h"
#include "tessel/app/testing/TestProgram.h"

namespace tessel {
class CDocumentTESSEL;
class CMainFrame;
class CTesselApp;
class ImpositionJob;
class TesselPanes;
}  // namespace tessel

namespace tessel::test {

class PaneWindowTest : public ::testing::Test {
protected:
  PaneWindowTest();
  ~PaneWindowTest() override;
  void TearDown() override;

  // The start-up with the program's panes; the window is shown. With a
  // document, the program opens it at start as its command line does.
  CMainFrame& Start(std::optional<std::string> document = std::nullopt);
  // A new document in its window, active (its first view is active too).
  CDocumentTESSEL& NewImpositionJob();
  CDocumentTESSEL& NewManualJob();
  // Runs a command through the main window's route.
  bool Run(int command);

  CMainFrame& Frame();
  TesselPanes& Panes() { return *panes_; }
  // The active document and its imposition job (null for a manual one).
  CDocumentTESSEL* ActiveDocument();
  ImpositionJob* ActiveJob();
  // The active document's undo list, oldest first, as operation names.
  std::vector<std::string> UndoNames();
  // Makes the pane's tab current (the tab must be shown).
  void ShowPane(Pane pane);
  // On a real display (xcb): the start-up with the window shown at 1000 x
  // 700, exposed and active; null on any other platform (the test skips).
  CMainFrame* StartOnDisplay();
  // The File Browser shown on `folder`: the global centre of the first row
  // of its list, or a null point when it shows no entry.
  QPoint BrowserRowOnDisplay(const std::filesystem::path& folder);
  // On a real display: a drag moved by xdotool, the left button down at
  // `from`, moved onto the tab of `over` and held there until that pane is
  // current, then moved on and released at `to` (global coordinates). It
  // runs on as events run (a timer, which the drag's own event loop runs
  // too, takes it from one stage to the next): wait for Ended().
  class RealDrag {
  public:
    RealDrag(QPoint from, QPoint over, QPoint to, std::function<bool()> held);
    bool Ended() const { return drop_ && drop_->state() == QProcess::NotRunning; }

  private:
    static std::unique_ptr<QProcess> Xdotool(const QStringList& script);
    QStringList dropScript_;
    std::function<bool()> held_;
    std::unique_ptr<QProcess> press_, drop_;
    QTimer watch_;
    QElapsedTimer holding_;
  };
  std::unique_ptr<RealDrag> StartRealDrag(QPoint from, Pane over, QPoint to);
  // The start-up, the window active, a new imposition job in it and the
  // pane's tab current.
  CDocumentTESSEL& OpenJobWithPane(Pane pane);

  // A control inside the main window by object name, or null.
  template <class T = QWidget>
  T* Find(const char* name) {
    return FrameWidget()->findChild<T*>(QString::fromLatin1(name));
  }

  test_support::TestFolder folder;
  platform::ScriptedDialogRunner dialogs;

private:
  QWidget* FrameWidget();

  TestProgram program_{folder.path(), &dialogs};
  TesselPanes* panes_ = nullptr;
};

}  // namespace tessel::test
