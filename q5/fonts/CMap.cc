#include "q5/fonts/CMap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"
#include "q5/fonts/FontEntries.h"
#include "q5/fonts/MultiString.h"
#include "q5/fonts/ToUnicode.h"

namespace q5 {
namespace {

constexpr int HEADER = 16;       // bytes before the ranges
constexpr int RANGE_BYTES = 12;  // one codespace range
constexpr int RECORD = 12;       // one mapping record
constexpr int RECORDS_PER_STRING = 65532 / RECORD;
constexpr int MAX_ENTRIES = 1000;
constexpr int MAX_RANGE_SIZE = 65536;

enum : int { H_SHORT = 0, H_LONG = 1, H_RANGES = 2, H_FONT = 4, H_TYPE = 5, H_OBJECTS = 6, H_MAPLOG = 8, H_NOTDEFLOG = 10 };
enum : int { E_HEADER = 0, E_MAP = 1, E_NOTDEF = 2, E_OBJECTS = 3, E_MAPLOG = 4, E_NOTDEFLOG = 5, E_COUNT = 6 };

constexpr std::uint8_t K_CID = 0x80;
constexpr std::uint8_t K_STORED = 0x08;

struct RECORD_T {
  std::uint32_t code;
  std::uint32_t value;
  std::uint16_t count;
  std::uint8_t kind;
  std::uint8_t font;
};

std::uint32_t be(const std::uint8_t* p, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}
void put_be(std::uint8_t* p, std::uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i, v >>= 8) p[i] = std::uint8_t(v);
}

int code_length(std::uint8_t kind) { return kind & 0x07; }
// The step between consecutive codes of a record: one unit of its last byte.
std::uint64_t unit(int length, int cmap_type) { return cmap_type == 2 ? 1 : std::uint64_t{1} << (8 * (4 - length)); }

RECORD_T read_record(const std::uint8_t* p) {
  return {be(p, 4), be(p + 4, 4), std::uint16_t(be(p + 8, 2)), p[10], p[11]};
}
void write_record(std::uint8_t* p, const RECORD_T& r) {
  put_be(p, r.code, 4);
  put_be(p + 4, r.value, 4);
  put_be(p + 8, r.count, 2);
  p[10] = r.kind;
  p[11] = r.font;
}

// The CodeMap of the CMap dictionary, or null.
OBJ* code_map(const OBJ& cmap) {
  OBJ* m = dict_get(cmap, key("CodeMap"));
  if (!m) return nullptr;
  if (m->objtype() != ARRAY || m->size != E_COUNT) raise_rangecheck();
  OBJ* e = array_elements(*m);
  if (e[E_HEADER].objtype() != STRING || e[E_HEADER].size < HEADER) raise_rangecheck();
  return m;
}

std::uint8_t* header(OBJ* map) { return string_bytes(array_elements(*map)[E_HEADER]); }
int range_count(OBJ* map) { return int(be(header(map) + H_RANGES, 2)); }

// Reads the records of an array of strings.
std::vector<RECORD_T> read_records(const OBJ& strings) {
  std::vector<RECORD_T> out;
  if (strings.objtype() != ARRAY) return out;
  const OBJ* s = array_elements(strings);
  for (int i = 0; i < strings.size; ++i) {
    if (s[i].objtype() != STRING) continue;
    const std::uint8_t* p = string_bytes(s[i]);
    for (int j = 0; j + RECORD <= s[i].size; j += RECORD) out.push_back(read_record(p + j));
  }
  return out;
}

// An array of strings holding the records.
OBJ write_records(const std::vector<RECORD_T>& records) {
  const std::size_t strings = (records.size() + RECORDS_PER_STRING - 1) / RECORDS_PER_STRING;
  if (strings > 65535) raise_limitcheck();
  OBJ a = make_array(int(strings), current_alloc_vm_byte());
  for (std::size_t i = 0; i < strings; ++i) {
    const std::size_t first = i * RECORDS_PER_STRING;
    const std::size_t n = std::min<std::size_t>(RECORDS_PER_STRING, records.size() - first);
    OBJ s = make_string(int(n * RECORD));
    for (std::size_t j = 0; j < n; ++j) write_record(string_bytes(s) + j * RECORD, records[first + j]);
    s.set_access(ACCESS_READONLY);
    array_put(&a, int(i), s);
  }
  a.set_access(ACCESS_READONLY);
  return a;
}

// Appends obj to the array in element `slot` of the CodeMap (doubling it
// when full), its count kept in the header at `count_at`; returns its index.
std::uint32_t append_element(OBJ* map, int slot, int count_at, const OBJ& obj) {
  OBJ* e = array_elements(*map);
  const std::uint32_t n = be(header(map) + count_at, 2);
  if (n >= 65535) raise_limitcheck();
  OBJ arr = e[slot];
  if (arr.objtype() != ARRAY || arr.size <= n) {
    const int size = int(std::min<std::uint32_t>(65535, std::max<std::uint32_t>(8, 2 * n)));
    OBJ grown = make_array(size, current_alloc_vm_byte());
    for (std::uint32_t i = 0; i < n && arr.objtype() == ARRAY && i < arr.size; ++i)
      array_put(&grown, int(i), array_elements(arr)[i]);
    array_put(map, slot, grown);
    arr = grown;
  }
  array_put(&arr, int(n), obj);
  put_be(header(map) + count_at, n + 1, 2);
  return n;
}

// Appends records to a log (a new string each call, split to fit).
void append_log(OBJ* map, int slot, const std::vector<RECORD_T>& records) {
  for (std::size_t first = 0; first < records.size(); first += RECORDS_PER_STRING) {
    const std::size_t n = std::min<std::size_t>(RECORDS_PER_STRING, records.size() - first);
    OBJ s = make_string(int(n * RECORD));
    for (std::size_t j = 0; j < n; ++j) write_record(string_bytes(s) + j * RECORD, records[first + j]);
    append_element(map, slot, slot == E_MAPLOG ? H_MAPLOG : H_NOTDEFLOG, s);
  }
}

// The current dictionary, which must be writable.
OBJ writable_current_dict() {
  OBJ d = *current_dict();
  if (!access_passes(d, NEED_WRITE)) raise_invalidaccess();
  return d;
}

int cmap_type_of(const OBJ& cmap) {
  OBJ* t = dict_get(cmap, key("CMapType"));
  return t && t->objtype() == xINT ? t->ivalue() : 0;
}

// A code operand: 1..4 bytes, left-aligned (right-aligned for CMapType 2).
std::uint32_t code_operand(const OBJ& s, int cmap_type) {
  if (s.objtype() != STRING) raise_typecheck();
  if (s.size < 1 || s.size > 4) raise_rangecheck();
  const std::uint32_t v = be(string_bytes(s), s.size);
  return cmap_type == 2 ? v : v << (8 * (4 - s.size));
}

// The position of the mark above n entries of `size` objects: checks the
// count; returns the depth of the mark.
int entries_depth(int size) {
  check_stack_count(2);
  int depth = 1;
  while (depth <= op_count() && opnd(depth)->objtype() != MARK) ++depth;
  if (depth > op_count()) raise_unmatchedmark();
  const int objects = depth - 1;
  if (depth + 1 > op_count() || opnd(depth + 1)->objtype() != xINT) raise_typecheck();
  const std::int32_t n = opnd(depth + 1)->ivalue();
  if (objects % size != 0 || objects != std::int64_t{n} * size) raise_rangecheck();
  return depth;
}

void drop_entries(int depth) { op_pop(depth + 1); }

// ---- sections ----

// A CodeMap without codespace ranges in the CMap dictionary.
OBJ* new_code_map(const OBJ& cmap) {
  OBJ h = make_string(HEADER);
  string_bytes(h)[H_SHORT] = 4;
  string_bytes(h)[H_TYPE] = std::uint8_t(cmap_type_of(cmap));
  OBJ m = make_array(E_COUNT, current_alloc_vm_byte());
  array_put(&m, E_HEADER, h);
  dict_put(cmap, key("CodeMap"), m, NEED_WRITE);
  return code_map(cmap);
}

void begin_section(bool entries) {
  check_stack_count(1);
  if (opnd(1)->objtype() != xINT) raise_typecheck();
  const std::int32_t n = opnd(1)->ivalue();
  if (n < 0 || n > MAX_ENTRIES) raise_rangecheck();
  // Some published CMaps (code-to-Unicode ones) have entries and no
  // codespace: their code lengths come from the entries at endcmap.
  if (entries && !code_map(*current_dict())) new_code_map(writable_current_dict());
  check_room(1);
  ps_push(make_obj(MARK, 0));
}

void op_begincodespacerange(OBJ*) { begin_section(false); }
void op_begincidrange(OBJ*) { begin_section(true); }
void op_begincidchar(OBJ*) { begin_section(true); }
void op_beginbfrange(OBJ*) { begin_section(true); }
void op_beginbfchar(OBJ*) { begin_section(true); }
void op_beginnotdefrange(OBJ*) { begin_section(true); }
void op_beginnotdefchar(OBJ*) { begin_section(true); }

struct CODESPACE_RANGE {
  std::uint8_t lo[4], hi[4];
  int length;
};

// Adds the codespace ranges to the CMap's CodeMap (made when it has none);
// a CMapType 2 CMap has the one range of all 4-byte codes instead.
void add_codespace(const OBJ& cmap, std::vector<CODESPACE_RANGE> ranges) {
  const int type = cmap_type_of(cmap);
  if (type == 2) ranges.assign(1, CODESPACE_RANGE{{0, 0, 0, 0}, {255, 255, 255, 255}, 4});
  OBJ* map = code_map(cmap);
  const int old = map ? range_count(map) : 0;
  const int total = type == 2 ? 1 : old + int(ranges.size());
  if (HEADER + RANGE_BYTES * total > 65535) raise_limitcheck();
  OBJ h = make_string(HEADER + RANGE_BYTES * total);
  std::uint8_t* p = string_bytes(h);
  if (map) {
    std::memcpy(p, header(map), HEADER + (type == 2 ? 0 : RANGE_BYTES * old));
  } else {
    p[H_SHORT] = 4;
    p[H_LONG] = 0;
  }
  p[H_TYPE] = std::uint8_t(type);
  const int start = type == 2 ? 0 : old;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    std::uint8_t* q = p + HEADER + RANGE_BYTES * (start + int(i));
    std::memcpy(q, ranges[i].lo, 4);
    std::memcpy(q + 4, ranges[i].hi, 4);
    put_be(q + 8, std::uint32_t(ranges[i].length), 4);
    p[H_SHORT] = std::uint8_t(std::min<int>(p[H_SHORT], ranges[i].length));
    p[H_LONG] = std::uint8_t(std::max<int>(p[H_LONG], ranges[i].length));
  }
  put_be(p + H_RANGES, std::uint32_t(total), 2);
  if (!map) {
    OBJ m = make_array(E_COUNT, current_alloc_vm_byte());
    array_put(&m, E_HEADER, h);
    dict_put(cmap, key("CodeMap"), m, NEED_WRITE);
  } else {
    if (!access_passes(*map, NEED_WRITE)) raise_invalidaccess();
    array_put(map, E_HEADER, h);
  }
}

