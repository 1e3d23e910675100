// One open layout document: its content (a CPageLayoutSet), the undo engine
// that every undoable edit goes through, the refresh requests that edits
// raise and that the document performs once per user step, the modified
// state with the title's " *", and the document commands (new document,
// Undo, Redo, "Create Imposition").
//
// The undo list holds the executed operations, oldest first; the redo
// position splits it into done operations (before it, their effects are in
// the model) and undone ones (from it on, redoable). The modified counter
// counts modifying steps since the saved state and goes negative when undo
// passes it.
//
// The saved state is also remembered as a place in the list (the number of
// done operations when the document was saved or made). Nothing is merged
// into an operation at or before that place: a merged step would undo past
// the saved state while counting as one step after it, and the document
// would look saved although it differs from its file. When the place
// cannot be reached any more (its operations were dropped, or the list was
// cleared) the document stays modified until the next save.
//
// Plain C++: everything the user sees goes through the UiSink.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tessel/model/PageLayoutOperation.h"
#include "tessel/model/PageLayoutSet.h"

namespace tessel {

class CKeywordReader;
class UiSink;

class CDocumentTESSEL {
public:
  // New-document kinds.
  enum DocumentKind : int { kManualJob = 0, kImpositionJob = 1 };

  // An empty document: no layouts, empty undo list, nothing requested.
  explicit CDocumentTESSEL(UiSink& sink);
  // The layout set goes first, then the operations of the undo list.
  ~CDocumentTESSEL();
  CDocumentTESSEL(const CDocumentTESSEL&) = delete;
  CDocumentTESSEL& operator=(const CDocumentTESSEL&) = delete;

  CPageLayoutSet& GetLayoutSet() { return set_; }
  const CPageLayoutSet& GetLayoutSet() const { return set_; }
  UiSink& GetSink() const { return sink_; }

  // ---- The undo engine. ----

  // Applies the operation and, when it succeeds, records it as one step:
  // counted, the redo part dropped, merged into the last operation where
  // both allow (and no Redo came between), then the requests flushed. Takes ownership in every case;
  // 1 executed, 0 rejected (deleted; pending requests stay pending).
  int Execute(std::unique_ptr<CPageLayoutOperation> operation);
  // Applies an operation that belongs to the step just executed and adds
  // it to that step's operations; no count, merge or flush. Rejected (0,
  // deleted unapplied) when there is no such step: an empty list, or an
  // undone last operation.
  int ExecuteInCurrent(std::unique_ptr<CPageLayoutOperation> operation);
  // A step that may turn out to do nothing (a drop that finds no place for
  // its pages): executed as Execute does but never merged, and the redo
  // part and saved place it replaces are kept aside until the next step.
  int ExecuteTentative(std::unique_ptr<CPageLayoutOperation> operation);
  // While that step is the last one done: reverts it and takes it off the
  // list, giving back what it replaced, so the undo and redo lists, the
  // modified state and the title are as they were before it. Returns the
  // step (its views may still want refreshing), or null when it is gone
  // or could not be reverted.
  std::unique_ptr<CPageLayoutOperation> WithdrawTentative();
  // One step back or forward, without a flush; 0 when there is nothing to
  // undo or redo or the operation failed (a failed undo says so).
  int UndoStep();
  int RedoStep();
  // The index of the operation the next undo reverts, or -1.
  int GetUndoPosition() const { return redo_ - 1; }
  // The index of the operation the next redo applies, or -1.
  int GetRedoPosition() const { return redo_ < GetOperationCount() ? redo_ : -1; }
  int GetOperationCount() const { return static_cast<int>(undoList_.size()); }
  const CPageLayoutOperation* GetOperation(int index) const;

  // ---- Commands and their enable states. ----

  // `steps` operations (0 means one, negative none), stopping at the first
  // that fails; the requests are flushed once in every case.
  void OnEditUndo(int steps);
  void OnEditRedo(int steps);
  bool OnUpdateEditUndo() const { return GetUndoPosition() >= 0; }
  bool OnUpdateEditRedo() const { return GetRedoPosition() >= 0; }
  // Replaces every layout by the imposition the job last built; the step
  // cannot be undone: the undo list is emptied and the document stays
  // modified until saved.
  void OnCreateImposition();
  // A job with no build errors, at least one signature and one run page.
  bool OnUpdateCreateImposition() const;

  // A new document of that kind: a job document gets its job (false when
  // no imposition engine is installed) and its tabs; both get one current
  // layout of the default size. Nothing is counted or recorded.
  bool OnNewDocument(int kind);
  // The template and signature-tree tabs of a job document, the template
  // tab active; nothing for a manual document.
  void AddJobTabs();

  // ---- The document file, opening, saving, closing. ----

