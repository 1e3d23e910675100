/*
 * Grows and frees the raw block behind CGuardedArray, with a guard word written just past the last
 * element's bytes.
 */
#include "pdfio/GuardedArray.h"

#include <cstdlib>
#include <cstring>

#include "common/Checked.h"
#include "pdfio/Error.h"

void CGuardedArray::Reserve(std::size_t n) {
  // Only grows: with capacity 8, n 8 grows to max(16, 9) = 16 elements; from an empty array, n 0
  // gives one.
  if (n < capacity_) return;
  std::size_t twice = 0, wanted = 0, bytes = 0, total = 0;
  if (!common::CheckedMul<std::size_t>(capacity_, 2, twice) || !common::CheckedAdd<std::size_t>(n, 1, wanted))
    PDFIO::ThrowLimitError();
  std::size_t newCapacity = twice > wanted ? twice : wanted;
  if (!common::CheckedMul(newCapacity, elementSize_, bytes) ||
      !common::CheckedAdd<std::size_t>(bytes, sizeof(kGuardWord), total))
    PDFIO::ThrowLimitError();
  auto* block = static_cast<std::uint8_t*>(std::malloc(total));
  if (!block) PDFIO::ThrowLimitError();
  std::size_t oldBytes = capacity_ * elementSize_;
  if (oldBytes) std::memcpy(block, block_, oldBytes);
  std::memset(block + oldBytes, 0, bytes - oldBytes);
  // Placed after the whole capacity, so each growth writes it again at the new end.
  std::memcpy(block + bytes, &kGuardWord, sizeof(kGuardWord));
  std::free(block_);
  block_ = block;
  capacity_ = newCapacity;
}

void CGuardedArray::Free() {
  std::free(block_);
  block_ = nullptr;
  capacity_ = 0;
  count = 0;
}
