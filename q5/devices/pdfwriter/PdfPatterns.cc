// The PDF writer's patterns, shadings and function objects.
//
// A tiling pattern becomes a PatternType 1 object whose cell is drawn by
// running its PaintProc into the pattern's own content stream, with a
// resource scope nested in the enclosing content's. The cell is written in
// a space normalised to unit axes: its /Matrix maps one unit along each
// axis to one point, and /XStep, /YStep and /BBox carry the lengths, so a
// cell drawn at any scale keeps sensible numbers. An uncoloured pattern is
// set with a registered [/Pattern base] space and the base colour's
// components before its name.
//
// A shading (shfill, or the shading of a shading pattern) becomes a
// shading object: types 1 to 3 as dictionaries, the meshes as streams of
// 8-bit flags, 24-bit coordinates and 16-bit components over a /Decode of
// their minima and maxima. The renderer hands a mesh over one triangle or
// patch at a time; they are gathered into one shading object, so a mesh of
// ten thousand triangles stays one object. A mesh in a CIE-based space no
// calibrated PDF space expresses keeps its components under an ICCBased
// space (IccProfile.h), since readers interpolate what the mesh holds.
//
// Each pattern is written once per content scope (the page, or the cell
// of the pattern using it). A pattern used inside its own cell is written
// once: that use paints nothing, since its cell would contain itself.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "q5/core/filters/Filter.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/devices/pdfwriter/IccProfile.h"
#include "q5/devices/pdfwriter/PdfWriter.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/color/DColor.h"
#include "q5/graphics/color/Separation.h"
#include "q5/graphics/paint/Function.h"
#include "q5/graphics/paint/Pattern.h"
#include "q5/graphics/paths/Clip.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

struct PDFWRITER::PENDING_MESH {
  int type = 4;    // 4, 6 or 7
  int values = 1;  // colour values per vertex or corner
  common::Ref<CIESPACE> lab;  // colours converted to Lab from this space
  std::string head;
  std::vector<double> points;  // x, y pairs
  std::vector<double> colors;
};

struct PDFWRITER::PATTERN_SAVE {
  PDF_TRACKED_STATE tracked;
  BBOX page_clip_box;
  OUTDEVICE* sub = nullptr;
  PDFOBJ* content = nullptr;
  MATRIX pts2dev, dev2pts;
  double pts2dev_det = 1;
  double user_scale = 1;
  bool colours_suppressed = false;
  bool box_tracking_off = false;
  std::size_t scope_start = 0;
  std::int32_t scope = 0;
  std::int64_t font = -1;  // the Type 3 font selected in the enclosing content
};

PDFWRITER::PDFWRITER() = default;
PDFWRITER::~PDFWRITER() = default;

namespace {

std::string pattern_num(double x) { return format_number(x); }

OBJ key(const char* text) { return name_obj(text); }

// An entry, a PDF reference loaded; null when absent.
OBJ* pattern_entry(const OBJ& dict, const char* name) {
  OBJ* cell = dict_get(dict, key(name));
  if (cell) load_if_pdfref(cell);
  return cell;
}

std::string numbers_text(const double* v, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += pattern_num(v[i]) + " ";
  return text;
}

std::string matrix_text(const MATRIX& m) {
  std::string text;
  for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) text += pattern_num(v) + " ";
  return text;
}

// v in [lo, hi] coded on `bits` bits, most significant byte first.
void put_coded(std::string& out, double v, double lo, double hi, int bits) {
  std::uint32_t code = 0;
  if (hi > lo) {
    const double largest = static_cast<double>((std::uint64_t{1} << bits) - 1);
    code = static_cast<std::uint32_t>(std::trunc((std::clamp(v, lo, hi) - lo) * largest / (hi - lo)));
  }
  for (int shift = bits - 8; shift >= 0; shift -= 8) out.push_back(static_cast<char>((code >> shift) & 0xFF));
}

}  // namespace

// ---- pattern colours ----

