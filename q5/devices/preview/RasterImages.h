// Images painted into a page raster, shared by q5's raster devices (the
// preview writer and the raster test device) so that both paint the same
// pixels: every raster pixel whose centre, mapped into image space, falls
// in an image pixel takes that pixel's colour, unless a mask leaves it out;
// stencil masks paint the current colour where their samples say. The
// image rows go through the conversion chain to the raster's samples.
//
// A soft-masked image (mask kind 5) blends instead: its mask rows arrive as
// one byte of opacity a sample, and each pixel it paints becomes
// old + trunc((new - old) × a / 255) per byte, with a the opacity at the
// pixel's centre; where a is 0 the page stays as it was.
#pragma once

#include <cstdint>
#include <vector>

#include "q5/core/hooks/OutDevice.h"
#include "q5/core/language/Matrix.h"
#include "q5/graphics/paint/Image.h"
#include "q5/graphics/paths/Sweep.h"

namespace q5 {

// Where an image is painted: rows of `width` pixels of `samples` bytes,
// `scale` raster pixels per device unit.
struct RASTER_TARGET {
  std::uint8_t* (*row)(void* owner, int y) = nullptr;
  void* owner = nullptr;
  int width = 0, height = 0, samples = 1;
  double scale = 1;
};

class RASTER_IMAGES {
public:
  // Starts an image; `colour` is the stencil colour (samples bytes). Nothing
  // is painted when the image's matrix is singular or its converted samples
  // do not match the raster's. The conversion chain is set up against
  // `model_family` (the raster's colour family).
  void begin(const IMAGE& image, const RASTER_TARGET& target, const std::uint8_t* colour, int model_family);
  // A mask row: packed bits (1 leaves the pixel out), or for a soft mask
  // one opacity byte a sample.
  void mask_row(int row, const unsigned char* bits);
  // Paints one row (raw for stencils, else through the chain) under the
  // current clip; true when some pixel was painted.
  bool row(int row, const unsigned char* samples);
  void end();
  // The image being painted has a soft mask.
  bool soft() const { return active_ && soft_; }

private:
  void paint_trapezoid(const TRAPEZOID& t);
  // The mask sample under image point (u, v): 1 leaves the pixel out (hard
  // masks), or the opacity (soft masks); 0 without a mask.
  std::uint8_t mask_at(double u, double v) const;
  void put(std::uint8_t* out, const std::uint8_t* colour, std::uint8_t alpha) const;

  IMAGE image_;
  RASTER_TARGET target_;
  MATRIX to_image_;                    // raster pixel space to image space
  bool active_ = false;
  bool painted_ = false;
  bool soft_ = false;
  std::vector<std::uint8_t> mask_;     // soft: a byte of opacity per pixel; hard: rows of bits, 1 left out
  std::int64_t mask_row_bytes_ = 0;
  const unsigned char* row_ = nullptr;  // the converted row being painted
  int row_index_ = 0;
  std::uint8_t colour_[4] = {0, 0, 0, 0};
};

// A stencil mask in a pattern colour on a raster: the stencil marks a
// raster of its own (a byte a pixel), and once it is whole the pattern
// fills the box of the marked pixels through the device (pattern_fill runs
// the cells' PaintProcs), after which the pixels outside the stencil get
// back what they held. The device calls begin from begin_image and paint
// from end_image, after RASTER_IMAGES::end.
class PATTERN_STENCIL {
public:
  // Marks the image's pixels through `images`; `page` is the device's raster.
  void begin(const IMAGE& image, RASTER_IMAGES& images, const RASTER_TARGET& page);
  bool active() const { return !marks_.empty(); }
  // The current pattern painted on `device` where the stencil marked.
  void paint(OUTDEVICE* device);
  // Forgets a stencil an error left unfinished.
  void reset() { marks_.clear(); }

private:
  std::vector<std::uint8_t> marks_;  // rows from first_row_ on, a byte a pixel, 1 marked
  std::vector<std::uint8_t> spare_;  // where marks outside those rows go
  int first_row_ = 0;
  RASTER_TARGET page_;
};

}  // namespace q5
