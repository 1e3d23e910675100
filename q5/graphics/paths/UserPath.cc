#include "q5/graphics/paths/UserPath.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "q5/core/language/BinaryTokens.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Params.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"
#include "q5/graphics/paths/Stroke.h"
#include "q5/graphics/paths/Sweep.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/GStateOps.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

namespace {

// The user-path operators: the encoded form's codes are the indices.
struct UPATH_OP {
  const char* name;
  int operands;
};
constexpr UPATH_OP upath_ops[] = {
    {"setbbox", 4}, {"moveto", 2}, {"rmoveto", 2}, {"lineto", 2},  {"rlineto", 2},   {"curveto", 6},
    {"rcurveto", 6}, {"arc", 5},   {"arcn", 5},    {"arct", 5},    {"closepath", 0}, {"ucache", 0},
};
constexpr int UPATH_SETBBOX = 0;
constexpr int UPATH_UCACHE = 11;
constexpr int UPATH_CODES = 12;

// The function registered under a name (the path operators are reused as
// they stand, with their checks).
OPFUNC registered_operator(const char* name) {
  for (int i = 0; i < operator_count(); ++i) {
    if (std::strcmp(operator_name_text(i), name) == 0) return operator_entry(i).fn;
  }
  raise_undefined();
}

void call_operator_named(const char* name) { registered_operator(name)(nullptr); }

bool is_number(const OBJ& o) { return o.objclass() == xINT; }
bool is_array(const OBJ& o) { return o.objclass() == ARRAY; }

// Applies one user-path operator to the current path with its numbers.
void apply_code(int code, const double* v, bool& started) {
  if (!started && code != UPATH_SETBBOX && code != UPATH_UCACHE) raise_typecheck();
  started = true;
  const UPATH_OP& op = upath_ops[code];
  if (code == UPATH_SETBBOX || code == UPATH_UCACHE) {
    for (int i = 0; i < op.operands; ++i) {
      if (!std::isfinite(v[i])) raise_undefinedresult();
    }
    return;
  }
  check_room(op.operands);
  for (int i = 0; i < op.operands; ++i) push_real(v[i]);
  const std::int32_t depth = op_count();
  int status = run_framed([&] { call_operator_named(op.name); });
  if (status != 0) {
    op_pop(op_count() - (depth - op.operands));
    throw_unwind(status);
  }
}

// The numbers of an encoded user path's data source, in order.
std::vector<double> encoded_numbers(OBJ source) {
  std::vector<double> values;
  if (source.objtype() == STRING) {
    check_object_access(&source, ACCESS_READONLY);
    const std::int32_t base = op_count();
    check_room(1);
    ps_push(source);
    int status = run_framed([] { push_number_string(); });
    if (status != 0) {
      op_pop(op_count() - base);
      throw_unwind(status);
    }
    const std::int32_t n = op_count() - base - 1;  // above the mark
    values.reserve(n);
    for (std::int32_t i = n; i >= 1; --i) values.push_back(get_number(opnd(i)));
    op_pop(n + 1);
    return values;
  }
  if (!is_array(source)) raise_typecheck();
  for (std::int32_t i = 0; i < source.size; ++i) {
    OBJ* e = array_element(&source, i);
    if (!is_number(*e)) raise_typecheck();
    values.push_back(get_number(e));
  }
  return values;
}

void interpret_encoded(OBJ data, OBJ ops) {
  if (ops.objtype() != STRING) raise_typecheck();
  check_object_access(&ops, ACCESS_READONLY);
  const std::vector<double> values = encoded_numbers(data);
  const std::uint8_t* bytes = string_bytes(ops);
  std::size_t next = 0;
  bool started = false;
  for (std::uint16_t i = 0; i < ops.size; ++i) {
    int repeat = 1;
    int code = bytes[i];
    if (code >= 33) {
      repeat = code - 32;
      if (++i >= ops.size) raise_typecheck();
      code = bytes[i];
    }
    if (code >= UPATH_CODES) raise_typecheck();
    const int n = upath_ops[code].operands;
    for (int r = 0; r < repeat; ++r) {
      if (values.size() - next < static_cast<std::size_t>(n)) raise_typecheck();
      apply_code(code, values.data() + next, started);
      next += n;
    }
  }
}

int code_of_name(std::string_view name) {
  for (int c = 0; c < UPATH_CODES; ++c) {
    if (name == upath_ops[c].name) return c;
  }
  raise_typecheck();
}

void interpret_ordinary(OBJ upath) {
  double v[6];
  int count = 0;
  bool started = false;
  for (std::int32_t i = 0; i < upath.size; ++i) {
    const OBJ e = *array_element(&upath, i);
    int code;
    if (is_number(e)) {
      if (count >= 6) raise_typecheck();
      OBJ copy = e;
      v[count++] = get_number(&copy);
      continue;
    } else if (e.objtype() == LITNAME) {
      code = code_of_name(name_record(e)->view());
    } else if (e.objtype() == OPERATOR) {
      code = code_of_name(operator_name_text(static_cast<int>(e.value)));
    } else {
      raise_typecheck();
    }
    if (count != upath_ops[code].operands) raise_typecheck();
    apply_code(code, v, started);
    count = 0;
  }
  if (count != 0) raise_typecheck();
}

// The current path and its charpath mark, set aside.
struct SAVED_PATH {
  PATHREF path;
  std::uint8_t flags;
  SAVED_PATH() : path(gstate.path), flags(gstate.path_flags) {}
  void put_back() {
    gstate.path = path;
    gstate.path_flags = flags;
  }
};

// Runs body; an error puts the path set aside back and passes on.
template <class Body>
void keeping_path(SAVED_PATH& saved, Body&& body) {
  int status = run_framed(body);
  if (status != 0) {
    saved.put_back();
    throw_unwind(status);
  }
}

// The user path operand at depth n interpreted into a new path (the current
// path is left as it was).
PATHREF user_path_at(int n) {
  OBJ upath = *opnd(n);
  SAVED_PATH saved;
  PATHREF result;
  keeping_path(saved, [&] {
    path_release(gstate.path);
    gstate.path_flags &= ~1;
    upath_interpret(upath);
    result = gstate.path;
  });
  saved.put_back();
  return result;
}

bool is_user_path_operand(int n) {
  const OBJ* o = opnd(n);
  if (o->objclass() == ARRAY) return true;
  raise_syntaxerror();
}

// ---- User-path operators ----

void op_uappend(OBJ*) {
  check_stack_count(1);
  if (!is_array(*opnd(1))) raise_syntaxerror();
  upath_interpret(*opnd(1));
  op_pop(1);
}

void ufill_operator(const char* fill) {
  check_stack_count(1);
  if (!is_array(*opnd(1))) raise_syntaxerror();
  PATHREF p = user_path_at(1);
  SAVED_PATH saved;
  keeping_path(saved, [&] {
    gstate.path = p;
    gstate.path_flags &= ~1;
    call_operator_named(fill);
  });
  saved.put_back();
  op_pop(1);
}

void op_ufill(OBJ*) { ufill_operator("fill"); }
void op_ueofill(OBJ*) { ufill_operator("eofill"); }

// A six-number array on top: the optional matrix operand.
bool matrix_on_top() {
  if (op_count() < 1) return false;
  const OBJ* o = opnd(1);
  if (!is_array(*o) || o->size != 6) return false;
  OBJ copy = *o;
  for (int i = 0; i < 6; ++i) {
    if (!is_number(*array_element(&copy, i))) return false;
  }
  return true;
}

// Runs body inside gsave ... grestore; an error restores first.
template <class Body>
void inside_gsave(Body&& body) {
  op_gsave();
  int status = run_framed(body);
  op_grestore();
  if (status != 0) throw_unwind(status);
}

// The device path p becomes the current path; the matrix m (when `matrix`)
// is then concatenated to the CTM, so it shapes the pen but not the path.
void install_path(const PATHREF& p, bool matrix, const OBJ& m) {
  gstate.path = p;
  gstate.path_flags &= ~1;
  if (matrix) {
    check_room(1);
    ps_push(m);
    call_operator_named("concat");
  }
}

// Puts the CTM set aside back, then passes on the status of the work.
void put_ctm_back(const MATRIX& ctm, int status) {
  gstate.ctm = ctm;
  ctm_changed();
  if (status != 0) throw_unwind(status);
}

// Strokes the device path p inside gsave ... grestore, with the matrix m
// (when `matrix`) concatenated to the CTM after the path was made.
void stroke_in_gsave(const PATHREF& p, bool matrix, const OBJ& m) {
  inside_gsave([&] {
    install_path(p, matrix, m);
    call_operator_named("stroke");
  });
}

// The user path of ustroke and its kin: the operand at depth `at` (1, or 2
// under a matrix), interpreted; whether a matrix is on top.
PATHREF stroke_operands(int& at, bool& matrix) {
  matrix = matrix_on_top();
  at = matrix ? 2 : 1;
  check_stack_count(at);
  if (!is_array(*opnd(at))) raise_syntaxerror();
  return user_path_at(at);
}

void op_ustroke(OBJ*) {
  int at = 0;
  bool matrix = false;
  PATHREF p = stroke_operands(at, matrix);
  stroke_in_gsave(p, matrix, *opnd(1));
  op_pop(at);
}

void op_ustrokepath(OBJ*) {
  int at = 0;
  bool matrix = false;
  PATHREF p = stroke_operands(at, matrix);
  const OBJ m = *opnd(1);
  SAVED_PATH saved;
  const MATRIX ctm = gstate.ctm;
  keeping_path(saved, [&] {
    int status = run_framed([&] {
      install_path(p, matrix, m);
      stroke_path();
    });
    put_ctm_back(ctm, status);
  });
  op_pop(at);
}

// upath: the current path as an ordinary user path (an executable array).
void op_upath(OBJ*) {
  check_stack_count(1);
  const bool with_ucache = get_bool(check_operand_type(1, xBOOL));
  if (gstate.path_flags & 1) raise_invalidaccess();
  const std::int32_t base = op_count();
  int status = run_framed([&] {
    auto push_name = [](const char* name) {
      check_room(1);
      ps_push(name_obj(name_lookup_or_add(std::string_view(name)), true));
    };
    auto push_point = [](const PATHNODE& n) {
      check_room(2);
      const POINT u = itransform_point(n.x, n.y);
      push_real(u.x);
      push_real(u.y);
    };
    if (with_ucache) push_name("ucache");
    call_operator_named("pathbbox");
    push_name("setbbox");
    for (const PATHNODE* n = gstate.path->tail; n; n = n->next) {
      switch (n->kind) {
        case PK_MOVETO:
          if (n->next && n->next->kind == PK_MOVETO) break;
          push_point(*n);
          push_name("moveto");
          break;
        case PK_CURVE1:
        case PK_CURVE2:
          push_point(*n);
          break;
        case PK_CURVE3:
          push_point(*n);
          push_name("curveto");
          break;
        case PK_CLOSE:
          push_name("closepath");
          break;
        default:
          push_point(*n);
          push_name("lineto");
          break;
      }
    }
    const std::int32_t n = op_count() - base;
    OBJ a = make_array(n, current_alloc_vm_byte());
    OBJ* cells = array_elements(a);
    for (std::int32_t i = 0; i < n; ++i) cells[i] = *opnd(n - i);
    op_pop(n);
    a.set_exec(true);
    *opnd(1) = a;
  });
  if (status != 0) {
    // Whatever was pushed goes: the boolean is left as it was.
    op_pop(op_count() - base);
    throw_unwind(status);
  }
}

void op_setbbox(OBJ*) {
  double v[4];
  check_stack_count(4);
  for (int i = 0; i < 4; ++i) v[i] = graphics_number(4 - i);
  if (v[2] < v[0] || v[3] < v[1]) raise_rangecheck();
  op_pop(4);
}

void op_ucache(OBJ*) {}

// The cache parameter blimit is the user parameter MaxUPathItem, so save,
// restore and setuserparams treat both alike. Nothing is cached.
void op_setucacheparams(OBJ*) {
  const std::int32_t n = count_to_mark();
  if (n >= 1) user_params.MaxUPathItem = get_int(opnd(1));
  op_pop(n + 1);
}

// The cache's size and limit, then the system parameters CurUPathCache and
// MaxUPathCache (which never change here), then blimit.
void op_ucachestatus(OBJ*) {
  constexpr std::int32_t kCacheBytes = 0, kCacheLimit = 300000, kCurUPathCache = 0, kMaxUPathCache = 65536;
  check_room(6);
  push_simple(MARK, 0);
  for (std::int32_t v : {kCacheBytes, kCacheLimit, kCurUPathCache, kMaxUPathCache, user_params.MaxUPathItem})
    push_int(v);
}

// ---- Insideness ----

void push_trapezoid_found(void*, const TRAPEZOID&) { throw_unwind(U_stopping); }

// The aperture of the point (x, y) at depths 2 and 1, or the user path on
// top; `depth` is set to the operands taken.
PATHREF test_region(int at, int& depth) {
  check_stack_count(at + 1);
  if (is_number(*opnd(at + 1))) {
    check_stack_count(at + 2);
    const double x = graphics_number(at + 2), y = graphics_number(at + 1);
    const POINT d = set_device_point(x, y);
    check_device_point(d.x, d.y);
    const double fx = std::floor(d.x), fy = std::floor(d.y);
    PATHREF box;
    path_append_point(box, {fx, fy}, PK_MOVETO);
    path_append_point(box, {fx + APERTURE_SIDE, fy}, PK_LINETO);
    path_append_point(box, {fx + APERTURE_SIDE, fy + APERTURE_SIDE}, PK_LINETO);
    path_append_point(box, {fx, fy + APERTURE_SIDE}, PK_LINETO);
    path_close(box);
    depth = 2;
    return box;
  }
  is_user_path_operand(at + 1);
  depth = 1;
  return user_path_at(at + 1);
}

void infill_operator(int flags) {
  int depth = 0;
  PATHREF region = test_region(0, depth);
  const bool inside = paths_intersect(flags, region);
  op_pop(depth);
  push_bool(inside);
}

void op_infill(OBJ*) { infill_operator(0); }
void op_ineofill(OBJ*) { infill_operator(1); }

void op_instroke(OBJ*) {
  int depth = 0;
  PATHREF region = test_region(0, depth);
  SAVED_PATH saved;
  bool inside = false;
  keeping_path(saved, [&] {
    stroke_path();
    inside = paths_intersect(0, region);
  });
  saved.put_back();
  op_pop(depth);
  push_bool(inside);
}

// The user path on top becomes the path for the test of the operands below.
void inufill_operator(int flags) {
  check_stack_count(2);
  if (!is_array(*opnd(1))) raise_syntaxerror();
  PATHREF p = user_path_at(1);
  SAVED_PATH saved;
  bool inside = false;
  int depth = 0;
  keeping_path(saved, [&] {
    PATHREF region = test_region(1, depth);
    gstate.path = p;
    inside = paths_intersect(flags, region);
  });
  saved.put_back();
  op_pop(depth + 1);
  push_bool(inside);
}

void op_inufill(OBJ*) { inufill_operator(0); }
void op_inueofill(OBJ*) { inufill_operator(1); }

// inustroke: the stroke outline of the user path on top (under the
// optional matrix) tested against the point or user path below it.
void op_inustroke(OBJ*) {
  int at = 0;
  bool matrix = false;
  PATHREF p = stroke_operands(at, matrix);
  const OBJ m = *opnd(1);
  SAVED_PATH saved;
  const MATRIX ctm = gstate.ctm;
  bool inside = false;
  int depth = 0;
  keeping_path(saved, [&] {
    int status = run_framed([&] {
      PATHREF region = test_region(at, depth);
      install_path(p, matrix, m);
      stroke_path();
      inside = paths_intersect(0, region);
    });
    put_ctm_back(ctm, status);
  });
  saved.put_back();
  op_pop(depth + at);
  push_bool(inside);
}

// ---- Rectangles ----

// The numbers of the rectangle operand on top (in operand order) and how
// many operand cells they take.
std::vector<double> rectangle_numbers(int at, int& depth) {
  check_stack_count(at + 1);
  OBJ top = *opnd(at + 1);
  std::vector<double> values;
  if (is_number(top)) {
    check_stack_count(at + 4);
    for (int i = 4; i >= 1; --i) values.push_back(graphics_number(at + i));
    depth = 4;
    return values;
  }
  if (top.objtype() == STRING) {
    values = encoded_numbers(top);
  } else if (is_array(top)) {
    values = encoded_numbers(top);
  } else {
    raise_typecheck();
  }
  if (values.size() % 4 != 0) raise_typecheck();
  for (double v : values) {
    if (!std::isfinite(v)) raise_undefinedresult();
  }
  depth = 1;
  return values;
}

// The rectangles as closed boxes through the CTM.
PATHREF rectangles_path(const std::vector<double>& v) {
  PATHREF p;
  for (std::size_t i = 0; i + 3 < v.size(); i += 4) {
    double x0 = v[i], y0 = v[i + 1], x1 = v[i] + v[i + 2], y1 = v[i + 1] + v[i + 3];
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    const POINT c[4] = {set_device_point(x0, y0), set_device_point(x1, y0), set_device_point(x1, y1),
                        set_device_point(x0, y1)};
    for (const POINT& q : c) check_device_point(q.x, q.y);
    if (path_node_count(p) > MAX_PATH_NODES - 5) raise_limitcheck();
    path_append_point(p, c[0], PK_MOVETO);
    for (int k = 1; k < 4; ++k) path_append_point(p, c[k], PK_LINETO);
    path_close(p);
  }
  return p;
}

void op_rectfill(OBJ*) {
  int depth = 0;
  PATHREF p = rectangles_path(rectangle_numbers(0, depth));
  inside_gsave([&] {
    gstate.path = p;
    gstate.path_flags &= ~1;
    call_operator_named("fill");
  });
  op_pop(depth);
}

void op_rectstroke(OBJ*) {
  const bool matrix = matrix_on_top();
  const OBJ m = matrix ? *opnd(1) : null_obj();
  const int at = matrix ? 1 : 0;
  int depth = 0;
  PATHREF p = rectangles_path(rectangle_numbers(at, depth));
  stroke_in_gsave(p, matrix, m);
  op_pop(depth + at);
}

void op_rectclip(OBJ*) {
  int depth = 0;
  PATHREF p = rectangles_path(rectangle_numbers(0, depth));
  SAVED_PATH saved;
  keeping_path(saved, [&] {
    gstate.path = p;
    gstate.path_flags &= ~1;
    call_operator_named("clip");
  });
  path_release(gstate.path);
  gstate.path_flags &= ~1;
  op_pop(depth);
}

const OPENTRY user_path_ops[] = {
    {"uappend", op_uappend},     {"ufill", op_ufill},         {"ueofill", op_ueofill},
    {"ustroke", op_ustroke},     {"ustrokepath", op_ustrokepath}, {"upath", op_upath},
    {"inustroke", op_inustroke},     {"setbbox", op_setbbox},     {"ucache", op_ucache},
    {"infill", op_infill},       {"ineofill", op_ineofill},   {"instroke", op_instroke},
    {"inufill", op_inufill},     {"inueofill", op_inueofill}, {"rectfill", op_rectfill},
    {"rectstroke", op_rectstroke}, {"rectclip", op_rectclip},
    {"setucacheparams", op_setucacheparams}, {"ucachestatus", op_ucachestatus},
};

}  // namespace

