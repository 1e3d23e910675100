// The run over the input files: the interpreter made (from the VM image, or
// from the start-up PostScript when there is none), every input file run
// under an error report, the unfinished last page, the end of the job.
//
// register_run_files() installs this as the driver's file runner.
#pragma once

#include <cstdint>

#include "q5/core/files/InputFiles.h"
#include "q5/core/vm/Obj.h"

namespace q5 {

// The start-up PostScript in the program's folder: it builds the initial
// PostScript world (error handlers, the printing procedures, start). A /savevm
// run gets it as its first input file to write the VM image from; without an
// image it runs at every start.
inline constexpr const char* kStartupFileName = "q5init.ps";

// What loads the VM image instead of building the VM: false when no image
// can be read. With none installed, every run builds the VM from scratch.
using VM_IMAGE_LOADER = bool (*)();
void set_vm_image_loader(VM_IMAGE_LOADER loader);

// What ends the last job after the stacks were emptied: restore to level 0,
// the graphics state popped, the level's streams closed, a collection.
using JOB_FINISHER = void (*)();
void set_job_finisher(JOB_FINISHER finisher);

// The PDF reader's run of the last input file under /pdf: reads the file on
// the handle through the main input stream, returns 0 or 1.
using PDF_FILE_RUNNER = int (*)(int handle);
void set_pdf_file_runner(PDF_FILE_RUNNER runner);

// A start procedure may run the current input file itself (the PDF
// reader's runpdf, when the file's samples show a PDF): it says so here,
// with the file's status, and the file is not run again. The driver sets
// `pdf_runner_next` before start when it hands the file to the PDF file
// runner anyway ("/pdf" on the last file).
struct INPUT_TAKEOVER {
  bool pdf_runner_next = false;
  bool taken = false;
  int status = 0;
};
extern INPUT_TAKEOVER input_takeover;

// What the page device does at the start of the job: `before_begin_job`
// once the VM is there, before the device's begin_job (the page selection
// is completed); `after_begin_job` right after it (the first page device).
struct JOB_START_HOOKS {
  void (*before_begin_job)() = nullptr;
  void (*after_begin_job)() = nullptr;
};
void set_job_start_hooks(JOB_START_HOOKS hooks);

// What the output naming notes as input file `index` (1-based) named `name`
// begins, before anything of it runs, its start procedure included (which
// may run the whole file): what the files before it left in force.
using FILE_START_HOOK = void (*)(int index, const char* name);
void set_file_start_hook(FILE_START_HOOK hook);

// The driver's file runner; returns 1 when a file ended in an error.
int run_input_files(InputFile& first);

// Runs obj as "stopped" does; when it stopped, systemdict's handleerror
// reports the error. 0 when obj completed, else 1.
int run_object_checked(const OBJ& obj);

// The report of the error that stopped a run: systemdict's handleerror (an
// error inside the report itself is swallowed).
void report_stopped_run();

// Before input file `index` (0 after the last): samples of the file in
// stdinbuf, the index handed to the PostScript procedure start, a collection
// requested, the device told.
void begin_input_file(int index, const char* name);

// Runs the main input stream, opened on `handle`, as an executable file:
// a DOS EPS file from its PostScript section; progress over the file's
// length; 100 % reported to the host at the end. 0, or 1 on an error.
int run_file_with_progress(int handle);

// The 16384-byte string stdinbuf over the main input stream's buffer, in
// internaldict.
void define_stdinbuf();

// The page left with marks after the last file: asks whether to convert it
// and runs showpage (then the operator itself if marks remain).
void finish_unfinished_page();

// Builds the VM from scratch and runs the start-up PostScript; a failure
// ends the run.
void build_from_startup_file();

void register_run_files();

}  // namespace q5
