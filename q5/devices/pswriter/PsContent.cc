// The marks of a page as the PostScript page-file writer writes them:
// paths, fills, strokes, clips, colours, transfer, screens and overprint,
// each written only when it differs from what the file already holds.
#include <algorithm>
#include <cmath>

#include "common/Numbers.h"
#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/devices/page/TrimFinder.h"
#include "q5/devices/page/WriterSwitches.h"
#include "q5/devices/pswriter/PsText.h"
#include "q5/devices/pswriter/PsWriter.h"
#include "q5/graphics/color/CieColor.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/paths/Stroke.h"
#include "q5/graphics/paths/UserPath.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

namespace {

// Paint kinds passed to paint and visible; the eofill and stroke values also choose the flags
// given to paths_intersect.
constexpr int KIND_EOFILL = 0;
constexpr int KIND_FILL = 1;
constexpr int KIND_STROKE = 2;
// Selects the transfer function that transfer_map applies to colour and transfer values.
constexpr int CONTENT_GRAY_TRANSFER = 3;
// The gstate.clip_rule value for the even-odd rule.
constexpr std::uint8_t RULE_EVEN_ODD = 2;

// Pointer identity settles equality at once; otherwise the nodes are compared in order from the
// tail. The paths are equal only if both lists end together, so a missing path equals only a
// missing path.
bool paths_equal(const PATHREF& a, const PATHREF& b) {
  if (a.get() == b.get()) return true;
  const PATHNODE* p = a ? a->tail : nullptr;
  const PATHNODE* q = b ? b->tail : nullptr;
  for (; p && q; p = p->next, q = q->next)
    if (p->kind != q->kind || p->x != q->x || p->y != q->y) return false;
  return !p && !q;
}

// The Separation or DeviceN array of the current space.
OBJ separation_space_object() {
  // The current space, or its second array element for an indexed space or a pattern whose space
  // is an array of at least two elements.
  OBJ space = gstate.colorspace;
  // An indexed space's base, or an uncoloured pattern's underlying space.
  if ((gstate.indexed || gstate.pattern_kind != 0) && space.objclass() == (ARRAY & CLASS_MASK) && space.size >= 2)
    space = array_elements(space)[1];
  return space;
}

// Compares object identity (type, value, size), not the content of an array.
bool same_object(const OBJ& a, const OBJ& b) { return a.type == b.type && a.value == b.value && a.size == b.size; }

const char* cie_family_name(int family) {
  const COLOR_FAMILIES& f = color_families();
  if (family == f.cie_a) return "CIEBasedA";
  if (family == f.cie_abc) return "CIEBasedABC";
  if (family == f.cie_defg) return "CIEBasedDEFG";
  // Any family that is not A, ABC or DEFG is named CIEBasedDEF.
  return "CIEBasedDEF";
}

}  // namespace

void PSWRITER::number(double v) { ps_number(*out_, v); }
void PSWRITER::op(std::string_view text) {
  ps_operator(*out_, text);
  // Each operator is followed by a check of the stream.
  check_stream();
}

void PSWRITER::writer_eofill() { paint(KIND_EOFILL); }
void PSWRITER::writer_fill() { paint(KIND_FILL); }
void PSWRITER::writer_stroke() { paint(KIND_STROKE); }

const BBOX& PSWRITER::clip_box() {
  // The bounding box is cached for the clip path it was measured from and is measured again only
  // when gstate.clip points elsewhere; with no clip, the whole device range counts.
  if (!clip_box_known_ || clip_box_from_.get() != gstate.clip.get()) {
    clip_box_from_ = gstate.clip;
    clip_box_known_ = true;
    if (gstate.clip) {
      clip_box_ = path_bbox(gstate.clip->tail);
    } else {
      clip_box_ = BBOX{-MAX_DEVICE_COORD, -MAX_DEVICE_COORD, MAX_DEVICE_COORD, MAX_DEVICE_COORD};
    }
  }
  return clip_box_;
}

