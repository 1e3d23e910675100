#include "q5/core/files/RunFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Folders.h"
#include "q5/core/files/FileObjects.h"
#include "q5/core/files/StringStreams.h"
#include "q5/core/files/SubFile.h"
#include "q5/core/files/SwitchOutputs.h"
#include "q5/core/hooks/GraphicsLink.h"
#include "q5/core/hooks/OutDevice.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/host/Driver.h"
#include "q5/core/host/Exit.h"
#include "q5/core/host/Host.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/host/Shutdown.h"
#include "q5/core/language/Control.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Scanner.h"
#include "q5/core/vm/Checks.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/VmImage.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

INPUT_TAKEOVER input_takeover;

namespace {

VM_IMAGE_LOADER image_loader = nullptr;
JOB_FINISHER job_finisher = nullptr;
PDF_FILE_RUNNER pdf_file_runner = nullptr;
JOB_START_HOOKS job_start_hooks;
FILE_START_HOOK file_start_hook = nullptr;

// The file being run, for the progress reports of the loop.
struct {
  SUBFILE* stream = nullptr;
  std::int64_t total = 1;
} progress;

ProgressReading file_progress() {
  return {progress.stream->base_offset + progress.stream->fileposition(), progress.total};
}

OBJ executable_name(const char* text) { return name_obj(name_lookup_or_add(text), true); }

OBJ executable_file(FILTER* stream) {
  return make_obj(EXEC_READONLY_FILE_TYPE, vm_ref(stream), 0, current_alloc_vm_byte());
}

std::int64_t file_length(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return 1;
  return st.st_size;
}

void start_graphics() {
  if (graphics_link.init) graphics_link.init();
}

void finish_last_run_job() {
  op_clear();
  exec_cut(0);
  dictstack_reset();
  if (job_finisher) job_finisher();
}

int run_last_file_as_pdf(int handle) {
  if (pdf_file_runner) return pdf_file_runner(handle);
  err_puts("The PDF reader is not part of this build\n");
  return 1;
}

}  // namespace

void set_vm_image_loader(VM_IMAGE_LOADER loader) { image_loader = loader; }
void set_job_finisher(JOB_FINISHER finisher) { job_finisher = finisher; }
void set_pdf_file_runner(PDF_FILE_RUNNER runner) { pdf_file_runner = runner; }
void set_job_start_hooks(JOB_START_HOOKS hooks) { job_start_hooks = hooks; }
void set_file_start_hook(FILE_START_HOOK hook) { file_start_hook = hook; }

namespace {

enum class RunEnd { completed, stopped, broken };

// Runs obj under "stopped".
RunEnd run_stopped(const OBJ& obj) {
  int status = run_framed([&] {
    ps_push(obj);
    interpret(internal_ops.stopped);
  });
  if (status != 0 || op_count() == 0 || opnd(1)->objtype() != xBOOL) return RunEnd::broken;
  bool stopped = opnd(1)->value != 0;
  op_pop(1);
  return stopped ? RunEnd::stopped : RunEnd::completed;
}

// Until the start-up PostScript has made its own, every error stops: an
// error without a handler would otherwise be ignored and a broken start-up
// would go unnoticed. Each handler leaves the error's name above the
// failing object.
void install_stopping_error_handlers() {
  OBJ stop = *dict_get(roots.systemdict, name_obj("stop"));
  for (int code = 1; code <= LAST_PS_ERROR; ++code) {
    OBJ handler = make_array(2, current_alloc_vm_byte());
    array_elements(handler)[0] = error_name_object(code);
    array_elements(handler)[1] = stop;
    handler.set_exec(true);
    dict_put(roots.errordict, error_name_object(code), handler, NEED_WRITE);
  }
}

std::string text_of(const OBJ& o) {
  if (o.objtype() == LITNAME) return std::string(name_record(o)->view());
  if (o.objtype() == OPERATOR) return operator_name_text(static_cast<int>(o.value));
  return std::string("-") + type_name(o.objtype()) + "-";
}

// Runs the start-up PostScript; a failure ends the run, naming the error.
void run_startup_file(const std::string& path, SUBFILE* stream) {
  install_stopping_error_handlers();
  RunEnd end = run_stopped(executable_file(stream));
  // Reading to the end may have closed the file already, turning it into a
  // closed filter: close through the base class.
  static_cast<FILTER*>(stream)->close();
  if (end == RunEnd::completed) return;
  std::string what;
  if (end == RunEnd::stopped && op_count() >= 2 && opnd(1)->objtype() == LITNAME)
    what = ": " + text_of(*opnd(1)) + " in " + text_of(*opnd(2));
  fatal_exit("The start-up file " + path + " ended in an error" + what + "\n");
}

}  // namespace

void report_stopped_run() {
  // An error inside the report itself is swallowed: the run failed either way.
  // The report is systemdict's own, not whatever a program defined under the
  // name in a dictionary above it.
  run_framed([] {
    if (OBJ* report = dict_get(roots.systemdict, name_obj("handleerror"))) interpret(*report);
  });
}

int run_object_checked(const OBJ& obj) {
  RunEnd end = run_stopped(obj);
  if (end == RunEnd::completed) return 0;
  if (end == RunEnd::stopped) report_stopped_run();
  return 1;
}

void define_stdinbuf() {
  SUBFILE* input = main_input_stream();
  OBJ buffer = make_obj(STRING | ACCESS_READONLY, vm_ref(input->buf_start), static_cast<std::uint16_t>(kSampleSize));
  dict_put(roots.internaldict, name_obj("stdinbuf"), buffer, NEED_WRITE);
}

