#include "q5/graphics/state/GState.h"

#include <utility>

#include "q5/core/hooks/GraphicsLink.h"
#include "q5/core/hooks/OutDevice.h"
#include "q5/core/host/Exit.h"
#include "q5/core/language/Ctm.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Checks.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Save.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/color/DeviceColor.h"
#include "q5/graphics/color/Dither.h"
#include "q5/graphics/color/Transfer.h"
#include "q5/graphics/paint/Function.h"
#include "q5/graphics/paint/Image.h"
#include "q5/graphics/paint/Pattern.h"
#include "q5/graphics/paint/Shading.h"
#include "q5/graphics/paths/Clip.h"
#include "q5/graphics/paths/UserPath.h"
#include "q5/graphics/state/GStateObjects.h"
#include "q5/graphics/state/GStateOps.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

GSTATE gstate;
GSTATE gstack[GSTACK_SLOTS];
GSTATE* gsp = gstack;
BLOCKPOOL edge_pool;
std::int32_t pagedevice_counter = 4;
GLYPH_CACHE_HOOKS glyph_cache_hooks;

namespace {

bool standin_endpage(int reason) { return reason != 2; }
void standin_beginpage() {}
bool standin_page_skipped(int) { return false; }
void standin_reset_showpage_count() {}

constexpr PAGE_DEVICE_HOOKS kStandinPageDeviceHooks{standin_endpage, standin_beginpage, standin_page_skipped,
                                                    standin_reset_showpage_count};

// The dash array of initgraphics: one empty array in global VM, made at
// start-up and shared by every state (kept alive by the marking below).
OBJ empty_dash = null_obj();

void push_copy(std::uint8_t kind) {
  if (gstack_depth() >= GSTACK_MAX_IN_USE) raise_limitcheck();
  *gsp = gstate;
  gsp->saved_by_save = kind;
  ++gsp;
}

OUTDEVICE* current_device() { return gstate.outdev; }

// defaultmatrix reports the matrix the current state's device has.
void sync_default_matrix() { ctm_holder.default_matrix = gstate.default_matrix ? gstate.default_matrix : &page_matrix; }

// The collector's callback: the VM objects the states refer to.
void mark_graphics_states(int) {
  gstate_gc_mark(gstate);
  for (const GSTATE* s = gstack; s < gsp; ++s) gstate_gc_mark(*s);
  if (empty_dash.objtype() != NULLTYPE) gc_mark_object(empty_dash);
}

}  // namespace

void gstate_gc_mark(const GSTATE& s) {
  for (const OBJ* o : {&s.font, &s.dash, &s.colorspace, &s.pattern, &s.halftone, &s.pagedevice})
    if (o->objtype() != NULLTYPE) gc_mark_object(*o);
  colorpipe_gc_mark(s);
  colorpipe_gc_mark(s.page_defaults);
  httransfers_gc_mark(s.ht_transfers.get());
  cie_gc_mark(s.cie.get());
}

PAGE_DEVICE_HOOKS page_device_hooks = kStandinPageDeviceHooks;

void use_device_default_matrix() { sync_default_matrix(); }

void use_standin_page_device_hooks() { page_device_hooks = kStandinPageDeviceHooks; }

void op_gsave(OBJ*) { push_copy(SLOT_GSAVE); }

namespace {

// Whether restoring `s` leaves the current page device for another.
bool changes_page_device(const GSTATE& s) {
  return gstate.devicemode != s.devicemode && gstate.devicemode >= DEVICEMODE_PAGE && s.devicemode >= DEVICEMODE_PAGE;
}

}  // namespace

void gstate_restore(GSTATE& source, bool consume) {
  const bool page_device_changes = changes_page_device(source);
  // Refused before anything is taken: the source stays as it was.
  if (page_device_changes) PROCEDURE_FENCE::refuse_page_operator();
  // The source is taken first: EndPage runs PostScript that may use the
  // stack, and a consumed slot is free from here on (moved from, it holds
  // no handles).
  GSTATE taken = consume ? std::move(source) : source;
  if (page_device_changes) page_device_hooks.call_endpage(2);
  gstate = std::move(taken);
  sync_default_matrix();
  if (page_device_changes) {
    page_defaults_reinstate();
    erasepage();
    page_device_hooks.call_beginpage();
  }
}

void gstate_pop(bool force) {
  Q5_CHECK(gsp > gstack);
  GSTATE& top = gsp[-1];
  if (top.saved_by_save && !force) {
    gstate_restore(top, false);
    return;
  }
  if (changes_page_device(top)) PROCEDURE_FENCE::refuse_page_operator();
  --gsp;
  gstate_restore(*gsp, true);
}

void op_grestore(OBJ*) { gstate_pop(false); }

void op_grestoreall(OBJ*) {
  while (gsp > gstack && !gsp[-1].saved_by_save) gstate_pop(false);
  if (gsp > gstack) gstate_pop(false);
}

void grestore_to(int depth) {
  while (gstack_depth() > depth) {
    gstate_pop(false);
    if (gstate.saved_by_save) break;
  }
}

void gstate_save() { push_copy(SLOT_SAVE); }

void gstate_capture_job_base() {
  if (gsp == gstack) return;
  const std::uint8_t kind = gstack[0].saved_by_save;
  gstack[0] = gstate;
  gstack[0].saved_by_save = kind;
}

