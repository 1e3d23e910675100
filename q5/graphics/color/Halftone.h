// Halftone screens: setscreen, setcolorscreen and sethalftone turn every
// screen into a threshold cell that the current device receives
// (OUTDEVICE::new_halftone, set_screen, halftone_id), and the current...
// operators give the halftone back as it was set.
//
// A spot-function screen becomes the rational cell the screen makes on the
// device grid: the spot function is sampled at every cell pixel, the pixels
// are ranked, and a cell of fewer than 256 pixels is doubled in both
// directions, each pixel's four copies taking consecutive thresholds in a
// pseudo-random order. Threshold-array halftones are converted directly.
//
// Every size that comes from the program (Width x Height, the squares of a
// type 10 halftone, the spot cell) is computed in 64 bits and capped, so no
// product can wrap round to match a short string.
#pragma once

#include <cstdint>
#include <vector>

#include "common/RefCounted.h"
#include "q5/core/vm/Obj.h"
#include "q5/graphics/color/Transfer.h"

namespace q5 {

// One threshold cell handed to OUTDEVICE::set_screen; the device owns it
// from then on and frees it with release_screen_cell (OutDevice.h).
struct SCREEN {
  std::int32_t size = 0;    // number of thresholds: width x rows
  std::int32_t width = 0;   // cell width in device pixels
  std::int32_t shift = 0;   // horizontal shift each time the cell repeats downwards
  std::int32_t levels = 0;  // thresholds lie in 0..levels-1
  std::vector<std::int32_t> thresholds;  // row by row
};

// The halftone record of the graphics state: the id the device gave it.
class HALFTONE : public common::RefCounted {
public:
  std::int32_t id = 0;
};

// The per-colorant halftone transfer functions of the last sethalftone,
// newest first.
class HTTRANSFERS : public common::RefCounted {
public:
  struct NODE {
    common::Ref<SAMPLED_TABLE> table;
    std::int32_t colorant;  // name index
  };
  std::vector<NODE> nodes;
};

// A spot cell may have at most this many pixels (limitcheck from here on).
constexpr std::int64_t MAX_SPOT_CELL = 1000000;
// The largest threshold array (Width x Height, or the two squares of a
// type 10 halftone) accepted: limitcheck beyond. Also the most bytes a
// type 6 halftone reads from its file.
constexpr std::int64_t MAX_THRESHOLD_ARRAY = 16 * 1024 * 1024;
// Thresholds of spot cells are reduced to at most this many levels.
constexpr std::int32_t MAX_SCREEN_LEVELS = 65280;
// A spot result of 1 becomes this threshold value.
constexpr double SPOT_SCALE = 2147483631.0;

// The cell of a spot-function screen (angle in degrees) through the device
// resolution matrix. rangecheck for spot results beyond +-1.1, limitcheck
// for a cell of MAX_SPOT_CELL pixels or more; an error of the spot function
// propagates (the cell is freed).
SCREEN screen_cell(double frequency, double angle, OBJ spot);

// Divides the thresholds so that at most MAX_SCREEN_LEVELS remain; the
// number of levels.
std::int32_t screen_reduce_levels(std::int32_t size, std::vector<std::int32_t>& thresholds);

// Marks the procedures the halftone transfer tables hold.
void httransfers_gc_mark(const HTTRANSFERS* list);

// Registers the halftone operators and installs the devices' release of a
// screen cell.
void register_halftone_operators();

}  // namespace q5