  // Reads the layout document at `path`. A file that cannot be read gets a
  // beep and a file-error report; a damaged one shows "Syntax error in the
  // file ... at line N" (with what else is known of the fault). Either way
  // false, and the caller discards the document: nothing half-read is ever
  // opened, so no later save can write it over the good file. On success
  // the document is open, unmodified, titled with the file's name.
  bool OnOpenDocument(const std::string& path);
  // Loading reads the document from `reader`, on the file at `path`, into
  // the layout set (its error line tells how it went); storing does
  // nothing: saving writes the set itself. Read errors of the reader's
  // file (std::system_error) reach the caller.
  void Serialize(bool loading, CKeywordReader& reader, const std::string& path);
  // Writes the document to `path` through a temporary file renamed over it
  // when complete. Another open document at that path shows "... is open
  // for editing"; any other failure (an unwritable folder, a full disk, a
  // document that cannot be written whole) gets a file-error report; both
  // leave the old file and the modified state as they were and return
  // false. Elements the file cannot hold are reported in a warning.
  bool OnSaveDocument(const std::string& path);
  // The document is no longer open; when no open document is left, the
  // placer bar is refreshed and the main frame told no view is active.
  void OnCloseDocument();
  // The file the document was read from or last saved to; empty when new.
  const std::string& GetPathName() const { return pathName_; }
  // Every document opened or made new and not yet closed, oldest first.
  static const std::vector<CDocumentTESSEL*>& GetOpenDocuments();

  // ---- Refresh requests (flags only; performed by FlushViewUpdates). ----

  void RequestRedraw() { requests_.redraw = 1; }
  void RequestZoomToFit() { requests_.zoomToFit = 1; }
  void RequestPlacerBarUpdate() { requests_.placerBar = 1; }
  void RequestLayoutGeometryUpdate() { requests_.layoutGeometry = 1; }
  void RequestLayoutListUpdate() { requests_.layoutList = 1; }
  void RequestWorkFileListUpdate(int rebuild) {
    (rebuild ? requests_.workFilesRebuild : requests_.workFilesRewrite) = 1;
  }
  void RequestScreenListUpdate(int rebuild) { (rebuild ? requests_.screensRebuild : requests_.screensRewrite) = 1; }
  // Also stores the run-list entries to select (sorted indexes) and the
  // focus entry (-1: none).
  void RequestRunListUpdate(int rebuild, const std::vector<int>& selection, int focus);
  void RequestSignatureTreeUpdate(int rebuild) { (rebuild ? requests_.treeRebuild : requests_.treeRefresh) = 1; }
  // ORs `bits` into the template's update bits.
  void RequestTemplateUpdate(int bits);
  void RequestTemplateImageUpdate() { requests_.templatePicture = 1; }
  void RequestTrimBarUpdate() { requests_.trimBar = 1; }
  void RequestBindingUpdate() { requests_.binding = 1; }
  void RequestRunPageParamsUpdate() { requests_.runPageParams = 1; }
  // Performs the requests in their fixed order, each once, then clears
  // them; requests the views raise while it runs are lost.
  void FlushViewUpdates();
  void ClearViewUpdates();

  // Placer toolbar controls that must re-read their value (bit 0: gutter).
  int placerBarRefreshMask = 0;

  // ---- Modified state and title. ----

  void CountModification();
  void UncountModification();
  int GetModifiedCounter() const { return counter_; }
  bool IsModified() const { return counter_ != 0 || savedPlace_ < 0; }
  // The document now equals its file: the counter is 0 and the saved place
  // is here. Saving and reading call it.
  void MarkSaved();
  // Stores the title without the modified mark and shows it as given.
  void SetTitle(const std::string& title);
  // Shows the stored title with " *" while the document is modified.
  void UpdateTitle();
  const std::string& GetTitle() const { return shownTitle_; }
  // The title without the modified mark.
  const std::string& GetPlainTitle() const { return savedTitle_; }

private:
  int ExecuteStep(std::unique_ptr<CPageLayoutOperation> operation, bool tentative);
  // Removes the undone operations, into `keep` when given.
  void DropRedoPart(COperationList* keep = nullptr);
  bool MayMergeIntoLast() const;
  void ClearUndoList();
  void ShowError(const std::string& text);
  void RegisterOpen();
  void UnregisterOpen();

  UiSink& sink_;
  COperationList undoList_;
  int redo_ = 0;        // operations [0, redo_) are done
  int savedPlace_ = 0;  // done operations when saved; -1: unreachable
  bool mergeClosed_ = false;  // a Redo came after the last step
  // What the last tentative step replaced.
  struct Tentative {
    const CPageLayoutOperation* step = nullptr;
    COperationList redoPart;
    int savedPlace = 0;
  };
  Tentative tentative_;
  int counter_ = 0;
  std::string pathName_;
  std::string savedTitle_;
  std::string shownTitle_;
  bool titleMarked_ = false;  // the shown title carries " *"

  struct RefreshRequests {
    int redraw = 0, zoomToFit = 0, placerBar = 0, layoutGeometry = 0, layoutList = 0;
    int workFilesRewrite = 0, workFilesRebuild = 0, screensRewrite = 0, screensRebuild = 0;
    int runListRewrite = 0, runListRebuild = 0;
    std::vector<int> runListSelection;
    int runListFocus = -1;
    int treeRefresh = 0, treeRebuild = 0;
    int templateUpdate = 0, templateBits = 0;
    int templatePicture = 0, trimBar = 0, binding = 0, runPageParams = 0;
  };
  RefreshRequests requests_;

  CPageLayoutSet set_;
};

}  // namespace tessel
