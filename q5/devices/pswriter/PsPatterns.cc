// The PostScript page-file writer's patterns and smooth shadings.
//
// A pattern is defined in the page file the first time a page paints with
// it, outside any clip bracket, as a named pattern instance:
//   /pat7 <</PatternType 1 ... /PaintProc { pop ...cell... }>> [M] makepattern def
// and set with "pat7 setpattern" (after the underlying colour for an
// uncoloured pattern). The cell is written in pattern space scaled so that
// one step is its length in points, which keeps the cell's numbers of a
// sensible size whatever the pattern matrix. Definitions made inside a
// cell belong to that cell's procedure: the enclosing page defines them
// again when it uses them.
//
// A shading (shfill, or the shading of a shading pattern) becomes a
// shading dictionary with its data inline. shfill's shadings are painted
// under the clip in the shading's own space ("gs [ctm] concat <<...>>
// shfill gr"); a shading pattern's dictionary goes into the pattern, its
// mesh gathered into one DataSource array.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/devices/page/TrimFinder.h"
#include "q5/devices/pswriter/PsText.h"
#include "q5/devices/pswriter/PsWriter.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/color/DColor.h"
#include "q5/graphics/color/Separation.h"
#include "q5/graphics/paint/Pattern.h"
#include "q5/graphics/paths/Clip.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

struct PSWRITER::PATTERN_SAVE {
  PS_WRITTEN_STATE written;
  PATHREF written_clip;
  int written_clip_rule = 255;
  OUTDEVICE* sub = nullptr;
  MATRIX base, base_inverse;
  double base_det = 1;
  bool main_page = true;
  bool uncoloured_cell = false;
  bool shading_mode = false;
  std::vector<std::int32_t> page_patterns;
};

namespace {

// A sampled stand-in for a function that cannot be written as text gets
// at most this many bytes of samples (a string's length limit).
constexpr int MAX_SAMPLED_BYTES = 65535;

// A shading dictionary's text while it is made: it goes into the page
// file only once all of it could be written. Unlike a memory stream it can
// be cut back, which the fallbacks for spaces and functions need.
class TEXTSTREAM final : public OUTSTREAM {
public:
  TEXTSTREAM() { begin_ = pos_ = block_; limit_ = block_ + sizeof block_; }
  void flush() override {
    text_.append(reinterpret_cast<const char*>(begin_), static_cast<std::size_t>(pos_ - begin_));
    pos_ = begin_;
  }
  std::int64_t tell() override { return static_cast<std::int64_t>(text_.size()) + (pos_ - begin_); }
  void truncate(std::int64_t position) override {
    flush();
    text_.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(position, 0, static_cast<std::int64_t>(text_.size()))));
  }
  int error() override { return 0; }
  void join(OUTSTREAM& target) override {
    flush();
    target.write(text_);
    text_.clear();
  }

private:
  std::uint8_t block_[4096];
  std::string text_;
};

bool is_device_space_name(const OBJ& o) {
  if (o.objtype() != LITNAME) return false;
  const COLOR_FAMILIES& f = color_families();
  const std::int32_t index = name_record(o)->index;
  return index == f.gray || index == f.rgb || index == f.cmyk;
}

}  // namespace

// ---- pattern colours ----

bool PSWRITER::pattern_paints_nothing() {
  // The null pattern of a fresh Pattern space paints nothing, and so does
  // a pattern used inside its own cell (the cell would contain itself).
  if (pattern_kind_of(gstate.pattern) == 0) return true;
  const std::int32_t id = pattern_instance_id(gstate.pattern);
  return std::find(patterns_in_progress_.begin(), patterns_in_progress_.end(), id) != patterns_in_progress_.end();
}

void PSWRITER::define_current_pattern() {
  if (!out_ || capturing_ || uncoloured_cell_ || shading_pattern_mode_ || gstate.pattern_kind == 0) return;
  STACKOBJECT pattern(gstate.pattern);
  const int kind = pattern_kind_of(pattern.obj);
  if (kind == 0) return;
  const std::int32_t id = pattern_instance_id(pattern.obj);
  if (std::find(page_patterns_.begin(), page_patterns_.end(), id) != page_patterns_.end()) return;
  // Listed before its cell runs: a use inside its own cell finds it.
  page_patterns_.push_back(id);
  if (kind == PATTERN_SHADING) {
    try {
      write_shading_pattern(pattern.obj, id);
    } catch (const PS_UNWIND&) {
      // A shading pattern that failed left no definition in the file.
      std::erase(page_patterns_, id);
      throw;
    }
  } else {
    write_tiling_pattern(pattern.obj, id);
  }
}

