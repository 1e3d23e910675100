/*
 * Implements the parameter operators, user objects, the "<<" and ">>" operators, device parameters
 * and the printer job-control operators, and registers them into systemdict, statusdict and
 * internaldict. User parameters live in the user_params record, which the save machinery copies as
 * bytes. JobName is kept in a separate string, with one copy per save level that the restore
 * callback puts back. Reading the parameters first refreshes the record from the operand stack and
 * collector settings. Setting them checks every value into a copy before handing them on through
 * apply_user_params. System and device parameters are fixed or ignored, and the password operators
 * compare against the JobPassword setting.
 */
#include "q5/core/language/Params.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "q5/core/files/AccessPolicy.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Host.h"
#include "q5/core/host/IniFile.h"
#include "q5/core/host/Settings.h"
#include "q5/core/language/Control.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Scanner.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Save.h"
#include "q5/core/vm/SaveStore.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

USERPARAMS user_params;

namespace {

// The current JobName, outside USERPARAMS so that text of any length fits; currentuserparams reads
// it and only set_job_name changes it.
std::string job_name;
// The job name each save level began with, kept at its first change within
// the level and put back when a restore undoes the level.
std::optional<std::string> job_name_of_level[MAX_SAVE_LEVEL + 1];

// Records the old name only at the first change within a save level, so a restore brings back the
// name the level began with. At level 0 nothing is recorded, so a change there is never undone.
// Example: at level 2, setting A and then B keeps the name from before A.
void set_job_name(std::string name) {
  int level = save_level();
  if (level > 0 && !job_name_of_level[level]) job_name_of_level[level] = job_name;
  job_name = std::move(name);
}

// Registered as the restore callback. A level out of range, or one with no recorded change, leaves
// the name as it is; otherwise the record is cleared so a later save at that level starts afresh.
void restore_job_name(int level) {
  if (level < 0 || level > MAX_SAVE_LEVEL || !job_name_of_level[level]) return;
  job_name = std::move(*job_name_of_level[level]);
  job_name_of_level[level].reset();
}

// ---- Building parameter dictionaries ----

struct PARAM_DICT {
  OBJ dict;
  // The dictionary is made in the current allocation VM, so a caller that needs local VM sets the
  // mode first, as currentuserparams does with LOCAL_ALLOCATION.
  explicit PARAM_DICT(int capacity) { dict_create(&dict, capacity, current_alloc_vm_byte()); }
  void put(const char* key, const OBJ& value) { dict_put(dict, name_obj(key), value, NEED_WRITE); }
  void put_int(const char* key, std::int32_t v) { put(key, int_obj(v)); }
  void put_bool(const char* key, bool v) { put(key, bool_obj(v)); }
  void put_string(const char* key, std::string_view s) { put(key, make_string_from_bytes(s.data(), s.size())); }
};

struct SYSTEM_INT {
  const char* key;
  std::int32_t value;
};
// The fixed integer values currentsystemparams reports; setsystemparams changes none of them.
constexpr SYSTEM_INT kSystemInts[] = {
    {"BuildTime", 0},          {"CurDisplayList", 0},      {"CurFontCache", 68866},     {"CurFormCache", 0},
    {"CurOutlineCache", 0},    {"CurPatternCache", 0},     {"CurScreenStorage", 18994}, {"CurSourceList", 0},
    {"CurUPathCache", 0},      {"FatalErrorAddress", 0},   {"JobTimeout", 0},           {"MaxDisplayList", 262144},
    {"MaxFontCache", 204800},  {"MaxFormCache", 20480},    {"MaxImageBuffer", 65536},   {"MaxOutlineCache", 65536},
    {"MaxPatternCache", 32768}, {"MaxScreenStorage", 1048576}, {"MaxSourceList", 262144}, {"MaxUPathCache", 65536},
    {"PageCount", 0},          {"RamSize", 0},             {"Revision", 0},             {"StartupMode", 1},
    {"WaitTimeout", 300},
};
struct SYSTEM_TEXT {
  const char* key;
  const char* value;
};
constexpr SYSTEM_TEXT kSystemTexts[] = {
    {"CurInputDevice", "%Q5%"},
    {"CurOutputDevice", "%Q5%"},
    {"FontResourceDir", "%genericresource%Font/"},
    {"GenericResourceDir", "%genericresource%"},
    {"GenericResourcePathSep", "/"},
    {"PrinterName", "Q5"},
    {"RealFormat", "IEEE"},
};
// Keys that currentsystemparams reports with the value false.
constexpr const char* kSystemFalse[] = {"ByteOrder", "DoStartPage", "FactoryDefaults"};

// ---- User parameters ----

enum class KIND { integer, boolean, text };
// One user parameter: the member pointer matching its kind is set and the other stays null;
// JobName, the text kind, has neither and is read from job_name instead.
struct USER_FIELD {
  const char* key;
  KIND kind;
  std::int32_t USERPARAMS::*integer = nullptr;
  bool USERPARAMS::*boolean = nullptr;
};
// The keys currentuserparams reports and setuserparams accepts; setuserparams ignores any key not
// listed here.
const USER_FIELD kUserFields[] = {
    {"AccurateScreens", KIND::boolean, nullptr, &USERPARAMS::AccurateScreens},
    {"JobName", KIND::text},
    {"JobTimeout", KIND::integer, &USERPARAMS::JobTimeout},
    {"MaxDictStack", KIND::integer, &USERPARAMS::MaxDictStack},
    {"MaxExecStack", KIND::integer, &USERPARAMS::MaxExecStack},
    {"MaxFontItem", KIND::integer, &USERPARAMS::MaxFontItem},
    {"MaxFormItem", KIND::integer, &USERPARAMS::MaxFormItem},
    {"MaxLocalVM", KIND::integer, &USERPARAMS::MaxLocalVM},
    {"MaxOpStack", KIND::integer, &USERPARAMS::MaxOpStack},
    {"MaxPatternItem", KIND::integer, &USERPARAMS::MaxPatternItem},
    {"MaxScreenItem", KIND::integer, &USERPARAMS::MaxScreenItem},
    {"MaxUPathItem", KIND::integer, &USERPARAMS::MaxUPathItem},
    {"MinFontCompress", KIND::integer, &USERPARAMS::MinFontCompress},
    {"VMReclaim", KIND::integer, &USERPARAMS::VMReclaim},
    {"VMThreshold", KIND::integer, &USERPARAMS::VMThreshold},
    {"WaitTimeout", KIND::integer, &USERPARAMS::WaitTimeout},
    {"IdiomRecognition", KIND::boolean, nullptr, &USERPARAMS::IdiomRecognition},
};

// The values that others keep and may change themselves (stackoverflow
// raises the operand stack limit) are read back from them.
void refresh_from_owners() {
  user_params.MaxOpStack = opstack.max;
  user_params.VMThreshold = vm_modes.vm_threshold_param;
  user_params.VMReclaim = vm_modes.vmreclaim_mode;
}

// Local allocation for the duration of a scope.
class LOCAL_ALLOCATION {
public:
  // Remembers the current mode and switches to local; the destructor puts the remembered mode back
  // through update_vm_modes when the scope is left.
  LOCAL_ALLOCATION() : was_(vm_modes.global_mode) { set(false); }
  ~LOCAL_ALLOCATION() { set(was_); }

private:
  static void set(bool global) {
    vm_modes.global_mode = global;
    update_vm_modes();
  }
  bool was_;
};

// Checks that the operand at that depth is a dictionary and readable, and returns it without
// popping.
OBJ* readable_dict_operand(int depth) {
  OBJ* d = check_operand_type(depth, DICT);
  check_object_access(d, NEED_READ);
  return d;
}

// ---- User objects ----

const OBJ& user_objects_key() {
  static OBJ key = null_obj();
  key = name_obj("UserObjects");
  return key;
}

// UserObjects, or null when userdict has none; typecheck when it is not an
// array.
OBJ* user_objects() {
  OBJ* a = dict_get(roots.userdict, user_objects_key());
  // A missing UserObjects entry is not an error here: each caller decides, and defineuserobject
  // creates the array.
  if (a && a->objtype() != ARRAY) raise_typecheck();
  return a;
}

std::int32_t user_object_index(int depth) {
  std::int32_t index = get_int(check_operand_type(depth, xINT));
  // Only indices 0 to 65535 are accepted, so a UserObjects array grown by defineuserobject never
  // exceeds 65536 elements.
  if (index < 0 || index > 65535) raise_rangecheck();
  return index;
}

// ---- The settings file ----

// Keys a program may not read back: they would hand it what they guard.
bool secret_setting(std::string_view key) { return key == "JobPassword"; }

// ---- exitserver ----

// The lowest file entry of the execution stack above the innermost bottom
// marker (entries below it belong to C code that is still running), or 0.
int lowest_job_file_entry() {
  // Searched from the top, so the innermost bottom marker wins; with none, bottom stays 0 and the
  // file search starts at the first entry.
  int bottom = 0;
  for (int i = exec_count(); i >= 1; --i) {
    const OBJ* e = exec_entry(i);
    if (e->objtype() == OPERATOR && e->value == internal_ops.exec_bottom.value) {
      bottom = i;
      break;
    }
  }
  // Searching upward returns the file entry closest to the marker, below any other file entries
  // above it.
  for (int i = bottom + 1; i <= exec_count(); ++i)
    if (exec_entry(i)->objtype() == PSFILE) return i;
  return 0;
}

}  // namespace

