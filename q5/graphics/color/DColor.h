// The device colour: a shared, copy-on-write handle on a colour value of one
// family (a system-name index such as DeviceRGB) with its components and an
// id. Every change a device's rendering of the current colour depends on
// gives the current colour a new id (dcolor_new_id), so a device that
// remembers the id of the colour it last converted can skip the conversion
// while the id stays.
#pragma once

#include <cstdint>
#include <vector>

#include "common/RefCounted.h"

namespace q5 {

// The shared representation. Four components are kept inline; more (none of
// the device families needs them) go to the heap.
struct DCOLOR_REP : common::RefCounted {
  std::int32_t family = 0;  // system-name index; 0 when empty
  std::int32_t count = 0;   // number of components
  std::int32_t id = -1;     // -1: changed, no id yet
  double inline_values[4] = {0, 0, 0, 0};
  std::vector<double> more;  // used when count > 4
  double* values() { return count > 4 ? more.data() : inline_values; }
  const double* values() const { return count > 4 ? more.data() : inline_values; }
};

struct DCOLOR {
  common::Ref<DCOLOR_REP> rep;
};

// The colour families by their system-name indexes (fixed by the built-in
// name table).
struct COLOR_FAMILIES {
  int gray, rgb, cmyk, devicen, cie_a, cie_abc, cie_def, cie_defg, icc, indexed, pattern, separation;
};
const COLOR_FAMILIES& color_families();

// Components of a family: 1 gray and CIEBasedA, 3 RGB, CIEBasedABC and
// CIEBasedDEF, 4 CMYK and CIEBasedDEFG, 1 for any other family;
// undefinedresult for ICCBased.
int color_components(int family);

// Component idx; -1.0 when the handle is empty or idx >= count.
double dcolor_value(const DCOLOR& c, int idx);
// -1, 0 and 0 for an empty handle.
std::int32_t dcolor_id(const DCOLOR& c);
std::int32_t dcolor_family(const DCOLOR& c);
std::int32_t dcolor_count(const DCOLOR& c);

// Reference counting through the handle: assignment shares, release drops.
inline void dcolor_assign(DCOLOR& to, const DCOLOR& from) { to.rep = from.rep; }
inline void dcolor_release(DCOLOR& c) { c.rep.reset(); }

// The mutators give a shared representation a private copy first.
// All components 0 (CMYK: black 1), id -1.
void dcolor_clear(DCOLOR& c);
// A fresh representation sized for the family when it differs; cleared.
void dcolor_set_family(DCOLOR& c, std::int32_t family);
// Copies count values in.
void dcolor_set_values(DCOLOR& c, const double* values);
// One component; an index >= count is ignored.
void dcolor_set_value(DCOLOR& c, int index, double v);
void dcolor_set_id(DCOLOR& c, std::int32_t id);
inline void dcolor_invalidate(DCOLOR& c) { dcolor_set_id(c, -1); }
// A fresh id from the one process-wide counter. The counter starts at 0,
// so no colour ever gets the id that means "changed, no id".
void dcolor_new_id(DCOLOR& c);

}  // namespace q5
