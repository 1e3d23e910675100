// The current graphics state and its stack.
//
// There is exactly one current state, `gstate`; every painting operator
// reads it and hands its marks to `gstate.outdev`. gsave pushes a copy onto
// `gstack` (65 slots, at most 63 in use); the copy shares every counted
// handle, so gsave costs a few reference counts. grestore and grestoreall
// never pop below the innermost save, whose slot only restore removes.
//
// A state restored from a slot (or a gstate object) that names another page
// device than the current one ends the current page device's page
// (EndPage with reason 2), and after the copy the page defaults are
// reinstated, the page erased and BeginPage run.
//
// Later code adds its members here as it arrives: the current path and clip
// (paths, clipping), the CIE space and rendering dictionary (CIE colour),
// the separation (Separation and DeviceN), the halftone records.
#pragma once

#include <cstdint>
#include <vector>

#include "q5/core/language/Matrix.h"
#include "q5/core/vm/BlockPool.h"
#include "q5/core/vm/Obj.h"
#include "q5/core/vm/Save.h"
#include "q5/graphics/color/ColorPipe.h"
#include "q5/graphics/color/DColor.h"
#include "q5/graphics/color/Halftone.h"
#include "q5/graphics/color/Separation.h"
#include "q5/graphics/paths/Path.h"