bool PDFWRITER::pattern_paint_dropped() {
  // Marks made while a shading pattern is written (its Background) belong
  // to the shading's dictionary, not to the content.
  if (shading_pattern_id_ != 0) return true;
  if (gstate.pattern_kind == 0) return false;
  // The null pattern of a fresh Pattern space paints nothing.
  if (pattern_kind_of(gstate.pattern) == 0) return true;
  const std::int32_t id = pattern_instance_id(gstate.pattern);
  return std::find(patterns_in_progress_.begin(), patterns_in_progress_.end(), id) != patterns_in_progress_.end();
}

void PDFWRITER::write_pattern_colour(int index) {
  tracked_.colour_id[index] = -1;  // set again before every paint
  tracked_.space_key[index].clear();
  if (update_mode || !content_) return;
  STACKOBJECT pattern(gstate.pattern);
  const int kind = pattern_kind_of(pattern.obj);
  if (kind == 0) return;
  const std::int32_t id = pattern_instance_id(pattern.obj);
  const std::pair<std::int32_t, std::int32_t> here{id, current_scope_};
  if (std::find(written_patterns_.begin(), written_patterns_.end(), here) == written_patterns_.end()) {
    // Listed before its cell runs: a use inside its own cell finds it.
    written_patterns_.push_back(here);
    const std::int32_t scope = current_scope_;
    try {
      if (kind == PATTERN_SHADING) {
        write_shading_pattern(pattern.obj, id);
      } else {
        write_tiling_pattern(pattern.obj, id);
      }
    } catch (const PS_UNWIND&) {
      // A shading pattern that failed left no object to name.
      if (kind == PATTERN_SHADING)
        std::erase(written_patterns_, std::pair<std::int32_t, std::int32_t>{id, scope});
      throw;
    }
    // Writing it closed the clip group, and the parameters with it.
    write_gstate_params();
  }
  const bool fill = index == 0;
  std::string line;
  if (kind == PATTERN_UNCOLOURED) {
    const COLOR_FAMILIES& f = color_families();
    OBJ space = gstate.colorspace;
    OBJ base = null_obj();
    if (is_array_object(&space) && space.size >= 2) base = *array_element(&space, 1);
    const std::int32_t family = dcolor_family(gstate.color);
    if (base.objtype() == NULLTYPE)
      base = name_obj(family == f.gray ? "DeviceGray" : family == f.rgb ? "DeviceRGB" : "DeviceCMYK");
    STACKOBJECT held_base(base);
    int count = 0;
    const std::string space_name = pattern_space_text(base, true, false, &count);
    std::vector<double> components;
    if (gstate.separation && is_array_object(&base)) {
      components = gstate.separation->tints;
    } else {
      if (count < 1) raise_undefinedresult();
      for (int i = 0; i < count; ++i) components.push_back(dcolor_value(gstate.color, i));
      const bool neutral = count == 1 || (count == 3 && components[0] == components[1] &&
                                          components[1] == components[2]) ||
                           (count == 4 && components[0] == 0 && components[1] == 0 && components[2] == 0);
      if (!neutral) composite_ = true;
      if (count == 4) {
        for (int i = 0; i < 4; ++i)
          if (components[static_cast<std::size_t>(i)] != 0) process_flags_ |= 1 << i;
      } else if (!neutral) {
        process_flags_ |= 16;
      } else if (components[0] != 1) {
        process_flags_ |= 8;
      }
    }
    line = space_name + (fill ? " cs " : " CS ");
    for (double v : components) line += pattern_num(v) + " ";
  } else {
    line = fill ? "/Pattern cs " : "/Pattern CS ";
  }
  write_content_line(line + "/R" + std::to_string(id) + (fill ? " scn" : " SCN"));
}

PDFWRITER::PATTERN_SAVE PDFWRITER::enter_pattern() {
  PATTERN_SAVE s;
  s.tracked = tracked_;
  s.page_clip_box = page_clip_box_;
  s.sub = subdevice();
  s.content = content_;
  s.pts2dev = pts2dev_;
  s.dev2pts = dev2pts_;
  s.pts2dev_det = pts2dev_det_;
  s.user_scale = user_scale_;
  s.colours_suppressed = colours_suppressed_;
  s.box_tracking_off = box_tracking_off_;
  s.scope = current_scope_;
  // The preview does not draw the cell: the page's fill reaches it.
  set_subdevice(nullptr);
  tracked_ = PDF_TRACKED_STATE{};
  // The cell's content starts with no font selected.
  s.font = glyphs_.current_font;
  glyphs_.current_font = -1;
  glyphs_.end_run();
  return s;
}

