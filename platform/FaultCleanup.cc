#include "platform/FaultCleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FAULT_CLEANUP_SANITIZED 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define FAULT_CLEANUP_SANITIZED 1
#endif
#ifdef FAULT_CLEANUP_SANITIZED
#include <sanitizer/common_interface_defs.h>

#include <cstddef>
#include <cstdint>

// Defined in a fuzz target only, whose libFuzzer keeps the failing input
// from the sanitizer's death callback, of which there is one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) __attribute__((weak));
#endif

namespace platform {

namespace {

constexpr int kSlots = 16;
constexpr std::size_t kPathBytes = 4096;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct Slot {
  std::atomic<bool> used{false};
  char path[kPathBytes] = {};
};
// All zero, so it starts in the zero-filled data: no start-up code writes
// (and so maps) its 64 KB.
constinit Slot slots[kSlots]{};
struct sigaction previous[sizeof kSignals / sizeof kSignals[0]];
bool installed = false;

void UnlinkListed() {
  for (Slot& s : slots)
    if (s.used.load(std::memory_order_acquire)) ::unlink(s.path);
}

void RemoveListed(int signal) {
  UnlinkListed();
  // The signal takes its previous course: returning re-runs the faulting
  // instruction (abort raises again) under the previous action.
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    if (kSignals[i] == signal) ::sigaction(signal, &previous[i], nullptr);
}

void Install() {
  installed = true;
  struct sigaction action = {};
  action.sa_handler = RemoveListed;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    ::sigaction(kSignals[i], &action, &previous[i]);
#ifdef FAULT_CLEANUP_SANITIZED
  // A sanitizer that finds a fault reports it and exits on its own, with no
  // signal this handler would see. In a fuzz target the callback stays
  // libFuzzer's: the input that failed matters more than a file in the
  // target's own scratch folder.
  if (!LLVMFuzzerTestOneInput) __sanitizer_set_death_callback(UnlinkListed);
#endif
}

}  // namespace

int ListForFaultRemoval(std::string_view path) {
  if (path.empty() || path.size() >= kPathBytes) return -1;
  if (!installed) Install();
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = slots[i];
    if (s.used.load(std::memory_order_relaxed)) continue;
    std::memcpy(s.path, path.data(), path.size());
    s.path[path.size()] = '\0';
    s.used.store(true, std::memory_order_release);
    return i;
  }
  return -1;
}

void UnlistForFaultRemoval(int slot) {
  if (slot >= 0 && slot < kSlots) slots[slot].used.store(false, std::memory_order_release);
}

}  // namespace platform
