/*
 * Starts the application: parses the command line, sets up settings, the text catalog, units and
 * the imposition engine, then builds the main frame, its panes and the document windows and opens
 * an optional document. For a screenshot run, a zero-delay timer shows the layout tab, applies the
 * zoom steps, prints the layout's rectangles and the pane bar's state, saves the frame as a PNG
 * and quits. An application-wide event filter turns Escape into the escape command of the active
 * document window. The running instance is kept in a file-level pointer for the free functions
 * that ask about startup and the active layout set.
 */
#include "tessel/app/TesselApp.h"

#include <QApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <utility>

#include "common/Numbers.h"
#include "platform/Folders.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/AboutBox.h"
#include "tessel/app/ChildFrameLink.h"
#include "tessel/app/CommandRegistry.h"
#include "tessel/app/CommandIds.h"
#include "tessel/app/DocumentCommands.h"
#include "tessel/app/DocumentWindows.h"
#include "tessel/app/FrameLayout.h"
#include "tessel/app/MainFrame.h"
#include "tessel/app/Panes.h"
#include "tessel/app/ProgramUnits.h"
#include "tessel/app/ViewPlacer.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/TemplateView.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {
namespace {

// Set by the constructor and cleared by the destructor only while it still points at that
// instance, so the free functions see null when no application object exists.
CTesselApp* runningApp = nullptr;

struct Arguments {
  std::optional<std::string> document;
  std::optional<std::string> screenshot;
  int zoomIn = 0;  // Zoom In steps of the layout view before the screenshot
};

constexpr const char* kUsage = "usage: tessel [--screenshot FILE.png [--zoom-in N]] [DOCUMENT.tsl]\n";
// Zoom steps from 0 to 16 are accepted.
constexpr int kMaxZoomSteps = 16;

// Word 0 is the program name. --screenshot and --zoom-in each take the next word; either as the
// last word, any other word starting with '-', or a second document rejects the whole line.
// "--zoom-in 3 a.tsl" also fails, since zoom needs --screenshot.
std::optional<Arguments> ParseArguments(const QStringList& words) {
  Arguments args;
  for (qsizetype i = 1; i < words.size(); ++i) {
    const QString& w = words[i];
    if (w == QLatin1String("--screenshot") && i + 1 < words.size()) {
      args.screenshot = words[++i].toStdString();
    } else if (w == QLatin1String("--zoom-in") && i + 1 < words.size()) {
      const std::optional<std::int32_t> steps = common::ParseInt32(words[++i].toStdString());
      // A non-number, a negative count or a count above 16 rejects the line.
      if (!steps || *steps < 0 || *steps > kMaxZoomSteps) return std::nullopt;
      args.zoomIn = *steps;
    } else if (w.startsWith(QLatin1Char('-')) || args.document) {
      return std::nullopt;
    } else {
      args.document = w.toStdString();
    }
  }
  if (args.zoomIn && !args.screenshot) return std::nullopt;
  return args;
}

}  // namespace

// The catalog defaults to tessel.str in the program's folder.
void StartProgramState(UiSink& sink) { StartProgramState(sink, platform::ProgramFolder() / "tessel.str"); }

void StartProgramState(UiSink& sink, const std::filesystem::path& catalogFile) {
  // The settings key is opened before CheckStoredLayoutVersion reads and writes its settings.
  OpenSettingsKey("Software\\Nordquill\\Tessel");
  CheckStoredLayoutVersion();
  LoadTextCatalog(catalogFile, false, &sink);
  InstallProgramUnits();
  RegisterImpositionEngine();
}

CTesselApp::CTesselApp(StartOptions options) : options_(std::move(options)) {
  runningApp = this;
  // An empty catalog path means the one in the program's folder, as StartProgramState uses.
  if (options_.catalogFile.empty()) options_.catalogFile = platform::ProgramFolder() / "tessel.str";
  // The About box's parent is the frame, which is null until InitInstance has built it.
  Commands().On(cmd::kAppAbout, [this] { ShowAboutBox(frame_.get()); });
}

// The event filter goes first, so no Escape reaches a frame being torn down; the sink's links are
// cut before the frame goes, and the font metrics are uninstalled before fonts_ itself is
// destroyed after this body.
CTesselApp::~CTesselApp() {
  qApp->removeEventFilter(this);
  documents_.reset();
  sink_.AttachDocuments(nullptr);
  sink_.AttachFrame(nullptr);
  frame_.reset();
  InstallProgramFontMetrics(nullptr);
  if (runningApp == this) runningApp = nullptr;
}

CTesselApp* CTesselApp::Instance() { return runningApp; }

bool CTesselApp::InitInstance() {
  StartProgramState(sink_, options_.catalogFile);
  fonts_ = std::make_unique<QtFontMetrics>(QApplication::font());
  InstallProgramFontMetrics(fonts_.get());
  MeasureTemplateLabelHeights(*fonts_, true);

  // The picture starts at the primary screen's size; without a screen it is left unsized here.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    picture_.Ensure(screen->size().width(), screen->size().height());

  // The panes come from the options' factory, or are EmptyPanes when none is given.
  frame_ = std::make_unique<CMainFrame>(options_.makePanes ? options_.makePanes() : std::make_unique<EmptyPanes>(),
                                        &picture_);
  sink_.AttachFrame(frame_.get());
  frame_->SetApplicationTarget(this);
  documents_ = std::make_unique<CDocumentWindows>(*frame_, sink_, picture_, *fonts_);
  // The sink is linked to the frame and the document windows before any document opens.
  sink_.AttachDocuments(documents_.get());
  documents_->RegisterCommands(*this);
  frame_->resize(960, 720);
  frame_->SetActiveView(nullptr, ViewKind::kNoView);
  qApp->installEventFilter(this);

  // A document that does not open has shown why; the window stays.
  if (options_.document) documents_->OpenDocumentFile(*options_.document);
  frame_->show();
  // Set only after the first document has opened and the frame is shown, so StartupComplete stays
  // false during that opening.
  initComplete_ = true;
  frame_->LayoutPanes();
  return true;
}

