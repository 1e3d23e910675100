#include "q5/core/filters/SubFileDecode.h"

#include <algorithm>
#include <cstring>

#include "q5/core/files/FileObjects.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {
const char kNullDecodeName[] = "NULLDECODE";
const char kCountedName[] = "COUNTEDSOURCE";
const char kPatternName[] = "PATTERNSOURCE";
const char kPfbName[] = "PFBDecode";
const char kReusableName[] = "ReusableStreamDecode";
const char kRingName[] = "RingBuffer";
const char kNullEncodeName[] = "NULLENCODE";

constexpr std::size_t PATTERN_BUFFER = 256;
constexpr int PFB_MARKER = 128;
constexpr int PFB_ASCII = 1;
constexpr int PFB_BINARY = 2;
constexpr std::size_t REUSABLE_START = 256;
}  // namespace

// ---- NULLDECODE ----

void NULLDECODE::fill() {
  std::size_t got = source->read(buf_start, BUFFER_SIZE);
  get_ptr = buf_start;
  put_ptr = buf_start + got;
  if (!got) close();
}

const char* NULLDECODE::name() const { return kNullDecodeName; }

// ---- COUNTEDSOURCE ----

void COUNTEDSOURCE::fill() {
  get_ptr = put_ptr = buf_start;
  // Never ask the source for nothing: a read refills an empty source, which
  // would take data that lies beyond the count.
  std::size_t got = left > 0 ? source->read(buf_start, std::min<std::size_t>(BUFFER_SIZE, static_cast<std::size_t>(left))) : 0;
  if (!got) {
    close();
    return;
  }
  put_ptr += got;
  left -= static_cast<std::int32_t>(got);
}

const char* COUNTEDSOURCE::name() const { return kCountedName; }

// ---- PATTERNSOURCE ----

PATTERNSOURCE::PATTERNSOURCE(FILTER* src, bool close_src, const std::uint8_t* string, std::uint16_t n,
                             std::int32_t occurrences)
    : DECODINGFILTER(src, close_src), eod_length(n), count(occurrences) {
  std::size_t buffer = PATTERN_BUFFER + n;
  auto* block = static_cast<std::uint8_t*>(vm_alloc(static_cast<std::int64_t>(n + buffer), current_alloc_arena()));
  eod = block;
  std::memcpy(eod, string, n);
  set_buffer(block + n, buffer);
}

void PATTERNSOURCE::fill() {
  get_ptr = put_ptr = buf_start;
  // The bytes held back by the last refill were the start of the string.
  if (matched > 0 && count == 0) {
    std::memcpy(put_ptr, eod, static_cast<std::size_t>(matched));
    put_ptr += matched;
  }
  while (put_ptr < buf_end) {
    int c = source->getc();
    if (c < 0) {  // a partial match at the end of the source is data
      matched = 0;
      status = STREAM_AT_END;
      return;
    }
    *put_ptr++ = static_cast<std::uint8_t>(c);
    if (c != eod[matched]) {
      matched = 0;
      continue;
    }
    if (++matched < eod_length) continue;
    if (count == 0) {
      status = STREAM_AT_END;
      break;
    }
    matched = 0;
    if (--count == 0) status = STREAM_AT_END;
    return;  // the occurrence is the last data of this refill
  }
  // Before the first occurrence, bytes that may start it are held back.
  if (count == 0) put_ptr -= matched;
  if (status & STREAM_AT_END) matched = 0;
}

void PATTERNSOURCE::gc_mark(GC_MARKER& marker) {
  if (marker.mark_range(this, sizeof *this) && source) source->gc_mark(marker);
  marker.mark_range(eod, eod_length + static_cast<std::size_t>(buf_end - buf_start));
}

const char* PATTERNSOURCE::name() const { return kPatternName; }

// ---- PFBDecode ----

void PFBDECODE::fill() {
  get_ptr = put_ptr = buf_start;
  while (put_ptr < buf_end) {
    if (segment_left > 0) {
      std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(segment_left, buf_end - put_ptr));
      std::size_t got = source->read(put_ptr, want);
      put_ptr += got;
      segment_left -= static_cast<std::int64_t>(got);
      if (got < want) break;
      continue;
    }
    int c = source->getc();
    if (c < 0) break;
    if (c != PFB_MARKER) continue;  // bytes between segments are skipped
    int type = source->getc();
    if (type != PFB_ASCII && type != PFB_BINARY) break;
    std::uint8_t le[4];
    if (source->read(le, 4) < 4) break;
    segment_left = static_cast<std::int64_t>(le[0]) | static_cast<std::int64_t>(le[1]) << 8 |
                   static_cast<std::int64_t>(le[2]) << 16 | static_cast<std::int64_t>(le[3]) << 24;
  }
  if (put_ptr < buf_end) status = STREAM_AT_END;
}

const char* PFBDECODE::name() const { return kPfbName; }

// ---- ReusableStreamDecode ----

void REUSABLESTREAM::load(FILTER* src) {
  std::size_t capacity = REUSABLE_START;
  struct HEAP_BUFFER {
    std::uint8_t* p;
    ~HEAP_BUFFER() { c_heap_free(p); }
  } data{static_cast<std::uint8_t*>(c_heap_alloc(capacity))};
  std::size_t n = 0;
  for (;;) {
    if (n == capacity) {
      if (static_cast<std::int64_t>(capacity) >= MAX_REUSABLE_LENGTH) raise_limitcheck();
      auto* bigger = static_cast<std::uint8_t*>(c_heap_alloc(capacity * 2));
      std::memcpy(bigger, data.p, n);
      c_heap_free(data.p);
      data.p = bigger;
      capacity *= 2;
    }
    std::size_t got = src->read(data.p + n, capacity - n);
    n += got;
    if (n < capacity) break;
  }
  set_buffer(data.p, capacity);
  owns_buffer = 1;
  data.p = nullptr;
  length = static_cast<std::int64_t>(n);
  put_ptr = buf_start + n;
  status = n ? STREAM_OPEN : STREAM_AT_END;
}

