// The clip operators and fill, over the sweep.
//
// The clip is a path in device space (gstate.clip) with its rule. clip and
// eoclip intersect the current path with it: when the path lies wholly
// inside the old clip the path itself becomes the clip (a flattened,
// closed copy kept in clip_outline when it has curves or an open subpath
// before another), when the old clip lies wholly inside the path nothing
// changes, and otherwise the clip becomes the trapezoids of the
// intersection, one closed subpath each. A clip of more than MAX_PATH_NODES
// nodes is a limitcheck, the old clip kept. An empty clip (nothing
// collected) lets nothing through; clippath then gives a single point at
// the centre of the page box.
#pragma once

#include "q5/core/language/BBox.h"

#include "q5/graphics/paths/Sweep.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

// The sink of the clip operators: appends each trapezoid to the path
// handle `context` points to (a PATHREF), as moveto, lineto... closepath,
// leaving out the corner of a side of zero width.
void collect_trapezoid(void* context, const TRAPEZOID& t);
inline TRAPEZOID_SINK collecting_into(PATHREF& path) { return {collect_trapezoid, &path}; }

// A closed rectangle over the box appended to `path` (device space).
void append_device_box(PATHREF& path, const PAGE_BOX& box);

// gstate.clip_size: half the nodes of clip_outline (or of clip), 0 without a clip.
void clip_update_size();

// initclip: the page box becomes the clip (rule nonzero, no outline).
void initclip();

// clipsave refuses (limitcheck) a list this long: every gsave copies it.
constexpr std::size_t MAX_CLIPSAVE_DEPTH = 4096;

// The clip-save list: push shares the clip; pop assigns the head's clip and
// rule and drops it, and does nothing on an empty list.
void clipsave_list_push(CLIPSAVE_LIST& list, const PATHREF& clip, std::uint8_t rule);
void clipsave_list_pop(CLIPSAVE_LIST& list, PATHREF& clip, std::uint8_t& rule);

// clip (RULE_NONZERO) or eoclip on the current path.
void clip_current_path(int rule);

// Whether the clip is a single rectangle with sides along the device axes
// (a page's clip, a rectclip), and that rectangle.
bool clip_is_box(PAGE_BOX* box);

// Clips (nonzero) to a box of the current user space, its corners in any
// order, leaving no current path.
void clip_to_user_box(const BBOX& box);

// Registers clip, eoclip, initclip, clippath, fill, eofill, clipsave and
// cliprestore in systemdict.
void register_clip_operators();

}  // namespace q5
