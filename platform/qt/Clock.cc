/*
 * Returns the installed test clock when one is set, else a SteadyClock that reads
 * std::chrono::steady_clock in milliseconds.
 */
#include "platform/qt/Clock.h"

#include <chrono>

namespace platform {
namespace {

const Clock* installed_clock = nullptr;

}  // namespace

std::int64_t SteadyClock::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const Clock& ProgramClock() {
  static const SteadyClock steady;
  return installed_clock ? *installed_clock : steady;
}

void InstallClock(const Clock* clock) { installed_clock = clock; }

}  // namespace platform
