// A small program the platform tests start as a real child process. The
// first word picks what it does; results go to standard output, refusals to
// standard error with exit status 3.
//
//   exit N               exit with status N
//   fds                  list the open descriptors: "N target" per line
//   identity             "pid pgid sid" then "sigpipe-ignored sigterm-blocked"
//   hold                 wait until killed
//   hold-family          start a grandchild; both wait until killed
//   adopt                take descriptor 3 as a channel (exit 0) or refuse
//   echo                 send back every record on the channel at 3; report
//                        refused ones as text; exit 0 at the end of the channel
//   send-bad             send malformed packets on the channel at 3, then one
//                        good message; exit at the end of the channel
//   wait-end             wait for the end of the channel at 3, exit 42
//   shm NAME MIN MAX     open the shared block, store 0x5A5A at 0, print its size
#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/Channel.h"
#include "platform/SharedMemory.h"

namespace {

using platform::Channel;
using platform::ChannelStatus;

int ListDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return 1;
  int own = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    if (fd == own) continue;
    char target[PATH_MAX] = {};
    std::string link = "/proc/self/fd/" + std::string(e->d_name);
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    std::printf("%d %s\n", fd, n > 0 ? target : "?");
  }
  closedir(dir);
  return 0;
}

int Identity() {
  std::printf("%d %d %d\n", static_cast<int>(getpid()), static_cast<int>(getpgid(0)), static_cast<int>(getsid(0)));
  struct sigaction sa {};
  sigaction(SIGPIPE, nullptr, &sa);
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  std::printf("%d %d\n", sa.sa_handler == SIG_IGN, sigismember(&mask, SIGTERM));
  return 0;
}

[[noreturn]] void HoldForever() {
  for (;;) pause();
}

int Echo() {
  Channel ch = Channel::Adopt(platform::kChildChannelFd);
  for (;;) {
    auto r = ch.Receive();
    if (r.status == ChannelStatus::Closed) return 0;
    auto reply = r.status == ChannelStatus::Ok ? r.record : platform::ChannelRecord::Text("refused: " + r.error);
    if (ch.Send(reply) != ChannelStatus::Ok) return 1;
  }
}

int SendBad() {
  Channel ch = Channel::Adopt(platform::kChildChannelFd);
  std::string good = platform::EncodeRecord(platform::ChannelRecord::Message(1091, 3, -1));
  std::string longText = platform::EncodeRecord(platform::ChannelRecord::Text(std::string(platform::kMaxTextBytes, 'x')));
  std::vector<std::string> bad = {
      good.substr(0, 5),                 // shorter than its header
      good.substr(0, good.size() - 1),   // payload cut short
      good + "z",                        // one byte too many
      std::string("\x09\0\0\0\0\0\0\0", 8),  // unknown kind
      std::string("\x01\0\0\0\x04\0\0\0\x01\0\0\0", 12),  // message with a short payload
      longText + "y",                    // text over the limit, length field matching
      longText + std::string(5000, 'y'), // far larger than any record
      std::string(),                     // empty packet
  };
  bad[5][4] = static_cast<char>((platform::kMaxTextBytes + 1) & 0xFF);
  bad[5][5] = static_cast<char>(((platform::kMaxTextBytes + 1) >> 8) & 0xFF);
  for (const auto& packet : bad)
    if (send(ch.Fd(), packet.data(), packet.size(), MSG_NOSIGNAL) < 0) return 1;
  if (send(ch.Fd(), good.data(), good.size(), MSG_NOSIGNAL) < 0) return 1;
  while (ch.Receive().status != ChannelStatus::Closed) {
  }
  return 0;
}

int WaitEnd() {
  Channel ch = Channel::Adopt(platform::kChildChannelFd);
  while (ch.Receive().status != ChannelStatus::Closed) {
  }
  return ch.PeerClosed() ? 42 : 1;
}

int OpenShared(const char* name, const char* minSize, const char* maxSize) {
  auto block = platform::SharedMemory::Open(name, std::strtoull(minSize, nullptr, 10), std::strtoull(maxSize, nullptr, 10));
  block.StoreInt32(0, 0x5A5A);
  std::printf("%zu\n", block.Size());
  return 0;
}

int Run(const std::vector<std::string>& a) {
  const std::string& mode = a.at(0);
  if (mode == "exit") return std::atoi(a.at(1).c_str());
  if (mode == "fds") return ListDescriptors();
  if (mode == "identity") return Identity();
  if (mode == "hold") HoldForever();
  if (mode == "hold-family") {
    if (fork() < 0) return 1;
    HoldForever();
  }
  if (mode == "adopt") {
    Channel::Adopt(platform::kChildChannelFd);
    return 0;
  }
  if (mode == "echo") return Echo();
  if (mode == "send-bad") return SendBad();
  if (mode == "wait-end") return WaitEnd();
  if (mode == "shm") return OpenShared(a.at(1).c_str(), a.at(2).c_str(), a.at(3).c_str());
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    int status = Run(std::vector<std::string>(argv + 1, argv + argc));
    std::fflush(stdout);
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  }
}
