// The JPXDecode filter: JPEG 2000 data (a JP2 file or a bare code stream)
// decoded through OpenJPEG into rows of 8-bit samples.
//
// The whole image is decoded when the filter is built. Its compressed data
// is read from the source in blocks of up to 8192 bytes, only as far as the
// JP2 boxes and code-stream markers say it reaches, so data that follows it
// in the same source stays there, apart from the rest of the last block.
#pragma once

#include <cstdint>

#include "q5/core/filters/Filter.h"
#include "q5/core/filters/FilterOp.h"

struct opj_image;

namespace q5 {

// Whether the current colour space is Indexed: the graphics code installs
// this; then only component 0 (the palette index) is delivered.
inline bool (*jpx_current_space_is_indexed)() = nullptr;

class JPXDECODE : public DECODINGFILTER {
public:
  // Builds the filter and decodes the image: ioerror when no image results
  // or the image is not 8-bit grey or RGB with even components; an error of
  // the source comes out as itself.
  static JPXDECODE* make(FILTER* src, bool close_src);

  void fill() override;
  void close() override;
  void gc_mark(GC_MARKER& marker) override;
  const char* name() const override;

  JPXDECODE(FILTER* src, bool close_src, opj_image* image, int count, const int* components);
  // The components delivered per pixel (1 when the space is Indexed).
  int components() const { return ncomps; }

private:
  opj_image* image;
  int ncomps;
  int comps[3];
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t next_row = 0;
};

// The filter operator's builder (a dictionary is accepted and ignored).
FILTER* build_jpx_decode(FILTER_ARGS& args);

}  // namespace q5
