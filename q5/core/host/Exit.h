// Ending a run. A run ends from deep inside the interpreter (a failed
// internal check, a fatal error, a cancel from the host, the end of the page
// range) by throwing ExitRequest, which every frame lets pass and which
// run_protected turns into the program's exit status. Nothing below
// run_protected may swallow it: error frames that catch PostScript errors
// must rethrow anything else, and std::bad_alloc likewise passes through to
// become "Out of memory".
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace q5 {

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitCheckFailed = 10;
inline constexpr int kExitAbort = 255;

struct ExitRequest {
  int status;
};

// The program's exit status; 0 at start. A file that ends in an error sets it
// to 1 while the run goes on (raise_exit_status).
extern std::int32_t exit_status;

// Sets exit_status to `status` when it is still 0.
void raise_exit_status(int status);

// Sets exit_status and ends the run at once. Outside run_protected (no frame
// to return to) the streams are flushed and the process exits directly.
[[noreturn]] void exit_with_status(int status);

// Writes the message with err_puts (when not empty), shuts the interpreter
// down and ends the run with status 1.
[[noreturn]] void fatal_exit(std::string_view message);

// Called by fatal_exit before it ends the run; the VM installs its shutdown
// here once it exists.
void set_shutdown_handler(void (*handler)());

// Runs `body` as the top-level frame: its result, or the status of an
// ExitRequest, becomes exit_status and is returned. std::bad_alloc prints
// "Out of memory", any other escaping std::exception "Fatal: <what>"; both
// give status 1.
int run_protected(const std::function<int()>& body);

}  // namespace q5
