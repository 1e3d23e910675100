/*
 * Tests the record format and the channel built on it. Records are encoded into packets and
 * decoded back, and malformed packets are refused with a reason. Real children of the helper
 * program exchange records with the host over a socket pair. StartWithChannel gives the helper its
 * end at kChildChannelFd, so either side's death shows up as the end of the channel for the other.
 * Bounded waits give WouldBlock instead of hanging, and neither channel end nor a shared block
 * leaks into a child started by a plain posix_spawn.
 */
#include "platform/Channel.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/ChildProcess.h"
#include "platform/SharedMemory.h"
#include "platform/tests/HelperProcess.h"

using platform::Channel;
using platform::ChannelRecord;
using platform::ChannelStatus;
using platform::ChildProcess;
using platform_test::Exited;
using platform_test::HelperPath;
using platform_test::RunHelper;

namespace {

// Takes the size from the string rather than a terminator, so embedded NUL bytes stay part of the
// packet.
std::span<const std::byte> AsBytes(const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); }

// Starts the helper in `mode` with the child end of a new channel; the host
// end is returned and the child end closed here, so the channel's end is
// exactly the child's end.
std::pair<std::unique_ptr<ChildProcess>, Channel> StartWithChannel(const std::string& mode) {
  auto [host, childEnd] = Channel::CreatePair();
  // The inherit pair puts the child end at kChildChannelFd in the child, the descriptor every
  // channel mode of the helper adopts.
  auto child = std::make_unique<ChildProcess>(
      platform::ChildOptions{HelperPath(), {mode}, {{childEnd.Fd(), platform::kChildChannelFd}}});
  return {std::move(child), std::move(host)};
}

}  // namespace

TEST(ChannelRecord, EncodesAndDecodesEachKind) {
  // Covers the edges of both kinds: the largest first word, a negative third, empty text, text
  // holding NUL, CR/LF and a two-byte UTF-8 character, and text of exactly kMaxTextBytes.
  const ChannelRecord records[] = {
      ChannelRecord::Message(1091, 3, 0),
      ChannelRecord::Message(0xFFFFFFFFu, 7, -1),
      ChannelRecord::Text(""),
      ChannelRecord::Text(std::string("a\0b\r\n\xC3\xA9", 7)),
      ChannelRecord::Text(std::string(platform::kMaxTextBytes, 'x')),
  };
  for (const auto& r : records) {
    std::string packet = platform::EncodeRecord(r);
    auto back = platform::DecodeRecord(AsBytes(packet));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r);
  }
  // The layout is fixed: kind, payload length, words, little-endian.
  EXPECT_EQ(platform::EncodeRecord(ChannelRecord::Message(1091, 3, -2)),
            std::string("\x01\0\0\0\x0C\0\0\0\x43\x04\0\0\x03\0\0\0\xFE\xFF\xFF\xFF", 20));
  // One byte over the limit is refused already at encoding, by throwing length_error.
  EXPECT_THROW(platform::EncodeRecord(ChannelRecord::Text(std::string(platform::kMaxTextBytes + 1, 'x'))),
               std::length_error);
}

