/*
 * Buffers a file descriptor, a caller's bytes or, in MemoryStream, a growable array. One buffer
 * holds either read data or pending writes, and `writing_` tells which. Reads refill through Fill
 * with block-aligned positioned reads. Writes spill through Flush, which writes at `position_` and
 * adds the written bytes to the MD5. Seek reuses the buffered or kept bytes when the target lies
 * in them, and otherwise empties the buffer so that the next read refills at the new position.
 * Unget holds one extra byte by pulling `end_` back to the cursor.
 */
#include "pdfio/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/Numbers.h"
#include "pdfio/Error.h"

namespace PDFIO {
namespace {

// Refills start at multiples of this: a read at position 10000 starts at 8192 and skips 1808
// bytes.
constexpr std::int64_t kAlignment = 4096;

// Positioned reads: the descriptor may be shared with other streams.
std::int64_t ReadAt(int fd, std::uint8_t* buffer, std::int64_t size, std::int64_t offset) {
  std::int64_t total = 0;
  while (total < size) {
    ssize_t n = ::pread(fd, buffer + total, static_cast<std::size_t>(size - total), offset + total);
    // Interrupted calls are retried.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end, or an error that reads as the end
    total += n;
  }
  return total;
}

std::int64_t WriteAt(int fd, const std::uint8_t* data, std::int64_t size, std::int64_t offset) {
  std::int64_t total = 0;
  while (total < size) {
    ssize_t n = ::pwrite(fd, data + total, static_cast<std::size_t>(size - total), offset + total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  return total;
}

#ifndef NDEBUG
// Floating conversions of printf follow the process locale, which the user
// interface may set to a comma decimal; they must not reach a PDF.
bool HasFloatConversion(const char* format) {
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0123456789.*hlLqjzt", *p)) ++p;
    if (*p && std::strchr("fFgGeEaA", *p)) return true;
    // A format ending in a lone '%' stops here.
    if (!*p) break;
  }
  return false;
}
#endif

}  // namespace

Stream::Stream(int fd) : fd_(fd) { MD5Init(&digest_); }

Stream::Stream(const char* data, std::int64_t length) {
  MD5Init(&digest_);
  begin_ = cursor_ = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data));
  end_ = limit_ = begin_ + length;
  // With `position_` at the end of the data, no descriptor and `atEnd_` set, these bytes are never
  // refilled or written.
  position_ = length;
  atEnd_ = true;
  readOnly_ = true;
}

Stream::~Stream() {
  try {
    Stream::Close();
  } catch (...) {
    // A destructor cannot report a failed flush; Close reports it to callers
    // that close explicitly.
  }
}

Stream* Stream::OpenFile(const char* path, int update) {
  int fd = ::open(path, (update ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return new Stream(fd);
}

Stream* Stream::CreateFile(const char* path) {
  int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return new Stream(fd);
}

void Stream::SetBuffer(std::uint8_t* buffer, std::size_t size) {
  // Only a buffer this stream allocated is freed; a caller's buffer is left to the caller.
  if (ownsBuffer_) delete[] begin_;
  ownsBuffer_ = false;
  if (size == 0) {
    buffer = nullptr;
  } else if (!buffer) {
    buffer = new std::uint8_t[size];
    ownsBuffer_ = true;
  }
  begin_ = cursor_ = end_ = buffer;
  limit_ = buffer ? buffer + size : nullptr;
  // Pushback and kept bytes point into the old buffer, so they are forgotten.
  pushBackEnd_ = nullptr;
  writing_ = false;
  keptStart_ = keptEnd_ = -1;
}

void Stream::AllocateDefaultBuffer() { SetBuffer(nullptr, kDefaultBufferSize); }

void Stream::DropPushBack() {
  if (pushBackEnd_) {
    end_ = pushBackEnd_;
    pushBackEnd_ = nullptr;
  }
}

int Stream::Underflow() {
  if (pushBackEnd_) {
    // A pushed-back byte is returned before any buffered data, and the data end it hid is
    // restored.
    end_ = pushBackEnd_;
    pushBackEnd_ = nullptr;
    return pushBackByte_;
  }
  for (;;) {
    // In write mode nothing is readable, so reading first flushes through Fill.
    if (!writing_ && cursor_ < end_) {
      int c = *cursor_++;
      // Refill at once, so that the end of the input is known as soon as
      // it is reached.
      if (cursor_ == end_ && !atEnd_) Fill();
      return c;
    }
    if (atEnd_) return -1;
    Fill();
  }
}

void Stream::Unget(int byte) {
  if (byte < 0 || writing_) return;
  // Stepping back restores the byte already in the buffer; `byte` itself is not stored on this
  // path.
  if (cursor_ > begin_ && !pushBackEnd_) {
    --cursor_;
    return;
  }
  if (!begin_) AllocateDefaultBuffer();
  if (!pushBackEnd_) {
    pushBackEnd_ = end_;
    // With `end_` equal to the cursor, GetC's fast path fails and Underflow returns the held byte.
    end_ = cursor_;
  }
  pushBackByte_ = static_cast<std::uint8_t>(byte);
}

std::int64_t Stream::Read(void* buffer, std::int64_t n) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int64_t total = 0;
  // A held byte comes first.
  if (n > 0 && pushBackEnd_) out[total++] = static_cast<std::uint8_t>(Underflow());
  while (total < n) {
    std::int64_t available = writing_ ? 0 : end_ - cursor_;
    if (available > 0) {
      std::int64_t take = available < n - total ? available : n - total;
      std::memcpy(out + total, cursor_, static_cast<std::size_t>(take));
      cursor_ += take;
      total += take;
      continue;
    }
    if (atEnd_) break;
    Fill();
  }
  return total;
}

std::uint32_t Stream::ReadBigEndian(int n) {
  std::uint32_t value = 0;
  for (int i = 0; i < n; ++i) {
    int c = GetC();
    // Missing bytes read as 0xFF: with only 0x12 left, n 2 gives 0x12FF.
    value = (value << 8) | static_cast<std::uint32_t>(c < 0 ? 0xFF : c);
  }
  return value;
}

void Stream::PutChar(int byte) {
  if (atEnd_ || readOnly_) ThrowIoError();
  // Flush leaves the stream in write mode with the whole buffer free, so the byte always fits.
  Flush();
  *end_++ = static_cast<std::uint8_t>(byte);
}

void Stream::Write(const void* data, std::int64_t n) {
  auto* in = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    // In write mode the cursor marks the buffer end, so this is the space left.
    std::int64_t room = writing_ ? cursor_ - end_ : 0;
    if (room <= 0) {
      if (atEnd_ || readOnly_) ThrowIoError();
      Flush();
      continue;
    }
    std::int64_t take = room < n ? room : n;
    std::memcpy(end_, in, static_cast<std::size_t>(take));
    end_ += take;
    in += take;
    n -= take;
  }
}

