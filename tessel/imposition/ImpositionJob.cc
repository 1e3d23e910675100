#include "tessel/imposition/ImpositionJob.h"

#include <algorithm>

#include "tessel/model/PageLayoutSet.h"

namespace tessel {

ImpositionJob::ImpositionJob(CPageLayoutSet* set) : set_(set), template_(new ImpositionTemplate(&link_)) {
  cellTrim_ = {template_->TrimWidth(), template_->TrimHeight()};
}

ImpositionJob::~ImpositionJob() {
  errors_.Clear();
  // Run pages still held elsewhere let go of their pages and of the job.
  for (const RunPageRef& page : runPages_) page->DetachFromJob();
  runPages_.clear();
  // The template may outlive the job in an undo record; it must not call
  // back into a job that is gone.
  template_->SetJob(nullptr);
}

RunPage* ImpositionJob::GetRunPage(int position) const {
  if (position < 1 || position > RunPageCount()) return nullptr;
  return runPages_[static_cast<std::size_t>(position - 1)].get();
}

int ImpositionJob::SignedRunPosition(int position) const {
  const RunPage* page = GetRunPage(position);
  return page && page->WorkPage() ? position : -position;
}

std::vector<int> ImpositionJob::Normalized(const std::vector<int>& indices) {
  std::vector<int> out;
  out.reserve(indices.size());
  for (int index : indices) out.push_back(out.empty() || index > out.back() ? index : out.back() + 1);
  return out;
}

void ImpositionJob::Insert(int index, const RunPageRef& page) {
  if (index < 0) index = 0;
  if (index >= RunPageCount())
    runPages_.push_back(page);
  else
    runPages_.insert(runPages_.begin() + index, page);
}

void ImpositionJob::Remove(int index) {
  const RunPageRef page = runPages_[static_cast<std::size_t>(index)];
  page->ReleaseWorkPage();
  runPages_.erase(runPages_.begin() + index);
}

void ImpositionJob::InsertRunPages(const std::vector<int>& pairs, int index) {
  int at = index >= 0 && index < RunPageCount() ? index + 1 : RunPageCount();
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const auto id = static_cast<std::uint32_t>(pairs[i]);
    Insert(at++, RunPageRef(new RunPage(this, id, pairs[i + 1])));
  }
  FollowInputs();
}

void ImpositionJob::InsertBlankRunPages(int index, int n) {
  // Decided once: blanks that go before a page stand in a row before it.
  const int at = index < RunPageCount() ? std::max(index, 0) : RunPageCount();
  for (int i = 0; i < n; ++i) Insert(at + i, RunPageRef(new RunPage(this, 0, 0)));
  FollowInputs();
}

void ImpositionJob::RemoveRunPages(const std::vector<int>& indices) {
  const std::vector<int> list = Normalized(indices);
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (*it >= 0 && *it < RunPageCount()) Remove(*it);
  FollowInputs();
}

void ImpositionJob::RemoveLastRunPages(int n) {
  for (int i = 0; i < n && !runPages_.empty(); ++i) Remove(RunPageCount() - 1);
  FollowInputs();
}

void ImpositionJob::InsertRunPageRefs(const std::vector<RunPageRef>& runPages, const std::vector<int>& indices) {
  const std::vector<int> list = Normalized(indices);
  for (std::size_t i = 0; i < runPages.size() && i < list.size(); ++i) {
    if (!runPages[i]) continue;
    runPages[i]->ResolveWorkPage();
    Insert(list[i], runPages[i]);
  }
  FollowInputs();
}

void ImpositionJob::MoveRunPages(const std::vector<int>& indices, int offset, bool towardStart) {
  const std::vector<int> list = Normalized(indices);
  const int count = RunPageCount();
  auto swapWithNext = [this](int i) { std::swap(runPages_[i], runPages_[i + 1]); };
  if (towardStart) {
    for (int index : list) {
      const int i = index + offset;
      if (i > 0 && i < count) swapWithNext(i - 1);
    }
  } else {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      const int i = *it + offset;
      if (i >= 0 && i < count - 1) swapWithNext(i);
    }
  }
  FollowInputs();
}

void ImpositionJob::MoveRunPagesTo(const std::vector<int>& from, const std::vector<int>& to) {
  const std::vector<int> source = Normalized(from);
  const std::vector<int> target = Normalized(to);
  std::vector<RunPageRef> taken;
  for (std::size_t i = 0; i < source.size() && i < target.size(); ++i)
    if (source[i] >= 0 && source[i] < RunPageCount()) taken.push_back(runPages_[static_cast<std::size_t>(source[i])]);
  // Take out from the back so the indices before stay valid.
  for (std::size_t i = std::min(source.size(), target.size()); i-- > 0;)
    if (source[i] >= 0 && source[i] < RunPageCount()) runPages_.erase(runPages_.begin() + source[i]);
  for (std::size_t i = 0; i < taken.size(); ++i) Insert(target[i], taken[i]);
  FollowInputs();
}

void ImpositionJob::SetBinding(int method, bool nestingOn, int nestingLimit, int partialPosition,
                               bool partialFromFirst) {
  template_->SetBinding(method, nestingOn, nestingLimit);
  template_->SetPartialSignatureHandling(partialPosition, partialFromFirst);
  FollowInputs();
}

void ImpositionJob::SetTemplate(const ImpositionTemplateRef& replacement) {
  if (!replacement || replacement == template_) return;
  template_->SetJob(nullptr);
  template_ = replacement;
  template_->SetJob(&link_);
  RecomputeSheets();
  FollowInputs();
}

void ImpositionJob::SetDefaultParams(const RunPageParams& params) {
  defaults_ = params;
  if (defaults_.evenSameAsOdd) {
    defaults_.evenTrimLeft = defaults_.oddTrimLeft;
    defaults_.evenTrimBottom = defaults_.oddTrimBottom;
  }
  RecomputeSheets();
  FollowInputs();
}

std::optional<PageSize> ImpositionJob::FirstPageTrim() const {
  if (defaults_.trimMode != 0) return std::nullopt;
  for (const RunPageRef& page : runPages_) {
    const CDocWorkPage* work = page->WorkPage();
    if (!work) continue;
    if (!work->workPage || !work->workPage->hasTrimBox || work->trimBox.IsEmpty()) return std::nullopt;
    return PageSize{work->trimBox.Width(), work->trimBox.Height()};
  }
  return std::nullopt;
}

void ImpositionJob::RecomputeSheets() {
  template_->RecomputeSheets();
  cellTrim_ = {template_->TrimWidth(), template_->TrimHeight()};
}

void ImpositionJob::FollowInputs() {
  if (template_->TrimWidth() != cellTrim_.width || template_->TrimHeight() != cellTrim_.height) RecomputeSheets();
}

}  // namespace tessel
