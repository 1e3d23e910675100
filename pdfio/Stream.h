// PDFIO::Stream: the one buffered byte stream of the PDF library, over a file
// descriptor, over a caller's bytes, or (through its virtual operations) in
// memory and as the base of every decode filter.
//
// A file stream keeps a running MD5 of every byte it writes to its file, in
// the order written; the writer turns it into the new file identifier.
//
// Positions are 64-bit. Several streams may share one descriptor: every
// refill and flush uses positioned I/O, so they never disturb each other.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "pdfio/Error.h"
#include "pdfio/GuardedArray.h"
#include "pdfio/crypto/MD5.h"

namespace PDFIO {

class Stream {
public:
  explicit Stream(int fd = -1);
  // A read-only stream over the caller's bytes (not copied; they must outlive it).
  Stream(const char* data, std::int64_t length);
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  virtual ~Stream();

  // Null when the file cannot be opened or created.
  static Stream* OpenFile(const char* path, int update);
  static Stream* CreateFile(const char* path);

  // Frees an owned buffer; size 0 leaves the stream without a buffer, a
  // null `buffer` allocates an owned one of `size` bytes.
  void SetBuffer(std::uint8_t* buffer, std::size_t size);

  // Reading. GetC gives 0..255, or -1 at the end.
  int GetC() {
    if (end_ - cursor_ > 1) return *cursor_++;
    return Underflow();
  }
  int Underflow();
  void Unget(int byte);
  std::int64_t Read(void* buffer, std::int64_t n);
  std::uint32_t ReadBigEndian(int n);

  // Writing.
  void PutC(int byte) {
    if (end_ < cursor_)
      *end_++ = static_cast<std::uint8_t>(byte);
    else
      PutChar(byte);
  }
  void PutChar(int byte);
  void Write(const void* data, std::int64_t n);
  void WriteString(const char* text);
  // printf-style text. Locale-dependent conversions (%f, %g, %e, %a) are
  // not allowed: numbers with a fraction go through WriteReal.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // "%1.8f" without trailing zeros, at least one digit after the point
  // (1 -> "1.0", 0.25 -> "0.25"); locale-independent. NaN and infinities
  // have no PDF form and raise PDFIO_ERR_INVALID.
  void WriteReal(double value);

  // Virtual operations.
  virtual void Fill();
  virtual void Flush();
  virtual void Close();
  virtual void Seek(std::int64_t position);
  virtual std::int64_t Tell();
  virtual std::int64_t SeekToEnd();

  int Descriptor() const { return fd_; }
  void SetDescriptor(int fd) { fd_ = fd; }
  bool AtEnd() const { return atEnd_; }
  // The digest of everything flushed so far (copy it before finishing).
  const MD5Context& Digest() const { return digest_; }

  static constexpr std::size_t kDefaultBufferSize = 4096;

protected:
  void AllocateDefaultBuffer();
  void EnterWriteMode();
  void LeaveWriteMode();
  // Drops a pending pushed-back byte, restoring data end.
  void DropPushBack();

  MD5Context digest_;
  std::uint8_t* begin_ = nullptr;   // buffer begin
  std::uint8_t* cursor_ = nullptr;  // read: next byte; write: limit (buffer end)
  std::uint8_t* end_ = nullptr;     // read: end of data; write: write pointer
  std::uint8_t* limit_ = nullptr;   // buffer end
  std::uint8_t* pushBackEnd_ = nullptr;
  std::uint8_t pushBackByte_ = 0;
  bool atEnd_ = false;
  bool ownsBuffer_ = false;
  int fd_ = -1;
  std::int64_t position_ = 0;  // read: offset of data end; write: offset of buffer begin
  bool writing_ = false;
  bool readOnly_ = false;  // over a caller's bytes
  // A file stream's buffer still holds these bytes of the file after a seek
  // away from them (empty while keptStart_ is -1): a reader that comes back,
  // as the document's parser does after each object it loads, reads them
  // again without a refill. A refill, a write or a new buffer forgets them.
  std::int64_t keptStart_ = -1;
  std::int64_t keptEnd_ = -1;
};

// A stream in memory: written bytes grow a CGuardedArray; Seek switches to
// reading them, SeekToEnd back to appending.
class MemoryStream : public Stream {
public:
  MemoryStream();
  ~MemoryStream() override;

  void Fill() override;
  void Flush() override { Grow(); }
  void Close() override;
  void Seek(std::int64_t position) override;
  std::int64_t Tell() override;
  std::int64_t SeekToEnd() override;

  void Grow();
  std::int64_t Length() const;
  const std::uint8_t* Data() const { return bytes_.Bytes(); }
  std::size_t BufferSize() const { return bytes_.Capacity(); }

private:
  CGuardedArray bytes_{1};
};

}  // namespace PDFIO
