#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace platform {
namespace {

[[noreturn]] void ThrowError(int err, const std::string& what) {
  throw std::system_error(err, std::generic_category(), what);
}

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  std::vector<int> temporaries;  // host-side copies of the inherited descriptors

  SpawnSetup() {
    if (int err = posix_spawnattr_init(&attr)) ThrowError(err, "posix_spawnattr_init");
    if (int err = posix_spawn_file_actions_init(&actions)) {
      posix_spawnattr_destroy(&attr);
      ThrowError(err, "posix_spawn_file_actions_init");
    }
  }
  ~SpawnSetup() {
    for (int fd : temporaries) ::close(fd);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void Check(int err, const char* what) {
  if (err) ThrowError(err, what);
}

// A fresh session and process group, default signal handling and an empty
// signal mask: the host may ignore SIGPIPE or block signals for its own
// threads, and a child must not inherit either.
void SetAttributes(posix_spawnattr_t& attr) {
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  Check(posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
        "posix_spawnattr_setflags");
  Check(posix_spawnattr_setsigmask(&attr, &none), "posix_spawnattr_setsigmask");
  Check(posix_spawnattr_setsigdefault(&attr, &all), "posix_spawnattr_setsigdefault");
}

// The child's descriptors: the inherited ones at their numbers, /dev/null as
// standard input unless given, and nothing else above the highest number.
void SetDescriptors(SpawnSetup& setup, const std::vector<ChildOptions::Inherit>& inherit) {
  int highest = 2;
  bool stdinGiven = false;
  for (const auto& i : inherit) {
    if (i.childFd < 0 || i.fd < 0) throw std::invalid_argument("negative descriptor number for a child");
    highest = std::max(highest, i.childFd);
    stdinGiven = stdinGiven || i.childFd == 0;
  }
  // Copies above every target number first, so that moving one descriptor
  // into place can never overwrite another that is still to be moved.
  for (const auto& i : inherit) {
    int copy = ::fcntl(i.fd, F_DUPFD_CLOEXEC, highest + 1);
    if (copy < 0) ThrowError(errno, "cannot pass descriptor " + std::to_string(i.fd) + " to a child");
    setup.temporaries.push_back(copy);
    Check(posix_spawn_file_actions_adddup2(&setup.actions, copy, i.childFd), "posix_spawn_file_actions_adddup2");
  }
  if (!stdinGiven)
    Check(posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0),
          "posix_spawn_file_actions_addopen");
  Check(posix_spawn_file_actions_addclosefrom_np(&setup.actions, highest + 1), "posix_spawn_file_actions_addclosefrom_np");
}

ProcessEnd EndFromStatus(int status) {
  if (WIFEXITED(status)) return {ProcessEnd::How::Exited, WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return {ProcessEnd::How::Signalled, WTERMSIG(status)};
  return {};
}

}  // namespace

std::string ProcessEnd::Describe() const {
  switch (how) {
    case How::Exited:
      return "exit status " + std::to_string(code);
    case How::Signalled: {
      const char* name = sigdescr_np(code);
      return "killed by signal " + std::to_string(code) + (name ? " (" + std::string(name) + ")" : std::string());
    }
    case How::Unknown:
      break;
  }
  return "ended in an unknown way";
}

ChildProcess::ChildProcess(const ChildOptions& options, EndHandler onEnd) {
  if (!options.program.is_absolute())
    throw std::invalid_argument("program path is not absolute: " + options.program.string());
  std::vector<std::string> words;
  words.push_back(options.program.string());
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  {
    SpawnSetup setup;
    SetAttributes(setup.attr);
    SetDescriptors(setup, options.inherit);
    pid_t pid = -1;
    if (int err = posix_spawn(&pid, words[0].c_str(), &setup.actions, &setup.attr, argv.data(), environ))
      ThrowError(err, "cannot start " + options.program.string());
    pid_ = pid;
  }

  try {
    waiter_ = std::thread(&ChildProcess::WaitingThread, this, std::move(onEnd));
  } catch (...) {
    ::kill(-pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
    throw;
  }
}

ChildProcess::~ChildProcess() {
  KillGroup();
  if (waiter_.joinable()) waiter_.join();
}

void ChildProcess::WaitingThread(EndHandler onEnd) {
  // Wait without reaping first: until the child is reaped its process id
  // (and with it the group id) cannot be reused, so SignalGroup stays safe
  // for as long as it sees no end.
  siginfo_t info{};
  int err = 0;
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) {
      err = errno;
      break;
    }
  }
  ProcessEnd end;
  {
    std::lock_guard lock(mutex_);
    int status = 0;
    pid_t reaped;
    do reaped = ::waitpid(pid_, &status, 0);
    while (reaped < 0 && errno == EINTR);
    // Someone else reaped it (SIGCHLD ignored, a stray waitpid(-1)): the end
    // happened, but how is lost.
    if (!err && reaped == pid_) end = EndFromStatus(status);
    end_ = end;
  }
  endedCv_.notify_all();
  if (onEnd) onEnd(end);
  {
    std::lock_guard lock(mutex_);
    handlerDone_ = true;
  }
  endedCv_.notify_all();
}

bool ChildProcess::SignalGroup(int signal) {
  std::lock_guard lock(mutex_);
  if (end_ || pid_ <= 0) return false;
  // A child that moved itself to another group is still reached itself.
  return ::kill(-pid_, signal) == 0 || (errno == ESRCH && ::kill(pid_, signal) == 0);
}

bool ChildProcess::KillGroup() { return SignalGroup(SIGKILL); }

ProcessEnd ChildProcess::Wait() {
  std::unique_lock lock(mutex_);
  endedCv_.wait(lock, [this] { return handlerDone_; });
  return *end_;
}

std::optional<ProcessEnd> ChildProcess::WaitFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!endedCv_.wait_for(lock, limit, [this] { return end_.has_value(); })) return std::nullopt;
  return end_;
}

std::optional<ProcessEnd> ChildProcess::End() const {
  std::lock_guard lock(mutex_);
  return end_;
}

}  // namespace platform
