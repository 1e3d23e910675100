/*
 * Implements clip, eoclip, initclip, clippath, fill, eofill, clipsave and cliprestore, all acting
 * on the clip and path held in gstate. clip_operator sweeps the current path against the clip and
 * feeds each trapezoid to collect_trapezoid, which builds the collected path. It then reads
 * path_inside_clip and clip_inside_path to decide whether to keep the path itself, keep the old
 * clip, or take the collected trapezoids. Every change to clip or clip_outline is followed by
 * clip_update_size, because clip_size is derived from whichever of the two is present.
 */
#include "q5/graphics/paths/Clip.h"

#include <algorithm>

#include "q5/core/hooks/OutDevice.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

namespace {

// Walks the nodes from tail along next. A subpath counts as open once it has a segment and no
// closepath yet; only a moveto that starts a new subpath while one is open makes the result true.
// For example, moveto lineto moveto gives true, but moveto lineto closepath moveto gives false,
// and a trailing open subpath alone gives false.
bool has_curve_or_inner_open_subpath(const PATHREF& path) {
  bool open = false;
  for (const PATHNODE* n = path->tail; n; n = n->next) {
    if (n->kind == PK_CURVE1) return true;
    if (n->kind == PK_MOVETO) {
      if (open) return true;
      open = false;
    } else if (n->kind == PK_CLOSE) {
      open = false;
    } else {
      open = true;
    }
  }
  return false;
}

// The current path becomes the clip as it stands.
void clip_keep_outline(int rule) {
  // The clip shares the path as it is. Only when it has curves or an inner open subpath is an
  // outline added, flattened at half the flatness with every subpath closed.
  gstate.clip = gstate.path;
  gstate.clip_outline.reset();
  if (has_curve_or_inner_open_subpath(gstate.path)) {
    PATHREF outline = gstate.path;
    path_flatten(outline, gstate.flatness / 2);
    path_close_all(outline);
    gstate.clip_outline = std::move(outline);
  }
  gstate.clip_rule = rule == RULE_EVENODD ? 2 : 0;
}

void clip_operator(int rule) {
  // A clip made of charpath output inherits the mark.
  gstate.path_flags = static_cast<std::uint8_t>((gstate.path_flags & ~2) | ((gstate.path_flags & 1) << 1));
  PATHREF collected;
  PATHREF path = gstate.path;
  clip_intersect(rule, path, collecting_into(collected));
  // If the path is inside the old clip but nothing was collected, this falls to the next test.
  // When the old clip lies inside the path, the old clip, its outline and its rule all stay.
  if (path_inside_clip && !path_empty(collected)) {
    clip_keep_outline(rule);
  } else if (!clip_inside_path) {
    gstate.clip = std::move(collected);
    gstate.clip_outline.reset();
    gstate.clip_rule = 0;
  }
  clip_update_size();
}

void op_clip(OBJ*) { clip_operator(RULE_NONZERO); }
void op_eoclip(OBJ*) { clip_operator(RULE_EVENODD); }
void op_initclip(OBJ*) { initclip(); }

void op_clippath(OBJ*) {
  if (!path_empty(gstate.clip)) {
    gstate.path = gstate.clip;
  } else {
    // An empty clip: a point at the centre of the page box.
    PATHREF p;
    // With no page box the point lies at the origin.
    const double cx = gstate.page_box ? gstate.page_box->urx / 2 : 0;
    const double cy = gstate.page_box ? gstate.page_box->ury / 2 : 0;
    path_append_point(p, {cx, cy}, PK_MOVETO);
    path_close(p);
    gstate.path = std::move(p);
  }
  // The reverse of clip_operator's flag step: bit 1 goes back into bit 0. For example, flags 2
  // become 3.
  gstate.path_flags = static_cast<std::uint8_t>((gstate.path_flags & ~1) | ((gstate.path_flags >> 1) & 1));
}

void fill_operator(bool evenodd) {
  // While charpath output is being gathered, the fill is collected instead of painted, and the
  // path is kept.
  if (charpath_acc.depth > 0) {
    charpath_collect_fill();
    return;
  }
  if (gstate.devicemode != DEVICEMODE_NULL && gstate.outdev) {
    if (evenodd) {
      gstate.outdev->eofill();
    } else {
      gstate.outdev->fill();
    }
  }
  // The path is released even in null device mode or with no device.
  path_release(gstate.path);
  gstate.path_flags &= ~1;
}

void op_fill(OBJ*) { fill_operator(false); }
void op_eofill(OBJ*) { fill_operator(true); }

void op_clipsave(OBJ*) {
  if (gstate.clipsave.size() >= MAX_CLIPSAVE_DEPTH) raise_limitcheck();
  clipsave_list_push(gstate.clipsave, gstate.clip, gstate.clip_rule);
}

// With an empty list the clip of the innermost gsave level comes back.
void op_cliprestore(OBJ*) {
  if (!gstate.clipsave.empty()) {
    clipsave_list_pop(gstate.clipsave, gstate.clip, gstate.clip_rule);
  } else if (gsp > gstack) {
    gstate.clip = gsp[-1].clip;
    gstate.clip_rule = gsp[-1].clip_rule;
  }
  // Neither the saved list nor the gsave level holds an outline, so the outline is always dropped.
  gstate.clip_outline.reset();
  clip_update_size();
}

const OPENTRY clip_ops[] = {
    {"clip", op_clip},         {"eoclip", op_eoclip},       {"initclip", op_initclip},
    {"clippath", op_clippath}, {"fill", op_fill},           {"eofill", op_eofill},
    {"clipsave", op_clipsave}, {"cliprestore", op_cliprestore},
};

}  // namespace

