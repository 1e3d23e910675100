// The program's window until the main frame exists: menu 128 (no
// document) over the first window's layout picture, with the keys of
// table 128. It is the route's main frame: File Open asks for a ".tsl"
// file (through the dialog runner) and shows its current layout; Exit
// closes the window, which ends the program.
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>

#include "tessel/app/CommandRouting.h"

namespace tessel {

class CDocumentTESSEL;
class CommandRegistry;
class CScreenPicture;
class DocumentCommands;
class LayoutWindow;
class QtFontMetrics;
class UiSink;

class StartWindow final : public QMainWindow, public CommandTarget {
public:
  StartWindow(CommandRegistry& registry, UiSink& sink, CScreenPicture& picture, const QtFontMetrics& fonts,
              QWidget* parent = nullptr);
  ~StartWindow() override;

  // Opens a document and shows it, in place of the one shown; false (the
  // document's message shown, the old document kept) when it does not open.
  bool OpenDocument(const std::string& path);
  // Closes the shown document, if any (the window stays).
  void CloseDocument();
  CDocumentTESSEL* Document() const { return document_.get(); }
  LayoutWindow* Picture() const { return layout_; }

private:
  void OnFileOpen();

  CommandRegistry& registry_;
  UiSink& sink_;
  LayoutWindow* layout_;
  std::unique_ptr<CDocumentTESSEL> document_;
  std::unique_ptr<DocumentCommands> documentCommands_;
};

}  // namespace tessel
