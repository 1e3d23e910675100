#include "q5/graphics/paint/Shading.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "q5/core/hooks/OutDevice.h"
#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/color/DColor.h"
#include "q5/graphics/paint/GStackDepth.h"
#include "q5/graphics/color/Separation.h"
#include "q5/graphics/paint/Function.h"
#include "q5/graphics/paint/MeshReader.h"
#include "q5/graphics/paint/Pattern.h"
#include "q5/graphics/paths/Clip.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

namespace {

// Shadings may name Indexed, Separation and DeviceN spaces, never Pattern.
constexpr int SHADING_SPACES = COLORSPACE_ALLOW_INDEXED | COLORSPACE_ALLOW_SEPARATION;
// The most values per vertex: the components of a DeviceN space.
constexpr int MAX_VERTEX_VALUES = 250;
constexpr int VERTICES_PER_ROW_LIMIT = 10000;

// A readable array of numbers (a PDF reference loaded first) of `count`
// entries: typecheck for another type, rangecheck for another length or a
// number that is not finite.
void numbers_of(OBJ* array, int count, double* out) {
  load_if_pdfref(array);
  if (!is_array_object(array)) error_typecheck();
  check_object_access(array, NEED_READ);
  if (array->size != count) error_rangecheck();
  for (int i = 0; i < count; ++i) {
    out[i] = get_number(array_element(array, i));
    if (!std::isfinite(out[i])) error_rangecheck();
  }
}

void optional_numbers(const OBJ& dict, const char* name, int count, double* out) {
  if (OBJ* cell = dict_get_noted(dict, name_obj(name))) numbers_of(cell, count, out);
}

void check_ordered(const double* pair) {
  if (pair[0] > pair[1]) error_rangecheck();
}

// A mesh in an Indexed space without a Function: each vertex names an
// entry, whose base colour is looked up once and interpolated in the base
// space (an index between two vertices' indexes names an unrelated entry).
// The devices get the mesh in the base space, its colours as base values.
class INDEXED_MESH {
public:
  // Reads the whole table of the current Indexed space, then makes its
  // base the current space.
  void begin(SHADING& s) {
    OBJ space = s.colorspace;
    base_ = *array_element(&space, 1);
    load_if_pdfref(&base_);
    components_ = colorspace_component_count(base_, COLORSPACE_INDEXED_BASE);
    if (components_ < 1 || components_ > MAX_VERTEX_VALUES) raise_limitcheck();
    const int entries = static_cast<int>(gstate.hival) + 1;
    table_.assign(static_cast<std::size_t>(entries) * components_, 0.0);
    {
      FENCED_PROCEDURE_BATCH batch;  // a lookup procedure runs per entry
      for (int i = 0; i < entries; ++i) {
        set_indexed_color(i);
        double* row = &table_[static_cast<std::size_t>(i) * components_];
        for (int c = 0; c < components_; ++c)
          row[c] = gstate.separation ? gstate.separation->tints[static_cast<std::size_t>(c)]
                                     : dcolor_value(gstate.color, c);
      }
    }
    colorspace_install(base_, COLORSPACE_INDEXED_BASE);
    s.colorspace = base_;
    s.ncomps = static_cast<std::uint8_t>(components_);
    if (s.background) {
      background_.assign(entry(s.background[0]), entry(s.background[0]) + components_);
      s.background = background_.data();
    }
  }

  // The base colours of the current triangle's or patch's vertex indexes
  // in place of the indexes (BASE_COLOURS puts the indexes back).
  void convert(SHADING& s) {
    const int vertices = s.type <= 5 ? 3 : 4;
    converted_.resize(static_cast<std::size_t>(vertices) * components_);
    for (int v = 0; v < vertices; ++v)
      std::copy_n(entry(s.colors[v]), components_, &converted_[static_cast<std::size_t>(v) * components_]);
    s.colors = converted_.data();
    s.nvalues = static_cast<std::uint8_t>(components_);
  }

private:
  // The base colour of the entry nearest to an index value.
  const double* entry(double index) const {
    const int hival = static_cast<int>(table_.size() / components_) - 1;
    const int i = std::isfinite(index) ? static_cast<int>(std::clamp(std::floor(index + 0.5), 0.0, double(hival))) : 0;
    return &table_[static_cast<std::size_t>(i) * components_];
  }

