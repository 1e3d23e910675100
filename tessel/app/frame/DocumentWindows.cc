/*
 * Ties each document's lifecycle to a child window in the main window's document area.
 * DocumentWindows is the DocumentFrames that its DocumentTemplate calls back: CreateFrame before a
 * document is made or read, ShowFrame after, DestroyFrame when it closes. `frames_` maps each
 * document to its child frame, and `active_` follows the area's activation. The New, Open and
 * recent-file commands, the child frames' Close/Save/Save As, main-window close and file drops all
 * end in the template, and each successful open or save puts the path at the head of the recent
 * list.
 */
#include "tessel/app/frame/DocumentWindows.h"

#include <QAction>
#include <QActionEvent>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include "platform/qt/DialogRunner.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/layoutview/ViewPlacer.h"
#include "tessel/app/templateview/ViewSignatureTree.h"
#include "tessel/app/templateview/ViewTemplate.h"
#include "tessel/model/LayoutDocument.h"

namespace tessel {
namespace {

// The filter shared by the Open and Save As dialogs.
const QString kDocumentFilter = QStringLiteral("Tessel Files (*.tsl)");
// The number of paths the recent list keeps; the File menu shows that many entries at most.
constexpr int kRecentCount = 4;

// Save As refuses a name that is there but is no file (a device, a FIFO,
// or a link to one) before the question whether to replace it: saving
// could only fail, or turn a device into a file. The dialog stays open for
// another name; a folder is still entered as the dialog does.
class SaveAsDialog final : public QFileDialog {
public:
  SaveAsDialog(QWidget* parent, UiSink& sink) : QFileDialog(parent, QStringLiteral("Save As")), sink_(sink) {}

protected:
  // A folder name goes straight to the base accept, which enters the folder rather than accepting
  // it.
  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty() && !QFileInfo(files.front()).isDir()) {
      const std::string path = files.front().toStdString();
      // Returning without the base accept keeps the dialog open after the sink has shown the
      // refusal.
      if (const std::string refusal = SaveTargetRefusal(path); !refusal.empty()) {
        sink_.ReportFileError(path, refusal);
        return;
      }
    }
    QFileDialog::accept();
  }

private:
  UiSink& sink_;
};

}  // namespace

// Non-local URLs are skipped, and the suffix is matched without case, so "A.TSL" is taken; the
// paths keep the order of the URLs, and the result is empty when none qualifies.
std::vector<std::string> DroppedDocuments(const QList<QUrl>& urls) {
  std::vector<std::string> paths;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (path.endsWith(QStringLiteral(".tsl"), Qt::CaseInsensitive)) paths.push_back(path.toStdString());
  }
  return paths;
}

// Members are built in declaration order, so `recent_` and `template_` come last; `template_` gets
// this object as its DocumentFrames.
DocumentWindows::DocumentWindows(CMainFrame& frame, UiSink& sink, ScreenPicture& picture,
                                   const QtFontMetrics& fonts)
    : frame_(frame),
      picture_(picture),
      fonts_(fonts),
      recent_(settings::RecentFileList, kRecentCount),
      template_(sink, *this) {
  // A null tab is the document's first view, the placer; a tab of kTemplate gets the template
  // view, and any other JobView gets the signature tree.
  makeView_ = [this](CDocumentTESSEL& document, const JobView* tab) -> DocumentView* {
    if (!tab) return new CViewPlacer(document, picture_, fonts_, &frame_);
    if (*tab == JobView::kTemplate) return new CViewTemplate(document, fonts_, &picture_);
    return new CViewSignatureTree(document, fonts_);
  };
  connect(frame_.DocumentArea(), &QMdiArea::subWindowActivated, this,
          [this](QMdiSubWindow* window) { OnSubWindowActivated(window); });
  // The filter on the frame handles Close, drag-enter and drop; the filter on the menu bar hooks
  // menus that are added later.
  frame_.setAcceptDrops(true);
  frame_.installEventFilter(this);
  frame_.menuBar()->installEventFilter(this);
  // Menus that already exist are hooked here, because the ActionAdded events for them came before
  // the filter was installed.
  for (QAction* action : frame_.menuBar()->actions()) {
    if (action->menu()) AddRecentEntries(action->menu());
  }
}

// The filters are removed first, so the frame no longer routes its events here while the documents
// close without being asked about.
DocumentWindows::~DocumentWindows() {
  frame_.removeEventFilter(this);
  frame_.menuBar()->removeEventFilter(this);
  template_.CloseAllDocuments();
}

