/*
 * Signature methods: cloning with its sheets, looking sheets up by index and id, adding and
 * deleting sheets, and counting cells and distinct pages. Adding or deleting a sheet clears the
 * cached page count, so PageCount recounts on its next call.
 */
#include "tessel/imposition/Signature.h"

#include <algorithm>

#include "tessel/imposition/ImpositionValues.h"

namespace tessel {

// A clone passes its own id here, so only a new signature draws a fresh one.
Signature::Signature(ImpositionTemplate* tpl, int id) : id_(id != 0 ? id : NextSignatureId()), template_(tpl) {}

Signature::~Signature() = default;

common::Ref<Signature> Signature::Clone(ImpositionTemplate* tpl) const {
  common::Ref<Signature> copy(new Signature(tpl, id_));
  copy->name_ = name_;
  copy->pageCount_ = pageCount_;
  copy->viewBox_ = viewBox_;
  copy->firstSequence_ = firstSequence_;
  copy->lastSequence_ = lastSequence_;
  copy->sheets_.reserve(sheets_.size());
  // Each cloned sheet is given the copy, not this signature.
  for (const auto& sheet : sheets_) copy->sheets_.push_back(sheet->Clone(copy.get(), false, false));
  return copy;
}

TemplateSheet& Signature::Sheet(int index) const {
  if (index < 0 || index >= SheetCount())
    throw std::out_of_range("sheet " + std::to_string(index) + " is not in a signature of " +
                            std::to_string(SheetCount()) + " sheets");
  return *sheets_[std::size_t(index)];
}

TemplateSheet* Signature::FindSheet(int id) const {
  const int index = IndexOfSheet(id);
  return index < 0 ? nullptr : sheets_[std::size_t(index)].get();
}

int Signature::IndexOfSheet(int id) const {
  // A linear search; with duplicate ids the first match wins.
  for (std::size_t i = 0; i < sheets_.size(); ++i)
    if (sheets_[i]->Id() == id) return static_cast<int>(i);
  return -1;
}

void Signature::AddSheet(std::unique_ptr<TemplateSheet> sheet) {
  if (!sheet) throw std::invalid_argument("a signature cannot take a missing sheet");
  sheet->signature_ = this;
  sheets_.push_back(std::move(sheet));
  InvalidatePageCount();
}

void Signature::DeleteSheet(int index) {
  // Throws before the cache is cleared or the list is touched; erasing destroys the sheet.
  Sheet(index);  // checks the index
  InvalidatePageCount();
  sheets_.erase(sheets_.begin() + index);
}

std::int64_t Signature::CellCount() const {
  std::int64_t count = 0;
  for (const auto& sheet : sheets_) {
    // Computed in 64 bits so that a large grid's product cannot overflow int. Example: a 2 x 4
    // Single Sided sheet and a 2 x 4 two-sided one give 8 + 16 = 24.
    const std::int64_t cells = std::int64_t(sheet->Rows()) * sheet->Columns();
    count += sheet->WorkStyle() == kSingleSided ? cells : 2 * cells;
  }
  return count;
}

int Signature::PageCount() const {
  if (pageCount_ >= 0) return pageCount_;
  std::vector<int> numbers;
  numbers.reserve(static_cast<std::size_t>(CellCount()));
  for (const auto& sheet : sheets_) {
    const bool twoSided = sheet->WorkStyle() != kSingleSided;
    for (int i = 0; i < sheet->CellCount(); ++i) {
      numbers.push_back(sheet->Cell(i).PageNumber(kFront));
      if (twoSided) numbers.push_back(sheet->Cell(i).PageNumber(kBack));
    }
  }
  // Sorting and then unique counts each page number once. Example: cells numbered 1, 2, 2, 3 give
  // 3.
  std::sort(numbers.begin(), numbers.end());
  pageCount_ = static_cast<int>(std::unique(numbers.begin(), numbers.end()) - numbers.begin());
  return pageCount_;
}

void Signature::ApplyDimensions(bool recompute) {
  // All sheets are checked before the first one changes.
  for (const auto& sheet : sheets_) {
    CheckWorkStyle(sheet->PendingWorkStyle());
    CheckGrid(sheet->PendingRows(), sheet->PendingColumns());
  }
  for (const auto& sheet : sheets_) sheet->ApplyDimensions(recompute);
}

}  // namespace tessel
