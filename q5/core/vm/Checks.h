// Internal checks of the interpreter.
//
// Q5_CHECK is for consistency conditions whose failure means the
// interpreter's own state is broken: it prints
//   Assertion failure: '<condition>' on line <n> in file '<file>'
// flushes every stream and ends the run with status 10. Unlike assert() it
// stays on in release builds. Q5_WARN_UNLESS is for conditions the run can
// survive: it prints "{{{{ Warning: ! (<condition>) in <file>.<n> }}}}" and
// carries on.
#pragma once

#include <cstddef>
#include <string_view>

namespace q5 {

[[noreturn]] void assert_failure(const char* text, const char* file, unsigned line);
void warn_failed(const char* text, const char* file, unsigned line);

// Debugging dumps (never used in normal runs): lines of up to 16 bytes as
// " %02X", the label "%-10.10s:" on the first line only. hex_dump writes
// through out_printf, hex_dump_stdout straight to standard output.
void hex_dump(const char* label, const void* data, std::size_t n);
void hex_dump_stdout(const char* label, const void* data, std::size_t n);
// One line "%-10.10s: <hex> |<chars>|" of up to 16 bytes on standard output:
// hex as "%02X ", characters below 32 and byte 255 as '.', missing bytes as
// three blanks.
void hex_dump_line(const char* label, const void* data, std::size_t n);

}  // namespace q5

#define Q5_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::q5::assert_failure(#condition, __FILE_NAME__, __LINE__))

#define Q5_WARN_UNLESS(condition) \
  ((condition) ? static_cast<void>(0) : ::q5::warn_failed(#condition, __FILE_NAME__, __LINE__))
