/*
 * Provides the base stream: a buffer from buf_start to buf_end with get_ptr and put_ptr. A reading
 * stream holds its data in [get_ptr, put_ptr), and a writing stream has room in [put_ptr,
 * get_ptr). The slow paths of getc and putc, and read and write, use the buffer and call the
 * virtual fill or flush when it runs dry or full. Up to three bytes can be pushed back in one word
 * on top of the buffer. Closing rebuilds the object in place as a CLOSEDFILTER, whose fill and
 * flush only report the end.
 */
#include "q5/core/filters/Filter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "q5/core/language/Errors.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {
// The class names: one string per class, compared by pointer.
const char kFilterName[] = "FILTER";
const char kClosedName[] = "CLOSEDFILTER";
const char kDecodingName[] = "DECODINGFILTER";
const char kEncodingName[] = "ENCODINGFILTER";

// The pushback word holds a marker bit above the first pushed byte, so
// three bytes fill it up to 0x1xxxxxx.
constexpr std::uint32_t PUSHBACK_FULL = 0xFFFFFF;
}  // namespace

// All four pointers start at one address, so there is no data and no room until set_buffer gives a
// buffer.
FILTER::FILTER()
    : buf_start(self_bytes()),
      get_ptr(self_bytes()),
      put_ptr(self_bytes()),
      buf_end(self_bytes()),
      saved_end(nullptr),
      pushback(0),
      status(STREAM_OPEN),
      owns_buffer(0),
      chain_depth(0) {}

FILTER::FILTER(void* buffer, std::size_t size) : FILTER() { set_buffer(buffer, size); }

void* allocate_stream_bytes(std::size_t n, bool permanent) {
  if (permanent) return static_arena_alloc(n);
  return vm_alloc(static_cast<std::int64_t>(n), current_alloc_arena());
}

// ---- The base operations ----

void FILTER::fill() { raise_ioerror(); }
void FILTER::flush(int) { raise_ioerror(); }
void FILTER::close() { close_in_place(); }

std::int64_t FILTER::bytesavailable() {
  // A writing stream has put_ptr below get_ptr and reports -1.
  if (get_ptr > put_ptr) return -1;
  return put_ptr - get_ptr;
}

void FILTER::drop_buffer() {
  get_ptr = put_ptr = buf_start;
  saved_end = nullptr;
  pushback = 0;
}

void FILTER::resetfile() {
  drop_buffer();
  status = STREAM_AT_END;
}

void FILTER::flushfile() { FILTER::resetfile(); }
std::int64_t FILTER::setfileposition(std::int64_t) { return 0; }

std::int64_t FILTER::fileposition() {
  // The lower pointer is the position: get_ptr for a reader, put_ptr for a writer.
  std::uint8_t* low = get_ptr < put_ptr ? get_ptr : put_ptr;
  return low - buf_start;
}

void FILTER::gc_mark(GC_MARKER& marker) {
  marker.mark_range(this, sizeof(FILTER));
  if (buf_end > buf_start) marker.mark_range(buf_start, static_cast<std::size_t>(buf_end - buf_start));
}

const char* FILTER::name() const { return kFilterName; }

void FILTER::close_in_place() {
  // The buffer is freed first because the CLOSEDFILTER constructor resets the pointers and it
  // could not be found again. Callers must not touch members of the old class afterwards.
  if (owns_buffer) c_heap_free(buf_start);
  // Rebuilt in place: file objects keep referring to the same address.
  new (this) CLOSEDFILTER();
}

// ---- Buffer primitives ----

int FILTER::pending_pushback() const {
  int n = 0;
  // Counts the bytes above the marker bit: 0x1AB holds one byte, and 0x1AB12 holds two.
  for (std::uint32_t w = pushback; w > 1; w >>= 8) ++n;
  return n;
}

int FILTER::getc_slow() {
  for (;;) {
    if (get_ptr < put_ptr) {
      int c = *get_ptr++;
      // Read ahead at once, so that end of data is known when the last
      // byte is taken (bytesavailable and the end tests rely on it).
      if (get_ptr == put_ptr && status == STREAM_OPEN && pushback == 0) fill();
      return c;
    }
    if (pushback) {
      // The newest pushed byte sits in the low byte, so bytes come back last pushed first. Pushing
      // 'a' then 'b' gives marker, 'a', 'b', and getc returns 'b'.
      int c = static_cast<int>(pushback & 0xFF);
      pushback >>= 8;
      if (pushback <= 1) {  // only the marker bit is left: that was the last
        pushback = 0;
        // The buffer's unread data, parked while the pushed bytes were read, becomes readable
        // again.
        put_ptr = saved_end;
        saved_end = nullptr;
      }
      return c;
    }
    if (status & STREAM_AT_END) return -1;
    fill();
  }
}

void FILTER::ungetc(int c) {
  if (c < 0 || writing()) return;
  auto b = static_cast<std::uint8_t>(c);
  if (get_ptr > buf_start && pushback == 0) {
    *--get_ptr = b;
    return;
  }
  if (pushback == 0) {
    // This is reached only with get_ptr at buf_start, so [buf_start, put_ptr) is still all unread
    // and saved_end keeps its end. The empty range makes getc turn to the pushback word.
    saved_end = put_ptr;
    put_ptr = get_ptr = buf_start;
    pushback = 0x100u | b;
    return;
  }
  // A marker at bit 24 means three bytes are held; a fourth would shift it out of the word.
  if (pushback > PUSHBACK_FULL) raise_ioerror();
  pushback = (pushback << 8) | b;
}