  OBJ base_{};
  int components_ = 0;
  std::vector<double> table_;      // entry by entry, components_ values each
  std::vector<double> converted_;
  std::vector<double> background_;
};

// The Indexed mesh being drawn, if any (a shading drawn inside a device's
// call, a tint transform's say, brings its own).
INDEXED_MESH* indexed_mesh = nullptr;

// While it lives, the device sees an Indexed mesh's current triangle or
// patch in base colours.
class BASE_COLOURS {
public:
  explicit BASE_COLOURS(SHADING& s) : s_(s) {
    if (!indexed_mesh || s.type < 4) return;
    indexes_ = s.colors;
    indexed_mesh->convert(s);
  }
  ~BASE_COLOURS() {
    if (!indexes_) return;
    s_.colors = indexes_;
    s_.nvalues = 1;
  }
  BASE_COLOURS(const BASE_COLOURS&) = delete;
  BASE_COLOURS& operator=(const BASE_COLOURS&) = delete;

private:
  SHADING& s_;
  double* indexes_ = nullptr;
};

// One paint_shading call, between gsave and grestore.
void paint(SHADING& s) {
  OUTDEVICE* device = gstate.outdev;
  if (!device || gstate.devicemode == DEVICEMODE_NULL) return;
  BASE_COLOURS colours(s);
  at_gstack_depth([&] {
    op_gsave();
    device->paint_shading(&s);
  });
}

void require_function(const SHADING& s) {
  if (!s.function) {
    note_lookup(name_obj("Function"), nullptr);
    error_undefined();
  }
}

// ---- types 1 to 3 ----

void shading_build_function(SHADING& s) {
  require_function(s);
  SHADING_FUNCTION_PARAMS p;
  optional_numbers(s.dict, "Domain", 4, p.domain);
  check_ordered(&p.domain[0]);
  check_ordered(&p.domain[2]);
  optional_numbers(s.dict, "Matrix", 6, p.matrix);
  s.params = &p;
  paint(s);
}

void read_extend(SHADING& s) {
  OBJ* cell = dict_get_noted(s.dict, name_obj("Extend"));
  if (!cell) return;
  load_if_pdfref(cell);
  if (!is_array_object(cell)) error_typecheck();
  check_object_access(cell, NEED_READ);
  if (cell->size != 2) error_rangecheck();
  for (int i = 0; i < 2; ++i) s.extend[i] = get_bool(array_element(cell, i)) ? 1 : 0;
}

void shading_build_axial_or_radial(SHADING& s, int coords) {
  require_function(s);
  SHADING_AXIAL_PARAMS p;
  optional_numbers(s.dict, "Domain", 2, p.domain);
  check_ordered(p.domain);
  numbers_of(dict_get_required(s.dict, name_obj("Coords")), coords, p.coords);
  read_extend(s);
  s.params = &p;
  paint(s);
}

void shading_build_axial(SHADING& s) { shading_build_axial_or_radial(s, 4); }
void shading_build_radial(SHADING& s) { shading_build_axial_or_radial(s, 6); }

// ---- meshes ----

// A vertex of a triangle mesh: its point and nvalues colour values.
struct VERTEX {
  double point[2];
  std::vector<double> values;
};

// The triangle being handed on, reused for every triangle of a mesh.
struct TRIANGLE_OUT {
  SHADING_MESH_PARAMS params;
  std::vector<double> colors;
};

bool read_vertex(MESHREADER& reader, const SHADING& s, VERTEX& v) {
  if (!reader.read_point(v.point)) return false;
  v.values.resize(s.nvalues);
  reader.read_colors(v.values.data(), s.nvalues);
  return true;
}

void paint_triangle(SHADING& s, TRIANGLE_OUT& out, const VERTEX& a, const VERTEX& b, const VERTEX& c) {
  out.colors.resize(3 * static_cast<std::size_t>(s.nvalues));
  const VERTEX* v[3] = {&a, &b, &c};
  for (int k = 0; k < 3; ++k) {
    out.params.points[k][0] = v[k]->point[0];
    out.params.points[k][1] = v[k]->point[1];
    std::copy(v[k]->values.begin(), v[k]->values.end(), out.colors.begin() + k * s.nvalues);
  }
  s.params = &out.params;
  s.colors = out.colors.data();
  paint(s);
}

void shading_build_freeform(SHADING& s) {
  MESHREADER reader;
  reader.open(s.dict, s.nvalues);
  // Three slots by index, so that sharing an edge moves no values.
  VERTEX vertices[4];
  int slot[3] = {0, 1, 2}, spare = 3;
  TRIANGLE_OUT out;
  int filled = 0, painted = 0, flag;
  while ((flag = reader.read_flag(2)) >= 0) {
    if (!read_vertex(reader, s, vertices[spare])) break;
    if (flag == 0) {
      if (filled == 3) filled = 0;
      std::swap(slot[filled++], spare);
    } else {
      // Sharing an edge needs a whole triangle to share it with.
      if (filled != 3) error_rangecheck();
      const int dropped = flag == 1 ? slot[0] : slot[1];
      if (flag == 1) slot[0] = slot[1];
      slot[1] = slot[2];
      slot[2] = spare;
      spare = dropped;
    }
    if (filled == 3) {
      paint_triangle(s, out, vertices[slot[0]], vertices[slot[1]], vertices[slot[2]]);
      ++painted;
    }
  }
  if (filled != 3 || painted == 0) error_rangecheck();
}

void shading_build_lattice(SHADING& s) {
  const std::int32_t per_row = dict_get_int(s.dict, name_obj("VerticesPerRow"));
  if (per_row < 2 || per_row > VERTICES_PER_ROW_LIMIT) {
    out_printf("vperrow: %d\n", per_row);
    per_row < 2 ? error_rangecheck() : error_limitcheck();
  }
  MESHREADER reader;
  reader.open(s.dict, s.nvalues);
  // One row of vertices: slot h holds the newest vertex of column h.
  std::vector<VERTEX> ring(static_cast<std::size_t>(per_row));
  VERTEX next;
  TRIANGLE_OUT out;
  for (std::int64_t k = 0; read_vertex(reader, s, next); ++k) {
    const std::int32_t h = static_cast<std::int32_t>(k % per_row);
    if (k >= per_row) {
      if (h >= 1) paint_triangle(s, out, ring[h - 1], ring[h], next);
      if (h + 1 < per_row) paint_triangle(s, out, ring[h], ring[h + 1], next);
    }
    std::swap(ring[h], next);
  }
}

struct PATCH {
  double points[16][2];
  double colors[4][MAX_VERTEX_VALUES];
};

// The edge a flag shares: the previous patch's points (4) and corner
// colours (2) that become the new points 0 to 3 and colours 0 and 1.
constexpr int kSharedPoints[4][4] = {{0, 0, 0, 0}, {3, 4, 5, 6}, {6, 7, 8, 9}, {9, 10, 11, 0}};
constexpr int kSharedColors[4][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 0}};

