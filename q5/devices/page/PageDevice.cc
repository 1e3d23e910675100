#include "q5/devices/page/PageDevice.h"

#include <cmath>
#include <string>
#include <utility>

#include "q5/core/files/RunFiles.h"
#include "q5/core/files/StringStreams.h"
#include "q5/core/hooks/GraphicsLink.h"
#include "q5/core/hooks/OutDevice.h"
#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/host/Driver.h"
#include "q5/core/host/Exit.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/core/vm/Vm.h"
#include "q5/devices/page/DscBBox.h"
#include "q5/devices/page/OutputNaming.h"
#include "q5/devices/page/PageSelection.h"
#include "q5/graphics/color/DColor.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

std::int32_t showpage_count = 0;

namespace {

// Set once the job's first page device is in place.
bool job_page_device_set = false;

const OPENTRY system_ops[] = {
    {"setpagedevice", op_setpagedevice}, {"currentpagedevice", op_currentpagedevice},
    {"showpage", op_showpage},           {"copypage", op_copypage},
};
const OPENTRY page_device_status_ops[] = {
    {"setpageparams", op_setpageparams},
    {"setpage", op_setpage},
    {"processcolors", op_processcolors},
};

bool is_procedure(const OBJ& o) {
  return (o.objtype() == ARRAY || o.objtype() == PACKEDARRAY) && o.is_exec();
}

// Drops what lies above `depth` (what a failed procedure left).
void cut_operands(int depth) {
  if (op_count() > depth) op_pop(op_count() - depth);
}

// Page-device procedures running now, one inside another.
constexpr int MAX_PAGE_PROC_DEPTH = 8;
int page_proc_depth = 0;

// Pages of showpage and copypage that a failing EndPage kept from the
// device in this run.
std::int64_t pages_lost_to_endpage = 0;

// $error, the record of the last error; null when there is none.
OBJ* error_record() {
  OBJ* record = dict_get_any(roots.systemdict, name_obj("$error"));
  return record && record->objtype() == DICT ? record : nullptr;
}

OBJ* error_record_entry(std::string_view key) {
  OBJ* record = error_record();
  return record ? dict_get_any(*record, name_obj(key)) : nullptr;
}

// An error inside a page-device procedure ends that procedure only, yet it
// is an error of the job all the same: it gets the report any error of the
// job gets, then a line naming the procedure, once a run for each procedure
// and error (a procedure that fails on every page would repeat it a page),
// and the run fails. Either way the error counts as reported, so that no
// later report tells it again.
void report_procedure_error(std::string_view procedure) {
  const OBJ* newerror = error_record_entry("newerror");
  // A stop without an error, as a handler of the job's own may make.
  if (!newerror || newerror->objtype() != xBOOL || newerror->value == 0) return;
  const OBJ* errorname = error_record_entry("errorname");
  const std::string error =
      errorname && errorname->objtype() == LITNAME ? std::string(name_record(*errorname)->view()) : "error";
  raise_exit_status(kExitError);
  if (console_first_time(CONSOLE_SCOPE::run, std::string(procedure) + " " + error)) {
    // In order: what the job printed before, the report, the procedure.
    run_framed([] { stdout_stream()->flushfile(); });
    report_stopped_run();
    run_framed([] { stdout_stream()->flushfile(); });
    if (procedure == "EndPage")
      console_error("%s in the page device's EndPage procedure: a page whose EndPage fails is not output",
                    error.c_str());
    else
      console_error("%s in the page device's %s procedure: the rest of the procedure is left out and the job goes on",
                    error.c_str(), std::string(procedure).c_str());
  }
  run_framed([] {
    if (const OBJ* record = error_record()) dict_put(*record, name_obj("newerror"), bool_obj(false), NEED_WRITE);
  });
}

// What EndPage made of a page: output it, keep it back (its answer, or no
// EndPage to ask), or nothing, because it did not complete.
enum class ENDPAGE_ANSWER { output, kept, failed };

double number_of(const OBJ& o) { return o.objtype() == xINT ? o.ivalue() : real_value(o); }

// An integer when the number is one, as the page size of setpageparams
// shows in the page-device dictionary.
OBJ real_or_int(double v) {
  if (v == std::floor(v) && std::fabs(v) < 2147483647.0) return int_obj(static_cast<std::int32_t>(v));
  return real_obj(v);
}
bool is_number(const OBJ& o) { return o.objtype() == xINT || o.objtype() == REAL; }

// What a setpagedevice request asks, checked before anything changes.
struct PAGE_REQUEST {
  int colormodel = -1;  // the new process colour model, or -1 to keep it
  std::int32_t landscape = -1;
  std::int32_t orientation = 1;
  bool page_size = false;
  double width = 0, height = 0;
};

PAGE_REQUEST read_request(const OBJ& d) {
  PAGE_REQUEST r;
  const COLOR_FAMILIES& f = color_families();
  if (OBJ* model = dict_get_noted(d, name_obj("ProcessColorModel"))) {
    if (model->objtype() != LITNAME) error_typecheck();
    const int index = system_name_index(name_record(*model)->view());
    const bool separation = dict_get_bool_opt(d, name_obj("WQ5ColorSeparation"), false);
    if (index == f.cmyk || index == f.rgb || index == f.devicen) {
      if (separation) r.colormodel = index;
    } else if (index != f.gray) {
      error_undefined();
    }
  }
  r.landscape = dict_get_int_opt(d, name_obj("landscape"), -1);
  r.orientation = dict_get_int_opt(d, name_obj("Orientation"), 1);
  if (OBJ* size = dict_get_noted(d, name_obj("PageSize"))) {
    if (size->objtype() != ARRAY && size->objtype() != PACKEDARRAY) error_typecheck();
    if (size->access() > ACCESS_READONLY) error_invalidaccess();
    if (size->size != 2) error_rangecheck();
    OBJ w = *array_element(size, 0), h = *array_element(size, 1);
    if (!is_number(w) || !is_number(h)) error_typecheck();
    r.width = number_of(w);
    r.height = number_of(h);
    // A page with no area (or none at all) has no raster to paint into.
    if (!(r.width > 0 && r.height > 0 && std::isfinite(r.width) && std::isfinite(r.height))) error_rangecheck();
    r.page_size = true;
  }
  return r;
}

void apply_request(const PAGE_REQUEST& r) {
  if (r.colormodel >= 0) gstate.process_colormodel = r.colormodel;
  if (r.landscape >= 0) {
    geometry.rotation = r.landscape & 3;
    geometry.mirror = (r.landscape & 4) != 0;
  }
  if (r.page_size && !geometry.nosetpage) {
    gstate.page_width = r.width;
    gstate.page_height = r.height;
    gstate.orientation = r.orientation;
    gstate.page_xoffset = gstate.page_yoffset = 0;
  }
}

// The merged dictionary: the current page device's entries, then the
// request's over them.
OBJ merged_page_device(const OBJ& request) {
  std::int64_t capacity = dict_header(request)->count;
  if (gstate.pagedevice.objtype() == DICT) capacity += dict_header(gstate.pagedevice)->count;
  if (capacity > MAX_DICT_CAPACITY) raise_limitcheck();
  OBJ merged;
  dict_create(&merged, static_cast<std::int32_t>(capacity), current_alloc_vm_byte());
  if (gstate.pagedevice.objtype() == DICT)
    dict_for_each(gstate.pagedevice, [&](OBJ* k, OBJ* v) { dict_put(merged, *k, *v, NEED_WRITE); });
  dict_for_each(request, [&](OBJ* k, OBJ* v) { dict_put(merged, *k, *v, NEED_WRITE); });
  return merged;
}

std::int32_t number_of_copies() {
  if (gstate.pagedevice.objtype() == DICT) {
    OBJ* n = dict_get_any(gstate.pagedevice, name_obj("NumCopies"));
    if (n && n->objtype() != NULLTYPE) {
      if (n->objtype() != xINT) raise_typecheck();
      return n->ivalue();
    }
  }
  OBJ* n = dictstack_lookup(name_obj("#copies"));
  if (!n) raise_undefined();
  if (n->objtype() != xINT) raise_typecheck();
  return n->ivalue();
}

// setpageparams and setpage: a request of /PageSize and /Orientation.
void set_page(double width, double height, const OBJ& orientation) {
  const bool odd = orientation.objtype() == xINT ? (orientation.ivalue() & 1) != 0
                                                   : (static_cast<long long>(number_of(orientation)) & 1) != 0;
  OBJ size = make_array(2, current_alloc_vm_byte());
  array_elements(size)[0] = real_or_int(odd ? width : height);
  array_elements(size)[1] = real_or_int(odd ? height : width);
  OBJ request;
  dict_create(&request, 2, current_alloc_vm_byte());
  dict_put(request, name_obj("PageSize"), size, NEED_WRITE);
  dict_put(request, name_obj("Orientation"), orientation, NEED_WRITE);
  ps_push(request);
  op_setpagedevice();
}

}  // namespace

