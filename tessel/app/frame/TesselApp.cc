#include "tessel/app/frame/TesselApp.h"

#include <QApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QIconEngine>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "common/Numbers.h"
#include "platform/Folders.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/commands/DocumentCommands.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/frame/AboutBox.h"
#include "tessel/app/frame/ChildFrameLink.h"
#include "tessel/app/frame/DocumentWindows.h"
#include "tessel/app/frame/FrameLayout.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/Panes.h"
#include "tessel/app/frame/ProgramUnits.h"
#include "tessel/app/layoutview/ViewPlacer.h"
#include "tessel/app/templateview/TrimSizeBar.h"
#include "tessel/app/templateview/ViewSignatureTree.h"
#include "tessel/app/templateview/ViewTemplate.h"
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
  int zoomIn = 0;  // Zoom In steps of the layout view before the screenshot
  bool imposition = false;  // the screenshot shows the Imposition tab
  std::optional<QString> trimWidth;  // typed into the Template tab's trim bar first
};

constexpr const char* kUsage =
    "usage: tessel [--screenshot FILE.png [--zoom-in N] [--imposition [--trim-width WIDTH]]] [DOCUMENT.tsl]\n"
    "       tessel --help | --version\n";
constexpr int kMaxZoomSteps = 16;

std::optional<Arguments> ParseArguments(const QStringList& words) {
  Arguments args;
  for (qsizetype i = 1; i < words.size(); ++i) {
    const QString& w = words[i];
    if (w == QLatin1String("--screenshot") && i + 1 < words.size()) {
      args.screenshot = words[++i].toStdString();
    } else if (w == QLatin1String("--zoom-in") && i + 1 < words.size()) {
      const std::optional<std::int32_t> steps = common::ParseInt32(words[++i].toStdString());
      if (!steps || *steps < 0 || *steps > kMaxZoomSteps) return std::nullopt;
      args.zoomIn = *steps;
    } else if (w == QLatin1String("--imposition")) {
      args.imposition = true;
    } else if (w == QLatin1String("--trim-width") && i + 1 < words.size()) {
      args.trimWidth = words[++i];
    } else if (w.startsWith(QLatin1Char('-')) || args.document) {
      return std::nullopt;
    } else {
      args.document = w.toStdString();
    }
  }
  if ((args.zoomIn || args.imposition) && !args.screenshot) return std::nullopt;
  if (args.trimWidth && !args.imposition) return std::nullopt;
  return args;
}

// Where a widget lies in the main window: "left top right bottom".
void PrintRect(const char* name, const QWidget& w, const QWidget& frame) {
  const QPoint at = w.mapTo(&frame, QPoint(0, 0));
  std::printf("%s: %d %d %d %d\n", name, at.x(), at.y(), at.x() + w.width(), at.y() + w.height());
}

// For the screenshot of a job's Imposition tab: the Template tab shown
// first, a trim width typed into its trim bar and entered (when given),
// then the Imposition tab; where the tabs, the width edit, the tree and the
// picture are, and what the tab shows, so that a real window can be shown
// the same and compared.
bool ShowImpositionTab(CMainFrame& frame, const std::optional<QString>& trimWidth) {
  auto* tabs = frame.findChild<CViewTabContainer*>(QStringLiteral("ViewTabContainer"));
  auto* templateView = tabs ? dynamic_cast<CViewTemplate*>(tabs->View(1)) : nullptr;
  auto* view = tabs ? dynamic_cast<CViewSignatureTree*>(tabs->View(2)) : nullptr;
  if (!templateView || !view) {
    std::fputs("tessel: the document has no Imposition tab\n", stderr);
    return false;
  }
  for (int tab : {1, 2}) {
    const QPoint at = tabs->tabBar()->mapTo(&frame, tabs->tabBar()->tabRect(tab).center());
    std::printf("%s tab: %d %d\n", tab == 1 ? "template" : "imposition", at.x(), at.y());
  }
  tabs->setCurrentIndex(1);
  QApplication::processEvents();
  UnitEdit& width = templateView->TrimBar().WidthEdit();
  const QPoint edit = width.mapTo(&frame, width.rect().center());
  std::printf("trim width edit: %d %d\n", edit.x(), edit.y());
  if (trimWidth) {
    width.setFocus(Qt::OtherFocusReason);
    width.setText(*trimWidth);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&width, &press);
  }
  tabs->setCurrentIndex(2);
  QApplication::processEvents();
  PrintRect("view tabs", *tabs, frame);
  PrintRect("signature tree", *view->Tree(), frame);
  PrintRect("signature picture", *view->Picture(), frame);
  std::printf("imposition title: %s\n", tabs->tabText(2).toStdString().c_str());
  int items = 0;
  for (QTreeWidgetItemIterator it(view->Tree()); *it; ++it) ++items;
  std::printf("signature items: %d\n", items);
  std::printf("selected signature: %s\n", view->SelectedText().toStdString().c_str());
  view->Picture()->grab();  // painted once, to tell what it draws
  std::printf("signatures drawn: %d\n", view->DrawnSignatures());
  return true;
}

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
}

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

