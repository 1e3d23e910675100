// A private print service for tests: `cupsd -f` with its own configuration,
// spool, state and log folders and a local socket in a temporary folder,
// CUPS_SERVER pointed at it, and raw queues that send to a loopback
// listener which keeps every connection's bytes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace platform_test {

// Accepts connections on 127.0.0.1 and keeps what each one sent.
class LoopbackListener {
public:
  LoopbackListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 8);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackListener() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int Port() const { return port_; }
  // Waits until `count` connections have ended; their bytes in order.
  bool WaitFor(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return received_.size() >= count; });
  }
  std::vector<std::string> Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

private:
  void Serve() {
    for (;;) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      std::string data;
      char buffer[65536];
      for (;;) {
        ssize_t n = ::read(c, buffer, sizeof buffer);
        if (n <= 0) break;
        if (keep_) data.append(buffer, static_cast<std::size_t>(n));
        total_ += static_cast<std::size_t>(n);
      }
      ::close(c);
      std::lock_guard lock(mutex_);
      received_.push_back(keep_ ? std::move(data) : std::to_string(total_));
      total_ = 0;
      cv_.notify_all();
    }
  }

public:
  // Counting only (for big jobs): each connection's entry is its byte count.
  bool keep_ = true;

private:
  int fd_ = -1;
  int port_ = 0;
  std::size_t total_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> received_;
};

class PrivateCups {
public:
  static constexpr const char* kDaemon = "/usr/sbin/cupsd";
  static bool Installed() { return ::access(kDaemon, X_OK) == 0 && ::access("/usr/lib/cups/backend/socket", X_OK) == 0; }

  PrivateCups() {
    char tmpl[] = "/tmp/tessel-cups.XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir_ = tmpl;
    // The backends run as the service's own user, which must reach the folder.
    ::chmod(dir_.c_str(), 0755);
    for (auto sub : {"spool", "cache", "state", "log", "tmp", "ppd"}) std::filesystem::create_directory(dir_ / sub);
    ::chmod((dir_ / "tmp").c_str(), 01777);
    std::ofstream(dir_ / "cups-files.conf")
        << "ServerRoot " << dir_.string() << "\nRequestRoot " << (dir_ / "spool").string() << "\nTempDir "
        << (dir_ / "tmp").string() << "\nCacheDir " << (dir_ / "cache").string() << "\nStateDir "
        << (dir_ / "state").string() << "\nAccessLog " << (dir_ / "log/access_log").string() << "\nErrorLog "
        << (dir_ / "log/error_log").string() << "\nPageLog " << (dir_ / "log/page_log").string()
        << "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n";
    std::ofstream(dir_ / "cupsd.conf") << "Listen " << Socket() << "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                                       << "DefaultAuthType None\nJobRetryInterval 1\n"
                                       << "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                       << "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n";
    std::string conf = (dir_ / "cupsd.conf").string(), files = (dir_ / "cups-files.conf").string();
    const char* argv[] = {kDaemon, "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    if (::posix_spawn(&pid_, kDaemon, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    ::setenv("CUPS_SERVER", Socket().c_str(), 1);
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      if (std::filesystem::exists(Socket()) && Run("lpstat -r >/dev/null 2>&1")) {
        running_ = true;
        break;
      }
      int status;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~PrivateCups() {
    Stop();
    ::unsetenv("CUPS_SERVER");
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status;
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    running_ = false;
  }
  bool Running() const { return running_; }
  std::string Socket() const { return (dir_ / "cups.sock").string(); }
  const std::filesystem::path& Dir() const { return dir_; }
  std::string Log() const {
    std::ifstream in(dir_ / "log/error_log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A raw queue sending to the loopback port, or to a device URI.
  bool AddRawQueue(const std::string& name, const std::string& uri) {
    return Run("lpadmin -p " + name + " -E -v '" + uri + "' -m raw >/dev/null 2>&1");
  }
  // Waits until no job of the service is pending or processing.
  bool WaitIdle(std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Run("test -z \"$(lpstat -o 2>/dev/null)\"")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  bool running_ = false;
};

}  // namespace platform_test

// In a GoogleTest body: `listener`, a loopback listener, and `cups`, a
// private print service whose raw queue "rawq" sends to it. The test is
// skipped where cupsd cannot run here.
#define PRIVATE_CUPS_WITH_RAW_QUEUE(listener, cups)                                     \
  ::platform_test::LoopbackListener listener;                                           \
  ::platform_test::PrivateCups cups;                                                    \
  if (!cups.Running()) GTEST_SKIP() << "cupsd (package cups) cannot run in this sandbox"; \
  ASSERT_TRUE(cups.AddRawQueue("rawq", "socket://127.0.0.1:" + std::to_string(listener.Port())))