void PSWRITER::write_pattern_color() {
  define_current_pattern();
  STACKOBJECT pattern(gstate.pattern);
  const int kind = pattern_kind_of(pattern.obj);
  if (kind == 0) return;
  if (kind == PATTERN_UNCOLOURED) {
    // The underlying colour with its own operator makes its space current,
    // which setpattern takes as the Pattern space's base; then its values
    // again for setpattern.
    write_plain_color();
    if (gstate.separation) {
      for (double t : gstate.separation->tints) number(t);
    } else {
      for (int i = 0; i < dcolor_count(gstate.color); ++i) number(dcolor_value(gstate.color, i));
    }
  }
  out_->write("pat" + std::to_string(pattern_instance_id(pattern.obj)) + " ");
  op("setpattern");
  // The file's space is a Pattern space now, and the cell may set the
  // stroke matrix whenever it is painted.
  written_.color_id = -1;
  written_.cie_id = -1;
  written_.separation_space_set = false;
  stroke_matrix_set_ = false;
}

PSWRITER::PATTERN_SAVE PSWRITER::enter_pattern() {
  PATTERN_SAVE s;
  s.written = written_;
  s.written_clip = written_clip_;
  s.written_clip_rule = written_clip_rule_;
  s.sub = subdevice();
  s.base = base_;
  s.base_inverse = base_inverse_;
  s.base_det = base_det_;
  s.main_page = main_page_;
  s.uncoloured_cell = uncoloured_cell_;
  s.shading_mode = shading_pattern_mode_;
  s.page_patterns = page_patterns_;
  // The preview draws the page's fill, not the cell.
  set_subdevice(nullptr);
  written_ = PS_WRITTEN_STATE{};
  main_page_ = false;
  return s;
}

void PSWRITER::leave_pattern(PATTERN_SAVE& s) {
  written_ = s.written;
  written_clip_ = s.written_clip;
  written_clip_rule_ = s.written_clip_rule;
  set_subdevice(s.sub);
  base_ = s.base;
  base_inverse_ = s.base_inverse;
  base_det_ = s.base_det;
  main_page_ = s.main_page;
  uncoloured_cell_ = s.uncoloured_cell;
  shading_pattern_mode_ = s.shading_mode;
  page_patterns_ = std::move(s.page_patterns);
  stroke_matrix_set_ = false;
  clip_box_known_ = false;
}

// ---- tiling patterns ----

void PSWRITER::write_tiling_pattern(const OBJ& pattern, std::int32_t id) {
  const OBJ state = pattern_state_object(pattern);
  STACKOBJECT proc(*dict_get_required(pattern, name_obj("PaintProc")));
  const PATTERN_CELL_STEPS cs = pattern_check_dict(pattern);
  const bool uncoloured = pattern_kind_of(pattern) == PATTERN_UNCOLOURED;
  close_clip_bracket();
  // The page's own set-up (its background first) is no part of the cell.
  prepare_painting();
  PATTERN_SAVE saved = enter_pattern();
  patterns_in_progress_.push_back(id);
  const std::int32_t operands = op_count();
  MATRIX matrix{1, 0, 0, 1, 0, 0};
  bool open = false;
  std::optional<PROCEDURE_FENCE> fence;
  // The definition is completed whatever the PaintProc did, so the file
  // stays whole when its error is raised again.
  auto finish = [&] {
    fence.reset();
    if (op_count() > operands) op_pop(op_count() - operands);
    if (open && out_) {
      close_clip_bracket();
      out_->write("}>> [");
      for (double v : {matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty}) number(v);
      op("] makepattern def");
    }
    patterns_in_progress_.pop_back();
    leave_pattern(saved);
  };
  try {
    fence.emplace();
    // An uncoloured cell paints in the colour setpattern gives it.
    pattern_install_cell_state(state, this, uncoloured);
    // Pattern space to points, its axes normalised to one step's length.
    MATRIX p;
    matrix_multiply(gstate.ctm, base_inverse_, p);
    const double lx = std::fabs(cs.xstep) * std::hypot(p.a, p.b);
    const double ly = std::fabs(cs.ystep) * std::hypot(p.c, p.d);
    const bool collapsed = !(lx > 1e-9 && ly > 1e-9 && std::isfinite(lx) && std::isfinite(ly));
    out_->write("/pat" + std::to_string(id) + " <<\r\n/PatternType 1\r\n/TilingType 1\r\n/PaintType " +
                (uncoloured ? "2" : "1") + "\r\n/XStep ");
    if (collapsed) {
      // A pattern space without area paints nothing: an empty cell.
      out_->write("1\r\n/YStep 1\r\n/BBox [0 0 1 1]\r\n/PaintProc { pop\r\n");
      open = true;
    } else {
      const double sx = cs.xstep / lx, sy = cs.ystep / ly;
      matrix = MATRIX{p.a * sx, p.b * sx, p.c * sy, p.d * sy, p.tx, p.ty};
      const double x0 = cs.bbox.llx / sx, x1 = cs.bbox.urx / sx;
      const double y0 = cs.bbox.lly / sy, y1 = cs.bbox.ury / sy;
      number(lx);
      out_->write("\r\n/YStep ");
      number(ly);
      out_->write("\r\n/BBox [");
      for (double v : {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)}) number(v);
      out_->write("]\r\n/PaintProc { pop\r\n");
      open = true;
      // The cell's drawing comes out in the normalised space.
      const MATRIX& c = gstate.ctm;
      base_ = MATRIX{c.a * sx, c.b * sx, c.c * sy, c.d * sy, c.tx, c.ty};
      base_det_ = base_.a * base_.d - base_.b * base_.c;
      if (!(std::fabs(base_det_) > 1e-300)) raise_undefinedresult();
      matrix_invert(base_, base_inverse_);
      // The clip becomes the cell's box, which the PaintProc gets anyway.
      pattern_clip_to_cell(cs.bbox);
      written_clip_ = gstate.clip;
      written_clip_rule_ = gstate.clip_rule;
      clip_box_known_ = false;
      uncoloured_cell_ = uncoloured;
      fence->seal();
      check_room(1);
      ps_push(pattern);
      run_color_procedure(proc.obj, 1);
    }
  } catch (const PS_UNWIND&) {
    finish();
    throw;
  }
  finish();
}