void upath_interpret(const OBJ& upath_in) {
  OBJ upath = upath_in;
  if (!is_array(upath)) raise_typecheck();
  check_object_access(&upath, ACCESS_READONLY);
  SAVED_PATH saved;
  keeping_path(saved, [&] {
    bool encoded = false;
    if (upath.size == 2) {
      const OBJ second = *array_element(&upath, 1);
      encoded = second.objtype() == STRING;
    }
    if (encoded) {
      interpret_encoded(*array_element(&upath, 0), *array_element(&upath, 1));
    } else {
      interpret_ordinary(upath);
    }
  });
}

bool paths_intersect(int flags, PATHREF& other) {
  PATHREF current = gstate.path;
  PATHREF region = std::move(other);
  other.reset();
  bool found = false;
  const TRAPEZOID_SINK sink{push_trapezoid_found, nullptr};
  int status = run_framed([&] {
    sweep_paths(current, (flags & 1) ? RULE_EVENODD : RULE_NONZERO, &region,
                (flags & 2) ? RULE_EVENODD : RULE_NONZERO, gstate.flatness, sink);
  });
  if (status == U_stopping) {
    found = true;
  } else if (status != 0) {
    throw_unwind(status);
  }
  return found;
}

void register_user_path_operators() { register_operators(OPDICT::system, user_path_ops); }

}  // namespace q5
