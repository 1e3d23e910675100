/*
 * Keeps an imposition job's run list in step with its template and default parameters. Each
 * editing primitive changes the list through Insert and Remove or by direct swaps and erases,
 * marks the cached first held page stale and ends with Rebuild. The job owns a link object, built
 * before the template, through which the template calls back for rebuilds, bleed and trim;
 * SetTemplate and the destructor cut that link. Read and Write carry the job section as keyword
 * lines: header parameters, run page list, then template block.
 */
#include "tessel/imposition/ImpositionJob.h"

#include <strings.h>

#include <algorithm>

#include "tessel/imposition/MarkRecord.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"
#include "tessel/model/PageLayoutSet.h"

namespace tessel {

namespace {

void ExpectKeyword(CKeywordReader& reader, const char* keyword) {
  if (strcasecmp(reader.ReadKeyword().c_str(), keyword) != 0) reader.Fail();
}

// Lines of `block` (each ended with CR LF) indented by `indent` blanks.
void AppendIndented(std::string& out, std::string_view block, int indent) {
  // A negative indent counts as none. Lines are split after each LF, so a CR stays with its line,
  // and a last line without an LF is indented too: "A\r\nB" with indent 2 gives "  A\r\n  B".
  const std::string blanks(static_cast<std::size_t>(std::max(indent, 0)), ' ');
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    const std::size_t length = end == std::string_view::npos ? block.size() : end + 1;
    out += blanks;
    out.append(block.substr(0, length));
    block.remove_prefix(length);
  }
}

}  // namespace

// link_ is declared before template_, so it already exists when the template receives its address.
ImpositionJob::ImpositionJob(CPageLayoutSet* set) : set_(set), template_(new ImpositionTemplate(&link_)) {
  // Records the trim the cells were computed for; FollowInputs compares against it.
  cellTrim_ = {template_->TrimWidth(), template_->TrimHeight()};
}

ImpositionJob::~ImpositionJob() {
  errors_.Clear();
  tree_.clear();
  // Run pages still held elsewhere let go of their pages and of the job.
  for (const RunPageRef& page : runPages_) page->DetachFromJob();
  ClearRunList();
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
  // Example: {3, 3, 1, 7} becomes {3, 4, 5, 7}.
  for (int index : indices) out.push_back(out.empty() || index > out.back() ? index : out.back() + 1);
  return out;
}

void ImpositionJob::Insert(int index, const RunPageRef& page) {
  // Marks the cached first held page stale before the list changes; an index below 0 inserts
  // first, and one at or past the count appends.
  RunListChanged();
  if (index < 0) index = 0;
  if (index >= RunPageCount())
    runPages_.push_back(page);
  else
    runPages_.insert(runPages_.begin() + index, page);
}

void ImpositionJob::ClearRunList() {
  for (const RunPageRef& page : runPages_) page->ReleaseWorkPage();
  runPages_.clear();
  RunListChanged();
}

// There is no range check here: RemoveRunPages and RemoveLastRunPages check the index before
// calling.
void ImpositionJob::Remove(int index) {
  const RunPageRef page = runPages_[static_cast<std::size_t>(index)];
  page->ReleaseWorkPage();
  runPages_.erase(runPages_.begin() + index);
  RunListChanged();
}

int ImpositionJob::InsertRunPages(const std::vector<int>& pairs, int index) {
  // With 5 run pages, index 2 and pairs {7, 0, 7, 1}, the two new pages land at 3 and 4; each id
  // is taken as an unsigned work-file id.
  int at = index >= 0 && index < RunPageCount() ? index + 1 : RunPageCount();
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const auto id = static_cast<std::uint32_t>(pairs[i]);
    Insert(at++, RunPageRef(new RunPage(this, id, pairs[i + 1])));
  }
  return Rebuild();
}

int ImpositionJob::InsertBlankRunPages(int index, int n) {
  // Decided once: blanks that go before a page stand in a row before it.
  const int at = index < RunPageCount() ? std::max(index, 0) : RunPageCount();
  // Index 2 and n 3 put blanks at 2, 3 and 4, and the page that was at 2 ends at 5.
  for (int i = 0; i < n; ++i) Insert(at + i, RunPageRef(new RunPage(this, 0, 0)));
  return Rebuild();
}

int ImpositionJob::RemoveRunPages(const std::vector<int>& indices) {
  const std::vector<int> list = Normalized(indices);
  // Removing from the highest index down keeps lower indices pointing at the pages they named
  // before the call: {1, 1} normalizes to {1, 2}, so 2 is removed, then 1.
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (*it >= 0 && *it < RunPageCount()) Remove(*it);
  return Rebuild();
}

