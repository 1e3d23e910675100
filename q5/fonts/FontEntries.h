#pragma once
// What the font sources ask of font dictionaries again and again: a name
// key from text, an entry of a font (loaded or internal), and the kinds of
// object its entries hold. For the sources of this folder only.

#include <string_view>

#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/fonts/Type1.h"

namespace q5 {

inline OBJ key(std::string_view text) { return name_obj(text); }
// An entry of a font dictionary, or null.
inline OBJ* font_entry(const OBJ& font, const char* name) { return dict_get_any(font, key(name)); }
// An entry of a font's internal dictionary, or null.
inline OBJ* entry(const OBJ& dict, const char* name) { return font_internal_get(dict, key(name)); }
inline bool is_array(const OBJ* o) { return o && (o->objtype() == ARRAY || o->objtype() == PACKEDARRAY); }
inline bool is_proc(const OBJ* o) { return is_array(o) && o->is_exec(); }
inline bool is_number(const OBJ* o) { return o && (o->objtype() == xINT || o->objtype() == REAL); }

}  // namespace q5
