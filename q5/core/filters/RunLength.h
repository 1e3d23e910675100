// Run-length coding: a length byte n of 0-127 is followed by n + 1 literal
// bytes, 129-255 by one byte repeated 257 - n times, and 128 ends the data.
#pragma once

#include "q5/core/filters/FilterKit.h"
#include "q5/core/filters/FilterOp.h"

namespace q5 {

class RUNLENGTHDECODE : public INLINE_DECODER<256> {
public:
  using INLINE_DECODER::INLINE_DECODER;
  void fill() override;
  void gc_mark(GC_MARKER& marker) override { mark_decoder(this, sizeof *this, marker); }
  const char* name() const override;

  // > 0 literal bytes still to copy, < 0 repeats still to emit, 0 a length
  // byte is due. Runs may span refills.
  int run = 0;
  std::uint8_t repeated = 0;
};

// Encodes each buffer load at once (runs do not continue across flushes).
// With a record size, no run crosses a record boundary.
class RUNLENGTHENCODE : public INLINE_ENCODER<256> {
public:
  RUNLENGTHENCODE(FILTER* tgt, bool close_tgt, std::int32_t record)
      : INLINE_ENCODER(tgt, close_tgt), record_size(record) {}
  void flush(int mode) override;
  void close() override;
  void gc_mark(GC_MARKER& marker) override { mark_encoder(this, sizeof *this, marker); }
  const char* name() const override;

  std::int32_t record_size;     // 0: no records
  std::int32_t record_left = 0;  // bytes left in the current record
};

FILTER* build_runlength_decode(FILTER_ARGS& args);
// Operands: target recordsize.
FILTER* build_runlength_encode(FILTER_ARGS& args);

}  // namespace q5
