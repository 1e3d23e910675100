// CID-keyed fonts: the files of CMap and CIDFont resources, composefont and
// CIDFontType 1 glyphs.
#include "q5/fonts/CIDFonts.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "q5/core/files/AccessPolicy.h"
#include "q5/core/files/Resources.h"
#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"
#include "q5/fonts/FontEntries.h"
#include "q5/fonts/FontOps.h"

namespace q5 {

namespace fs = std::filesystem;

namespace {

// The resource name as file name text; empty when it cannot name a file:
// not a name or string, empty, too long, or holding "/" or NUL (a document
// must not reach outside the resource folders).
std::string file_name_of(const OBJ& o) {
  std::string text;
  if (o.objtype() == LITNAME) text = std::string(name_record(o)->view());
  else if (o.objtype() == STRING) text.assign(reinterpret_cast<const char*>(string_bytes(o)), o.size);
  else return {};
  if (text.size() > 255 || text.find('/') != std::string::npos || text.find('\0') != std::string::npos) return {};
  if (text == "." || text == "..") return {};
  return text;
}

bool readable_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && file_access_allowed(path.string(), FILE_USE::read);
}

// The file of the resource in the folders: each folder itself, then (for
// CMaps, which come one folder per character collection) its subfolders
// in name order.
std::string find_in_folders(const std::vector<fs::path>& folders, const std::string& name, bool subfolders) {
  for (const fs::path& folder : folders) {
    if (readable_file(folder / name)) return (folder / name).string();
    if (!subfolders) continue;
    std::error_code ec;
    std::vector<fs::path> subs;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_directory(ec)) subs.push_back(it->path());
    std::sort(subs.begin(), subs.end());
    for (const fs::path& sub : subs)
      if (readable_file(sub / name)) return (sub / name).string();
  }
  return {};
}

bool any_folder_exists(const std::vector<fs::path>& folders) {
  std::error_code ec;
  return std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) { return fs::is_directory(f, ec); });
}

// key category -> path true | false : the file of a CMap or CIDFont
// resource that programs may read. Only the path is made in VM.
void op_findresourcefile(OBJ*) {
  check_stack_count(2);
  const OBJ k = *opnd(2);
  const OBJ category = *opnd(1);
  op_pop(2);
  const std::string name = file_name_of(k);
  std::string path;
  if (!name.empty() && category.objtype() == LITNAME) {
    const std::string_view c = name_record(category)->view();
    if (c == "CMap") {
      const std::vector<fs::path> folders = cmap_resource_folders();
      path = find_in_folders(folders, name, true);
      if (path.empty() && !any_folder_exists(folders))
        console_warning("CMap %s not found: no CMap folder; install the Debian package poppler-data", name.c_str());
    } else if (c == "CIDFont") {
      path = find_in_folders(cidfont_resource_folders(), name, false);
    }
  }
  if (path.empty()) {
    push_bool(false);
    return;
  }
  ps_push(make_string_from_bytes(path.data(), path.size()));
  push_bool(true);
}

// Runs findresource on (k, category); on success the instance replaces
// nothing and is returned through *found; on failure the stacks are as
// before and the status is returned.
int try_findresource(const OBJ& k, const char* category, OBJ* found) {
  const int operands = op_count(), dicts = dictstack_count();
  ps_push(k);
  ps_push(key(category));
  const int status = run_framed([] { op_findresource(nullptr); });
  if (status == 0 && op_count() == operands + 1) {
    *found = *opnd(1);
    op_pop(1);
    return 0;
  }
  while (dictstack_count() > dicts) op_end(nullptr);
  if (op_count() > operands) op_pop(op_count() - operands);
  return status == 0 ? E_undefinedresource : status;
}