namespace q5 {

class OUTDEVICE;

// Kinds of device (GSTATE::devicemode). From 4 on, every setpagedevice
// takes the next value of the page-device counter, so two states whose
// values differ and are both 3 or more belong to different page devices.
constexpr std::int32_t DEVICEMODE_NULL = 1;
constexpr std::int32_t DEVICEMODE_GLYPH_CACHE = 2;
constexpr std::int32_t DEVICEMODE_PAGE = 3;

// The default page, 210 x 300 mm, in points.
constexpr double DEFAULT_PAGE_WIDTH = 595.2755905511812;
constexpr double DEFAULT_PAGE_HEIGHT = 850.3937007874017;

// A box in device space, lower left and upper right.
struct PAGE_BOX {
  double llx = 0, lly = 0, urx = 0, ury = 0;
};

// One entry of the clip-save list: a shared clip and its rule.
struct CLIPSAVE_NODE {
  PATHREF clip;
  std::uint8_t rule = 0;
};
// The clip-save list, head last. Copying a state copies the list (each entry
// sharing its clip), so clipsave inside a gsave is undone by grestore.
using CLIPSAVE_LIST = std::vector<CLIPSAVE_NODE>;

// The first members (transfer, black generation, undercolour removal and
// the four flags) are the colour pipeline, reached as gstate.transfer and
// copied as one unit with colorpipe_copy.
struct GSTATE : COLORPIPE {
  DCOLOR color;              // the current colour
  PATHREF path;              // the current path (device space); null: no current point
  PATHREF clip;              // the clip (device space); null: no clip at all
  PATHREF clip_outline;      // flattened, closed copy of clip when it has curves or open subpaths
  CLIPSAVE_LIST clipsave;    // clipsave and cliprestore
  MATRIX ctm;                // user space to device space
  double ctm_invdet = 1.0;   // 1 / determinant, kept by ctm_changed
  OBJ font = null_obj();     // current font dictionary
  OBJ dash = null_obj();     // dash array (an empty array after initgraphics)
  double dash_offset = 0;
  OBJ colorspace = null_obj();  // as given to setcolorspace; null when not built
  std::uint8_t indexed = 0;     // 1 while the space is Indexed
  std::uint8_t pattern_kind = 0;  // 0, or the current pattern's paint kind 1..3
  std::int32_t index = 0;         // Indexed: the current index
  std::int32_t hival = 0;         // Indexed: the highest index
  OBJ pattern = null_obj();       // current pattern dictionary
  common::Ref<SEPARATION> separation;  // Separation or DeviceN colorants; empty otherwise
  common::Ref<CIESPACE> cie;           // the CIE-based space; empty for the others
  OBJ halftone = null_obj();      // current halftone or screen object
  common::Ref<HALFTONE> ht;                // the device's id of the current halftone
  common::Ref<HTTRANSFERS> ht_transfers;  // per-colorant halftone transfer functions
  double linewidth = 1.0;         // never negative
  double flatness = 1.0;          // 0.2 .. 100
  double miterlimit = 10.0;
  double smoothness = 0.0;        // 0 .. 1
  std::int32_t devicemode = 0;
  std::int32_t process_colormodel = 0;  // system-name index of the model
  std::uint8_t linecap = 0;             // 0 butt, 1 round, 2 projecting
  std::uint8_t linejoin = 0;            // 0 miter, 1 round, 2 bevel
  // In a stack slot: pushed by save (or the base slot made at start-up).
  std::uint8_t saved_by_save = 0;  // SLOT_SAVE or SLOT_FENCE on such a slot
  std::uint8_t path_flags = 0;    // bit 0 path from charpath, bit 1 clip from charpath
  std::uint8_t clip_rule = 0;     // 0 nonzero, 2 even-odd
  std::uint8_t reserved = 0;
  std::uint8_t pdf_state = 0;     // the PDF reader's byte
  std::uint8_t ctm_conformal = 0;  // the CTM keeps angles (kept by ctm_changed)
  COLORPIPE page_defaults;         // the page device's colour pipeline
  MATRIX* default_matrix = nullptr;  // the page matrix, or the null device's identity
  PAGE_BOX* page_box = nullptr;      // the device raster box
  std::int32_t device_flags = 0;     // the device's capability word
  OBJ pagedevice = null_obj();       // page-device dictionary; null before setpagedevice
  double page_width = DEFAULT_PAGE_WIDTH, page_height = DEFAULT_PAGE_HEIGHT;  // points
  double page_xoffset = 0, page_yoffset = 0;
  std::int32_t orientation = 1;
  OUTDEVICE* outdev = nullptr;  // the current output device
  std::int32_t clip_size = 0;   // clip complexity that devices read
};

// 65 slots; at most 63 are ever in use.
constexpr int GSTACK_SLOTS = 65;
constexpr int GSTACK_MAX_IN_USE = 63;

extern GSTATE gstate;
extern GSTATE gstack[GSTACK_SLOTS];
// The first free slot.
extern GSTATE* gsp;

inline int gstack_depth() { return static_cast<int>(gsp - gstack); }

// The scan converter's edge records; released wholesale at save, restore and
// collection. The scan converter sets its element size when it starts.
extern BLOCKPOOL edge_pool;

// The page-device counter: the devicemode the next setpagedevice takes.
extern std::int32_t pagedevice_counter;

// ---- the stack ----

// Pushes a copy of gstate; limitcheck with 63 slots in use, nothing changed.
void op_gsave(OBJ* = nullptr);
// Restores from the top slot and pops it, unless it is a save slot and
// `force` is false (then the slot stays).
void gstate_pop(bool force);
void op_grestore(OBJ* = nullptr);
// Back to the state of the innermost save (or start-up), that slot left on top.
void op_grestoreall(OBJ* = nullptr);
// Pops down to `depth` slots, stopping early once a restored state is a
// save slot (error frames of operators that gsave and run procedures).
void grestore_to(int depth);
// Copies `source` into gstate (a slot or a gstate object), handling a
// change of page device; with `consume` the source's handles are released.
void gstate_restore(GSTATE& source, bool consume);
// Marks the VM objects a state refers to (in the running collection).
void gstate_gc_mark(const GSTATE& s);
// save: a gsave whose slot is marked as a save slot.
void gstate_save();
// The job's first page device is set: the base slot takes the current
// state, so that grestoreall and restore at job level come back to that
// page device and its output device instead of the bare start-up state.
void gstate_capture_job_base();
// restore, once per level undone: grestoreall, then the save slot popped;
// at the end of the last job the base slot likewise. Nothing on an empty stack.
void gstate_restore_level();

// What a stack slot's saved_by_save holds: a plain gsave's slot, the slot
// of a save, the slot a PROCEDURE_FENCE opened. grestore and grestoreall
// stop at the last two alike.
constexpr std::uint8_t SLOT_GSAVE = 0, SLOT_SAVE = 1, SLOT_FENCE = 2;

// A fence round PostScript that runs while a writer is in the middle of an
// object: a pattern cell, an image's data procedure, a glyph procedure, a
// form. The procedure may do anything the language allows, but the object
// must come out whole and the page under it intact, so:
//  - it opens with a gsave whose slot grestore and grestoreall stop at, as
//    at a save; surplus grestores cannot reach the states below; seal()
//    pushes another such slot once the procedure's own starting state is
//    set up (a cell's space and clip), so that they return to that;
//  - page operators (showpage, copypage, erasepage, setpagedevice, a
//    setgstate into another page device) raise invalidaccess inside it;
//  - a restore below the save level it opened at raises invalidrestore;
//  - leaving it undoes any save the procedure left open and pops the stack
//    back to its depth at entry, whatever the procedure did.
// leave() is called on the normal path; the destructor leaves on an error.
class PROCEDURE_FENCE {
public:
  PROCEDURE_FENCE();
  ~PROCEDURE_FENCE();
  PROCEDURE_FENCE(const PROCEDURE_FENCE&) = delete;
  PROCEDURE_FENCE& operator=(const PROCEDURE_FENCE&) = delete;
  void leave();
  void seal();
  // The stack depth below the fence's own slot.
  int depth() const { return depth_; }
  // Whether a fence is open now, and how many are.
  static bool active() { return open_ > 0; }
  static int open_count() { return open_; }
  // invalidaccess when a fence is open (the page operators call it).
  static void refuse_page_operator();

private:
  RESTORE_FLOOR floor_;
  int depth_;
  std::int32_t operands_;
  int dicts_;
  bool left_ = false;
  static inline int open_ = 0;
};

// ---- start-up, pages ----

// Start-up and VM reset of graphics: the start-up page device, its raster
// and matrix, an empty stack and the base save slot.
void graphics_init();
// The initgraphics operator's work (the colour pipeline is kept).
void initgraphics();
// The empty dash array initgraphics installs (no dash).
const OBJ& initgraphics_dash();
void op_initgraphics(OBJ* = nullptr);
// Remembers the colour pipeline and the CTM as the page defaults.
void page_defaults_capture();
// The start of a page after a change of page device or a setpagedevice.
void page_defaults_reinstate();
// White through the gray transfer function to the device's erase_page, in
// every device mode; then the glyph cache's page state is reset.
void erasepage();
void op_erasepage(OBJ* = nullptr);
// Points the core's defaultmatrix at gstate.default_matrix (after a change
// of device).
void use_device_default_matrix();
// The driver's start of the current device before the first input file; a
// run without a device ends with a message and status 1.
void start_output_device();

// ---- hooks of higher modules, with stand-ins until they install theirs ----

struct PAGE_DEVICE_HOOKS {
  // Runs EndPage with the showpage count and `reason` (0 showpage,
  // 1 copypage, 2 the page device is left); whether the page is output.
  // Stand-in: a page device whose EndPage outputs showpage and copypage.
  bool (*call_endpage)(int reason);
  // Runs BeginPage with the showpage count. Stand-in: nothing.
  void (*call_beginpage)();
  // Whether page n is outside the page selection. Stand-in: never.
  bool (*page_skipped)(int n);
  // Sets the showpage count to 0 (page_defaults_capture). Stand-in: nothing.
  void (*reset_showpage_count)();
};
extern PAGE_DEVICE_HOOKS page_device_hooks;
// Puts the stand-ins back.
void use_standin_page_device_hooks();

struct GLYPH_CACHE_HOOKS {
  // Grows the glyph cache and the font-instance cache (graphics_init).
  void (*grow)(int glyphs, int font_instances) = nullptr;
  // Resets the cache's page state (graphics_init, erasepage).
  void (*reset_page)() = nullptr;
};
extern GLYPH_CACHE_HOOKS glyph_cache_hooks;

// Registers the operators, the page geometry, the collector's marking of
// the states and fills the core's graphics link.
void register_graphics_state();

}  // namespace q5
