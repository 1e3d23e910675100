/*
 * Undoable edits of a job's run-page list and its binding settings. Each constructor checks its
 * input against the current job and refuses when it does not fit. Revert first checks IsValid, and
 * Apply gets its job through UsableJob. The first Apply records the page references it adds or
 * removes, so a later redo reinserts those same references rather than new ones. Apply and Revert
 * finish by asking the document to update the run list and the signature tree with the selection
 * and focus to show.
 */
#include "tessel/imposition/RunListOperations.h"

#include <algorithm>
#include <cmath>

#include "tessel/imposition/ImpositionJob.h"
#include "tessel/model/LayoutDocument.h"

namespace tessel {

namespace {

// first, first + 1, ..., n of them.
std::vector<int> Consecutive(int first, int n) {
  // Consecutive(5, 3) gives {5, 6, 7}; n of zero or less gives an empty vector.
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(first + i);
  return out;
}

}  // namespace

// ---- shared ----

RunListOperation::RunListOperation(CPageLayoutSet* set, int name, const std::vector<int>& selection, int focus)
    : JobOperation(set, name, 1), selection_(selection), focus_(focus < 0 ? -1 : focus) {
  // An operation created without a job is refused at once; the later checks of the derived
  // constructors still run on it.
  if (!Job()) Refuse();
}

int RunListOperation::Length() const {
  const ImpositionJob* job = Job();
  return job ? job->RunPageCount() : 0;
}

// The selection must be strictly increasing and inside [0, length); with length 4, {1, 3} fits,
// while {3, 1}, {1, 1} and {4} are refused. The result also reflects any earlier refusal.
bool RunListOperation::CheckSelection(int length, bool emptyAllowed) {
  bool fits = emptyAllowed || !selection_.empty();
  for (std::size_t i = 0; fits && i < selection_.size(); ++i)
    fits = selection_[i] >= 0 && selection_[i] < length && (i == 0 || selection_[i] > selection_[i - 1]);
  if (!fits) Refuse();
  return IsValid();
}

// The rebuild flag and the selection go to the run list, and the signature tree is refreshed on
// every change.
void RunListOperation::RequestLists(CDocumentTESSEL& document, int rebuild, const std::vector<int>& selection,
                                     int focus) {
  document.RequestRunListUpdate(rebuild, selection, focus);
  document.RequestSignatureTreeUpdate(1);
}

// ---- Add run-pages ----

COpAddRunListEntries::COpAddRunListEntries(CPageLayoutSet* set, const std::vector<int>& pairs,
                                           const std::vector<int>& selection, int focus)
    : RunListOperation(set, kOpAddRunPages, selection, focus), pairs_(pairs) {
  // Pairs come two integers per page, so an odd or empty vector cannot describe pages.
  if (pairs_.empty() || pairs_.size() % 2 != 0) Refuse();
  // The selection is the one the list shows after the pages are in.
  CheckSelection(Length() + static_cast<int>(pairs_.size() / 2), true);
}

int COpAddRunListEntries::Apply(CDocumentTESSEL& document) {
  ImpositionJob* job = UsableJob();
  if (!job) return 0;
  const int length = job->RunPageCount();
  const int n = static_cast<int>(pairs_.size() / 2);
  // On the first Apply, the new pages are created at the end, and the last n references are kept
  // for redo.
  if (added_.empty()) {
    job->InsertRunPages(pairs_, length);
    added_.assign(job->RunPages().end() - n, job->RunPages().end());
  } else {
    // A redo puts the recorded references back at the end; with length 10 and two pages, they go
    // to indices 10 and 11.
    job->InsertRunPageRefs(added_, Consecutive(length, n));
  }
  RequestLists(document, 1, selection_, focus_);
  return 1;
}

int COpAddRunListEntries::Revert(CDocumentTESSEL& document) {
  if (!IsValid()) return 0;
  ImpositionJob* job = Job();
  const int added = static_cast<int>(pairs_.size() / 2);
  // Revert takes the last `added` pages off the end and returns 0 if the list is shorter than
  // that.
  if (!job || job->RunPageCount() < added) return 0;
  job->RemoveLastRunPages(added);
  RequestLists(document, 1, selection_, focus_);
  return 1;
}

// ---- Insert blank run-pages ----

COpInsertBlankRunListEntries::COpInsertBlankRunListEntries(CPageLayoutSet* set, int index, int n,
                                                           const std::vector<int>& selection, int focus)
    : RunListOperation(set, kOpInsertBlankRunPages, selection, focus), index_(index), n_(n) {
  // An index equal to the length appends the blanks; n must be between 1 and kMaxBlanks.
  if (index < 0 || index > Length() || n < 1 || n > kMaxBlanks || !CheckSelection(Length(), true)) {
    Refuse();
    return;
  }
  // With index 4 and n 2, the new pages sit at {4, 5}, and those indices serve both redo and
  // revert.
  newIndices_ = Consecutive(index, n);
}

int COpInsertBlankRunListEntries::Apply(CDocumentTESSEL& document) {
  ImpositionJob* job = UsableJob();
  if (!job || index_ > job->RunPageCount()) return 0;
  if (added_.empty()) {
    job->InsertBlankRunPages(index_, n_);
    added_.assign(job->RunPages().begin() + index_, job->RunPages().begin() + index_ + n_);
  } else {
    job->InsertRunPageRefs(added_, newIndices_);
  }
  // After insertion, the new blanks are selected and the first of them has the focus.
  RequestLists(document, 1, newIndices_, index_);
  return 1;
}

int COpInsertBlankRunListEntries::Revert(CDocumentTESSEL& document) {
  if (!IsValid()) return 0;
  ImpositionJob* job = Job();
  if (!job || newIndices_.empty() || newIndices_.back() >= job->RunPageCount()) return 0;
  job->RemoveRunPages(newIndices_);
  RequestLists(document, 1, selection_, focus_);
  return 1;
}

// ---- Remove run-pages ----

COpRemoveRunListEntries::COpRemoveRunListEntries(CPageLayoutSet* set, const std::vector<int>& selection, int focus)
    : RunListOperation(set, kOpRemoveRunPages, selection, focus) {
  const int length = Length();
  if (!CheckSelection(length, false)) return;
  // The references are recorded so Apply can confirm the same pages are still at the selected
  // indices.
  for (int index : selection_) removed_.push_back(Job()->RunPages()[static_cast<std::size_t>(index)]);
  // The focus goes to the page that takes the first removed one's place, or
  // to the one before when the removed pages reached the end of the list.
  const int first = selection_.front();
  // With length 10, the selection {8, 9} gives 8 >= 8, so the focus goes to 7. The selection {3,
  // 5} gives 3 >= 8, which is false, so the focus stays on 3. Removing every page gives -1.
  newFocus_ = first >= length - static_cast<int>(selection_.size()) ? first - 1 : first;
}

int COpRemoveRunListEntries::Apply(CDocumentTESSEL& document) {
  ImpositionJob* job = UsableJob();
  if (!job) return 0;
  // The recorded pages must be where the selection says.
  for (std::size_t i = 0; i < selection_.size(); ++i)
    if (selection_[i] >= job->RunPageCount() || job->RunPages()[static_cast<std::size_t>(selection_[i])] != removed_[i])
      return 0;
  job->RemoveRunPages(selection_);
  // Nothing left to focus (the whole list went) selects nothing.
  RequestLists(document, 1, newFocus_ >= 0 ? std::vector<int>{newFocus_} : std::vector<int>{}, newFocus_);
  return 1;
}

int COpRemoveRunListEntries::Revert(CDocumentTESSEL& document) {
  if (!IsValid()) return 0;
  ImpositionJob* job = Job();
  if (!job) return 0;
  // The recorded references go back at the indices they were removed from.
  job->InsertRunPageRefs(removed_, selection_);
  RequestLists(document, 1, selection_, focus_);
  return 1;
}

// ---- Set / Remove custom run-page params ----

COpCustomRunPageParams::COpCustomRunPageParams(CPageLayoutSet* set, const RunPageParams* params,
                                               const std::vector<int>& selection, int focus)
    : RunListOperation(set, params ? kOpSetCustomRunPageParams : kOpRemoveCustomRunPageParams, selection, focus) {
  // A null `params` leaves params_ empty, so Apply clears the custom parameters of every selected
  // page.
  if (params) params_ = *params;
  if (!CheckSelection(Length(), false)) return;
  for (int index : selection_) {
    const RunPageRef& page = Job()->RunPages()[static_cast<std::size_t>(index)];
    pages_.push_back(page);
    // Each page keeps its own former parameters, or none, so Revert restores pages that differed
    // before.
    old_.push_back(page->CustomParams() ? std::optional<RunPageParams>(*page->CustomParams()) : std::nullopt);
  }
}

// The build reads the run pages' parameters (trim information, shingling),
// so it runs again after every change of them.
int COpCustomRunPageParams::Apply(CDocumentTESSEL& document) {
  ImpositionJob* job = UsableJob();
  if (!job) return 0;
  for (const RunPageRef& page : pages_) page->SetCustomParams(params_ ? &*params_ : nullptr);
  job->Rebuild();
  RequestLists(document, 0, selection_, focus_);
  return 1;
}

int COpCustomRunPageParams::Revert(CDocumentTESSEL& document) {
  if (!IsValid()) return 0;
  ImpositionJob* job = Job();
  if (!job) return 0;
  // Each page gets back exactly what it had, including having no custom parameters.
  for (std::size_t i = 0; i < pages_.size(); ++i) pages_[i]->SetCustomParams(old_[i] ? &*old_[i] : nullptr);
  job->Rebuild();
  RequestLists(document, 0, selection_, focus_);
  return 1;
}

// ---- Move up / down run-pages ----

OpMoveRunListEntries::OpMoveRunListEntries(CPageLayoutSet* set, const std::vector<int>& selection, int focus, bool up)
    : RunListOperation(set, up ? kOpMoveUpRunPages : kOpMoveDownRunPages, selection, focus), up_(up) {
  const int length = Length();
  if (!CheckSelection(length, false)) return;
  // The block cannot leave the list.
  if (up ? selection_.front() <= 0 : selection_.back() >= length - 1) {
    Refuse();
    return;
  }
  const int step = up ? -1 : 1;
  // The whole block shifts by one place; a focus of -1 stays -1.
  for (int index : selection_) newSelection_.push_back(index + step);
  newFocus_ = focus_ < 0 ? -1 : focus_ + step;
}

int OpMoveRunListEntries::Apply(CDocumentTESSEL& document) {
  ImpositionJob* job = UsableJob();
  // Apply returns 0 if the list has shrunk below the selection.
  if (!job || selection_.back() >= job->RunPageCount()) return 0;
  job->MoveRunPages(selection_, 0, up_);
  RequestLists(document, 0, newSelection_, newFocus_);
  return 1;
}

// Each page moves back from its new place: up is undone downward from one
// place higher, down upward from one place lower.
int OpMoveRunListEntries::Revert(CDocumentTESSEL& document) {
  if (!IsValid()) return 0;
  ImpositionJob* job = Job();
  // The shifted block must still lie inside the list before it can be moved back.
  if (!job || newSelection_.back() >= job->RunPageCount()) return 0;
  job->MoveRunPages(selection_, up_ ? -1 : 1, !up_);
  RequestLists(document, 0, selection_, focus_);
  return 1;
}

// ---- Reorder run-pages ----

COpReorderRunListEntries::COpReorderRunListEntries(CPageLayoutSet* set, const std::vector<int>& selection, int focus,
                                                   int target)
    : RunListOperation(set, kOpReorderRunPages, selection, focus) {
  const int length = Length();
  if (!CheckSelection(length, false)) return;
  if (target < 0 || target > length) {
    Refuse();
    return;
  }
  // The pages above the target leave their places, so the block starts that
  // many places earlier.
  const auto below = std::lower_bound(selection_.begin(), selection_.end(), target) - selection_.begin();
  const int start = target - static_cast<int>(below);
  for (std::size_t i = 0; i < selection_.size(); ++i) newIndices_.push_back(start + static_cast<int>(i));
}

int COpReorderRunListEntries::Apply(CDocumentTESSEL& document) {
  ImpositionJob* job = UsableJob();
  if (!job || selection_.back() >= job->RunPageCount()) return 0;
  job->MoveRunPagesTo(selection_, newIndices_);
  RequestLists(document, 0, newIndices_, newIndices_.front());
  return 1;
}

int COpReorderRunListEntries::Revert(CDocumentTESSEL& document) {
  if (!IsValid()) return 0;
  ImpositionJob* job = Job();
  if (!job || newIndices_.back() >= job->RunPageCount()) return 0;
  // Revert maps the pages from their new indices back to the original selection.
  job->MoveRunPagesTo(newIndices_, selection_);
  RequestLists(document, 0, selection_, focus_);
  return 1;
}

// ---- Modify Binding ----

COpModifyBinding::COpModifyBinding(CPageLayoutSet* set, int method, int nestingOn, int nestingLimit,
                                   int partialPosition, int partialFromFirst)
    : JobOperation(set, kOpModifyBinding, 1),
      new_{method, nestingOn ? 1 : 0, nestingLimit, partialPosition, partialFromFirst ? 1 : 0} {
  // Marking the step mergeable lets consecutive binding edits become one undo step.
  mergeable = 1;
  const ImpositionJob* job = Job();
  if (!job || method < kPerfectBound || method > kCustomBinding || nestingLimit < 1) {
    Refuse();
    return;
  }
  const ImpositionTemplate& tpl = job->Template();
  old_ = {tpl.GetBindingMethod(), tpl.NestingOn() ? 1 : 0, tpl.NestingLimit(), tpl.PartialSignaturePosition(),
          tpl.PartialFromFirst() ? 1 : 0};
  // changeCount_ counts how many of the limit and the partial position change, from 0 to 2;
  // changing only the limit gives 1.
  changeCount_ = (new_.limit != old_.limit ? 1 : 0) + (new_.partialPosition != old_.partialPosition ? 1 : 0);
}

int COpModifyBinding::Store(CDocumentTESSEL& document, const Binding& binding) const {
  ImpositionJob* job = Job();
  if (!job) return 0;
  // All five binding values are written at once, so Revert with old_ restores the full earlier
  // state.
  job->SetBinding(binding.method, binding.nesting != 0, binding.limit, binding.partialPosition, binding.fromFirst != 0);
  document.RequestBindingUpdate();
  document.RequestSignatureTreeUpdate(1);
  return 1;
}

// Apply needs a usable job, while Revert needs only a valid operation; Store still returns 0
// without a job.
int COpModifyBinding::Apply(CDocumentTESSEL& document) { return UsableJob() ? Store(document, new_) : 0; }

int COpModifyBinding::Revert(CDocumentTESSEL& document) { return IsValid() ? Store(document, old_) : 0; }

int COpModifyBinding::CanMerge(const CPageLayoutOperation& other) const {
  const auto* later = dynamic_cast<const COpModifyBinding*>(&other);
  if (!later || !CPageLayoutOperation::CanMerge(other)) return 0;
  // The merged step keeps this step's flags, so neither may change one:
  // a later change of the nesting flag would be lost on redo.
  return later->new_.method == new_.method && new_.nesting == old_.nesting &&
                 later->new_.nesting == later->old_.nesting && later->new_.fromFirst == new_.fromFirst &&
                 changeCount_ == 1 && later->changeCount_ == 1
             ? 1
             : 0;
}

std::unique_ptr<CPageLayoutOperation> COpModifyBinding::Merge(const CPageLayoutOperation& other) const {
  const auto* later = dynamic_cast<const COpModifyBinding*>(&other);
  if (!later) return nullptr;
  // The merged step takes the later limit and position with this step's method and flags. Its old_
  // is then replaced by this step's, so Revert returns to the state before both edits. A
  // changeCount_ of 1 lets it merge again.
  auto merged = std::make_unique<COpModifyBinding>(set_, new_.method, new_.nesting, later->new_.limit,
                                                   later->new_.partialPosition, new_.fromFirst);
  merged->old_ = old_;
  merged->changeCount_ = 1;
  return merged;
}

}  // namespace tessel
