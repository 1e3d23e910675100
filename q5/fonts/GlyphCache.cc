/*
 * Caches rendered glyphs per font instance, where an instance is a font id plus the 2x2 part of
 * the glyph matrix, and each glyph entry names a device definition by its index. Instances and
 * glyphs live in growable vectors with hash indexes; each instance heads a singly linked chain of
 * its glyphs, ended by the marker CHAIN_END plus the instance's own index. glyph_cache_lookup
 * finds and shows a cached glyph; on a miss the glyph is built, cache_device_setup opens a capture
 * for it, and glyph_cache_store records and shows it. Use stamps and per-page marks decide which
 * entries may be reused, and a generation count voids stale look-ups after invalidation or a table
 * release.
 */
#include "q5/fonts/GlyphCache.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "q5/core/hooks/OutDevice.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Params.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"
#include "q5/fonts/Show.h"
#include "q5/graphics/paths/Clip.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

namespace {

// Entry indexes must stay below the chain markers.
constexpr std::size_t MAX_GLYPH_ENTRIES = CHAIN_END - 1;

struct FONT_KEY {
  std::int32_t font;
  unsigned char matrix[32];
  bool operator==(const FONT_KEY& o) const { return font == o.font && std::memcmp(matrix, o.matrix, 32) == 0; }
};

// Mixes the font id and then each of the 32 matrix bytes by xor and multiply, then folds the high
// bits into the low ones.
struct FONT_KEY_HASH {
  std::size_t operator()(const FONT_KEY& k) const {
    std::uint64_t h = 1469598103934665603ull ^ static_cast<std::uint32_t>(k.font);
    for (unsigned char c : k.matrix) h = (h ^ c) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// The translation is left out, so one instance serves every position; set_level_box places a
// glyph's box at each show.
FONT_KEY make_key(std::int32_t font, const GLYPH_KEY& key) {
  FONT_KEY k;
  k.font = font;
  const double m[4] = {key.a, key.b, key.c, key.d};
  std::memcpy(k.matrix, m, 32);
  return k;
}

// Instance in the high 32 bits, selector as unsigned in the low 32, so negative name selectors
// stay distinct: instance 3 with selector -1 gives 0x00000003FFFFFFFF.
std::uint64_t glyph_key(std::int32_t instance, std::int32_t selector) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(instance)) << 32) | static_cast<std::uint32_t>(selector);
}

struct CACHE {
  std::vector<FONTENTRY> fonts;
  std::vector<GLYPHENTRY> glyphs;
  std::unordered_map<FONT_KEY, std::int32_t, FONT_KEY_HASH> font_index;
  std::unordered_map<std::uint64_t, std::int32_t> glyph_index;
  // Source of the last_use stamps; a stamp of 0 means a free entry.
  std::int32_t counter = 1;
  std::int32_t glyphs_on_page = 0;
  // Raised only when an instance's stamp goes from 0 to nonzero in a store, and cleared only by
  // invalidation.
  std::int32_t fonts_in_use = 0;
  // Lets the page reset skip its sweep when nothing was marked since the last one.
  bool page_marked = false;
  std::uint64_t generation = 0;
  // The instance the last look-up found, valid within its generation.
  FONT_KEY last_key{};
  std::int32_t last_instance = -1;
  std::uint64_t last_generation = UINT64_MAX;
  // Every entry below a cursor is in use: entries are taken lowest first
  // and freed only all at once, so the scan for a free one starts here.
  std::size_t free_glyph = 0;
  std::size_t free_font = 0;
  // The device whose definitions the entries name.
  OUTDEVICE* device = nullptr;
};

CACHE cache;
// One box per nesting depth; during a capture gstate.page_box points here, so these must outlive
// the capture.
PAGE_BOX capture_boxes[MAX_GLYPH_DEPTH + 1];

// The use counter's next value; it never comes back to 0, which marks a
// free entry.
std::int32_t next_use() {
  // Wraps from INT32_MAX back to 1, skipping 0 and every negative value.
  const std::int32_t u = cache.counter;
  cache.counter = cache.counter == INT32_MAX ? 1 : cache.counter + 1;
  return u;
}

void check_table_size(std::size_t n) {
  if (n > MAX_GLYPH_ENTRIES) raise_limitcheck();
}

// Only the first mark on a page counts, so glyphs_on_page counts distinct entries; the owning
// instance is marked with it.
void mark_used(GLYPHENTRY& g) {
  if (g.used_on_page) return;
  g.used_on_page = 1;
  cache.fonts[g.owner].used_on_page = 1;
  ++cache.glyphs_on_page;
  cache.page_marked = true;
}