void op_endcodespacerange(OBJ*) {
  const int depth = entries_depth(2);
  const OBJ cmap = writable_current_dict();
  const int type = cmap_type_of(cmap);
  std::vector<CODESPACE_RANGE> ranges;
  for (int i = depth - 1; i >= 2; i -= 2) {
    const OBJ lo = *opnd(i), hi = *opnd(i - 1);
    if (lo.objtype() != STRING || hi.objtype() != STRING) raise_typecheck();
    if (lo.size != hi.size || lo.size < 1 || lo.size > 4) raise_rangecheck();
    CODESPACE_RANGE r{};
    r.length = lo.size;
    std::memcpy(r.lo, string_bytes(lo), lo.size);
    std::memcpy(r.hi, string_bytes(hi), hi.size);
    for (int b = 0; b < r.length && (type == 0 || b == 0); ++b)
      if (r.hi[b] < r.lo[b]) raise_rangecheck();
    ranges.push_back(r);
  }
  add_codespace(cmap, std::move(ranges));
  drop_entries(depth);
}

// The loaded CodeMap for adding entries: the dictionary writable, the map
// present and not finished read-only.
OBJ* map_for_entries(const OBJ& cmap) {
  if (!access_passes(cmap, NEED_WRITE)) raise_invalidaccess();
  OBJ* map = code_map(cmap);
  if (!map) raise_rangecheck();
  if (!access_passes(*map, NEED_WRITE)) raise_invalidaccess();
  return map;
}

