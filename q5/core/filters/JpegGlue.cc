// Plain C-style code on purpose: nothing with a destructor may be live in a
// frame that a longjmp from error_exit skips, so this file holds only the
// setjmp wrappers and libjpeg's callbacks, all over plain structs.
#include "q5/core/filters/JpegGlue.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace q5 {

namespace {
// Progressive files may hold any number of scans; each one rereads the whole
// coefficient buffer, so a file with thousands of tiny scans would take
// forever. Real files use a dozen or so.
constexpr int MAX_SCANS = 1000;
// The two bytes handed to libjpeg once the input has ended early; skip_input_data recognises them
// by their address, not their contents.
const JOCTET END_OF_IMAGE[2] = {0xFF, JPEG_EOI};
}  // namespace

// One calloc'd block holds libjpeg's object and every manager it points to, so client_data leads
// each callback back here. jump is set afresh by each layer function before it calls libjpeg.
// input_failed tells a failed source apart from a libjpeg error.
struct JPEG_GLUE {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  jpeg_source_mgr src;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  JPEG_INPUT input;
  int input_failed;
  char message[JMSG_LENGTH_MAX];
};

struct JPEG_GLUE_ENCODER {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  std::jmp_buf jump;
};

namespace {

JPEG_GLUE* glue_of(j_common_ptr c) { return static_cast<JPEG_GLUE*>(c->client_data); }

// Jumps to the setjmp of whichever layer function is running, so this may only be reached from
// inside a libjpeg call made by one of them.
[[noreturn]] void fail_with(JPEG_GLUE* g, const char* text) {
  std::snprintf(g->message, sizeof g->message, "%s", text);
  std::longjmp(g->jump, 1);
}

// The message is formatted before the jump so that jpeg_glue_message can report it after the layer
// function returns false.
void error_exit(j_common_ptr c) {
  JPEG_GLUE* g = glue_of(c);
  (*c->err->format_message)(c, g->message);
  std::longjmp(g->jump, 1);
}

// Warnings (corrupt data that libjpeg can step over, data that ends early)
// are not shown.
void emit_message(j_common_ptr, int) {}

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

// Never suspends: it always returns TRUE with bytes offered, or it leaves by a jump.
boolean fill_input_buffer(j_decompress_ptr d) {
  JPEG_GLUE* g = glue_of(reinterpret_cast<j_common_ptr>(d));
  const unsigned char* data = nullptr;
  std::size_t len = 0;
  int r = g->input.refill(g->input.context, &data, &len);
  if (r < 0) {
    g->input_failed = 1;
    fail_with(g, "reading the JPEG data failed");
  }
  if (r == 0 || len == 0) {
    // The data ended early: an end-of-image marker lets libjpeg finish the
    // image, filling the rows it has no data for.
    data = END_OF_IMAGE;
    len = sizeof END_OF_IMAGE;
  }
  g->src.next_input_byte = data;
  g->src.bytes_in_buffer = len;
  return TRUE;
}

// Skips count bytes across as many refills as needed. With count 10 and 4 bytes buffered, it drops
// those 4, refills, then drops 6. If the data has ended, it stops without consuming the
// substituted marker, which libjpeg still needs.
void skip_input_data(j_decompress_ptr d, long count) {
  JPEG_GLUE* g = glue_of(reinterpret_cast<j_common_ptr>(d));
  while (count > 0) {
    if (g->src.bytes_in_buffer == 0) {
      fill_input_buffer(d);
      if (g->src.next_input_byte == END_OF_IMAGE) return;
    }
    std::size_t n = g->src.bytes_in_buffer < static_cast<std::size_t>(count) ? g->src.bytes_in_buffer
                                                                              : static_cast<std::size_t>(count);
    g->src.next_input_byte += n;
    g->src.bytes_in_buffer -= n;
    count -= static_cast<long>(n);
  }
}

// libjpeg calls this periodically during decoding, so the scan count is checked while input is
// still being read.
void progress_monitor(j_common_ptr c) {
  if (!c->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > MAX_SCANS) fail_with(glue_of(c), "too many scans in a progressive JPEG");
}

}  // namespace

namespace {
// The setjmp sits in this small frame so that a failure inside jpeg_create_decompress lands here
// and returns false.
bool create_decompress(JPEG_GLUE* g) {
  if (setjmp(g->jump)) return false;
  jpeg_create_decompress(&g->d);
  return true;
}
bool create_compress(JPEG_GLUE_ENCODER* e) {
  if (setjmp(e->jump)) return false;
  jpeg_create_compress(&e->c);
  return true;
}
}  // namespace