// A new device has no definitions of the old one's.
void follow_device() {
  // A device change clears the tables only when some instance is in use.
  if (gstate.outdev == cache.device) return;
  if (cache.fonts_in_use > 0) glyph_cache_invalidate();
  cache.device = gstate.outdev;
}

// Frees every glyph chained to the instance.
void release_chain(std::int32_t f) {
  // The walk stops at any end marker; the freed slots lower the free cursor so the next scan finds
  // them, and the chain is reset to this instance's own end marker.
  std::int32_t g = cache.fonts[f].chain;
  while (g >= 0 && g < CHAIN_END) {
    GLYPHENTRY& e = cache.glyphs[g];
    const std::int32_t next = e.next;
    cache.glyph_index.erase(glyph_key(f, e.selector));
    e.next = GLYPH_FREE;
    e.last_use = 0;
    cache.free_glyph = std::min(cache.free_glyph, static_cast<std::size_t>(g));
    g = next;
  }
  cache.fonts[f].chain = CHAIN_END + f;
}

// Takes a glyph out of its instance's chain.
void unlink_glyph(std::int32_t g) {
  // The index entry is erased only if it still points at this slot, since a later store for the
  // same instance and selector may have replaced it.
  GLYPHENTRY& e = cache.glyphs[g];
  std::int32_t* link = &cache.fonts[e.owner].chain;
  while (*link >= 0 && *link < CHAIN_END && *link != g) link = &cache.glyphs[*link].next;
  if (*link == g) *link = e.next;
  auto it = cache.glyph_index.find(glyph_key(e.owner, e.selector));
  if (it != cache.glyph_index.end() && it->second == g) cache.glyph_index.erase(it);
  e.next = GLYPH_FREE;
}

// Free means stamp 0 and not shown on this page. With none free the table doubles, at least to
// GLYPH_TABLE_START and at most MAX_GLYPH_ENTRIES: 256 full entries grow to 512 and slot 256 is
// returned. At the maximum the grow does nothing and limitcheck is raised.
std::int32_t take_free_glyph() {
  for (std::size_t i = cache.free_glyph; i < cache.glyphs.size(); ++i) {
    if (cache.glyphs[i].last_use == 0 && !cache.glyphs[i].used_on_page) {
      cache.free_glyph = i + 1;
      return static_cast<std::int32_t>(i);
    }
  }
  const std::size_t at = cache.glyphs.size();
  glyph_cache_grow(static_cast<int>(std::min<std::size_t>(MAX_GLYPH_ENTRIES, std::max<std::size_t>(GLYPH_TABLE_START, at * 2))));
  check_table_size(at + 1);
  cache.free_glyph = at + 1;
  return static_cast<std::int32_t>(at);
}

std::int32_t take_free_font() {
  for (std::size_t i = cache.free_font; i < cache.fonts.size(); ++i) {
    if (cache.fonts[i].last_use == 0 && !cache.fonts[i].used_on_page) {
      cache.free_font = i + 1;
      return static_cast<std::int32_t>(i);
    }
  }
  const std::size_t at = cache.fonts.size();
  font_cache_grow(static_cast<int>(std::min<std::size_t>(MAX_GLYPH_ENTRIES, std::max<std::size_t>(FONT_TABLE_START, at * 2))));
  check_table_size(at + 1);
  cache.free_font = at + 1;
  return static_cast<std::int32_t>(at);
}

// The device box is the show position plus the stored origin offset, sized by the stored box size.
void set_level_box(GLYPH_LEVEL& level, const GLYPHENTRY& g, const GLYPH_KEY& key) {
  level.box[0] = key.tx + g.origin[0];
  level.box[1] = key.ty + g.origin[1];
  level.box[2] = level.box[0] + g.box_size[0];
  level.box[3] = level.box[1] + g.box_size[1];
}

