#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;
// As a reader says it of an input that is no regular file.
constexpr const char* kNotAFile = "it is not a file";
constexpr int kMaxLinkHops = 40;

[[noreturn]] void ThrowErrno(int err, const std::string& what, const fs::path& path) {
  throw std::system_error(err, std::generic_category(), what + " " + path.string());
}

void SyncFolder(const fs::path& folder) {
  int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);  // best effort: some file systems refuse it on folders
    ::close(dfd);
  }
}

// ---- the temporaries a signal removes ----
//
// The handler may only read what is already in memory: the paths live in a
// fixed table, each entry guarded by a lock-free state word. An entry is
// filled while it is "claimed" and read by the handler only once "ready".
// More writers at once than the table holds are still written atomically;
// only their temporaries are not removed by a signal.

constexpr int kTempSlots = 64;
enum : int { kFree = 0, kClaimed = 1, kReady = 2 };

struct TempSlot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the state words");
static_assert(kFree == 0, "free slots are the zero-filled data");

// All zero, so it starts in the zero-filled data: no start-up code writes
// (and so maps) one page for each of its 64 slots.
constinit TempSlot g_tempSlots[kTempSlots]{};

int ClaimTempSlot(const fs::path& path) {
  const std::string& text = path.native();
  if (text.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kTempSlots; ++i) {
    int expected = kFree;
    if (!g_tempSlots[i].state.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire)) continue;
    std::memcpy(g_tempSlots[i].path, text.c_str(), text.size() + 1);
    g_tempSlots[i].state.store(kReady, std::memory_order_release);
    return i;
  }
  return -1;
}

void ReleaseTempSlot(int& slot) noexcept {
  if (slot >= 0) g_tempSlots[slot].state.store(kFree, std::memory_order_release);
  slot = -1;
}

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporariesAndEnd(int signal) {
  for (TempSlot& slot : g_tempSlots)
    if (slot.state.load(std::memory_order_acquire) == kReady) ::unlink(slot.path);
  // The signal is blocked while its handler runs: raised again under the
  // default action, it ends the program as soon as the handler returns.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
}

// Holds off the cleaned signals while a temporary is created and entered in
// the table, so that a signal never finds one without the other.
class CleanedSignalsBlocked {
public:
  CleanedSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanedSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~CleanedSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  CleanedSignalsBlocked(const CleanedSignalsBlocked&) = delete;
  CleanedSignalsBlocked& operator=(const CleanedSignalsBlocked&) = delete;

private:
  sigset_t old_;
};

// ---- the run's inputs ----

struct RunInput {
  dev_t device;
  ino_t inode;
  fs::path path;
};

std::mutex g_inputsLock;
std::vector<RunInput> g_inputs;

}  // namespace

RefusedTargetError::RefusedTargetError(const fs::path& target, const fs::path& input)
    : std::system_error(std::make_error_code(std::errc::file_exists)),
      message_("\"" + target.string() + "\" is one of the files this run reads (\"" + input.string() +
               "\"); choose another output file") {}

TargetNotAFileError::TargetNotAFileError(const fs::path& target)
    : std::system_error(std::make_error_code(std::errc::invalid_argument)),
      message_("\"" + target.string() + "\": " + kNotAFile) {}

std::string TargetNotAFileReason(const fs::path& target) {
  struct stat st;
  if (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
  return kNotAFile;
}

std::string WriteFailureReason(const std::exception& error) {
  if (dynamic_cast<const TargetNotAFileError*>(&error)) return kNotAFile;
  if (dynamic_cast<const RefusedTargetError*>(&error)) return error.what();
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) return system->code().message();
  return error.what();
}

fs::path ResolvedTarget(const fs::path& target) {
  fs::path path = target;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path next = fs::read_symlink(path, error);
    if (error) return path;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  ThrowErrno(ELOOP, "too many links to follow from", target);
}

bool SameTarget(const fs::path& a, const fs::path& b) {
  const fs::path first = ResolvedTarget(a), second = ResolvedTarget(b);
  struct stat one, other;
  const bool oneThere = ::stat(first.c_str(), &one) == 0, otherThere = ::stat(second.c_str(), &other) == 0;
  if (oneThere && otherThere) return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
  if (oneThere != otherThere) return false;
  // Absolute first: a bare name that is not there would stay relative,
  // and "s.pdf" differ from "./s.pdf".
  auto normal = [](const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : resolved;
  };
  return normal(first) == normal(second);
}

