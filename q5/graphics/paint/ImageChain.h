// Image conversion chains: the rows of the running image (Image.h), raw as
// read, turned into 8-bit samples of the device's process colour model by
// a short list of row converters, each reading the previous one's output.
//
// Everything per pixel is table driven: Indexed and Separation spaces are
// sampled once per image into tables with an entry for every possible
// sample value (4096 for 12-bit data, so indexes above 255 keep their own
// colours), device conversions use 8-bit tables. DeviceN images run their
// tint transform per pixel. The chain holds as many stages as a set-up
// needs.
#pragma once

#include <cstdint>
#include <vector>

namespace q5 {

struct CONVERSION;
using CONVERTER = void (*)(const CONVERSION& stage, const unsigned char* in, unsigned char* out);

struct CONVERSION {
  CONVERTER converter = nullptr;
  std::vector<unsigned char> out;  // the stage's output row
  int width = 0;                   // pixels per row
  int in_components = 1, out_components = 1;
  bool in_interleaved = true, out_interleaved = true;
  int bits = 8;                        // unpack and lookup stages: bits of the samples read
  std::vector<unsigned char> table;    // the stage's lookup table(s)
  std::vector<std::int32_t> wide;      // RGB to CMYK: undercolour removal (may be negative)
  std::vector<double> ranges;          // tint transform into a CIE space: low, high per output
};

struct CONVERSION_CHAIN {
  std::vector<CONVERSION> stages;
  // Runs every stage over `row`; the last output, or row itself without stages.
  const unsigned char* run(const unsigned char* row);
};

// Builds the device chain for the running image and the graphics state;
// the number of device components (1 for stencil masks).
int conversions_setup();
// The device chain over the current row buffer: width x components bytes,
// pixel after pixel.
const unsigned char* device_pipeline_run();
// The device chain, for tests.
CONVERSION_CHAIN& device_chain();
// The CIE stage compiles 1 or 3 inputs into 1, 3 or 4 outputs; any other
// pair is refused with a message and undefinedresult. The colour rendering
// reader admits only 3 or 4 table outputs, so no program reaches the refusal
// today; it stays for the day a rendering of another width gets through.
void check_cie_stage(int inputs, int outputs);

// Builds the soft-mask chain: a row of mask_width samples of `bits` bits
// (1, 2, 4, 8, 12) to 8-bit mask values, through the decode pair (low,
// high) when one is given.
void device_pipeline_unpack(int bits, int mask_width, const double* decode);
// The soft-mask chain over a raw mask row: mask_width bytes.
const unsigned char* mask_pipeline_run(const unsigned char* row);

// Components of the process colour model: 1 gray, 3 RGB, 4 CMYK, else 1.
int process_components();

// Starts an 8-bit device raster of width x height in the current user
// space, ncomp components per pixel: the clip is set to it (and stays), the
// image record filled and the device begun. The row buffer to fill, or null
// when nothing would be drawn (unselected page, empty clip). The bytes
// span 0 to 1 of each component, or the decode pairs given (ncomp low,
// high pairs, kept until the image ends): a CIE-based space's ranges.
unsigned char* begin_device_image(int width, int height, int ncomp, const double* decode = nullptr);

struct SHADING;

// Makes the device chain one lookup stage from an 8-bit shading parameter
// to device colour (process colour model, no transfer): entry i is the
// shading's function at t = i/255, mapped to the domain pair when one is
// given, set as the colour of the current space and converted. The stage
// reads one byte per pixel of the raster begun by begin_device_image and
// writes interleaved or planar rows. The device's component count. Errors
// of the function's colour space propagate with the graphics state as it
// was; rangecheck without a function.
int device_pipeline_lookup(const SHADING& shading, const double* domain, bool out_interleaved);
// The same stage from a table device_pipeline_lookup made before (256
// entries of m bytes, m the device's component count), so that a shading
// drawn again converts no colours; and the table of the last lookup made.
void device_pipeline_use_lookup(const std::vector<std::uint8_t>& table, int m, bool out_interleaved);
const std::vector<std::uint8_t>& device_pipeline_lookup_table();

}  // namespace q5