void gstate_restore_level() {
  if (gsp == gstack) return;  // the base slot is gone already (a finished job)
  op_grestoreall();
  gstate_pop(true);
}

PROCEDURE_FENCE::PROCEDURE_FENCE()
    : depth_(gstack_depth()), operands_(op_count()), dicts_(dictstack_count()) {
  push_copy(SLOT_FENCE);
  ++open_;
}

PROCEDURE_FENCE::~PROCEDURE_FENCE() { leave(); }

void PROCEDURE_FENCE::leave() {
  if (left_) return;
  left_ = true;
  --open_;
  // A save the procedure left open goes first, with what it made. Its
  // operands and dictionaries go with it (they may be of the level).
  if (save_level() > floor_.level()) {
    run_framed([this] {
      if (op_count() > operands_) op_pop(op_count() - operands_);
      while (dictstack_count() > dicts_) op_end(nullptr);
      undo_levels_left_open(floor_.level());
    });
  }
  run_framed([this] {
    while (gstack_depth() > depth_ && gsp[-1].saved_by_save != SLOT_SAVE) gstate_pop(true);
  });
  // A save slot the restore could not take stays; the fence's slots under it
  // become plain ones, so that the save's own restore finds its slot.
  for (GSTATE* s = gstack + depth_; s < gsp; ++s)
    if (s->saved_by_save == SLOT_FENCE) s->saved_by_save = SLOT_GSAVE;
}

void PROCEDURE_FENCE::seal() { push_copy(SLOT_FENCE); }

void PROCEDURE_FENCE::refuse_page_operator() {
  if (active()) raise_invalidaccess();
}

const OBJ& initgraphics_dash() { return empty_dash; }

void initgraphics() {
  path_release(gstate.path);
  gstate.path_flags &= ~1;
  gstate.dash = empty_dash;
  gstate.dash_offset = 0;
  gstate.linewidth = 1.0;
  gstate.flatness = 1.0;
  gstate.miterlimit = 10.0;
  gstate.linecap = 0;
  gstate.linejoin = 0;
  gstate.indexed = 0;
  gstate.pattern_kind = 0;
  gstate.colorspace = null_obj();
  gstate.pattern = null_obj();
  gstate.separation.reset();
  const double black = 0.0;
  gstate_set_gray(&black);
  dcolor_new_id(gstate.color);
  op_initmatrix();
  initclip();
}

void op_initgraphics(OBJ*) { initgraphics(); }

void page_defaults_capture() {
  page_device_hooks.reset_showpage_count();
  colorpipe_copy(gstate.page_defaults, gstate);
  if (gstate.default_matrix) *gstate.default_matrix = gstate.ctm;
}

void page_defaults_reinstate() {
  setup_device_raster();
  initgraphics();
  colorpipe_copy(gstate, gstate.page_defaults);
  if (gstate.default_matrix) *gstate.default_matrix = gstate.ctm;
  dcolor_new_id(gstate.color);
}

void erasepage() {
  double white = transfer_map(gstate, 3, 1.0);
  if (gstate.outdev) gstate.outdev->erase_page(white);
  if (glyph_cache_hooks.reset_page) glyph_cache_hooks.reset_page();
}

void op_erasepage(OBJ*) {
  PROCEDURE_FENCE::refuse_page_operator();
  erasepage();
}

void graphics_init() {
  gstate.devicemode = DEVICEMODE_PAGE;
  pagedevice_counter = 4;
  dcolor_new_id(gstate.color);
  gstate.process_colormodel = geometry.process_colormodel;
  gstate.pagedevice = null_obj();
  gstate.default_matrix = &page_matrix;
  gstate.page_box = &device_raster;
  sync_default_matrix();
  setup_device_raster();
  if (glyph_cache_hooks.grow) glyph_cache_hooks.grow(500, 50);
  while (gsp > gstack) *--gsp = GSTATE{};
  gstate_objects_reset();
  edge_pool.free_all();
  gstate.font = null_obj();
  gstate.flatness = 1.0;
  gstate.halftone = null_obj();
  empty_dash = make_array(0, 0);
  empty_dash.set_access(ACCESS_READONLY);
  initgraphics();
  page_defaults_capture();
  gstate_save();  // the base slot, which grestore never pops
  if (glyph_cache_hooks.reset_page) glyph_cache_hooks.reset_page();
}

void start_output_device() {
  if (!gstate.outdev) fatal_exit("No output device at the start of the job\n");
  gstate.outdev->begin_job();
}

void register_graphics_state() {
  register_gstate_operators();
  register_path_operators();
  register_clip_operators();
  register_user_path_operators();
  register_gstate_objects();
  register_pattern_operators();
  register_shading_operators();
  register_function_operators();
  register_color_space_operators();
  register_transfer_operators();
  register_halftone_operators();
  register_cie_operators();
  register_image_operators();
  register_page_geometry();
  register_dither();
  register_gc_mark_callback(gc_mark_callbacks, mark_graphics_states);
  ctm_holder = CTM_HOLDER{&gstate.ctm, &page_matrix, ctm_changed};
  graphics_link.save_gstate = gstate_save;
  graphics_link.restore_gstate = gstate_restore_level;
  graphics_link.init = graphics_init;
  graphics_link.release_edge_pool = [] { edge_pool.free_all(); };
  graphics_link.current_device = current_device;
}

}  // namespace q5
