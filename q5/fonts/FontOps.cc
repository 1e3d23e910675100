// Font dictionaries and the font operators.
//
// The makefont cache is a list of nodes in VM (linked by offsets, newest
// first), each {next, source font, combined matrix, derived font}, made in
// the VM of the derived font. A hash index over (source dictionary, matrix
// bytes) finds a node without walking the list; it is rebuilt whenever the
// list loses nodes. The collector marks every node and both fonts; a
// restore drops every node whose memory, source or result it discards, so
// no node ever names freed VM.
#include "q5/fonts/FontOps.h"

#include <cstring>
#include <unordered_map>

#include "q5/core/files/Resources.h"
#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Save.h"
#include "q5/core/vm/SaveStore.h"
#include "q5/core/vm/Vm.h"
#include "q5/fonts/CFF.h"
#include "q5/fonts/CIDFonts.h"
#include "q5/fonts/CMap.h"
#include "q5/fonts/FontEntries.h"
#include "q5/fonts/GlyphCache.h"
#include "q5/fonts/PdfTrueType.h"
#include "q5/fonts/Show.h"
#include "q5/fonts/StandardFonts.h"
#include "q5/fonts/TrueType.h"
#include "q5/fonts/Type1.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

const OBJ* (*innermost_show_font)() = [] { return static_cast<const OBJ*>(nullptr); };