void shading_build_patchmesh(SHADING& s) {
  MESHREADER reader;
  reader.open(s.dict, s.nvalues);
  const int npoints = s.type == 6 ? 12 : 16;
  auto patches = std::make_unique<PATCH[]>(2);
  PATCH* current = &patches[0];
  PATCH* previous = &patches[1];
  bool have_previous = false;
  int flag;
  while ((flag = reader.read_flag(3)) >= 0) {
    int first_point = 0, first_color = 0;
    if (flag != 0) {
      // The first patch has no edge to share.
      if (!have_previous) error_rangecheck();
      for (int k = 0; k < 4; ++k) {
        current->points[k][0] = previous->points[kSharedPoints[flag][k]][0];
        current->points[k][1] = previous->points[kSharedPoints[flag][k]][1];
      }
      for (int k = 0; k < 2; ++k)
        std::copy(previous->colors[kSharedColors[flag][k]], previous->colors[kSharedColors[flag][k]] + s.nvalues,
                  current->colors[k]);
      first_point = 4;
      first_color = 2;
    }
    // The data may end right after a flag (padding); inside a patch not.
    if (!reader.read_point(current->points[first_point])) break;
    for (int k = first_point + 1; k < npoints; ++k)
      if (!reader.read_point(current->points[k])) error_rangecheck();
    for (int k = first_color; k < 4; ++k) reader.read_colors(current->colors[k], s.nvalues);

    SHADING_MESH_PARAMS p;
    std::copy(&current->points[0][0], &current->points[0][0] + 2 * npoints, &p.points[0][0]);
    std::vector<double> colors(4 * static_cast<std::size_t>(s.nvalues));
    for (int k = 0; k < 4; ++k) std::copy(current->colors[k], current->colors[k] + s.nvalues, colors.begin() + k * s.nvalues);
    s.params = &p;
    s.colors = colors.data();
    paint(s);
    std::swap(current, previous);
    have_previous = true;
  }
}

// ---- the dictionary ----

void check_function_fits(const SHADING& s) {
  if (!s.function) return;
  const int inputs = s.type == 1 ? 2 : 1;
  if (s.function->m != inputs || s.function->n != s.ncomps) {
    note_lookup(name_obj("Function"), nullptr);
    error_rangecheck();
  }
}

void paint_background(const OBJ& background) {
  OBJ array = background;
  check_room(array.size);
  for (int i = 0; i < array.size; ++i) ps_push(*array_element(&array, i));
  setcolor_from_stack();
  // The whole clip takes the background (nothing when the clip is empty).
  if (path_empty(gstate.clip)) return;
  gstate.path = gstate.clip;
  if (gstate.devicemode != DEVICEMODE_NULL && gstate.outdev) gstate.outdev->fill();
  path_release(gstate.path);
}

void draw(SHADING& s) {
  switch (s.type) {
    case 1: shading_build_function(s); break;
    case 2: shading_build_axial(s); break;
    case 3: shading_build_radial(s); break;
    case 4: shading_build_freeform(s); break;
    case 5: shading_build_lattice(s); break;
    default: shading_build_patchmesh(s); break;
  }
}