bool PSWRITER::visible(int kind, const BBOX& path_box) {
  const BBOX& clip = clip_box();
  if (path_box.is_empty() || clip.is_empty()) return false;
  // With skip_empty and a clip, the exact path is tested against the clip; otherwise only boxes
  // are compared. Flag 1 marks an even-odd path and flag 2 an even-odd clip.
  if (writer_switches.skip_empty && gstate.clip) {
    const int clip_even_odd = gstate.clip_rule == RULE_EVEN_ODD ? 2 : 0;
    if (kind != KIND_STROKE) {
      PATHREF other = gstate.clip;
      return paths_intersect((kind == KIND_EOFILL ? 1 : 0) | clip_even_odd, other);
    }
    // The stroke's outline against the clip; the path itself is kept.
    PATHREF kept = gstate.path;
    bool meets = false;
    try {
      // stroke_path replaces gstate.path with the outline; the original path is put back on both
      // the normal path and the exception path.
      stroke_path();
      PATHREF other = gstate.clip;
      meets = paths_intersect(clip_even_odd, other);
    } catch (...) {
      gstate.path = kept;
      throw;
    }
    gstate.path = kept;
    return meets;
  }
  BBOX box = path_box;
  if (kind == KIND_STROKE) {
    const MATRIX& m = gstate.ctm;
    // The box grows by the width times the larger of 1 and the miter limit, scaled for each axis
    // by the CTM. For example, width 2, miter limit 10 and a unit CTM widen each side by 20.
    const double grow = gstate.linewidth * std::max(1.0, gstate.miterlimit);
    box.inflate(grow * std::hypot(m.a, m.c), grow * std::hypot(m.b, m.d));
  }
  return box.llx <= clip.urx && box.urx >= clip.llx && box.lly <= clip.ury && box.ury >= clip.lly;
}

bool PSWRITER::color_is_white() {
  // The answer is cached by colour object and id; an id of -1 is never taken from the cache.
  if (white_color_.get() == gstate.color.rep.get() && white_id_ == dcolor_id(gstate.color) && white_id_ != -1)
    return white_;
  white_color_ = gstate.color.rep;
  white_id_ = dcolor_id(gstate.color);
  white_ = false;
  // Pattern and separation colours never count as white.
  if (gstate.pattern_kind != 0 || gstate.separation) return white_;
  const COLOR_FAMILIES& f = color_families();
  const int family = dcolor_family(gstate.color);
  const int n = dcolor_count(gstate.color);
  // Gray and RGB are white when every component, after transfer, is within 0.001 of erase_gray_;
  // CMYK components are compared as 1 minus the mapped value.
  if (family == f.gray || family == f.rgb) {
    white_ = true;
    for (int i = 0; i < n; ++i)
      if (std::fabs(transfer_map(gstate, CONTENT_GRAY_TRANSFER, dcolor_value(gstate.color, i)) - erase_gray_) > 0.001)
        white_ = false;
  } else if (family == f.cmyk) {
    white_ = true;
    for (int i = 0; i < n; ++i)
      if (std::fabs(1 - transfer_map(gstate, CONTENT_GRAY_TRANSFER, dcolor_value(gstate.color, i)) - erase_gray_) > 0.001)
        white_ = false;
  }
  return white_;
}

// Painting a path: kind 0 even-odd fill, 1 fill, 2 stroke.
void PSWRITER::paint(int kind) {
  end_aborted_glyph(false);
  if (path_empty(gstate.path)) return;
  const BBOX path_box = path_bbox_exact(gstate.path->tail);
  const bool is_visible = visible(kind, path_box);
  // Trim boxes see every visible stroke, white ones included, before the white test can return.
  if (is_visible && kind == KIND_STROKE && trim_finder.search && main_page_) trim_examine_stroke();
  // White marks before anything has been painted are dropped, since they match the erased page.
  if (!marks_on_page_ && color_is_white()) return;
  if (!is_visible || trim_finder.get_box_only) return;
  // Marks made while a shading pattern is written (its Background) are the
  // shading dictionary's entry.
  if (shading_pattern_mode_) return;
  const bool with_pattern = gstate.pattern_kind != 0 && !capturing_ && !uncoloured_cell_;
  if (with_pattern && pattern_paints_nothing()) return;
  const double k = stroke_scale();
  // A stroke that needs a stroke matrix the CTM cannot give fails before
  // anything of it is written.
  if (kind == KIND_STROKE && !gstate.ctm_conformal) stroke_matrix(k);
  start_page();
  if (!out_) return;
  // A pattern is defined outside the clip bracket, before the clip is
  // compared with the file's.
  if (with_pattern) define_current_pattern();
  const bool clip_same = clip_is_written();
  // Closing the bracket restores written_ to its state before the gs, so colour and line
  // parameters must be written after the close to match the file.
  if (!clip_same) close_clip_bracket();
  write_color();
  prepare_painting();
  if (kind == KIND_STROKE) write_line_parameters(k);
  // The clip comes after the colour and line parameters; the gs that write_clip opens records that
  // state in bracket_saved_, so it survives the matching gr.
  if (!clip_same) write_clip();
  const bool white = color_is_white();
  if (!white) add_to_page_box(kind, path_box);
  write_path(gstate.path->tail, kind == KIND_STROKE);
  if (kind == KIND_EOFILL)
    op("e");
  else if (kind == KIND_FILL)
    op("f");
  else
    write_stroke(k);
}