int run_pagedevice_proc(std::string_view name, int operands) {
  if (gstate.pagedevice.objtype() != DICT) return 0;
  OBJ* cell = dict_get_any(gstate.pagedevice, name_obj(name));
  if (!cell || !is_procedure(*cell)) return 0;
  // A BeginPage or EndPage that calls showpage starts another page, whose
  // procedures call it again: a few levels down the nesting ends in
  // limitcheck inside the procedure, which then counts as failed, before
  // the pages it outputs on the way run into the thousands.
  if (page_proc_depth >= MAX_PAGE_PROC_DEPTH) raise_limitcheck();
  struct NESTED {
    NESTED() { ++page_proc_depth; }
    ~NESTED() { --page_proc_depth; }
  } nested;
  const OBJ proc = *cell;
  const std::uint64_t errors = errors_dispatched();
  const int dicts = dictstack_count();
  const int status = run_framed([&] {
    OPERAND_FLOOR floor(operands);
    interpret(proc);
  });
  if (status == 0) return U_terminated;
  // A procedure cut short leaves the dictionaries it began: the job's names
  // would be looked up through them from then on, one more every page.
  run_framed([&] {
    while (dictstack_count() > dicts) op_end(nullptr);
  });
  if (errors_dispatched() != errors) report_procedure_error(name);
  return status;
}