// ---- shading patterns ----

void PSWRITER::write_shading_pattern(const OBJ& pattern, std::int32_t id) {
  const OBJ state = pattern_state_object(pattern);
  STACKOBJECT shading(*dict_get_typed(pattern, name_obj("Shading"), DICT));
  check_object_access(&shading.obj, NEED_READ);
  close_clip_bracket();
  prepare_painting();
  const std::int64_t start = out_->tell();
  PATTERN_SAVE saved = enter_pattern();
  shading_pattern_mode_ = true;
  mesh_type_ = 0;
  std::optional<PROCEDURE_FENCE> fence;  // tint transforms run PostScript
  auto finish = [&] {
    fence.reset();
    mesh_type_ = 0;
    leave_pattern(saved);
  };
  MATRIX m;
  try {
    fence.emplace();
    pattern_install_state(state, this);
    matrix_multiply(gstate.ctm, base_inverse_, m);
    out_->write("/pat" + std::to_string(id) + " <<\r\n/PatternType 2\r\n/Shading ");
    const std::int64_t body = out_->tell();
    SHADING s;
    s.dict = shading.obj;
    s.paint_background = 1;
    shading_render(s);
    if (mesh_type_ != 0) out_->write("]\r\n>>");
    if (out_->tell() == body) {
      // Nothing to shade (a mesh without a whole piece, say): a pattern
      // that paints nothing, so that the name exists.
      out_->truncate(start);
      op("/pat" + std::to_string(id) +
         " <</PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /PaintProc {pop}>> "
         "matrix makepattern def");
    } else {
      out_->write("\r\n>> [");
      for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) number(v);
      op("] makepattern def");
    }
  } catch (const PS_UNWIND&) {
    if (out_) out_->truncate(start);
    finish();
    throw;
  }
  finish();
  check_stream();
}

// ---- shadings ----

int PSWRITER::shfill(const OBJ& shading) {
  end_aborted_glyph(false);
  start_page();
  if (out_) out_->write("% shfill\r\n");
  return shading_shfill(shading);
}

