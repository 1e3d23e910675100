// The glyph program interpreter of type 54321 fonts.
//
// The program draws through the path operators themselves, so the glyph
// meets the same checks (current point, device limits) as any program.
// The interpreter's state (the position in each nested program and the
// CTM saved at each component) lives in this build's frame: a procedure
// glyph that shows another glyph of such a font starts a state of its own.
#include "q5/fonts/InternalGlyphs.h"


#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/fonts/FontEntries.h"
#include "q5/fonts/FontOps.h"
#include "q5/fonts/Show.h"
#include "q5/fonts/Type1.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

namespace {

// Runs a systemdict operator on the operands already pushed.
void run_operator(const char* name) {
  OBJ* op = dict_get_any(roots.systemdict, key(name));
  if (!op || op->objtype() != OPERATOR) raise_invalidfont();
  call_operator(op);
}

// Pushes the numbers and runs the operator.
void draw(const char* name, const std::int32_t* v, int n) {
  for (int i = 0; i < n; ++i) push_int(v[i]);
  run_operator(name);
}

// A procedure glyph runs with systemdict and the font on the dictionary
// stack; they come off again whatever the procedure does.
void run_glyph_procedure(const OBJ& font, const OBJ& proc) {
  const int base = dictstack_count();
  try {
    dictstack_push(roots.systemdict);
    dictstack_push(font);
    interpret(proc);
  } catch (const PS_UNWIND&) {
    while (dictstack_count() > base) op_end(nullptr);
    throw;
  }
  while (dictstack_count() > base) op_end(nullptr);
}

// The glyph's value in CharStrings, .notdef (with the warning) for a name
// it lacks.
OBJ glyph_value(const OBJ& char_strings, const OBJ& name) {
  if (OBJ* v = dict_get_any(char_strings, name)) return *v;
  warn_missing_char(name);
  OBJ* v = dict_get_any(char_strings, key(".notdef"));
  if (!v) raise_invalidfont();
  return *v;
}

// One glyph program's bytes and the position in them.
struct PROGRAM {
  const std::uint8_t* bytes = nullptr;
  std::int32_t size = 0;
  std::int32_t at = 0;
};

class GLYPH_PROGRAM_RUN {
public:
  GLYPH_PROGRAM_RUN(const OBJ& font, const OBJ& char_strings, const OBJ& name)
      : font_(font), char_strings_(char_strings), name_(name) {}

  void run(const OBJ& program) {
    enter(program);
    for (std::int32_t steps = 0;; ++steps) {
      if (steps >= MAX_GLYPH_PROGRAM_STEPS) raise_limitcheck();
      const int op = byte();
      switch (op) {
        case GOP_WIDTH: {
          const std::int32_t w = word();
          if (level_ == 0) width_ = w;
          break;
        }
        case GOP_SETWIDTH:
          skip(8);
          if (level_ == 0 && set_width()) return;
          break;
        case GOP_MOVETO:
          words_then("moveto", 2);
          break;
        case GOP_LINETO:
          words_then("lineto", 2);
          break;
        case GOP_CURVETO:
          words_then("curveto", 6);
          break;
        case GOP_COMPONENT:
          component();
          break;
        case GOP_VLINE_W:
        case GOP_HLINE_W:
        case GOP_VLINE_B:
        case GOP_HLINE_B: {
          const std::int32_t v = (op == GOP_VLINE_W || op == GOP_HLINE_W) ? word() : small();
          const bool vertical = op == GOP_VLINE_W || op == GOP_VLINE_B;
          const std::int32_t d[2] = {vertical ? 0 : v, vertical ? v : 0};
          draw("rlineto", d, 2);
          break;
        }
        case GOP_RLINETO_B:
          smalls_then("rlineto", 2);
          break;
        case GOP_RCURVETO_B:
          smalls_then("rcurveto", 6);
          break;
        case GOP_RLINETO_W:
          words_then("rlineto", 2);
          break;
        case GOP_RCURVETO_W:
          words_then("rcurveto", 6);
          break;
        case GOP_END:
          if (level_ == 0) {
            // Painted (and captured) like an outline font's glyph.
            glyph_outline_finish();
            return;
          }
          leave();
          break;
        default:
          return;  // an unknown opcode ends the glyph unpainted
      }
    }
  }

private:
  struct SAVED {
    MATRIX ctm;
    PROGRAM program;
  };