void DocumentWindows::RegisterCommands(CommandTarget& application) {
  CommandMap& commands = application.Commands();
  commands.On(cmd::kNewManualJob, [this] { NewDocument(CDocumentTESSEL::kManualJob); });
  commands.On(cmd::kNewImpositionJob, [this] { NewDocument(CDocumentTESSEL::kImpositionJob); });
  commands.On(cmd::kFileOpen, [this] { OnFileOpen(); });
  // Entry 0 is the menu's own command; entries 1 and up are actions that AddRecentEntries makes
  // each time the menu opens.
  commands.On(cmd::kRecentFile, [this] { OpenRecentFile(0); });
  // The first entry stands in the menu's place of the list; with no
  // recent file it is the greyed "Recent File".
  commands.OnUpdate(cmd::kRecentFile, [this](CommandUpdate& update) {
    const bool any = !recent_.Paths().empty();
    update.Enable(any);
    update.SetText(any ? recent_.MenuText(0) : "Recent File");
  });
}

// ---- Making, opening, saving and closing ----

CDocumentTESSEL* DocumentWindows::NewDocument(int kind) { return template_.NewDocument(kind); }

// The path goes to the list as given; RecentFileList makes it absolute.
CDocumentTESSEL* DocumentWindows::OpenDocumentFile(const std::string& path) {
  CDocumentTESSEL* document = template_.OpenDocument(path);
  if (document) {
    recent_.Add(path);
  } else {
    recent_.Remove(path);
  }
  return document;
}