// Whether the device box is clipped away entirely (empty) and whether it
// lies wholly inside the clip.
struct CLIP_TEST {
  bool empty, inside;
};
// The two quick cases set path_inside_clip and clip_inside_path as clipping would; the full test
// clips inside a gsave and returns to the saved depth on success and on error alike, so the
// caller's path and clip are kept.
CLIP_TEST clip_test(const GLYPH_LEVEL& level) {
  // Text mostly stands well inside a rectangular clip (the page's): that
  // is settled from the two boxes, without sweeping the box against the clip.
  // An empty box (a space) shows nothing whatever the clip.
  if (!(level.box[0] < level.box[2] && level.box[1] < level.box[3])) {
    path_inside_clip = true;
    clip_inside_path = false;
    return {true, true};
  }
  PAGE_BOX clip;
  if (clip_is_box(&clip) && clip.llx < level.box[0] &&
      level.box[2] < clip.urx && clip.lly < level.box[1] && level.box[3] < clip.ury) {
    path_inside_clip = true;
    clip_inside_path = false;
    return {false, true};
  }
  const int slot = gstack_depth();
  CLIP_TEST r{};
  try {
    op_gsave();
    path_release(gstate.path);
    append_device_box(gstate.path, {level.box[0], level.box[1], level.box[2], level.box[3]});
    clip_current_path(RULE_NONZERO);
    r.empty = path_empty(gstate.clip);
    r.inside = path_inside_clip;
  } catch (const PS_UNWIND&) {
    grestore_to(slot);
    throw;
  }
  grestore_to(slot);
  return r;
}

// The new tables start with no device and no remembered instance.
void release_tables() {
  // The generation goes on counting: indexes of the old tables name nothing.
  const std::uint64_t generation = cache.generation + 1;
  cache = CACHE{};
  cache.generation = generation;
}

// Restarts only the stamps; entries keep their existing ones.
void cache_reset() { cache.counter = 1; }

void op_cachestatus(OBJ*) {
  // Room for all seven results is checked before any is pushed.
  check_room(7);
  const GLYPH_CACHE_STATUS s = glyph_cache_status();
  push_int(user_params.MaxFontItem);
  push_int(s.glyph_capacity);
  push_int(s.glyphs_on_page);
  push_int(s.font_capacity);
  push_int(s.fonts_in_use);
  push_int(200000);
  push_int(150000);
}

const OPENTRY glyph_cache_ops[] = {
    {"cachestatus", op_cachestatus},
};

}  // namespace

// Name index 0 gives -1 and 5 gives -6; masking keeps the lowest at INT32_MIN.
std::int32_t glyph_selector(std::int32_t code_or_name_index, bool is_name) {
  // Names take the negative values, so a name never meets a code.
  return is_name ? -1 - (code_or_name_index & 0x7fffffff) : code_or_name_index;
}

// Discards every entry and index before sizing the new tables.
void glyph_cache_start(int glyphs, int font_instances) {
  release_tables();
  glyph_cache_grow(glyphs);
  font_cache_grow(font_instances);
}

void glyph_cache_grow(int n) {
  // The tables never shrink: a negative or not larger size is ignored.
  if (n < 0 || static_cast<std::size_t>(n) <= cache.glyphs.size()) return;
  check_table_size(static_cast<std::size_t>(n));
  cache.glyphs.resize(static_cast<std::size_t>(n));
}

void font_cache_grow(int n) {
  if (n < 0 || static_cast<std::size_t>(n) <= cache.fonts.size()) return;
  check_table_size(static_cast<std::size_t>(n));
  const std::size_t old = cache.fonts.size();
  cache.fonts.resize(static_cast<std::size_t>(n));
  // Each new instance starts with an empty chain, its own end marker.
  for (std::size_t i = old; i < cache.fonts.size(); ++i) cache.fonts[i].chain = CHAIN_END + static_cast<std::int32_t>(i);
}

// Returns false when the instance or glyph is not cached, or when the glyph box is only partly
// inside the clip, so the caller builds it. A glyph wholly clipped away still sets its widths and
// returns true without showing. The instance's stamp is refreshed even when the glyph is missing.
bool glyph_cache_lookup(std::int32_t selector, std::int32_t font, const GLYPH_KEY& key) {
  follow_device();
  // Text shows many glyphs of one instance in a row: the last instance
  // found is tried before the index.
  const FONT_KEY fk = make_key(font, key);
  std::int32_t instance;
  if (cache.last_generation == cache.generation && cache.last_key == fk) {
    instance = cache.last_instance;
  } else {
    const auto f = cache.font_index.find(fk);
    if (f == cache.font_index.end()) return false;
    instance = f->second;
    cache.last_key = fk;
    cache.last_instance = instance;
    cache.last_generation = cache.generation;
  }
  cache.fonts[instance].last_use = next_use();
  const auto g = cache.glyph_index.find(glyph_key(instance, selector));
  if (g == cache.glyph_index.end()) return false;
  GLYPHENTRY& entry = cache.glyphs[g->second];
  entry.last_use = next_use();
  GLYPH_LEVEL& level = glyph_levels[glyph_depth];
  set_level_box(level, entry, key);
  const CLIP_TEST t = clip_test(level);
  if (!t.empty && !t.inside) return false;
  level.width[0] = entry.width[0];
  level.width[1] = entry.width[1];
  if (!t.empty) glyph_cache_show(g->second, key);
  return true;
}