int ImpositionJob::RemoveLastRunPages(int n) {
  for (int i = 0; i < n && !runPages_.empty(); ++i) Remove(RunPageCount() - 1);
  return Rebuild();
}

int ImpositionJob::InsertRunPageRefs(const std::vector<RunPageRef>& runPages, const std::vector<int>& indices) {
  const std::vector<int> list = Normalized(indices);
  for (std::size_t i = 0; i < runPages.size() && i < list.size(); ++i) {
    // A null entry is skipped but still uses up its index.
    if (!runPages[i]) continue;
    runPages[i]->ResolveWorkPage();
    Insert(list[i], runPages[i]);
  }
  return Rebuild();
}

int ImpositionJob::MoveRunPages(const std::vector<int>& indices, int offset, bool towardStart) {
  const std::vector<int> list = Normalized(indices);
  const int count = RunPageCount();
  RunListChanged();
  auto swapWithNext = [this](int i) { std::swap(runPages_[i], runPages_[i + 1]); };
  // Ascending swaps toward the start and descending swaps toward the end let adjacent indices move
  // as a block: {2, 3} with offset 0 toward the start swaps 1 with 2, then 2 with 3, so the two
  // pages end at 1 and 2.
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
  return Rebuild();
}

int ImpositionJob::MoveRunPagesTo(const std::vector<int>& from, const std::vector<int>& to) {
  const std::vector<int> source = Normalized(from);
  const std::vector<int> target = Normalized(to);
  std::vector<RunPageRef> taken;
  // With from {0, 1} and to {3, 3}, the targets become {3, 4}: both pages are taken out, then go
  // in at 3 and 4 of the shortened list.
  for (std::size_t i = 0; i < source.size() && i < target.size(); ++i)
    if (source[i] >= 0 && source[i] < RunPageCount()) taken.push_back(runPages_[static_cast<std::size_t>(source[i])]);
  // Take out from the back so the indices before stay valid.
  for (std::size_t i = std::min(source.size(), target.size()); i-- > 0;)
    if (source[i] >= 0 && source[i] < RunPageCount()) runPages_.erase(runPages_.begin() + source[i]);
  RunListChanged();
  for (std::size_t i = 0; i < taken.size(); ++i) Insert(target[i], taken[i]);
  return Rebuild();
}

int ImpositionJob::SetBinding(int method, bool nestingOn, int nestingLimit, int partialPosition,
                               bool partialFromFirst) {
  template_->SetBinding(method, nestingOn, nestingLimit);
  template_->SetPartialSignatureHandling(partialPosition, partialFromFirst);
  return Rebuild();
}

int ImpositionJob::SetTemplate(const ImpositionTemplateRef& replacement) {
  // A null template or the job's own template only rebuilds.
  if (!replacement || replacement == template_) return Rebuild();
  // The old template stops calling back into this job before the new one is linked and its sheets
  // are recomputed for this job's trim and bleed.
  template_->SetJob(nullptr);
  template_ = replacement;
  template_->SetJob(&link_);
  RecomputeSheets();
  return Rebuild();
}

int ImpositionJob::SetDefaultParams(const RunPageParams& params) {
  defaults_ = params;
  if (defaults_.evenSameAsOdd) {
    defaults_.evenTrimLeft = defaults_.oddTrimLeft;
    defaults_.evenTrimBottom = defaults_.oddTrimBottom;
  }
  RecomputeSheets();
  return Rebuild();
}

std::optional<PageSize> ImpositionJob::FirstPageTrim() const {
  // Only trim mode 0 takes the trim from a page; the first held page index is cached until
  // RunListChanged.
  if (defaults_.trimMode != 0) return std::nullopt;
  if (!firstHeldKnown_) {
    firstHeld_ = 0;
    while (firstHeld_ < runPages_.size() && !runPages_[firstHeld_]->WorkPage()) ++firstHeld_;
    firstHeldKnown_ = true;
  }
  if (firstHeld_ >= runPages_.size()) return std::nullopt;
  const CDocWorkPage* work = runPages_[firstHeld_]->WorkPage();
  if (!work || !work->workPage || !work->workPage->hasTrimBox || work->trimBox.IsEmpty()) return std::nullopt;
  return PageSize{work->trimBox.Width(), work->trimBox.Height()};
}

// ---- job section ----

