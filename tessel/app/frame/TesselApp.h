// The program's start: the application object and the number locale, then
// CTesselApp's start-up in a fixed order (the settings key and the stored
// bar layout's version, the catalog file of the program folder, the unit
// table, the off-screen picture, the main window with its panes, no active
// view, the document named on the command line, the window shown; then
// start-up is complete and each pane lays out its controls once).
//
//   tessel [--screenshot FILE.png] [DOCUMENT.tsl]
//
// --screenshot writes the window's picture once it is shown, then quits
// (messages are answered with their default button and printed on standard
// error, so nothing waits); it also prints the layout's rectangle in the
// window ("layout area: left top right bottom") and the pane bar's width
// ("pane bar: 300 docked").
#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tessel/app/commands/CommandRouting.h"
#include "tessel/app/drawing/QtFontMetrics.h"
#include "tessel/app/drawing/ScreenPicture.h"
#include "tessel/app/frame/QtUiSink.h"

class QIcon;

namespace tessel {

class CDocumentTESSEL;
class DocumentWindows;
class FramePanes;
class CMainFrame;
class CPageLayoutSet;

// `makePanes` makes the main window's panes (empty: EmptyPanes); the
// program's main passes the panes library's.
int RunTessel(int argc, char** argv, std::function<std::unique_ptr<FramePanes>()> makePanes = {});

// The start's steps between the application object and the main window:
// the settings key (a stored bar layout of another version is dropped),
// the catalog file (default: the program folder's "tessel.str"), the
// program's unit table (by the catalog's units text and MeasureIndex) and
// the imposition engine. Messages go to `sink`.
void StartProgramState(UiSink& sink);
void StartProgramState(UiSink& sink, const std::filesystem::path& catalogFile);

struct StartOptions {
  std::optional<std::string> document;       // opened at start
  std::filesystem::path catalogFile;         // empty: the program folder's "tessel.str"
  // Makes the panes of the main window; empty: EmptyPanes.
  std::function<std::unique_ptr<FramePanes>()> makePanes;
};

// The one application object: what the whole program shares (the UI sink,
// the off-screen picture, the main window, the document windows), the
// start-up, and the last link of the command route (About, the two New
// commands, Open and the recent files).
class CTesselApp final : public QObject, public CommandTarget {
public:
  explicit CTesselApp(StartOptions options = {});
  ~CTesselApp() override;

  // The start-up; false ends the program.
  bool InitInstance();
  // The running application, or null.
  static CTesselApp* Instance();

  bool InitComplete() const { return initComplete_; }
  CMainFrame* MainFrame() const { return frame_.get(); }
  QtUiSink& Sink() { return sink_; }
  ScreenPicture& Picture() { return picture_; }
  // Null before the start-up made the main window.
  DocumentWindows* Documents() const { return documents_.get(); }
  // The layout set of the active document window's document, or null.
  CPageLayoutSet* GetActiveLayoutSet() const;

protected:
  // Escape reaches the active document window (command 32961) when no
  // modal dialog is up; it goes on to its receiver in every case.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:

  StartOptions options_;
  QtUiSink sink_;
  std::unique_ptr<QtFontMetrics> fonts_;
  ScreenPicture picture_{&sink_};
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<DocumentWindows> documents_;
  bool initComplete_ = false;
};

// The program's icon, drawn at each size asked of it: a press sheet with
// four pages imposed on it. The application's windows (the main window,
// the document windows) show it.
QIcon ProgramIcon();

// Whether the running application's start-up is complete: until then the
// panes lay out nothing of their own.
bool StartupComplete();
// CTesselApp::GetActiveLayoutSet of the running application.
CPageLayoutSet* GetActiveLayoutSet();

}  // namespace tessel