  void enter(const OBJ& program) {
    if (program.objtype() != STRING) raise_invalidfont();
    current_ = PROGRAM{string_bytes(program), program.size, 0};
  }

  void need(int n) const {
    if (current_.at + n > current_.size) raise_invalidfont();
  }
  int byte() {
    need(1);
    return current_.bytes[current_.at++];
  }
  void skip(int n) {
    need(n);
    current_.at += n;
  }
  std::int32_t word() {
    need(2);
    const std::int32_t w = (current_.bytes[current_.at] << 8) | current_.bytes[current_.at + 1];
    current_.at += 2;
    return w - 32768;
  }
  std::int32_t small() { return byte() - 128; }

  void words_then(const char* op, int n) {
    std::int32_t v[6];
    for (int i = 0; i < n; ++i) v[i] = word();
    draw(op, v, n);
  }
  void smalls_then(const char* op, int n) {
    std::int32_t v[6];
    for (int i = 0; i < n; ++i) v[i] = small();
    draw(op, v, n);
  }

  // setcharwidth with the program's width (or the font's Metrics entry);
  // true when the glyph needs no outline (a width asked under the null
  // device).
  bool set_width() {
    double w = width_;
    if (OBJ* metrics = font_entry(font_, "Metrics"); metrics && metrics->objtype() == DICT) {
      if (OBJ* m = dict_get_any(*metrics, name_)) {
        if (m->objtype() != xINT && m->objtype() != REAL) raise_invalidfont();
        w = get_number(m);
      }
    }
    push_real(w);
    push_int(0);
    run_operator("setcharwidth");
    if (gstate.devicemode == DEVICEMODE_NULL && charpath_acc.depth == 0) return true;
    run_operator("newpath");
    return false;
  }

  void component() {
    std::int32_t abcd[4];
    for (std::int32_t& v : abcd) v = word();
    const int length = byte();
    need(length);
    const OBJ name = key(std::string_view(reinterpret_cast<const char*>(current_.bytes + current_.at), length));
    current_.at += length;
    if (level_ >= MAX_GLYPH_COMPONENT_DEPTH) {
      out_printf("BuildInternal nesting\n");
      raise_limitcheck();
    }
    saved_[level_] = SAVED{gstate.ctm, current_};
    const std::int32_t cd[2] = {abcd[2], abcd[3]};
    draw("translate", cd, 2);
    push_real(abcd[0] / 256.0);
    push_real(abcd[1] / 256.0);
    run_operator("scale");
    ++level_;
    const OBJ value = glyph_value(char_strings_, name);
    if (value.objtype() == STRING) {
      enter(value);
      return;
    }
    // A procedure component draws and returns to its parent at once.
    if (!is_array(&value) || !value.is_exec()) raise_invalidfont();
    run_glyph_procedure(font_, value);
    leave();
  }

  void leave() {
    --level_;
    gstate.ctm = saved_[level_].ctm;
    ctm_changed();
    current_ = saved_[level_].program;
  }

  OBJ font_, char_strings_, name_;
  PROGRAM current_;
  SAVED saved_[MAX_GLYPH_COMPONENT_DEPTH];
  int level_ = 0;
  std::int32_t width_ = 0;
};

}  // namespace

void build_char(bool by_name) {
  const OBJ font = *opnd(2);
  OBJ name = *opnd(1);
  OBJ* enc = font_entry(font, "Encoding");
  OBJ* char_strings = font_entry(font, "CharStrings");
  if (!is_array(enc) || !char_strings || char_strings->objtype() != DICT) raise_invalidfont();
  if (!by_name) {
    const std::int32_t code = name.ivalue() & 255;
    if (code >= enc->size) raise_invalidfont();
    name = array_elements(*enc)[code];
  }
  op_pop(2);
  const OBJ value = glyph_value(*char_strings, name);
  if (is_array(&value) && value.is_exec()) {
    run_glyph_procedure(font, value);
    return;
  }
  if (value.objtype() != STRING) raise_invalidfont();
  GLYPH_PROGRAM_RUN(font, *char_strings, name).run(value);
}

}  // namespace q5
