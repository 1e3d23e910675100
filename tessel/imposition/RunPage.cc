#include "tessel/imposition/RunPage.h"

#include "tessel/imposition/ImpositionJob.h"
#include "tessel/model/PageLayoutSet.h"

namespace tessel {

RunPage::RunPage(ImpositionJob* job, std::uint32_t workFileId, int page)
    : workFileId_(workFileId), page_(page), job_(job) {
  ResolveWorkPage();
}

// A page that goes is in no job's list (the list holds it), and a job may
// be gone by then: only the hold is given back.
RunPage::~RunPage() { LetGo(); }

bool RunPage::ResolveWorkPage() {
  ReleaseWorkPage();
  if (workFileId_ == 0 || !job_ || !job_->Set()) return false;
  job_->RunListChanged();
  CPageLayoutSet& set = *job_->Set();
  CDocWorkPage* page = set.GetDocWorkPage(workFileId_, page_);
  if (!page) return false;
  workFile_ = set.FindDocWorkFile(workFileId_);
  workPage_ = page;
  workPage_->AddUse();
  return true;
}

void RunPage::ReleaseWorkPage() {
  if (workPage_ && job_) job_->RunListChanged();
  LetGo();
}

void RunPage::LetGo() {
  if (workPage_) workPage_->RemoveUse();
  workPage_ = nullptr;
  workFile_.reset();
}

const RunPageParams& RunPage::GetParams() const {
  if (custom_) return *custom_;
  static const RunPageParams defaults;
  return job_ ? job_->DefaultParams() : defaults;
}

void RunPage::SetCustomParams(const RunPageParams* params) {
  custom_ = params ? std::make_unique<RunPageParams>(*params) : nullptr;
}

}  // namespace tessel
