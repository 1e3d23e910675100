/*
 * Test fixture that starts the program with a pane set it keeps a pointer to, runs commands
 * through the frame's command registry, and reads back the active document, job and undo names.
 * Start must run first, since Frame, ActiveDocument and the other helpers go through the started
 * program or panes_. The display helpers work only on the xcb platform and return screen
 * positions. RealDrag drives a real mouse drag with xdotool processes: a press script carries the
 * drag onto a pane tab, and a drop script runs once that tab becomes current or after ten seconds.
 * TearDown stops the program.
 */
#include "tessel/panes/testing/PaneWindow.h"

#include <QElapsedTimer>
#include <QMdiArea>
#include <QTabBar>
#include <QTableView>
#include <QtCore/qtestsupport_core.h>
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
  // The raw pointer is taken before ownership passes to the program.
  options.makePanes = [this] {
    auto panes = std::make_unique<TesselPanes>();
    panes_ = panes.get();
    return std::unique_ptr<FramePanes>(std::move(panes));
  };
  program_.Start(std::move(options));
  // Lets startup events run before the frame is handed back.
  QApplication::processEvents();
  return Frame();
}

CMainFrame& PaneWindowTest::Frame() { return program_.Frame(); }

QWidget* PaneWindowTest::FrameWidget() { return &program_.Frame(); }

bool PaneWindowTest::Run(int command) { return Frame().Registry().Execute(command); }

CDocumentTESSEL& PaneWindowTest::NewImpositionJob() {
  // A failed command is reported but does not stop the test; the throw below only keeps a null
  // document from being returned as a reference.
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
  // Null when there is no document or its job is not an ImpositionJob.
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
  // The Pane value is used directly as the tab index.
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
  // Off xcb it returns null, so the caller can skip the test.
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return nullptr;
  CMainFrame& frame = Start();
  frame.resize(1000, 700);
  frame.show();
  QElapsedTimer waited;
  waited.start();
  // Polls in 50 ms slices for up to 5 seconds until the window is exposed.
  while (!(frame.windowHandle() && frame.windowHandle()->isExposed()) && waited.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(frame.windowHandle() && frame.windowHandle()->isExposed());
  frame.activateWindow();
  return &frame;
}

QPoint PaneWindowTest::BrowserRowOnDisplay(const std::filesystem::path& folder) {
  ShowPane(Pane::kFileBrowser);
  FileBrowserBar& browser = *panes_->FileBrowser();
  // An empty QPoint means the folder could not be shown or has no rows.
  if (!browser.ShowFolder(folder) || browser.ListModel()->rowCount() < 1) return {};
  // The list lays out its rows as events run: the first row's place is read
  // once it lies in the list (the bound only guards against a hang).
  QTableView* rows = browser.FileList();
  const auto first = [&] { return rows->visualRect(browser.ListModel()->index(0, 0)); };
  if (!QTest::qWaitFor([&] { return !first().isEmpty() && rows->viewport()->rect().contains(first().center()); }, 5000))
    return {};
  return rows->viewport()->mapToGlobal(first().center());
}

PaneWindowTest::RealDrag::RealDrag(QPoint from, QPoint over, QPoint to, std::function<bool()> held)
    : held_(std::move(held)) {
  auto move = [](QPoint p) { return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())}; };
  QStringList press = move(from);
  press << "sleep" << "0.3" << "mousedown" << "1";
  // Each leg is split into 8 steps: from (0,0) over (80,40), step 1 goes to (10,5) and step 8 to
  // (80,40).
  for (int i = 1; i <= 8; ++i) press << move(from + (over - from) * i / 8) << "sleep" << "0.1";
  for (int i = 1; i <= 8; ++i) dropScript_ << move(over + (to - over) * i / 8) << "sleep" << "0.1";
  dropScript_ << "sleep" << "0.3" << "mouseup" << "1";
  // The press script starts at once, while the drop script waits for the watch below.
  press_ = Xdotool(press);
  // The tab turns current half a second after the drag rests on it, however
  // long a busy machine takes to get there. The guard only keeps a tab that
  // never turns from holding the button for ever: the drag then ends, and
  // the test fails on what it checks.
  QObject::connect(&watch_, &QTimer::timeout, [this] {
    // Checked every 20 ms. Timing starts only once the press script has finished, and the drop
    // runs when held_ is true or 10 s have passed since then.
    if (press_->state() != QProcess::NotRunning) return;
    if (!holding_.isValid()) holding_.start();
    if (!held_() && holding_.elapsed() < 10000) return;
    watch_.stop();
    drop_ = Xdotool(dropScript_);
  });
  watch_.start(20);
}

std::unique_ptr<QProcess> PaneWindowTest::RealDrag::Xdotool(const QStringList& script) {
  auto process = std::make_unique<QProcess>();
  process->start(QStringLiteral("xdotool"), script);
  // Failing to start is reported with the hint; the process is returned either way.
  EXPECT_TRUE(process->waitForStarted(5000)) << "xdotool is missing (Debian package xdotool)";
  return process;
}

std::unique_ptr<PaneWindowTest::RealDrag> PaneWindowTest::StartRealDrag(QPoint from, Pane over, QPoint to) {
  QTabBar* tabs = Frame().PaneTabs()->tabBar();
  // The centre of the target tab, in global coordinates for xdotool.
  const QPoint tab = tabs->mapToGlobal(tabs->tabRect(static_cast<int>(over)).center());
  return std::make_unique<RealDrag>(from, tab, to,
                                    [this, over] { return Frame().PaneTabs()->currentIndex() == static_cast<int>(over); });
}

}  // namespace tessel::test
