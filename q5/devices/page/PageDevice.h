// The page device: the page-device dictionary of the graphics state,
// setpagedevice and its statusdict shortcuts, showpage and copypage with the
// page-device procedures BeginPage, EndPage and Install (and PSBeginPage and
// PSEndPage, which the writers run).
//
// A page-device procedure runs under an error frame of its own: an error
// inside it ends that procedure only, and is reported as an error of the job
// (once a run for each procedure and error) and fails the run. EndPage
// decides whether a page is output, so a page device without a working
// EndPage outputs nothing: the pages a failing EndPage lost are counted and
// said at the end of the run.
#pragma once

#include <cstdint>
#include <string_view>

#include "q5/core/vm/Obj.h"

namespace q5 {

// showpage and copypage executions since the last setpagedevice.
extern std::int32_t showpage_count;

// Runs the procedure `name` of the page-device dictionary on the top
// `operands` operands, which are all of the stack it reaches: 0 when there
// is no such procedure (no dictionary, no entry, not an executable array),
// 31 when it completed, else the status with which it was left. An error
// that ended it has been reported by then, and the run fails.
int run_pagedevice_proc(std::string_view name, int operands = 0);
// Pushes the showpage count and runs BeginPage; whatever happens, the
// operand stack is back to its depth before the push unless BeginPage
// completed (which consumes the count).
void call_beginpage();
// Pushes the showpage count and the reason (0 showpage, 1 copypage, 2 the
// page device is left) and runs EndPage: its boolean answer, typecheck when
// it completed without one; false when it is missing or failed (what it
// left is dropped).
bool call_endpage(int reason);

// showpage and copypage: EndPage, the device's page output and the next
// page, then (showpage only) initgraphics and erasepage, then BeginPage.
void showpage_common(bool showpage);
// Says how many pages a failing EndPage lost since the job began, when
// any, and starts the count again: at the end of the run.
void report_pages_not_output();

void op_setpagedevice(OBJ* = nullptr);
void op_currentpagedevice(OBJ* = nullptr);
void op_showpage(OBJ* = nullptr);
void op_copypage(OBJ* = nullptr);
// statusdict: width height offset orientation setpageparams, width height
// orientation setpage, processcolors.
void op_setpageparams(OBJ* = nullptr);
void op_setpage(OBJ* = nullptr);
void op_processcolors(OBJ* = nullptr);

// Puts the page-device hooks of the graphics state and the driver's
// showpage in place (register_page_device does; test harnesses again after
// they reset the hooks).
void use_page_device_hooks();
// At the start of the job, once the device began it: the start-up
// PostScript's default page device (statusdict's .defaultpagedevice)
// becomes the first page device, through setpagedevice.
void start_job_page_device();

// Registers the operators, the page selection and the output naming, and
// puts the page-device hooks of the graphics state in place.
void register_page_device();

}  // namespace q5
