/*
 * Finds a filter by name in one table, lets its builder read the parameters and operands through
 * FILTER_ARGS, and replaces the operands with a literal file for the new stream. Table names that
 * are system names are matched by index, the rest by text. FILTER_ARGS keeps every non-simple
 * operand it takes rooted until the operator returns, and records the chain depth the new filter
 * should get. stack_decode_filters runs the same operator once per name to stack a chain. It turns
 * close_sources_mode on from the second filter onward and restores the previous mode on exit, even
 * when an error unwinds. A reset hook clears the mode.
 */
#include "q5/core/filters/FilterOp.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "q5/core/files/FileObjects.h"
#include "q5/core/filters/AsciiFilters.h"
#include "q5/core/filters/CcittFax.h"
#include "q5/core/filters/DctDecode.h"
#include "q5/core/filters/Eexec.h"
#include "q5/core/filters/Flate.h"
#include "q5/core/filters/JpxDecode.h"
#include "q5/core/filters/Lzw.h"
#include "q5/core/filters/RunLength.h"
#include "q5/core/filters/SubFileDecode.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Checks.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

bool close_sources_mode = false;

namespace {

// Every filter the filter operator knows, by name. Codecs add their entries
// here (their builders live in their own files).
const FILTER_KIND filter_kinds[] = {
    {"ASCII85Decode", FILTER_DICT::optional, build_ascii85_decode},
    {"ASCII85Encode", FILTER_DICT::optional, build_ascii85_encode},
    {"ASCIIHexDecode", FILTER_DICT::optional, build_asciihex_decode},
    {"ASCIIHexEncode", FILTER_DICT::optional, build_asciihex_encode},
    {"CCITTFaxDecode", FILTER_DICT::required, build_ccitt_decode},
    {"CCITTFaxEncode", FILTER_DICT::required, build_ccitt_encode},
    {"DCTDecode", FILTER_DICT::optional, build_dct_decode},
    {"DCTEncode", FILTER_DICT::required, build_dct_encode},
    {"LZWDecode", FILTER_DICT::optional, build_lzw_decode},
    {"LZWEncode", FILTER_DICT::optional, build_lzw_encode},
    {"FlateDecode", FILTER_DICT::optional, build_flate_decode},
    {"FlateEncode", FILTER_DICT::optional, build_flate_encode},
    {"JPXDecode", FILTER_DICT::optional, build_jpx_decode},
    {"NullEncode", FILTER_DICT::optional, build_null_encode},
    {"RunLengthDecode", FILTER_DICT::optional, build_runlength_decode},
    {"RunLengthEncode", FILTER_DICT::none, build_runlength_encode},
    {"SubFileDecode", FILTER_DICT::optional, build_subfile_decode},
    {"PFBDecode", FILTER_DICT::optional, build_pfb_decode},
    {"ReusableStreamDecode", FILTER_DICT::optional, build_reusable_stream},
};
constexpr std::size_t FILTER_KIND_COUNT = sizeof filter_kinds / sizeof filter_kinds[0];

// The system-name index of each entry's name (-1 when the name is not a
// system name: then its text is compared).
const std::array<int, FILTER_KIND_COUNT>& kind_name_indexes() {
  // Built on the first call and kept, so each lookup compares only precomputed indexes.
  static const std::array<int, FILTER_KIND_COUNT> indexes = [] {
    std::array<int, FILTER_KIND_COUNT> a{};
    for (std::size_t i = 0; i < FILTER_KIND_COUNT; ++i) a[i] = system_name_index(filter_kinds[i].name);
    return a;
  }();
  return indexes;
}

const FILTER_KIND* find_filter_kind(const OBJ& name) {
  const NAMEREC* rec = name_record(name);
  const auto& indexes = kind_name_indexes();
  for (std::size_t i = 0; i < FILTER_KIND_COUNT; ++i) {
    // A system name matches by its record index alone; any other name matches by comparing its
    // text.
    if (indexes[i] >= 0 ? rec->index == indexes[i] : rec->view() == filter_kinds[i].name) return &filter_kinds[i];
  }
  return nullptr;
}

void filters_reset() { close_sources_mode = false; }

const OPENTRY filter_ops[] = {
    {"filter", op_filter},
    {"eexec", op_eexec},
};

}  // namespace

std::vector<std::string_view> filter_kind_names() {
  std::vector<std::string_view> names;
  for (const FILTER_KIND& k : filter_kinds) names.push_back(k.name);
  return names;
}

// ---- FILTER_ARGS ----

void FILTER_ARGS::hold(const OBJ& o) {
  // Simple objects hold no VM reference and need no rooting; more than six held objects fails the
  // check.
  if (is_simple(o)) return;
  Q5_CHECK(held_count_ < static_cast<int>(sizeof held_ / sizeof held_[0]));
  held_[held_count_++].obj = o;
}

void FILTER_ARGS::hold_stream(FILTER* s) {
  // Streams in the static arena live for the whole run and are not held; any other stream is
  // wrapped in a literal file object so the collector reaches it.
  if (!in_static_arena(s)) hold(make_obj(LITERAL_FILE_TYPE, vm_ref(s), 0, current_alloc_vm_byte()));
}

bool FILTER_ARGS::take_params() {
  // An operand below the stack bottom is not an error here: there is just no dictionary, and depth
  // stays put.
  if (op_count() < depth) return false;
  OBJ* o = opnd(depth);
  load_if_pdfref(o);
  if (o->objtype() != DICT) return false;
  check_object_access(o, NEED_READ);
  params_ = *o;
  hold(params_);
  ++depth;
  return true;
}

