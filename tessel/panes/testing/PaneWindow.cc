#include "tessel/panes/testing/PaneWindow.h"

#include <QElapsedTimer>
#include <QMdiArea>
#include <QTableView>
#include <QWindow>
#include <cstdlib>

#include "platform/qt/UserFeedback.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayoutOperation.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/panes/bars/FileBrowserBar.h"
#include "tessel/panes/bars/FramePanes.h"

namespace tessel::test {

PaneWindowTest::PaneWindowTest() = default;
PaneWindowTest::~PaneWindowTest() = default;

void PaneWindowTest::TearDown() { program_.Stop(); }

CMainFrame& PaneWindowTest::Start(std::optional<std::string> document) {
  StartOptions options;
  options.document = std::move(document);
  options.makePanes = [this] {
    auto panes = std::make_unique<TesselPanes>();
    panes_ = panes.get();
    return std::unique_ptr<FramePanes>(std::move(panes));
  };
  program_.Start(std::move(options));
  QApplication::processEvents();
  return Frame();
}

CMainFrame& PaneWindowTest::Frame() { return program_.Frame(); }

QWidget* PaneWindowTest::FrameWidget() { return &program_.Frame(); }

bool PaneWindowTest::Run(int command) { return Frame().Registry().Execute(command); }

CDocumentTESSEL& PaneWindowTest::NewImpositionJob() {
  EXPECT_TRUE(Run(cmd::kNewImpositionJob));
  QApplication::processEvents();
  if (!ActiveDocument()) throw std::runtime_error("no imposition document");
  return *ActiveDocument();
}

CDocumentTESSEL& PaneWindowTest::NewManualJob() {
  EXPECT_TRUE(Run(cmd::kNewManualJob));
  QApplication::processEvents();
  if (!ActiveDocument()) throw std::runtime_error("no manual document");
  return *ActiveDocument();
}

CDocumentTESSEL* PaneWindowTest::ActiveDocument() { return panes_->Host().ActiveDocument(); }

ImpositionJob* PaneWindowTest::ActiveJob() {
  CDocumentTESSEL* document = ActiveDocument();
  return document ? dynamic_cast<ImpositionJob*>(document->GetLayoutSet().GetJob()) : nullptr;
}

std::vector<std::string> PaneWindowTest::UndoNames() {
  std::vector<std::string> names;
  if (CDocumentTESSEL* document = ActiveDocument()) {
    for (int i = 0; i < document->GetOperationCount(); ++i) names.push_back(document->GetOperation(i)->GetName());
  }
  return names;
}

void PaneWindowTest::ShowPane(Pane pane) {
  Frame().PaneTabs()->setCurrentIndex(static_cast<int>(pane));
  QApplication::processEvents();
}

CDocumentTESSEL& PaneWindowTest::OpenJobWithPane(Pane pane) {
  QApplication::setActiveWindow(&Start());
  CDocumentTESSEL& document = NewImpositionJob();
  ShowPane(pane);
  return document;
}

CMainFrame* PaneWindowTest::StartOnDisplay() {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return nullptr;
  CMainFrame& frame = Start();
  frame.resize(1000, 700);
  frame.show();
  QElapsedTimer waited;
  waited.start();
  while (!(frame.windowHandle() && frame.windowHandle()->isExposed()) && waited.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(frame.windowHandle() && frame.windowHandle()->isExposed());
  frame.activateWindow();
  return &frame;
}

QPoint PaneWindowTest::BrowserRowOnDisplay(const std::filesystem::path& folder) {
  ShowPane(Pane::kFileBrowser);
  FileBrowserBar& browser = *panes_->FileBrowser();
  if (!browser.ShowFolder(folder) || browser.ListModel()->rowCount() < 1) return {};
  // The list lays out its rows once events have run.
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 200) QApplication::processEvents(QEventLoop::AllEvents, 20);
  QTableView* rows = browser.FileList();
  return rows->viewport()->mapToGlobal(rows->visualRect(browser.ListModel()->index(0, 0)).center());
}

std::unique_ptr<QProcess> PaneWindowTest::RealDrag(QPoint from, QPoint over, QPoint to) {
  auto move = [](QPoint p) { return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())}; };
  QStringList script = move(from);
  script << "sleep" << "0.3" << "mousedown" << "1";
  for (int i = 1; i <= 8; ++i) script << move(from + (over - from) * i / 8) << "sleep" << "0.1";
  script << "sleep" << "1.2";  // the tab turns current under the drag
  for (int i = 1; i <= 8; ++i) script << move(over + (to - over) * i / 8) << "sleep" << "0.1";
  script << "sleep" << "0.3" << "mouseup" << "1";
  auto process = std::make_unique<QProcess>();
  process->start(QStringLiteral("xdotool"), script);
  EXPECT_TRUE(process->waitForStarted(5000)) << "xdotool is missing (Debian package xdotool)";
  return process;
}

}  // namespace tessel::test