namespace {

// An icon engine that draws the program's icon afresh at every size, so it
// is as sharp in a title bar as in a task switcher.
class ProgramIconEngine final : public QIconEngine {
public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const double unit = box.width() / 16.0;
    // The sheet, slightly turned in to leave a margin.
    const QRectF sheet = box.adjusted(unit, 2 * unit, -unit, -2 * unit);
    painter->setPen(QPen(QColor(40, 40, 40), std::max(1.0, unit * 0.75)));
    painter->setBrush(QColor(250, 250, 246));
    painter->drawRect(sheet);
    // Four pages, two by two, the upper two upside down (their heads meet
    // at the fold) in cyan, the lower two in magenta.
    const double gap = unit;
    const double pageWidth = (sheet.width() - 3 * gap) / 2, pageHeight = (sheet.height() - 3 * gap) / 2;
    painter->setPen(Qt::NoPen);
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < 2; ++column) {
        const QRectF page(sheet.left() + gap + column * (pageWidth + gap), sheet.top() + gap + row * (pageHeight + gap),
                          pageWidth, pageHeight);
        painter->setBrush(row == 0 ? QColor(0, 160, 220) : QColor(220, 0, 120));
        painter->drawRect(page);
      }
    }
    painter->restore();
  }
  QIconEngine* clone() const override { return new ProgramIconEngine; }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }
};

}  // namespace

QIcon ProgramIcon() { return QIcon(new ProgramIconEngine); }

bool CTesselApp::InitInstance() {
  StartProgramState(sink_, options_.catalogFile);
  // The windows that have no icon of their own show the program's.
  QApplication::setWindowIcon(ProgramIcon());
  fonts_ = std::make_unique<QtFontMetrics>(QApplication::font());
  InstallProgramFontMetrics(fonts_.get());
  MeasureTemplateLabelHeights(*fonts_, true);

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    picture_.Ensure(screen->size().width(), screen->size().height());

  frame_ = std::make_unique<CMainFrame>(options_.makePanes ? options_.makePanes() : std::make_unique<EmptyPanes>(),
                                        &picture_);
  sink_.AttachFrame(frame_.get());
  frame_->SetApplicationTarget(this);
  documents_ = std::make_unique<DocumentWindows>(*frame_, sink_, picture_, *fonts_);
  sink_.AttachDocuments(documents_.get());
  documents_->RegisterCommands(*this);
  frame_->RestorePlacement();
  frame_->SetActiveView(nullptr, ViewKind::kNoView);
  qApp->installEventFilter(this);

  // A document that does not open has shown why; the window stays.
  if (options_.document) documents_->OpenDocumentFile(*options_.document);
  frame_->ShowPlaced();
  initComplete_ = true;
  frame_->LayoutPanes();
  return true;
}

CPageLayoutSet* CTesselApp::GetActiveLayoutSet() const {
  ChildFrameLink* child = frame_ ? frame_->ActiveChildFrame() : nullptr;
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
  ChildFrameLink* child = frame_->ActiveChildFrame();
  const QMdiSubWindow* childWindow = frame_->ActiveSubWindow();
  if (child && childWindow && childWindow->isEnabled() && frame_->isEnabled()) child->OnCommand(kEscapeCommand);
  return false;
}

bool StartupComplete() { return runningApp && runningApp->InitComplete(); }

CPageLayoutSet* GetActiveLayoutSet() { return runningApp ? runningApp->GetActiveLayoutSet() : nullptr; }

namespace {

// "--help" and "--version" are answered before anything of the window
// system starts, so they work where there is no display.
std::optional<int> AnswerWithoutWindows(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (word == "--version") {
      std::printf("%s\n", kProductLine);
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace

int RunTessel(int argc, char** argv, std::function<std::unique_ptr<FramePanes>()> makePanes) {
  if (const std::optional<int> answered = AnswerWithoutWindows(argc, argv)) return *answered;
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
          const QPoint at = client->mapTo(&frame, QPoint(0, 0));
          const IRect inView = view->LayoutArea();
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
        if (args->imposition && !ShowImpositionTab(frame, args->trimWidth)) status = 1;
        if (!frame.grab().save(QString::fromStdString(*args->screenshot), "PNG")) {
          std::fprintf(stderr, "tessel: cannot write %s\n", args->screenshot->c_str());
          status = 1;
        }
        // The typed width is taken back: a screenshot changes no document.
        if (args->trimWidth) frame.Registry().Execute(cmd::kEditUndo);
        QApplication::quit();
      });
    }
    const int exitCode = QApplication::exec();
    if (!status) status = exitCode;
  }
  platform::InstallDialogRunner(nullptr);
  TextCatalog::Instance().Clear();
  return status;
}

}  // namespace tessel