void call_beginpage() {
  const int depth = op_count();
  push_int(showpage_count);
  if (run_pagedevice_proc("BeginPage", 1) != U_terminated) cut_operands(depth);
}

namespace {

ENDPAGE_ANSWER run_endpage(int reason) {
  const int depth = op_count();
  push_int(showpage_count);
  push_int(reason);
  if (const int status = run_pagedevice_proc("EndPage", 2); status != U_terminated) {
    cut_operands(depth);
    return status == 0 ? ENDPAGE_ANSWER::kept : ENDPAGE_ANSWER::failed;
  }
  if (op_count() < 1 || opnd(1)->objtype() != xBOOL) raise_typecheck();
  const bool answer = opnd(1)->value != 0;
  op_pop(1);
  return answer ? ENDPAGE_ANSWER::output : ENDPAGE_ANSWER::kept;
}

}  // namespace

bool call_endpage(int reason) { return run_endpage(reason) == ENDPAGE_ANSWER::output; }

void report_pages_not_output() {
  const std::int64_t n = std::exchange(pages_lost_to_endpage, 0);
  if (n == 1)
    console_error("1 page was not output because the page device's EndPage procedure failed on it");
  else if (n > 1)
    console_error("%lld pages were not output because the page device's EndPage procedure failed on them",
                  static_cast<long long>(n));
}

void showpage_common(bool showpage) {
  PROCEDURE_FENCE::refuse_page_operator();
  // Without a page device there is no EndPage to output the page: the job
  // would end with its pages gone and nothing said.
  if (job_page_device_set && gstate.devicemode >= DEVICEMODE_PAGE && gstate.pagedevice.objtype() != DICT)
    raise_undefined();
  if (ProgressSource source = progress_source()) {
    const ProgressReading reading = source();
    print_progress(reading.position, reading.total);
  }
  const std::int32_t copies = number_of_copies();
  ENDPAGE_ANSWER answer = ENDPAGE_ANSWER::kept;
  try {
    answer = run_endpage(showpage ? 0 : 1);
  } catch (const PS_UNWIND&) {
    // The page's EndPage has failed it, and the error is reported once:
    // the marks go, so that the end of the job does not offer the same
    // page again and fail it a second time.
    erasepage();
    throw;
  }
  ++showpage_count;
  OUTDEVICE* device = current_output_device();
  // Under the null device (nulldevice) nothing is output or counted.
  const bool for_device = copies > 0 && device && gstate.devicemode != DEVICEMODE_NULL;
  // An EndPage that did not complete (an error, or a stop of its own) has
  // lost the page: the run fails and says at its end how many it lost.
  if (for_device && answer == ENDPAGE_ANSWER::failed) {
    ++pages_lost_to_endpage;
    raise_exit_status(kExitError);
  }
  if (for_device && answer == ENDPAGE_ANSWER::output) {
    // A stop signal waits for the page to be written whole.
    INTERRUPT_HOLD hold;
    if (showpage)
      device->showpage(copies);
    else
      device->copypage(copies);
    // Whatever the device, what is said once a page is said again for the
    // next one.
    console_scope_begins(CONSOLE_SCOPE::page);
    next_page();
  }
  if (showpage) {
    initgraphics();
    erasepage();
  }
  call_beginpage();
}

