/*
 * Connects libjpeg, through the glue layer, to the filter chain, so that JPEG data read from a
 * source filter comes out as image rows. Before every glue call, offer hands libjpeg the source's
 * buffered bytes in place, and take_back afterwards moves the source's read pointer to where
 * libjpeg stopped. When that buffer runs out, libjpeg calls refill_input, which offers the buffer
 * again or one byte taken by getc. start reads the header, checks the size and allocates one row;
 * fill decodes a row per call, and close finishes or aborts the decoder.
 */
#include "q5/core/filters/DctDecode.h"

#include "common/Checked.h"
#include "q5/core/filters/CodecLimits.h"
#include "q5/core/filters/JpegGlue.h"
#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"

namespace q5 {

namespace {
const char kDctDecodeName[] = "DCTDecode";
const char kDctEncodeName[] = "DCTEncode";

// The glue passes back the DCTDECODE given as context at construction. The result is 1 for data, 0
// for the end of the source, and -1 for an error.
int refill_from_filter(void* context, const unsigned char** data, std::size_t* len) {
  return static_cast<DCTDECODE*>(context)->refill_input(data, len);
}
}  // namespace

DCT_PARAMS dct_params_from_dict(const OBJ& dict) {
  DCT_PARAMS p;
  p.Rows = dict_get_int_opt(dict, name_obj("Rows"), p.Rows);
  p.Columns = dict_get_int_opt(dict, name_obj("Columns"), p.Columns);
  p.Colors = dict_get_int_opt(dict, name_obj("Colors"), p.Colors);
  p.ColorTransform = dict_get_int_opt(dict, name_obj("ColorTransform"), p.ColorTransform);
  p.Relax = dict_get_int_opt(dict, name_obj("Relax"), p.Relax);
  p.Picky = dict_get_int_opt(dict, name_obj("Picky"), p.Picky);
  OBJ key = name_obj("QFactor");
  if (OBJ* q = dict_get_noted(dict, key)) {
    if (q->objtype() == xINT)
      p.QFactor = q->ivalue();
    else if (q->objtype() == REAL)
      p.QFactor = real_value(*q);
    else
      error_typecheck();
    // The test is negated so that a NaN QFactor also fails it.
    if (!(p.QFactor >= 0 && p.QFactor <= 1000000)) error_rangecheck();
  }
  return p;
}

// ---- DCTDecode ----

DCTDECODE::DCTDECODE(FILTER* src, bool close_src) : DECODINGFILTER(src, close_src), glue(nullptr) {
  // libjpeg may keep whole-image coefficient buffers (progressive files):
  // two bytes per sample, so twice the image limit covers any valid image.
  glue = jpeg_glue_create_decoder(JPEG_INPUT{this, refill_from_filter}, codec_limits.max_image_bytes * 2);
  if (!glue) raise_ioerror();
}

int DCTDECODE::refill_input(const unsigned char** data, std::size_t* len) {
  FILTER* s = source;
  // libjpeg asks again only after using all it was offered, so an in-place offer is consumed by
  // moving the source's read pointer to its end.
  if (offer_kind == OFFER_SOURCE) s->get_ptr = s->put_ptr;  // all of it was used
  offer_kind = OFFER_NONE;
  try {
    // Pushed-back bytes have to come first, and only getc yields them, so the buffer is offered in
    // place only when there is no pushback.
    if (s->pushback == 0 && s->get_ptr < s->put_ptr) {
      *data = s->get_ptr;
      *len = static_cast<std::size_t>(s->put_ptr - s->get_ptr);
      offer_kind = OFFER_SOURCE;
      return 1;
    }
    int c = s->getc();
    if (c < 0) return 0;
    cell = static_cast<std::uint8_t>(c);
    *data = &cell;
    *len = 1;
    offer_kind = OFFER_CELL;
    return 1;
  } catch (const PS_UNWIND& u) {
    // The exception must not pass through libjpeg, so its status is kept for fail to raise again.
    source_error = u.status;
    return -1;
  } catch (...) {
    source_error = E_ioerror;
    return -1;
  }
}

void DCTDECODE::offer() {
  const unsigned char* data;
  std::size_t len;
  jpeg_glue_unused(glue, &data, &len);
  // Offering the source now would lose the unused byte, which has already been taken out of the
  // source.
  if (offer_kind == OFFER_CELL && len > 0) return;  // libjpeg still holds that byte
  FILTER* s = source;
  if (s->pushback == 0 && s->get_ptr < s->put_ptr) {
    jpeg_glue_offer(glue, s->get_ptr, static_cast<std::size_t>(s->put_ptr - s->get_ptr));
    offer_kind = OFFER_SOURCE;
  } else {
    jpeg_glue_offer(glue, nullptr, 0);
    offer_kind = OFFER_NONE;
  }
}

void DCTDECODE::take_back() {
  if (offer_kind != OFFER_SOURCE) return;
  const unsigned char* data;
  std::size_t len;
  jpeg_glue_unused(glue, &data, &len);
  // What libjpeg has not used stays in the source for whoever reads next.
  source->get_ptr = const_cast<std::uint8_t*>(data);
  offer_kind = OFFER_NONE;
}

void DCTDECODE::release() {
  if (offer_kind == OFFER_CELL) {
    const unsigned char* data;
    std::size_t len;
    jpeg_glue_unused(glue, &data, &len);
    // A byte taken by getc but not yet used goes back to the source, which then stands right after
    // what libjpeg consumed.
    if (len > 0) source->ungetc(cell);
  }
  offer_kind = OFFER_NONE;
  jpeg_glue_destroy(glue);
  glue = nullptr;
}

void DCTDECODE::fail() {
  int error = source_error;
  // The message is fetched before the glue is destroyed, and it is printed only for libjpeg's own
  // errors.
  if (!error) err_printf("%s\n", jpeg_glue_message(glue));
  jpeg_glue_destroy(glue);
  glue = nullptr;
  offer_kind = OFFER_NONE;
  drop_buffer();
  status = STREAM_AT_END;
  // An error of the source comes out as itself.
  if (error) throw PS_UNWIND{error};
  raise_ioerror();
}

void DCTDECODE::start() {
  started = 1;
  JPEG_IMAGE_INFO info{};
  offer();
  bool ok = jpeg_glue_read_header(glue, &info);
  take_back();
  if (!ok) fail();
  // The row and the whole image are checked before anything is allocated.
  std::size_t row = 0, total = 0;
  // Example: 4000 x 3000 x 3 needs 36,000,000 bytes and passes the default limit of 1 << 30, while
  // 40000 x 40000 x 3 needs 4,800,000,000 and is refused. A zero width or component count is
  // refused; a zero height passes, and the first fill then closes the stream.
  if (!common::CheckedMul<std::size_t>(info.width, static_cast<std::size_t>(info.components), row) ||
      !common::CheckedMul<std::size_t>(row, info.height, total) || row == 0 || total > codec_limits.max_image_bytes) {
    err_printf("DCTDecode: image of %u x %u x %d samples is too large\n", info.width, info.height, info.components);
    release();
    this->status = STREAM_AT_END;
    raise_ioerror();
  }
  height = info.height;
  // A heap buffer of exactly one row, owned by the filter and freed when it closes.
  set_buffer(nullptr, row);
  offer();
  ok = jpeg_glue_start(glue);
  take_back();
  if (!ok) fail();
}

void DCTDECODE::fill() {
  if (!glue) {
    drop_buffer();
    status = STREAM_AT_END;
    return;
  }
  if (!started) start();
  if (jpeg_glue_rows_read(glue) >= height) {
    close();  // the object is a CLOSEDFILTER from here on
    return;
  }
  offer();
  int r = jpeg_glue_read_row(glue, buf_start);
  take_back();
  if (r < 0) fail();
  if (r == 0) {
    close();
    return;
  }
  // The whole row buffer is now readable data.
  get_ptr = buf_start;
  put_ptr = buf_end;
}

void DCTDECODE::close() {
  if (glue) {
    if (started) {
      offer();
      // finish is used only when every row was read. take_back then leaves the source positioned
      // after what libjpeg read.
      if (jpeg_glue_rows_read(glue) >= height)
        jpeg_glue_finish(glue);  // reads up to the end-of-image marker
      else
        jpeg_glue_abort(glue);
      take_back();
    }
    release();
  }
  DECODINGFILTER::close();
}

void DCTDECODE::gc_mark(GC_MARKER& marker) {
  if (marker.mark_range(this, sizeof *this) && source) source->gc_mark(marker);
}

const char* DCTDECODE::name() const { return kDctDecodeName; }

// ---- DCTEncode ----

DCTENCODE::DCTENCODE(FILTER* tgt, bool close_tgt) : ENCODINGFILTER(tgt, close_tgt), encoder(nullptr) {
  encoder = jpeg_glue_create_encoder();
  if (!encoder) raise_ioerror();
}

void DCTENCODE::flush(int) {
  drop_buffer();
  err_puts("DCTEncode not implemented\n");
  raise_undefinedresult();
}

void DCTENCODE::close() {
  // Everything is released before the error is reported, so a stream that
  // fails to close is closed all the same and never fails again.
  jpeg_glue_destroy_encoder(encoder);
  encoder = nullptr;
  if (close_target)
    target->close();
  else
    target->flush(0);
  close_in_place();
  err_puts("DCTEncode not implemented\n");
  raise_undefinedresult();
}

void DCTENCODE::gc_mark(GC_MARKER& marker) {
  if (marker.mark_range(this, sizeof *this) && target) target->gc_mark(marker);
}

const char* DCTENCODE::name() const { return kDctEncodeName; }

FILTER* build_dct_decode(FILTER_ARGS& args) {
  if (args.has_params()) dct_params_from_dict(args.params());
  return make_decoder<DCTDECODE>(args);
}

FILTER* build_dct_encode(FILTER_ARGS& args) {
  dct_params_from_dict(args.params());
  return make_encoder<DCTENCODE>(args);
}

}  // namespace q5
