// The text filters: hexadecimal and base-85 encodings of binary data, so
// that binary data can travel through 7-bit channels.
#pragma once

#include "q5/core/filters/FilterKit.h"
#include "q5/core/filters/FilterOp.h"

namespace q5 {

// Hex digit pairs to bytes; white space is skipped, ">" or the end of the
// source ends the data, a lone last digit is the high nibble of a byte.
class ASCIIHEXDECODE : public INLINE_DECODER<64> {
public:
  using INLINE_DECODER::INLINE_DECODER;
  void fill() override;
  void gc_mark(GC_MARKER& marker) override { mark_decoder(this, sizeof *this, marker); }
  const char* name() const override;
};

// Bytes as upper-case hex digit pairs, a line end after every 32 bytes, ">"
// at the end.
class ASCIIHEXENCODE : public INLINE_ENCODER<64> {
public:
  using INLINE_ENCODER::INLINE_ENCODER;
  void flush(int mode) override;
  void close() override;
  void gc_mark(GC_MARKER& marker) override { mark_encoder(this, sizeof *this, marker); }
  const char* name() const override;

  int line_bytes = 0;  // input bytes written on the current line
};

// Base-85 groups of five digits to four bytes; "z" stands for four zero
// bytes; "~>" or the end of the source ends the data.
class ASCII85DECODE : public INLINE_DECODER<64> {
public:
  using INLINE_DECODER::INLINE_DECODER;
  void fill() override;
  void gc_mark(GC_MARKER& marker) override { mark_decoder(this, sizeof *this, marker); }
  const char* name() const override;
};

// Four bytes to five base-85 digits ("z" for zeros), line ends every 64
// characters, a short last group and "~>" at the end.
class ASCII85ENCODE : public INLINE_ENCODER<64> {
public:
  using INLINE_ENCODER::INLINE_ENCODER;
  void flush(int mode) override;
  void close() override;
  void gc_mark(GC_MARKER& marker) override { mark_encoder(this, sizeof *this, marker); }
  const char* name() const override;

  int column = 0;  // characters written since the last line end

private:
  void put_digits(const std::uint8_t* group, int count);
};

FILTER* build_asciihex_decode(FILTER_ARGS& args);
FILTER* build_asciihex_encode(FILTER_ARGS& args);
FILTER* build_ascii85_decode(FILTER_ARGS& args);
FILTER* build_ascii85_encode(FILTER_ARGS& args);

}  // namespace q5
