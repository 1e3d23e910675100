// The byte-level side of stream filters: a Decoder turns encoded bytes that
// it pulls from a ByteInput into decoded bytes, on demand. Filter streams
// (FilterStream.h) wrap a decoder so that a chain of them reads like any
// other PDFIO::Stream; the decoders themselves know nothing of streams,
// objects or documents, which keeps each one small and testable on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace PDFIO {

// Encoded bytes, read in chunks. [cursor, end) holds the bytes not yet
// consumed; Refill replaces them with the next chunk.
class ByteInput {
 public:
  virtual ~ByteInput() = default;

  // The next byte, or -1 at the end of the input.
  int Next() {
    if (cursor_ == end_ && !Refill()) return -1;
    return *cursor_++;
  }

  // The bytes at hand without consuming them; empty only at the end.
  size_t Available() {
    if (cursor_ == end_) Refill();
    return size_t(end_ - cursor_);
  }
  const uint8_t* Cursor() const { return cursor_; }
  void Consume(size_t n) { cursor_ += n; }

 protected:
  // Sets [cursor, end) to the next non-empty chunk; false at the end.
  virtual bool Refill() = 0;

  const uint8_t* cursor_ = nullptr;
  const uint8_t* end_ = nullptr;
};

// All input in one piece of memory (not copied).
class MemoryInput : public ByteInput {
 public:
  MemoryInput(const void* data, size_t length) {
    cursor_ = static_cast<const uint8_t*>(data);
    end_ = cursor_ + length;
  }

 protected:
  bool Refill() override { return false; }
};

class Decoder {
 public:
  virtual ~Decoder() = default;

  // Decodes up to `room` (at least 1) bytes into `out` and returns how many;
  // 0 means the data has ended, and every later call returns 0 too. Bad
  // data raises a PDFIO_ERROR_CODE.
  virtual size_t Decode(ByteInput& in, uint8_t* out, size_t room) = 0;
};

// The output of a decoder as the input of the next one, so decoders chain
// without streams (used by the predictor, by tests and by fuzz targets).
class DecoderInput : public ByteInput {
 public:
  DecoderInput(Decoder& decoder, ByteInput& source, size_t chunk = 4096)
      : decoder_(decoder), source_(source), buffer_(chunk) {}

 protected:
  bool Refill() override {
    const size_t n = done_ ? 0 : decoder_.Decode(source_, buffer_.data(), buffer_.size());
    done_ = n == 0;
    cursor_ = buffer_.data();
    end_ = cursor_ + n;
    return n != 0;
  }

 private:
  Decoder& decoder_;
  ByteInput& source_;
  std::vector<uint8_t> buffer_;
  bool done_ = false;
};

// Decodes everything, or the first `limit` bytes (for tests, fuzz targets
// and small in-memory data).
std::vector<uint8_t> DecodeAll(Decoder& decoder, ByteInput& in, size_t limit = SIZE_MAX);

}  // namespace PDFIO