// shading-dict ->
void op_shfill(OBJ*) {
  check_stack_count(1);
  OBJ* operand = opnd(1);
  if (operand->objtype() != DICT) raise_typecheck();
  check_object_access(operand, NEED_READ);
  STACKOBJECT dict(*operand);
  if (OUTDEVICE* device = gstate.outdev) device->shfill(dict.obj);
  op_pop(1);
}

const OPENTRY shading_ops[] = {
    {"shfill", op_shfill},
};

}  // namespace

void shading_render(SHADING& s) {
  STACKOBJECT dict(s.dict);
  OBJ* space = dict_get_required(s.dict, name_obj("ColorSpace"));
  load_if_pdfref(space);
  if (space->objtype() != LITNAME && !is_array_object(space)) error_typecheck();
  STACKOBJECT colorspace(*space);
  s.colorspace = colorspace.obj;
  const int ncomps = colorspace_component_count(colorspace.obj, SHADING_SPACES);
  if (ncomps < 1 || ncomps > MAX_VERTEX_VALUES) raise_limitcheck();
  s.ncomps = static_cast<std::uint8_t>(ncomps);
  s.type = static_cast<std::uint8_t>(dict_get_int_range(s.dict, name_obj("ShadingType"), 1, 7));
  s.antialias = dict_get_bool_opt(s.dict, name_obj("AntiAlias"), false) ? 1 : 0;
  s.bbox.set_empty();
  if (OBJ* cell = dict_get_noted(s.dict, name_obj("BBox"))) {
    double box[4];
    load_if_pdfref(cell);
    if (!is_array_object(cell) || cell->size != 4) error_typecheck();
    numbers_of(cell, 4, box);
    s.bbox.add_point(box[0], box[1]);
    s.bbox.add_point(box[2], box[3]);
  }
  STACKOBJECT background(null_obj());
  if (OBJ* cell = dict_get_noted(s.dict, name_obj("Background"))) {
    load_if_pdfref(cell);
    if (!is_array_object(cell)) error_typecheck();
    check_object_access(cell, NEED_READ);
    if (cell->size != ncomps) error_rangecheck();
    background.obj = *cell;
  }
  std::vector<double> background_values;
  if (s.paint_background && background.obj.objtype() != NULLTYPE) {
    for (int i = 0; i < ncomps; ++i) {
      background_values.push_back(get_number(array_element(&background.obj, i)));
      if (!std::isfinite(background_values.back())) error_rangecheck();
    }
    s.background = background_values.data();
  }
  std::unique_ptr<FUNCTION> function;
  if (OBJ* cell = dict_get_noted(s.dict, name_obj("Function"))) function = function_create(*cell);
  s.function = function.get();
  s.nvalues = static_cast<std::uint8_t>(function ? 1 : ncomps);
  check_function_fits(s);

  at_gstack_depth([&] {
    op_gsave();
    if (!s.bbox.is_empty()) clip_to_user_box(s.bbox);
    colorspace_install(colorspace.obj, SHADING_SPACES);
    if (s.paint_background && background.obj.objtype() != NULLTYPE) paint_background(background.obj);
    INDEXED_MESH indexed;
    INDEXED_MESH* const outer = indexed_mesh;
    const bool by_index = s.type >= 4 && !s.function && gstate.indexed;
    if (by_index) indexed.begin(s);
    indexed_mesh = by_index ? &indexed : nullptr;
    try {
      draw(s);
    } catch (const PS_UNWIND&) {
      indexed_mesh = outer;
      throw;
    }
    indexed_mesh = outer;
  });
  s.function = nullptr;
  s.params = nullptr;
  s.colors = nullptr;
  s.background = nullptr;
}

int shading_shfill(const OBJ& dict) {
  SHADING s;
  s.dict = dict;
  s.paint_background = 0;
  shading_render(s);
  return 0;
}

void pattern_fill_shading(int rule, OUTDEVICE* device) {
  if (path_empty(gstate.path)) return;
  STACKOBJECT pattern(gstate.pattern);
  at_gstack_depth([&] {
    const OBJ state_object = pattern_fill_state_object(pattern.obj);
    OBJ* shading = dict_get_typed(pattern.obj, name_obj("Shading"), DICT);
    STACKOBJECT held(*shading);
    check_object_access(&held.obj, NEED_READ);
    op_gsave();
    clip_current_path(rule);
    if (path_empty(gstate.clip)) return;
    pattern_install_state(state_object, device);
    SHADING s;
    s.dict = held.obj;
    s.paint_background = 1;
    shading_render(s);
  });
}

void register_shading_operators() {
  register_operators(OPDICT::system, shading_ops);
  pattern_hooks.fill_shading = pattern_fill_shading;
}

}  // namespace q5
