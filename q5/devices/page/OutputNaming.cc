#include "q5/devices/page/OutputNaming.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "q5/core/files/AccessPolicy.h"
#include "q5/core/files/RunFiles.h"
#include "q5/core/files/RunInputs.h"
#include "q5/core/files/SwitchOutputs.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/host/Driver.h"
#include "q5/core/host/Host.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"
#include "q5/devices/page/PageSelection.h"
#include "q5/devices/page/PdfNames.h"

namespace q5 {

namespace {

std::string current_input;
// The outputs put in place in this run.
std::set<std::string> written_outputs;

// The naming procedure in force as the first input file began (the
// start-up's), and the one the host's set-up files (the parameter file's
// lines, run before the host's input) left in force as the job began, when
// they set one; null otherwise. The latter is the operator's choice, as
// the name "/o=" gives is; it is marked at every collection, so that its
// memory is never handed to an object of the job.
OBJ startup_naming = null_obj();
OBJ operators_naming = null_obj();
bool job_begun = false;

void naming_reset() {
  current_input.clear();
  written_outputs.clear();
  forget_run_inputs();
  startup_naming = operators_naming = null_obj();
  job_begun = false;
}

// statusdict's generateoutputfilename when it is a procedure, else null.
OBJ naming_procedure() {
  if (roots.statusdict.objtype() != DICT) return null_obj();
  const OBJ* p = dict_get_any(roots.statusdict, name_obj("generateoutputfilename"));
  const bool procedure =
      p && p->is_exec() && (p->objtype() == ARRAY || p->objtype() == PACKEDARRAY || p->objtype() == OPPROC);
  return procedure && p->size > 0 ? *p : null_obj();
}

// The same procedure object: the same memory, not an equal copy.
bool same_procedure(const OBJ& a, const OBJ& b) {
  return a.objtype() != NULLTYPE && a.objtype() == b.objtype() && a.value == b.value && a.size == b.size;
}

void note_file_start(int index, const char* name) {
  if (index == 1) startup_naming = naming_procedure();
  if (job_begun || !host_interface_open() || host_input_path() != name) return;
  job_begun = true;
  const OBJ in_force = naming_procedure();
  if (!same_procedure(in_force, startup_naming)) operators_naming = in_force;
}

void mark_operators_naming(int) {
  if (operators_naming.objtype() != NULLTYPE) gc_mark_object(operators_naming);
}

// statusdict lives in global VM, so the strings put into it must too.
class GLOBAL_ALLOCATION {
public:
  GLOBAL_ALLOCATION() : saved_(vm_modes.global_mode) {
    vm_modes.global_mode = true;
    update_vm_modes();
  }
  ~GLOBAL_ALLOCATION() {
    vm_modes.global_mode = saved_;
    update_vm_modes();
  }
  GLOBAL_ALLOCATION(const GLOBAL_ALLOCATION&) = delete;
  GLOBAL_ALLOCATION& operator=(const GLOBAL_ALLOCATION&) = delete;

private:
  bool saved_;
};

void put_status(std::string_view key, const OBJ& value) { dict_put(roots.statusdict, name_obj(key), value, NEED_WRITE); }

void put_status_string(std::string_view key, std::string_view text) {
  if (text.size() > 65535) raise_limitcheck();
  put_status(key, make_string_from_bytes(text.data(), text.size()));
}

std::string readable_string(const OBJ& o) {
  if (o.objtype() != STRING) raise_typecheck();
  if (o.access() > ACCESS_READONLY) raise_invalidaccess();
  return std::string(reinterpret_cast<const char*>(string_bytes(o)), o.size);
}

void run_name(const char* name) { interpret(name_obj(name_lookup_or_add(name), true)); }

// Runs both procedures with statusdict begun; the dictionary stack is back
// to its depth afterwards, also when an error leaves them. Returns the name
// the operator's naming procedure made, when that procedure ran and ran as
// written (no error handler returned in place of one of its steps).
std::optional<std::string> run_naming_procedures() {
  const int depth = dictstack_count();
  dictstack_push(roots.statusdict);
  std::optional<std::string> operators_name;
  try {
    const bool operators = same_procedure(naming_procedure(), operators_naming);
    const std::uint64_t errors = errors_dispatched();
    run_name("generateoutputfilename");
    if (operators && errors_dispatched() == errors && op_count() >= 1 && opnd(1)->objtype() == STRING &&
        opnd(1)->access() <= ACCESS_READONLY)
      operators_name = readable_string(*opnd(1));
    run_name("getpagecolorinfo");
  } catch (...) {
    while (dictstack_count() > depth) op_end(nullptr);
    throw;
  }
  while (dictstack_count() > depth) op_end(nullptr);
  return operators_name;
}

}  // namespace

std::string_view file_name_part(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void note_input_file(const char* name) { current_input = name ? name : ""; }

OUTPUT_NAME make_output_name(std::string_view extension, std::optional<std::string_view> separation) {
  {
    GLOBAL_ALLOCATION global;
    put_status_string("outputbasename", driver_flags.output_base_name);
    const std::string& input = current_input.empty() ? driver_flags.input_file_name : current_input;
    put_status_string("inputfilename", file_name_part(input));
    put_status("pagenumberoffset", int_obj(page_selection.start_offset));
    put_status("showpagecount", int_obj(page_selection.page_counter));
    put_status_string("outputseparationname", separation.value_or(""));
    put_status_string("outputextension", extension);
  }
  const std::optional<std::string> operators_name = run_naming_procedures();
  check_stack_count(3);
  OUTPUT_NAME result;
  result.file = readable_string(*opnd(3));
  // The name getpagecolorinfo left below its results must still be the one
  // the operator's procedure made.
  result.operators = operators_name == result.file;
  if (opnd(2)->objtype() != xINT) raise_typecheck();
  result.page = opnd(2)->ivalue();
  // The page's plate is written as a PDF name (the work file's plate list
  // and separation information) and reported to the host: one text for all.
  result.separation = fitted_pdf_name_on_page(readable_string(*opnd(1)));
  op_pop(3);
  result.standard = driver_flags.output_base_name + "." +
                    std::to_string(page_selection.page_counter + page_selection.start_offset) +
                    (separation && !separation->empty() ? "." + std::string(*separation) : std::string()) +
                    std::string(extension);
  page_naming.output_file = result.file;
  page_naming.input_page = page_selection.page_counter;
  page_naming.output_page = result.page;
  page_naming.separation = result.separation;
  return result;
}

namespace {

std::string full_path(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

// Who gave an output its name. The operator did with /o= or through the
// name q5 makes from it or from the input, or through the naming procedure
// of the host's set-up; any other name the job's PostScript chose.
enum class NAMER { q5, operators_procedure, job };

NAMER who_named(const std::string& full, const std::string& standard, bool operators) {
  if (operators) return NAMER::operators_procedure;
  if (full == driver_flags.output_name_given || full == full_path(standard)) return NAMER::q5;
  return NAMER::job;
}

// The reason an output is refused where another file of the run lies
// (`what`: "is the input file"), and what the operator can do: naming
// another output with /o= helps only where q5 made the name, as a naming
// procedure overrides /o=; `alternative` is what else the operator may
// name instead ("another comment file with /%=").
std::string refusal(std::string_view what, NAMER namer, std::string_view alternative = {}) {
  std::string reason = std::string(what) + "; ";
  if (namer == NAMER::q5) {
    reason += "name another output with /o=";
    if (!alternative.empty()) reason += " or " + std::string(alternative);
    return reason;
  }
  reason += namer == NAMER::operators_procedure ? "the converter's output file pattern chose the name"
                                                : "the job's PostScript chose the name";
  if (!alternative.empty()) reason += "; name " + std::string(alternative);
  return reason;
}

[[noreturn]] void refuse_output(const std::string& path, const std::string& reason, int error) {
  say_output_refused(path, reason);
  raise_error_code(error);
}

}  // namespace

void check_output_target(const std::string& path, const std::string& standard, bool operators) {
  const NAMER namer = who_named(full_path(path), standard, operators);
  if (names_an_input(path)) refuse_output(path, refusal(kIsTheInput, namer), E_ioerror);
  if (const std::optional<SWITCH_OUTPUT> other = switch_output_at(path))
    refuse_output(path, refusal(is_switch_output(*other), namer, switch_output_alternative(*other)), E_ioerror);
  if (!file_access_allowed(path, FILE_USE::output))
    refuse_output(path, "lies outside the folders that the job may write", E_invalidfileaccess);
  if (namer != NAMER::job) return;
  if (!file_access_allowed(path, FILE_USE::write))
    refuse_output(path,
                  "exists and this run did not make it: a name that a naming procedure gave replaces only a "
                  "file of this run",
                  E_ioerror);
}

void check_output_replacement(const std::string& path) {
  const std::string full = full_path(path);
  std::error_code ec;
  if (!written_outputs.insert(full).second) {
    console_warning("%s was already written in this run: the earlier output is replaced", full.c_str());
  } else if (full != driver_flags.output_name_given && std::filesystem::exists(full, ec)) {
    console_warning("%s exists and is replaced", full.c_str());
  }
}

void note_output_written(const std::string& path) { note_file_created(path); }

OUTPUT_NAME make_writable_output_name(std::string_view extension, std::optional<std::string_view> separation) {
  OUTPUT_NAME name = make_output_name(extension, separation);
  check_output_target(name.file, name.standard, name.operators);
  return name;
}

void register_output_naming() {
  register_reset_hook(naming_reset, 1000);
  set_file_start_hook(note_file_start);
  register_gc_mark_callback(gc_mark_callbacks, mark_operators_naming);
}

}  // namespace q5
