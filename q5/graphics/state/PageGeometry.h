// The CTM's dependent values and the page geometry.
//
// Paths are kept in device space, so every user coordinate goes through the
// CTM; ctm_changed recomputes what depends on it whenever it changes (the
// core's matrix operators reach it through ctm_holder). The default matrix
// and the device raster box come from the page geometry: command-line
// settings of page size and offset, rotation, mirroring, resolution and
// scale, which setpagedevice can also feed.
#pragma once

#include <cstdint>
#include <string_view>

#include "q5/core/language/Matrix.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

// The geometry settings; the page size and offsets live in gstate
// (page_width, page_height, page_xoffset, page_yoffset).
struct GEOMETRY {
  // Bit 0 a quarter turn (landscape), bit 1 a half turn.
  int rotation = 0;
  bool mirror = false;     // the film is read from the other side
  bool bbox = false;       // the page size comes from the inputs' DSC boxes
  bool nosetpage = false;  // setpagedevice keeps the page size
  double resolution_x = 2540, resolution_y = 2540;  // pixels per inch
  double scale_x = 1, scale_y = 1;
  std::int32_t process_colormodel = 0;  // system-name index; DeviceGray
  std::int32_t input_page = 1;          // the input page reported to the host
};
extern GEOMETRY geometry;

// The largest raster side in pixels.
constexpr double MAX_RASTER_SIDE = 524288;

// The page device's default matrix and raster box (what gstate's
// default_matrix and page_box point to on a page device), and the device
// resolution matrix (linear part only, no user scale) for halftone cells.
extern MATRIX page_matrix;
extern PAGE_BOX device_raster;
extern MATRIX resolution_matrix;

// Recomputes what depends on gstate.ctm: entries a..d below 1e-8 become 0,
// ctm_invdet (|det| below 1e-10 counts as 1e-10), ctm_conformal.
void ctm_changed();
// User point to device space, and a user distance from a device base point.
POINT set_device_point(double x, double y);
POINT set_device_point_rel(POINT base, double dx, double dy);
// Device point back to user space.
POINT itransform_point(double x, double y);

void op_initmatrix(OBJ* = nullptr);
// The null device: devicemode 1, identity default matrix, empty page box,
// then initmatrix and initclip.
void op_nulldevice(OBJ* = nullptr);

// The raster box, default matrix and resolution matrix from the page size
// and offsets of gstate and the geometry settings. A resolution, scale or
// page size that is not positive and finite, or a raster side above
// 524288 pixels, ends the run with a message and status 1.
void setup_device_raster();

// The rotation of "/rot=": the angle rounded to quarter turns, two bits.
int rotation_from_degrees(double degrees);
// A switch length: points when it begins with ".", else millimetres.
double parse_length(std::string_view text);

// The geometry switches (priority 1000) and the reset hook that restores
// every default.
bool geometry_switches(std::string_view word, std::string_view value);
void geometry_reset();
void register_page_geometry();

}  // namespace q5
