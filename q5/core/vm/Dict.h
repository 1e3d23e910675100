// PostScript dictionaries: open-addressed hash tables of key and value cells
// in VM, with the typed lookups through which all parameter-reading code
// reads dictionaries (their failures carry errorinfo [key value]).
#pragma once

#include <cstddef>
#include <cstdint>

#include "q5/core/vm/Obj.h"

namespace q5 {

struct NAMEREC;

// The dictionary header, in the same VM as the dictionary.
struct DICTHDR {
  VMREF slots;      // first cell of the slot array
  VMREF slots_end;  // one past the last cell
  std::uint32_t capacity;  // maxlength, at most 65535
  std::uint32_t count;     // keys present
  std::uint32_t cells;     // 2 x number of slots
  std::uint32_t id;        // from a counter restarted at every VM reset; a font's FID
  std::uint8_t access;
  std::uint8_t vm_attribute;  // VM byte of the dictionary's cells and save level of the header
  std::uint8_t font_mark;     // 4 for a defined font
  std::uint8_t kind;          // 5 a PDF stream dictionary; a pattern's paint type
  std::uint16_t font_type;    // show dispatch key of a defined font
  std::uint16_t map_type;     // FMapType of a Type 0 font
  std::uint16_t pdf_generation;
  std::uint16_t spare;
  std::uint32_t pdf_object;   // object number of a PDF stream
  std::int64_t pdf_data_pos;  // absolute position of a PDF stream's data

  OBJ* first_cell() const { return vm_ptr<OBJ>(slots); }
  OBJ* end_cell() const { return vm_ptr<OBJ>(slots_end); }
  std::uint32_t slot_count() const { return cells / 2; }
  bool holds_cell(const OBJ* cell) const { return cells && cell >= first_cell() && cell < end_cell(); }
};
static_assert(sizeof(DICTHDR) % 8 == 0, "headers are allocated in 8-byte units");

constexpr std::uint32_t MAX_DICT_CAPACITY = 65535;
constexpr std::uint8_t FONT_MARK = 4;
constexpr std::uint8_t PDF_STREAM_KIND = 5;
// A null key cell with value 0 is empty, with value 1 a deletion mark.
constexpr std::uint32_t EMPTY_MARK = 0;
constexpr std::uint32_t DELETE_MARK = 1;

inline DICTHDR* dict_header(const OBJ& d) { return vm_ptr<DICTHDR>(d.value); }

// The hash of names and string keys.
std::uint32_t text_hash(const void* text, std::size_t length);
std::uint32_t name_store_hash(const NAMEREC* n);
// The start cell (even) of a key in a table of `cells` cells.
std::uint32_t key_start_cell(const OBJ& key, std::uint32_t cells);

// ---- Primitives ----

// limitcheck when capacity, taken unsigned, exceeds 65535.
void dict_create(OBJ* out, std::int32_t capacity, std::uint8_t vm_attribute);
void dict_alloc_slots(DICTHDR* h, std::uint8_t vm_attribute);
// invalidaccess unless the header's access is not above level.
void check_dict_access(const DICTHDR* h, int level);
void dict_set_access(DICTHDR* h, int level);

// The key cell of the key, or null. typecheck unless dict is a DICT or when
// the key is null; access checked against level.
OBJ* dict_find_slot(const OBJ& dict, const OBJ& key, int level);
// The value cell, or null. Read access; a LOCALMAGIC value is resolved to a
// font directory and a PDFREF value is loaded and stored back.
OBJ* dict_get(const OBJ& dict, const OBJ& key);
// A value cell as its users see it: the font-directory magic resolves to a
// root cell, a PDF reference is loaded and stored back into the cell.
OBJ* resolve_value_cell(OBJ* cell);
// As dict_get, whatever the access.
OBJ* dict_get_any(const OBJ& dict, const OBJ& key);
// dict_get that notes the key and the result for errorinfo.
OBJ* dict_get_noted(const OBJ& dict, const OBJ& key);
// dict_get_noted; undefined when missing.
OBJ* dict_get_required(const OBJ& dict, const OBJ& key);

// Typed lookups: the required forms raise undefined when missing; a value of
// the wrong type is a typecheck and a value out of range a rangecheck, all
// keeping the noted key. ARRAY also accepts PACKEDARRAY.
OBJ* dict_get_typed(const OBJ& dict, const OBJ& key, int type);
OBJ* dict_get_typed_opt(const OBJ& dict, const OBJ& key, int type, OBJ* dflt);
bool dict_get_bool_opt(const OBJ& dict, const OBJ& key, bool dflt);
std::int32_t dict_get_int(const OBJ& dict, const OBJ& key);
std::int32_t dict_get_int_opt(const OBJ& dict, const OBJ& key, std::int32_t dflt);
std::int32_t dict_get_int_range(const OBJ& dict, const OBJ& key, std::int32_t lo, std::int32_t hi);
std::int32_t dict_get_int_range_opt(const OBJ& dict, const OBJ& key, std::int32_t lo, std::int32_t hi,
                                    std::int32_t dflt);
double dict_get_number(const OBJ& dict, const OBJ& key);

void dict_put(const OBJ& dict, const OBJ& key, const OBJ& value, int level);
// Removing a missing key is no error.
void dict_remove(const OBJ& dict, const OBJ& key, int level);
void dict_grow(const OBJ& dict, int level);
void dict_copy_entries(const OBJ& dst, const OBJ& src);
// A read-only (or more restricted) dictionary is replaced by a new local
// copy with room for `extra` more keys; true when that happened.
bool dict_copy_if_readonly(OBJ* dict, std::int32_t extra);

// Calls fn(key cell, value cell) for every used slot, in slot order.
template <class Fn>
void dict_for_each(const OBJ& dict, Fn&& fn) {
  DICTHDR* h = dict_header(dict);
  for (OBJ* c = h->first_cell(); c && c < h->end_cell(); c += 2)
    if (c->objtype() != NULLTYPE) fn(c, c + 1);
}

// The counter that gives dictionaries (and defined fonts) their ids.
std::uint32_t next_dict_id();
void reset_dict_ids();
// The counter's next value (a VM image carries it).
std::uint32_t peek_next_dict_id();
void set_next_dict_id(std::uint32_t id);

}  // namespace q5