// key cmap fonts composefont -> font
void op_composefont(OBJ*) {
  check_stack_count(3);
  const OBJ k = *opnd(3);
  if (k.objtype() == NULLTYPE) raise_typecheck();
  if (!is_array(opnd(1))) raise_typecheck();
  OBJ cmap = *opnd(2);
  if (cmap.objtype() == LITNAME || cmap.objtype() == STRING) {
    if (const int status = try_findresource(cmap, "CMap", &cmap)) throw_unwind(status);
    *opnd(2) = cmap;
  } else if (cmap.objtype() != DICT) {
    raise_typecheck();
  }
  const OBJ fonts = *opnd(1);
  const int n = fonts.size;
  OBJ deps = make_array(n, current_alloc_vm_byte());
  // Held on the stack while findresource may collect.
  ps_push(deps);
  for (int i = 0; i < n; ++i) {
    OBJ f = array_elements(fonts)[i];
    if (f.objtype() != DICT) {
      if (try_findresource(f, "CIDFont", &f) != 0) {
        if (const int status = try_findresource(f, "Font", &f)) throw_unwind(status);
      }
    }
    array_elements(deps)[i] = f;
  }
  OBJ encoding = make_array(n, current_alloc_vm_byte());
  for (int i = 0; i < n; ++i) array_elements(encoding)[i] = int_obj(i);
  OBJ font;
  dict_create(&font, 12, current_alloc_vm_byte());
  *opnd(1) = font;  // deps stays reachable through the font from here on
  dict_put(font, key("FDepVector"), deps, NEED_WRITE);
  dict_put(font, key("Encoding"), encoding, NEED_WRITE);
  dict_put(font, key("FMapType"), int_obj(9), NEED_WRITE);
  OBJ matrix = make_array(6, current_alloc_vm_byte());
  for (int i = 0; i < 6; ++i) array_elements(matrix)[i] = int_obj(i == 0 || i == 3 ? 1 : 0);
  dict_put(font, key("FontMatrix"), matrix, NEED_WRITE);
  dict_put(font, key("FontName"), k, NEED_WRITE);
  dict_put(font, key("FontType"), int_obj(0), NEED_WRITE);
  dict_put(font, key("CMap"), cmap, NEED_WRITE);
  OBJ* wmode = dict_get_any(cmap, key("WMode"));
  dict_put(font, key("WMode"), wmode && wmode->objtype() == xINT ? *wmode : int_obj(0), NEED_WRITE);
  // key cmap fonts font -> key font /Font
  op_pop(1);
  *opnd(2) = font;
  *opnd(1) = key("Font");
  op_defineresource(nullptr);
}

// n4 n3 n2 n1 n0 stdCDevProc -> 0 -1000 n4/2 880 : the standard vertical
// metrics of a glyph whose horizontal width is n4.
void op_stdCDevProc(OBJ*) {
  check_stack_count(5);
  const OBJ w = *opnd(5);
  if (w.objtype() != xINT && w.objtype() != REAL) raise_typecheck();
  const double width = w.objtype() == xINT ? w.ivalue() : real_value(w);
  op_pop(5);
  ps_push(int_obj(0));
  ps_push(int_obj(-1000));
  ps_push(real_obj(width / 2));
  ps_push(int_obj(880));
}

void op_cidunregistered(OBJ*) { raise_unregistered(); }

}  // namespace

std::int32_t cid_within_count(const OBJ& font, std::int32_t cid) {
  if (font.objtype() != DICT || !is_cid_font_type(dict_header(font)->font_type)) return cid;
  OBJ* count = dict_get_any(font, key("CIDCount"));
  if (count && count->objtype() == xINT && (cid < 0 || cid >= count->ivalue())) return 0;
  return cid;
}

void cidfont1_build_glyph() {
  OBJ* build_glyph = dict_get_any(*opnd(2), key("BuildGlyph"));
  if (!is_proc(build_glyph)) raise_invalidfont();
  interpret(*build_glyph);
}

namespace {
const OPENTRY cid_system_ops[] = {
    {"composefont", op_composefont},
};
const OPENTRY cid_internal_ops[] = {
    {"findresourcefile", op_findresourcefile},
    {"stdCDevProc", op_stdCDevProc},
    {"cidunregistered", op_cidunregistered},
};
}  // namespace

void register_cid_fonts() {
  register_operators(OPDICT::system, cid_system_ops);
  register_operators(OPDICT::internal, cid_internal_ops);
}

}  // namespace q5
