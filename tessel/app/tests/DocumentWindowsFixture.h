// The program's start for the shell's tests: each test runs CTesselApp
// over a settings store in its own XDG folder, with recording panes and
// scripted dialogs, and opens or saves documents in its own folder.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>
#include <fstream>
#include <optional>

#include "common/tests/TestFolder.h"
#include "platform/qt/DialogRunner.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/frame/ChildFrame.h"
#include "tessel/app/frame/DocumentWindows.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/app/testing/TestProgram.h"
#include "tessel/app/tests/FakePanes.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {

class DocumentWindowsTest : public ::testing::Test {
protected:
  void TearDown() override { program_.Stop(); }

  CMainFrame& Start(std::optional<std::string> document = std::nullopt) {
    StartOptions options;
    options.document = std::move(document);
    options.makePanes = [this] { return std::make_unique<test::RecordingPanes>(panes); };
    return program_.Start(std::move(options));
  }
  CMainFrame& Frame() { return program_.Frame(); }
  DocumentWindows& Windows() { return *program_.App().Documents(); }
  bool Run(int command) { return Frame().Registry().Execute(command); }
  // The program shown at 1000 x 720 with a new manual job: its layout
  // view, null without one.
  DocumentView* ShowNewManualJob() {
    CMainFrame& frame = Start();
    frame.resize(1000, 720);
    frame.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_TRUE(Run(cmd::kNewManualJob));
    return Active() ? Active()->Container().View(0) : nullptr;
  }
  CChildFrame* Active() { return Windows().ActiveFrame(); }
  int FrameCount() { return static_cast<int>(Frame().DocumentArea()->subWindowList().size()); }
  static QString TabText(CChildFrame* child, int tab) { return child->Container().tabText(tab); }
  // The next dialog is answered with that result (a message box's button).
  void Answer(int result) {
    dialogs.Push([result](QDialog& d) { d.done(result); });
  }
  void AnswerSaveAs(const std::string& path) {
    dialogs.Push([path](QDialog& d) {
      // The name typed into the dialog's name field, then accepted.
      auto* name = dynamic_cast<QFileDialog&>(d).findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setText(QString::fromStdString(path));
      d.done(QDialog::Accepted);
    });
  }
  // A saved document: a manual one, or a job with two layouts.
  std::string Saved(const std::string& name, int kind = CDocumentTESSEL::kManualJob) {
    test::RecordingUiSink sink;
    CDocumentTESSEL document(sink);
    EXPECT_TRUE(document.OnNewDocument(kind));
    document.GetLayoutSet().InsertLayout(1, 300, 200, nullptr);
    const std::string path = (folder_.path() / name).string();
    EXPECT_TRUE(document.OnSaveDocument(path));
    document.OnCloseDocument();
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  test_support::TestFolder folder_;
  std::vector<std::string> panes;
  platform::ScriptedDialogRunner dialogs;
  test::TestProgram program_{folder_.path(), &dialogs};
};

// The same with the views' editing dialogs scripted.
class ScriptedPanesTest : public DocumentWindowsTest {
protected:
  void SetUp() override {
    DocumentWindowsTest::SetUp();
    InstallPaneDialogs(&paneDialogs);
  }
  void TearDown() override {
    InstallPaneDialogs(nullptr);
    DocumentWindowsTest::TearDown();
  }
  test::ScriptedPaneDialogs paneDialogs;
};

}  // namespace tessel