void apply_user_params() {
  // The operand stack limit is clamped to OP_STACK_CEILING; the collector values are copied as
  // given, and update_vm_threshold then acts on them.
  opstack.max = std::min(user_params.MaxOpStack, OP_STACK_CEILING);
  vm_modes.vm_threshold_param = user_params.VMThreshold;
  vm_modes.vmreclaim_mode = user_params.VMReclaim;
  update_vm_threshold();
}

bool password_matches(const OBJ& password) {
  // Only an integer operand can match, so a string password, which startjob allows, is never
  // accepted here.
  std::int32_t job_password = program_settings.JobPassword;
  return password.objtype() == xINT && job_password >= 0 && password.ivalue() == job_password;
}

void params_reset() {
  // Also drops every per-level job name record, so a later restore has nothing to put back.
  user_params = USERPARAMS{};
  job_name.clear();
  for (auto& kept : job_name_of_level) kept.reset();
  apply_user_params();
  // The reset leaves allocation local, and update_vm_modes makes the change take effect.
  vm_modes.global_mode = false;
  update_vm_modes();
  object_format = 0;
}

void op_currentsystemparams(OBJ*) {
  check_room(1);
  // The capacity is the exact entry count: 25 integers, 7 texts and 3 booleans, 35 in all.
  PARAM_DICT d(std::size(kSystemInts) + std::size(kSystemTexts) + std::size(kSystemFalse));
  for (const SYSTEM_INT& e : kSystemInts) d.put_int(e.key, e.value);
  for (const SYSTEM_TEXT& e : kSystemTexts) d.put_string(e.key, e.value);
  for (const char* key : kSystemFalse) d.put_bool(key, false);
  ps_push(d.dict);
}