TEST(ChannelRecord, RefusesMalformedPackets) {
  // The layout check above gives a message packet 20 bytes, an 8-byte header and 12 of payload, so
  // substr(0, 19) drops one payload byte and substr(0, 7) cuts into the header.
  std::string good = platform::EncodeRecord(ChannelRecord::Message(1091, 1));
  // The five bytes of "hello" follow the header, so the first 10 bytes of this packet leave its
  // payload short.
  std::string text = platform::EncodeRecord(ChannelRecord::Text("hello"));
  struct Case {
    std::string packet;
    const char* why;
  } cases[] = {
      {"", "shorter than its header"},
      {good.substr(0, 7), "shorter than its header"},
      {good.substr(0, 19), "payload bytes but carries"},
      {good + "!", "payload bytes but carries"},
      {text.substr(0, 10), "payload bytes but carries"},
      {std::string("\x03\0\0\0\0\0\0\0", 8), "unknown kind 3"},
      {std::string("\0\0\0\0\0\0\0\0", 8), "unknown kind 0"},
      {std::string("\x01\0\0\0\x04\0\0\0\x01\0\0\0", 12), "message record with a payload of 4"},
      {std::string("\x02\0\0\0\xFF\xFF\xFF\xFF", 8), "payload bytes but carries"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(platform::DecodeRecord(AsBytes(c.packet), &error));
    // Only a fragment of the error text is matched, and DecodeRecord must fill error whenever it
    // returns nothing.
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

TEST(Channel, RecordsCrossToTheChildAndBackInOrder) {
  auto [child, host] = StartWithChannel("echo");
  // Marks both ends of the long text, so the reassembled echo shows the pieces came back whole and
  // in order.
  std::string console(10000, '.');
  console[0] = 'A';
  console[9999] = 'Z';
  ASSERT_EQ(host.Send(ChannelRecord::Message(1091, 2, 55)), ChannelStatus::Ok);
  ASSERT_EQ(host.Send(ChannelRecord::Text("Done.\r\n")), ChannelStatus::Ok);
  // SendText, unlike Send, splits the text into records within kMaxTextBytes; the echo returns
  // them as the three Text pieces counted below.
  ASSERT_EQ(host.SendText(console), ChannelStatus::Ok);
  ASSERT_EQ(host.Send(ChannelRecord::Message(1091, 1, 0)), ChannelStatus::Ok);

  // An init-capture names the host end, because a structured binding cannot be captured directly
  // before C++20.
  auto next = [&channel = host] {
    auto r = channel.Receive();
    EXPECT_EQ(r.status, ChannelStatus::Ok) << r.error;
    return r.record;
  };
  EXPECT_EQ(next(), ChannelRecord::Message(1091, 2, 55));
  EXPECT_EQ(next(), ChannelRecord::Text("Done.\r\n"));
  std::string echoed;
  for (int piece = 0; piece < 3; ++piece) {
    ChannelRecord r = next();
    EXPECT_EQ(r.kind, ChannelRecord::Kind::Text);
    echoed += r.text;
  }
  EXPECT_EQ(echoed, console);
  EXPECT_EQ(next(), ChannelRecord::Message(1091, 1, 0));

  // Nothing more is waiting; closing our end is the end of the channel for the child.
  EXPECT_EQ(host.Receive(0).status, ChannelStatus::WouldBlock);
  // Closing the host end is what makes the helper's Receive report Closed, so echo returns 0 and
  // Wait sees exit status 0.
  host.Close();
  EXPECT_EQ(child->Wait(), Exited(0));
}

TEST(Channel, MalformedRecordsFromThePeerAreRefused) {
  auto [child, host] = StartWithChannel("send-bad");
  // The helper sends eight malformed packets, so exactly eight refusals come before its one good
  // message.
  for (int i = 0; i < 8; ++i) {
    auto r = host.Receive();
    EXPECT_EQ(r.status, ChannelStatus::Refused) << "packet " << i;
    EXPECT_FALSE(r.error.empty());
  }
  // The channel goes on after a refusal.
  auto r = host.Receive();
  EXPECT_EQ(r.status, ChannelStatus::Ok) << r.error;
  EXPECT_EQ(r.record, ChannelRecord::Message(1091, 3, -1));
  host.Close();
  EXPECT_EQ(child->Wait(), Exited(0));
}

TEST(Channel, ChildDeathIsTheEndOfTheChannel) {
  auto [child, host] = StartWithChannel("hold");
  EXPECT_FALSE(host.PeerClosed());
  child->KillGroup();
  child->Wait();
  // The child is waited for first, so PeerClosed is checked only once the child's end is surely
  // gone.
  EXPECT_TRUE(host.PeerClosed());
  EXPECT_EQ(host.Receive().status, ChannelStatus::Closed);
  // A send to a dead peer reports the end and raises no SIGPIPE, which
  // would kill this test (the runner may have left SIGPIPE ignored).
  struct sigaction byDefault {}, old {};
  // With SIGPIPE at its default, a Send that raised it would end this process, so reaching the
  // next check shows none was raised.
  byDefault.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &byDefault, &old);
  EXPECT_EQ(host.Send(ChannelRecord::Message(1091, 2)), ChannelStatus::Closed);
  sigaction(SIGPIPE, &old, nullptr);
}

TEST(Channel, HostDeathIsTheEndOfTheChannelForTheChild) {
  // One helper plays the host holding one end, another waits on the other.
  auto [hostEnd, childEnd] = Channel::CreatePair();
  ChildProcess host({HelperPath(), {"hold"}, {{hostEnd.Fd(), platform::kChildChannelFd}}});
  ChildProcess child({HelperPath(), {"wait-end"}, {{childEnd.Fd(), platform::kChildChannelFd}}});
  // After these closes the "hold" helper is the only holder of the host end, so its death alone
  // ends the channel for "wait-end".
  hostEnd.Close();
  childEnd.Close();
  // The "wait-end" helper is still running, blocked in Receive while the host end is held.
  EXPECT_FALSE(child.End());
  host.KillGroup();
  // Status 42 is what "wait-end" returns only when it saw the end of the channel and PeerClosed
  // agreed.
  EXPECT_EQ(child.Wait(), Exited(42));
}

TEST(Channel, ChildRefusesADescriptorThatIsNotAChannel) {
  platform_test::Pipe pipe;
  auto [host, childEnd] = Channel::CreatePair();
  int datagram[2];
  // Close-on-exec keeps both ends out of the helper unless a case hands one on.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, datagram), 0);
  struct Case {
    std::vector<platform::ChildOptions::Inherit> inherit;
    int status;
    const char* why;
  } cases[] = {
      {{{childEnd.Fd(), 3}}, 0, ""},
      {{}, 3, "not open"},
      {{{pipe.read, 3}}, 3, "not a local socket"},
      {{{datagram[1], 3}}, 3, "not a packet socket"},
  };
  for (const auto& c : cases) {
    auto run = RunHelper({"adopt"}, c.inherit);
    EXPECT_EQ(run.end, Exited(c.status)) << run.err;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
  }
  ::close(datagram[0]);
  ::close(datagram[1]);
}

TEST(Channel, WaitsAreBoundedWhenAsked) {
  auto [a, b] = Channel::CreatePair();
  // A wait of 0 only checks: with nothing sent, the receive returns at once with WouldBlock.
  EXPECT_EQ(a.Receive(0).status, ChannelStatus::WouldBlock);
  EXPECT_EQ(a.Receive(20).status, ChannelStatus::WouldBlock);
  // A peer that does not read: sending stops with WouldBlock, not for ever.
  ChannelStatus status;
  int sent = 0;
  // Fills the socket buffer with full-size text records, counting each one accepted, until a send
  // with no wait is refused.
  while ((status = a.Send(ChannelRecord::Text(std::string(platform::kMaxTextBytes, 'q')), 0)) == ChannelStatus::Ok)
    ++sent;
  EXPECT_EQ(status, ChannelStatus::WouldBlock);
  EXPECT_GT(sent, 0);
  // A send with a bounded wait gives up too while the buffer stays full.
  EXPECT_EQ(a.Send(ChannelRecord::Message(1, 2), 20), ChannelStatus::WouldBlock);
  // Every record that went out arrives whole.
  for (int i = 0; i < sent; ++i) {
    auto r = b.Receive(0);
    ASSERT_EQ(r.status, ChannelStatus::Ok);
    ASSERT_EQ(r.record.text.size(), platform::kMaxTextBytes);
  }
  // After exactly the counted records nothing more arrives, so a refused send left no partial
  // record behind.
  EXPECT_EQ(b.Receive(0).status, ChannelStatus::WouldBlock);
}

TEST(Channel, NoDescriptorLeaksIntoAChildStartedElsewhere) {
  // A child started by other code (a plain posix_spawn, no descriptor
  // clean-up) must not hold either end of the channel or the shared block,
  // or the host's death would go unseen.
  auto [host, childEnd] = Channel::CreatePair();
  // The process id in the name keeps test programs run at once from sharing a block.
  auto block = platform::SharedMemory::Create("platform_test_leak_" + std::to_string(getpid()), 64);
  platform_test::Pipe out;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output is the only file action, so any descriptor without close-on-exec would survive
  // into the helper.
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  const char* argv[] = {HelperPath(), "fds", nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, HelperPath(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end is closed so that ReadAll sees end of file once the helper exits.
  out.CloseWrite();
  std::string listing = platform_test::ReadAll(out.read);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  for (const Channel* end : {&host, &childEnd}) {
    struct stat st {};
    ASSERT_EQ(fstat(end->Fd(), &st), 0);
    // Sockets appear in the /proc listing as "socket:[inode]", compared here with each end's inode
    // from fstat.
    EXPECT_EQ(listing.find("socket:[" + std::to_string(st.st_ino) + "]"), std::string::npos) << listing;
  }
  // On Linux, POSIX shared memory blocks are listed under /dev/shm/.
  EXPECT_EQ(listing.find("/dev/shm/"), std::string::npos) << listing;
}
