// Filters that cut, reshape or replay a data stream: SubFileDecode (data
// that ends after a byte count or at a delimiter), PFBDecode (the segment
// framing of PFB font files), ReusableStreamDecode (all data read once and
// readable again from any position), the ring buffer of halftone threshold
// data, and NullEncode (bytes passed to a file unchanged).
#pragma once

#include "q5/core/filters/FilterKit.h"
#include "q5/core/filters/FilterOp.h"

namespace q5 {

// Passes all data of the source through (no read-ahead).
class NULLDECODE : public INLINE_DECODER<256> {
public:
  NULLDECODE(FILTER* src, bool close_src) : INLINE_DECODER(src, close_src) { status = STREAM_NO_AHEAD; }
  void fill() override;
  void gc_mark(GC_MARKER& marker) override { mark_decoder(this, sizeof *this, marker); }
  const char* name() const override;
};

// Passes a fixed number of bytes (no read-ahead).
class COUNTEDSOURCE : public INLINE_DECODER<256> {
public:
  COUNTEDSOURCE(FILTER* src, bool close_src, std::int32_t count)
      : INLINE_DECODER(src, close_src), left(count) {
    status = STREAM_NO_AHEAD;
  }
  void fill() override;
  void gc_mark(GC_MARKER& marker) override { mark_decoder(this, sizeof *this, marker); }
  const char* name() const override;

  std::int32_t left;  // bytes still to pass
};

// Passes data up to an end-of-data string: with an occurrence count of 0 the
// data ends just before the first occurrence (which is consumed); with a
// count k it ends just after the k-th occurrence. A byte that breaks a
// partial match is not looked at again as the start of a new one. The
// string's copy and the buffer are one VM block next to the object; the
// buffer is longer than the string, so the bytes held back at the end of
// one refill always fit at the start of the next.
class PATTERNSOURCE : public DECODINGFILTER {
public:
  PATTERNSOURCE(FILTER* src, bool close_src, const std::uint8_t* eod, std::uint16_t eod_length, std::int32_t count);
  void fill() override;
  void gc_mark(GC_MARKER& marker) override;
  const char* name() const override;

  std::uint8_t* eod;        // the string's copy
  std::uint16_t eod_length;
  std::int32_t matched = 0;  // bytes of the string matched so far
  std::int32_t count;        // occurrences still to pass
};

// The data of the ASCII (1) and binary (2) segments of a PFB file, without
// their headers; a segment of another type (3 ends a file) ends the data.
class PFBDECODE : public INLINE_DECODER<256> {
public:
  using INLINE_DECODER::INLINE_DECODER;
  void fill() override;
  void gc_mark(GC_MARKER& marker) override { mark_decoder(this, sizeof *this, marker); }
  const char* name() const override;

  std::int64_t segment_left = 0;
};

// All data of a source, read at once into an owned buffer, readable again
// from any position until closed.
class REUSABLESTREAM : public DECODINGFILTER {
public:
  REUSABLESTREAM() : DECODINGFILTER(nullptr, false) {}
  void fill() override;
  void close() override;
  void resetfile() override;
  void flushfile() override;
  std::int64_t setfileposition(std::int64_t position) override;
  std::int64_t fileposition() override;
  void gc_mark(GC_MARKER& marker) override;
  const char* name() const override;

  // Reads the source to its end into the buffer.
  void load(FILTER* src);
  std::int64_t length = 0;
};

// The most data a reusable stream holds (limitcheck beyond).
constexpr std::int64_t MAX_REUSABLE_LENGTH = std::int64_t(1) << 28;

// A buffer that repeats for ever, over bytes its maker keeps; an empty one
// has no data.
class RINGBUFFER : public DECODINGFILTER {
public:
  RINGBUFFER(void* data, std::size_t size);
  void fill() override;
  void resetfile() override;
  void flushfile() override;
  void close() override;
  const char* name() const override;
};
// The name string of ring buffers, for telling an existing ring.
const char* ring_buffer_name();

// Writes the bytes to a file target unchanged.
class NULLENCODE : public INLINE_ENCODER<256> {
public:
  using INLINE_ENCODER::INLINE_ENCODER;
  void flush(int mode) override;
  void gc_mark(GC_MARKER& marker) override { mark_encoder(this, sizeof *this, marker); }
  const char* name() const override;
};

// Operands: source [dict] EODCount EODString, or source dict.
FILTER* build_subfile_decode(FILTER_ARGS& args);
FILTER* build_pfb_decode(FILTER_ARGS& args);
FILTER* build_reusable_stream(FILTER_ARGS& args);
FILTER* build_null_encode(FILTER_ARGS& args);

}  // namespace q5