void op_setsystemparams(OBJ*) {
  // Only checks that the operand is a readable dictionary; its contents are ignored and the system
  // parameters stay fixed.
  readable_dict_operand(1);
  op_pop(1);
}

void op_currentuserparams(OBJ*) {
  check_room(1);
  // Without this the dictionary could report a stale operand stack limit or collector setting.
  refresh_from_owners();
  // The dictionary is made in local VM whatever the allocation mode; the mode comes back when this
  // scope ends.
  LOCAL_ALLOCATION local;
  PARAM_DICT d(static_cast<int>(std::size(kUserFields)));
  for (const USER_FIELD& f : kUserFields) {
    if (f.kind == KIND::integer)
      d.put_int(f.key, user_params.*f.integer);
    else if (f.kind == KIND::boolean)
      d.put_bool(f.key, user_params.*f.boolean);
    else
      d.put_string(f.key, job_name);
  }
  ps_push(d.dict);
}

void op_setuserparams(OBJ*) {
  // The dictionary is copied out, so the operand stays on the stack until everything is accepted
  // and is popped only at the end.
  OBJ d = *readable_dict_operand(1);
  refresh_from_owners();
  // Changes go into a copy, so a typecheck on any key leaves user_params and the job name
  // untouched.
  USERPARAMS next = user_params;
  std::optional<std::string> next_job_name;
  // Every value is checked before any is taken.
  for (const USER_FIELD& f : kUserFields) {
    // Absent keys keep the values from the refreshed record.
    OBJ* v = dict_get_noted(d, name_obj(f.key));
    if (!v) continue;
    // The operand type the field's kind requires: an integer, a boolean, or a string for JobName.
    int want = f.kind == KIND::integer ? xINT : f.kind == KIND::boolean ? xBOOL : STRING;
    load_if_pdfref(v);
    if (v->objtype() != want) error_typecheck();
    if (f.kind == KIND::integer)
      next.*f.integer = v->ivalue();
    else if (f.kind == KIND::boolean)
      next.*f.boolean = v->value != 0;
    else
      next_job_name.emplace(reinterpret_cast<const char*>(string_bytes(*v)), v->size);
  }
  clear_noted_key();
  user_params = next;
  // Set through set_job_name so that the current save level records the name it began with.
  if (next_job_name) set_job_name(std::move(*next_job_name));
  apply_user_params();
  op_pop(1);
}