// A range's size: the product over its bytes of (hi - lo + 1); 0 when a
// byte of hi is below lo's or the range is larger than a range may be.
std::uint32_t range_size(const std::uint8_t* lo, const std::uint8_t* hi, int length) {
  std::uint64_t size = 1;
  for (int b = 0; b < length; ++b) {
    if (hi[b] < lo[b]) return 0;
    size *= std::uint64_t(hi[b] - lo[b] + 1);
    if (size > MAX_RANGE_SIZE) return 0;
  }
  return std::uint32_t(size);
}

std::uint32_t range_size(const OBJ& lo, const OBJ& hi) {
  if (lo.objtype() != STRING || hi.objtype() != STRING) raise_typecheck();
  if (lo.size != hi.size || lo.size < 1 || lo.size > 4) raise_rangecheck();
  const std::uint32_t size = range_size(string_bytes(lo), string_bytes(hi), lo.size);
  if (size == 0) raise_rangecheck();
  return size;
}

// The code after `code` in the range lo..hi, counting in every byte
// position (the last fastest).
void next_code(std::uint8_t* code, const std::uint8_t* lo, const std::uint8_t* hi, int length) {
  for (int b = length - 1; b >= 0; --b) {
    if (code[b] < hi[b]) {
      ++code[b];
      return;
    }
    code[b] = lo[b];
  }
}

