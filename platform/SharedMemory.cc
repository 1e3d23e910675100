/*
 * Both Create and Open check the name with ObjectPath, get a descriptor from shm_open, map the
 * whole object with MapWhole and close the descriptor at once, since the mapping stays valid
 * without it. The private constructor then takes over the mapping, and only Create sets the owner
 * flag, so only the host side ever removes the name. Every field access goes through CheckRange,
 * and the 32-bit ones also go through Field, which wraps the mapped bytes in an atomic_ref. A
 * moved-from object is left empty, so its destructor does nothing.
 */
#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace platform {
namespace {

// An atomic_ref on mapped memory only works between processes when it is lock-free; a lock-based
// fallback would use a lock that each process keeps for itself.
static_assert(std::atomic_ref<std::int32_t>::is_always_lock_free,
              "fields shared between processes need lock-free 32-bit atomics");

// The object's name in the form shm_open wants. Only a plain, short set of
// characters is accepted: the child takes the name from its command line.
std::string ObjectPath(std::string_view name) {
  // For example, "Block_1a2c" becomes "/Block_1a2c", while "a/b", an empty name or "." throws
  // before any call to shm_open.
  bool plain = !name.empty() && name.size() <= 200 && name != "." && name != ".." &&
               std::all_of(name.begin(), name.end(), [](char c) {
                 return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
               });
  if (!plain) throw std::invalid_argument("invalid shared memory name \"" + std::string(name) + "\"");
  return "/" + std::string(name);
}

[[noreturn]] void ThrowErrno(int err, const std::string& what) {
  throw std::system_error(err, std::generic_category(), what);
}

void* MapWhole(int fd, std::size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

SharedMemory SharedMemory::Create(std::string_view name, std::size_t size) {
  std::string path = ObjectPath(name);
  if (size == 0) throw std::invalid_argument("shared memory block \"" + std::string(name) + "\" of size 0");
  // O_EXCL makes this fail with EEXIST instead of reusing an object that already has this name;
  // mode 0600 leaves it to this user alone.
  int fd = ::shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) ThrowErrno(errno, "cannot create shared memory block \"" + std::string(name) + "\"");
  void* data = nullptr;
  int err = 0;
  // The new length is zero-filled by ftruncate, and errno is saved before close can change it.
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || !(data = MapWhole(fd, size))) err = errno;
  ::close(fd);
  // On failure the name is removed, so a half-made object does not block a later Create with
  // EEXIST.
  if (err) {
    ::shm_unlink(path.c_str());
    ThrowErrno(err, "cannot size or map shared memory block \"" + std::string(name) + "\"");
  }
  return SharedMemory(std::string(name), data, size, true);
}

SharedMemory SharedMemory::Open(std::string_view name, std::size_t minSize, std::size_t maxSize) {
  std::string path = ObjectPath(name);
  std::string label = "shared memory block \"" + std::string(name) + "\"";
  int fd = ::shm_open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) ThrowErrno(errno, "cannot open " + label);
  // The checks use fstat on the opened descriptor, so they judge the very object that gets mapped,
  // not a name that could be swapped in between.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    ThrowErrno(err, "cannot examine " + label);
  }
  std::string refusal;
  auto size = static_cast<std::size_t>(st.st_size);
  if (!S_ISREG(st.st_mode))
    refusal = label + " is not a memory object";
  else if (st.st_uid != ::geteuid())
    refusal = label + " belongs to another user";
  else if ((st.st_mode & 077) != 0)
    refusal = label + " is open to other users";
  else if (st.st_size <= 0 || size < minSize || size > maxSize)
    refusal = label + " has the wrong size: " + std::to_string(st.st_size) + " bytes, expected " +
              (minSize == maxSize ? std::to_string(minSize)
                                  : std::to_string(minSize) + " to " + std::to_string(maxSize));
  if (!refusal.empty()) {
    ::close(fd);
    throw std::runtime_error(refusal);
  }
  void* data = MapWhole(fd, size);
  // errno is read before close, and it is used only when the mapping failed.
  int err = errno;
  ::close(fd);
  if (!data) ThrowErrno(err, "cannot map " + label);
  return SharedMemory(std::string(name), data, size, false);
}

SharedMemory::SharedMemory(std::string name, void* data, std::size_t size, bool owner)
    : name_(std::move(name)), data_(data), size_(size), owner_(owner) {}

// The source loses its pointer, its size and its owner flag, so its destructor neither unmaps nor
// unlinks.
SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : name_(std::move(other.name_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      owner_(std::exchange(other.owner_, false)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    // The current mapping is let go, and unlinked when owned, before the other's is taken over.
    Release();
    name_ = std::move(other.name_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    owner_ = std::exchange(other.owner_, false);
  }
  return *this;
}

SharedMemory::~SharedMemory() { Release(); }

void SharedMemory::Release() noexcept {
  Unlink();
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

void SharedMemory::Unlink() noexcept {
  if (!owner_) return;
  // owner_ is cleared before the call, so a second Unlink or the later Release does nothing; the
  // path is rebuilt with the "/" that ObjectPath adds.
  owner_ = false;
  ::shm_unlink(("/" + name_).c_str());
}

void SharedMemory::CheckRange(std::size_t offset, std::size_t length) const {
  // Written as a subtraction so offset + length cannot overflow. For a 64-byte block, offset 62
  // with length 4 gives 4 > 2 and throws.
  if (offset > size_ || length > size_ - offset)
    throw std::out_of_range("field at " + std::to_string(offset) + " (" + std::to_string(length) +
                            " bytes) outside the shared block of " + std::to_string(size_) + " bytes");
}

std::atomic_ref<std::int32_t> SharedMemory::Field(std::size_t offset) const {
  CheckRange(offset, sizeof(std::int32_t));
  // mmap returns a page-aligned address, so an offset that is a multiple of 4 gives an aligned
  // int32.
  if (offset % alignof(std::int32_t) != 0)
    throw std::out_of_range("field at " + std::to_string(offset) + " is not aligned to 4 bytes");
  return std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(static_cast<char*>(data_) + offset));
}

std::int32_t SharedMemory::LoadInt32(std::size_t offset) const { return Field(offset).load(std::memory_order_acquire); }

void SharedMemory::StoreInt32(std::size_t offset, std::int32_t value) {
  Field(offset).store(value, std::memory_order_release);
}

bool SharedMemory::CompareExchangeInt32(std::size_t offset, std::int32_t expected, std::int32_t desired) {
  // expected is a copy, so the value seen on failure is dropped and the caller learns only true or
  // false.
  return Field(offset).compare_exchange_strong(expected, desired, std::memory_order_acq_rel);
}

bool SharedMemory::WriteString(std::size_t offset, std::size_t capacity, std::string_view text) {
  CheckRange(offset, capacity);
  // With capacity 8, "abcdefg" (7 bytes plus its terminator) fits, while "abcdefgh" is refused.
  if (text.size() >= capacity || text.find('\0') != std::string_view::npos) return false;
  char* field = static_cast<char*>(data_) + offset;
  std::memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
  return true;
}

std::string SharedMemory::ReadString(std::size_t offset, std::size_t capacity) const {
  CheckRange(offset, capacity);
  const char* field = static_cast<const char*>(data_) + offset;
  // strnlen stops at capacity, so a field without a terminator reads as exactly capacity bytes and
  // never runs past it.
  return std::string(field, strnlen(field, capacity));
}

}  // namespace platform