JPEG_GLUE* jpeg_glue_create_decoder(const JPEG_INPUT& input, std::size_t memory_limit) {
  auto* g = static_cast<JPEG_GLUE*>(std::calloc(1, sizeof(JPEG_GLUE)));
  if (!g) return nullptr;
  g->input = input;
  // The error manager and client_data are installed before creation because creation can already
  // report an error through them.
  g->d.err = jpeg_std_error(&g->err);
  g->err.error_exit = error_exit;
  g->err.emit_message = emit_message;
  g->d.client_data = g;
  if (!create_decompress(g)) {
    std::free(g);
    return nullptr;
  }
  // d.mem exists only once the object has been created.
  g->d.mem->max_memory_to_use = static_cast<long>(memory_limit);
  g->src.init_source = init_source;
  g->src.fill_input_buffer = fill_input_buffer;
  g->src.skip_input_data = skip_input_data;
  g->src.resync_to_restart = jpeg_resync_to_restart;
  g->src.term_source = term_source;
  g->d.src = &g->src;
  g->progress.progress_monitor = progress_monitor;
  g->d.progress = &g->progress;
  return g;
}

bool jpeg_glue_read_header(JPEG_GLUE* g, JPEG_IMAGE_INFO* info) {
  if (setjmp(g->jump)) return false;
  // With TRUE, libjpeg treats a header without an image as an error itself. Any other result still
  // becomes a failure here. The output dimensions are computed now so that info is filled before
  // decompression starts.
  if (jpeg_read_header(&g->d, TRUE) != JPEG_HEADER_OK) fail_with(g, "no image in the JPEG data");
  jpeg_calc_output_dimensions(&g->d);
  info->width = g->d.output_width;
  info->height = g->d.output_height;
  info->components = g->d.output_components;
  return true;
}

bool jpeg_glue_start(JPEG_GLUE* g) {
  if (setjmp(g->jump)) return false;
  jpeg_start_decompress(&g->d);
  return true;
}

int jpeg_glue_read_row(JPEG_GLUE* g, unsigned char* row) {
  if (setjmp(g->jump)) return -1;
  JSAMPROW rows[1] = {row};
  return jpeg_read_scanlines(&g->d, rows, 1) == 1 ? 1 : 0;
}

bool jpeg_glue_finish(JPEG_GLUE* g) {
  if (setjmp(g->jump)) return false;
  jpeg_finish_decompress(&g->d);
  return true;
}

void jpeg_glue_abort(JPEG_GLUE* g) {
  // A failure while aborting is ignored.
  if (setjmp(g->jump)) return;
  jpeg_abort_decompress(&g->d);
}

void jpeg_glue_destroy(JPEG_GLUE* g) {
  if (!g) return;
  // The block is freed even when libjpeg's own cleanup fails.
  if (!setjmp(g->jump)) jpeg_destroy_decompress(&g->d);
  std::free(g);
}

unsigned jpeg_glue_rows_read(const JPEG_GLUE* g) { return g->d.output_scanline; }

// Writes libjpeg's source pointers directly, so the caller's buffered bytes are read in place.
// jpeg_glue_unused then tells how many of them remain.
void jpeg_glue_offer(JPEG_GLUE* g, const unsigned char* data, std::size_t len) {
  g->src.next_input_byte = data;
  g->src.bytes_in_buffer = len;
}

void jpeg_glue_unused(const JPEG_GLUE* g, const unsigned char** data, std::size_t* len) {
  *data = g->src.next_input_byte;
  *len = g->src.bytes_in_buffer;
}

const char* jpeg_glue_message(const JPEG_GLUE* g) { return g->message; }
bool jpeg_glue_input_failed(const JPEG_GLUE* g) { return g->input_failed != 0; }

JPEG_GLUE_ENCODER* jpeg_glue_create_encoder() {
  auto* e = static_cast<JPEG_GLUE_ENCODER*>(std::calloc(1, sizeof(JPEG_GLUE_ENCODER)));
  if (!e) return nullptr;
  e->c.err = jpeg_std_error(&e->err);
  // The encoder keeps no message; an error only jumps back.
  e->err.error_exit = [](j_common_ptr c) { std::longjmp(static_cast<JPEG_GLUE_ENCODER*>(c->client_data)->jump, 1); };
  e->err.emit_message = emit_message;
  e->c.client_data = e;
  if (!create_compress(e)) {
    std::free(e);
    return nullptr;
  }
  return e;
}

void jpeg_glue_destroy_encoder(JPEG_GLUE_ENCODER* e) {
  if (!e) return;
  if (!setjmp(e->jump)) jpeg_destroy_compress(&e->c);
  std::free(e);
}

}  // namespace q5
