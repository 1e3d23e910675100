/*
 * Packs channel records into fixed-header packets and moves them over a nonblocking
 * sequenced-packet socket pair. Send and Receive first try their call without blocking, and only
 * on EAGAIN wait through WaitFor. Each fixes one Deadline on entry, so retries after EINTR or a
 * wakeup share a single time limit. EncodeRecord builds the packet that Send transmits, and
 * DecodeRecord checks each packet that Receive gets. A malformed packet comes back as Refused and
 * leaves the channel open. A moved-from Channel holds -1 and behaves as closed.
 */
#include "platform/Channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace platform {
namespace {

// Appends `v` as four little-endian bytes, so 0x01020304 becomes 04 03 02 01.
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Builds the word from the highest byte down, so bytes 04 03 02 01 read back as 0x01020304. The
// caller must ensure that `at` + 4 is within `in`.
std::uint32_t GetU32(std::span<const std::byte> in, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | std::to_integer<std::uint32_t>(in[at + static_cast<std::size_t>(i)]);
  return v;
}

// Three 32-bit words: number, code and parameter. Both EncodeRecord and DecodeRecord use this as
// the exact message payload length.
constexpr std::size_t kMessagePayloadBytes = 12;

// Milliseconds left of a wait that started at construction; -1 waits for ever.
class Deadline {
public:
  explicit Deadline(int timeoutMs)
      : forever_(timeoutMs < 0), end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) {}
  int Remaining() const {
    if (forever_) return -1;
    // Rounds up, so 0.3 ms left becomes 1 ms instead of a 0 that would make poll return before the
    // deadline. Once the end has passed, 0 makes poll return at once.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  }

private:
  bool forever_;
  std::chrono::steady_clock::time_point end_;
};

// Waits for `events` on fd; false when the time ran out.
bool WaitFor(int fd, short events, const Deadline& deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    // After EINTR the loop asks the deadline again, so a signal shortens the next wait instead of
    // restarting the whole timeout.
    int n = ::poll(&p, 1, deadline.Remaining());
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "cannot wait on the message channel");
  }
}

// These errors mean the other end is closed. Send and Receive map them to Closed instead of
// throwing.
bool IsPeerGoneError(int err) { return err == EPIPE || err == ECONNRESET || err == ENOTCONN; }

}  // namespace

std::string EncodeRecord(const ChannelRecord& record) {
  std::string out;
  PutU32(out, static_cast<std::uint32_t>(record.kind));
  if (record.kind == ChannelRecord::Kind::Message) {
    PutU32(out, kMessagePayloadBytes);
    PutU32(out, record.message);
    PutU32(out, record.code);
    PutU32(out, static_cast<std::uint32_t>(record.param));
  } else {
    // Checked before the size is narrowed to 32 bits for the length field.
    if (record.text.size() > kMaxTextBytes) throw std::length_error("text record longer than the channel allows");
    PutU32(out, static_cast<std::uint32_t>(record.text.size()));
    out += record.text;
  }
  return out;
}

std::optional<ChannelRecord> DecodeRecord(std::span<const std::byte> packet, std::string* error) {
  auto refuse = [&](const std::string& why) -> std::optional<ChannelRecord> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (packet.size() < kChannelHeaderBytes)
    return refuse("record of " + std::to_string(packet.size()) + " bytes is shorter than its header");
  std::uint32_t kind = GetU32(packet, 0);
  std::uint32_t length = GetU32(packet, 4);
  // The size check above guarantees at least 8 bytes, so this subtraction cannot wrap. A 20-byte
  // message packet must claim exactly 12.
  if (length != packet.size() - kChannelHeaderBytes)
    return refuse("record says " + std::to_string(length) + " payload bytes but carries " +
                  std::to_string(packet.size() - kChannelHeaderBytes));
  auto payload = packet.subspan(kChannelHeaderBytes);
  // A kind value outside the enum matches no case and falls through to the refusal below.
  switch (static_cast<ChannelRecord::Kind>(kind)) {
    case ChannelRecord::Kind::Message:
      if (length != kMessagePayloadBytes) return refuse("message record with a payload of " + std::to_string(length) + " bytes");
      return ChannelRecord::Message(GetU32(payload, 0), GetU32(payload, 4), static_cast<std::int32_t>(GetU32(payload, 8)));
    case ChannelRecord::Kind::Text:
      if (length > kMaxTextBytes) return refuse("text record of " + std::to_string(length) + " bytes is too long");
      // Because `length` equals the payload size, the view covers exactly the payload. Empty text
      // is a valid record.
      return ChannelRecord::Text(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
  }
  return refuse("record of unknown kind " + std::to_string(kind));
}

std::pair<Channel, Channel> Channel::CreatePair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot create the message channel");
  return {Channel(fds[0]), Channel(fds[1])};
}