void op_setpagedevice(OBJ*) {
  PROCEDURE_FENCE::refuse_page_operator();
  OBJ* operand = check_operand_type(1, DICT);
  check_object_access(operand, NEED_READ);
  const OBJ request = *operand;
  const OBJ merged = merged_page_device(request);
  const PAGE_REQUEST r = read_request(merged);
  // The merged dictionary stands in for the operand while PostScript runs,
  // so that a collection keeps it.
  *opnd(1) = merged;
  const int depth = op_count();
  call_endpage(2);
  apply_request(r);
  gstate.pagedevice = merged;
  gstate.devicemode = pagedevice_counter++;
  if (op_count() >= depth && opnd(1)->objtype() == DICT && opnd(1)->value == merged.value) op_pop(1);
  page_defaults_reinstate();
  erasepage();
  run_pagedevice_proc("Install");
  page_defaults_capture();
  call_beginpage();
}

void op_currentpagedevice(OBJ*) {
  if (gstate.pagedevice.objtype() == DICT) {
    ps_push(gstate.pagedevice);
    return;
  }
  // Before the first setpagedevice: an empty dictionary, as a program
  // that looks keys up in it expects.
  OBJ empty;
  dict_create(&empty, 0, current_alloc_vm_byte());
  ps_push(empty);
}

void op_showpage(OBJ*) { showpage_common(true); }
void op_copypage(OBJ*) { showpage_common(false); }

void op_setpageparams(OBJ*) {
  check_stack_count(4);
  check_numbers(1, 4);
  const double width = number_of(*opnd(4)), height = number_of(*opnd(3));
  const OBJ orientation = *opnd(1);
  op_pop(4);
  set_page(width, height, orientation);
}

void op_setpage(OBJ*) {
  check_stack_count(3);
  check_numbers(1, 3);
  const double width = number_of(*opnd(3)), height = number_of(*opnd(2));
  const OBJ orientation = *opnd(1);
  op_pop(3);
  set_page(width, height, orientation);
}

void op_processcolors(OBJ*) {
  const COLOR_FAMILIES& f = color_families();
  const int model = gstate.process_colormodel;
  push_int(model == f.cmyk ? 4 : model == f.rgb ? 3 : 1);
}

void use_page_device_hooks() {
  page_device_hooks.call_endpage = call_endpage;
  page_device_hooks.call_beginpage = call_beginpage;
  page_device_hooks.page_skipped = page_skipped;
  page_device_hooks.reset_showpage_count = [] { showpage_count = 0; };
  graphics_link.showpage = [] { op_showpage(); };
}

void start_job_page_device() {
  OBJ* defaults = dict_get_any(roots.statusdict, name_obj(".defaultpagedevice"));
  if (gstate.pagedevice.objtype() != DICT && defaults && defaults->objtype() == DICT) {
    const OBJ request = *defaults;
    const int depth = op_count();
    const int status = run_framed([&] {
      ps_push(request);
      op_setpagedevice();
    });
    cut_operands(depth);
    if (status != 0) fatal_exit(std::string("The start-up page device was refused: ") + error_name(status) + "\n");
  }
  // A job's grestoreall comes back to this state, not to the start-up one
  // without a page device: an old driver's trailer would otherwise lose
  // every later page.
  gstate_capture_job_base();
  job_page_device_set = gstate.pagedevice.objtype() == DICT;
  pages_lost_to_endpage = 0;
}

void register_page_device() {
  register_operators(OPDICT::system, system_ops);
  register_operators(OPDICT::status, page_device_status_ops);
  register_page_selection();
  register_output_naming();
  use_page_device_hooks();
  set_job_start_hooks(JOB_START_HOOKS{finish_page_selection, start_job_page_device});
  set_input_prereader(read_input_bboxes);
  set_run_end_report(report_pages_not_output);
}

}  // namespace q5
