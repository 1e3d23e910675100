// A host program for tests: makes the shared block and the channel the way
// the converter runner does, starts q5 on them, collects what q5 sends and
// plays the host's part in questions and cancels.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Channel.h"
#include "platform/ChildProcess.h"
#include "platform/SharedMemory.h"
#include "q5/core/host/InterfaceBlock.h"

namespace q5_test {

using platform::ChannelRecord;

// Reads a descriptor to its end on a thread of its own, so that q5 never
// blocks on a full pipe while the host waits for records.
class Drain {
public:
  explicit Drain(int fd) : fd_(fd), thread_([this] {
                                      char buffer[4096];
                                      ssize_t n;
                                      while ((n = ::read(fd_, buffer, sizeof buffer)) > 0)
                                        text_.append(buffer, static_cast<std::size_t>(n));
                                    }) {}
  ~Drain() {
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  std::string Take() {
    thread_.join();
    return text_;
  }

private:
  int fd_;
  std::string text_;
  std::jthread thread_;
};

struct HostRun {
  std::vector<ChannelRecord> records;
  std::string text;      // the text records joined
  std::string out, err;  // q5's standard output and error
  platform::ProcessEnd end;
  std::int32_t status_plus_one = 0;

  // The message codes in the order they came, text records as 0.
  std::vector<std::uint32_t> Codes() const {
    std::vector<std::uint32_t> codes;
    for (const ChannelRecord& r : records) codes.push_back(r.kind == ChannelRecord::Kind::Message ? r.code : 0);
    return codes;
  }
};

class TestHost {
public:
  // What the host does on each message record before reading the next.
  using OnMessage = std::function<void(const ChannelRecord&, TestHost&)>;

  explicit TestHost(std::size_t block_bytes = static_cast<std::size_t>(q5::block::block_bytes(20, 10)))
      : name_("q5-test-host-" + std::to_string(::getpid()) + "-" + std::to_string(++Counter())),
        block_(platform::SharedMemory::Create(name_, block_bytes)) {
    using namespace q5::block;
    if (block_bytes < kThumbPixels) return;
    block_.StoreInt32(kNotify, 1);
    block_.StoreInt32(kMessage, q5::WM_CONVERTER_NOTIFY);
    block_.StoreInt32(kTextToHost, 1);
    block_.StoreInt32(kInputPage, -1);
    block_.StoreInt32(kPageDone, -1);
    block_.StoreInt32(kMaxThumbWidth, 20);
    block_.StoreInt32(kMaxThumbHeight, 10);
  }

  const std::string& Name() const { return name_; }
  platform::SharedMemory& Block() { return block_; }
  pid_t Pid() const { return q5_->Pid(); }

  // Starts q5 with "/Interface=<name>" followed by `words`.
  void Start(const std::vector<std::string>& words = {}) {
    auto [host, child] = platform::Channel::CreatePair();
    channel_ = std::move(host);
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    std::vector<std::string> arguments = {"/Interface=" + name_};
    arguments.insert(arguments.end(), words.begin(), words.end());
    platform::ChildOptions options{Q5_BINARY, arguments, {{child.Fd(), platform::kChildChannelFd}, {out[1], 1}, {err[1], 2}}};
    q5_ = std::make_unique<platform::ChildProcess>(options);
    // Only q5 may hold the other end, or its death would go unseen.
    child.Close();
    ::close(out[1]);
    ::close(err[1]);
    out_ = std::make_unique<Drain>(out[0]);
    err_ = std::make_unique<Drain>(err[0]);
  }

  // The next record, waiting at most `ms`.
  platform::ChannelReceive Receive(int ms) { return channel_.Receive(ms); }

  // Reads records until the channel ends (q5 has gone), then waits for q5.
  HostRun Finish(const OnMessage& on_message = {}) {
    HostRun run;
    for (;;) {
      // The bound only keeps a broken build from hanging the suite.
      platform::ChannelReceive r = channel_.Receive(60000);
      if (r.status != platform::ChannelStatus::Ok) break;
      if (r.record.kind == ChannelRecord::Kind::Text)
        run.text += r.record.text;
      else if (on_message)
        on_message(r.record, *this);
      run.records.push_back(std::move(r.record));
    }
    run.end = q5_->Wait();
    run.out = out_->Take();
    run.err = err_->Take();
    if (block_.Size() >= q5::block::kThumbPixels)
      run.status_plus_one = block_.LoadInt32(q5::block::kExitStatusPlusOne);
    return run;
  }

private:
  static int& Counter() {
    static int counter = 0;
    return counter;
  }

  std::string name_;
  platform::SharedMemory block_;
  platform::Channel channel_;
  std::unique_ptr<Drain> out_, err_;
  // Last, so that it goes first: a q5 still running is killed before the
  // pipes are drained to their end.
  std::unique_ptr<platform::ChildProcess> q5_;
};

}  // namespace q5_test
