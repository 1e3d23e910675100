// What the program tells the user without words: the wait cursor while a
// long step runs, and the warning beep. Tests install a beep of their own
// to count beeps (the offscreen platform has no sound).
#pragma once

#include <functional>

namespace platform {

// The wait cursor for the lifetime of the object; nests.
class WaitCursor {
public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The window system's beep, or the installed stand-in (empty: the real one).
void Beep();
void InstallBeep(std::function<void()> beep);

}  // namespace platform