// index value -> ; stores value at index in userdict's UserObjects array, creating or growing the
// array as needed.
void op_defineuserobject(OBJ*) {
  check_stack_count(2);
  std::int32_t index = user_object_index(2);
  OBJ value = *opnd(1);
  OBJ* current = user_objects();
  if (!current || index >= current->size) {
    std::int32_t old = current ? current->size : 0;
    // Growth is 10 slots when there is no array, doubling below 32768 and unchanged from there,
    // then at least index + 1. Example: 10 slots and index 25 give 20, raised to 26; 40000 slots
    // and index 40000 give 40001.
    std::int32_t length = old == 0 ? 10 : old >= 32768 ? old : 2 * old;
    if (index + 1 > length) length = index + 1;
    // The new array is made in local VM whatever the allocation mode, and the old elements are
    // copied in before it replaces the entry in userdict.
    OBJ grown = make_array(length, vm_modes.local_byte);
    if (current) std::memcpy(array_elements(grown), array_elements(*current), old * sizeof(OBJ));
    dict_put(roots.userdict, user_objects_key(), grown, NEED_WRITE);
    // Looked up again so that current points at the array now held in userdict rather than at the
    // local grown object.
    current = user_objects();
  }
  save_store(array_elements(*current) + index, value);
  op_pop(2);
}

void op_execuserobject(OBJ*) {
  check_stack_count(1);
  std::int32_t index = get_int(check_operand_type(1, xINT));
  OBJ* objects = user_objects();
  // Unlike defineuserobject, a missing UserObjects array here is an undefined error, and an index
  // past its end is a rangecheck.
  if (!objects) raise_undefined();
  if (index < 0 || index >= objects->size) raise_rangecheck();
  *opnd(1) = array_elements(*objects)[index];
  // The stored object takes the index's place on the operand stack, and op_exec, the exec
  // operator, runs it from there.
  op_exec(nullptr);
}

void op_undefineuserobject(OBJ*) {
  check_stack_count(1);
  std::int32_t index = user_object_index(1);
  OBJ* objects = user_objects();
  // Undefining an index beyond the array, or with no array, does nothing; otherwise the slot
  // becomes null and the array keeps its length.
  if (objects && index < objects->size) save_store(array_elements(*objects) + index, null_obj());
  op_pop(1);
}