int PSWRITER::writer_paint_shading(SHADING* sh) {
  const int type = sh->type == 5 ? 4 : sh->type;
  if (shading_pattern_mode_) {
    if (!out_) return 0;
    if (type < 4) {
      write_shading_dict(*sh, type);
      out_->write(">>");
    } else {
      // One dictionary for the whole mesh: the pieces join its DataSource.
      if (mesh_type_ == 0) {
        write_shading_dict(*sh, type);
        out_->write("/DataSource[");
        mesh_type_ = type;
      }
      write_mesh_data(*sh, type);
    }
    return 0;
  }
  end_aborted_glyph(false);
  // Inside a glyph definition nothing but the glyph's shape counts.
  if (capturing_) return 0;
  if (!gstate.clip || path_empty(gstate.clip) || trim_finder.get_box_only) return 0;
  start_page();
  if (!out_) return 0;
  // The dictionary first, apart: a shading that cannot be written leaves
  // nothing of itself in the file.
  OUTSTREAM* page = out_;
  TEXTSTREAM text;
  out_ = &text;
  try {
    write_shading_dict(*sh, type);
    if (type >= 4) {
      out_->write("/DataSource[");
      write_mesh_data(*sh, type);
      out_->write("]\r\n");
    }
    out_->write(">>");
  } catch (...) {
    out_ = page;
    throw;
  }
  out_ = page;
  const bool clip_same = clip_is_written();
  if (!clip_same) close_clip_bracket();
  prepare_painting();
  if (!clip_same) write_clip();
  MATRIX m;
  matrix_multiply(gstate.ctm, base_inverse_, m);
  op("gs");
  out_->write("[");
  for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) number(v);
  op("] concat");
  text.join(*out_);
  op("shfill gr");
  if (main_page_) {
    const BBOX& clip = clip_box();
    if (!clip.is_empty()) page_box_.add_box(clip);
  }
  return 0;
}

void PSWRITER::write_shading_dict(SHADING& sh, int type) {
  out_->write("<</ShadingType " + std::to_string(type) + "\r\n/ColorSpace ");
  write_shading_space(sh.colorspace);
  auto numbers = [this](const char* name, const double* v, int count) {
    out_->write(std::string("/") + name + "[");
    for (int i = 0; i < count; ++i) number(v[i]);
    out_->write("]\r\n");
  };
  if (!sh.bbox.is_empty()) {
    const double box[4] = {sh.bbox.llx, sh.bbox.lly, sh.bbox.urx, sh.bbox.ury};
    numbers("BBox", box, 4);
  }
  if (shading_pattern_mode_) {
    // The pattern paints its Background itself.
    const OBJ* background = dict_get(sh.dict, name_obj("Background"));
    if (background && is_array_object(background)) {
      OBJ a = *background;
      std::vector<double> v;
      for (int i = 0; i < a.size; ++i) v.push_back(get_number(array_element(&a, i)));
      numbers("Background", v.data(), static_cast<int>(v.size()));
    }
  }
  if (type == 1) {
    const auto* p = static_cast<const SHADING_FUNCTION_PARAMS*>(sh.params);
    numbers("Domain", p->domain, 4);
    numbers("Matrix", p->matrix, 6);
  } else if (type == 2 || type == 3) {
    const auto* p = static_cast<const SHADING_AXIAL_PARAMS*>(sh.params);
    numbers("Domain", p->domain, 2);
    numbers("Coords", p->coords, type == 2 ? 4 : 6);
    if (sh.extend[0] || sh.extend[1])
      out_->write(std::string("/Extend[") + (sh.extend[0] ? "true " : "false ") + (sh.extend[1] ? "true " : "false ") +
                  "]\r\n");
  }
  write_shading_function(sh);
}

void PSWRITER::write_shading_space(const OBJ& space) {
  OBJ s = space;
  if (is_array_object(&s) && s.size == 1) s = *array_element(&s, 0);
  if (is_device_space_name(s)) {
    ps_object(*out_, s, false);
    out_->write("\r\n");
    if (name_record(s)->index != color_families().gray) non_grey_ = 1;
    return;
  }
  const std::int64_t start = out_->tell();
  if (run_framed([&] { ps_object(*out_, space, true); }) == 0) {
    out_->write("\r\n");
    non_grey_ = 1;
    return;
  }
  out_->truncate(start);
  // A tint transform that cannot be written as text goes as a table of its
  // values; a space that cannot be written at all fails the shading (a
  // stand-in space would make the file one that a printer rejects).
  const COLOR_FAMILIES& f = color_families();
  const NAMEREC* family = is_array_object(&s) && s.size >= 4 ? colorspace_family_name(*array_element(&s, 0)) : nullptr;
  if (family && (family->index == f.separation || family->index == f.devicen) &&
      write_space_with_sampled_tints(s, colorspace_component_count(s, COLORSPACE_ALLOW_SEPARATION),
                                     colorspace_component_count(*array_element(&s, 2), COLORSPACE_ALTERNATE))) {
    out_->write("\r\n");
    non_grey_ = 1;
    return;
  }
  raise_undefinedresult();
}

void PSWRITER::write_shading_function(const SHADING& sh) {
  const OBJ* fn = dict_get(sh.dict, name_obj("Function"));
  if (!fn || !sh.function) return;
  out_->write("/Function ");
  const std::int64_t start = out_->tell();
  if (run_framed([&] { ps_object(*out_, *fn, true); }) != 0) {
    // Its data are in a file, say: the function sampled in its stead.
    out_->truncate(start);
    write_sampled_function(*sh.function);
  }
  out_->write("\r\n");
}

