#include "q5/core/host/Console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "q5/core/host/Terminal.h"

namespace q5 {

char overwrite_answer = 0;

namespace {

HostLink* current_host = nullptr;

// Host text goes in pieces so that one huge write does not sit in a single
// record on the channel.
constexpr std::size_t kHostPiece = 512;

void write_stream(std::FILE* stream, std::string_view text) {
  // Keep the order of output and messages on a shared terminal.
  if (stream == stderr) std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stream);
}

void write_out(std::string_view text) {
  if (!current_host) {
    write_stream(stdout, text);
    return;
  }
  for (std::size_t at = 0; at < text.size(); at += kHostPiece) current_host->write_text(text.substr(at, kHostPiece));
}

// One key from the terminal without echo; an escape sequence (cursor and
// function keys) is skipped whole. -1 at end of input.
int read_terminal_key() {
  for (;;) {
    unsigned char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    if (c != 0x1B) return c;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    while (::poll(&p, 1, 30) > 0 && ::read(STDIN_FILENO, &c, 1) == 1) {
    }
  }
}

// Asks on the console. Without a terminal to read from the question gets a
// definite answer at once, so batch runs never wait.
char console_question(std::string_view prompt, char unattended) {
  if (overwrite_answer) return overwrite_answer;
  err_puts(prompt);
  char answer;
  if (::isatty(STDIN_FILENO)) {
    RawTerminal raw;
    answer = read_answer_keys(read_terminal_key, unattended);
  } else {
    answer = read_answer_keys([] { return -1; }, unattended);
  }
  err_puts("\n");
  return answer;
}

}  // namespace

std::string vformat_text(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

void set_host_link(HostLink* link) {
  if (current_host && current_host != link) current_host->flush_text();
  current_host = link;
}

HostLink* host_link() { return current_host; }

void err_puts(std::string_view text) {
  if (current_host)
    current_host->write_text(text);
  else
    write_stream(stderr, text);
}

void err_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat_text(format, args);
  va_end(args);
  write_stream(stderr, text);
}

void out_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat_text(format, args);
  va_end(args);
  write_out(text);
}

void out_write(const void* bytes, std::size_t n) {
  write_out(std::string_view(static_cast<const char*>(bytes), n));
}

void out_putc(int c) {
  char ch = static_cast<char>(c);
  write_out(std::string_view(&ch, 1));
}

void flush_console() {
  if (current_host) current_host->flush_text();
  std::fflush(stdout);
  std::fflush(stderr);
}

char read_answer_keys(const std::function<int()>& next_key, char at_end) {
  if (overwrite_answer) return overwrite_answer;
  for (;;) {
    int key = next_key();
    if (key < 0) return at_end;
    switch (std::toupper(key)) {
      case 'A':
      case 'M':
        overwrite_answer = 'Y';
        return 'Y';
      case 'Y':
      case 'I':
        return 'Y';
      case 'N':
        return 'N';
      default:
        break;
    }
  }
}

char ask_overwrite(std::string_view path) {
  if (current_host) return current_host->ask_overwrite(path);
  std::string prompt = "The " + std::string(path) + " file already exists!\nOverwrite ? (Yes/No/Always) ";
  // Unattended, an existing file is kept: nothing is lost, and /qa says otherwise.
  return console_question(prompt, 'N');
}

char ask_convert_last_page() {
  if (current_host) return current_host->ask_convert_last_page();
  // Unattended, the last page is converted rather than silently dropped.
  return console_question("\nThere is something on the last page. Convert ? (Yes/No)", 'Y');
}

}  // namespace q5
