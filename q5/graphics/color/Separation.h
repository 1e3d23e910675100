// Separation and DeviceN colour: the set of colorants a space names, and
// their tints.
//
// For each colorant the output device is asked whether it paints it
// directly (OUTDEVICE::has_colorant). When it paints all of them the colour
// stays in tints and color_to_device maps the process colorants and All
// onto the device components. Otherwise every tint is turned at once into
// the alternate colour through the space's tint transform, and
// gstate.color holds that alternate colour.
//
// The set hangs off gstate.separation for a Separation or DeviceN space,
// also as the base of an Indexed or Pattern space; installing any other
// space and the device-colour operators release it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/RefCounted.h"
#include "q5/core/vm/Obj.h"

namespace q5 {

// The largest number of colorants a DeviceN space may name.
constexpr int MAX_DEVICEN_COLORANTS = 250;

class SEPARATION : public common::RefCounted {
public:
  // colorants[i]: the name index of colorant i when the set is direct.
  std::vector<std::int32_t> colorants;
  // tints[i]: the tint of colorant i, 0..1; all 1.0 when the set is made.
  std::vector<double> tints;
  // The device paints every colorant of the set itself.
  bool direct = false;
  // Every colorant is None: the colour never marks the page.
  bool none = false;

  int count() const { return static_cast<int>(tints.size()); }
};

// Builds the set for a Separation or DeviceN array (typecheck,
// invalidaccess, rangecheck for malformed arrays; 1..250 DeviceN names).
// The device is asked colorant by colorant and no more after its first no.
common::Ref<SEPARATION> separation_create(const OBJ& space);

// Whether the current space (through Indexed and Pattern) has a set whose
// colorants the device paints directly.
bool separation_is_direct();

// Whether the current colour paints nothing: its set's colorants are all
// None (a raster device leaves such fills, strokes and images out).
bool separation_marks_nothing();

// Pushes every tint of the current set as a real, colorant order.
void separation_push_tints();

// setcolor in a Separation or DeviceN space, and an Indexed lookup over
// one: the count tints are the top operands, colorant 0 deepest. Each is
// clamped to 0..1 and stored; a direct set pops them, otherwise the
// clamped tints are the operands of the tint transform, whose results
// become the alternate colour. undefined without a set.
void op_setcolor_components();

// Runs the tint transform on the current tints (when a space is installed).
void tint_transform_run();

}  // namespace q5
