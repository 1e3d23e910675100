/*
 * Implements the template's members declared in the header. Signatures enter the list through
 * Adopt, which points them at this template, and leave through Leave, which clears that pointer
 * only if it still points here. Trim size and bleed are read through the job link when there is
 * one. Setters that change geometry first check their values, then recompute the sheets' cells,
 * and only then rebuild the job, so the build sees the new cells. Selection is held as ids and
 * resolved to objects on each call.
 */
#include "tessel/imposition/ImpositionTemplate.h"

#include <cmath>

#include "tessel/imposition/TemplateView.h"
#include "tessel/model/FontMetrics.h"

namespace tessel {

ImpositionTemplate::ImpositionTemplate(ImpositionJobLink* job) : job_(job) {
  MeasureTemplateLabelHeights(ProgramFontMetrics());
}

// Clear runs here so that a signature kept alive elsewhere, such as by an undo step, does not
// point back at a destroyed template.
ImpositionTemplate::~ImpositionTemplate() { Clear(); }

void ImpositionTemplate::Reset() {
  Clear();
  trimWidth_ = kDefaultTrimWidth;
  trimHeight_ = kDefaultTrimHeight;
  headPosition_ = 0;
  partialPosition_ = 0;
  partialFromFirst_ = false;
  bindingMethod_ = kPerfectBound;
  nesting_ = false;
  nestingLimit_ = 2;
  nextSignatureIndex_ = 1;
  currentSignatureId_ = 0;
  currentSheetId_ = 0;
}

void ImpositionTemplate::Clear() {
  customTree_.clear();
  std::vector<SignatureRef> gone;
  // The member list is emptied before any signature is released. The last references then go only
  // when `gone` is destroyed, after every back-pointer has been cleared.
  gone.swap(signatures_);
  for (const auto& signature : gone) Leave(*signature);
}

void ImpositionTemplate::RebuildJob() {
  if (job_) job_->Rebuild();
}

// A signature in the list belongs to this template; one that leaves it must
// not keep pointing here, since an undo step may keep it alive longer.
void ImpositionTemplate::Adopt(Signature& signature) { signature.template_ = this; }

void ImpositionTemplate::Leave(Signature& signature) {
  if (signature.template_ == this) signature.template_ = nullptr;
}

// ---- trim and head ----

double ImpositionTemplate::EffectiveTrim(double stored, double PageSize::*dimension) const {
  if (!job_) return stored;
  const std::optional<PageSize> page = job_->FirstPageTrim();
  if (!page) return stored;
  // Example: stored width 210 and a first-page trim box 210.2 wide gives |0.2| ≤ 0.353, so 210.2
  // is used. A box 215 wide leaves 210.
  const double own = (*page).*dimension;
  // A NaN box fails the comparison and leaves the template's value.
  return std::fabs(own - stored) <= kTrimTolerance ? own : stored;
}

double ImpositionTemplate::TrimWidth() const { return EffectiveTrim(trimWidth_, &PageSize::width); }
double ImpositionTemplate::TrimHeight() const { return EffectiveTrim(trimHeight_, &PageSize::height); }

double ImpositionTemplate::Bleed() const {
  const double bleed = job_ ? job_->DefaultBleed() : 0.0;
  // A NaN or -3 bleed from the job becomes 0, as does any job bleed of exactly 0.
  return std::isfinite(bleed) && bleed > 0 ? bleed : 0.0;
}

void ImpositionTemplate::SetStoredTrimAndHead(double width, double height, int head) {
  // All three checks run before any assignment, so a refused value leaves every field as it was.
  CheckPositive("trim width", width);
  CheckPositive("trim height", height);
  CheckRange("head position", head, 0, 3);
  trimWidth_ = width;
  trimHeight_ = height;
  headPosition_ = head;
}

void ImpositionTemplate::SetTrimWidth(double width) {
  CheckPositive("trim width", width);
  trimWidth_ = width;
  RecomputeSheets();
  RebuildJob();
}

void ImpositionTemplate::SetTrimHeight(double height) {
  CheckPositive("trim height", height);
  trimHeight_ = height;
  RecomputeSheets();
  RebuildJob();
}

void ImpositionTemplate::SetHeadPosition(int head) {
  CheckRange("head position", head, 0, 3);
  // Adding 4 keeps the difference non-negative. Going from head 3 to head 1 gives (1 - 3 + 4) % 4
  // = 2 quarter turns. The raw sums are passed to SetRotation unreduced.
  const int d = (head - headPosition_ + 4) % 4;
  if (d != 0) {
    for (const auto& signature : signatures_) {
      for (int s = 0; s < signature->SheetCount(); ++s) {
        TemplateSheet& sheet = signature->Sheet(s);
        for (int i = 0; i < sheet.CellCount(); ++i) {
          PageCell& cell = sheet.Cell(i);
          cell.SetRotation(kFront, cell.Rotation(kFront) + d);
          cell.SetRotation(kBack, cell.Rotation(kBack) - d);
        }
      }
    }
  }
  // Stored and rebuilt even when d is 0.
  headPosition_ = head;
  RebuildJob();
}

// ---- binding ----

void ImpositionTemplate::SetPartialSignatureHandling(int position, bool fromFirst) {
  // Takes both values unchecked and does not rebuild.
  partialPosition_ = position;
  partialFromFirst_ = fromFirst;
}

void ImpositionTemplate::SetBinding(int method, bool nesting, int nestingLimit) {
  CheckRange("binding method", method, kPerfectBound, kCustomBinding);
  CheckRange("nesting limit", nestingLimit, 1, INT32_MAX);
  bindingMethod_ = method;
  nesting_ = nesting;
  nestingLimit_ = nestingLimit;
}

// ---- signatures ----

void ImpositionTemplate::InsertSignature(const SignatureRef& signature, int index) {
  // Both refusals come before Adopt, so a refused signature keeps its old template pointer.
  if (!signature) throw std::invalid_argument("a template cannot take a missing signature");
  if (IndexOfSignature(signature->Id()) >= 0)
    throw ImpositionValueError("signature id", std::to_string(signature->Id()), "the template already lists it");
  Adopt(*signature);
  // An index equal to the count also appends.
  if (index < 0 || index >= SignatureCount())
    signatures_.push_back(signature);
  else
    signatures_.insert(signatures_.begin() + index, signature);
  RebuildJob();
}

void ImpositionTemplate::ReplaceSignature(const SignatureRef& signature) {
  if (!signature) return;
  const int index = IndexOfSignature(signature->Id());
  if (index < 0) return;
  // `old` holds a reference so the replaced signature stays alive until Leave has run on it.
  SignatureRef old = signatures_[std::size_t(index)];
  Adopt(*signature);
  signatures_[std::size_t(index)] = signature;
  // When the same object is passed in, Leave would clear the pointer Adopt just set, so it is
  // skipped.
  if (old != signature) Leave(*old);
  if (signature->Id() == currentSignatureId_ && currentSheetId_ != 0 && !signature->FindSheet(currentSheetId_))
    currentSheetId_ = 0;
  RebuildJob();
}

void ImpositionTemplate::DeleteSignature(int id) {
  const int index = IndexOfSignature(id);
  if (index < 0) return;
  // The reference taken before erase keeps the signature alive for Leave.
  SignatureRef old = signatures_[std::size_t(index)];
  signatures_.erase(signatures_.begin() + index);
  Leave(*old);
  if (id == currentSignatureId_) {
    currentSignatureId_ = 0;
    currentSheetId_ = 0;
  }
  RebuildJob();
}

SignatureRef ImpositionTemplate::FindSignature(int id) const {
  const int index = IndexOfSignature(id);
  return index < 0 ? SignatureRef() : signatures_[std::size_t(index)];
}

int ImpositionTemplate::IndexOfSignature(int id) const {
  for (std::size_t i = 0; i < signatures_.size(); ++i)
    if (signatures_[i]->Id() == id) return static_cast<int>(i);
  return -1;
}

SignatureRef ImpositionTemplate::GetCurrentSignature() const {
  // With no explicit selection, a template that has exactly one signature treats it as current.
  if (currentSignatureId_ == 0) return signatures_.size() == 1 ? signatures_.front() : SignatureRef();
  return FindSignature(currentSignatureId_);
}

TemplateSheet* ImpositionTemplate::GetCurrentSheet() const {
  if (currentSheetId_ == 0) return nullptr;
  const SignatureRef signature = GetCurrentSignature();
  return signature ? signature->FindSheet(currentSheetId_) : nullptr;
}

int ImpositionTemplate::GetCurrentSheetIndex() const {
  const TemplateSheet* sheet = GetCurrentSheet();
  // Returns 0 both when nothing is selected and when the first sheet is selected.
  return sheet ? sheet->GetSignature()->IndexOfSheet(sheet->Id()) : 0;
}

SignatureRef ImpositionTemplate::LargestSignature() const {
  SignatureRef best;
  for (const auto& signature : signatures_)
    if (!best || signature->PageCount() > best->PageCount()) best = signature;
  return best;
}

SignatureRef ImpositionTemplate::SmallestSignatureFor(int n) const {
  SignatureRef best;
  for (const auto& signature : signatures_) {
    const int pages = signature->PageCount();
    // Example: signatures of 4, 8 and 16 pages with n = 6 give the 8-page one. With n = 20 none
    // qualifies and an empty ref is returned.
    if (pages >= n && (!best || pages < best->PageCount())) best = signature;
  }
  return best;
}

void ImpositionTemplate::RecomputeSheets() {
  for (const auto& signature : signatures_)
    for (int s = 0; s < signature->SheetCount(); ++s) signature->Sheet(s).ComputeCells();
}

}  // namespace tessel