// Reuses a cached instance, or takes a free one and drops any glyphs still chained to it, before
// recording the glyph captured at the current depth.
void glyph_cache_store(std::int32_t selector, std::int32_t font, const GLYPH_KEY& key) {
  follow_device();
  const FONT_KEY fk = make_key(font, key);
  std::int32_t f;
  const auto found = cache.font_index.find(fk);
  if (found != cache.font_index.end()) {
    f = found->second;
  } else {
    f = take_free_font();
    release_chain(f);
    FONTENTRY& e = cache.fonts[f];
    e.font = font;
    std::memcpy(e.key, fk.matrix, 32);
    cache.font_index[fk] = f;
  }
  if (cache.fonts[f].last_use == 0) ++cache.fonts_in_use;
  cache.fonts[f].last_use = next_use();
  cache.fonts[f].used_on_page = 1;
  cache.page_marked = true;

  const std::int32_t g = take_free_glyph();
  // A slot still linked in a chain is taken out of it before being reused.
  if (cache.glyphs[g].next < GLYPH_FREE) unlink_glyph(g);
  GLYPHENTRY& e = cache.glyphs[g];
  const GLYPH_LEVEL& level = glyph_levels[glyph_depth];
  e.owner = f;
  e.last_use = next_use();
  e.used_on_page = 1;
  ++cache.glyphs_on_page;
  e.selector = selector;
  e.width[0] = level.width[0];
  e.width[1] = level.width[1];
  e.origin[0] = level.origin[0];
  e.origin[1] = level.origin[1];
  e.box_size[0] = level.box[2] - level.box[0];
  e.box_size[1] = level.box[3] - level.box[1];
  e.next = cache.fonts[f].chain;
  cache.fonts[f].chain = g;
  cache.glyph_index[glyph_key(f, selector)] = g;

  // Only a nonempty capture is closed on the device, matching cache_device_setup, which opens one
  // only for a nonempty box.
  if (e.box_size[0] != 0 && gstate.outdev) gstate.outdev->end_glyph(g);
  // The level box goes from capture coordinates back to device coordinates for the show.
  set_level_box(glyph_levels[glyph_depth], e, key);
  glyph_cache_show(g, key);
}

// Nothing is shown for a null device mode, no device or a zero-width box; a shown entry is marked
// for the page so it cannot be reused before the page reset.
void glyph_cache_show(std::int32_t index, const GLYPH_KEY& key) {
  if (gstate.devicemode == DEVICEMODE_NULL || !gstate.outdev) return;
  GLYPHENTRY& g = cache.glyphs[index];
  if (g.box_size[0] == 0) return;
  gstate.outdev->show_glyph(key.tx, key.ty, index);
  mark_used(g);
}

void glyph_cache_page_reset() {
  if (!cache.page_marked) return;
  for (GLYPHENTRY& g : cache.glyphs) g.used_on_page = 0;
  for (FONTENTRY& f : cache.fonts) f.used_on_page = 0;
  cache.glyphs_on_page = 0;
  cache.page_marked = false;
}

// Every entry becomes free and both indexes empty; forcing page_marked makes the page reset sweep
// the marks too, and the generation step voids the remembered instance. The use stamps are not
// restarted.
void glyph_cache_invalidate() {
  for (std::size_t i = 0; i < cache.fonts.size(); ++i) {
    cache.fonts[i].chain = CHAIN_END + static_cast<std::int32_t>(i);
    cache.fonts[i].last_use = 0;
  }
  for (GLYPHENTRY& g : cache.glyphs) {
    g.next = GLYPH_FREE;
    g.last_use = 0;
  }
  cache.font_index.clear();
  cache.glyph_index.clear();
  cache.fonts_in_use = 0;
  cache.free_glyph = cache.free_font = 0;
  cache.page_marked = true;  // the page marks go too
  glyph_cache_page_reset();
  ++cache.generation;
}

std::uint64_t glyph_cache_generation() { return cache.generation; }

