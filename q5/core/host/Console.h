// The interpreter's text channels and its two console questions.
//
// Text goes to the host program when one is attached (see HostLink) and to
// the process's standard streams otherwise: out_* is the program's output
// (PostScript print, ==, reports), err_puts its messages. err_printf always
// goes to standard error, whatever is attached.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace q5 {

// What a host program attached through the shared block provides. The host
// side installs one with set_host_link when its interface opens and removes
// it when the run is done.
class HostLink {
public:
  virtual ~HostLink() = default;
  virtual void write_text(std::string_view text) = 0;
  virtual void flush_text() = 0;
  // Each returns 'Y' or 'N' (or ends the run on cancel).
  virtual char ask_overwrite(std::string_view path) = 0;
  virtual char ask_convert_last_page() = 0;
  // Progress of the current file; the host may end the run (cancel).
  virtual void progress(std::int64_t /*done*/, std::int64_t /*total*/) {}
  // The run is over with this exit status.
  virtual void done(int /*status*/) {}
};

void set_host_link(HostLink* link);
HostLink* host_link();

void err_puts(std::string_view text);
void err_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void out_write(const void* bytes, std::size_t n);
void out_putc(int c);
// The text a printf format makes of its arguments.
std::string vformat_text(const char* format, va_list args);
// Pushes buffered text out (host text buffer and the standard streams).
void flush_console();

// The remembered answer to overwrite questions: 0 (ask), 'Y' or 'N'. Set by
// the answers "Always" and by the switches /qa and /qn; the scanner's reset
// hook forgets it at every VM reset.
extern char overwrite_answer;

// "The <path> file already exists! Overwrite ?" -> 'Y' or 'N'.
char ask_overwrite(std::string_view path);
// "There is something on the last page. Convert ?" -> 'Y' or 'N'.
char ask_convert_last_page();

// The key rules of a console question: Y or I answer yes, N no, A or M
// answer yes and remember it in overwrite_answer; any other key is ignored.
// `next_key` returns the next key or -1 at the end of input, which answers
// `at_end`. A remembered answer is returned without reading a key.
char read_answer_keys(const std::function<int()>& next_key, char at_end);

}  // namespace q5
