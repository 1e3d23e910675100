#include "q5/devices/page/OutputNaming.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "q5/core/files/AccessPolicy.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/host/Driver.h"
#include "q5/core/host/Host.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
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

void naming_reset() { current_input.clear(); }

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
// to its depth afterwards, also when an error leaves them.
void run_naming_procedures() {
  const int depth = dictstack_count();
  dictstack_push(roots.statusdict);
  try {
    run_name("generateoutputfilename");
    run_name("getpagecolorinfo");
  } catch (...) {
    while (dictstack_count() > depth) op_end(nullptr);
    throw;
  }
  while (dictstack_count() > depth) op_end(nullptr);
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
  run_naming_procedures();
  check_stack_count(3);
  OUTPUT_NAME result;
  result.file = readable_string(*opnd(3));
  if (opnd(2)->objtype() != xINT) raise_typecheck();
  result.page = opnd(2)->ivalue();
  // The page's plate is written as a PDF name (the work file's plate list
  // and separation information) and reported to the host: one text for all.
  result.separation = fitted_pdf_name_on_page(readable_string(*opnd(1)));
  op_pop(3);
  page_naming.output_file = result.file;
  page_naming.input_page = page_selection.page_counter;
  page_naming.output_page = result.page;
  page_naming.separation = result.separation;
  return result;
}

void check_output_replacement(const std::string& path) {
  // The outputs of the whole run: kept over the interpreter's resets
  // between input files.
  static std::set<std::string> written;
  std::error_code ec;
  const std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (!written.insert(full).second) {
    console_warning("%s was already written in this run: the earlier output is replaced", full.c_str());
  } else if (full != driver_flags.output_name_given && std::filesystem::exists(full, ec)) {
    console_warning("%s exists and is replaced", full.c_str());
  }
}

namespace {

bool names_same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec);
}

// The naming procedures are PostScript a program may redefine: an output
// named like a file being converted would replace it.
void refuse_input_as_output(const std::string& file) {
  bool input = names_same_file(file, driver_flags.input_file_name) || names_same_file(file, current_input);
  const std::vector<std::string>& inputs = input_arguments();
  for (std::size_t i = 1; i < inputs.size() && !input; ++i) input = names_same_file(file, inputs[i]);
  if (!input) return;
  err_printf("Cannot create output file: %s is the input file\n", file.c_str());
  raise_ioerror();
}

}  // namespace

OUTPUT_NAME make_writable_output_name(std::string_view extension, std::optional<std::string_view> separation) {
  OUTPUT_NAME name = make_output_name(extension, separation);
  refuse_input_as_output(name.file);
  check_file_access(name.file, FILE_USE::output);
  return name;
}

void register_output_naming() { register_reset_hook(naming_reset, 1000); }

}  // namespace q5
