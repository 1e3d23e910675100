// Running the test helper program (ChildHelper.cc) as a real child process
// and collecting what it printed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/ChildProcess.h"

namespace platform {
inline void PrintTo(const ProcessEnd& end, std::ostream* os) { *os << end.Describe(); }
}  // namespace platform

namespace platform_test {

inline const char* HelperPath() { return PLATFORM_TEST_HELPER; }

// Both ends of a pipe, close-on-exec, closed on destruction.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void CloseWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
};

// True when the pipe's read end reaches end-of-file, that is every writer
// has gone. The bound only keeps a broken build from hanging the suite.
inline bool ReachesEnd(int fd) {
  char buffer[256];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) return false;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

inline std::string ReadAll(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

struct HelperRun {
  platform::ProcessEnd end;
  std::string out, err;
};

// Runs the helper with `words` to its end, with `extra` descriptors handed
// on besides its standard output and error.
inline HelperRun RunHelper(const std::vector<std::string>& words,
                           std::vector<platform::ChildOptions::Inherit> extra = {}) {
  Pipe out, err;
  platform::ChildOptions options{HelperPath(), words, std::move(extra)};
  options.inherit.push_back({out.write, 1});
  options.inherit.push_back({err.write, 2});
  platform::ChildProcess child(options);
  out.CloseWrite();
  err.CloseWrite();
  HelperRun run;
  run.out = ReadAll(out.read);
  run.err = ReadAll(err.read);
  run.end = child.Wait();
  return run;
}

inline platform::ProcessEnd Exited(int code) { return {platform::ProcessEnd::How::Exited, code}; }

}  // namespace platform_test
