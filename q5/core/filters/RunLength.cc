/*
 * Decodes and encodes run-length data. The decoder turns each length byte into a literal copy or a
 * repeat, keeping an unfinished run in `run` so that it continues in the next refill. The encoder
 * codes each buffer load when it is flushed, splitting runs at 128 bytes and at record boundaries,
 * and writes the end byte on close.
 */
#include "q5/core/filters/RunLength.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "q5/core/language/Errors.h"
#include "q5/core/vm/OpStack.h"

namespace q5 {

namespace {
const char kRunLengthDecodeName[] = "RunLengthDecode";
const char kRunLengthEncodeName[] = "RunLengthEncode";
constexpr int END_OF_DATA = 128;
constexpr int MAX_RUN = 128;
// The largest int32: with no record size the record limit never binds.
constexpr std::int32_t NO_RECORDS = 0x7FFFFFFF;
}  // namespace

void RUNLENGTHDECODE::fill() {
  get_ptr = put_ptr = buf_start;
  while (put_ptr < buf_end) {
    if (run == 0) {
      int n = source->getc();
      if (n < 0 || n == END_OF_DATA) break;
      if (n < END_OF_DATA) {
        run = n + 1;
      } else {
        int c = source->getc();
        if (c < 0) break;
        repeated = static_cast<std::uint8_t>(c);
        // Stored negative: n = 254 gives run -3, three copies of the byte.
        run = -(257 - n);
      }
    }
    if (run > 0) {
      std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(run), static_cast<std::size_t>(buf_end - put_ptr));
      std::size_t got = source->read(put_ptr, want);
      put_ptr += got;
      run -= static_cast<int>(got);
      // A source that ends inside a literal run ends the data there.
      if (got < want) break;
    } else {
      std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(-run), static_cast<std::size_t>(buf_end - put_ptr));
      std::memset(put_ptr, repeated, k);
      put_ptr += k;
      run += static_cast<int>(k);
    }
  }
  // The loop stops short of a full buffer only through a break, so this marks the end code, the
  // end of the source or a cut-off run.
  if (put_ptr < buf_end) status = STREAM_AT_END;
}

const char* RUNLENGTHDECODE::name() const { return kRunLengthDecodeName; }

void RUNLENGTHENCODE::flush(int) {
  const std::uint8_t* end = put_ptr;
  for (const std::uint8_t* p = buf_start; p < end;) {
    // record_left persists between flushes, so records continue across buffer loads even though
    // runs restart there.
    if (record_left == 0) record_left = record_size ? record_size : NO_RECORDS;
    const std::uint8_t* limit = p + std::min<std::ptrdiff_t>({end - p, MAX_RUN, record_left});
    const std::uint8_t* q = p + 1;
    if (q < limit && *q == *p) {
      while (q < limit && *q == *p) ++q;
      int run = static_cast<int>(q - p);
      assert(run >= 2 && run <= 128);
      // Five equal bytes are coded as 252 followed by the byte.
      target->putc(257 - run);
      target->putc(*p);
    } else {
      // A literal run stops before the middle one of three equal bytes, so
      // that the repeat can start there.
      while (q < limit && !(q + 1 < limit && q[-1] == *q && q[1] == *q)) ++q;
      // Example: A B C C C D is coded as literal 2 A B C, repeat 255 C, literal 0 D.
      int run = static_cast<int>(q - p);
      assert(run >= 1 && run <= 128);
      target->putc(run - 1);
      target->write(p, static_cast<std::size_t>(run));
    }
    int run = static_cast<int>(q - p);
    assert(run <= record_left);
    record_left -= run;
    p = q;
  }
  rearm();
}

void RUNLENGTHENCODE::close() {
  flush(0);
  // The end byte must go out before the base close, which may close the target.
  target->putc(END_OF_DATA);
  ENCODINGFILTER::close();
}

const char* RUNLENGTHENCODE::name() const { return kRunLengthEncodeName; }

FILTER* build_runlength_decode(FILTER_ARGS& args) { return make_decoder<RUNLENGTHDECODE>(args); }

FILTER* build_runlength_encode(FILTER_ARGS& args) {
  OBJ* size = args.take_operand();
  // Taken from the top of the stack, the record size must be a non-negative integer; 0 means no
  // records.
  check_object_type(size, xINT);
  if (size->ivalue() < 0) raise_rangecheck();
  return make_encoder<RUNLENGTHENCODE>(args, size->ivalue());
}

}  // namespace q5
