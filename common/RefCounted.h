// The one intrusive reference-counting base of both programs, and its smart
// pointer. Counted objects start at zero; the first Ref takes ownership.
//
// Counting is not atomic: the programs touch counted objects from one thread
// only (the user-interface thread, or the interpreter's main thread).
#pragma once

#include <cstddef>
#include <utility>

namespace common {

class RefCounted {
public:
  void AddRef() const noexcept { ++nrefs; }
  void Release() const noexcept {
    if (--nrefs == 0) delete this;
  }
  long RefCount() const noexcept { return nrefs; }

protected:
  RefCounted() = default;
  // A copy is a new object with its own owners.
  RefCounted(const RefCounted&) noexcept {}
  RefCounted& operator=(const RefCounted&) noexcept { return *this; }
  virtual ~RefCounted() = default;

private:
  mutable long nrefs = 0;
};

template <class T>
class Ref {
public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  Ref(T* p) noexcept : ptr_(p) {
    if (ptr_) ptr_->AddRef();
  }
  Ref(const Ref& other) noexcept : Ref(other.ptr_) {}
  Ref(Ref&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  template <class U>
  Ref(const Ref<U>& other) noexcept : Ref(other.get()) {}
  ~Ref() {
    if (ptr_) ptr_->Release();
  }

  Ref& operator=(Ref other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }

  T* get() const noexcept { return ptr_; }
  T& operator*() const noexcept { return *ptr_; }
  T* operator->() const noexcept { return ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }
  void reset() noexcept { Ref().swap(*this); }
  void swap(Ref& other) noexcept { std::swap(ptr_, other.ptr_); }

  friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.ptr_ == b.ptr_; }
  friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.ptr_ == nullptr; }

private:
  T* ptr_ = nullptr;
};

template <class T, class... Args>
Ref<T> MakeRef(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace common