void begin_input_file(int index, const char* name) {
  if (file_start_hook && name) file_start_hook(index, name);
  console_scope_begins(CONSOLE_SCOPE::file);
  SUBFILE* input = main_input_stream();
  int fd = input->handle;
  if (name && fd >= 0 && !::isatty(fd))
    sample_input_file(fd, *reinterpret_cast<unsigned char(*)[kSampleSize]>(input->buf_start));
  run_framed([&] { push_int(index); });
  run_object_checked(executable_name("start"));
  // Collected at the loop's next poll: what the previous file left goes
  // before the next one runs. Before the first file only the start-up ran
  // since a compact image was loaded, and after the last one the driver
  // releases the whole VM; a full collection there would mark every object
  // of the image to free a few kilobytes.
  if (index > 1 || (index == 1 && !vm_modes.loaded_compact)) set_interrupt(kInterruptCollect);
  if (OUTDEVICE* device = current_output_device()) device->begin_file(index, name);
}

int run_file_with_progress(int handle) {
  SUBFILE* input = main_input_stream();
  input->attach(handle);
  skip_dos_eps_header(input);
  progress.stream = input;
  progress.total = file_length(handle);
  set_progress_source(file_progress);
  int result = run_object_checked(executable_file(input));
  set_progress_source(nullptr);
  // What the file printed comes out before anything the driver prints next.
  run_framed([] { stdout_stream()->flushfile(); });
  host_progress(progress.total, progress.total);
  static_cast<FILTER*>(input)->close();
  return result;
}

void build_from_startup_file() {
  build_fresh_interpreter();
  define_stdinbuf();
  start_graphics();
  std::string path = (platform::ProgramFolder() / kStartupFileName).string();
  auto* stream = new_stream<SUBFILE>(false);
  if (!stream->open_read(path.c_str(), false)) fatal_exit("The start-up file " + path + " cannot be read\n");
  run_startup_file(path, stream);
  op_clear();
  dictstack_reset();
}

void finish_unfinished_page() {
  OUTDEVICE* device = current_output_device();
  if (!device || !device->has_marks()) return;
  // A stop that ended the file must not cut the page off half-written in
  // turn: the question and the page are held off from it.
  INTERRUPT_HOLD hold;
  if (ask_convert_last_page() == 'Y') {
    dictstack_reset();
    run_object_checked(executable_name("showpage"));
    if (device->has_marks() && graphics_link.showpage) run_framed([] { graphics_link.showpage(); });
  }
  // Not converted, or the showpage failed: the page is dropped whole rather
  // than left open in the output.
  if (device->has_marks()) device->erase_page(1.0);
}

namespace {

// After a stop signal the run ends with status 1 and says what it left.
int report_stop(int result) {
  if (!stop_requested()) return result;
  std::error_code ec;
  const std::string& file = page_naming.output_file;
  if (!file.empty() && std::filesystem::exists(file, ec))
    err_printf("\nStopped: %s holds the pages finished before the stop\n", file.c_str());
  else
    err_puts("\nStopped: no output file was written\n");
  return 1;
}

}  // namespace

int run_input_files(InputFile& first) {
  const std::vector<std::string>& inputs = input_arguments();
  first = InputFile();  // each file is opened again as the main input below
  // The image "/savevm" writes is known before anything runs: neither the
  // comment file nor an output may take its place.
  forget_switch_outputs();
  if (driver_flags.savevm) note_switch_output(SWITCH_OUTPUT::vm_image, vm_image_path().string());
  open_comment_file();
  // Binary tokens are read from the start, as a printer reads them.
  object_format = 2;
  if (driver_flags.savevm) {
    build_fresh_interpreter();
    define_stdinbuf();
    start_graphics();
    mark_names_permanent();
    install_stopping_error_handlers();
    return run_file_with_progress(find_input_file(inputs[1].c_str())->handle);
  }
  if (image_loader) {
    if (!image_loader()) {
      err_puts("A VM filet nem sikerült beolvasni!\n");
      return kExitError;
    }
    rebind_root_objects();
    start_graphics();
  } else {
    build_from_startup_file();
  }
  mark_names_permanent();
  OUTDEVICE* device = current_output_device();
  // A run without a device is a set-up fault, not a reason to abort.
  if (!device) fatal_exit("No output device at the start of the job\n");
  console_scope_begins(CONSOLE_SCOPE::run);
  console_scope_begins(CONSOLE_SCOPE::page);
  if (job_start_hooks.before_begin_job) job_start_hooks.before_begin_job();
  device->begin_job();
  if (job_start_hooks.after_begin_job) job_start_hooks.after_begin_job();
  define_string_array("args", inputs);
  define_string_array("switches", stored_words());

  int result = 0;
  std::size_t n = inputs.size();
  for (std::size_t i = 1; i < n; ++i) {
    bool last = i + 1 == n;
    int handle = find_input_file(inputs[i].c_str())->handle;
    input_takeover = {last && driver_flags.pdf, false, 0};
    begin_input_file(static_cast<int>(i), inputs[i].c_str());
    int status = input_takeover.taken            ? input_takeover.status
                 : last && driver_flags.pdf ? run_last_file_as_pdf(handle)
                                            : run_file_with_progress(handle);
    input_takeover = {};
    if (status == 1 && result == 0) result = 1;
  }
  finish_unfinished_page();
  {
    // The end of the output is written whole even when a stop came.
    INTERRUPT_HOLD hold;
    begin_input_file(0, nullptr);
    finish_last_run_job();
    if (OUTDEVICE* current = current_output_device()) current->end_job();
    shutdown_interpreter();
  }
  return report_stop(result);
}

void register_run_files() {
  set_file_runner(run_input_files);
}

}  // namespace q5