OBJ* FILTER_ARGS::take_operand() {
  check_stack_count(depth);
  OBJ* o = opnd(depth++);
  load_if_pdfref(o);
  hold(*o);
  return o;
}

OBJ* FILTER_ARGS::param(const char* key) const {
  if (!has_params()) return nullptr;
  return dict_get_noted(params_, name_obj(key));
}

std::int32_t FILTER_ARGS::int_param(const char* key, std::int32_t dflt) const {
  if (!has_params()) return dflt;
  return dict_get_int_opt(params_, name_obj(key), dflt);
}

bool FILTER_ARGS::bool_param(const char* key, bool dflt) const {
  if (!has_params()) return dflt;
  return dict_get_bool_opt(params_, name_obj(key), dflt);
}

int FILTER_ARGS::data_operand_type() {
  check_data_source(depth);
  return opnd(depth)->objtype();
}

FILTER* FILTER_ARGS::take_source(bool* close_source) {
  int type = data_operand_type();
  // For example, a file source without CloseSource and with the mode off gives false, while a
  // string or procedure source always gives true.
  if (type == PSFILE)
    *close_source = bool_param("CloseSource", false) || close_sources_mode;
  else
    *close_source = true;
  return take_stream(make_source);
}

FILTER* FILTER_ARGS::take_target(bool* close_target) {
  int type = data_operand_type();
  *close_target = type == PSFILE ? bool_param("CloseTarget", false) : true;
  return take_stream(make_target);
}

FILTER* FILTER_ARGS::take_stream(FILTER* (*make)(const OBJ&)) {
  // The operand is held before make runs, and the stream it yields is held after, so both stay
  // rooted for the rest of the build.
  hold(*opnd(depth));
  FILTER* s = make(*opnd(depth++));
  hold_stream(s);
  // depth_over gives one more than the source's or target's depth and raises limitcheck past
  // MAX_FILTER_CHAIN.
  chain_depth = depth_over(s);
  taken = s;
  return s;
}

// ---- The operator ----

bool filter_known(const OBJ& name) { return find_filter_kind(name) != nullptr; }

void filter_operator() {
  check_stack_count(2);
  OBJ* name = opnd(1);
  load_if_pdfref(name);
  if (name->objtype() != LITNAME) raise_typecheck();
  const FILTER_KIND* kind = find_filter_kind(*name);
  if (!kind) raise_undefined();
  // Operand 1 is the name, so the first operand to take is at depth 2.
  FILTER_ARGS args(2);
  if (kind->dict != FILTER_DICT::none) {
    bool got = args.take_params();
    if (!got && kind->dict == FILTER_DICT::required) raise_typecheck();
  }
  FILTER* stream = kind->build(args);
  // A builder that returns the taken stream unchanged adds no filter, and that stream keeps its
  // own depth; any new stream gets the depth recorded when the source or target was taken.
  if (stream != args.taken) stream->chain_depth = args.chain_depth;
  // depth is the next operand untaken, so depth - 1 operands are used. For example, string
  // /ASCIIHexDecode filter ends at depth 3 and pops 2, leaving room for the file.
  op_pop(args.depth - 1);
  push_file_object(stream);
}

void op_filter(OBJ*) { filter_operator(); }

void push_decode_parms(const OBJ* decode_parms, int i) {
  if (!decode_parms) return;
  OBJ v = *decode_parms;
  load_if_pdfref(&v);
  if (v.objtype() == NULLTYPE) return;
  if (v.objtype() == DICT) {
    if (i > 0) raise_typecheck();
    ps_push(v);
    return;
  }
  if (!is_array_object(&v)) raise_typecheck();
  if (i < 0 || i >= v.size) raise_rangecheck();
  OBJ e = array_elements(v)[i];
  load_if_pdfref(&e);
  if (e.objtype() == NULLTYPE) return;
  if (e.objtype() != DICT) raise_typecheck();
  ps_push(e);
}

void stack_decode_filters(const OBJ& filters, const OBJ* decode_parms, bool close_first) {
  OBJ list = filters;
  load_if_pdfref(&list);
  int n = 1;
  // A single name is read as a list of one element, the name object itself.
  const OBJ* names = &list;
  if (is_array_object(&list)) {
    n = list.size;
    names = array_elements(list);
  } else if (list.objtype() != LITNAME) {
    raise_typecheck();
  }
  if (decode_parms) {
    OBJ dp = *decode_parms;
    load_if_pdfref(&dp);
    // DecodeParms is checked before any filter is built, so a bad value fails with nothing stacked
    // yet.
    if (dp.objtype() != NULLTYPE && dp.objtype() != DICT && !is_array_object(&dp)) raise_typecheck();
  }
  struct RESTORE_MODE {
    bool mode;
    ~RESTORE_MODE() { close_sources_mode = mode; }
  } restore{close_sources_mode};
  close_sources_mode = close_first;
  for (int i = 0; i < n; ++i) {
    OBJ name = names[i];
    load_if_pdfref(&name);
    if (name.objtype() != LITNAME) raise_typecheck();
    push_decode_parms(decode_parms, i);
    ps_push(name);
    filter_operator();
    // From the second filter on, each source is the filter just built, so closing the top releases
    // the whole chain.
    close_sources_mode = true;
  }
}

void register_filter_operators() { register_operators(OPDICT::system, filter_ops); }

void register_filters() { register_reset_hook(filters_reset, 1000); }

}  // namespace q5