void PSWRITER::write_sampled_function(FUNCTION& fn) {
  if (fn.m < 1 || fn.m > 2 || fn.n < 1 || fn.n > MAX_FUNCTION_OUTPUTS) raise_undefinedresult();
  // 16-bit samples, as many as a string holds.
  int side = fn.m == 1 ? 256 : 64;
  while (side > 2 && std::pow(side, fn.m) * fn.n * 2 > MAX_SAMPLED_BYTES) side /= 2;
  std::vector<double> domain = fn.domain;
  if (domain.size() < static_cast<std::size_t>(2 * fn.m)) domain.assign(static_cast<std::size_t>(2 * fn.m), 0);
  for (int i = 0; i < fn.m; ++i)
    if (domain[static_cast<std::size_t>(2 * i + 1)] == domain[static_cast<std::size_t>(2 * i)])
      domain[static_cast<std::size_t>(2 * i + 1)] += 1;
  const int points = fn.m == 1 ? side : side * side;
  std::vector<double> values;
  values.reserve(static_cast<std::size_t>(points * fn.n));
  double in[2] = {0, 0}, out[MAX_FUNCTION_OUTPUTS];
  for (int k = 0; k < points; ++k) {
    const int index[2] = {k % side, k / side};
    for (int i = 0; i < fn.m; ++i) {
      const double d0 = domain[static_cast<std::size_t>(2 * i)], d1 = domain[static_cast<std::size_t>(2 * i + 1)];
      in[i] = d0 + (d1 - d0) * index[i] / (side - 1);
    }
    fn.eval(in, out);
    values.insert(values.end(), out, out + fn.n);
  }
  std::vector<double> range = fn.range;
  if (range.size() < static_cast<std::size_t>(2 * fn.n)) {
    range.assign(static_cast<std::size_t>(2 * fn.n), 0);
    for (int j = 0; j < fn.n; ++j) {
      double lo = HUGE_VAL, hi = -HUGE_VAL;
      for (int k = 0; k < points; ++k) {
        lo = std::min(lo, values[static_cast<std::size_t>(k * fn.n + j)]);
        hi = std::max(hi, values[static_cast<std::size_t>(k * fn.n + j)]);
      }
      range[static_cast<std::size_t>(2 * j)] = lo;
      range[static_cast<std::size_t>(2 * j + 1)] = hi > lo ? hi : lo + 1;
    }
  }
  std::string samples;
  samples.reserve(values.size() * 2);
  for (std::size_t v = 0; v < values.size(); ++v) {
    const double lo = range[2 * (v % static_cast<std::size_t>(fn.n))];
    const double hi = range[2 * (v % static_cast<std::size_t>(fn.n)) + 1];
    const double t = hi > lo ? std::clamp((values[v] - lo) / (hi - lo), 0.0, 1.0) : 0.0;
    const auto code = static_cast<unsigned>(std::lround(t * 65535));
    samples.push_back(static_cast<char>(code >> 8));
    samples.push_back(static_cast<char>(code & 0xFF));
  }
  out_->write("<</FunctionType 0\r\n/Domain[");
  for (int i = 0; i < 2 * fn.m; ++i) number(domain[static_cast<std::size_t>(i)]);
  out_->write("]\r\n/Range[");
  for (double v : range) number(v);
  out_->write("]\r\n/Size[");
  for (int i = 0; i < fn.m; ++i) ps_int(*out_, side);
  out_->write("]\r\n/BitsPerSample 16\r\n/DataSource ");
  ps_string(*out_, samples);
  out_->write(">>");
}

void PSWRITER::write_mesh_data(const SHADING& sh, int type) {
  const auto* p = static_cast<const SHADING_MESH_PARAMS*>(sh.params);
  const int n = sh.nvalues;
  if (type == 4) {
    for (int v = 0; v < 3; ++v) {
      out_->write("0 ");
      write_point(p->points[v][0], p->points[v][1]);
      for (int c = 0; c < n; ++c) number(sh.colors[v * n + c]);
      out_->write("\r\n");
    }
    return;
  }
  out_->write("0 ");
  const int count = type == 6 ? 12 : 16;
  for (int k = 0; k < count; ++k) write_point(p->points[k][0], p->points[k][1]);
  for (int c = 0; c < 4 * n; ++c) number(sh.colors[c]);
  out_->write("\r\n");
}

}  // namespace q5