void Stream::WriteString(const char* text) { Write(text, static_cast<std::int64_t>(std::strlen(text))); }

void Stream::Printf(const char* format, ...) {
  assert(!HasFloatConversion(format) && "use WriteReal for reals");
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // The first pass tries the stack buffer; `n` is the full length needed, so output of 1500 bytes
  // takes the second pass.
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) ThrowInvalid();
  if (static_cast<std::size_t>(n) < sizeof buffer) {
    Write(buffer, n);
    return;
  }
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  // The argument list was consumed by the first pass and must be restarted.
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  Write(text.data(), n);
}

void Stream::WriteReal(double value) {
  if (!std::isfinite(value)) ThrowInvalid();
  std::string text = common::FormatFixed(value, 8);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.push_back('0');
  // A negative value that rounds to zero keeps its sign, as "%1.8f" does.
  if (value < 0 && text[0] != '-') text.insert(text.begin(), '-');
  Write(text.data(), static_cast<std::int64_t>(text.size()));
}

void Stream::Fill() {
  // Pending writes are flushed before the buffer is reused for reading.
  if (writing_) {
    Flush();
    LeaveWriteMode();
  }
  if (!begin_) AllocateDefaultBuffer();
  if (fd_ < 0) {
    // Without a descriptor there is nothing to read, so the end is reached.
    atEnd_ = true;
    return;
  }
  DropPushBack();
  // The refill overwrites the kept bytes.
  keptStart_ = keptEnd_ = -1;
  std::int64_t aligned = position_ - position_ % kAlignment;
  std::int64_t size = limit_ - begin_;
  std::int64_t n = ReadAt(fd_, begin_, size, aligned);
  std::int64_t skip = position_ - aligned;
  end_ = begin_ + n;
  // The skip is capped when the file ends before the wanted position.
  cursor_ = begin_ + (skip < n ? skip : n);
  position_ = aligned + n;
  // A short read marks the end of the file.
  if (n < size) atEnd_ = true;
}

void Stream::EnterWriteMode() {
  if (!writing_) {
    // Writing continues at the logical position of a reader.
    position_ = Tell();
    DropPushBack();
  }
  keptStart_ = keptEnd_ = -1;
  if (!begin_) AllocateDefaultBuffer();
  end_ = begin_;
  // In write mode `end_` is the write pointer and the cursor marks the buffer end.
  cursor_ = limit_;
  writing_ = true;
}

void Stream::LeaveWriteMode() {
  if (!writing_) return;
  writing_ = false;
  cursor_ = end_ = begin_;
}

void Stream::Flush() {
  if (writing_ && end_ > begin_) {
    std::int64_t n = end_ - begin_;
    // With no descriptor nothing is written, so any pending bytes raise an I/O error.
    std::int64_t written = fd_ < 0 ? 0 : WriteAt(fd_, begin_, n, position_);
    // Only the bytes actually written enter the digest.
    MD5Update(&digest_, begin_, static_cast<std::size_t>(written));
    position_ += written;
    if (written < n) {
      // Bytes that failed to be written are dropped before the error is raised.
      end_ = begin_;
      ThrowIoError();
    }
  }
  // Flush always ends in write mode with an empty buffer.
  EnterWriteMode();
}

