/*
 * Ends runs from any depth. exit_with_status throws ExitRequest while a run_protected frame is
 * active (frame_depth above 0) and otherwise flushes and exits the process directly. fatal_exit
 * reports, runs the shutdown handler at most once, then exits with status 1.
 */
#include "q5/core/host/Exit.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "q5/core/host/Console.h"

namespace q5 {

std::int32_t exit_status = 0;

namespace {
int frame_depth = 0;
void (*shutdown_handler)() = nullptr;
}  // namespace

void raise_exit_status(int status) {
  // Only the first nonzero status sticks: raising 1 and then 10 leaves 1.
  if (exit_status == 0) exit_status = status;
}

void exit_with_status(int status) {
  exit_status = status;
  // With no run_protected frame there is no catch for ExitRequest.
  if (frame_depth == 0) {
    flush_console();
    std::fflush(nullptr);
    std::exit(status);
  }
  throw ExitRequest{status};
}

void fatal_exit(std::string_view message) {
  if (!message.empty()) err_puts(message);
  if (shutdown_handler) {
    // The handler runs once even if shutting down fails in turn.
    auto handler = shutdown_handler;
    shutdown_handler = nullptr;
    handler();
  }
  exit_with_status(kExitError);
}

void set_shutdown_handler(void (*handler)()) { shutdown_handler = handler; }

int run_protected(const std::function<int()>& body) {
  // The destructor lowers the count even when body throws.
  struct Depth {
    Depth() { ++frame_depth; }
    ~Depth() { --frame_depth; }
  } depth;
  try {
    exit_status = body();
  } catch (const ExitRequest& request) {
    exit_status = request.status;
  } catch (const std::bad_alloc&) {
    err_puts("Out of memory\n");
    exit_status = kExitError;
  } catch (const std::exception& e) {
    // Nothing that escapes the run may take the process down unreported.
    err_printf("Fatal: %s\n", e.what());
    exit_status = kExitError;
  }
  flush_console();
  return exit_status;
}

}  // namespace q5
