/*
 * Implements the copy-on-write device colour handle. Every mutator goes through own(), which gives
 * an empty handle a fresh representation and a shared one a private copy, so handles that share
 * through dcolor_assign never see each other's changes. The readers treat an empty handle as
 * family 0 with no components, and all new ids come from one counter here.
 */
#include "q5/graphics/color/DColor.h"

#include "q5/core/language/Errors.h"
#include "q5/core/vm/Checks.h"
#include "q5/core/vm/SystemNames.h"

namespace q5 {

namespace {

// The next id dcolor_new_id hands out, shared by every colour, so ids it gives differ until the
// counter wraps.
std::int32_t next_color_id = 0;

DCOLOR_REP& own(DCOLOR& c) {
  if (!c.rep) c.rep = common::MakeRef<DCOLOR_REP>();
  // A representation another handle also holds is copied before the caller writes to it.
  if (c.rep->RefCount() > 1) c.rep = common::MakeRef<DCOLOR_REP>(*c.rep);
  return *c.rep;
}

}  // namespace

const COLOR_FAMILIES& color_families() {
  // Built once, on the first call. The names must follow the member order of COLOR_FAMILIES, since
  // aggregate initialisation assigns them by position.
  static const COLOR_FAMILIES families{
      system_name_index("DeviceGray"),  system_name_index("DeviceRGB"),   system_name_index("DeviceCMYK"),
      system_name_index("DeviceN"),     system_name_index("CIEBasedA"),   system_name_index("CIEBasedABC"),
      system_name_index("CIEBasedDEF"), system_name_index("CIEBasedDEFG"), system_name_index("ICCBased"),
      system_name_index("Indexed"),     system_name_index("Pattern"),     system_name_index("Separation"),
  };
  return families;
}

int color_components(int family) {
  const COLOR_FAMILIES& f = color_families();
  if (family == f.rgb || family == f.cie_abc || family == f.cie_def) return 3;
  if (family == f.cmyk || family == f.cie_defg) return 4;
  if (family == f.icc) raise_undefinedresult();
  return 1;
}

double dcolor_value(const DCOLOR& c, int idx) {
  Q5_CHECK(idx >= 0);
  if (!c.rep || idx >= c.rep->count) return -1.0;
  return c.rep->values()[idx];
}

std::int32_t dcolor_id(const DCOLOR& c) { return c.rep ? c.rep->id : -1; }
std::int32_t dcolor_family(const DCOLOR& c) { return c.rep ? c.rep->family : 0; }
std::int32_t dcolor_count(const DCOLOR& c) { return c.rep ? c.rep->count : 0; }

void dcolor_clear(DCOLOR& c) {
  DCOLOR_REP& r = own(c);
  double* v = r.values();
  for (int i = 0; i < r.count; ++i) v[i] = 0.0;
  if (r.family == color_families().cmyk) v[3] = 1.0;
  r.id = -1;
}

void dcolor_set_family(DCOLOR& c, std::int32_t family) {
  if (dcolor_family(c) != family) {
    auto rep = common::MakeRef<DCOLOR_REP>();
    rep->family = family;
    rep->count = color_components(family);
    if (rep->count > 4) rep->more.resize(static_cast<std::size_t>(rep->count));
    c.rep = rep;
  }
  // Runs even when the family is unchanged, so setting a family always resets the components and
  // drops the id to -1.
  dcolor_clear(c);
}

void dcolor_set_values(DCOLOR& c, const double* values) {
  DCOLOR_REP& r = own(c);
  for (int i = 0; i < r.count; ++i) r.values()[i] = values[i];
}

void dcolor_set_value(DCOLOR& c, int index, double v) {
  DCOLOR_REP& r = own(c);
  if (index >= 0 && index < r.count) r.values()[index] = v;
}

void dcolor_set_id(DCOLOR& c, std::int32_t id) { own(c).id = id; }

void dcolor_new_id(DCOLOR& c) {
  dcolor_set_id(c, next_color_id);
  // Wraps past the largest int to 0, never to -1.
  next_color_id = next_color_id == INT32_MAX ? 0 : next_color_id + 1;
}

}  // namespace q5
