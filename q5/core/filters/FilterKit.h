// Small pieces the filter classes share: buffers kept inside the stream
// object (so a filter's memory is one VM object that the collector marks
// whole and nothing is left on the C heap when a filter is dropped without
// being closed) and the collector marks of filter chains.
#pragma once

#include <cstddef>
#include <cstdint>

#include "q5/core/filters/Filter.h"

namespace q5 {

// Marks a decoding filter of `size` bytes and, the first time, its source.
inline void mark_decoder(DECODINGFILTER* f, std::size_t size, GC_MARKER& marker) {
  if (marker.mark_range(f, size) && f->source) f->source->gc_mark(marker);
}
inline void mark_encoder(ENCODINGFILTER* f, std::size_t size, GC_MARKER& marker) {
  if (marker.mark_range(f, size) && f->target) f->target->gc_mark(marker);
}

// A decoding filter whose buffer of N bytes is part of the object.
template <std::size_t N>
class INLINE_DECODER : public DECODINGFILTER {
public:
  INLINE_DECODER(FILTER* src, bool close_src) : DECODINGFILTER(src, close_src) { set_buffer(store_, N); }
  static constexpr std::size_t BUFFER_SIZE = N;

protected:
  std::uint8_t store_[N];
};

// An encoding filter whose buffer of N bytes is part of the object; it
// starts empty and writable.
template <std::size_t N>
class INLINE_ENCODER : public ENCODINGFILTER {
public:
  INLINE_ENCODER(FILTER* tgt, bool close_tgt) : ENCODINGFILTER(tgt, close_tgt) { rearm(); }
  static constexpr std::size_t BUFFER_SIZE = N;

protected:
  // Empties the buffer for writing.
  void rearm() {
    set_buffer(store_, N);
    get_ptr = buf_end;
  }
  std::size_t buffered() const { return static_cast<std::size_t>(put_ptr - buf_start); }
  std::uint8_t store_[N];
};

// The white space the text filters skip: NUL, TAB, LF, FF, CR and space.
inline bool is_filter_space(int c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// The value of a hex digit, or -1.
inline int hex_digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace q5