// "<<" pushes a plain mark, so ">>" counts back to it like any other mark.
void op_dict_mark(OBJ*) { push_simple(MARK, 0); }

void op_dict_from_mark(OBJ*) {
  std::int32_t n = count_to_mark();
  // An odd count means a key without a value: << /a 1 /b >> gives a rangecheck.
  if (n % 2) raise_rangecheck();
  OBJ d;
  dict_create(&d, n / 2, current_alloc_vm_byte());
  // From the top down, so that of two pairs with one key the one nearest
  // the mark is put last and wins.
  for (std::int32_t i = 1; i < n; i += 2) dict_put(d, *opnd(i + 1), *opnd(i), NEED_WRITE);
  op_pop(n + 1);
  ps_push(d);
}

// Answers an empty dictionary for any readable device name string.
void op_currentdevparams(OBJ*) {
  OBJ* s = check_operand_type(1, STRING);
  check_object_access(s, NEED_READ);
  OBJ d;
  dict_create(&d, 0, current_alloc_vm_byte());
  *opnd(1) = d;
}

// Checks the name and dictionary operands and pops both without changing anything.
void op_setdevparams(OBJ*) {
  check_stack_count(2);
  OBJ* s = check_operand_type(2, STRING);
  check_object_access(s, NEED_READ);
  readable_dict_operand(1);
  op_pop(2);
}

void op_startjob(OBJ*) {
  check_stack_count(2);
  // The password may be a readable string or an integer; it is checked for type only and never
  // compared with the job password.
  check_operand_type(2, xBOOL);
  OBJ* password = opnd(1);
  load_if_pdfref(password);
  if (password->objtype() == STRING)
    check_object_access(password, NEED_READ);
  else if (password->objtype() != xINT)
    raise_typecheck();
  op_pop(2);
  push_bool(false);  // a job is never started
}

void op_checkpassword(OBJ*) {
  // With an empty stack the answer is false rather than a stackunderflow.
  if (op_count() == 0) {
    push_bool(false);
    return;
  }
  load_if_pdfref(opnd(1));
  bool ok = password_matches(*opnd(1));
  op_pop(1);
  push_bool(ok);
}

void op_exitserver(OBJ*) {
  check_stack_count(1);
  load_if_pdfref(opnd(1));
  // A wrong password raises invalidaccess before anything is cleared.
  if (!password_matches(*opnd(1))) raise_invalidaccess();
  op_clear();
  dictstack_reset();
  // Cuts the execution stack at the job's file entry above the innermost bottom marker; with none,
  // the execution stack is left as it is, though the operand and dictionary stacks were already
  // reset.
  if (int file = lowest_job_file_entry()) exec_cut(file);
}

void op_internaldict(OBJ*) {
  std::int32_t password = get_int(check_operand_type(1, xINT));
  // Any other integer is an invalidaccess; on success the integer is replaced by internaldict.
  if (password != INTERNALDICT_PASSWORD) raise_invalidaccess();
  *opnd(1) = roots.internaldict;
}

void op_messagebox(OBJ*) {
  OBJ* text = check_operand_type(1, STRING);
  check_object_access(text, NEED_READ);
  // shown is a view into the VM string itself, used only while host_message_box runs.
  std::string_view shown(reinterpret_cast<const char*>(string_bytes(*text)), std::min<std::size_t>(text->size, 1023));
  bool yes = host_message_box(shown) != 'N';  // without a host the answer is yes
  op_pop(1);
  push_bool(yes);
}