// A destination value: an inline string of up to 4 bytes, or a stored
// object (names; longer strings).
void inline_destination(const std::uint8_t* bytes, int length, RECORD_T& r) {
  if (length == 0) raise_rangecheck();
  r.value = be(bytes, length) << (8 * (4 - length));
  r.kind |= std::uint8_t(length << 4);
}

void destination(OBJ* map, const OBJ& dst, bool single, RECORD_T& r) {
  if (dst.objtype() == STRING && dst.size <= 4) {
    inline_destination(string_bytes(dst), dst.size, r);
    return;
  }
  if (dst.objtype() != STRING && dst.objtype() != LITNAME) raise_typecheck();
  if (!single) raise_rangecheck();
  OBJ stored = dst;
  if (dst.objtype() == STRING) {
    stored = make_string_from_bytes(string_bytes(dst), dst.size);
    stored.set_access(ACCESS_READONLY);
  }
  r.value = append_element(map, E_OBJECTS, H_OBJECTS, stored);
  r.kind |= K_STORED | (dst.objtype() == LITNAME ? 0x40 : 0);
}

enum class SECTION { cidrange, cidchar, bfrange, bfchar, notdefrange, notdefchar };

void end_section(SECTION section) {
  const bool range = section == SECTION::cidrange || section == SECTION::bfrange || section == SECTION::notdefrange;
  const int size = range ? 3 : 2;
  const int depth = entries_depth(size);
  const OBJ cmap = *current_dict();
  OBJ* map = map_for_entries(cmap);
  const int type = cmap_type_of(cmap);
  const std::uint8_t font = header(map)[H_FONT];
  std::vector<RECORD_T> records;
  // Entries from the top of the stack down.
  for (int i = 1; i < depth; i += size) {
    const OBJ lo = *opnd(i + size - 1);
    const OBJ hi = range ? *opnd(i + 1) : lo;
    const OBJ dst = *opnd(i);
    const std::uint32_t count = range ? range_size(lo, hi) : (lo.objtype() == STRING ? 1 : (raise_typecheck(), 0));
    RECORD_T r{code_operand(lo, type), 0, std::uint16_t(count - 1), std::uint8_t(lo.size), font};
    if (section == SECTION::bfrange && is_array_object(&dst)) {
      if (dst.size != count) raise_rangecheck();
      // One array may stand for many entries: the records it makes in a
      // section are bounded, not the operands' references to it.
      if (records.size() + count > MAX_RANGE_SIZE) raise_limitcheck();
      // One record per code, counting in every byte position from lo.
      std::uint8_t code[4];
      std::memcpy(code, string_bytes(lo), lo.size);
      for (std::uint32_t k = 0; k < count; ++k) {
        OBJ d = array_elements(dst)[k];
        if (d.objtype() == STRING) d = name_obj(std::string_view(reinterpret_cast<const char*>(string_bytes(d)), d.size));
        RECORD_T one{type == 2 ? be(code, lo.size) : be(code, lo.size) << (8 * (4 - lo.size)), 0, 0,
                     std::uint8_t(lo.size), font};
        destination(map, d, true, one);
        records.push_back(one);
        next_code(code, string_bytes(lo), string_bytes(hi), lo.size);
      }
      continue;
    }
    if (section == SECTION::bfrange || section == SECTION::bfchar) {
      destination(map, dst, count == 1, r);
    } else {
      if (dst.objtype() != xINT) raise_typecheck();
      r.value = dst.value;
      r.kind |= K_CID;
    }
    records.push_back(r);
  }
  const bool notdef = section == SECTION::notdefrange || section == SECTION::notdefchar;
  append_log(map, notdef ? E_NOTDEFLOG : E_MAPLOG, records);
  drop_entries(depth);
}

void op_endcidrange(OBJ*) { end_section(SECTION::cidrange); }
void op_endcidchar(OBJ*) { end_section(SECTION::cidchar); }
void op_endbfrange(OBJ*) { end_section(SECTION::bfrange); }
void op_endbfchar(OBJ*) { end_section(SECTION::bfchar); }
void op_endnotdefrange(OBJ*) { end_section(SECTION::notdefrange); }
void op_endnotdefchar(OBJ*) { end_section(SECTION::notdefchar); }

// ---- finishing ----

// A record's value advanced by k codes: CIDs count up, inline strings
// raise their last byte.
std::uint32_t advance(const RECORD_T& r, std::uint64_t k) {
  if (r.kind & K_CID) return r.value + std::uint32_t(k);
  if (r.kind & K_STORED) return r.value;
  const int len = (r.kind >> 4) & 7;
  return r.value + (std::uint32_t(k) << (8 * (4 - len)));
}

