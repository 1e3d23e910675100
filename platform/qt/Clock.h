// Milliseconds for the user interface's timing rules (double clicks, drag
// delays), from an injectable clock: the program reads a steady clock,
// tests set the time by hand.
#pragma once

#include <cstdint>

namespace platform {

class Clock {
public:
  virtual ~Clock() = default;
  // Milliseconds since some fixed point; never goes back.
  virtual std::int64_t NowMs() const = 0;
};

class SteadyClock final : public Clock {
public:
  std::int64_t NowMs() const override;
};

class ManualClock final : public Clock {
public:
  std::int64_t NowMs() const override { return now_; }
  void Set(std::int64_t ms) { now_ = ms; }
  void Advance(std::int64_t ms) { now_ += ms; }

private:
  std::int64_t now_ = 0;
};

// The installed clock, else a SteadyClock. Install null to go back; the
// caller keeps the installed clock alive.
const Clock& ProgramClock();
void InstallClock(const Clock* clock);

}  // namespace platform
