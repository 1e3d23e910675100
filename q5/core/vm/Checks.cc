/*
 * Reports failed internal checks and prints debugging byte dumps. assert_failure prints the
 * condition with its line and file, flushes the console and every C stream, then ends the run with
 * the check-failure status; warn_failed only reports through the console warning and returns.
 * hex_dump and hex_dump_stdout build the same text with hex_lines and differ only in where it
 * goes.
 */
#include "q5/core/vm/Checks.h"

#include <cstdio>
#include <string>

#include "q5/core/host/Console.h"
#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/host/Exit.h"

namespace q5 {

void assert_failure(const char* text, const char* file, unsigned line) {
  out_printf("Assertion failure: '%s' on line %u in file '%s'\n", text, line, file);
  flush_console();
  std::fflush(nullptr);
  exit_with_status(kExitCheckFailed);
}

void warn_failed(const char* text, const char* file, unsigned line) {
  console_check_warning("! (%s) in %s.%u", text, file, line);
}

namespace {

std::string hex_lines(const char* label, const void* data, std::size_t n) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  char head[32];
  std::snprintf(head, sizeof head, "%-10.10s:", label);
  std::string blank(std::string(head).size(), ' ');
  std::string out;
  // When n is 0 the loop still makes one pass, so an empty dump prints the label alone; the break
  // ends it there. With n = 20 there are two lines: the label and 16 bytes, then blanks and 4
  // bytes.
  for (std::size_t at = 0; at < n || (at == 0 && n == 0); at += 16) {
    out += at == 0 ? head : blank;
    for (std::size_t i = at; i < n && i < at + 16; ++i) {
      char hex[8];
      std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
      out += hex;
    }
    out += '\n';
    if (n == 0) break;
  }
  return out;
}

}  // namespace

void hex_dump(const char* label, const void* data, std::size_t n) {
  out_printf("%s", hex_lines(label, data, n).c_str());
}

void hex_dump_stdout(const char* label, const void* data, std::size_t n) {
  std::fputs(hex_lines(label, data, n).c_str(), stdout);
}

void hex_dump_line(const char* label, const void* data, std::size_t n) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string hex, chars;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i < n) {
      char cell[8];
      std::snprintf(cell, sizeof cell, "%02X ", bytes[i]);
      hex += cell;
      chars += bytes[i] < 32 || bytes[i] == 255 ? '.' : static_cast<char>(bytes[i]);
    } else {
      hex += "   ";
    }
  }
  std::printf("%-10.10s: %s |%s|\n", label, hex.c_str(), chars.c_str());
}

}  // namespace q5
