// CGuardedArray: a growable raw array of fixed-size elements, used for the
// operand stack, the lexer's string buffer, memory streams and the sheet
// writer. The element count is kept by the user. Elements are moved bytewise
// when the block grows, so only trivially relocatable types may live in it.
#pragma once

#include <cstddef>
#include <cstdint>

class CGuardedArray {
public:
  explicit CGuardedArray(std::size_t elementSize = 1) : elementSize_(elementSize) {}
  CGuardedArray(const CGuardedArray&) = delete;
  CGuardedArray& operator=(const CGuardedArray&) = delete;
  ~CGuardedArray() { Free(); }

  // Ensures room for index n: when n is at least the capacity, the block
  // grows to max(2 x capacity, n + 1) elements; new elements are zero bytes.
  // Raises PDFIO_ERR_LIMIT when the size cannot be represented.
  void Reserve(std::size_t n);
  void Free();

  void* Data() const { return block_; }
  std::uint8_t* Bytes() const { return static_cast<std::uint8_t*>(block_); }
  std::size_t Capacity() const { return capacity_; }
  std::size_t ElementSize() const { return elementSize_; }

  std::size_t count = 0;  // kept by the user

  static constexpr std::uint32_t kGuardWord = 0x12345678;

private:
  void* block_ = nullptr;
  std::size_t elementSize_;
  std::size_t capacity_ = 0;
};