// Later records replace the parts of earlier ones they cover.
std::vector<RECORD_T> resolve(const std::vector<RECORD_T>& base, const std::vector<RECORD_T>& later, int type) {
  std::map<std::uint32_t, RECORD_T> live;  // by code; spans disjoint
  auto last = [&](const RECORD_T& r) { return r.code + r.count * unit(code_length(r.kind), type); };
  auto insert = [&](const RECORD_T& r) {
    const std::uint64_t a = r.code, b = last(r);
    auto it = live.upper_bound(r.code);
    if (it != live.begin()) --it;
    std::vector<RECORD_T> keep;
    while (it != live.end() && it->second.code <= b) {
      const RECORD_T o = it->second;
      const std::uint64_t oe = last(o);
      if (oe < a) {
        ++it;
        continue;
      }
      it = live.erase(it);
      const std::uint64_t u = unit(code_length(o.kind), type);
      if (o.code < a) {
        RECORD_T head = o;
        head.count = std::uint16_t((a - 1 - o.code) / u);
        keep.push_back(head);
      }
      if (oe > b) {
        const std::uint64_t k = (b - o.code) / u + 1;
        RECORD_T tail = o;
        tail.code = std::uint32_t(o.code + k * u);
        tail.value = advance(o, k);
        tail.count = std::uint16_t(o.count - k);
        keep.push_back(tail);
      }
    }
    for (const RECORD_T& k : keep) live[k.code] = k;
    live[r.code] = r;
  };
  for (const RECORD_T& r : base) insert(r);
  for (const RECORD_T& r : later) insert(r);
  std::vector<RECORD_T> out;
  out.reserve(live.size());
  for (const auto& [code, r] : live) out.push_back(r);
  return out;
}

void finish(const OBJ& cmap) {
  OBJ* map = code_map(cmap);
  if (!map) raise_rangecheck();
  if (!access_passes(*map, NEED_WRITE)) return;
  OBJ* e = array_elements(*map);
  const int type = header(map)[H_TYPE];
  for (auto [store, log] : {std::pair{E_MAP, E_MAPLOG}, std::pair{E_NOTDEF, E_NOTDEFLOG}}) {
    const OBJ merged = write_records(resolve(read_records(e[store]), read_records(e[log]), type));
    array_put(map, store, merged);
    array_put(map, log, null_obj());
  }
  put_be(header(map) + H_MAPLOG, 0, 2);
  put_be(header(map) + H_NOTDEFLOG, 0, 2);
  header(map)[H_FONT] = 0;
  if (range_count(map) == 0) {
    // No codespace: per code length the entries use, each byte from the
    // least to the greatest that the entries' codes of that length hold.
    std::map<int, std::pair<std::array<std::uint8_t, 4>, std::array<std::uint8_t, 4>>> spans;
    for (int store : {E_MAP, E_NOTDEF}) {
      for (const RECORD_T& r : read_records(e[store])) {
        const int len = code_length(r.kind);
        if (len < 1 || len > 4) continue;
        std::uint8_t first[4], last[4];
        put_be(first, type == 2 ? r.code << (8 * (4 - len)) : r.code, 4);
        put_be(last, std::uint32_t(std::uint64_t(type == 2 ? r.code << (8 * (4 - len)) : r.code) +
                                   r.count * unit(len, 0)), 4);
        auto [it, fresh] = spans.try_emplace(len);
        for (int b = 0; b < len; ++b) {
          if (fresh) it->second.first[b] = 255, it->second.second[b] = 0;
          it->second.first[b] = std::min({it->second.first[b], first[b], last[b]});
          it->second.second[b] = std::max({it->second.second[b], first[b], last[b]});
        }
        if (len > 1 && first[len - 2] != last[len - 2]) {
          // A range across a byte boundary covers all of its last byte.
          it->second.first[len - 1] = 0;
          it->second.second[len - 1] = 255;
        }
      }
    }
    // CMapType 2 codes are 4-byte values whatever their entries say.
    if (type == 2) spans = {{4, {{0, 0, 0, 0}, {255, 255, 255, 255}}}};
    OBJ h = make_string(HEADER + RANGE_BYTES * int(spans.size()));
    std::uint8_t* p = string_bytes(h);
    std::memcpy(p, header(map), HEADER);
    p[H_SHORT] = std::uint8_t(spans.empty() ? 4 : spans.begin()->first);
    p[H_LONG] = std::uint8_t(spans.empty() ? 0 : spans.rbegin()->first);
    put_be(p + H_RANGES, std::uint32_t(spans.size()), 2);
    int i = 0;
    for (const auto& [len, span] : spans) {
      std::uint8_t* q = p + HEADER + RANGE_BYTES * i++;
      std::memcpy(q, span.first.data(), std::size_t(len));
      std::memcpy(q + 4, span.second.data(), std::size_t(len));
      put_be(q + 8, std::uint32_t(len), 4);
    }
    array_put(map, E_HEADER, h);
  }
  OBJ h = e[E_HEADER];
  h.set_access(ACCESS_READONLY);
  array_put(map, E_HEADER, h);
  if (e[E_OBJECTS].objtype() == ARRAY) {
    // Cut to the objects stored.
    OBJ objects = e[E_OBJECTS];
    objects.size = std::uint16_t(std::min<std::uint32_t>(objects.size, be(header(map) + H_OBJECTS, 2)));
    objects.set_access(ACCESS_READONLY);
    array_put(map, E_OBJECTS, objects);
  }
  OBJ finished = *map;
  finished.set_access(ACCESS_READONLY);
  dict_put(cmap, key("CodeMap"), finished, NEED_WRITE);
}

