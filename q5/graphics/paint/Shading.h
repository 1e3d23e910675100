// Smooth shading: shfill and shading patterns. The interpreter does not
// rasterise shadings itself. shading_render reads and checks the shading
// dictionary into a SHADING record, clips to the shading's BBox, paints
// the Background where a pattern asks for it, and hands the shading to the
// current device's paint_shading: once for the function-based, axial and
// radial types (1 to 3), once per triangle for the mesh types 4 and 5, and
// once per patch for types 6 and 7, each call between gsave and grestore.
// A mesh in an Indexed space (no Function) reaches the devices in the base
// space, each vertex's entry looked up, so that colours are interpolated
// between entries rather than between indexes.
//
// Every error restores the graphics state to its depth at entry and frees
// the shading's function before it is raised again. Beyond the checks the
// language gives: BitsPerCoordinate, BitsPerComponent and BitsPerFlag
// outside 1-32, 1-16 and 0-8 are a rangecheck, so is a Function whose
// input or output count does not fit the shading, and a first patch whose
// flag shares an edge with a patch never read.
#pragma once

#include <cstdint>

#include "q5/core/language/BBox.h"
#include "q5/core/vm/Obj.h"

namespace q5 {

class FUNCTION;
class OUTDEVICE;

// Type data of types 1 to 3.
struct SHADING_FUNCTION_PARAMS {
  double domain[4] = {0, 1, 0, 1};        // x0 x1 y0 y1
  double matrix[6] = {1, 0, 0, 1, 0, 0};
};
struct SHADING_AXIAL_PARAMS {
  double domain[2] = {0, 1};
  double coords[6] = {};  // x0 y0 x1 y1 (axial), x0 y0 r0 x1 y1 r1 (radial)
};
// Types 4 to 7: the current triangle (3 points) or patch (16 points in the
// data order of patch meshes; type 6 fills the first 12, the boundary).
struct SHADING_MESH_PARAMS {
  double points[16][2] = {};
};

// What every device's paint_shading receives; valid only during the call.
struct SHADING {
  OBJ dict{};
  OBJ colorspace{};
  BBOX bbox;                   // normalised; empty without a BBox
  FUNCTION* function = nullptr;
  void* params = nullptr;       // one of the structs above, by type
  double* colors = nullptr;     // mesh types: nvalues per vertex or corner
  // With paint_background: the Background's ncomps values, null without one.
  const double* background = nullptr;
  std::uint8_t type = 0;
  std::uint8_t ncomps = 0;
  std::uint8_t nvalues = 0;     // 1 with a Function, else ncomps
  std::uint8_t paint_background = 0;
  std::uint8_t extend[2] = {0, 0};
  std::uint8_t antialias = 0;
};

// Reads shading.dict into the record and draws; the caller sets dict and
// paint_background.
void shading_render(SHADING& shading);

// What every device's shfill does with the dictionary: a SHADING without
// background through shading_render. Returns 0.
int shading_shfill(const OBJ& dict);

// The pattern side: paints the current path (rule) with the current
// shading pattern on the device (the current one when null). Installed as
// pattern_hooks.fill_shading.
void pattern_fill_shading(int rule, OUTDEVICE* device);

// Registers shfill and installs the pattern hook.
void register_shading_operators();

}  // namespace q5