bool PSWRITER::clip_is_written() const {
  return (!gstate.clip && written_clip_rule_ == 255) ||
         (gstate.clip && written_clip_rule_ == gstate.clip_rule && paths_equal(gstate.clip, written_clip_));
}

void PSWRITER::add_to_page_box(int kind, BBOX box) {
  // Glyph definitions and pattern cells are not where they show.
  if (!main_page_) return;
  if (kind == KIND_STROKE) {
    const MATRIX& m = gstate.ctm;
    const double half = gstate.linewidth / 2;
    box.inflate(half * (std::fabs(m.a) + std::fabs(m.c)), half * (std::fabs(m.b) + std::fabs(m.d)));
  }
  const BBOX& clip = clip_box();
  box.clip_to(clip.llx, clip.lly, clip.urx, clip.ury);
  if (!box.is_empty()) page_box_.add_box(box);
}

// ---- paths ----

void PSWRITER::write_point(double x, double y) {
  number(x);
  number(y);
}

// Coordinates after each moveto are written relative to the current point, rounded to the writer's
// precision. A moveto followed directly by another moveto is skipped, so only the last one of a
// run is written.
void PSWRITER::write_path(const PATHNODE* first, bool stroke) {
  op("n");
  int segments = 0;
  auto points = [this](const PATHNODE* n) {
    const POINT p = to_points(n->x, n->y);
    return POINT{ps_round_point(p.x), ps_round_point(p.y)};
  };
  for (const PATHNODE* n = first; n; n = n->next) {
    if (n->kind == PK_MOVETO) {
      if (n->next && n->next->kind == PK_MOVETO) continue;
      const POINT p = points(n);
      write_point(p.x, p.y);
      op("m");
      cur_x_ = start_x_ = p.x;
      cur_y_ = start_y_ = p.y;
      at_subpath_start_ = true;
      segments = 0;
    } else if (is_line_kind(n->kind)) {
      const POINT p = points(n);
      const double dx = ps_round_point(p.x - cur_x_), dy = ps_round_point(p.y - cur_y_);
      if (dx == 0 && dy == 0) {
        // A zero-length segment at the start of a subpath is written as 0 y, so the subpath keeps
        // a segment; elsewhere it is dropped.
        if (at_subpath_start_) {
          number(0);
          op("y");
        }
        continue;
      }
      // In a stroke, a line that returns to the start point just before a close is written after
      // "% ", leaving the close to draw that side.
      if (stroke && segments > 0 && n->next && n->next->kind == PK_CLOSE && std::fabs(p.x - start_x_) <= 0.001 &&
          std::fabs(p.y - start_y_) <= 0.001)
        out_->write("% ");
      // A horizontal move uses x, a vertical one y, and any other move l.
      if (dy == 0) {
        number(dx);
        op("x");
      } else if (dx == 0) {
        number(dy);
        op("y");
      } else {
        write_point(dx, dy);
        op("l");
      }
      cur_x_ = p.x;
      cur_y_ = p.y;
      at_subpath_start_ = false;
      ++segments;
    } else if (n->kind == PK_CURVE1) {
      const PATHNODE* c2 = n->next;
      const PATHNODE* c3 = c2 ? c2->next : nullptr;
      // A curve that lacks its last two nodes ends the path.
      if (!c3) break;
      // All three points are relative to the point where the curve starts, not to each other.
      for (const PATHNODE* c : {n, c2, c3}) {
        const POINT p = points(c);
        write_point(ps_round_point(p.x - cur_x_), ps_round_point(p.y - cur_y_));
      }
      op("c");
      const POINT end = points(c3);
      cur_x_ = end.x;
      cur_y_ = end.y;
      at_subpath_start_ = false;
      ++segments;
      n = c3;
    } else if (n->kind == PK_CLOSE) {
      // A fill closes its subpaths by itself, so cp is written for a fill only when a segment
      // other than a moveto follows; a stroke always gets it.
      if (stroke || (n->next && n->next->kind != PK_MOVETO)) op("cp");
      cur_x_ = start_x_;
      cur_y_ = start_y_;
      at_subpath_start_ = true;
      segments = 0;
    }
  }
}

