// The dictionary stack, the per-name value cache and the dictionary
// operators.
//
// Entries 1 to 3 of the stack are always systemdict, globaldict and userdict;
// the top entry is the current dictionary. Each name caches the cell of its
// topmost definition together with the generation at which it was filled;
// the generation counter moves whenever the stack or a dictionary on it
// changes shape, which invalidates every cache at once.
#pragma once

#include <cstdint>

#include "q5/core/vm/Obj.h"

namespace q5 {

struct NAMEREC;
struct DICTHDR;

constexpr int MAX_DICT_STACK = 500;
constexpr int PERMANENT_DICTS = 3;

extern std::uint32_t name_cache_generation;

// Advances the generation; on wrap every name's cache is cleared and the
// counter restarts at 1.
void bump_name_cache_generation();
// Clears every name's cache and restarts the generation at 1.
void clear_name_caches();
inline bool name_cache_current(const NAMEREC* n);

int dictstack_count();
// Entry i, 1 = bottom (systemdict).
OBJ* dictstack_entry(int i);
inline OBJ* current_dict() { return dictstack_entry(dictstack_count()); }
// Sets the three permanent entries (made with the root dictionaries).
void dictstack_set_roots(const OBJ& systemdict, const OBJ& globaldict, const OBJ& userdict);
// Count 3, generation bumped (also the operator cleardictstack).
void dictstack_reset();
bool dict_on_stack(const DICTHDR* h);
void dictstack_push(const OBJ& dict);

// The font directories that the magic value 197 stands for.
extern OBJ font_directory_root;         // FontDirectory of local VM
extern OBJ global_font_directory_root;  // GlobalFontDirectory
// FontDirectory of the current allocation mode; unregistered unless the
// magic value is 197.
OBJ* resolve_fontdirectory_magic(const OBJ& value);

// The value cell of the key's topmost definition, or null.
OBJ* dictstack_lookup(const OBJ& key);
// Replaces an executable name by its value; undefined when missing.
void lookup_name_value(OBJ* o);

// The dictionaries' reset: empty stack and name table, noted key cleared,
// generation 0, dictionary ids from 1.
void dictionaries_reset();

// ---- Operators ----
void op_begin(OBJ*);
void op_cleardictstack(OBJ*);
void op_countdictstack(OBJ*);
void op_currentdict(OBJ*);
void op_def(OBJ*);
void op_dict(OBJ*);
void op_dictstack(OBJ*);
void op_end(OBJ*);
void op_known(OBJ*);
void op_load(OBJ*);
void op_maxlength(OBJ*);
void op_store(OBJ*);
void op_undef(OBJ*);
void op_where(OBJ*);
void op_cvmagic(OBJ*);  // internaldict

}  // namespace q5

#include "q5/core/vm/Names.h"

namespace q5 {
inline bool name_cache_current(const NAMEREC* n) {
  return n->cache_gen == name_cache_generation && name_cache_generation != 0;
}
}  // namespace q5