void AddRunInput(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return;
  std::lock_guard<std::mutex> hold(g_inputsLock);
  g_inputs.push_back({st.st_dev, st.st_ino, path});
}

void ClearRunInputs() {
  std::lock_guard<std::mutex> hold(g_inputsLock);
  g_inputs.clear();
}

std::optional<fs::path> RunInputAt(const fs::path& target) {
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return std::nullopt;
  std::lock_guard<std::mutex> hold(g_inputsLock);
  for (const RunInput& input : g_inputs)
    if (input.device == st.st_dev && input.inode == st.st_ino) return input.path;
  return std::nullopt;
}

void RemoveTemporariesOnSignals() {
  for (int s : kCleanedSignals) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    for (int other : kCleanedSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(s, &action, nullptr);
  }
}

AtomicFileWriter::AtomicFileWriter(fs::path target) : target_(std::move(target)) {
  final_ = ResolvedTarget(target_);
  if (auto input = RunInputAt(final_)) throw RefusedTargetError(target_, *input);
  if (!TargetNotAFileReason(final_).empty()) throw TargetNotAFileError(target_);

  // Keep the permissions of the file being replaced; a new file gets the
  // ordinary 0666 less the umask.
  mode_t mode = 0666;
  bool replacing = false;
  struct stat st;
  if (::stat(final_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
    replacing = true;
  }

  thread_local std::mt19937 rng(std::random_device{}());
  CleanedSignalsBlocked blocked;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    char tag[16];
    std::snprintf(tag, sizeof tag, ".%06x.tmp", static_cast<unsigned>(rng() & 0xFFFFFF));
    temp_ = final_;
    temp_ += tag;
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ < 0 && errno != EEXIST) ThrowErrno(errno, "cannot create a file beside", final_);
  }
  if (fd_ < 0) ThrowErrno(EEXIST, "no free temporary name beside", final_);
  slot_ = ClaimTempSlot(temp_);
  // open() took the umask off; a replaced file's mode is put back whole.
  if (replacing) ::fchmod(fd_, mode);
  buffer_.reserve(kBufferSize);
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
  }
  ReleaseTempSlot(slot_);
}

void AtomicFileWriter::Write(const void* data, std::size_t size) {
  if (fd_ < 0) throw std::logic_error("write to a closed AtomicFileWriter");
  if (buffer_.size() + size > kBufferSize) FlushBuffer();
  if (size >= kBufferSize) {
    // Large blocks go straight to the file, without a copy.
    buffer_.clear();
    WriteAll(static_cast<const char*>(data), size);
  } else {
    buffer_.append(static_cast<const char*>(data), size);
  }
  written_ += size;
}

void AtomicFileWriter::WriteAll(const char* p, std::size_t left) {
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      Discard();
      ThrowErrno(err, "cannot write", temp_);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void AtomicFileWriter::FlushBuffer() {
  WriteAll(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void AtomicFileWriter::Commit() {
  if (fd_ < 0) throw std::logic_error("commit of a closed AtomicFileWriter");
  FlushBuffer();
  if (::fsync(fd_) != 0) {
    int err = errno;
    Discard();
    ThrowErrno(err, "cannot flush", temp_);
  }
  if (::close(fd_) != 0) {
    int err = errno;
    fd_ = -1;
    ::unlink(temp_.c_str());
    ReleaseTempSlot(slot_);
    ThrowErrno(err, "cannot close", temp_);
  }
  fd_ = -1;
  // Something else may have been put there while the file was written.
  if (!TargetNotAFileReason(final_).empty()) {
    ::unlink(temp_.c_str());
    ReleaseTempSlot(slot_);
    throw TargetNotAFileError(target_);
  }
  if (::rename(temp_.c_str(), final_.c_str()) != 0) {
    int err = errno;
    ::unlink(temp_.c_str());
    ReleaseTempSlot(slot_);
    ThrowErrno(err, "cannot replace", target_);
  }
  ReleaseTempSlot(slot_);
  SyncFolder(final_.parent_path());
}

void WriteFileAtomically(const fs::path& target, std::string_view data) {
  AtomicFileWriter writer(target);
  writer.Write(data);
  writer.Commit();
}

}  // namespace platform
