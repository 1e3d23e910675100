// The first window: a document's layout fitted and drawn through the
// off-screen picture, read back by grab(); documents that do not open
// show the model's message and leave the window empty.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <fstream>
#include <sys/stat.h>

#include "common/tests/TestFolder.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/UserFeedback.h"
#include "tessel/app/LayoutWindow.h"
#include "tessel/app/MessageBoxDlg.h"
#include "tessel/app/QtFontMetrics.h"
#include "tessel/app/QtUiSink.h"
#include "tessel/app/ScreenPicture.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/tests/RecordingUiSink.h"

namespace tessel {
namespace {

// Drops the alpha byte so pixels compare with the 24-bit colour constants.
QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xffffff; }
constexpr QRgb kPasteboard = 0xc0c0c0, kLayoutGrey = 0x989898;

// 450 mm is the bound side: a 36-pixel margin top and bottom leaves 648 pixels of height, and 320
// × 648 / 450 ≈ 460.8 pixels of width, centred with about 249.6 pixels on each side.
TEST(FitLayout, ShowsTheLayoutWholeAndCentred) {
  const ViewMapper m = FitLayout(320, 450, 960, 720);
  EXPECT_EQ(m.layoutPixelsH, 720 - 2 * 36);
  EXPECT_NEAR(m.layoutPixelsW, 320 * 648 / 450.0, 1);
  EXPECT_EQ(m.originY, 36);
  EXPECT_NEAR(m.originX * 2 + m.layoutPixelsW, 960, 1);
  // A zero or negative width cannot be fitted.
  for (const auto& [w, h] : {std::pair{0.0, 10.0}, std::pair{-1.0, 5.0}}) {
    const ViewMapper bad = FitLayout(w, h, 100, 100);
    EXPECT_EQ(bad.pixelsPerMmX, 1.0) << "a layout without a size keeps the plain scale";
  }
}

class StartWindowTest : public test_support::FolderTest {
protected:
  // A no-op beep keeps the failing opens silent; TearDown removes it again.
  void SetUp() override { platform::InstallBeep([] {}); }
  void TearDown() override { platform::InstallBeep({}); }

  QtUiSink sink;
  platform::ScriptedDialogRunner runner;
  // Declared after runner, so it is built after the runner and destroyed before it.
  platform::ScopedDialogRunner scope{runner};
  const QtFontMetrics fonts{QApplication::font()};
};

TEST_F(StartWindowTest, DrawsTheLayoutOfAnOpenedDocument) {
  const std::string path = (folder() / "job.tsl").string();
  {
    CDocumentTESSEL made(sink);
    ASSERT_TRUE(made.OnNewDocument(CDocumentTESSEL::kManualJob));
    ASSERT_TRUE(made.OnSaveDocument(path));
    made.OnCloseDocument();
  }
  CDocumentTESSEL document(sink);
  ASSERT_TRUE(document.OnOpenDocument(path));
  CScreenPicture picture(&sink);
  LayoutWindow window(picture, fonts);
  window.resize(400, 300);
  window.SetDocument(&document);
  const QImage shot = window.grab().toImage();
  const IRect area = window.LayoutArea();
  ASSERT_FALSE(area.IsEmpty());
  EXPECT_EQ(At(shot, 1, 1), kPasteboard);
  EXPECT_EQ(At(shot, (area.left + area.right) / 2, (area.top + area.bottom) / 2), kLayoutGrey);
  // The layout's left edge is drawn black.
  EXPECT_EQ(At(shot, area.left, area.top + 5), 0u) << "the layout's frame";
  // A successful open shows no dialog.
  EXPECT_EQ(runner.Runs(), 0);
  document.OnCloseDocument();
}

TEST_F(StartWindowTest, ADocumentThatDoesNotOpenShowsWhyAndNoLayout) {
  const std::filesystem::path damaged = folder() / "damaged.tsl", unreadable = folder() / "secret.tsl",
                              directory = folder() / "folder.tsl";
  std::ofstream(damaged) << "LayoutDocument 3\nBeginHeader\n  LayoutType banana\n";
  std::ofstream(unreadable) << "LayoutDocument 3\n";
  // Permission 0 makes the file unreadable to anyone except root, which the loop skips.
  chmod(unreadable.c_str(), 0);
  std::filesystem::create_directory(directory);
  const bool root = geteuid() == 0;  // reads what it likes
  for (const auto& path : {damaged, unreadable, directory, folder() / "missing.tsl"}) {
    if (root && path == unreadable) continue;
    SCOPED_TRACE(path.filename().string());
    std::string shown;
    // One scripted answer per path: it captures the message text and closes the box, and the
    // filename must appear in that message.
    runner.Push([&](QDialog& d) {
      shown = static_cast<MessageBoxDlg&>(d).TextField()->toPlainText().toStdString();
      d.accept();
    });
    CDocumentTESSEL document(sink);
    EXPECT_FALSE(document.OnOpenDocument(path.string()));
    EXPECT_NE(shown.find(path.filename().string()), std::string::npos) << shown;
    CScreenPicture picture(&sink);
    LayoutWindow window(picture, fonts);
    window.resize(200, 150);
    window.SetDocument(nullptr);  // the program drops the document
    const QImage shot = window.grab().toImage();
    EXPECT_EQ(At(shot, 100, 75), window.palette().window().color().rgb() & 0xffffff);
    EXPECT_TRUE(window.LayoutArea().IsEmpty());
  }
  // Every pushed answer was used, so each failed open showed exactly one message.
  EXPECT_TRUE(runner.Done());
}

TEST_F(StartWindowTest, WithoutAPictureTheWindowDrawsNothing) {
  CDocumentTESSEL document(sink);
  ASSERT_TRUE(document.OnNewDocument(CDocumentTESSEL::kManualJob));
  test::RecordingUiSink recorder;
  CScreenPicture picture(&recorder);
  LayoutWindow window(picture, fonts);
  window.SetDocument(&document);
  // One pixel wider than the screen buffer allows, so no picture can be made and only the window
  // background shows.
  window.resize(CScreenBuffer::kMaxSide + 1, 16);
  const QImage shot = window.grab().toImage();
  EXPECT_EQ(At(shot, 5, 5), window.palette().window().color().rgb() & 0xffffff);
  // A second grab at the same size must not warn again.
  window.grab();
  ASSERT_EQ(recorder.calls.size(), 1u) << "warned once";
  window.resize(300, 200);
  EXPECT_EQ(At(window.grab().toImage(), 1, 1), kPasteboard) << "a size that fits draws again";
  document.OnCloseDocument();
}

}  // namespace
}  // namespace tessel