CPageLayoutSet* CTesselApp::GetActiveLayoutSet() const {
  // Any missing link (no frame, no active child frame, no document) gives null.
  CChildFrameLink* child = frame_ ? frame_->ActiveChildFrame() : nullptr;
  CDocumentTESSEL* document = child ? child->GetActiveDocument() : nullptr;
  return document ? &document->GetLayoutSet() : nullptr;
}

// The filter never consumes an event: it returns false even after sending the command, so the key
// still travels on to the widgets.
bool CTesselApp::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
    return false;
  // A key travels from the focus widget up to its window; act once, on its
  // first receiver.
  QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
  // A modal dialog keeps its Escape, and a disabled frame or child window gets no command.
  if (watched != first || !frame_ || QApplication::activeModalWidget()) return false;
  CChildFrameLink* child = frame_->ActiveChildFrame();
  const QMdiSubWindow* childWindow = frame_->ActiveSubWindow();
  if (child && childWindow && childWindow->isEnabled() && frame_->isEnabled()) child->OnCommand(kEscapeCommand);
  return false;
}

// True only while an application object exists and its InitInstance has got past showing the
// frame.
bool StartupComplete() { return runningApp && runningApp->InitComplete(); }

CPageLayoutSet* GetActiveLayoutSet() { return runningApp ? runningApp->GetActiveLayoutSet() : nullptr; }

// Returns 2 on a bad command line, 1 when InitInstance fails or the screenshot cannot be written,
// otherwise the event loop's exit code.
int RunTessel(int argc, char** argv, std::function<std::unique_ptr<CFramePanes>()> makePanes) {
  const auto app = platform::CreateGuiApplication(argc, argv);
  const std::optional<Arguments> args = ParseArguments(QApplication::arguments());
  if (!args) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  platform::DefaultAnswerDialogRunner unattended;
  // In a screenshot run the unattended runner answers dialogs, so no dialog waits for a user; it
  // is removed after the run.
  if (args->screenshot) platform::InstallDialogRunner(&unattended);

  int status = 0;
  {
    StartOptions options;
    options.document = args->document;
    options.makePanes = std::move(makePanes);
    CTesselApp tessel(std::move(options));
    if (!tessel.InitInstance()) return 1;
    CMainFrame& frame = *tessel.MainFrame();
    if (args->screenshot) {
      // A zero-delay timer runs only once exec has started, so the frame has already been shown.
      QTimer::singleShot(0, &frame, [&] {
        // A job document opens on its template: the layout tab is shown,
        // and where it is said, so a real window can be shown it too.
        if (auto* tabs = frame.findChild<QTabWidget*>(QStringLiteral("ViewTabContainer"))) {
          const QPoint tab = tabs->tabBar()->mapTo(&frame, tabs->tabBar()->tabRect(0).center());
          std::printf("layout tab: %d %d\n", tab.x(), tab.y());
          tabs->setCurrentIndex(0);
        }
        // Zoom In as the keypad's + gives it, through the window's commands.
        for (int i = 0; i < args->zoomIn; ++i) frame.Registry().Execute(cmd::kZoomIn);
        // The layout's rectangle in the window, and the part of it the
        // client area shows.
        IRect layout, area, clientArea;
        if (auto* view = frame.findChild<CViewPlacer*>(QStringLiteral("ViewPlacer"))) {
          const QWidget* client = view->Client();
          // Client coordinates become frame coordinates by adding the client's offset: an offset
          // of (10, 50) moves a layout left-top of (15, 15) to (25, 65).
          const QPoint at = client->mapTo(&frame, QPoint(0, 0));
          const IRect inView = view->LayoutArea();
          // An empty layout area leaves layout as constructed, and the area is its intersection
          // with the client area.
          if (!inView.IsEmpty())
            layout = {inView.left + at.x(), inView.top + at.y(), inView.right + at.x(), inView.bottom + at.y()};
          clientArea = {at.x(), at.y(), at.x() + client->width(), at.y() + client->height()};
          area = layout.Intersect(clientArea);
        }
        std::printf("layout: %d %d %d %d\n", layout.left, layout.top, layout.right, layout.bottom);
        std::printf("layout area: %d %d %d %d\n", area.left, area.top, area.right, area.bottom);
        std::printf("layout client: %d %d %d %d\n", clientArea.left, clientArea.top, clientArea.right,
                    clientArea.bottom);
        std::printf("pane bar: %d %s\n", frame.PaneBar()->width(), frame.PaneBar()->isFloating() ? "floating" : "docked");
        if (!frame.grab().save(QString::fromStdString(*args->screenshot), "PNG")) {
          std::fprintf(stderr, "tessel: cannot write %s\n", args->screenshot->c_str());
          // A failed save sets status 1, which then takes precedence over the event loop's exit
          // code.
          status = 1;
        }
        QApplication::quit();
      });
    }
    const int exitCode = QApplication::exec();
    if (!status) status = exitCode;
  }
  platform::InstallDialogRunner(nullptr);
  // The catalog is cleared so its texts do not outlive the run.
  CTextCatalog::Instance().Clear();
  return status;
}

}  // namespace tessel
