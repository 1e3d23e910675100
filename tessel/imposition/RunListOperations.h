// The undoable edits of the job's run list and binding: adding pages,
// inserting blanks, removing, moving up and down, reordering, setting or
// removing custom run-page parameters, and the binding settings.
//
// Indices are 0-based places in the run list (the rows of the Run Pages
// list); a selection is a list of distinct indices in ascending order and a
// focus one index (negative: none). Each edit changes the job through its
// editing primitives, which rebuild it, and asks the Run Pages list, the
// signature tree and (for the binding) the Binding pane to follow.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "tessel/imposition/JobOperation.h"
#include "tessel/imposition/RunPage.h"
#include "tessel/imposition/RunPageParams.h"

namespace tessel {

// What the edits share: the selection and focus the list shows before
// them, checked against the run list when built.
class RunListOperation : public JobOperation {
 protected:
  // Refused without a job.
  RunListOperation(CPageLayoutSet* set, int name, const std::vector<int>& selection, int focus);
  // The run-list length, 0 without a job.
  int Length() const;
  // Refuses a selection that is not strictly ascending, not within
  // 0..length - 1, or (unless `emptyAllowed`) empty. Returns IsValid().
  bool CheckSelection(int length, bool emptyAllowed);
  // Raises the requests for the run list (rebuilt or rewritten) and the
  // signature tree.
  static void RequestLists(CDocumentTESSEL& document, int rebuild, const std::vector<int>& selection, int focus);

  std::vector<int> selection_;
  int focus_;
};

class COpAddRunListEntries : public RunListOperation {
 public:
  // `pairs`: (work-file id, page) of the pages to append, two ints each;
  // selection and focus: what the list shows after the addition.
  COpAddRunListEntries(CPageLayoutSet* set, const std::vector<int>& pairs, const std::vector<int>& selection,
                       int focus);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

 private:
  std::vector<int> pairs_;
  // The run pages the first Apply made: a redo puts back these very pages,
  // which later steps may hold.
  std::vector<RunPageRef> added_;
};

class COpInsertBlankRunListEntries : public RunListOperation {
 public:
  // More blanks in one step than a run list has any use for are refused.
  static constexpr int kMaxBlanks = 100000;
  // n blanks before the run page at index (0 <= index <= length).
  COpInsertBlankRunListEntries(CPageLayoutSet* set, int index, int n, const std::vector<int>& selection, int focus);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

 private:
  int index_;
  int n_;
  std::vector<int> newIndices_;
  std::vector<RunPageRef> added_;  // as for adding pages
};

class COpRemoveRunListEntries : public RunListOperation {
 public:
  COpRemoveRunListEntries(CPageLayoutSet* set, const std::vector<int>& selection, int focus);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

  int NewFocus() const { return newFocus_; }

 private:
  std::vector<RunPageRef> removed_;
  int newFocus_ = -1;
};

class COpCustomRunPageParams : public RunListOperation {
 public:
  // `params`: the record every selected run page gets, or none to remove
  // their custom records.
  COpCustomRunPageParams(CPageLayoutSet* set, const RunPageParams* params, const std::vector<int>& selection,
                         int focus);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

 private:
  std::vector<RunPageRef> pages_;
  std::optional<RunPageParams> params_;
  // Per selected page, its custom record before (none when it had none).
  std::vector<std::optional<RunPageParams>> old_;
};

// Move up (toward the start) and move down run-pages: every selected run
// page changes place with its neighbour.
class OpMoveRunListEntries : public RunListOperation {
 protected:
  OpMoveRunListEntries(CPageLayoutSet* set, const std::vector<int>& selection, int focus, bool up);

 public:
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

 private:
  bool up_;
  std::vector<int> newSelection_;
  int newFocus_ = -1;
};

class COpMoveUpRunListEntries : public OpMoveRunListEntries {
 public:
  // Refused when the first selected index is 0.
  COpMoveUpRunListEntries(CPageLayoutSet* set, const std::vector<int>& selection, int focus)
      : OpMoveRunListEntries(set, selection, focus, true) {}
};

class COpMoveDownRunListEntries : public OpMoveRunListEntries {
 public:
  // Refused when the last selected index is the last of the list.
  COpMoveDownRunListEntries(CPageLayoutSet* set, const std::vector<int>& selection, int focus)
      : OpMoveRunListEntries(set, selection, focus, false) {}
};

class COpReorderRunListEntries : public RunListOperation {
 public:
  // Moves the selected run pages as one block, in their order, to the
  // place `target` of the list before the move (0..length).
  COpReorderRunListEntries(CPageLayoutSet* set, const std::vector<int>& selection, int focus, int target);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

  const std::vector<int>& NewIndices() const { return newIndices_; }

 private:
  std::vector<int> newIndices_;
};

class COpModifyBinding : public JobOperation {
 public:
  // The new binding settings of the job's template; a method outside 0..4
  // or a nesting limit below 1 is refused.
  COpModifyBinding(CPageLayoutSet* set, int method, int nestingOn, int nestingLimit, int partialPosition,
                   int partialFromFirst);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;
  // Edits of the nesting limit or the partial-signature position alone
  // merge; a change of the method, the nesting flag or the from-first flag,
  // by either operation, starts a new step.
  int CanMerge(const CPageLayoutOperation& other) const override;
  std::unique_ptr<CPageLayoutOperation> Merge(const CPageLayoutOperation& other) const override;

 private:
  struct Binding {
    int method = 0;
    int nesting = 0;
    int limit = 2;
    int partialPosition = 0;
    int fromFirst = 0;
  };
  int Store(CDocumentTESSEL& document, const Binding& binding) const;
  Binding new_;
  Binding old_;
  int changeCount_ = 0;  // of the nesting limit and the partial position
};

}  // namespace tessel
