// Starting a helper program as a detached child: in a session and process
// group of its own (so a Ctrl+C in the terminal that started the host does
// not reach it, and it never stops on terminal input), with no shell between
// and no descriptor of the host except those handed on by name. A thread
// waits for the child from the start and reports its end; the whole process
// group can be signalled until then.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// How a child ended.
struct ProcessEnd {
  enum class How { Exited, Signalled, Unknown };
  How how = How::Unknown;
  int code = 0;  // the exit status, or the signal number

  bool Succeeded() const { return how == How::Exited && code == 0; }
  // "exit status 3", "killed by signal 9 (Killed)", "ended in an unknown way".
  std::string Describe() const;
  bool operator==(const ProcessEnd&) const = default;
};

struct ChildOptions {
  // An absolute path: no search along PATH, no shell.
  std::filesystem::path program;
  // The words after the program name, passed as they stand.
  std::vector<std::string> arguments;
  // Descriptors handed on: {descriptor here, number in the child}. Numbers 0
  // to 2 replace the standard streams. Every other descriptor is closed in
  // the child, whatever its close-on-exec flag.
  struct Inherit {
    int fd;
    int childFd;
  };
  std::vector<Inherit> inherit;
  // Standard input from /dev/null unless handed on above: a detached child
  // has no terminal to read. Standard output and error are the host's unless
  // handed on above.
};

class ChildProcess {
public:
  // Called once on the waiting thread when the child has ended; it should
  // only pass the news on (post an event to the user-interface thread) and
  // must neither destroy the ChildProcess nor Wait for it.
  using EndHandler = std::function<void(const ProcessEnd&)>;

  // Starts the child and its waiting thread. Signal dispositions and the
  // signal mask are reset to their defaults in the child. Throws
  // std::system_error when the program cannot be started (ENOENT, EACCES,
  // ENOEXEC, ...), std::invalid_argument for a path that is not absolute.
  explicit ChildProcess(const ChildOptions& options, EndHandler onEnd = {});
  // A child still running is killed with its group and waited for: a host
  // that lets go of a child never leaves it running unwatched.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Also the id of its process group and session.
  pid_t Pid() const { return pid_; }

  // Sends `signal` to every process of the child's group (to the child alone
  // if it has left its group); false (and nothing sent) once the child has
  // ended, so a reused process id is never hit.
  bool SignalGroup(int signal);
  bool KillGroup();  // SIGKILL

  // Blocks until the child has ended (and its end handler has returned).
  ProcessEnd Wait();
  // Waits at most `limit` for the end; the end when it came in time.
  std::optional<ProcessEnd> WaitFor(std::chrono::milliseconds limit);
  // The end, when it has come.
  std::optional<ProcessEnd> End() const;

private:
  void WaitingThread(EndHandler onEnd);

  pid_t pid_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable endedCv_;
  std::optional<ProcessEnd> end_;
  bool handlerDone_ = false;
  std::thread waiter_;
};

}  // namespace platform
