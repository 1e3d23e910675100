// Files a fault must not leave behind. A writer lists its temporary file
// while it writes it; should the process die of a fault signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) the listed files are removed before the
// signal takes its previous course (a sanitizer's report, a core dump), so
// no half-written file stays in the output folder. In a sanitizer build the
// files also go when the sanitizer ends the process after its report,
// except in a fuzz target, where libFuzzer keeps the input instead.
//
// The handler is installed with the first listing. Listing and unlisting
// are for one thread; the handler itself only reads fixed buffers and calls
// unlink, which is async-signal-safe.
#pragma once

#include <string_view>

namespace platform {

// Lists a path (a slot in a small fixed table); -1 when the path is too
// long or the table full, in which case the file is simply not covered.
int ListForFaultRemoval(std::string_view path);
// Drops a listed path (a slot from ListForFaultRemoval; -1 is ignored).
void UnlistForFaultRemoval(int slot);

// A listing for as long as the object lives, or until Release.
class FaultRemoval {
public:
  FaultRemoval() = default;
  explicit FaultRemoval(std::string_view path) : slot_(ListForFaultRemoval(path)) {}
  ~FaultRemoval() { Release(); }
  FaultRemoval(FaultRemoval&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  FaultRemoval& operator=(FaultRemoval&& other) noexcept {
    if (this != &other) {
      Release();
      slot_ = other.slot_;
      other.slot_ = -1;
    }
    return *this;
  }
  void Release() {
    UnlistForFaultRemoval(slot_);
    slot_ = -1;
  }

private:
  int slot_ = -1;
};

}  // namespace platform