// ---- clip ----

void PSWRITER::write_clip() {
  if (!gstate.clip) return;
  // Only one gs is opened per bracket; later clips are written inside it.
  if (!clip_bracket_open_) {
    op("gs");
    bracket_saved_ = written_;
    clip_bracket_open_ = true;
  }
  write_path(gstate.clip->tail, false);
  op(gstate.clip_rule == RULE_EVEN_ODD ? "eocl" : "cl");
  written_clip_ = gstate.clip;
  written_clip_rule_ = gstate.clip_rule;
}

void PSWRITER::close_clip_bracket() {
  if (!clip_bracket_open_ || !out_) return;
  op("gr");
  // The gr returns the file to the state saved at the gs, so the record of what was written goes
  // back to match it.
  written_ = bracket_saved_;
  written_clip_.reset();
  // 255 records that no clip is written.
  written_clip_rule_ = 255;
  clip_bracket_open_ = false;
}

// ---- colour ----

void PSWRITER::write_color() {
  // A glyph definition takes the colour it is shown in, an uncoloured cell
  // the one its pattern is set with.
  if (capturing_ || uncoloured_cell_ || shading_pattern_mode_) return;
  const std::int32_t id = dcolor_id(gstate.color);
  // Skips rewriting the colour when both the colour object and its id match the last written ones;
  // an id of -1 is always rewritten.
  if (written_.color.get() == gstate.color.rep.get() && written_.color_id == id && id != -1) return;
  written_.color = gstate.color.rep;
  written_.color_id = id;
  prepare_painting();
  if (gstate.pattern_kind != 0) {
    write_pattern_color();
    return;
  }
  write_plain_color();
}

// The colour in its own space, a pattern's underlying colour included.
void PSWRITER::write_plain_color() {
  if (gstate.separation) {
    write_separation_color();
    return;
  }
  const COLOR_FAMILIES& f = color_families();
  const int family = dcolor_family(gstate.color);
  // ICC-based colours raise undefinedresult.
  if (family == f.icc) raise_undefinedresult();
  if (gstate.cie && (family == f.cie_a || family == f.cie_abc || family == f.cie_def || family == f.cie_defg)) {
    write_cie_color(family);
    return;
  }
  write_device_color(family);
}

void PSWRITER::write_device_color(int family) {
  const COLOR_FAMILIES& f = color_families();
  const DCOLOR& c = gstate.color;
  // A device colour operator leaves the file in a device space.
  written_.cie_id = -1;
  written_.separation_space_set = false;
  if (family == f.cmyk) {
    for (int i = 0; i < 4; ++i) number(dcolor_value(c, i));
    op("k");
    // non_grey_ is set by any non-zero C, M or Y, or by unequal RGB components.
    if (dcolor_value(c, 0) != 0 || dcolor_value(c, 1) != 0 || dcolor_value(c, 2) != 0) non_grey_ = 1;
  } else if (family == f.rgb) {
    for (int i = 0; i < 3; ++i) number(dcolor_value(c, i));
    op("r");
    if (dcolor_value(c, 0) != dcolor_value(c, 1) || dcolor_value(c, 0) != dcolor_value(c, 2)) non_grey_ = 1;
  } else {
    // Negative gray values are written as 0.
    number(std::max(0.0, dcolor_value(c, 0)));
    op("g");
  }
}

