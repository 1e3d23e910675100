// A thin layer over libjpeg for the DCT filters.
//
// libjpeg reports a fatal error by calling its error manager's error_exit,
// which must not return. Ours jumps back to a setjmp in the layer function
// that made the libjpeg call, so the jump crosses only libjpeg's own frames
// and the plain callbacks of this layer, never a frame of the interpreter.
// Each function here therefore returns a result instead of raising, and the
// caller turns a failure into a PostScript error once it is back in its own
// code.
#pragma once

#include <cstddef>

namespace q5 {

struct JPEG_GLUE;

// Where the decoder's compressed bytes come from. refill is called when
// every byte offered so far has been used: it offers more through *data and
// *len and returns 1, returns 0 at the end of the data, or -1 when reading
// failed (the owner keeps the reason). It must not throw.
struct JPEG_INPUT {
  void* context;
  int (*refill)(void* context, const unsigned char** data, std::size_t* len);
};

struct JPEG_IMAGE_INFO {
  unsigned width;   // of the output rows
  unsigned height;
  int components;   // per output pixel
};

// A decompression object reading from input, with libjpeg's memory capped at
// memory_limit bytes; null when it cannot be made.
JPEG_GLUE* jpeg_glue_create_decoder(const JPEG_INPUT& input, std::size_t memory_limit);
// The three stages of a decode; false on a libjpeg error or failed input.
bool jpeg_glue_read_header(JPEG_GLUE* g, JPEG_IMAGE_INFO* info);
bool jpeg_glue_start(JPEG_GLUE* g);
// One output row into row: 1 done, 0 no row came, -1 failed.
int jpeg_glue_read_row(JPEG_GLUE* g, unsigned char* row);
// Finishing reads up to the end-of-image marker; aborting stops at once.
bool jpeg_glue_finish(JPEG_GLUE* g);
void jpeg_glue_abort(JPEG_GLUE* g);
void jpeg_glue_destroy(JPEG_GLUE* g);
unsigned jpeg_glue_rows_read(const JPEG_GLUE* g);

// The bytes libjpeg is offered next (set before a call), and what it left of
// them (read after a call).
void jpeg_glue_offer(JPEG_GLUE* g, const unsigned char* data, std::size_t len);
void jpeg_glue_unused(const JPEG_GLUE* g, const unsigned char** data, std::size_t* len);

// Why the last call failed: libjpeg's message, and whether the input failed.
const char* jpeg_glue_message(const JPEG_GLUE* g);
bool jpeg_glue_input_failed(const JPEG_GLUE* g);

// A compression object (the DCT encoder keeps one but writes nothing).
struct JPEG_GLUE_ENCODER;
JPEG_GLUE_ENCODER* jpeg_glue_create_encoder();
void jpeg_glue_destroy_encoder(JPEG_GLUE_ENCODER* e);

}  // namespace q5