// Runs the non-native dialog through the current DialogRunner; ExistingFile lets only an existing
// file be accepted, and a cancel does nothing.
void DocumentWindows::OnFileOpen() {
  QFileDialog dialog(&frame_, QStringLiteral("Open"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({kDocumentFilter, QStringLiteral("All Files (*)")});
  if (platform::CurrentDialogRunner().DoModal(dialog) != QDialog::Accepted) return;
  const QStringList files = dialog.selectedFiles();
  if (!files.isEmpty()) OpenDocumentFile(files.front().toStdString());
}

// An index outside the list is ignored.
void DocumentWindows::OpenRecentFile(int index) {
  const std::vector<std::string>& paths = recent_.Paths();
  if (index < 0 || index >= static_cast<int>(paths.size())) return;
  // Copied, not referenced: OpenDocumentFile adds to or removes from the list, which can change
  // the vector behind `paths`.
  const std::string path = paths[static_cast<std::size_t>(index)];
  OpenDocumentFile(path);
}

// The dialog starts on the current path, or on the plain title for a document never saved; the
// default suffix adds ".tsl" to a name typed without one. Returns nothing on cancel or when no
// file is selected.
std::optional<std::string> DocumentWindows::AskSavePath(const CDocumentTESSEL& document) {
  SaveAsDialog dialog(&frame_, document.GetSink());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("tsl"));
  dialog.setNameFilters({kDocumentFilter, QStringLiteral("All Files (*)")});
  const QString current = QString::fromStdString(document.GetPathName());
  if (!current.isEmpty()) {
    dialog.selectFile(current);
  } else {
    dialog.selectFile(QString::fromStdString(document.GetPlainTitle()));
  }
  if (platform::CurrentDialogRunner().DoModal(dialog) != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.front().toStdString();
}

// Only a save that succeeds reaches the `saved` callback, so only a written path enters the recent
// list.
bool DocumentWindows::SaveDocument(CDocumentTESSEL& document, bool askName) {
  return tessel::SaveDocument(
      document, askName, [this](const CDocumentTESSEL& d) { return AskSavePath(d); },
      [this](const std::string& path) { recent_.Add(path); });
}

// On Cancel or a failed save the document and its frame stay as they were; otherwise the
// template's close ends in DestroyFrame.
bool DocumentWindows::CloseDocument(CDocumentTESSEL& document) {
  if (!SaveModified(
          document, [this](const CDocumentTESSEL& d) { return AskSavePath(d); },
          [this](const std::string& path) { recent_.Add(path); }))
    return false;
  template_.CloseDocument(document);
  return true;
}

// All modified documents are asked about before any closes, so one Cancel leaves every document
// open.
bool DocumentWindows::CloseAllDocuments() {
  if (!template_.SaveAllModified([this](const CDocumentTESSEL& d) { return AskSavePath(d); },
                                 [this](const std::string& path) { recent_.Add(path); }))
    return false;
  template_.CloseAllDocuments();
  return true;
}

// ---- The frames ----

CChildFrame* DocumentWindows::FrameOf(const CDocumentTESSEL& document) const {
  // Null for a document that has no frame, such as one whose frame is already destroyed.
  const auto it = frames_.find(&document);
  return it == frames_.end() ? nullptr : it->second;
}

// Runs before the document is made or read; the frame must be in `frames_` by then so that
// AddViewTab, called while the document builds, finds its container.
void DocumentWindows::CreateFrame(CDocumentTESSEL& document) {
  auto* child = new CChildFrame(document, makeView_, &frame_);
  CommandMap& commands = child->Commands();
  CDocumentTESSEL* doc = &document;
  // The document pointer is captured by value; the frame is destroyed with the document, so the
  // commands do not outlive it.
  commands.On(cmd::kFileClose, [this, doc] { CloseDocument(*doc); });
  commands.On(cmd::kFileSave, [this, doc] { SaveDocument(*doc, false); });
  commands.On(cmd::kFileSaveAs, [this, doc] { SaveDocument(*doc, true); });
  // The tab's close button goes through CloseDocument, so a modified document is asked about
  // first.
  child->SetCloseRequest([this](CChildFrame& closing) { CloseDocument(closing.Document()); });
  frames_[&document] = child;
}

// Also called for a document that is already open: a frame already in the area skips the
// first-showing steps and is only made active again.
void DocumentWindows::ShowFrame(CDocumentTESSEL& document) {
  CChildFrame* child = FrameOf(document);
  if (!child) return;
  if (!child->mdiArea()) {
    child->setWindowTitle(QString::fromStdString(document.GetTitle()));
    // No system menu and no caption buttons of its own (the Window menu
    // gives them to the windows it makes of the tabs).
    frame_.DocumentArea()->addSubWindow(child, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The container's initial update runs once the frame is in the area and before it shows.
    child->Container().OnInitialUpdate();
    // Among windows a new one comes as a window too: maximised it would
    // bring the tabs back.
    if (frame_.DocumentArea()->viewMode() == QMdiArea::TabbedView) {
      child->showMaximized();
    } else {
      child->show();
    }
  }
  frame_.DocumentArea()->setActiveSubWindow(child);
  // The area tells only of a change; a window shown again is active anyway.
  if (active_ != child) Activate(child);
  frame_.UpdateFrameMenu();
}

// A document without a frame is ignored.
void DocumentWindows::DestroyFrame(CDocumentTESSEL& document) {
  const auto it = frames_.find(&document);
  if (it == frames_.end()) return;
  CChildFrame* child = it->second;
  // Erased first, so an activation signal raised while the window is removed or deleted finds it
  // unknown and is ignored.
  frames_.erase(it);
  if (active_ == child) {
    active_ = nullptr;
    child->OnDeactivate();
  }
  if (QMdiArea* area = child->mdiArea()) area->removeSubWindow(child);
  delete child;
  // The window the area shows now becomes the active one.
  if (!active_) {
    // The next active window is whatever the area reports now; dynamic_cast skips any sub-window
    // that is not a child frame.
    if (auto* next = dynamic_cast<CChildFrame*>(frame_.ActiveSubWindow())) Activate(next);
  }
  // With the last frame gone, the main frame is told there is no view, which switches its bars to
  // the no-view set.
  if (frames_.empty()) frame_.SetActiveView(nullptr, ViewKind::kNoView);
  UpdateFrameTitle();
  frame_.UpdateFrameMenu();
}

void DocumentWindows::OnSubWindowActivated(QMdiSubWindow* window) {
  // Null: the program's window lost the focus, or the last frame goes
  // (handled where it goes); the active document stays.
  auto* child = dynamic_cast<CChildFrame*>(window);
  // The same window coming again changes nothing; windows not in `frames_` are ignored below.
  if (!child || child == active_) return;
  bool known = false;
  for (const auto& [document, frame] : frames_) known = known || frame == child;
  if (known) Activate(child);
}

// The previous frame is deactivated only when it differs from the new one; null clears the active
// frame, and the title follows either way.
void DocumentWindows::Activate(CChildFrame* child) {
  if (active_ && active_ != child) active_->OnDeactivate();
  active_ = child;
  if (child) child->OnActivate();
  UpdateFrameTitle();
}

// "Name - Tessel" with an active document, else "Tessel".
void DocumentWindows::UpdateFrameTitle() {
  const CDocumentTESSEL* document = active_ ? &active_->Document() : nullptr;
  frame_.setWindowTitle(document ? QString::fromStdString(document->GetTitle()) + QStringLiteral(" - Tessel")
                                 : QStringLiteral("Tessel"));
}

// ---- What the documents ask of their views ----

void DocumentWindows::UpdateAllViews(const CDocumentTESSEL& document, int hint, long argument) {
  // Hints for a document without a frame are dropped.
  if (CChildFrame* child = FrameOf(document)) child->Container().OnUpdate(hint, argument);
}

void DocumentWindows::AddViewTab(const CDocumentTESSEL& document, JobView view, const std::string& label) {
  CChildFrame* child = FrameOf(document);
  if (!child) return;
  // The view's address makes the tab non-null, so this makes a template or signature-tree view,
  // never the placer.
  child->Container().AddView(makeView_(child->Document(), &view), label);
}

void DocumentWindows::SelectViewTab(const CDocumentTESSEL& document, int index) {
  CChildFrame* child = FrameOf(document);
  // An index outside the container's tabs is ignored.
  if (child && index >= 0 && index < child->Container().count()) child->Container().setCurrentIndex(index);
}

void DocumentWindows::DocumentTitleChanged(const CDocumentTESSEL& document) {
  CChildFrame* child = FrameOf(document);
  if (!child) return;
  child->setWindowTitle(QString::fromStdString(document.GetTitle()));
  // The main window's title changes only when this document's frame is the active one.
  if (child == active_) UpdateFrameTitle();
}

// ---- The main window's close, drops and File menu ----

void DocumentWindows::AddRecentEntries(QMenu* menu) {
  // Each showing deletes the extra entries made before; QPointer turns an entry that its menu
  // already deleted into null, and deleting null does nothing. The list is shared, so opening any
  // hooked menu clears the entries of all of them.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    for (const QPointer<QAction>& old : recentActions_) delete old.data();
    recentActions_.clear();
    QAction* first = nullptr;
    for (QAction* action : menu->actions()) {
      // The last action carrying the command is taken; a menu without one gets no extra entries.
      if (CommandRegistry::CommandOf(action) == cmd::kRecentFile) first = action;
    }
    if (!first) return;
    // Entries 2 to 4 follow the first, which the update pass named.
    const QList<QAction*> actions = menu->actions();
    const qsizetype at = actions.indexOf(first) + 1;
    // New entries go before the action that followed the first, so they appear in order 2, 3, 4
    // right after it; with nothing after the first they are appended.
    QAction* before = at < actions.size() ? actions[at] : nullptr;
    for (int i = 1; i < static_cast<int>(recent_.Paths().size()); ++i) {
      auto* entry = new QAction(QString::fromStdString(recent_.MenuText(i)), menu);
      entry->setStatusTip(QString::fromStdString(recent_.Paths()[static_cast<std::size_t>(i)]));
      // `i` is captured by value, so each entry opens whatever path holds that index when it is
      // triggered.
      connect(entry, &QAction::triggered, this, [this, i] { OpenRecentFile(i); });
      menu->insertAction(before, entry);
      recentActions_.emplace_back(entry);
    }
  });
}

bool DocumentWindows::eventFilter(QObject* watched, QEvent* event) {
  // For the menu bar this only hooks new menus, and returns false so the bar still handles every
  // event.
  if (watched == frame_.menuBar()) {
    if (event->type() == QEvent::ActionAdded) {
      QAction* action = static_cast<QActionEvent*>(event)->action();
      if (action && action->menu()) AddRecentEntries(action->menu());
    }
    return false;
  }
  if (watched != &frame_) return false;
  switch (event->type()) {
    case QEvent::Close:
      // The close is ignored and consumed when any question was cancelled; otherwise it goes on
      // and the window closes.
      if (!CloseAllDocuments()) {
        event->ignore();
        return true;
      }
      return false;
    case QEvent::DragEnter: {
      auto* enter = static_cast<QDragEnterEvent*>(event);
      // The drag is taken only when at least one local ".tsl" file is among its URLs.
      if (enter->mimeData()->hasUrls() && !DroppedDocuments(enter->mimeData()->urls()).empty()) {
        enter->acceptProposedAction();
        return true;
      }
      return false;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const std::vector<std::string> paths =
          drop->mimeData()->hasUrls() ? DroppedDocuments(drop->mimeData()->urls()) : std::vector<std::string>();
      if (paths.empty()) return false;
      drop->acceptProposedAction();
      // Each file opens in drop order through OpenDocumentFile, so each also updates the recent
      // list.
      for (const std::string& path : paths) OpenDocumentFile(path);
      return true;
    }
    default: return false;
  }
}

}  // namespace tessel