void PSWRITER::write_cie_color(int family) {
  const COLOR_FAMILIES& f = color_families();
  const CIESPACE& cie = *gstate.cie;
  // The space dictionary is written only when its id differs from the last one written. If writing
  // fails, the output is cut back and a zero gray (A) or zero RGB colour is written in its place.
  if (written_.cie_id != static_cast<std::int64_t>(cie.id)) {
    if (cie.dict.objtype() != DICT) raise_undefinedresult();
    const std::int64_t start = out_->tell();
    const int status = run_framed([&] {
      out_->write(std::string("[/") + cie_family_name(family) + " <<\r\n");
      for (const char* key : {"WhitePoint", "BlackPoint", "RangeA", "RangeABC", "RangeLMN", "MatrixA", "MatrixABC",
                              "MatrixLMN", "DecodeA", "DecodeABC", "DecodeLMN", "RangeDEF", "RangeDEFG", "DecodeDEF",
                              "DecodeDEFG", "RangeHIJ", "RangeHIJK", "Table"}) {
        const OBJ* value = dict_get_any(cie.dict, name_obj(key));
        if (!value) continue;
        out_->write(std::string("/") + key + " ");
        ps_object(*out_, *value, true);
        out_->write("\r\n");
      }
      out_->write(">>] scs\r\n");
    });
    written_.separation_space_set = false;
    if (status != 0) {
      out_->truncate(start);
      out_->write("% error writing CIE space\r\n");
      written_.cie_id = -1;
      if (family == f.cie_a) {
        number(0);
        op("g");
      } else {
        write_point(0, 0);
        number(0);
        op("r");
      }
      return;
    }
    written_.cie_id = cie.id;
  }
  const int n = dcolor_count(gstate.color);
  for (int i = 0; i < n; ++i) number(dcolor_value(gstate.color, i));
  op("scl");
  if (family != f.cie_a) non_grey_ = 1;
}

void PSWRITER::write_sampled_tint_transform(const OBJ& transform, int tints, int outputs) {
  STACKOBJECT held(transform);
  std::vector<double> unit(static_cast<std::size_t>(2 * tints));
  // The domain of each tint is 0 to 1; with 2 tints this gives 0 1 0 1.
  for (std::size_t i = 0; i < unit.size(); ++i) unit[i] = static_cast<double>(i % 2);
  FENCED_PROCEDURE_BATCH batch;
  ps_sampled_procedure(*out_, tints, outputs, unit, [&](const double* in, double* out) {
    // Each sample pushes the tints, runs the transform and reads the top `outputs` operands,
    // deepest first. Everything above the starting depth is then popped, so extra results are
    // discarded, and too few raise stackunderflow.
    const std::int32_t below = op_count();
    check_room(tints);
    for (int i = 0; i < tints; ++i) push_real(in[i]);
    run_fenced_color_procedure(held.obj, tints);
    if (op_count() - below < outputs) raise_stackunderflow();
    for (int i = 0; i < outputs; ++i) out[i] = get_number(opnd(outputs - i));
    op_pop(op_count() - below);
  });
}

// A Separation or DeviceN space whose tint transform cannot be written as
// text: a table of its values over the tints takes its place. False (the
// output cut back) when even that cannot be written.
bool PSWRITER::write_space_with_sampled_tints(const OBJ& space, int tints, int outputs) {
  const std::int64_t start = out_->tell();
  const int status = run_framed([&] {
    if (space.objclass() != (ARRAY & CLASS_MASK) || space.size < 4) raise_undefinedresult();
    const OBJ* e = array_elements(space);
    out_->write("[");
    for (int i = 0; i < 3; ++i) ps_object(*out_, e[i], true);
    write_sampled_tint_transform(e[3], tints, outputs);
    out_->write("] ");
  });
  if (status == 0) return true;
  out_->truncate(start);
  return false;
}

// The space as an object; false (the output cut back) when it cannot be.
bool PSWRITER::write_separation_space(const OBJ& space) {
  const std::int64_t start = out_->tell();
  const int status = run_framed([&] {
    ps_object(*out_, space, true);
    op("scs");
  });
  if (status == 0) return true;
  out_->truncate(start);
  return false;
}