// ---- CMaps read from their text ----

constexpr std::size_t MAX_TEXT_BYTES = std::size_t{16} << 20;
constexpr std::size_t MAX_TEXT_RECORDS = 262144;

const std::uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// The destination `to` advanced by k, as a number of its length.
std::string counted_up(std::string to, std::uint32_t k) {
  std::uint64_t carry = k;
  for (std::size_t i = to.size(); i-- > 0 && carry != 0;) {
    carry += std::uint8_t(to[i]);
    to[i] = char(carry & 0xFF);
    carry >>= 8;
  }
  return to;
}

// The CodeMap of the entries read from a CMap's text, into the empty
// dictionary cmap (which the caller keeps reachable). The codespace is kept
// when it holds every code length the entries use; otherwise the lengths
// come from the entries. Broken entries are left out.
void build_text_cmap(const OBJ& cmap, const TEXT_CMAP& text) {
  std::set<std::size_t> used, spanned;
  for (const TEXT_CMAP::ENTRY& e : text.entries) used.insert(e.lo.size());
  std::vector<CODESPACE_RANGE> ranges;
  for (const TEXT_CMAP::RANGE& r : text.codespace) {
    CODESPACE_RANGE c{};
    c.length = int(r.lo.size());
    std::memcpy(c.lo, r.lo.data(), r.lo.size());
    std::memcpy(c.hi, r.hi.data(), r.hi.size());
    if (!std::equal(c.lo, c.lo + c.length, c.hi, std::less_equal<>())) continue;
    ranges.push_back(c);
    spanned.insert(r.lo.size());
  }
  OBJ* map = new_code_map(cmap);
  if (!ranges.empty() && std::includes(spanned.begin(), spanned.end(), used.begin(), used.end())) {
    add_codespace(cmap, std::move(ranges));
    map = code_map(cmap);
  }
  std::vector<RECORD_T> records;
  for (const TEXT_CMAP::ENTRY& e : text.entries) {
    const int length = int(e.lo.size());
    const std::uint8_t *lo = bytes_of(e.lo), *hi = bytes_of(e.hi);
    const std::uint32_t count = range_size(lo, hi, length);
    if (count == 0) continue;
    const std::uint32_t first = be(lo, length) << (8 * (4 - length));
    if (e.to.size() == 1 && e.to[0].size() <= 4) {
      RECORD_T r{first, 0, std::uint16_t(count - 1), std::uint8_t(length), 0};
      inline_destination(bytes_of(e.to[0]), int(e.to[0].size()), r);
      records.push_back(r);
      continue;
    }
    // One record a code: an array's destinations in turn, or a long one
    // counting up.
    std::uint8_t code[4];
    std::memcpy(code, lo, std::size_t(length));
    const std::uint32_t n = e.to.size() > 1 ? std::min<std::uint32_t>(count, std::uint32_t(e.to.size())) : count;
    for (std::uint32_t k = 0; k < n && records.size() < MAX_TEXT_RECORDS; ++k) {
      const std::string to = e.to.size() > 1 ? e.to[k] : counted_up(e.to[0], k);
      RECORD_T one{be(code, length) << (8 * (4 - length)), 0, 0, std::uint8_t(length), 0};
      if (to.size() <= 4) {
        inline_destination(bytes_of(to), int(to.size()), one);
      } else {
        if (be(header(map) + H_OBJECTS, 2) >= 65535) break;
        OBJ stored = make_string_from_bytes(to.data(), to.size());
        stored.set_access(ACCESS_READONLY);
        one.value = append_element(map, E_OBJECTS, H_OBJECTS, stored);
        one.kind |= K_STORED;
      }
      records.push_back(one);
      next_code(code, lo, hi, length);
    }
    if (records.size() >= MAX_TEXT_RECORDS) break;
  }
  append_log(map, E_MAPLOG, records);
  finish(cmap);
}

