// The local message channel between a host program and a child it starts:
// a connected pair of Unix sequenced-packet sockets, one end kept by the
// host and one inherited by the child. It carries two kinds of record:
//
// - a message: a message number, a code and a parameter (what a posted
//   window message carried), for notifications such as "page done";
// - text: a piece of the child's console output, in order.
//
// Each record travels as one packet (never split or merged), laid out as
//   bytes 0-3  kind (1 message, 2 text), little-endian
//   bytes 4-7  payload length, little-endian
//   bytes 8-   payload: a message is three 32-bit little-endian words
//              (number, code, parameter); text is 0 to kMaxTextBytes bytes.
// A packet that does not have exactly this shape is refused, and the records
// after it are still read.
//
// The end of the channel is the end of the peer: when every copy of the
// other end is closed (the peer exited, crashed or was killed), receiving
// reports Closed and sending never raises SIGPIPE. Both ends are close-on-exec;
// only the end handed to a child on purpose survives into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// The descriptor number on which a child finds its inherited end of the
// channel (see ChildProcess's inherited descriptors).
inline constexpr int kChildChannelFd = 3;

struct ChannelRecord {
  enum class Kind : std::uint32_t { Message = 1, Text = 2 };

  Kind kind = Kind::Message;
  std::uint32_t message = 0;  // Message: the message number
  std::uint32_t code = 0;     // Message: its code
  std::int32_t param = 0;     // Message: its parameter
  std::string text;           // Text: the bytes, as written

  static ChannelRecord Message(std::uint32_t message, std::uint32_t code, std::int32_t param = 0) {
    return {Kind::Message, message, code, param, {}};
  }
  static ChannelRecord Text(std::string_view text) { return {Kind::Text, 0, 0, 0, std::string(text)}; }
  bool operator==(const ChannelRecord&) const = default;
};

inline constexpr std::size_t kChannelHeaderBytes = 8;
inline constexpr std::size_t kMaxTextBytes = 4096;
inline constexpr std::size_t kMaxRecordBytes = kChannelHeaderBytes + kMaxTextBytes;

// The packet for a record; text longer than kMaxTextBytes throws
// std::length_error (Channel::SendText splits long text first).
std::string EncodeRecord(const ChannelRecord& record);

// The record in one packet, or nothing with `error` saying what is wrong.
std::optional<ChannelRecord> DecodeRecord(std::span<const std::byte> packet, std::string* error = nullptr);

enum class ChannelStatus {
  Ok,          // a record was sent or received
  WouldBlock,  // the time allowed ran out (nothing to read, or the peer is not reading)
  Closed,      // the peer has gone: every copy of the other end is closed
  Refused,     // a packet arrived that is not a well-formed record; it was dropped
};

struct ChannelReceive {
  ChannelStatus status = ChannelStatus::WouldBlock;
  ChannelRecord record;  // when status is Ok
  std::string error;     // when status is Refused
};

class Channel {
public:
  // A connected pair, both ends close-on-exec. Throws std::system_error.
  static std::pair<Channel, Channel> CreatePair();

  // Child side: takes over the inherited descriptor `fd` (normally
  // kChildChannelFd) after checking that it is a sequenced-packet Unix socket
  // whose peer runs as this user; makes it close-on-exec so that it goes no
  // further. Throws std::runtime_error when the descriptor is not such a channel.
  static Channel Adopt(int fd);

  Channel() = default;
  Channel(Channel&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Channel& operator=(Channel&& other) noexcept;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel() { Close(); }

  bool IsOpen() const { return fd_ >= 0; }
  // For event loops (readable means a record or the end is there) and for
  // handing this end to a child.
  int Fd() const { return fd_; }
  // Not to be called while another thread is still using the channel.
  void Close() noexcept;

  // Waits at most `timeoutMs` milliseconds (-1: as long as it takes, 0: not
  // at all) for room in the peer's queue, then sends the record whole.
  // Returns Ok, WouldBlock or Closed. Safe to call from several threads.
  ChannelStatus Send(const ChannelRecord& record, int timeoutMs = -1);
  // Console text of any length, as consecutive text records (nothing for
  // empty text); the time limit applies to each record.
  ChannelStatus SendText(std::string_view text, int timeoutMs = -1);

  // Waits at most `timeoutMs` milliseconds for a record or the end of the channel.
  ChannelReceive Receive(int timeoutMs = -1);

  // True once the peer has gone (without reading anything); cheap enough to
  // poll from a watchdog thread while the owner is busy.
  bool PeerClosed() const;

private:
  explicit Channel(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace platform
