#include "q5/core/host/ConsoleMessages.h"

#include <cstdarg>
#include <utility>

#include "q5/core/host/Console.h"

namespace q5 {

namespace {

// The keys met so far in each scope, by CONSOLE_SCOPE.
std::unordered_set<std::string> console_keys_met[static_cast<int>(CONSOLE_SCOPE::page) + 1];

std::unordered_set<std::string>& console_keys_of(CONSOLE_SCOPE scope) {
  return console_keys_met[static_cast<int>(scope)];
}

// Each frame's text, once: what opens the line and what closes it.
struct MESSAGE_FRAME {
  std::string_view open, close;
};
constexpr MESSAGE_FRAME kWarningFrame{"%%{{{{ Warning: ", " }}}}\n"};
constexpr MESSAGE_FRAME kErrorFrame{"%{{{{ Error: ", " }}}}\n"};
constexpr MESSAGE_FRAME kPlainErrorFrame{"Error: ", "\n"};
constexpr MESSAGE_FRAME kCheckWarningFrame{"{{{{ Warning: ", " }}}}\n"};
constexpr MESSAGE_FRAME kPreviewErrorFrame{"%%[ Preview error: ", " ]%%\n"};

// One message goes out in one write, as the single printf it replaces did:
// a host receives it in the same records.
void say_in_frame(const MESSAGE_FRAME& frame, const char* format, va_list args) {
  std::string line(frame.open);
  line += vformat_text(format, args);
  line += frame.close;
  out_write(line.data(), line.size());
}

}  // namespace

// The variadic front of each kind: its frame round the formatted text.
#define Q5_FRAMED_MESSAGE(name, frame)  \
  void name(const char* format, ...) { \
    va_list args;                      \
    va_start(args, format);            \
    say_in_frame(frame, format, args); \
    va_end(args);                      \
  }

Q5_FRAMED_MESSAGE(console_warning, kWarningFrame)
Q5_FRAMED_MESSAGE(console_error, kErrorFrame)
Q5_FRAMED_MESSAGE(console_plain_error, kPlainErrorFrame)
Q5_FRAMED_MESSAGE(console_check_warning, kCheckWarningFrame)
Q5_FRAMED_MESSAGE(console_preview_error, kPreviewErrorFrame)

#undef Q5_FRAMED_MESSAGE

bool console_first_time(CONSOLE_SCOPE scope, std::string_view key) {
  return console_keys_of(scope).emplace(key).second;
}

void console_warning_once(CONSOLE_SCOPE scope, std::string_view key, const char* format, ...) {
  if (!console_first_time(scope, key)) return;
  va_list args;
  va_start(args, format);
  say_in_frame(kWarningFrame, format, args);
  va_end(args);
}

void console_scope_begins(CONSOLE_SCOPE scope) { console_keys_of(scope).clear(); }

CONSOLE_FILE_SCOPE::CONSOLE_FILE_SCOPE() : outer_(std::exchange(console_keys_of(CONSOLE_SCOPE::file), {})) {}

CONSOLE_FILE_SCOPE::~CONSOLE_FILE_SCOPE() { console_keys_of(CONSOLE_SCOPE::file) = std::move(outer_); }

}  // namespace q5
