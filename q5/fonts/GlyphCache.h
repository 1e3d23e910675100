// The glyph cache: which device glyph definition belongs to which font
// instance (a font at one size and orientation) and glyph selector.
//
// There are no bitmaps here. A device that keeps glyph definitions of its
// own (uses_glyph_cache) captures a glyph built under setcachedevice once,
// between begin_glyph and end_glyph; later shows of that glyph in the same
// instance are one show_glyph. The index of a glyph entry is the number the
// device knows the definition by, valid until the device calls
// glyph_cache_invalidate. Entries in use are never evicted: the tables grow
// by doubling, and entries become free again only through invalidation.
//
// Look-ups go through hash indexes over (font number, matrix key) and
// (instance, selector); they give the instance a scan of the font table and
// the glyph a walk of the instance's chain would give.
#pragma once

#include <cstdint>
#include <vector>

#include "q5/core/language/Matrix.h"

namespace q5 {

// Chain markers: a next or chain value of CHAIN_END + owner index ends an
// instance's chain; a glyph's next of GLYPH_FREE or more marks it free.
constexpr std::int32_t CHAIN_END = 0x20000000;
constexpr std::int32_t GLYPH_FREE = 0x40000000;

// Table sizes at graphics start-up.
constexpr int GLYPH_TABLE_START = 500;
constexpr int FONT_TABLE_START = 50;

// The null device (stringwidth) captures no glyph whose device box is
// larger than this, in square device pixels.
constexpr double NULL_DEVICE_CAPTURE_AREA = 2000000.0;

// Boxes larger than this on either side (the largest page) or not finite
// are never captured, whatever the device says.
constexpr double MAX_CAPTURE_SIDE = 524288.0;

struct FONTENTRY {
  std::int32_t font = 0;     // the font's FID value
  double key[4] = {};        // a, b, c, d of the glyph's CTM
  std::int32_t last_use = 0; // 0: free
  std::int32_t chain = 0;    // first glyph, or CHAIN_END + own index
  std::uint8_t used_on_page = 0;
};

struct GLYPHENTRY {
  std::int32_t owner = 0;
  std::int32_t next = GLYPH_FREE;
  std::int32_t selector = 0;
  double width[2] = {};     // advance, device space
  double origin[2] = {};    // the box's lower left relative to the glyph origin
  double box_size[2] = {};  // whole pixels; width 0 for an empty glyph
  std::int32_t last_use = 0;
  std::uint8_t used_on_page = 0;
};

// The glyph's identity within a show: the CTM of its build (font matrix
// concatenated, translation the snapped glyph origin).
using GLYPH_KEY = MATRIX;

// The selector of a character object: its code, or for a name a value that
// no code takes.
std::int32_t glyph_selector(std::int32_t code_or_name_index, bool is_name);

// Whether the glyph is cached; when it is, the current glyph level gets its
// width and box, and a glyph not wholly clipped away is shown. A partly
// clipped glyph answers false, to be built and drawn through the clip.
bool glyph_cache_lookup(std::int32_t selector, std::int32_t font, const GLYPH_KEY& key);
// Enters the glyph just captured at the current glyph level, ends the
// device's definition and shows it.
void glyph_cache_store(std::int32_t selector, std::int32_t font, const GLYPH_KEY& key);
void glyph_cache_show(std::int32_t index, const GLYPH_KEY& key);
// The start of a page: clears the marks of what the page used.
void glyph_cache_page_reset();
// The device's glyph definitions are gone: every entry becomes free.
void glyph_cache_invalidate();
// Counts the invalidations: a device that keeps its definitions across
// pages learns from it that the indexes it knew name nothing any more.
std::uint64_t glyph_cache_generation();
// Fresh tables of these sizes, every entry free (graphics start-up).
void glyph_cache_start(int glyphs, int font_instances);
// Grow the tables to at least n entries.
void glyph_cache_grow(int n);
void font_cache_grow(int n);
// setcachedevice's set-up at the current glyph level, whose box is already
// in device space: decides whether the glyph is captured and starts the
// device's definition.
void cache_device_setup();

// For the devices: an entry by index (nullptr when out of range).
const GLYPHENTRY* glyph_cache_entry(std::int32_t index);
const FONTENTRY* font_cache_entry(std::int32_t index);

struct GLYPH_CACHE_STATUS {
  std::int32_t glyph_capacity, glyphs_on_page, font_capacity, fonts_in_use;
};
GLYPH_CACHE_STATUS glyph_cache_status();

// Installs the graphics hooks (start-up growth, page reset), the reset and
// VM-teardown release and the cachestatus operator.
void register_glyph_cache();

}  // namespace q5