void PSWRITER::write_separation_color() {
  const OBJ space = separation_space_object();
  const SEPARATION& sep = *gstate.separation;
  // The space is matched to the written one by object identity.
  if (!written_.separation_space_set || !same_object(written_.separation_space, space)) {
    written_.cie_id = -1;
    written_.separation_space_set = false;
    if (write_separation_space(space)) {
      written_.separation_space = space;
      written_.separation_space_set = true;
    } else {
      // When the space cannot be written as an object, it is written with its tint transform
      // sampled. If that fails too, gray 0 is written before undefinedresult is raised.
      if (write_space_with_sampled_tints(space, sep.count(), dcolor_count(gstate.color))) {
        op("scs");
        written_.separation_space = space;
        written_.separation_space_set = true;
      } else {
        out_->write("% error writing /Separation space\r\n");
        number(0);
        op("g");
        raise_undefinedresult();
      }
    }
  }
  for (double t : sep.tints) number(t);
  op("scl");
  non_grey_ = 1;
}

// ---- preparing painting ----

void PSWRITER::prepare_painting() {
  // A glyph procedure may set none of these.
  if (!out_ || !page_started_ || capturing_) return;
  write_screen();
  // Once per page, the page is filled with the erase gray before its first marks.
  if (!page_erased_) {
    out_->write("gsave " + common::FormatGeneral(erase_gray_, 6) + " setgray clippath fill grestore\r\n");
    page_erased_ = true;
  }
  write_transfer();
  if (written_.overprint != gstate.overprint) {
    op(gstate.overprint ? "ov" : "kn");
    written_.overprint = gstate.overprint;
  }
}

void PSWRITER::write_screen() {
  const std::int64_t id = gstate.ht ? gstate.ht->id : 0;
  if (written_.halftone_id == id) return;
  written_.halftone_id = id;
  const SCREEN_VALUES current = current_screen();
  const double frequency =
      screen_value_set(writer_switches.screen_frequency) ? writer_switches.screen_frequency : current.frequency;
  double angle = screen_value_set(writer_switches.screen_angle) ? writer_switches.screen_angle : current.angle;
  // The default frequency and angle are written as noscreen, and the procedure set is told they
  // were used.
  if (frequency == default_frequency_ && angle == default_angle_) {
    default_screen_used_ = true;
    op("noscreen");
    return;
  }
  // Negative angles are raised by steps of 180, so -30 becomes 150.
  for (int i = 0; angle < 0 && i < 1000000; ++i) angle += 180;
  number(frequency);
  number(angle);
  // Each distinct frequency and angle pair is recorded once.
  if (std::find(screens_.begin(), screens_.end(), std::make_pair(frequency, angle)) == screens_.end())
    screens_.emplace_back(frequency, angle);
  const OBJ& h = gstate.halftone;
  if (h.objclass() == (ARRAY & CLASS_MASK) && h.size >= 2) {
    const std::int64_t start = out_->tell();
    // The spot function is the second-to-last element of the halftone array. If writing it fails,
    // the output is cut back and defscr is used.
    const OBJ proc = array_elements(h)[h.size - 2];
    if (run_framed([&] { ps_object(*out_, proc, false); }) == 0) {
      op("scr");
      return;
    }
    out_->truncate(start);
  }
  // A halftone dictionary, or a spot function that cannot be written: the
  // procedure set's own spot function at this frequency and angle.
  op("defscr");
}

void PSWRITER::write_transfer() {
  if (written_.transfer_set && written_.transfer.get() == gstate.transfer.get()) return;
  written_.transfer = gstate.transfer;
  written_.transfer_set = true;
  std::array<int, 256> table;
  for (int i = 0; i < 256; ++i)
    table[i] = static_cast<int>(transfer_map(gstate, CONTENT_GRAY_TRANSFER, i / 255.0) * 1020.5);
  // A transfer object that changed but gives the same table writes nothing.
  if (table == written_.transfer_table) return;
  written_.transfer_table = table;
  bool identity = true, inverse = true, constant = true;
  for (int i = 0; i < 256; ++i) {
    // The identity, the inverse and a constant each get a short procedure; any other transfer is
    // written as a lookup table of the 256 entries.
    identity = identity && table[i] == 4 * i;
    inverse = inverse && table[i] == 1020 - 4 * i;
    constant = constant && table[i] == table[0];
  }
  if (identity) {
    op("{} str");
  } else if (inverse) {
    op("{1 exch sub} str");
  } else if (constant) {
    out_->write("{pop ");
    number(transfer_map(gstate, CONTENT_GRAY_TRANSFER, 0.0));
    op("} str");
  } else {
    std::string text = "{{";
    std::size_t line = text.size();
    for (int v : table) {
      const std::string item = common::FormatInt(v) + " ";
      text += item;
      line += item.size();
      // Lines break after 74 characters; a final line longer than 34 characters also ends before
      // the closing procedure text.
      if (line > 74) {
        text += "\r\n";
        line = 0;
      }
    }
    if (line > 34) text += "\r\n";
    text += "} exch 255 mul cvi get 1020 div} bind str";
    op(text);
  }
}

