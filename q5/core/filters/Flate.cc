#include "q5/core/filters/Flate.h"

#include <cstdlib>

#include "q5/core/filters/Predictors.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {
const char kFlateDecodeName[] = "FlateDecode";
const char kFlateEncodeName[] = "FlateEncode";
constexpr int DEFAULT_EFFORT = 6;

// zlib's allocator: zeroed memory from the C heap. A failure is reported to
// zlib as a null result; the caller ends the run after zlib returns, so
// nothing unwinds through zlib's frames.
voidpf zlib_alloc(voidpf, uInt items, uInt size) { return std::calloc(items, size); }
void zlib_free(voidpf, voidpf p) { std::free(p); }

void prepare(z_stream& zs) {
  zs = z_stream{};
  zs.zalloc = zlib_alloc;
  zs.zfree = zlib_free;
}

// Turns a failed set-up into the interpreter's answer.
void check_init(int result) {
  if (result == Z_MEM_ERROR) out_of_memory();
  if (result != Z_OK) raise_ioerror();
}
}  // namespace

int flate_window_bits(int effort) {
  static const int bits[10] = {10, 10, 10, 10, 10, 11, 12, 13, 14, 15};
  return effort >= 0 && effort <= 9 ? bits[effort] : bits[DEFAULT_EFFORT];
}

// ---- FlateDecode ----

void FLATEDECODE::init() {
  prepare(zs);
  int result = inflateInit(&zs);
  if (result != Z_OK) inflateEnd(&zs);
  check_init(result);
  live = 1;
}

void FLATEDECODE::end_zlib() {
  if (live) inflateEnd(&zs);
  live = 0;
}

void FLATEDECODE::fill() {
  get_ptr = put_ptr = buf_start;
  if (damaged) raise_ioerror();
  if (!live) {
    status = STREAM_AT_END;
    return;
  }
  zs.next_out = buf_start;
  zs.avail_out = static_cast<uInt>(BUFFER_SIZE);
  bool bad = false;
  while (zs.avail_out > 0) {
    int result;
    uInt room = zs.avail_out;
    uInt offered;
    if (source->get_ptr < source->put_ptr) {
      // The source's bytes in place: what zlib leaves stays in the source.
      zs.next_in = source->get_ptr;
      zs.avail_in = offered = static_cast<uInt>(source->put_ptr - source->get_ptr);
      result = inflate(&zs, Z_NO_FLUSH);
      source->get_ptr = zs.next_in;
      if (source->get_ptr == source->put_ptr && source->status == STREAM_OPEN && !source->pushback) source->fill();
    } else {
      int c = source->getc();
      Bytef byte = static_cast<Bytef>(c);
      zs.next_in = &byte;
      zs.avail_in = offered = c < 0 ? 0 : 1;
      result = inflate(&zs, c < 0 ? Z_FINISH : Z_NO_FLUSH);
      if (zs.avail_in) source->ungetc(c);
    }
    bool progress = zs.avail_out != room || zs.avail_in != offered;
    zs.next_in = nullptr;
    zs.avail_in = 0;
    if (result == Z_STREAM_END) {
      status = STREAM_AT_END;
      end_zlib();
      break;
    }
    if (result == Z_MEM_ERROR) out_of_memory();
    // Damaged data, or no way on: the source ended before the stream did.
    if ((result != Z_OK && result != Z_BUF_ERROR) || !progress) {
      bad = true;
      break;
    }
  }
  put_ptr = zs.next_out ? zs.next_out : buf_start;
  zs.next_out = nullptr;
  if (!bad) return;
  end_zlib();
  // The bytes decoded before the damage are still delivered.
  if (put_ptr > buf_start)
    damaged = 1;
  else
    raise_ioerror();
}

void FLATEDECODE::close() {
  end_zlib();
  DECODINGFILTER::close();
}

const char* FLATEDECODE::name() const { return kFlateDecodeName; }

// ---- FlateEncode ----

void FLATEENCODE::init(int effort) {
  if (effort < 0 || effort > 9) effort = DEFAULT_EFFORT;
  prepare(zs);
  int result = deflateInit2(&zs, effort, Z_DEFLATED, flate_window_bits(effort), 8, Z_DEFAULT_STRATEGY);
  if (result != Z_OK) deflateEnd(&zs);
  check_init(result);
  live = 1;
}

void FLATEENCODE::deflate_out(int flush_mode) {
  for (;;) {
    Bytef spill[256];
    // Straight into the target's buffer while it has room there.
    bool direct = target->put_ptr < target->get_ptr;
    zs.next_out = direct ? target->put_ptr : spill;
    zs.avail_out = static_cast<uInt>(direct ? target->get_ptr - target->put_ptr : sizeof spill);
    uInt room = zs.avail_out;
    int result = deflate(&zs, flush_mode);
    std::size_t made = room - zs.avail_out;
    zs.next_out = nullptr;
    if (result == Z_STREAM_ERROR) raise_ioerror();
    if (direct)
      target->put_ptr += made;
    else
      target->write(spill, made);
    if (flush_mode == Z_FINISH ? result == Z_STREAM_END : zs.avail_out != 0 && zs.avail_in == 0) break;
    // A full target is emptied before the next round.
    if (direct && target->put_ptr == target->get_ptr) target->flush(0);
  }
}

void FLATEENCODE::flush(int) {
  if (put_ptr == buf_start) return;
  if (!live) raise_ioerror();
  zs.next_in = buf_start;
  zs.avail_in = static_cast<uInt>(buffered());
  try {
    deflate_out(Z_NO_FLUSH);
  } catch (...) {
    // The target refused coded bytes: what was taken in can no longer be
    // coded into a correct stream, so the encoder stops here and every
    // later write is an ioerror instead of coding the same bytes twice.
    end_zlib();
    rearm();
    throw;
  }
  zs.next_in = nullptr;
  rearm();
}

void FLATEENCODE::close() {
  try {
    flush(0);
    zs.avail_in = 0;
    deflate_out(Z_FINISH);
  } catch (...) {
    // The last bytes could not be written (a full string target, a failing
    // file): the zlib state is released and the stream ends closed all the
    // same, so the error is reported once and nothing outlives the stream.
    // A target this filter would close is closed with its save level.
    end_zlib();
    close_in_place();
    throw;
  }
  end_zlib();
  ENCODINGFILTER::close();
}

void FLATEENCODE::end_zlib() {
  if (live) deflateEnd(&zs);
  live = 0;
}

const char* FLATEENCODE::name() const { return kFlateEncodeName; }

// ---- Builders ----

FILTER* build_flate_decode(FILTER_ARGS& args) {
  PREDICTOR_PARAMS predictor = read_predictor_params(args);
  auto* f = make_decoder<FLATEDECODE>(args);
  f->init();
  return predictor_over(f, predictor);
}

FILTER* build_flate_encode(FILTER_ARGS& args) {
  PREDICTOR_PARAMS predictor = read_predictor_params(args);
  int effort = args.int_param("Effort", DEFAULT_EFFORT);
  auto* f = make_encoder<FLATEENCODE>(args);
  f->init(effort);
  return predictor_into(f, predictor);
}

}  // namespace q5