// data pdfsupport_tounicode -> cmap : the CMap of the codespace, bfchar and
// bfrange sections of a ToUnicode CMap's text (a string or an array of
// strings), read without running it.
void op_pdfsupport_tounicode(OBJ*) {
  check_stack_count(1);
  std::string text;
  {
    MULTI_STRING_READER data(*opnd(1));
    text.resize(std::size_t(std::min<std::uint64_t>(data.size(), MAX_TEXT_BYTES)));
    text.resize(data.read(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  }
  const TEXT_CMAP parsed = read_text_cmap(text);
  OBJ cmap;
  dict_create(&cmap, 4, current_alloc_vm_byte());
  *opnd(1) = cmap;  // reachable while it is built
  build_text_cmap(cmap, parsed);
}

void op_begincmap(OBJ*) {
  const OBJ d = *current_dict();
  if (d.objtype() != DICT || dict_header(d)->count != 0) raise_rangecheck();
}

void op_endcmap(OBJ*) { finish(writable_current_dict()); }

// dict -> : copies the finished CodeMap of the CMap into the current
// dictionary, which has none yet.
void op_usecmap(OBJ*) {
  check_stack_count(1);
  const OBJ base = *check_operand_type(1, DICT);
  const OBJ cmap = writable_current_dict();
  if (code_map(cmap)) raise_rangecheck();
  OBJ* from = code_map(base);
  if (!from || access_passes(*from, NEED_WRITE)) raise_rangecheck();  // not finished
  OBJ copy = make_array(E_COUNT, current_alloc_vm_byte());
  for (int i = 0; i < E_COUNT; ++i) array_put(&copy, i, array_elements(*from)[i]);
  OBJ h = make_string_from_bytes(header(from), array_elements(*from)[E_HEADER].size);
  array_put(&copy, E_HEADER, h);
  // The stored objects are copied so that new ones can follow them.
  const OBJ objects = array_elements(*from)[E_OBJECTS];
  if (objects.objtype() == ARRAY && objects.size > 0) {
    OBJ o = make_array(objects.size, current_alloc_vm_byte());
    for (int i = 0; i < objects.size; ++i) array_put(&o, i, array_elements(objects)[i]);
    array_put(&copy, E_OBJECTS, o);
  } else {
    array_put(&copy, E_OBJECTS, null_obj());
  }
  dict_put(cmap, key("CodeMap"), copy, NEED_WRITE);
  op_pop(1);
}

void op_usefont(OBJ*) {
  check_stack_count(1);
  if (opnd(1)->objtype() != xINT) raise_typecheck();
  const std::int32_t n = opnd(1)->ivalue();
  if (n < 0 || n > 255) raise_rangecheck();
  OBJ* map = map_for_entries(*current_dict());
  header(map)[H_FONT] = std::uint8_t(n);
  op_pop(1);
}

// ---- decoding ----

int decode_length(const std::uint8_t* h, const std::uint8_t* s, std::size_t length) {
  const int ranges = int(be(h + H_RANGES, 2));
  const int shortest = h[H_SHORT], longest = h[H_LONG];
  if (ranges == 0) return 1;
  auto range = [&](int i) { return h + HEADER + RANGE_BYTES * i; };
  auto len_of = [&](int i) { return int(be(range(i) + 8, 4)); };
  if (shortest == longest) return shortest;
  int best = -1, best_prefix = -1;
  for (int want = shortest; want <= longest; ++want) {
    for (int i = 0; i < ranges; ++i) {
      const int len = len_of(i);
      if (len != want) continue;
      int prefix = 0;
      while (prefix < len) {
        const std::uint8_t c = std::size_t(prefix) < length ? s[prefix] : 0;
        if (c < range(i)[prefix] || c > range(i)[4 + prefix]) break;
        ++prefix;
      }
      if (prefix == len) return len;
      if (prefix > best_prefix || (prefix == best_prefix && len < best)) {
        best_prefix = prefix;
        best = len;
      }
    }
  }
  return best > 0 ? best : shortest;
}

// The record covering value in the store, or null.
bool find(const OBJ& store, std::uint32_t value, int type, RECORD_T* out) {
  if (store.objtype() != ARRAY || store.size == 0) return false;
  const OBJ* s = array_elements(store);
  // The last string whose first record starts at or below the value.
  int lo = 0, hi = store.size - 1, at = -1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (s[mid].size >= RECORD && be(string_bytes(s[mid]), 4) <= value) {
      at = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  if (at < 0) return false;
  const std::uint8_t* p = string_bytes(s[at]);
  int a = 0, b = s[at].size / RECORD - 1, found = -1;
  while (a <= b) {
    const int mid = (a + b) / 2;
    if (be(p + mid * RECORD, 4) <= value) {
      found = mid;
      a = mid + 1;
    } else {
      b = mid - 1;
    }
  }
  if (found < 0) return false;
  const RECORD_T r = read_record(p + found * RECORD);
  const std::uint64_t u = unit(code_length(r.kind), type);
  if (value > r.code + r.count * u) return false;
  *out = r;
  return true;
}

void op_mapchar(OBJ*) {
  check_stack_count(2);
  const OBJ cmap = *check_operand_type(2, DICT);
  OBJ s = *check_operand_type(1, STRING);
  if (!access_passes(s, NEED_READ)) raise_invalidaccess();
  std::size_t used = 0;
  const CMAP_VALUE v = cmap_decode(cmap, string_bytes(s), s.size, &used);
  OBJ rest = s;
  rest.size = std::uint16_t(s.size - used);
  rest.value = s.value + std::uint32_t(used);
  OBJ result;
  switch (v.kind) {
    case CMAP_VALUE::KIND::cid: result = int_obj(v.cid); break;
    case CMAP_VALUE::KIND::string: result = make_string_from_bytes(v.bytes.data(), v.bytes.size()); break;
    case CMAP_VALUE::KIND::object: result = v.object; break;
  }
  check_room(1);
  *opnd(1) = rest;
  ps_push(result);
}

const OPENTRY cmap_ops[] = {
    {"begincmap", op_begincmap},
    {"endcmap", op_endcmap},
    {"usecmap", op_usecmap},
    {"begincodespacerange", op_begincodespacerange},
    {"endcodespacerange", op_endcodespacerange},
    {"begincidrange", op_begincidrange},
    {"endcidrange", op_endcidrange},
    {"begincidchar", op_begincidchar},
    {"endcidchar", op_endcidchar},
    {"beginbfrange", op_beginbfrange},
    {"endbfrange", op_endbfrange},
    {"beginbfchar", op_beginbfchar},
    {"endbfchar", op_endbfchar},
    {"beginnotdefrange", op_beginnotdefrange},
    {"endnotdefrange", op_endnotdefrange},
    {"beginnotdefchar", op_beginnotdefchar},
    {"endnotdefchar", op_endnotdefchar},
    {"usefont", op_usefont},
    {"mapchar", op_mapchar},
    {"pdfsupport_tounicode", op_pdfsupport_tounicode},
};

}  // namespace

CMAP_VALUE cmap_decode(const OBJ& cmap, const std::uint8_t* bytes, std::size_t length, std::size_t* used) {
  OBJ* map = code_map(cmap);
  if (!map || access_passes(*map, NEED_WRITE)) raise_rangecheck();
  const std::uint8_t* h = header(map);
  const int type = h[H_TYPE];
  std::size_t n = std::size_t(decode_length(h, bytes, length));
  n = std::min(n, length);
  *used = n;
  CMAP_VALUE out;
  if (n == 0) return out;
  std::uint32_t value = be(bytes, int(n));
  if (type != 2) value <<= 8 * (4 - n);
  const OBJ* e = array_elements(*map);
  RECORD_T r;
  if (find(e[E_MAP], value, type, &r)) {
    const std::uint64_t k = (value - r.code) / unit(code_length(r.kind), type);
    out.font = r.font;
    if (r.kind & K_CID) {
      out.cid = std::int32_t(r.value + std::uint32_t(k));
    } else if (r.kind & K_STORED) {
      const OBJ objects = e[E_OBJECTS];
      if (objects.objtype() != ARRAY || r.value >= objects.size) raise_rangecheck();
      out.kind = CMAP_VALUE::KIND::object;
      out.object = array_elements(objects)[r.value];
    } else {
      const int len = (r.kind >> 4) & 7;
      out.kind = CMAP_VALUE::KIND::string;
      // The destination counts up as a number of its length, carrying
      // into the bytes before the last.
      std::uint8_t b[4];
      put_be(b, (r.value >> (8 * (4 - len))) + std::uint32_t(k), len);
      out.bytes.assign(reinterpret_cast<const char*>(b), std::size_t(len));
    }
    return out;
  }
  if (find(e[E_NOTDEF], value, type, &r)) {
    out.cid = std::int32_t(r.value + std::uint32_t((value - r.code) / unit(code_length(r.kind), type)));
    out.font = r.font;
  }
  return out;
}

void register_cmap() { register_operators(OPDICT::pdfsupport, cmap_ops); }

}  // namespace q5