void collect_trapezoid(void* context, const TRAPEZOID& t) {
  PATHREF& clip = *static_cast<PATHREF*>(context);
  // The check comes before the at most five appended nodes, so a limitcheck never leaves part of a
  // trapezoid behind.
  if (path_node_count(clip) > MAX_PATH_NODES - 5) raise_limitcheck();
  path_append_point(clip, {t.x0l, t.y0}, PK_MOVETO);
  // A side of zero width adds no corner; a trapezoid narrowing to a point on both ends still gets
  // its moveto, lineto and closepath.
  if (t.x1l != t.x1r) path_append_point(clip, {t.x1l, t.y1}, PK_LINETO);
  path_append_point(clip, {t.x1r, t.y1}, PK_LINETO);
  if (t.x0l != t.x0r) path_append_point(clip, {t.x0r, t.y0}, PK_LINETO);
  path_close(clip);
}

void append_device_box(PATHREF& path, const PAGE_BOX& box) {
  path_append_point(path, {box.llx, box.lly}, PK_MOVETO);
  path_append_point(path, {box.urx, box.lly}, PK_LINETO);
  path_append_point(path, {box.urx, box.ury}, PK_LINETO);
  path_append_point(path, {box.llx, box.ury}, PK_LINETO);
  path_close(path);
}

void clip_update_size() {
  const PATHREF& p = gstate.clip_outline ? gstate.clip_outline : gstate.clip;
  // For example, a plain box clip of five nodes gives a clip_size of 2.
  gstate.clip_size = path_node_count(p) / 2;
}

void initclip() {
  gstate.path_flags &= ~3;
  PATHREF box;
  append_device_box(box, gstate.page_box ? *gstate.page_box : PAGE_BOX{});
  gstate.clip = std::move(box);
  gstate.clip_outline.reset();
  gstate.clip_rule = 0;
  clip_update_size();
}

void clipsave_list_push(CLIPSAVE_LIST& list, const PATHREF& clip, std::uint8_t rule) {
  list.push_back({clip, rule});
}

void clipsave_list_pop(CLIPSAVE_LIST& list, PATHREF& clip, std::uint8_t& rule) {
  if (list.empty()) return;
  clip = std::move(list.back().clip);
  rule = list.back().rule;
  list.pop_back();
}

void clip_current_path(int rule) { clip_operator(rule); }

bool clip_is_box(PAGE_BOX* box) {
  const PATH* p = gstate.clip.get();
  // An outline means the clip has curves or inner open subpaths. A rectangle is exactly moveto,
  // three linetos and closepath.
  if (gstate.clip_outline || !p || p->count != 5) return false;
  const PATHNODE* n[5];
  const PATHNODE* at = p->tail;
  for (int i = 0; i < 5; ++i, at = at->next) n[i] = at;
  if (n[0]->kind != PK_MOVETO || n[4]->kind != PK_CLOSE) return false;
  for (int i = 1; i < 4; ++i)
    if (n[i]->kind != PK_LINETO) return false;
  // Sides alternate horizontal and vertical, starting with either.
  const bool across = n[0]->y == n[1]->y && n[1]->x == n[2]->x && n[2]->y == n[3]->y && n[3]->x == n[0]->x;
  const bool up = n[0]->x == n[1]->x && n[1]->y == n[2]->y && n[2]->x == n[3]->x && n[3]->y == n[0]->y;
  if (!across && !up) return false;
  *box = PAGE_BOX{std::min(n[0]->x, n[2]->x), std::min(n[0]->y, n[2]->y), std::max(n[0]->x, n[2]->x),
                  std::max(n[0]->y, n[2]->y)};
  return true;
}

void register_clip_operators() { register_operators(OPDICT::system, clip_ops); }

// The user-space box as a closed path through the CTM, corners ordered.
PATHREF user_box_path(const BBOX& b) {
  const double x0 = std::min(b.llx, b.urx), x1 = std::max(b.llx, b.urx);
  const double y0 = std::min(b.lly, b.ury), y1 = std::max(b.lly, b.ury);
  const POINT c[4] = {set_device_point(x0, y0), set_device_point(x1, y0), set_device_point(x1, y1),
                      set_device_point(x0, y1)};
  // Under a rotated CTM the four corners form a quadrilateral that is not aligned with the device
  // axes; each corner is checked before any path is built.
  for (const POINT& q : c) check_device_point(q.x, q.y);
  PATHREF p;
  path_append_point(p, c[0], PK_MOVETO);
  for (int k = 1; k < 4; ++k) path_append_point(p, c[k], PK_LINETO);
  path_close(p);
  return p;
}

void clip_to_user_box(const BBOX& b) {
  gstate.path = user_box_path(b);
  // Clearing bit 0 keeps clip_operator from marking this clip as charpath output.
  gstate.path_flags &= ~1;
  clip_current_path(RULE_NONZERO);
  path_release(gstate.path);
}

}  // namespace q5
