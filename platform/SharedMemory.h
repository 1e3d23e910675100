// A block of memory shared between a host program and a child it starts,
// as a POSIX shared memory object.
//
// The host creates the object (exclusively, readable and writable by its own
// user only), sizes and maps it, and removes the name again when it lets go.
// The child opens the object by name, checks who made it and how large it is
// before mapping, so a block of the wrong size or a look-alike planted by
// someone else is refused instead of crashing on a short mapping later.
//
// Both sides share the block without locks: each 32-bit field has one writer
// and is read and written atomically through LoadInt32 / StoreInt32.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class SharedMemory {
public:
  // Host side: creates the object `name` (a bare name such as "Block_1a2c":
  // letters, digits, '_', '-', '.'; no slash) with O_EXCL and mode 0600, sizes
  // it to `size` bytes (zero-filled) and maps all of it. The name is removed
  // when this object is destroyed. Throws std::system_error (EEXIST when the
  // name is taken) or std::invalid_argument for a bad name or a zero size.
  static SharedMemory Create(std::string_view name, std::size_t size);

  // Child side: opens the existing object `name` and maps it whole, after
  // checking that it belongs to this user, that nobody else may open it and
  // that its size lies within [minSize, maxSize]. Throws std::system_error
  // (ENOENT: no such object) or std::runtime_error naming what was wrong.
  static SharedMemory Open(std::string_view name, std::size_t minSize, std::size_t maxSize);
  static SharedMemory Open(std::string_view name, std::size_t size) { return Open(name, size, size); }

  SharedMemory() = default;
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  ~SharedMemory();

  bool IsOpen() const { return data_ != nullptr; }
  // The bare name, as given to Create or Open.
  const std::string& Name() const { return name_; }
  std::size_t Size() const { return size_; }
  std::span<std::byte> Bytes() { return {static_cast<std::byte*>(data_), size_}; }
  std::span<const std::byte> Bytes() const { return {static_cast<const std::byte*>(data_), size_}; }

  // 32-bit fields at `offset` (a multiple of 4, inside the block), written
  // with release and read with acquire ordering: what the writer stored
  // before a field is visible to a reader that sees the field's new value.
  // A bad offset throws std::out_of_range.
  std::int32_t LoadInt32(std::size_t offset) const;
  void StoreInt32(std::size_t offset, std::int32_t value);
  // Replaces the field with `desired` only when it still holds `expected`
  // (a word both sides may write, such as one the reader resets after use).
  bool CompareExchangeInt32(std::size_t offset, std::int32_t expected, std::int32_t desired);

  // Zero-terminated text in a fixed field of `capacity` bytes at `offset`.
  // Writing refuses (returns false, field untouched) text that does not fit
  // with its terminator or that holds a zero byte: never a silent cut.
  // Reading stops at the first zero or at the field's end.
  bool WriteString(std::size_t offset, std::size_t capacity, std::string_view text);
  std::string ReadString(std::size_t offset, std::size_t capacity) const;

  // Host side: removes the name now (mappings stay valid); also done by the
  // destructor. Harmless when already removed or not the owner.
  void Unlink() noexcept;

private:
  SharedMemory(std::string name, void* data, std::size_t size, bool owner);
  std::atomic_ref<std::int32_t> Field(std::size_t offset) const;
  void CheckRange(std::size_t offset, std::size_t length) const;
  void Release() noexcept;

  std::string name_;
  void* data_ = nullptr;
  std::size_t size_ = 0;
  bool owner_ = false;
};

}  // namespace platform
