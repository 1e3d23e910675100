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
#include <QTimer>
#include <cstdio>
#include <utility>

#include "platform/Folders.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/AboutBox.h"
#include "tessel/app/ChildFrameLink.h"
#include "tessel/app/CommandIds.h"
#include "tessel/app/DocumentCommands.h"
#include "tessel/app/FrameLayout.h"
#include "tessel/app/LayoutWindow.h"
#include "tessel/app/MainFrame.h"
#include "tessel/app/Panes.h"
#include "tessel/app/ProgramUnits.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/TemplateView.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {
namespace {

CTesselApp* runningApp = nullptr;

struct Arguments {
  std::optional<std::string> document;
  std::optional<std::string> screenshot;
};

constexpr const char* kUsage = "usage: tessel [--screenshot FILE.png] [DOCUMENT.tsl]\n";

std::optional<Arguments> ParseArguments(const QStringList& words) {
  Arguments args;
  for (qsizetype i = 1; i < words.size(); ++i) {
    const QString& w = words[i];
    if (w == QLatin1String("--screenshot") && i + 1 < words.size()) {
      args.screenshot = words[++i].toStdString();
    } else if (w.startsWith(QLatin1Char('-')) || args.document) {
      return std::nullopt;
    } else {
      args.document = w.toStdString();
    }
  }
  return args;
}

// The document opened at start or by File Open, shown in one window of the
// document area until documents get frames of their own.
class StartDocumentWindow final : public QMdiSubWindow, public CChildFrameLink {
public:
  StartDocumentWindow(CDocumentTESSEL& document, CScreenPicture& picture, const QtFontMetrics& fonts)
      : document_(document), commands_(document) {
    auto* view = new LayoutWindow(picture, fonts);
    view->setObjectName(QStringLiteral("LayoutWindow"));
    view->SetDocument(&document);
    setWidget(view);
  }
  CDocumentTESSEL* GetActiveDocument() override { return &document_; }
  CommandTarget* DocumentTarget() override { return &commands_; }

private:
  CDocumentTESSEL& document_;
  DocumentCommands commands_;
};

}  // namespace

void StartProgramState(UiSink& sink) { StartProgramState(sink, platform::ProgramFolder() / "tessel.str"); }

void StartProgramState(UiSink& sink, const std::filesystem::path& catalogFile) {
  OpenSettingsKey("Software\\Nordquill\\Tessel");
  CheckStoredLayoutVersion();
  LoadTextCatalog(catalogFile, false, &sink);
  InstallProgramUnits();
  RegisterImpositionEngine();
}

CTesselApp::CTesselApp(StartOptions options) : options_(std::move(options)) {
  runningApp = this;
  if (options_.catalogFile.empty()) options_.catalogFile = platform::ProgramFolder() / "tessel.str";
  Commands().On(cmd::kAppAbout, [this] { ShowAboutBox(frame_.get()); });
  Commands().On(cmd::kFileOpen, [this] { OnFileOpen(); });
}

CTesselApp::~CTesselApp() {
  qApp->removeEventFilter(this);
  CloseStartDocument();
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

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    picture_.Ensure(screen->size().width(), screen->size().height());

  frame_ = std::make_unique<CMainFrame>(options_.makePanes ? options_.makePanes() : std::make_unique<EmptyPanes>(),
                                        &picture_);
  sink_.AttachFrame(frame_.get());
  frame_->SetApplicationTarget(this);
  frame_->resize(960, 720);
  frame_->SetActiveView(nullptr, ViewKind::kNoView);
  qApp->installEventFilter(this);

  if (options_.document) OpenStartDocument(*options_.document);
  frame_->show();
  initComplete_ = true;
  frame_->LayoutPanes();
  return true;
}

