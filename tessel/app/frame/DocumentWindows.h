// The program's documents in the main window: each open document in its
// own child frame (a closable, maximised tab of the document area), made
// by the two New commands, File Open, the recent-file entries, the command
// line and ".tsl" files dropped on the window; saved by Save and Save As;
// closed by Close, the tab's close button and Exit, each with the question
// for a modified document. What a document asks of its views (update
// hints, its job tabs, its title) reaches its frame from here.
#pragma once

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessel/app/frame/ChildFrame.h"
#include "tessel/app/frame/DocumentFiles.h"

class QAction;
class QMdiSubWindow;
class QMenu;

namespace tessel {

class CMainFrame;
class ScreenPicture;
class QtFontMetrics;

class DocumentWindows final : public QObject, public DocumentFrames {
public:
  DocumentWindows(CMainFrame& frame, UiSink& sink, ScreenPicture& picture, const QtFontMetrics& fonts);
  ~DocumentWindows() override;

  // The application's commands: New manual job, New imposition job, Open,
  // and the recent-file entries.
  void RegisterCommands(CommandTarget& application);
  // Replaces how views are made (tests); the default makes the program's.
  void SetViewFactory(ViewFactory factory) { makeView_ = std::move(factory); }

  CDocumentTESSEL* NewDocument(int kind);
  // Opens (or shows, when open) the document; the path goes first in the
  // recent list, and a path of the list that does not open leaves it.
  CDocumentTESSEL* OpenDocumentFile(const std::string& path);
  void OnFileOpen();
  void OpenRecentFile(int index);
  // Save (askName false) or Save As; true when written.
  bool SaveDocument(CDocumentTESSEL& document, bool askName);
  // The question for a modified document, then the close; true when
  // closed.
  bool CloseDocument(CDocumentTESSEL& document);
  // Exit: the question for every modified document, then all close; false
  // (nothing closed) when one was cancelled.
  bool CloseAllDocuments();

  DocumentTemplate& Documents() { return template_; }
  RecentFileList& RecentFiles() { return recent_; }
  CChildFrame* FrameOf(const CDocumentTESSEL& document) const;
  CChildFrame* ActiveFrame() const { return active_; }

  // ---- What the documents ask of their views (QtUiSink). ----
  void UpdateAllViews(const CDocumentTESSEL& document, int hint, long argument);
  void AddViewTab(const CDocumentTESSEL& document, JobView view, const std::string& label);
  void SelectViewTab(const CDocumentTESSEL& document, int index);
  void DocumentTitleChanged(const CDocumentTESSEL& document);

  // ---- DocumentFrames ----
  void CreateFrame(CDocumentTESSEL& document) override;
  void DestroyFrame(CDocumentTESSEL& document) override;
  void ShowFrame(CDocumentTESSEL& document) override;

protected:
  // On the main window: Close asks about modified documents first; ".tsl"
  // files dropped on it open. On its menu bar: a File menu gets the recent
  // entries when it opens.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void OnSubWindowActivated(QMdiSubWindow* window);
  void Activate(CChildFrame* frame);
  void UpdateFrameTitle();
  std::optional<std::string> AskSavePath(const CDocumentTESSEL& document);
  void AddRecentEntries(QMenu* menu);

  CMainFrame& frame_;
  ScreenPicture& picture_;
  const QtFontMetrics& fonts_;
  ViewFactory makeView_;
  std::map<const CDocumentTESSEL*, CChildFrame*> frames_;
  CChildFrame* active_ = nullptr;
  std::vector<QPointer<QAction>> recentActions_;
  RecentFileList recent_;
  DocumentTemplate template_;
};

// The local ".tsl" paths among dropped URLs.
std::vector<std::string> DroppedDocuments(const QList<QUrl>& urls);

}  // namespace tessel
