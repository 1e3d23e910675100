// Flate (zlib) compression filters. zlib's state lives on the C heap from
// the filter's construction until its data ends or it is closed; nothing
// of ours runs inside a zlib call (its allocator reports failure as a
// result, which ends the run once zlib has returned).
#pragma once

#include <zlib.h>

#include "q5/core/filters/FilterKit.h"
#include "q5/core/filters/FilterOp.h"

namespace q5 {

// The buffer of the Flate filters: larger than the other filters' so that
// each zlib call does a useful amount of work.
constexpr std::size_t FLATE_BUFFER_SIZE = 4096;

// Inflates the source. The source is never read past the end of the
// compressed data: zlib is offered the source's buffered bytes in place and
// the source keeps what zlib did not take. Truncated or damaged data is an
// ioerror once the bytes decoded before the damage have been read.
class FLATEDECODE : public INLINE_DECODER<FLATE_BUFFER_SIZE> {
public:
  using INLINE_DECODER::INLINE_DECODER;
  // ioerror when zlib cannot start.
  void init();
  void fill() override;
  void close() override;
  void gc_mark(GC_MARKER& marker) override { mark_decoder(this, sizeof *this, marker); }
  const char* name() const override;

private:
  void end_zlib();
  z_stream zs{};
  std::uint8_t live = 0;     // zlib's state exists
  std::uint8_t damaged = 0;  // the data was found bad: the next refill fails
};

// Deflates into the target at a compression level (Effort 0-9; anything
// else means 6), with a window that grows with the level.
class FLATEENCODE : public INLINE_ENCODER<FLATE_BUFFER_SIZE> {
public:
  using INLINE_ENCODER::INLINE_ENCODER;
  void init(int effort);
  void flush(int mode) override;
  void close() override;
  void gc_mark(GC_MARKER& marker) override { mark_encoder(this, sizeof *this, marker); }
  const char* name() const override;

private:
  // Runs deflate over the input zlib holds until it needs more (or, when
  // finishing, until the stream ends), handing the output to the target.
  void deflate_out(int flush_mode);
  void end_zlib();
  z_stream zs{};
  std::uint8_t live = 0;
};

// With a Predictor the result is the predictor filter over (decoding) or
// into (encoding) the Flate filter.
FILTER* build_flate_decode(FILTER_ARGS& args);
FILTER* build_flate_encode(FILTER_ARGS& args);

// The window bits FlateEncode uses at an effort level 0-9.
int flate_window_bits(int effort);

}  // namespace q5
