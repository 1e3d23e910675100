// The terminal in key-at-a-time mode for console questions, and its
// restoration from the Ctrl+C handler when the program is ended mid-question.
#pragma once

namespace q5 {

// Puts standard input (a terminal) in non-canonical mode without echo for
// its lifetime. Signals stay on, so Ctrl+C still reaches its handler.
class RawTerminal {
public:
  RawTerminal();
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
};

// Async-signal-safe: puts back the terminal settings a RawTerminal changed.
void restore_terminal_from_signal();

}  // namespace q5