void cache_device_setup() {
  OUTDEVICE* dev = gstate.outdev;
  // A glyph built inside another glyph's capture is part of that
  // definition: devices keep no definitions within definitions.
  if (!dev || gstate.devicemode == DEVICEMODE_GLYPH_CACHE) return;
  GLYPH_LEVEL& level = glyph_levels[glyph_depth];
  const double x0 = level.box[0], y0 = level.box[1], x1 = level.box[2], y1 = level.box[3];
  // A non-finite box opens no capture and leaves the graphics state unchanged.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  const bool empty_box = x1 <= x0 || y1 <= y0;
  if (!dev->uses_glyph_cache()) {
    // Painted directly, the glyph still shows only inside its box, as a
    // captured one does (an empty box clips nothing: it only sets a width).
    if (!empty_box && gstate.devicemode != DEVICEMODE_NULL) {
      path_release(gstate.path);
      append_device_box(gstate.path, {x0, y0, x1, y1});
      clip_current_path(RULE_NONZERO);
      path_release(gstate.path);
    }
    return;
  }
  if (gstate.devicemode == DEVICEMODE_NULL) {
    // In null mode a glyph is captured only when its box area is at most NULL_DEVICE_CAPTURE_AREA.
    if ((x1 - x0) * (y1 - y0) > NULL_DEVICE_CAPTURE_AREA) return;
    path_release(gstate.path);
  } else if (!empty_box) {
    // An empty box has nothing to clip: it is cached with its width.
    path_release(gstate.path);
    append_device_box(gstate.path, {x0, y0, x1, y1});
    clip_current_path(RULE_NONZERO);
    path_release(gstate.path);
    // A box not wholly inside the clip is not captured, since the cached glyph would show without
    // that clipping.
    if (!path_inside_clip) return;
    if (path_empty(gstate.clip)) {
      gstate.devicemode = DEVICEMODE_NULL;
      return;
    }
  }
  // The capture corner is snapped to whole device units: a box from x 10.3 to 17.8 gives fx0 10, w
  // 7.8 and a capture 8 wide.
  const double fx0 = std::floor(x0), fy0 = std::floor(y0);
  const double w = x1 - fx0, h = y1 - fy0;
  if (w > MAX_CAPTURE_SIDE || h > MAX_CAPTURE_SIDE) return;
  if (!dev->can_cache_glyph(w, h)) return;
  level.capturing = 1;
  if (w <= 0 || h <= 0 || empty_box) {
    // Nothing of an empty glyph shows: its marks go nowhere rather than to
    // a device with no definition open.
    gstate.devicemode = DEVICEMODE_NULL;
    level.box[0] = level.box[1] = level.box[2] = level.box[3] = 0;
    return;
  }
  gstate.devicemode = DEVICEMODE_GLYPH_CACHE;
  // The glyph is drawn relative to the capture corner. If ctm.tx was 12.5 it becomes 2.5 and
  // origin[0] is -2.5; a later show at 12.5 puts the box at 12.5 - 2.5 = 10.
  gstate.ctm.tx -= fx0;
  gstate.ctm.ty -= fy0;
  ctm_changed();
  level.origin[0] = -gstate.ctm.tx;
  level.origin[1] = -gstate.ctm.ty;
  PAGE_BOX& box = capture_boxes[glyph_depth];
  box = {0, 0, std::ceil(w), std::ceil(h)};
  level.box[0] = level.box[1] = 0;
  level.box[2] = box.urx;
  level.box[3] = box.ury;
  // The capture box becomes the page box, so initclip clips marks to the capture.
  gstate.page_box = &box;
  initclip();
  dev->begin_glyph(w, h);
  // For vertical writing the stored origin also carries the vertical offset.
  if (level.vertical) {
    level.origin[0] -= level.vertical_offset[0];
    level.origin[1] -= level.vertical_offset[1];
  }
}

// Out-of-range indexes give null rather than an entry.
const GLYPHENTRY* glyph_cache_entry(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= cache.glyphs.size()) return nullptr;
  return &cache.glyphs[index];
}

const FONTENTRY* font_cache_entry(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= cache.fonts.size()) return nullptr;
  return &cache.fonts[index];
}

GLYPH_CACHE_STATUS glyph_cache_status() {
  return {static_cast<std::int32_t>(cache.glyphs.size()), cache.glyphs_on_page,
          static_cast<std::int32_t>(cache.fonts.size()), cache.fonts_in_use};
}

void register_glyph_cache() {
  register_operators(OPDICT::system, glyph_cache_ops);
  register_reset_hook(cache_reset, 1001);
  glyph_cache_hooks.grow = glyph_cache_start;
  glyph_cache_hooks.reset_page = glyph_cache_page_reset;
  // The VM reset hook is added once however often registration runs; the operators and the reset
  // hook are registered on each call.
  static bool hooked = false;
  if (!hooked) {
    on_vm_reset(release_tables);
    hooked = true;
  }
}

}  // namespace q5