void Stream::Close() {
  bool failed = false;
  if (writing_ && end_ > begin_) {
    try {
      Flush();
    } catch (PDFIO_ERROR_CODE) {
      // The descriptor is still closed and the buffer still freed before the error is reported.
      failed = true;
    }
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (ownsBuffer_) delete[] begin_;
  ownsBuffer_ = false;
  begin_ = cursor_ = end_ = limit_ = pushBackEnd_ = nullptr;
  writing_ = false;
  atEnd_ = true;
  if (failed) ThrowIoError();
}

void Stream::Seek(std::int64_t position) {
  if (writing_) {
    Flush();
    LeaveWriteMode();
  }
  DropPushBack();
  // Offset of the buffer's first byte: 4096 buffered bytes ending at 8192 start at 4096, and a
  // seek to 5000 lands at byte 904.
  std::int64_t bufferStart = position_ - (end_ - begin_);
  if (begin_ && position >= bufferStart && position < position_) {
    cursor_ = begin_ + (position - bufferStart);
    atEnd_ = false;
    return;
  }
  if (fd_ < 0) {
    // Over a caller's bytes there is nothing to refill from: stay within them.
    if (begin_) cursor_ = position < bufferStart ? begin_ : end_;
    return;
  }
  if (begin_ && position >= keptStart_ && position < keptEnd_) {
    // Back into the bytes the buffer kept: they become the data again.
    end_ = begin_ + (keptEnd_ - keptStart_);
    cursor_ = begin_ + (position - keptStart_);
    position_ = keptEnd_;
    keptStart_ = keptEnd_ = -1;
    atEnd_ = false;
    return;
  }
  if (end_ > begin_) {
    // The current bytes are kept for a later return to this range.
    keptStart_ = bufferStart;
    keptEnd_ = position_;
  }
  // The buffer is emptied; the next read refills at the new position.
  cursor_ = end_ = begin_;
  position_ = position;
  atEnd_ = false;
}

std::int64_t Stream::Tell() {
  if (writing_) return position_ + (end_ - begin_);
  // The held byte and the unread bytes up to the hidden data end both count as not yet read.
  if (pushBackEnd_) return position_ - (pushBackEnd_ - cursor_) - 1;
  return position_ - (end_ - cursor_);
}

std::int64_t Stream::SeekToEnd() {
  if (writing_) {
    Flush();
    LeaveWriteMode();
  }
  DropPushBack();
  std::int64_t size = position_;
  struct stat st;
  // The file's size comes from fstat; without it the end of the buffered data is used.
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0) size = st.st_size;
  position_ = size;
  cursor_ = end_ = begin_;
  atEnd_ = false;
  return size;
}

MemoryStream::MemoryStream() : Stream(-1) {}

MemoryStream::~MemoryStream() { MemoryStream::Close(); }

std::int64_t MemoryStream::Length() const { return (pushBackEnd_ ? pushBackEnd_ : end_) - begin_; }

void MemoryStream::Grow() {
  // Bytes already written are kept across the move of the array.
  std::int64_t written = writing_ ? end_ - begin_ : 0;
  std::size_t size = bytes_.Capacity();
  // Capacity doubles, starting at 32 bytes.
  std::size_t wanted = size ? size * 2 : 32;
  bytes_.Reserve(wanted - 1);
  begin_ = bytes_.Bytes();
  end_ = begin_ + written;
  // The whole capacity becomes write space, and the cursor marks its end.
  cursor_ = limit_ = begin_ + bytes_.Capacity();
  writing_ = true;
}

// A memory stream has nothing to refill from.
void MemoryStream::Fill() { ThrowIoError(); }

void MemoryStream::Close() {
  bytes_.Free();
  begin_ = cursor_ = end_ = limit_ = pushBackEnd_ = nullptr;
  writing_ = false;
  atEnd_ = true;
}

void MemoryStream::Seek(std::int64_t position) {
  std::int64_t length = Length();
  pushBackEnd_ = nullptr;
  writing_ = false;
  end_ = begin_ + length;
  // Positions outside 0 to the length start reading at 0.
  cursor_ = begin_ + (position > 0 && position <= length ? position : 0);
  position_ = length;
  // Reads stop at the written bytes, since there is nothing to refill.
  atEnd_ = true;
  readOnly_ = true;
}

std::int64_t MemoryStream::Tell() {
  if (writing_) return end_ - begin_;
  // A held byte is one not yet read.
  return (cursor_ - begin_) - (pushBackEnd_ ? 1 : 0);
}

std::int64_t MemoryStream::SeekToEnd() {
  std::int64_t length = Length();
  pushBackEnd_ = nullptr;
  end_ = begin_ + length;
  // Appending resumes after the written bytes, with the rest of the capacity as room.
  cursor_ = limit_;
  writing_ = true;
  atEnd_ = false;
  return length;
}

}  // namespace PDFIO
