/*
 * A RawTerminal saves the settings it finds, then turns off line buffering and echo. Whichever of
 * its destructor and the signal path runs first puts them back; the atomic flag stops the other
 * from restoring again.
 */
#include "q5/core/host/Terminal.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>

namespace q5 {

namespace {
termios saved_settings;
std::atomic<bool> raw_active{false};
}  // namespace

RawTerminal::RawTerminal() {
  termios settings;
  // When standard input is not a terminal, the flag stays false, so neither restore path acts.
  if (::tcgetattr(STDIN_FILENO, &settings) != 0) return;
  saved_settings = settings;
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  raw_active.store(true);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

RawTerminal::~RawTerminal() {
  if (raw_active.exchange(false)) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
}

void restore_terminal_from_signal() {
  if (raw_active.exchange(false)) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
}

}  // namespace q5
