// The DCT filters: DCTDecode turns baseline and progressive JPEG data into
// rows of 8-bit samples through libjpeg; DCTEncode exists only as a filter
// that refuses data.
#pragma once

#include "q5/core/filters/Filter.h"
#include "q5/core/filters/FilterOp.h"

namespace q5 {

struct JPEG_GLUE;
struct JPEG_GLUE_ENCODER;

// The parameters both DCT filters check (the decoder follows the JPEG
// data's own markers and uses none of them).
struct DCT_PARAMS {
  int Rows = 0;
  int Columns = 1728;
  int Colors = 0;
  int ColorTransform = 0;
  int Relax = 0;
  int Picky = 0;
  double QFactor = 1.0;
};
// Reads the dictionary (integers, QFactor a number from 0 to 1000000);
// typecheck for a wrong type, rangecheck for QFactor out of range.
DCT_PARAMS dct_params_from_dict(const OBJ& dict);

class DCTDECODE : public DECODINGFILTER {
public:
  // ioerror when libjpeg's decompression object cannot be made.
  DCTDECODE(FILTER* src, bool close_src);

  // One image row per refill; at the last row the filter closes itself.
  void fill() override;
  void close() override;
  void gc_mark(GC_MARKER& marker) override;
  const char* name() const override;

  // Called by libjpeg (through the glue) when it has used what it was
  // offered; never throws.
  int refill_input(const unsigned char** data, std::size_t* len);

private:
  enum : std::uint8_t { OFFER_NONE, OFFER_SOURCE, OFFER_CELL };
  void start();
  // Around every libjpeg call: offer the source's buffered bytes, and give
  // back to the source what libjpeg left of them.
  void offer();
  void take_back();
  // A failed libjpeg call: the decoder is released and the error raised
  // (the source's own error when reading the source failed).
  [[noreturn]] void fail();
  void release();

  JPEG_GLUE* glue;
  unsigned height = 0;
  std::uint8_t started = 0;
  std::uint8_t offer_kind = OFFER_NONE;
  std::uint8_t cell = 0;  // the one byte offered when the source had to be read by getc
  int source_error = 0;   // status of an error the source raised while libjpeg read
};

class DCTENCODE : public ENCODINGFILTER {
public:
  DCTENCODE(FILTER* tgt, bool close_tgt);
  // Any data written: "DCTEncode not implemented" and undefinedresult.
  void flush(int mode) override;
  // Releases everything and closes, then reports the same error.
  void close() override;
  void gc_mark(GC_MARKER& marker) override;
  const char* name() const override;

private:
  JPEG_GLUE_ENCODER* encoder;
};

// The filter operator's builders: the decoder's dictionary is optional and
// only checked, the encoder's is required.
FILTER* build_dct_decode(FILTER_ARGS& args);
FILTER* build_dct_encode(FILTER_ARGS& args);

}  // namespace q5