void REUSABLESTREAM::fill() { status = STREAM_AT_END; }
void REUSABLESTREAM::close() { FILTER::close(); }
void REUSABLESTREAM::resetfile() { setfileposition(0); }
void REUSABLESTREAM::flushfile() { setfileposition(length); }

std::int64_t REUSABLESTREAM::setfileposition(std::int64_t position) {
  if (position < 0) return -1;
  saved_end = nullptr;
  pushback = 0;
  put_ptr = buf_start + length;
  get_ptr = buf_start + std::min(position, length);
  status = position >= length ? STREAM_AT_END : STREAM_OPEN;
  return 0;
}

std::int64_t REUSABLESTREAM::fileposition() {
  if (pushback) return saved_end - buf_start - pending_pushback();
  return get_ptr - buf_start;
}

void REUSABLESTREAM::gc_mark(GC_MARKER& marker) { marker.mark_range(this, sizeof *this); }

const char* REUSABLESTREAM::name() const { return kReusableName; }

// ---- RingBuffer ----

RINGBUFFER::RINGBUFFER(void* data, std::size_t size) : DECODINGFILTER(nullptr, false) {
  set_buffer(data, size);
  put_ptr = buf_end;
  if (!size) status = STREAM_AT_END;  // nothing to repeat
}

void RINGBUFFER::fill() {
  get_ptr = buf_start;
  if (buf_end == buf_start) status = STREAM_AT_END;
}
void RINGBUFFER::resetfile() { fill(); }
void RINGBUFFER::flushfile() { fill(); }
void RINGBUFFER::close() { FILTER::close(); }
const char* RINGBUFFER::name() const { return kRingName; }
const char* ring_buffer_name() { return kRingName; }

// ---- NullEncode ----

void NULLENCODE::flush(int) {
  target->write(buf_start, buffered());
  rearm();
}

const char* NULLENCODE::name() const { return kNullEncodeName; }

// ---- Builders ----

FILTER* build_subfile_decode(FILTER_ARGS& args) {
  std::int32_t count;
  OBJ string;
  if (args.has_params()) {
    count = args.int_param("EODCount", 0);
    OBJ empty = make_obj(STRING, 0);
    OBJ* s = dict_get_typed_opt(args.params(), name_obj("EODString"), STRING, &empty);
    check_object_access(s, NEED_READ);
    string = *s;
  } else {
    OBJ* s = args.take_operand();
    check_object_type(s, STRING);
    check_object_access(s, NEED_READ);
    string = *s;
    OBJ* n = args.take_operand();
    check_object_type(n, xINT);
    count = n->ivalue();
    args.take_params();  // a dictionary may stand below the two operands
  }
  if (count < 0) raise_rangecheck();
  if (string.size > 0)
    return make_decoder<PATTERNSOURCE>(args, string_bytes(string), string.size, count);
  if (count > 0) return make_decoder<COUNTEDSOURCE>(args, count);
  // Everything to the end: a file needs a filter of its own (closing it
  // must not close the file); a string or a procedure is its own end.
  if (args.data_operand_type() == PSFILE) return make_decoder<NULLDECODE>(args);
  bool close_source;
  return args.take_source(&close_source);
}

FILTER* build_pfb_decode(FILTER_ARGS& args) { return make_decoder<PFBDECODE>(args); }

FILTER* build_reusable_stream(FILTER_ARGS& args) {
  OBJ* filters = args.param("Filter");
  OBJ* decode_parms = args.param("DecodeParms");
  if (decode_parms && decode_parms->objtype() != DICT && !is_array_object(decode_parms)) raise_typecheck();
  auto* rs = new_stream<REUSABLESTREAM>(false);
  // Loading reads the source, which may run a procedure source and so a
  // collection: the new stream and the chain below stay rooted meanwhile.
  STACKOBJECT held_rs(make_obj(LITERAL_FILE_TYPE, vm_ref(rs), 0, current_alloc_vm_byte()));
  if (!filters) {
    bool close_source;
    FILTER* src = args.take_source(&close_source);
    rs->load(src);
    if (close_source) src->close();
    return rs;
  }
  // The chain is built on a copy of the source operand; its first filter
  // follows the close-source rule of this filter, the others close the one
  // below them, so closing the top of the chain releases it all.
  int type = args.data_operand_type();
  bool close_first =
      type != PSFILE || args.bool_param("CloseSource", false) || close_sources_mode;
  ps_push(*opnd(args.depth));
  ++args.depth;  // the source operand is taken
  stack_decode_filters(*filters, decode_parms, close_first);
  FILTER* chain = check_stream(*opnd(1));
  STACKOBJECT held_chain(*opnd(1));
  op_pop(1);
  rs->load(chain);
  chain->close();
  return rs;
}

FILTER* build_null_encode(FILTER_ARGS& args) {
  if (args.data_operand_type() == PSFILE) return make_encoder<NULLENCODE>(args);
  bool close_target;
  return args.take_target(&close_target);
}

}  // namespace q5