// A document that does not open has shown why; the window stays as it was.
bool CTesselApp::OpenStartDocument(const std::string& path) {
  auto document = std::make_unique<CDocumentTESSEL>(sink_);
  if (!document->OnOpenDocument(path)) return false;
  CloseStartDocument();
  document_ = std::move(document);
  const QString name = QFileInfo(QString::fromStdString(path)).fileName();
  auto* window = new StartDocumentWindow(*document_, picture_, *fonts_);
  documentWindow_ = window;
  window->setWindowTitle(name);
  // Closing its tab closes the document.
  connect(window, &QObject::destroyed, this, [this, window] {
    if (documentWindow_ != window) return;
    documentWindow_ = nullptr;
    CloseStartDocument();
  });
  frame_->DocumentArea()->addSubWindow(window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->showMaximized();
  frame_->setWindowTitle(name + QStringLiteral(" - Tessel"));
  frame_->UpdateFrameMenu();
  return true;
}

void CTesselApp::CloseStartDocument() {
  delete std::exchange(documentWindow_, nullptr);
  if (!document_) return;
  document_->OnCloseDocument();
  document_.reset();
  if (frame_) {
    frame_->setWindowTitle(QStringLiteral("Tessel"));
    frame_->UpdateFrameMenu();
  }
}

void CTesselApp::OnFileOpen() {
  QFileDialog dialog(frame_.get(), QStringLiteral("Open"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({QStringLiteral("Tessel Files (*.tsl)"), QStringLiteral("All Files (*)")});
  if (platform::CurrentDialogRunner().Run(dialog) != QDialog::Accepted) return;
  const QStringList files = dialog.selectedFiles();
  if (!files.isEmpty()) OpenStartDocument(files.front().toStdString());
}

CPageLayoutSet* CTesselApp::GetActiveLayoutSet() const {
  CChildFrameLink* child = frame_ ? frame_->ActiveChildFrame() : nullptr;
  CDocumentTESSEL* document = child ? child->GetActiveDocument() : nullptr;
  return document ? &document->GetLayoutSet() : nullptr;
}

bool CTesselApp::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
    return false;
  // A key travels from the focus widget up to its window; act once, on its
  // first receiver.
  QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
  if (watched != first || !frame_ || QApplication::activeModalWidget()) return false;
  CChildFrameLink* child = frame_->ActiveChildFrame();
  auto* childWindow = frame_->DocumentArea()->currentSubWindow();
  if (child && childWindow->isEnabled() && frame_->isEnabled()) child->OnCommand(kEscapeCommand);
  return false;
}

bool StartupComplete() { return runningApp && runningApp->InitComplete(); }

CPageLayoutSet* GetActiveLayoutSet() { return runningApp ? runningApp->GetActiveLayoutSet() : nullptr; }

int RunTessel(int argc, char** argv, std::function<std::unique_ptr<CFramePanes>()> makePanes) {
  const auto app = platform::CreateGuiApplication(argc, argv);
  const std::optional<Arguments> args = ParseArguments(QApplication::arguments());
  if (!args) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  platform::DefaultAnswerDialogRunner unattended;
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
      QTimer::singleShot(0, &frame, [&] {
        IRect area;
        if (auto* view = dynamic_cast<LayoutWindow*>(frame.findChild<QWidget*>(QStringLiteral("LayoutWindow")))) {
          const IRect inView = view->LayoutArea();
          const QPoint at = view->mapTo(&frame, QPoint(0, 0));
          if (!inView.IsEmpty())
            area = {inView.left + at.x(), inView.top + at.y(), inView.right + at.x(), inView.bottom + at.y()};
        }
        std::printf("layout area: %d %d %d %d\n", area.left, area.top, area.right, area.bottom);
        std::printf("pane bar: %d %s\n", frame.PaneBar()->width(), frame.PaneBar()->isFloating() ? "floating" : "docked");
        if (!frame.grab().save(QString::fromStdString(*args->screenshot), "PNG")) {
          std::fprintf(stderr, "tessel: cannot write %s\n", args->screenshot->c_str());
          status = 1;
        }
        QApplication::quit();
      });
    }
    const int exitCode = QApplication::exec();
    if (!status) status = exitCode;
  }
  platform::InstallDialogRunner(nullptr);
  CTextCatalog::Instance().Clear();
  return status;
}

}  // namespace tessel
