#include "tessel/model/LayoutDocument.h"

#include <utility>

#include "tessel/model/PageContentCheck.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/model/UiSink.h"

namespace tessel {
namespace {

std::string Text(const char* section, int id) {
  const char* text = CatalogText(section, id);
  return text ? text : "";
}

}  // namespace

CDocumentTESSEL::CDocumentTESSEL(UiSink& sink) : sink_(sink) { ClearViewUpdates(); }

CDocumentTESSEL::~CDocumentTESSEL() { UnregisterOpen(); }

const CPageLayoutOperation* CDocumentTESSEL::GetOperation(int index) const {
  if (index < 0 || index >= GetOperationCount()) return nullptr;
  return undoList_[static_cast<std::size_t>(index)].get();
}

// ---- The undo engine ----

int CDocumentTESSEL::Execute(std::unique_ptr<CPageLayoutOperation> operation) {
  return ExecuteStep(std::move(operation), false);
}

int CDocumentTESSEL::ExecuteTentative(std::unique_ptr<CPageLayoutOperation> operation) {
  return ExecuteStep(std::move(operation), true);
}

int CDocumentTESSEL::ExecuteStep(std::unique_ptr<CPageLayoutOperation> operation, bool tentative) {
  if (!operation || !operation->Apply(*this)) return 0;
  // Whatever an earlier tentative step replaced is settled now.
  tentative_ = Tentative{};
  if (tentative) {
    tentative_.step = operation.get();
    tentative_.savedPlace = savedPlace_;
  }
  const bool modifies = operation->modifies != 0;
  if (modifies) CountModification();
  DropRedoPart(tentative ? &tentative_.redoPart : nullptr);
  if (!tentative && !undoList_.empty() && MayMergeIntoLast() && undoList_.back()->CanMerge(*operation)) {
    if (std::unique_ptr<CPageLayoutOperation> merged = undoList_.back()->Merge(*operation)) {
      if (modifies) UncountModification();
      undoList_.pop_back();
      operation = std::move(merged);
    }
  }
  undoList_.push_back(std::move(operation));
  redo_ = GetOperationCount();
  mergeClosed_ = false;
  FlushViewUpdates();
  return 1;
}

int CDocumentTESSEL::ExecuteInCurrent(std::unique_ptr<CPageLayoutOperation> operation) {
  // The step it belongs to must be the last one done; an undone last
  // operation would carry a change the model keeps.
  if (!operation || undoList_.empty() || GetRedoPosition() >= 0) return 0;
  if (!operation->Apply(*this)) return 0;
  undoList_.back()->AddSubOperation(std::move(operation));
  return 1;
}

std::unique_ptr<CPageLayoutOperation> CDocumentTESSEL::WithdrawTentative() {
  if (!tentative_.step || undoList_.empty() || undoList_.back().get() != tentative_.step ||
      GetRedoPosition() >= 0 || !UndoStep())
    return nullptr;
  std::unique_ptr<CPageLayoutOperation> step = std::move(undoList_.back());
  undoList_.pop_back();
  for (std::unique_ptr<CPageLayoutOperation>& operation : tentative_.redoPart) undoList_.push_back(std::move(operation));
  savedPlace_ = tentative_.savedPlace;
  tentative_ = Tentative{};
  UpdateTitle();
  return step;
}

// Undone operations go for good. When the saved state lay among them and
// one of them changed the content, no place in the list equals the file
// any more.
void CDocumentTESSEL::DropRedoPart(COperationList* keep) {
  if (redo_ >= GetOperationCount()) return;
  if (savedPlace_ > redo_) {
    bool changed = false;
    for (int i = redo_; i < savedPlace_; ++i) changed = changed || undoList_[static_cast<std::size_t>(i)]->modifies;
    savedPlace_ = changed ? -1 : redo_;
    UpdateTitle();
  }
  if (keep)
    for (auto it = undoList_.begin() + redo_; it != undoList_.end(); ++it) keep->push_back(std::move(*it));
  undoList_.erase(undoList_.begin() + redo_, undoList_.end());
}

// Not into a step that was saved, nor into one just redone: the steps after
// a Redo begin a step of their own, or Undo would take them back together
// with the redone one. (After an Undo a step merges with the last one
// still done.)
bool CDocumentTESSEL::MayMergeIntoLast() const { return !mergeClosed_ && savedPlace_ < GetOperationCount(); }

int CDocumentTESSEL::UndoStep() {
  const int at = GetUndoPosition();
  if (at < 0) return 0;
  CPageLayoutOperation& operation = *undoList_[static_cast<std::size_t>(at)];
  if (!operation.Revert(*this)) {
    ShowError(Text("LayoutDoc", 3));
    return 0;
  }
  redo_ = at;
  mergeClosed_ = false;
  if (operation.modifies) UncountModification();
  return 1;
}

int CDocumentTESSEL::RedoStep() {
  const int at = GetRedoPosition();
  if (at < 0) return 0;
  CPageLayoutOperation& operation = *undoList_[static_cast<std::size_t>(at)];
  if (!operation.Apply(*this)) return 0;
  redo_ = at + 1;
  mergeClosed_ = true;
  if (operation.modifies) CountModification();
  return 1;
}

// Only for a change that is not an operation: the saved state can no
// longer be reached by undo.
void CDocumentTESSEL::ClearUndoList() {
  undoList_.clear();
  tentative_ = Tentative{};
  redo_ = 0;
  savedPlace_ = -1;
}

void CDocumentTESSEL::ShowError(const std::string& text) {
  sink_.ShowMessage(Text("MessageBox", 501), text, Text("MessageBox", 3), 1, 1, 4);
}

// ---- Commands ----

void CDocumentTESSEL::OnEditUndo(int steps) {
  for (int n = steps == 0 ? 1 : steps; n > 0 && UndoStep(); --n) {
  }
  FlushViewUpdates();
}

void CDocumentTESSEL::OnEditRedo(int steps) {
  for (int n = steps == 0 ? 1 : steps; n > 0 && RedoStep(); --n) {
  }
  FlushViewUpdates();
}

void CDocumentTESSEL::OnCreateImposition() {
  ImpositionJobInterface* job = set_.GetJob();
  if (!job || !job->CreateImposition()) return;
  CountModification();
  // Whatever the counter says (save, undo, then this counts to 0), the new
  // layouts are not in the file.
  ClearUndoList();
  UpdateTitle();
  RequestWorkFileListUpdate(0);
  RequestRedraw();
  RequestZoomToFit();
  RequestPlacerBarUpdate();
  RequestLayoutListUpdate();
  RequestScreenListUpdate(1);
  FlushViewUpdates();
  // A page whose content cannot be drawn lands on the sheet blank; say so
  // once the new layouts are shown.
  std::string missing;
  for (const std::string& line : MissingContentLines(set_)) missing += (missing.empty() ? "" : "\n") + line;
  if (!missing.empty()) sink_.Warning(missing);
}

bool CDocumentTESSEL::OnUpdateCreateImposition() const {
  const ImpositionJobInterface* job = set_.GetJob();
  return job && job->GetErrorCount() == 0 && job->GetSignatureCount() >= 1 && job->GetRunPageCount() >= 1;
}

bool CDocumentTESSEL::OnNewDocument(int kind) {
  if (kind != kManualJob && !set_.CreateJob()) return false;
  AddJobTabs();
  set_.InsertLayout(0, settings::DefaultLayoutWidth.Get(), settings::DefaultLayoutHeight.Get(), nullptr);
  set_.SetCurrentLayout(0, nullptr, 1);
  RegisterOpen();
  return true;
}

void CDocumentTESSEL::AddJobTabs() {
  if (set_.layoutType == CPageLayoutSet::kManualDocument) return;
  sink_.AddViewTab(*this, JobView::kTemplate, Text("LayoutView", 2));
  sink_.AddViewTab(*this, JobView::kSignatureTree, Text("LayoutView", 3));
  sink_.SelectViewTab(*this, 1);
}

// ---- Refresh requests ----

void CDocumentTESSEL::RequestRunListUpdate(int rebuild, const std::vector<int>& selection, int focus) {
  (rebuild ? requests_.runListRebuild : requests_.runListRewrite) = 1;
  requests_.runListSelection = selection;
  requests_.runListFocus = focus;
}

void CDocumentTESSEL::RequestTemplateUpdate(int bits) {
  requests_.templateUpdate = 1;
  requests_.templateBits |= bits;
}

void CDocumentTESSEL::FlushViewUpdates() {
  // What was asked before the flush, whatever the views ask meanwhile.
  const RefreshRequests r = std::move(requests_);
  ClearViewUpdates();
  if (r.redraw) sink_.UpdateAllViews(*this, kHintRedraw, 0);
  if (r.zoomToFit) sink_.UpdateAllViews(*this, kHintZoomToFit, 0);
  if (r.placerBar) sink_.UpdatePlacerBar();
  if (r.layoutGeometry) sink_.UpdateAllViews(*this, kHintLayoutGeometry, 0);
  if (r.layoutList) sink_.UpdateAllViews(*this, kHintLayoutList, 0);
  if (r.workFilesRebuild || r.workFilesRewrite) sink_.UpdateFileList(r.workFilesRebuild ? 1 : 0);
  if (r.screensRebuild || r.screensRewrite) sink_.UpdateScreenList(r.screensRebuild ? 1 : 0);
  if (r.runListRebuild || r.runListRewrite)
    sink_.UpdateRunList(r.runListRebuild ? 1 : 0, r.runListSelection, r.runListFocus);
  if (r.runPageParams) sink_.UpdateParamControls();
  if (r.binding) sink_.UpdateBindingFromJob();
  if (r.treeRebuild || r.treeRefresh) sink_.UpdateAllViews(*this, kHintSignatureTree, r.treeRebuild ? 1 : 0);
  if (r.templateUpdate) sink_.UpdateAllViews(*this, kHintTemplate, r.templateBits);
  if (r.templatePicture) sink_.UpdateAllViews(*this, kHintTemplatePicture, 0);
  if (r.trimBar) sink_.UpdateAllViews(*this, kHintTrimBar, 0);
  ClearViewUpdates();
}

void CDocumentTESSEL::ClearViewUpdates() { requests_ = RefreshRequests(); }

// ---- Modified state and title ----

void CDocumentTESSEL::CountModification() {
  ++counter_;
  UpdateTitle();
}

void CDocumentTESSEL::UncountModification() {
  --counter_;
  UpdateTitle();
}

void CDocumentTESSEL::MarkSaved() {
  counter_ = 0;
  savedPlace_ = redo_;
  UpdateTitle();
}

void CDocumentTESSEL::SetTitle(const std::string& title) {
  savedTitle_ = title;
  shownTitle_ = title;
  titleMarked_ = false;
  sink_.DocumentTitleChanged(*this);
}

// Every counted step passes here: the title changes only with the mark.
void CDocumentTESSEL::UpdateTitle() {
  if (IsModified() == titleMarked_) return;
  titleMarked_ = !titleMarked_;
  shownTitle_ = titleMarked_ ? savedTitle_ + " *" : savedTitle_;
  sink_.DocumentTitleChanged(*this);
}

}  // namespace tessel