Channel Channel::Adopt(int fd) {
  auto refuse = [fd](const std::string& why) {
    return std::runtime_error("descriptor " + std::to_string(fd) + " is not a message channel: " + why);
  };
  // Also serves as the "is it open" test, since F_GETFD fails on a closed descriptor. The flags
  // are reused below when FD_CLOEXEC is added.
  int flags = fd >= 0 ? ::fcntl(fd, F_GETFD) : -1;
  if (flags < 0) throw refuse("not open");
  int domain = 0, type = 0;
  socklen_t len = sizeof domain;
  if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0 || domain != AF_UNIX) throw refuse("not a local socket");
  len = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_SEQPACKET)
    throw refuse("not a packet socket");
  ucred peer{};
  len = sizeof peer;
  // Only the peer's user id is compared, against this process's effective user id.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::geteuid())
    throw refuse("its peer is not this user");
  // Our own children (filters, helpers) must not keep the host's channel alive.
  if (::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) throw refuse(std::strerror(errno));
  return Channel(fd);
}

Channel& Channel::operator=(Channel&& other) noexcept {
  if (this != &other) {
    // The self-assignment guard keeps Close from shutting the descriptor that is about to be taken
    // over.
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void Channel::Close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

ChannelStatus Channel::Send(const ChannelRecord& record, int timeoutMs) {
  if (fd_ < 0) return ChannelStatus::Closed;
  std::string packet = EncodeRecord(record);
  Deadline deadline(timeoutMs);
  for (;;) {
    // MSG_DONTWAIT turns a full peer queue into EAGAIN, so waiting happens only in WaitFor under
    // the deadline. MSG_NOSIGNAL makes a gone peer give EPIPE instead of SIGPIPE.
    if (::send(fd_, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return ChannelStatus::Ok;
    int err = errno;
    if (IsPeerGoneError(err)) return ChannelStatus::Closed;
    if (err == EINTR) continue;
    if (err != EAGAIN && err != EWOULDBLOCK)
      throw std::system_error(err, std::generic_category(), "cannot send on the message channel");
    // A true result only means room may be there, so the loop tries the send again.
    if (!WaitFor(fd_, POLLOUT, deadline)) return ChannelStatus::WouldBlock;
  }
}

ChannelStatus Channel::SendText(std::string_view text, int timeoutMs) {
  while (!text.empty()) {
    // 10000 bytes go out as 4096, 4096 and 1808. A failed piece returns its status with the
    // earlier pieces already sent.
    auto piece = text.substr(0, kMaxTextBytes);
    if (auto status = Send(ChannelRecord::Text(piece), timeoutMs); status != ChannelStatus::Ok) return status;
    text.remove_prefix(piece.size());
  }
  return ChannelStatus::Ok;
}

ChannelReceive Channel::Receive(int timeoutMs) {
  ChannelReceive result;
  if (fd_ < 0) {
    result.status = ChannelStatus::Closed;
    return result;
  }
  // One byte more than the largest record, so that an oversized packet is
  // seen as such (MSG_TRUNC) rather than as a record of the largest size.
  std::byte buffer[kMaxRecordBytes + 1];
  Deadline deadline(timeoutMs);
  for (;;) {
    iovec iov{buffer, sizeof buffer};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t n = ::recvmsg(fd_, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n > 0) {
      if (msg.msg_flags & MSG_TRUNC) {
        result.status = ChannelStatus::Refused;
        result.error = "record longer than " + std::to_string(kMaxRecordBytes) + " bytes";
      } else if (auto record = DecodeRecord(std::span(buffer, static_cast<std::size_t>(n)), &result.error)) {
        result.status = ChannelStatus::Ok;
        result.record = std::move(*record);
      } else {
        result.status = ChannelStatus::Refused;
      }
      return result;
    }
    if (n == 0) {
      // End of the channel, or an empty packet from a live peer.
      result.status = PeerClosed() ? ChannelStatus::Closed : ChannelStatus::Refused;
      if (result.status == ChannelStatus::Refused) result.error = "empty record";
      return result;
    }
    int err = errno;
    if (IsPeerGoneError(err)) {
      result.status = ChannelStatus::Closed;
      return result;
    }
    if (err == EINTR) continue;
    if (err != EAGAIN && err != EWOULDBLOCK)
      throw std::system_error(err, std::generic_category(), "cannot receive on the message channel");
    // On timeout `result` still carries its default WouldBlock status.
    if (!WaitFor(fd_, POLLIN, deadline)) return result;  // WouldBlock
  }
}

bool Channel::PeerClosed() const {
  if (fd_ < 0) return true;
  pollfd p{fd_, 0, 0};
  // With no events requested, poll still reports POLLHUP and POLLERR. With a live peer and nothing
  // to read it returns 0 at once.
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR));
}

}  // namespace platform