void PDFWRITER::leave_pattern(PATTERN_SAVE& s) {
  tracked_ = s.tracked;
  page_clip_box_ = s.page_clip_box;
  set_subdevice(s.sub);
  content_ = s.content;
  pts2dev_ = s.pts2dev;
  dev2pts_ = s.dev2pts;
  pts2dev_det_ = s.pts2dev_det;
  user_scale_ = s.user_scale;
  colours_suppressed_ = s.colours_suppressed;
  box_tracking_off_ = s.box_tracking_off;
  current_scope_ = s.scope;
  glyphs_.current_font = s.font;
  glyphs_.end_run();
}

// ---- tiling patterns ----

void PDFWRITER::write_tiling_pattern(const OBJ& pattern, std::int32_t id) {
  const OBJ state = pattern_state_object(pattern);
  STACKOBJECT proc(*dict_get_required(pattern, key("PaintProc")));
  const PATTERN_CELL_STEPS cs = pattern_check_dict(pattern);
  const bool uncoloured = pattern_kind_of(pattern) == PATTERN_UNCOLOURED;
  close_clip_group();
  PATTERN_SAVE saved = enter_pattern();
  PDFOBJ* object = file_.new_stream_object();
  // Named in the enclosing scope; the cell's own resources follow it.
  file_.add_resource(RES_PATTERN, object->objnum, id);
  saved.scope_start = file_.begin_scope();
  current_scope_ = ++scope_serial_;
  patterns_in_progress_.push_back(id);
  content_ = object;
  const std::int32_t operands = op_count();
  // The cell is closed whatever the PaintProc did: the fence puts the
  // stack and the save levels back first.
  std::optional<PROCEDURE_FENCE> fence;
  auto finish = [&] {
    fence.reset();
    if (op_count() > operands) op_pop(op_count() - operands);
    end_tiling_pattern(saved);
  };
  try {
    fence.emplace();
    // An uncoloured cell paints in the fill's colour, which the "scn" gives.
    pattern_install_cell_state(state, this, uncoloured);
    // Pattern space to the enclosing content's space, its axes scaled by
    // the steps, then normalised to unit length.
    MATRIX p;
    matrix_multiply(gstate.ctm, dev2pts_, p);
    const double lx = std::fabs(cs.xstep) * std::hypot(p.a, p.b);
    const double ly = std::fabs(cs.ystep) * std::hypot(p.c, p.d);
    const bool collapsed = !(lx > 1e-9 && ly > 1e-9 && std::isfinite(lx) && std::isfinite(ly));
    std::string& d = *object->dict();
    d += "/Type/Pattern\r\n/PatternType 1\r\n/TilingType 1\r\n/PaintType " + std::to_string(uncoloured ? 2 : 1) +
         "\r\n";
    if (collapsed) {
      // A pattern space without area paints nothing: an empty cell.
      d += "/XStep 1\r\n/YStep 1\r\n/BBox[0 0 1 1 ]\r\n/Matrix[1 0 0 1 0 0 ]\r\n";
    } else {
      const double sx = cs.xstep / lx, sy = cs.ystep / ly;
      const MATRIX m{p.a * cs.xstep / lx, p.b * cs.xstep / lx, p.c * cs.ystep / ly, p.d * cs.ystep / ly, p.tx, p.ty};
      const double bx0 = cs.bbox.llx / cs.xstep * lx, bx1 = cs.bbox.urx / cs.xstep * lx;
      const double by0 = cs.bbox.lly / cs.ystep * ly, by1 = cs.bbox.ury / cs.ystep * ly;
      d += "/XStep " + pattern_num(lx) + "\r\n/YStep " + pattern_num(ly) + "\r\n/BBox[" + pattern_num(std::min(bx0, bx1)) + " " +
           pattern_num(std::min(by0, by1)) + " " + pattern_num(std::max(bx0, bx1)) + " " + pattern_num(std::max(by0, by1)) + " ]\r\n/Matrix[" +
           matrix_text(m) + "]\r\n";
      // The cell's drawing comes out in the normalised space.
      const MATRIX& c = gstate.ctm;
      pts2dev_ = MATRIX{c.a * sx, c.b * sx, c.c * sy, c.d * sy, c.tx, c.ty};
      pts2dev_det_ = matrix_determinant(pts2dev_);
      if (!(std::fabs(pts2dev_det_) > 1e-300)) raise_undefinedresult();
      matrix_invert(pts2dev_, dev2pts_);
      pattern_clip_to_cell(cs.bbox);
      page_clip_box_ = path_bbox_exact(gstate.clip->tail);
      box_tracking_off_ = true;
      colours_suppressed_ = uncoloured;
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

void PDFWRITER::end_tiling_pattern(PATTERN_SAVE& saved) {
  close_clip_group();
  PDFOBJ* object = content_;
  PDFOBJ resources;
  file_.write_resources(&resources);
  *object->dict() += "/Resources <<" + resources.bytes() + ">>\r\n";
  // Back to the enclosing scope, whichever it was.
  file_.end_scope(saved.scope_start);
  file_.write_object(object);
  patterns_in_progress_.pop_back();
  leave_pattern(saved);
}

// ---- shading patterns ----

void PDFWRITER::write_shading_pattern(const OBJ& pattern, std::int32_t id) {
  const OBJ state = pattern_state_object(pattern);
  STACKOBJECT shading(*dict_get_typed(pattern, key("Shading"), DICT));
  check_object_access(&shading.obj, NEED_READ);
  close_clip_group();
  PATTERN_SAVE saved = enter_pattern();
  shading_pattern_id_ = id;
  shading_object_ = 0;
  mesh_.reset();
  box_tracking_off_ = true;
  colours_suppressed_ = true;
  std::optional<PROCEDURE_FENCE> fence;  // tint transforms run PostScript
  MATRIX m;
  auto finish = [&] {
    fence.reset();
    shading_pattern_id_ = 0;
    mesh_.reset();
    leave_pattern(saved);
  };
  try {
    fence.emplace();
    pattern_install_state(state, this);
    matrix_multiply(gstate.ctm, dev2pts_, m);
    SHADING s;
    s.dict = shading.obj;
    s.paint_background = 1;
    shading_render(s);
    if (mesh_) shading_object_ = finish_mesh();
  } catch (const PS_UNWIND&) {
    finish();
    throw;
  }
  finish();
  PDFOBJ* object = nullptr;
  if (shading_object_ == 0) {
    // Nothing to shade (a lattice of one row, say): a pattern that paints
    // nothing, so the name the content uses still exists.
    object = file_.new_stream_object();
    *object->dict() += "/Type/Pattern\r\n/PatternType 1\r\n/TilingType 1\r\n/PaintType 1\r\n/XStep 1\r\n/YStep 1\r\n"
                       "/BBox[0 0 1 1 ]\r\n/Resources <<>>\r\n";
  } else {
    object = file_.new_object();
    object->put("<</Type/Pattern\r\n/PatternType 2\r\n/Shading " + std::to_string(shading_object_) +
                " 0 R\r\n/Matrix [" + matrix_text(m) + "]>>\r\n");
  }
  file_.add_resource(RES_PATTERN, object->objnum, id);
  file_.write_object(object);
}

// ---- shadings ----

int PDFWRITER::shfill(const OBJ& shading) {
  mesh_.reset();
  // The triangles or patches painted before an error are shaded, and the
  // "q" written before them is closed either way.
  auto end_mesh = [&] {
    if (!mesh_) return;
    const std::int32_t objnum = finish_mesh();
    write_content_line("/R" + std::to_string(file_.add_resource(RES_SHADING, objnum)) + " sh Q");
  };
  try {
    shading_shfill(shading);
  } catch (const PS_UNWIND&) {
    end_mesh();
    throw;
  }
  end_mesh();
  return 0;
}

std::string PDFWRITER::shading_space_text(const OBJ& space, bool flags, int* components) {
  const COLOR_FAMILIES& f = color_families();
  OBJ s = space;
  if (is_array_object(&s) && s.size == 4) {
    const OBJ family = *array_element(&s, 0);
    const bool separation = family.objtype() == LITNAME && name_record(family)->index == f.separation;
    const bool devicen = family.objtype() == LITNAME && name_record(family)->index == f.devicen;
    if (separation || devicen) {
      const OBJ names = *array_element(&s, 1);
      if (devicen && !is_array_object(&names)) raise_typecheck();
      const int n = devicen ? names.size : 1;
      if (components) *components = n;
      // The same space as the colours': one object per document, its tint
      // transform sampled once.
      const std::int32_t objnum = special_space_object(space, n);
      if (objnum < 0) raise_undefinedresult();
      // An update writes no space, its colorants are noted all the same.
      if (objnum == 0) return {};
      return " " + std::to_string(objnum) + " 0 R";
    }
  }
  return write_colour_space(space, false, flags, components);
}

std::string PDFWRITER::pattern_space_text(const OBJ& base, bool as_name, bool flags, int* components) {
  const std::string base_text = shading_space_text(base, flags, components);
  auto object = PDFFILE::new_unnumbered_object();
  object->put("[/Pattern " + (base_text[0] == ' ' ? base_text.substr(1) : base_text) + "]\r\n");
  const std::int32_t objnum = file_.register_object(std::move(object));
  return as_name ? "/R" + std::to_string(file_.add_resource(RES_COLORSPACE, objnum)) : " " + std::to_string(objnum) + " 0 R";
}

common::Ref<CIESPACE> PDFWRITER::converted_shading_space(const OBJ& space, bool interpolated, std::int32_t* objnum) {
  *objnum = 0;
  const COLOR_FAMILIES& f = color_families();
  OBJ s = space;
  if (!is_array_object(&s) || s.size < 2) return nullptr;
  const OBJ name = *array_element(&s, 0), dict = *array_element(&s, 1);
  const int family = name.objtype() == LITNAME ? name_record(name)->index : 0;
  if ((family != f.cie_a && family != f.cie_abc && family != f.cie_def && family != f.cie_defg) ||
      dict.objtype() != DICT)
    return nullptr;
  common::Ref<CIESPACE> cie = ciespace_build(family, dict);
  if (interpolated && cie_icc_profile_fits(*cie)) {
    // Lab values interpolated are not the source's components
    // interpolated: the reader gets the components through a profile.
    if ((*objnum = icc_space_object(*cie)) != 0) return nullptr;
  }
  PDF_CIE_FORM::KIND kind;
  const std::int32_t lab = cie_space_object(*cie, false, &kind);
  if (kind != PDF_CIE_FORM::converted) return nullptr;
  *objnum = lab;
  return cie;
}

std::int32_t PDFWRITER::icc_space_object(const CIESPACE& space) {
  const std::string key = "icc " + std::to_string(space.id) + " ";
  for (const auto& e : space_objects_)
    if (e.first == key) return e.second;
  std::int32_t objnum = 0;
  if (pdf_cie_form(space).kind == PDF_CIE_FORM::converted) {
    const COLOR_FAMILIES& f = color_families();
    const int n = space.family == f.cie_a ? 1 : space.family == f.cie_defg ? 4 : 3;
    auto profile = PDFFILE::new_unnumbered_stream_object();
    *profile->dict() += "/N " + std::to_string(n) + "\r\n";
    profile->buffer() = cie_icc_profile(space);
    profile->exact_length = true;
    const std::int32_t stream = file_.register_object(std::move(profile));
    auto object = PDFFILE::new_unnumbered_object();
    object->put("[/ICCBased " + std::to_string(stream) + " 0 R]\r\n");
    objnum = file_.register_object(std::move(object));
  }
  space_objects_.emplace_back(key, objnum);
  return objnum;
}

std::int32_t PDFWRITER::lab_function(FUNCTION& function, const CIESPACE& space) {
  const int m = function.m;
  const int points = sample_grid_points(m);
  if (points == 0 || function.n < 1 || function.domain.size() != 2 * static_cast<std::size_t>(m)) raise_rangecheck();
  static const double ranges[6] = {0, 100, -128, 127, -128, 127};
  auto object = PDFFILE::new_unnumbered_stream_object();
  std::string& d = *object->dict();
  d += "/FunctionType 0/Size[";
  for (int i = 0; i < m; ++i) d += std::to_string(points) + " ";
  d += "]/BitsPerSample 16\r\n/Domain[" + numbers_text(function.domain.data(), 2 * m) + "]\r\n/Range[" +
       numbers_text(ranges, 6) + "]\r\n";
  std::int64_t total = 1;
  for (int i = 0; i < m; ++i) total *= points;
  std::vector<double> in(static_cast<std::size_t>(m)), out(static_cast<std::size_t>(std::max(function.n, 4)));
  std::string& data = object->buffer();
  for (std::int64_t k = 0; k < total; ++k) {
    std::int64_t rest = k;
    for (int i = 0; i < m; ++i) {
      const double low = function.domain[2 * static_cast<std::size_t>(i)], high = function.domain[2 * static_cast<std::size_t>(i) + 1];
      in[static_cast<std::size_t>(i)] = low + (high - low) * static_cast<double>(rest % points) / (points - 1);
      rest /= points;
    }
    std::fill(out.begin(), out.end(), 0.0);
    function.eval(in.data(), out.data());
    double lab[3];
    cie_components_to_lab(space, out.data(), lab);
    for (int j = 0; j < 3; ++j) {
      const int v = static_cast<int>(std::trunc(std::clamp((lab[j] - ranges[2 * j]) / (ranges[2 * j + 1] - ranges[2 * j]), 0.0, 1.0) * 65535));
      data.push_back(static_cast<char>(v >> 8));
      data.push_back(static_cast<char>(v & 0xFF));
    }
  }
  object->exact_length = true;
  return file_.register_object(std::move(object));
}

std::string PDFWRITER::shading_head(const SHADING& sh, int type, common::Ref<CIESPACE>* lab_colours) {
  // A CIE-based space PDF has no form of: a mesh's colours (which the
  // reader interpolates) in its ICCBased form; otherwise Lab, the function
  // sampled through the conversion (mesh colours converted as they come).
  std::int32_t space_object = 0;
  const bool interpolated = type >= 4 && !sh.function;
  const common::Ref<CIESPACE> converted = converted_shading_space(sh.colorspace, interpolated, &space_object);
  if (lab_colours) *lab_colours = interpolated ? converted : nullptr;
  std::string head = "/ShadingType " + std::to_string(type) + "\r\n/ColorSpace" +
                     (space_object != 0 ? " " + std::to_string(space_object) + " 0 R"
                                        : shading_space_text(sh.colorspace, true, nullptr)) +
                     "\r\n";
  if (!sh.bbox.is_empty()) {
    const double box[4] = {sh.bbox.llx, sh.bbox.lly, sh.bbox.urx, sh.bbox.ury};
    head += "/BBox[" + numbers_text(box, 4) + "]\r\n";
  }
  if (shading_pattern_id_ != 0 && sh.background) {
    // In the space written: a converted space's as Lab.
    double lab[3];
    const bool as_lab = converted != nullptr;
    if (as_lab) cie_components_to_lab(*converted, sh.background, lab);
    head += "/Background[" + (as_lab ? numbers_text(lab, 3) : numbers_text(sh.background, sh.ncomps)) + "]\r\n";
  }
  if (sh.function && converted) {
    head += "/Function " + std::to_string(lab_function(*sh.function, *converted)) + " 0 R\r\n";
  } else if (sh.function) {
    OBJ* fn = pattern_entry(sh.dict, "Function");
    if (!fn) raise_undefined();
    head += "/Function " + std::to_string(write_function(*fn)) + " 0 R\r\n";
  }
  return head;
}

void PDFWRITER::begin_shading_content() {
  check_clip();
  write_gstate_params();
  write_clip();
  MATRIX m;
  matrix_multiply(gstate.ctm, dev2pts_, m);
  write_content_line("q " + matrix_text(m) + "cm ");
}

void PDFWRITER::note_shading_marks(const SHADING& sh, bool as_pattern) {
  // Like an image of its colours: a space of more than one component
  // (DeviceRGB, DeviceCMYK, CIE-based colour) paints composite colour;
  // Separation and DeviceN count by their colorants as they are noted.
  const COLOR_FAMILIES& f = color_families();
  OBJ space = sh.colorspace;
  const OBJ family = is_array_object(&space) && space.size > 0 ? *array_element(&space, 0) : space;
  const int index = family.objtype() == LITNAME ? name_record(family)->index : 0;
  if (sh.ncomps > 1 && index != f.separation && index != f.devicen) composite_ = true;
  if (as_pattern) return;
  // The clip, narrowed to the shading's own extent where it has one: a
  // triangle's or patch's points, a function-based shading's domain.
  BBOX box;
  const MATRIX& ctm = gstate.ctm;
  if (sh.type >= 4) {
    const auto* p = static_cast<const SHADING_MESH_PARAMS*>(sh.params);
    const int points = sh.type <= 5 ? 3 : sh.type == 6 ? 12 : 16;
    for (int k = 0; k < points; ++k) {
      const POINT q = matrix_transform_point(ctm, p->points[k][0], p->points[k][1]);
      box.add_point(q.x, q.y);
    }
  } else if (sh.type == 1) {
    const auto* p = static_cast<const SHADING_FUNCTION_PARAMS*>(sh.params);
    const MATRIX m{p->matrix[0], p->matrix[1], p->matrix[2], p->matrix[3], p->matrix[4], p->matrix[5]};
    MATRIX to_device;
    matrix_multiply(m, ctm, to_device);
    for (const double x : {p->domain[0], p->domain[1]})
      for (const double y : {p->domain[2], p->domain[3]}) {
        const POINT q = matrix_transform_point(to_device, x, y);
        box.add_point(q.x, q.y);
      }
  } else {
    box = clip_bbox();
  }
  if (!box.is_empty()) add_to_page_box(box);
}

int PDFWRITER::writer_paint_shading(SHADING* sh) {
  const bool as_pattern = shading_pattern_id_ != 0;
  if (!as_pattern && path_empty(gstate.clip)) return 0;
  begin_page();
  note_shading_marks(*sh, as_pattern);
  if (update_mode) {
    // An update writes no shading, but the page's colour facts count its
    // colours (what cannot be told, a calibrated or ICC space, is left).
    const COLOR_FAMILIES& f = color_families();
    OBJ space = sh->colorspace;
    const OBJ family = is_array_object(&space) && space.size > 0 ? *array_element(&space, 0) : space;
    const bool device_or_special = family.objtype() == LITNAME &&
                                   (name_record(family)->index == f.gray || name_record(family)->index == f.rgb ||
                                    name_record(family)->index == f.cmyk || name_record(family)->index == f.separation ||
                                    name_record(family)->index == f.devicen);
    if (device_or_special) run_framed([&] { shading_space_text(sh->colorspace, true, nullptr); });
    return 0;
  }
  if (!content_) return 0;
  const int type = sh->type == 5 ? 4 : sh->type;
  if (type >= 4) {
    const int pieces_points = type == 4 ? 3 : type == 6 ? 12 : 16;
    const int pieces_colours = type == 4 ? 3 : 4;
    if (!mesh_) {
      auto mesh = std::make_unique<PENDING_MESH>();
      mesh->type = type;
      mesh->values = sh->nvalues;
      mesh->head = shading_head(*sh, type, &mesh->lab);
      if (mesh->lab) mesh->values = 3;
      if (!as_pattern) begin_shading_content();
      mesh_ = std::move(mesh);
    }
    const auto* params = static_cast<const SHADING_MESH_PARAMS*>(sh->params);
    for (int k = 0; k < pieces_points; ++k) {
      mesh_->points.push_back(params->points[k][0]);
      mesh_->points.push_back(params->points[k][1]);
    }
    if (mesh_->lab) {
      for (int k = 0; k < pieces_colours; ++k) {
        double components[4] = {0, 0, 0, 0}, lab[3];
        std::copy(sh->colors + k * sh->nvalues, sh->colors + k * sh->nvalues + std::min<int>(sh->nvalues, 4), components);
        cie_components_to_lab(*mesh_->lab, components, lab);
        mesh_->colors.insert(mesh_->colors.end(), lab, lab + 3);
      }
    } else {
      mesh_->colors.insert(mesh_->colors.end(), sh->colors, sh->colors + pieces_colours * sh->nvalues);
    }
    return 0;
  }
  // Everything that can fail comes before the content's "q".
  std::string text = "<<" + shading_head(*sh, type);
  if (type == 1) {
    const auto* p = static_cast<const SHADING_FUNCTION_PARAMS*>(sh->params);
    text += "/Domain[" + numbers_text(p->domain, 4) + "]\r\n/Matrix[" + numbers_text(p->matrix, 6) + "]\r\n";
  } else {
    const auto* p = static_cast<const SHADING_AXIAL_PARAMS*>(sh->params);
    text += "/Domain[" + numbers_text(p->domain, 2) + "]\r\n/Coords[" + numbers_text(p->coords, type == 2 ? 4 : 6) +
            "]\r\n";
    if (sh->extend[0] || sh->extend[1])
      text += std::string("/Extend[") + (sh->extend[0] ? "true " : "false ") + (sh->extend[1] ? "true " : "false ") +
              "]\r\n";
  }
  if (!as_pattern) begin_shading_content();
  // Equal shadings (one shading used again) share one object.
  auto object = PDFFILE::new_unnumbered_object();
  object->put(text + ">>\r\n");
  const std::int32_t objnum = file_.register_object(std::move(object));
  if (as_pattern) {
    shading_object_ = objnum;
  } else {
    write_content_line("/R" + std::to_string(file_.add_resource(RES_SHADING, objnum)) + " sh Q");
  }
  return 0;
}

std::int32_t PDFWRITER::finish_mesh() {
  std::unique_ptr<PENDING_MESH> mesh = std::move(mesh_);
  const int nv = mesh->values;
  const int points_per = mesh->type == 4 ? 3 : mesh->type == 6 ? 12 : 16;
  const int colours_per = mesh->type == 4 ? 3 : 4;
  std::vector<double> lo(static_cast<std::size_t>(2 + nv), HUGE_VAL), hi(static_cast<std::size_t>(2 + nv), -HUGE_VAL);
  for (std::size_t i = 0; i < mesh->points.size(); ++i) {
    lo[i % 2] = std::min(lo[i % 2], mesh->points[i]);
    hi[i % 2] = std::max(hi[i % 2], mesh->points[i]);
  }
  for (std::size_t i = 0; i < mesh->colors.size(); ++i) {
    const std::size_t c = 2 + i % static_cast<std::size_t>(nv);
    lo[c] = std::min(lo[c], mesh->colors[i]);
    hi[c] = std::max(hi[c], mesh->colors[i]);
  }
  auto object = PDFFILE::new_unnumbered_stream_object();
  std::string& d = *object->dict();
  d += mesh->head + "/BitsPerFlag 8/BitsPerCoordinate 24/BitsPerComponent 16\r\n/Decode[";
  for (std::size_t c = 0; c < lo.size(); ++c) d += pattern_num(lo[c]) + " " + pattern_num(hi[c]) + " ";
  d += "]\r\n";
  std::string& data = object->buffer();
  const std::size_t pieces = mesh->points.size() / (2 * static_cast<std::size_t>(points_per));
  auto put_point = [&](std::size_t at) {
    put_coded(data, mesh->points[at], lo[0], hi[0], 24);
    put_coded(data, mesh->points[at + 1], lo[1], hi[1], 24);
  };
  auto put_colour = [&](std::size_t at) {
    for (int c = 0; c < nv; ++c)
      put_coded(data, mesh->colors[at + static_cast<std::size_t>(c)], lo[2 + static_cast<std::size_t>(c)],
                hi[2 + static_cast<std::size_t>(c)], 16);
  };
  for (std::size_t k = 0; k < pieces; ++k) {
    const std::size_t p0 = k * 2 * static_cast<std::size_t>(points_per);
    const std::size_t c0 = k * static_cast<std::size_t>(colours_per * nv);
    if (mesh->type == 4) {
      for (int v = 0; v < 3; ++v) {
        data.push_back(0);
        put_point(p0 + 2 * static_cast<std::size_t>(v));
        put_colour(c0 + static_cast<std::size_t>(v * nv));
      }
    } else {
      data.push_back(0);
      for (int v = 0; v < points_per; ++v) put_point(p0 + 2 * static_cast<std::size_t>(v));
      for (int v = 0; v < 4; ++v) put_colour(c0 + static_cast<std::size_t>(v * nv));
    }
  }
  object->exact_length = true;
  return file_.register_object(std::move(object));
}

}  // namespace q5
