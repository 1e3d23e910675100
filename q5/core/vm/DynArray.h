// Growable C arrays.
//
// DYNARRAY keeps its elements in one heap block with a guard word right
// after them, so that a write past the end is noticed at the next growth or
// release. The operand stack and several buffers are built on it.
// SMALLARRAY holds up to four doubles in place and goes to the heap beyond.
#pragma once

#include <cstddef>
#include <cstdint>

namespace q5 {

class DYNARRAY {
public:
  static constexpr std::uint32_t GUARD = 0x12345678;
  static constexpr unsigned MAX_INDEX = 0x0FFFFFFF;

  explicit DYNARRAY(std::size_t element_size) : elsize_(element_size) {}
  ~DYNARRAY() { free(); }
  DYNARRAY(const DYNARRAY&) = delete;
  DYNARRAY& operator=(const DYNARRAY&) = delete;

  // Makes index valid: nothing when it is below the capacity; else the
  // capacity becomes max(2 x capacity, index + 1) and the new elements are
  // zero. An index above MAX_INDEX ends the run with status 255.
  void grow(unsigned index);
  void free();

  void* data() const { return data_; }
  template <class T>
  T* as() const {
    return static_cast<T*>(data_);
  }
  std::size_t capacity() const { return capacity_; }
  std::size_t element_size() const { return elsize_; }
  // Whether the guard word after the elements is intact.
  bool guard_intact() const;

private:
  void* data_ = nullptr;
  std::size_t elsize_;
  std::size_t capacity_ = 0;
};

class SMALLARRAY {
public:
  static constexpr std::size_t INLINE = 4;

  SMALLARRAY() = default;
  ~SMALLARRAY() { release(); }
  SMALLARRAY(const SMALLARRAY&) = delete;
  SMALLARRAY& operator=(const SMALLARRAY&) = delete;

  // Room for n doubles; the contents are not kept.
  double* reserve(std::size_t n);
  void release();
  double* data() { return heap_ ? heap_ : local_; }
  double& operator[](std::size_t i) { return data()[i]; }
  std::size_t size() const { return used_; }

private:
  double local_[INLINE] = {};
  double* heap_ = nullptr;
  std::size_t used_ = 0;
};

}  // namespace q5
