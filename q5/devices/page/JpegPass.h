// The filter the document writers slip between an image's DCT decoder and
// its source when JPEG data are to pass into the output unchanged: every
// byte the decoder reads is also handed to the writer, up to the end of
// the JPEG data (the end-of-image marker), after which the filter reports
// the end even when its source goes on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "q5/core/filters/FilterKit.h"

namespace q5 {

// The JPEG marker structure byte by byte, to find the end of the JPEG
// data (the end-of-image marker) in a stream that may go on after it.
class JPEG_MARKER_SCAN {
public:
  // One byte; false from the end-of-image marker on.
  bool step(std::uint8_t c);
  bool done() const { return where_ == DONE; }

private:
  enum : std::uint8_t { MARKERS, MARKER, LENGTH1, LENGTH2, SEGMENT, ENTROPY, ENTROPY_FF, DONE };
  std::uint8_t where_ = MARKERS;
  std::uint8_t marker_code_ = 0;
  std::uint32_t left_ = 0;  // bytes of the segment still to come
};

class JPEG_PASS_FILTER : public INLINE_DECODER<4096> {
public:
  using INLINE_DECODER::INLINE_DECODER;
  void fill() override;

protected:
  // The bytes just read, in order.
  virtual void passed(const std::uint8_t* bytes, std::size_t count) = 0;

private:
  JPEG_MARKER_SCAN scan_;
};

}  // namespace q5