// buffer key -> substring; fills a writable string with the value the settings file holds for key.
void op_readsetting(OBJ*) {
  check_stack_count(2);
  OBJ* buffer = check_operand_type(2, STRING);
  check_object_access(buffer, NEED_WRITE);
  OBJ* name = check_operand_type(1, LITNAME);
  std::string_view key = name_record(*name)->view();
  if (secret_setting(key)) raise_invalidaccess();
  // A key with no value reads as the empty string.
  std::string value = IniFile::load(settings_file_path()).get(kSettingsSection, key).value_or("");
  OBJ result = *buffer;
  std::uint8_t* bytes = string_bytes(result);
  // The whole buffer is zeroed first and at most size - 1 bytes are copied, so a byte 0 always
  // follows the value inside the buffer. Example: a 5-byte buffer and the value "abcdefg" give
  // "abcd". An empty buffer gets nothing.
  if (result.size) std::memset(bytes, 0, result.size);
  std::size_t n = std::min<std::size_t>(value.size(), result.size ? result.size - 1 : 0);
  std::memcpy(bytes, value.data(), n);
  // The result shares the buffer's bytes with its length cut to the value's, and it replaces the
  // buffer operand once the key is popped.
  result.size = static_cast<std::uint16_t>(n);
  op_pop(1);
  *opnd(1) = result;
}

void op_writesetting(OBJ*) {
  check_stack_count(2);
  OBJ* value = check_operand_type(2, STRING);
  check_object_access(value, NEED_READ);
  OBJ* name = check_operand_type(1, LITNAME);
  // A value longer than 259 bytes is a rangecheck, tested before the access policy and before the
  // file is touched.
  if (value->size > 259) raise_rangecheck();
  // Input programs never rewrite the settings: the switches of every later
  // run come from there.
  if (current_access_policy().enforced) raise_invalidfileaccess();
  std::string key(name_record(*name)->view());
  std::string text(reinterpret_cast<const char*>(string_bytes(*value)), value->size);
  std::filesystem::path file = settings_file_path();
  IniFile ini = IniFile::load(file);
  try {
    ini.set(kSettingsSection, key, text);
  } catch (const std::invalid_argument&) {
    raise_rangecheck();  // a line break or '=' would change the file's structure
  }
  // The file is loaded, changed in memory and written back whole; a failed save is an ioerror and
  // leaves both operands on the stack.
  if (!ini.save(file)) raise_ioerror();
  op_pop(2);
}

namespace {

// Raises unregistered for the device operators listed in the table below.
void op_unregistered(OBJ*) { raise_unregistered(); }

// Entered into systemdict. The order of entries is part of operator_table_checksum, so moving one
// changes the checksum.
const OPENTRY params_system_ops[] = {
    {"currentsystemparams", op_currentsystemparams},
    {"setsystemparams", op_setsystemparams},
    {"currentuserparams", op_currentuserparams},
    {"setuserparams", op_setuserparams},
    {"defineuserobject", op_defineuserobject},
    {"execuserobject", op_execuserobject},
    {"undefineuserobject", op_undefineuserobject},
    {"<<", op_dict_mark},
    {">>", op_dict_from_mark},
    {"currentdevparams", op_currentdevparams},
    {"setdevparams", op_setdevparams},
    {"startjob", op_startjob},
    {"internaldict", op_internaldict},
    {"devdismount", op_unregistered},
    {"devforall", op_unregistered},
    {"devformat", op_unregistered},
    {"devmount", op_unregistered},
    {"devstatus", op_unregistered},
};

const OPENTRY params_status_ops[] = {
    {"checkpassword", op_checkpassword},
    {"exitserver", op_exitserver},
    {"messagebox", op_messagebox},
};

const OPENTRY params_internal_ops[] = {
    {"readsetting", op_readsetting},
    {"writesetting", op_writesetting},
};

}  // namespace

// user_params is registered as a saved setting of its full size, which the static_assert on
// trivial copyability makes a valid byte copy; the job name is put back separately through
// restore_job_name.
void register_params() {
  register_reset_hook(params_reset, 1000);
  register_saved_setting(&user_params, sizeof user_params);
  register_restore_callback(restore_job_name);
  register_operators(OPDICT::system, params_system_ops);
  register_operators(OPDICT::status, params_status_ops);
  register_operators(OPDICT::internal, params_internal_ops);
}

}  // namespace q5
