// Sampled images: image, imagemask and colorimage in their operand and
// dictionary forms (ImageType 1, 3 and 4), and image_run, the common core
// the PDF reader calls too.
//
// One image is run at a time: `img` describes it and the row buffer holds
// one row of every data source (and room for a mask row). Rows reach the
// device raw, as read; a device that wants device colour runs the
// conversion chain over the same buffer.
//
// Sizes are computed in 64 bits and the row buffer is capped, so a huge
// width times bits times components is a limitcheck, not an overflow. The
// data sources are held in a growable array: a DeviceN image may have many.
// An image started from the data procedure of another image is a
// limitcheck that leaves the running image's record alone.
#pragma once

#include <cstdint>
#include <vector>

#include "q5/core/language/Matrix.h"
#include "q5/core/vm/Obj.h"

namespace q5 {

// Mask kinds (IMAGE::masking).
constexpr std::uint8_t MASKING_NONE = 0;
constexpr std::uint8_t MASKING_INTERLEAVE_SAMPLES = 1;  // ImageType 3, InterleaveType 1
constexpr std::uint8_t MASKING_INTERLEAVE_ROWS = 2;     // InterleaveType 2
constexpr std::uint8_t MASKING_SEPARATE = 3;            // InterleaveType 3
constexpr std::uint8_t MASKING_COLOR_KEY = 4;           // ImageType 4
constexpr std::uint8_t MASKING_SOFT = 5;                // PDF soft masks

// The largest row buffer an image may ask for (all sources plus a mask row).
constexpr std::int64_t MAX_IMAGE_ROW_BUFFER = std::int64_t{1} << 24;

struct IMAGE {
  int width = 0, height = 0;
  // 1, 2, 4, 8 or 12; for stencil masks 0 (paint the 0 samples) or -1.
  int bits = 0;
  int out_bits = 0;  // bits of the rows the conversion chain delivers
  int ncomp = 1;
  int nsources = 1;  // 1, or ncomp with a source per component
  int family = 0;    // system-name index of the samples' family; 0: the current space
  // Bytes of one component row as read, and after unpacking.
  std::int64_t row_bytes[2] = {0, 0};
  std::int64_t source_row_bytes = 0;  // bytes of one row of one source
  double bbox[4] = {0, 0, 0, 0};      // device box of the clipped image area
  MATRIX matrix;                      // image space to device space
  const double* decode = nullptr;     // ncomp (low, high) pairs; null for the identity
  const OBJ* sources = nullptr;       // nsources data sources
  int mask_width = 0, mask_height = 0;
  int mask_bits = 1;                  // the soft mask's bits (masking 5)
  std::uint8_t mask_invert = 0;
  std::uint8_t masking = MASKING_NONE;
  const OBJ* mask_source = nullptr;
};

extern IMAGE img;

// The arguments of image_run.
struct IMAGE_ARGS {
  MATRIX matrix;  // the image matrix (user space to image space)
  int width = 0, height = 0, bits = 8, ncomp = 1;
  int family = 0;  // IMAGE::family
  std::vector<OBJ> sources;  // 1, or ncomp with `multi`
  bool multi = false;
  std::vector<double> decode;  // 2 * ncomp values, or empty
  std::uint8_t masking = MASKING_NONE;
  int mask_width = 0, mask_height = 0;
  OBJ mask_source = null_obj();
  std::uint8_t mask_invert = 0;
  int mask_bits = 1;
  std::vector<double> mask_decode;  // soft masks: a (low, high) pair, or empty
  // ImageType 4: ncomp or 2 * ncomp key values.
  std::vector<std::int32_t> mask_color;
};

// Runs an image: the record filled, the device begun inside the image's
// clip, every row read (consumed even when nothing is drawn) and passed,
// the device ended. An error restores the graphics state, ends the device's
// image when it was begun, and is raised again.
void image_run(const IMAGE_ARGS& args);

// The row buffer of the running image (one row of every source, then room
// for a mask row).
unsigned char* image_row_buffer();

// The raster hand-over of begin_device_image: the record filled for an
// 8-bit raster of ncomp components in the current user space, its
// rectangle made the clip (it stays), the device begun; the row buffer, or
// null when the clip leaves nothing. `decode` (ncomp low, high pairs, kept
// by the caller until the image ends; null for 0 1) as an image's Decode.
unsigned char* image_begin_raster(int width, int height, int ncomp, const double* decode = nullptr);

// Components of the current colour space for images.
int image_color_components();

// n numbers of an array into out (typecheck for a non-number).
void get_decode_values(const OBJ& array, double* out, int n);

// Sample i of a row of `bits` (1, 2, 4, 8, 12) bits per sample.
std::uint32_t image_sample(const unsigned char* row, std::int64_t i, int bits);

// Values of the interpreter's neighbours the image code needs; stand-ins
// until the page device and the show operators install theirs.
struct IMAGE_HOOKS {
  // Whether the current page is outside the page selection. Stand-in: no.
  bool (*page_not_selected)() = nullptr;
  // How many glyphs are being shown. Stand-in: 0.
  int (*show_depth)() = nullptr;
};
extern IMAGE_HOOKS image_hooks;

// Registers image, imagemask and colorimage in systemdict.
void register_image_operators();

}  // namespace q5