std::size_t FILTER::read(void* buffer, std::size_t n) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t got = 0;
  while (got < n) {
    if (get_ptr < put_ptr) {
      std::size_t k = std::min<std::size_t>(n - got, static_cast<std::size_t>(put_ptr - get_ptr));
      std::memcpy(out + got, get_ptr, k);
      get_ptr += k;
      got += k;
      continue;
    }
    if (pushback) {
      // Pushed-back bytes go one at a time through getc_slow, which also restores the parked
      // buffer after the last one.
      out[got++] = static_cast<std::uint8_t>(getc_slow());
      continue;
    }
    if (status & STREAM_AT_END) return got;
    fill();
  }
  // Unlike getc, read refills also when the stream never reads ahead.
  if (get_ptr == put_ptr && pushback == 0 && !(status & STREAM_AT_END)) fill();
  return got;
}

void FILTER::putc_slow(int c) {
  if (status & STREAM_AT_END) raise_ioerror();
  flush(0);
  if (!(put_ptr < get_ptr)) raise_ioerror();  // no room even after the flush
  *put_ptr++ = static_cast<std::uint8_t>(c);
}

void FILTER::write(const void* data, std::size_t n) {
  auto* in = static_cast<const std::uint8_t*>(data);
  while (n) {
    if (put_ptr < get_ptr) {
      std::size_t k = std::min<std::size_t>(n, static_cast<std::size_t>(get_ptr - put_ptr));
      std::memcpy(put_ptr, in, k);
      put_ptr += k;
      in += k;
      n -= k;
      continue;
    }
    if (status & STREAM_AT_END) raise_ioerror();
    flush(0);
    // A stream whose flush makes no room (no buffer) cannot take the rest.
    if (!(put_ptr < get_ptr)) raise_ioerror();
  }
}

void FILTER::puts(const char* text) { write(text, std::strlen(text)); }

void FILTER::set_buffer(void* memory, std::size_t size) {
  if (owns_buffer) c_heap_free(buf_start);
  owns_buffer = 0;
  // Size 0 returns to the empty in-object buffer. A null memory with a nonzero size makes a heap
  // buffer that the stream owns and frees.
  if (size == 0) {
    buf_start = buf_end = self_bytes();
  } else {
    if (!memory) {
      memory = c_heap_alloc(size);
      owns_buffer = 1;
    }
    buf_start = static_cast<std::uint8_t*>(memory);
    buf_end = buf_start + size;
  }
  drop_buffer();
}

// ---- CLOSEDFILTER ----

void CLOSEDFILTER::fill() {
  drop_buffer();
  status = STREAM_AT_END;
}
void CLOSEDFILTER::flush(int) {
  drop_buffer();
  status = STREAM_AT_END;
}
void CLOSEDFILTER::close() {}
const char* CLOSEDFILTER::name() const { return kClosedName; }

// ---- Filter chains ----

void DECODINGFILTER::close() {
  if (close_source) source->close();
  close_in_place();
}

void DECODINGFILTER::flushfile() {
  // The last fill may rebuild the object as a CLOSEDFILTER: go on through
  // the base class only.
  FILTER* self = this;
  // Each pass discards what fill produced by moving get_ptr to put_ptr.
  while (!self->at_end()) {
    self->fill();
    self->get_ptr = self->put_ptr;
  }
}

void DECODINGFILTER::gc_mark(GC_MARKER& marker) {
  if (marker.mark_range(this, sizeof(DECODINGFILTER)) && source) source->gc_mark(marker);
  if (buf_end > buf_start) marker.mark_range(buf_start, static_cast<std::size_t>(buf_end - buf_start));
}

const char* DECODINGFILTER::name() const { return kDecodingName; }

void ENCODINGFILTER::close() {
  // The filter's own buffered data goes to the target first. The target is then closed, or only
  // flushed when it stays open.
  flush(0);
  if (close_target)
    target->close();
  else
    target->flush(0);
  close_in_place();
}

void ENCODINGFILTER::flushfile() {
  flush(0);
  target->flushfile();
}

void ENCODINGFILTER::gc_mark(GC_MARKER& marker) {
  if (marker.mark_range(this, sizeof(ENCODINGFILTER)) && target) target->gc_mark(marker);
  if (buf_end > buf_start) marker.mark_range(buf_start, static_cast<std::size_t>(buf_end - buf_start));
}

const char* ENCODINGFILTER::name() const { return kEncodingName; }

// ---- Helpers ----

std::uint16_t depth_over(const FILTER* below) {
  // A null stream below counts as depth 0, so a filter over one of depth 2 gets 3.
  int depth = (below ? below->chain_depth : 0) + 1;
  if (depth > MAX_FILTER_CHAIN) raise_limitcheck();
  return static_cast<std::uint16_t>(depth);
}

FILTER* check_stream(const OBJ& file) {
  FILTER* s = file_stream(file);
  if (!s) raise_ioerror();
  return s;
}

void stream_printf(FILTER* stream, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the full length, so a 2000-character text is cut to the 1023 bytes that fit
  // before the terminator.
  stream->write(text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1));
}

std::int32_t position_to_int(std::int64_t position) {
  if (position > std::numeric_limits<std::int32_t>::max() || position < std::numeric_limits<std::int32_t>::min())
    raise_rangecheck();
  return static_cast<std::int32_t>(position);
}

}  // namespace q5