namespace {

// Internal stores into a font ignore its access (the font machinery writes
// read-only fonts it is making).
constexpr int ANY_ACCESS = ACCESS_NONE;

// ---- the makefont cache ----

struct MAKEFONT_NODE {
  VMREF next;
  std::uint32_t spare;
  OBJ source;
  MATRIX matrix;
  OBJ result;
};
static_assert(sizeof(MAKEFONT_NODE) % 8 == 0, "nodes are allocated in 8-byte units");

VMREF cache_head = 0;
std::size_t cache_nodes = 0;

struct CACHE_KEY {
  std::uint32_t source;
  unsigned char matrix[sizeof(MATRIX)];
  bool operator==(const CACHE_KEY& o) const {
    return source == o.source && std::memcmp(matrix, o.matrix, sizeof matrix) == 0;
  }
};
struct CACHE_KEY_HASH {
  std::size_t operator()(const CACHE_KEY& k) const {
    std::uint64_t h = 1469598103934665603ull ^ k.source;
    for (unsigned char c : k.matrix) h = (h ^ c) * 1099511628211ull;
    return static_cast<std::size_t>(h);
  }
};
std::unordered_map<CACHE_KEY, VMREF, CACHE_KEY_HASH> cache_index;

CACHE_KEY cache_key(const OBJ& source, const MATRIX& m) {
  CACHE_KEY k{source.value, {}};
  std::memcpy(k.matrix, &m, sizeof(MATRIX));
  return k;
}

void rebuild_index() {
  cache_index.clear();
  // Oldest last in the list: walk it and keep the newest node per key.
  for (VMREF r = cache_head; r; r = vm_ptr<MAKEFONT_NODE>(r)->next) {
    MAKEFONT_NODE* n = vm_ptr<MAKEFONT_NODE>(r);
    cache_index.emplace(cache_key(n->source, n->matrix), r);
  }
}

void cache_forget_all() {
  cache_head = 0;
  cache_nodes = 0;
  cache_index.clear();
}

void cache_mark(int) {
  for (VMREF r = cache_head; r; r = vm_ptr<MAKEFONT_NODE>(r)->next) {
    MAKEFONT_NODE* n = vm_ptr<MAKEFONT_NODE>(r);
    vm_mark_used(n, sizeof(MAKEFONT_NODE));
    gc_mark_object(n->source);
    gc_mark_object(n->result);
  }
}

bool discarded_by(const void* p, int level) {
  const VMBLOCK* b = find_vm_block(p);
  if (!b) return false;
  return b->arena == local_arena_of(level) || (level == 1 && b->arena == GLOBAL_ARENA_SAVED);
}

void cache_restore(int level) {
  VMREF* link = &cache_head;
  bool dropped = false;
  while (*link) {
    MAKEFONT_NODE* n = vm_ptr<MAKEFONT_NODE>(*link);
    if (discarded_by(n, level) || discarded_by(dict_header(n->source), level) ||
        discarded_by(dict_header(n->result), level)) {
      *link = n->next;
      --cache_nodes;
      dropped = true;
    } else {
      link = &n->next;
    }
  }
  if (dropped) rebuild_index();
}

// The VM byte for a new composite in the same VM as `like` (local or global).
std::uint8_t vm_byte_like(const OBJ& like) {
  return (like.vm & VM_LOCAL_VALUE) ? vm_modes.local_byte : vm_modes.global_cell_byte;
}

OBJ matrix_array(const MATRIX& m, std::uint8_t vm_byte) {
  OBJ a = make_array(6, vm_byte);
  const double v[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
  for (int i = 0; i < 6; ++i) array_elements(a)[i] = real_obj(v[i]);
  return a;
}

MATRIX font_matrix(const OBJ& font) {
  OBJ* fm = font_entry(font, "FontMatrix");
  if (!is_array(fm) || fm->size != 6) raise_invalidfont();
  return matrix_from_array(fm);
}

// The derived font of `font` for matrix m, from the cache or made.
OBJ derive_font(const OBJ& font, const MATRIX& m) {
  MATRIX n;
  matrix_multiply(font_matrix(font), m, n);
  if (auto it = cache_index.find(cache_key(font, n)); it != cache_index.end())
    return vm_ptr<MAKEFONT_NODE>(it->second)->result;

  DICTHDR* src = dict_header(font);
  const std::uint8_t byte = vm_byte_like(font);
  OBJ copy;
  dict_create(&copy, static_cast<std::int32_t>(src->count) + 2, byte);
  dict_copy_entries(copy, font);
  DICTHDR* h = dict_header(copy);
  h->font_mark = FONT_MARK;
  h->font_type = src->font_type;
  h->map_type = src->map_type;
  dict_put(copy, key("FontMatrix"), matrix_array(n, byte), ANY_ACCESS);
  if (!font_entry(copy, "OrigFont")) dict_put(copy, key("OrigFont"), font, ANY_ACCESS);
  if (src->font_type != FONT_TYPE0) {
    MATRIX s;
    matrix_identity(s);
    if (OBJ* sm = font_entry(font, "ScaleMatrix"); is_array(sm) && sm->size == 6) s = matrix_from_array(sm);
    MATRIX sn;
    matrix_multiply(s, m, sn);
    dict_put(copy, key("ScaleMatrix"), matrix_array(sn, byte), ANY_ACCESS);
  }

  auto* node = static_cast<MAKEFONT_NODE*>(vm_alloc(sizeof(MAKEFONT_NODE), arena_for_vm_byte(byte)));
  node->next = cache_head;
  node->source = font;
  node->matrix = n;
  node->result = copy;
  cache_head = vm_ref(node);
  ++cache_nodes;
  cache_index[cache_key(font, n)] = cache_head;

  if (src->font_type == FONT_TYPE0) {
    OBJ* deps = font_entry(copy, "FDepVector");
    if (is_array(deps)) {
      OBJ own = null_obj();
      for (int i = 0; i < deps->size; ++i) {
        OBJ e = array_elements(own.objtype() == ARRAY ? own : *deps)[i];
        if (e.objtype() != DICT) raise_invalidfont();
        if (dict_header(e)->font_type != FONT_TYPE0 || dict_header(e)->font_mark != FONT_MARK) continue;
        if (own.objtype() != ARRAY) {
          own = make_array(deps->size, byte);
          std::memcpy(array_elements(own), array_elements(*deps), deps->size * sizeof(OBJ));
          dict_put(copy, key("FDepVector"), own, ANY_ACCESS);
        }
        save_store(&array_elements(own)[i], derive_font(e, m));
      }
    }
  }
  dict_set_access(h, ACCESS_READONLY);
  copy.set_access(ACCESS_READONLY);
  return copy;
}

// ---- accepting a font ----

void check_map_type(OBJ* font, int map_type) {
  auto add_default = [&](const char* name, const OBJ& value) {
    if (font_entry(*font, name)) return;
    if (font->access() != ACCESS_UNLIMITED || dict_header(*font)->access != ACCESS_UNLIMITED) {
      OBJ copy;
      dict_create(&copy, static_cast<std::int32_t>(dict_header(*font)->count) + 5, current_alloc_vm_byte());
      dict_copy_entries(copy, *font);
      *font = copy;
    }
    dict_put(*font, key(name), value, ANY_ACCESS);
  };
  switch (map_type) {
    case 2:
    case 4:
    case 5:
      break;
    case 3:
    case 7:
      add_default("EscChar", int_obj(255));
      break;
    case 6: {
      OBJ* s = font_entry(*font, "SubsVector");
      if (!s || s->objtype() != STRING || s->size == 0) raise_invalidfont();
      break;
    }
    case 8:
      // The ASCII control codes: SO (14) shifts out to the second
      // descendant, SI (15) back in to the first, as documents expect.
      add_default("ShiftIn", int_obj(15));
      add_default("ShiftOut", int_obj(14));
      break;
    case 9: {
      OBJ* c = font_entry(*font, "CMap");
      if (!c || c->objtype() != DICT) raise_invalidfont();
      break;
    }
    default:
      raise_invalidfont();
  }
}

// The font's type code after the checks of its required entries; the font
// operand may be replaced by a writable copy (a Type 0 default added).
int accept_font(OBJ* font) {
  if (font->objtype() != DICT) raise_typecheck();
  DICTHDR* h = dict_header(*font);
  if (!is_array(font_entry(*font, "FontMatrix")) || font_entry(*font, "FontMatrix")->size != 6) raise_invalidfont();
  int code;
  if (OBJ* cid = font_entry(*font, "CIDFontType")) {
    if (cid->objtype() != xINT || cid->ivalue() < 0 || cid->ivalue() > 2) raise_invalidfont();
    code = 9 + cid->ivalue();
    if (h->font_mark != FONT_MARK) dict_put(*font, key("FontType"), int_obj(code), ANY_ACCESS);
  } else {
    OBJ* ft = font_entry(*font, "FontType");
    if (!ft || ft->objtype() != xINT) raise_invalidfont();
    code = ft->ivalue();
  }
  if (code == FONT_TYPE0) {
    OBJ* enc = font_entry(*font, "Encoding");
    OBJ* deps = font_entry(*font, "FDepVector");
    OBJ* mt = font_entry(*font, "FMapType");
    if (!is_array(enc) || !is_array(deps) || !mt || mt->objtype() != xINT) raise_invalidfont();
    const int map_type = mt->ivalue();
    check_map_type(font, map_type);
    dict_header(*font)->map_type = static_cast<std::uint16_t>(map_type);
    return code;
  }
  switch (code) {
    case 1: case 2: case 3: case 4: case 9: case 10: case 11: case 42: case 102: case 54321:
      break;
    default:
      raise_invalidfont();
  }
  OBJ* bbox = font_entry(*font, "FontBBox");
  if (!is_array(bbox) || bbox->size != 4) raise_invalidfont();
  if (code < FONT_CID0 || code > FONT_CID2) {
    OBJ* enc = font_entry(*font, "Encoding");
    if (!is_array(enc)) raise_invalidfont();
    OBJ* e = array_elements(*enc);
    for (int i = 0; i < enc->size; ++i)
      if (e[i].objtype() == LITNAME && e[i].is_exec()) {
        OBJ lit = e[i];
        lit.set_exec(false);
        if (enc->objtype() == ARRAY) save_store(&e[i], lit);
        else e[i] = lit;  // a packed array's cells are read-only to programs, not to the font machinery
      }
  }
  return code;
}

void set_font_directories(const OBJ& k, const OBJ& font) {
  if (vm_modes.global_mode) dict_put(global_font_directory_root, k, font, ANY_ACCESS);
  dict_put(font_directory_root, k, font, ANY_ACCESS);
}

void run_operator_with_category(OBJ* self, void (*op)(OBJ*)) {
  ps_push(key("Font"));
  try {
    op(self);
  } catch (const PS_UNWIND&) {
    // The category name is not the program's operand.
    if (op_count() >= 1 && opnd(1)->objtype() == LITNAME && opnd(1)->value == key("Font").value) op_pop(1);
    throw;
  }
}

}  // namespace

bool is_cid_font_type(int code) { return (code >= FONT_CID0 && code <= FONT_CID2) || code == FONT_CID_CFF; }

void check_font_dict(const OBJ& obj) {
  if (obj.objtype() != DICT) raise_typecheck();
  if (dict_header(obj)->font_mark != FONT_MARK) raise_invalidfont();
}

void makefont_core(const MATRIX& m) {
  OBJ font = *opnd(1);
  check_font_dict(font);
  *opnd(1) = derive_font(font, m);
}

std::size_t makefont_cache_size() { return cache_nodes; }

namespace {

// The accepted font: checked, given its FID and type code and made
// read-only (or the font itself when it was accepted before); *code
// receives the type code.
OBJ mark_font(OBJ font, int* code_out) {
  const int code = accept_font(&font);
  *code_out = code;
  DICTHDR* h = dict_header(font);
  if (h->font_mark != FONT_MARK) {
    save_dict_header(h);
    h->id = next_dict_id();
    dict_put(font, key("FID"), make_obj(FONTID, h->id), ANY_ACCESS);
    h->font_mark = FONT_MARK;
    h->font_type = static_cast<std::uint16_t>(code);
    dict_set_access(h, ACCESS_READONLY);
    font.set_access(ACCESS_READONLY);
  }
  if (code == FONT_TYPE0) {
    MATRIX fm = font_matrix(font);
    MATRIX identity;
    matrix_identity(identity);
    if (std::memcmp(&fm, &identity, sizeof fm) != 0) {
      OBJ own = *font_entry(font, "FontMatrix");
      OBJ derived = derive_font(font, fm);
      dict_put(derived, key("FontMatrix"), own, ANY_ACCESS);
      font = derived;
    }
  }
  return font;
}

}  // namespace

void op_dodefinefont(OBJ*) {
  check_stack_count(2);
  if (opnd(2)->objtype() == NULLTYPE) raise_typecheck();
  int code;
  const OBJ font = mark_font(*opnd(1), &code);
  *opnd(1) = font;
  set_font_directories(*opnd(2), font);
  *opnd(2) = font;
  op_pop(1);
}

// key font -> font : a CIDFont accepted as definefont accepts fonts,
// without entering the font directories (it lives in its own category).
void op_acceptcidfont(OBJ*) {
  check_stack_count(2);
  if (opnd(2)->objtype() == NULLTYPE) raise_typecheck();
  int code;
  const OBJ font = mark_font(*opnd(1), &code);
  if (!is_cid_font_type(code)) raise_invalidfont();
  *opnd(2) = font;
  op_pop(1);
}

void op_doundefinefont(OBJ*) {
  check_stack_count(1);
  OBJ k = *opnd(1);
  if (k.objtype() == NULLTYPE) raise_typecheck();
  if (vm_modes.global_mode) {
    dict_remove(font_directory_root, k, ANY_ACCESS);
    dict_remove(global_font_directory_root, k, ANY_ACCESS);
  } else if (dict_get_any(font_directory_root, k)) {
    dict_remove(font_directory_root, k, ANY_ACCESS);
  } else {
    dict_remove(global_font_directory_root, k, ANY_ACCESS);
  }
  op_pop(1);
}

void op_definefont(OBJ* self) {
  check_stack_count(2);
  run_operator_with_category(self, op_defineresource);
}

void op_undefinefont(OBJ* self) {
  check_stack_count(1);
  run_operator_with_category(self, op_undefineresource);
}

// The font directories first (the local one holds every font), then the
// Font resource category.
void op_findfont(OBJ* self) {
  check_stack_count(1);
  const OBJ k = *opnd(1);
  if (k.objtype() == NULLTYPE) raise_typecheck();
  for (OBJ* dir : {&font_directory_root, &global_font_directory_root}) {
    if (dir->objtype() != DICT) continue;
    if (OBJ* f = dict_get_any(*dir, k)) {
      *opnd(1) = *f;
      return;
    }
  }
  // A font file of that name in the font folders, run once.
  if (OBJ* loader = dict_get_any(roots.internaldict, key(".loadfontresource")); loader && is_array(loader)) {
    const OBJ proc = *loader;
    const int operands = op_count(), dicts = dictstack_count();
    ps_push(k);
    interpret(proc);
    // A file that ended part-way leaves what it had begun: not the program's.
    while (dictstack_count() > dicts) op_end(nullptr);
    if (op_count() > operands) op_pop(op_count() - operands);
    for (OBJ* dir : {&font_directory_root, &global_font_directory_root}) {
      if (dir->objtype() != DICT) continue;
      if (OBJ* f = dict_get_any(*dir, k)) {
        *opnd(1) = *f;
        return;
      }
    }
  }
  // A font nobody defined: a warning naming it, and InvalidFont in its place.
  for (OBJ* dir : {&font_directory_root, &global_font_directory_root}) {
    if (dir->objtype() != DICT) continue;
    if (OBJ* f = dict_get_any(*dir, key("InvalidFont"))) {
      std::string_view text = "?";
      if (k.objtype() == LITNAME) text = name_record(k)->view();
      else if (k.objtype() == STRING) text = {reinterpret_cast<const char*>(string_bytes(k)), k.size};
      console_warning("font not found: %.*s, InvalidFont used", static_cast<int>(text.size()), text.data());
      *opnd(1) = *f;
      return;
    }
  }
  run_operator_with_category(self, op_findresource);
}

void op_makefont(OBJ*) {
  check_stack_count(2);
  OBJ* mo = check_matrix_operand(1, NEED_READ);
  check_font_dict(*opnd(2));
  const MATRIX m = matrix_from_array(mo);
  const OBJ font = *opnd(2);
  opnd(2)[0] = derive_font(font, m);
  op_pop(1);
}

void op_scalefont(OBJ*) {
  check_stack_count(2);
  if (opnd(1)->objtype() != xINT && opnd(1)->objtype() != REAL) raise_typecheck();
  check_font_dict(*opnd(2));
  const double s = get_number(opnd(1));
  MATRIX m;
  matrix_set_scale(m, s, s);
  const OBJ font = *opnd(2);
  *opnd(2) = derive_font(font, m);
  op_pop(1);
}

void op_setfont(OBJ*) {
  check_stack_count(1);
  check_font_dict(*opnd(1));
  gstate.font = *opnd(1);
  op_pop(1);
}

void op_currentfont(OBJ*) { ps_push(gstate.font); }

void op_rootfont(OBJ*) {
  const OBJ* f = innermost_show_font();
  ps_push(f ? *f : gstate.font);
}

void op_selectfont(OBJ*) {
  check_stack_count(2);
  const OBJ k = *opnd(2), scale = *opnd(1);
  const bool number = scale.objtype() == xINT || scale.objtype() == REAL;
  if (!number && !is_array(&scale)) raise_typecheck();
  const int base = op_count() - 2;
  try {
    op_pop(1);
    OBJ* find = dictstack_lookup(key("findfont"));
    if (!find) raise_undefined();
    // The operator itself runs here, so that its error reaches this frame
    // before any handler; a redefined findfont runs as a procedure.
    if (find->objtype() == OPERATOR) call_operator(find);
    else interpret(*find);
    if (op_count() != base + 1) raise_stackunderflow();
    ps_push(scale);
    if (number) op_scalefont(nullptr);
    else op_makefont(nullptr);
    op_setfont(nullptr);
  } catch (const PS_UNWIND&) {
    op_cut(base + 2);
    *opnd(2) = k;
    *opnd(1) = scale;
    throw;
  }
}

namespace {
const OPENTRY font_ops[] = {
    {"definefont", op_definefont}, {"undefinefont", op_undefinefont}, {"findfont", op_findfont},
    {"makefont", op_makefont},     {"scalefont", op_scalefont},       {"setfont", op_setfont},
    {"currentfont", op_currentfont}, {"rootfont", op_rootfont},       {"selectfont", op_selectfont},
};
const OPENTRY font_internal_ops[] = {
    {"dodefinefont", op_dodefinefont},
    {"doundefinefont", op_doundefinefont},
    {"acceptcidfont", op_acceptcidfont},
};
}  // namespace

void register_fonts() {
  register_operators(OPDICT::system, font_ops);
  register_operators(OPDICT::internal, font_internal_ops);
  register_gc_mark_callback(gc_mark_callbacks, cache_mark);
  register_restore_callback(cache_restore);
  register_show();
  register_type1();
  register_truetype();
  register_cff();
  register_pdf_truetype();
  register_cmap();
  register_cid_fonts();
  register_standard_fonts();
  register_glyph_cache();
  static bool hooked = false;
  if (!hooked) {
    on_vm_reset(cache_forget_all);
    hooked = true;
  }
}

}  // namespace q5
