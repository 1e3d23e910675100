// The warnings and errors q5 reports on its output: each kind has the one
// frame it has always had, made here and nowhere else, and a message that
// is said once a run, a file or a page goes through a once-form keyed by
// what it is about.
//
// A call site gives only the inner text, as a printf format (checked by the
// compiler). The texts stay in the language they were written in: the
// Hungarian ones as given, ours in English; all of them UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace q5 {

// "%%{{{{ Warning: <text> }}}}": something in the input the run steps over.
void console_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "%{{{{ Error: <text> }}}}": the output may come out wrong. One percent
// sign, unlike the warning's two.
void console_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "Error: <text>": an unframed error line of the font and content-stream
// checks, said before the error they raise or the repair they make.
void console_plain_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "{{{{ Warning: <text> }}}}": an internal check failed and the run goes on.
void console_check_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "%%[ Preview error: <text> ]%%": a preview failed; the work file did not.
void console_preview_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// How long a once-said message stays said.
enum class CONSOLE_SCOPE {
  run,   // the whole run: begins at the job's start
  file,  // one input file, or a file read inside one: begins with the file
  page,  // one output page: begins at the job's start and after each page a device is given
};

// True the first time `key` is met in `scope` since the scope began.
bool console_first_time(CONSOLE_SCOPE scope, std::string_view key);
// console_warning, said only the first time `key` is met in `scope`.
void console_warning_once(CONSOLE_SCOPE scope, std::string_view key, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Forgets the keys met in `scope`. The driver begins the run and each input
// file; showpage and copypage begin the next page once the current device
// has had the page, whichever device it is.
void console_scope_begins(CONSOLE_SCOPE scope);

// Held as long as a PDF file's reader lives: the file says its
// once-per-file messages for itself even when it is read inside another
// (a PDF that a reference XObject names, a PDF a PostScript program runs),
// and the outer file's keys come back when it ends.
class CONSOLE_FILE_SCOPE {
public:
  CONSOLE_FILE_SCOPE();
  ~CONSOLE_FILE_SCOPE();
  CONSOLE_FILE_SCOPE(const CONSOLE_FILE_SCOPE&) = delete;
  CONSOLE_FILE_SCOPE& operator=(const CONSOLE_FILE_SCOPE&) = delete;

private:
  std::unordered_set<std::string> outer_;
};

}  // namespace q5