// ---- line parameters and strokes ----

double PSWRITER::stroke_scale() const {
  const MATRIX& m = gstate.ctm;
  // The square root of the CTM determinant relative to base_det_. A CTM that uniformly doubles the
  // base gives a ratio of 4 and k = 2.
  return std::sqrt(std::fabs((m.a * m.d - m.b * m.c) / base_det_));
}

void PSWRITER::write_line_parameters(double k) {
  if (written_.linecap != gstate.linecap) {
    ps_int(*out_, gstate.linecap);
    op("cap");
    written_.linecap = gstate.linecap;
  }
  if (written_.linejoin != gstate.linejoin) {
    ps_int(*out_, gstate.linejoin);
    op("join");
    written_.linejoin = gstate.linejoin;
  }
  if (written_.miterlimit != gstate.miterlimit) {
    number(gstate.miterlimit);
    op("mit");
    written_.miterlimit = gstate.miterlimit;
  }
  // At most 11 dash entries are kept; non-numeric entries are skipped, and each length is scaled
  // by k.
  std::array<double, 11> dash{};
  int count = 0;
  const OBJ& d = gstate.dash;
  if (d.objclass() == (ARRAY & CLASS_MASK)) {
    const OBJ* e = array_elements(d);
    for (int i = 0; i < d.size && count < static_cast<int>(dash.size()); ++i) {
      if (e[i].objtype() == xINT)
        dash[count++] = e[i].ivalue() * k;
      else if (e[i].objtype() == REAL)
        dash[count++] = real_value(e[i]) * k;
    }
  }
  const double offset = gstate.dash_offset * k;
  // The dash is rewritten only when its count, offset or entries differ from the ones written.
  if (count != written_.dash_count || offset != written_.dash_offset || dash != written_.dash) {
    out_->write("[");
    for (int i = 0; i < count; ++i) number(dash[i]);
    out_->write("] ");
    number(offset);
    op("setdash");
    written_.dash = dash;
    written_.dash_count = count;
    written_.dash_offset = offset;
  }
  const double width = gstate.linewidth * k;
  if (written_.linewidth != width) {
    number(width);
    op("w");
    written_.linewidth = width;
  }
}

// The linear part of the user-to-points matrix divided by the stroke
// scale; its determinant is 1 unless the CTM is singular (undefinedresult).
std::array<double, 4> PSWRITER::stroke_matrix(double k) const {
  const MATRIX& m = gstate.ctm;
  const MATRIX& b = base_inverse_;
  // The CTM's linear part times base_inverse_, divided by k. The check written as a negated
  // comparison also rejects a NaN determinant.
  const std::array<double, 4> sm{(m.a * b.a + m.b * b.c) / k, (m.a * b.b + m.b * b.d) / k,
                                 (m.c * b.a + m.d * b.c) / k, (m.c * b.b + m.d * b.d) / k};
  if (!(std::fabs(std::fabs(sm[0] * sm[3] - sm[1] * sm[2]) - 1.0) < 0.01)) raise_undefinedresult();
  return sm;
}

void PSWRITER::write_stroke(double k) {
  // A conformal CTM needs no stroke matrix: the width, already scaled by k, is enough. Otherwise
  // ssm is written only when the matrix changed, and ms strokes with it.
  if (gstate.ctm_conformal) {
    op("s");
    return;
  }
  const std::array<double, 4> sm = stroke_matrix(k);
  if (!stroke_matrix_set_ || sm != stroke_matrix_) {
    for (double v : sm) number(v);
    out_->write("ssm ");
    stroke_matrix_ = sm;
    stroke_matrix_set_ = true;
  }
  op("ms");
}

}  // namespace q5
