/*
 * Implements the growable heap array, whose block holds the elements followed by a guard word that
 * is checked when the block is replaced or freed. Also implements the small double array, which
 * moves from inline storage to a zeroed heap block.
 */
#include "q5/core/vm/DynArray.h"

#include <cstring>

#include "q5/core/host/Console.h"
#include "q5/core/host/Exit.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {
std::uint32_t read_guard(const void* data, std::size_t bytes) {
  std::uint32_t g;
  // The guard sits right after the elements, which need not be 4-byte aligned, so it is copied
  // rather than dereferenced.
  std::memcpy(&g, static_cast<const char*>(data) + bytes, sizeof g);
  return g;
}
void write_guard(void* data, std::size_t bytes) {
  std::uint32_t g = DYNARRAY::GUARD;
  std::memcpy(static_cast<char*>(data) + bytes, &g, sizeof g);
}
}  // namespace

bool DYNARRAY::guard_intact() const { return !data_ || read_guard(data_, elsize_ * capacity_) == GUARD; }

void DYNARRAY::grow(unsigned index) {
  if (index < capacity_) return;
  if (index > MAX_INDEX) {
    err_printf("Bogus index: %d, maxidx: %d, es: %d\n", static_cast<int>(index), static_cast<int>(capacity_),
               static_cast<int>(elsize_));
    exit_with_status(kExitAbort);
  }
  // For example, with capacity 8, index 9 gives 16 and index 20 gives 21.
  std::size_t new_capacity = capacity_ * 2 > index + std::size_t(1) ? capacity_ * 2 : index + std::size_t(1);
  std::size_t old_bytes = elsize_ * capacity_;
  std::size_t new_bytes = elsize_ * new_capacity;
  void* block = c_heap_alloc(new_bytes + sizeof(std::uint32_t));
  // Only the new tail is zeroed; the old elements are copied over it below.
  std::memset(static_cast<char*>(block) + old_bytes, 0, new_bytes - old_bytes);
  write_guard(block, new_bytes);
  if (data_) {
    std::memcpy(block, data_, old_bytes);
    // A broken guard is only reported, and the run goes on.
    if (read_guard(data_, old_bytes) != GUARD)
      err_printf("DYNARRAY: overwrite es: %X, os: %X, ns: %X\n", static_cast<unsigned>(elsize_),
                 static_cast<unsigned>(old_bytes), static_cast<unsigned>(new_bytes));
    c_heap_free(data_);
  }
  data_ = block;
  capacity_ = new_capacity;
}

void DYNARRAY::free() {
  if (!data_) return;
  std::size_t bytes = elsize_ * capacity_;
  if (read_guard(data_, bytes) != GUARD)
    err_printf("DYNARRAY: overwrite es: %X, os: %X\n", static_cast<unsigned>(elsize_), static_cast<unsigned>(bytes));
  c_heap_free(data_);
  data_ = nullptr;
  capacity_ = 0;
}

double* SMALLARRAY::reserve(std::size_t n) {
  // used_ holds the last requested count, not the block size: after reserve(10) and reserve(6), a
  // call to reserve(8) allocates a new block.
  if (n > INLINE && (heap_ == nullptr || n > used_)) {
    release();
    heap_ = static_cast<double*>(c_heap_alloc_zeroed(n * sizeof(double)));
  }
  used_ = n;
  return data();
}

void SMALLARRAY::release() {
  if (heap_) c_heap_free(heap_);
  heap_ = nullptr;
  used_ = 0;
}

}  // namespace q5
