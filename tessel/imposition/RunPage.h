// One entry of an imposition job's run list: a page of one of the
// document's work files, or a blank page (work-file id 0). Run pages are
// counted: the run list holds one reference, and so does every undoable
// edit that keeps a removed page for later reinsertion.
//
// While a run page holds its work page it counts one use of it and keeps
// the work file's record alive; that use is a token the run page gives back
// whenever it lets go of the page: ReleaseWorkPage, a new resolution, or
// its destruction.
#pragma once

#include <cstdint>
#include <memory>

#include "common/RefCounted.h"
#include "tessel/imposition/RunPageParams.h"
#include "tessel/model/DocWorkFile.h"

namespace tessel {

class ImpositionJob;

class RunPage : public common::RefCounted {
public:
  // Resolves the work page at once.
  RunPage(ImpositionJob* job, std::uint32_t workFileId, int page);
  ~RunPage() override;
  RunPage(const RunPage&) = delete;
  RunPage& operator=(const RunPage&) = delete;

  std::uint32_t WorkFileId() const { return workFileId_; }
  int Page() const { return page_; }
  bool IsBlank() const { return workFileId_ == 0; }
  ImpositionJob* Job() const { return job_; }

  // Asks the job's layout set for the page; when found, holds it and counts
  // a use. A page held before is given back first. Returns whether a work
  // page is held.
  bool ResolveWorkPage();
  // Gives back the use of the held work page, if any, and forgets it.
  void ReleaseWorkPage();
  CDocWorkPage* WorkPage() const { return workPage_; }
  // The held page's work file, none when no page is held.
  const DocWorkFileRef& WorkFile() const { return workFile_; }

  // The custom parameters when present, else the job's default ones.
  const RunPageParams& GetParams() const;
  const RunPageParams* CustomParams() const { return custom_.get(); }
  // Stores a copy of `params`; null removes the custom record.
  void SetCustomParams(const RunPageParams* params);
  void FreeCustomParams() { custom_.reset(); }

  // The job is going: gives back the work page and forgets the job, whose
  // default parameters no longer exist (GetParams then gives the defaults).
  void DetachFromJob() {
    ReleaseWorkPage();
    job_ = nullptr;
  }

private:
  // Gives back the held page without telling the job.
  void LetGo();

  std::uint32_t workFileId_;
  int page_;
  ImpositionJob* job_;
  DocWorkFileRef workFile_;
  CDocWorkPage* workPage_ = nullptr;
  std::unique_ptr<RunPageParams> custom_;
};

using RunPageRef = common::Ref<RunPage>;

}  // namespace tessel
