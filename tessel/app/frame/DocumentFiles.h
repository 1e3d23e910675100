// The program's document handling without Qt: which documents are open and
// in which order their windows are made, the question before a modified
// document closes, saving under the document's own name or a new one, and
// the list of the four documents last opened or saved.
//
// A document's window (its frame and the tab container in it) exists before
// the document is made new or read, because the document adds its tabs to
// the container while that runs; a document that does not open takes its
// window with it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessel/model/RegSettings.h"

namespace tessel {

class CDocumentTESSEL;
class UiSink;

namespace settings {
// The recent-file list: paths, most recent first.
extern CRegStringListSetting RecentFileList;
}  // namespace settings

// The paths of the documents last opened or saved, most recent first, kept
// in a settings list as they change.
class RecentFileList {
public:
  explicit RecentFileList(CRegStringListSetting& setting, int size = 4);

  const std::vector<std::string>& Paths();
  // Puts the path first (made absolute; a second name of a listed file
  // moves that entry), dropping what falls off the end.
  void Add(const std::string& path);
  void Remove(const std::string& path);
  // The menu entry: "&1 name" with the file's name, '&' doubled.
  std::string MenuText(int index);
  int Size() const { return size_; }

private:
  CRegStringListSetting& setting_;
  int size_;
};

// The path as the recent list and the open-document check compare it:
// absolute, "." and ".." resolved, links followed where the file exists.
std::string DocumentKey(const std::string& path);

// Asks the name to save a document under (Save As): the path, or nothing
// when the user cancels.
using AskSavePath = std::function<std::optional<std::string>(const CDocumentTESSEL&)>;

// The message a save to `path` is refused with before anything is asked or
// written: the path (its links followed) names something that is no
// regular file, a device, a FIFO or a folder. "" when it may be written.
// The words are those of a save that fails on such a target.
std::string SaveTargetRefusal(const std::string& path);

// Saves the document: under its own path, or (Save As, or a document
// never saved) under a name the user gives. False when the user cancelled
// or the save failed (the model has shown why; the file and the modified
// state are as before). `saved` (when set) hears the path written.
bool SaveDocument(CDocumentTESSEL& document, bool askName, const AskSavePath& askPath,
                  const std::function<void(const std::string&)>& saved = {});

// The question before a modified document closes: "Save changes to ...?"
// with Yes, No and Cancel. True when the document may close (unmodified,
// saved, or its changes given up); false on Cancel or a failed save.
bool SaveModified(CDocumentTESSEL& document, const AskSavePath& askPath,
                  const std::function<void(const std::string&)>& saved = {});

// What the document template asks of the windows: a frame with its tab
// container for a document about to be made or read, the end of that
// frame, and the frame's first showing (initial update, activation).
class DocumentFrames {
public:
  virtual ~DocumentFrames() = default;
  virtual void CreateFrame(CDocumentTESSEL& document) = 0;
  virtual void DestroyFrame(CDocumentTESSEL& document) = 0;
  virtual void ShowFrame(CDocumentTESSEL& document) = 0;
};

// The open documents and the order of their making: document, frame, the
// document made new or read, then the frame shown; a document that fails
// goes with its frame.
class DocumentTemplate {
public:
  DocumentTemplate(UiSink& sink, DocumentFrames& frames);
  ~DocumentTemplate();

  // A new document of that kind (CDocumentTESSEL::DocumentKind), titled
  // "Tessel1", "Tessel2", ...; null when it cannot be made.
  CDocumentTESSEL* NewDocument(int kind);
  // The document at `path`; a document already open from that file is
  // shown instead of read again. Null when it does not open.
  CDocumentTESSEL* OpenDocument(const std::string& path);
  // The open document read from or saved to that file, or null.
  CDocumentTESSEL* FindDocument(const std::string& path) const;
  // Closes the document without asking: the model's close, then the frame.
  void CloseDocument(CDocumentTESSEL& document);
  // Asks about each modified document in turn; true when all may close
  // (then none has been closed yet).
  bool SaveAllModified(const AskSavePath& askPath, const std::function<void(const std::string&)>& saved = {});
  void CloseAllDocuments();

  // Oldest first.
  std::vector<CDocumentTESSEL*> Documents() const;

private:
  std::unique_ptr<CDocumentTESSEL> Make();
  CDocumentTESSEL* Adopt(std::unique_ptr<CDocumentTESSEL> document);

  UiSink& sink_;
  DocumentFrames& frames_;
  std::vector<std::unique_ptr<CDocumentTESSEL>> documents_;
  int untitled_ = 0;
};

}  // namespace tessel
