// The common ground of the undoable edits of an imposition job: its
// template, its run list, its binding and its default run-page parameters.
//
// Each works on the job of its layout set, found when it runs. An edit
// whose arguments do not name what the job holds (an index outside the run
// list, a cell that does not exist, a signature id the template does not
// list) is refused when it is built: it keeps nothing, and its Apply
// returns 0 without touching the job or raising a request, so the document
// records nothing. Apply also returns 0 when the set has no imposition job.
#pragma once

#include "tessel/model/PageLayoutOperation.h"

namespace tessel {

class ImpositionJob;
class ImpositionTemplate;

// The entries of "PageLayoutOperations" that the job's edits carry.
enum JobOperationName : int {
  kOpAddRunPages = 56,
  kOpRemoveRunPages = 57,
  kOpModifyBinding = 58,
  kOpAddSignature = 59,
  kOpPageNumberingModeOn = 60,
  kOpPageNumberingModeOff = 61,
  kOpChangeSignatureSelection = 62,
  kOpChangePageNumber = 63,
  kOpRotatePage = 64,
  kOpChangeXGutter = 65,
  kOpChangeYGutter = 66,
  kOpChangePageData = 67,
  kOpEditSignature = 68,
  kOpChangeTrimWidth = 69,
  kOpChangeTrimHeight = 70,
  kOpChangeHeadPosition = 71,
  kOpImportTemplate = 72,
  kOpDeleteSignature = 73,
  kOpModifyTrimSizeAndPosition = 74,
  kOpModifyShingling = 75,
  kOpModifyBleedMargin = 76,
  kOpMoveUpRunPages = 78,
  kOpMoveDownRunPages = 79,
  kOpReorderRunPages = 80,
  kOpInsertBlankRunPages = 81,
  kOpSetCustomRunPageParams = 84,
  kOpRemoveCustomRunPageParams = 85,
};

class JobOperation : public CPageLayoutOperation {
 public:
  JobOperation(CPageLayoutSet* set, int name, int modifies) : CPageLayoutOperation(set, name, modifies) {}

  // False when the arguments were refused at construction.
  bool IsValid() const { return valid_; }

  // The imposition job of a set, or null.
  static ImpositionJob* JobOf(const CPageLayoutSet* set);

 protected:
  ImpositionJob* Job() const { return JobOf(set_); }
  // The job's template, or null without a job.
  ImpositionTemplate* Template() const;
  // The job, when the operation was accepted; else null.
  ImpositionJob* UsableJob() const { return valid_ ? Job() : nullptr; }
  void Refuse() { valid_ = false; }

 private:
  bool valid_ = true;
};

}  // namespace tessel