int ImpositionJob::Read(CKeywordReader& reader) {
  // Everything the job held is cleared before reading, so a read never mixes old and new run
  // pages.
  paramWarnings_.clear();
  tree_.clear();
  errors_.Clear();
  ClearRunList();
  template_->Reset();
  try {
    ReadSection(reader);
  } catch (const KeywordSyntaxError&) {
    // On a syntax error the partly read run list and template are dropped; the defaults keep what
    // was read, and the error goes on to the caller.
    ClearRunList();
    template_->Reset();
    RecomputeSheets();
    throw;
  }
  RecomputeSheets();
  return Rebuild();
}

void ImpositionJob::ReadSection(CKeywordReader& reader) {
  ExpectKeyword(reader, "BeginImpositionHeader");
  if (!defaults_.ReadLine(reader)) reader.Fail();
  ExpectKeyword(reader, "EndImpositionHeader");
  ExpectKeyword(reader, "BeginRunPageList");
  for (;;) {
    const std::string keyword = reader.ReadKeyword();
    if (strcasecmp(keyword.c_str(), "EndRunPageList") == 0) break;
    if (strcasecmp(keyword.c_str(), "RunPage") != 0) reader.Fail();
    // The keyword is put back so that ReadRunPage reads and checks it itself.
    reader.UngetToken();
    // A damaged entry fails the section at its line; a run page made so far
    // gives its work page back as it goes.
    runPages_.push_back(ReadRunPage(reader));
    RunListChanged();
  }
  template_->Read(reader);
}

RunPageRef ImpositionJob::ReadRunPage(CKeywordReader& reader) {
  ExpectKeyword(reader, "RunPage");
  ReadRecordVersion(reader);
  const int index = reader.ReadInt();
  const int page = reader.ReadInt();
  RunPageRef runPage;
  // A negative work-file index stands for a blank run page.
  if (index < 0) {
    runPage = RunPageRef(new RunPage(this, 0, 0));
  } else {
    if (!set_) reader.Fail();
    runPage = RunPageRef(new RunPage(this, set_->PlacedWorkFile(reader, index, page)->id, page));
  }
  if (reader.ReadInt() != 0) {
    RunPageParams params;
    const bool parsed = params.ReadLine(reader);
    // A faulty line is noted by its line number, yet the record as parsed is still given to the
    // run page.
    if (!parsed) paramWarnings_.push_back(reader.LineNumber());
    runPage->SetCustomParams(&params);
  }
  return runPage;
}

void ImpositionJob::Write(std::string& out, int indent) const {
  std::string section;
  WriteKeywordText(section, "BeginImpositionHeader", true);
  WriteKeywordText(section, defaults_.Line(), true);
  WriteKeywordText(section, "EndImpositionHeader", true);
  WriteKeywordText(section, "BeginRunPageList", true);
  for (const RunPageRef& page : runPages_) {
    // -1 and 0 are the blank form, kept when the set no longer has the page, so Read makes a blank
    // of it.
    long index = -1;
    int pageIndex = 0;
    if (set_ && !page->IsBlank() && set_->GetDocWorkPage(page->WorkFileId(), page->Page())) {
      const auto& files = set_->WorkFiles();
      for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i]->id == page->WorkFileId()) index = static_cast<long>(i);
      pageIndex = page->Page();
    }
    KeywordLine line;
    // The 1 after the keyword stands where ReadRecordVersion reads it on the way back.
    line.Text("RunPage 1 ").Int(index).Text(" ").Int(pageIndex).Text(page->CustomParams() ? " 1" : " 0");
    line.WriteTo(section);
    if (page->CustomParams()) WriteKeywordText(section, page->CustomParams()->Line(), true);
  }
  WriteKeywordText(section, "EndRunPageList", true);
  template_->Write(section);
  AppendIndented(out, section, indent);
}

void ImpositionJob::RecomputeSheets() {
  template_->RecomputeSheets();
  cellTrim_ = {template_->TrimWidth(), template_->TrimHeight()};
}

void ImpositionJob::FollowInputs() {
  // The comparison is exact, so any change of the effective trim recomputes the sheets.
  if (template_->TrimWidth() != cellTrim_.width || template_->TrimHeight() != cellTrim_.height) RecomputeSheets();
}

void RegisterImpositionEngine() {
  RegisterImpositionJobFactory(
      [](CPageLayoutSet& set) -> std::unique_ptr<ImpositionJobInterface> { return std::make_unique<ImpositionJob>(&set); });
}

}  // namespace tessel
