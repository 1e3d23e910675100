// The run of one input file inside the process: the progress the loop
// reports, DOS EPS sections, the error report, the samples and the start
// procedure, the unfinished last page.
#include "q5/core/files/RunFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/tests/TestFolder.h"
#include "q5/core/files/SubFile.h"
#include "q5/core/hooks/GraphicsLink.h"
#include "q5/core/hooks/OutDevice.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/Driver.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"

namespace q5 {
namespace {

namespace fs = std::filesystem;

// One entry is added each time a program runs `progress`, holding {-1, -1} when no progress source
// is set. All three globals are reset in `SetUp` because they outlive each test.
std::vector<ProgressReading> readings;
// Each integer a `start` procedure passed to `note_start`, in call order.
std::vector<int> start_indexes;
// Counts calls of `report`, which tests bind as `handleerror` or inside `showpage`.
int reports = 0;

// progress: what the loop would report now.
void op_progress(OBJ*) {
  ProgressSource source = progress_source();
  readings.push_back(source ? source() : ProgressReading{-1, -1});
}
// int note_start ->
void op_note_start(OBJ*) {
  start_indexes.push_back(get_int(check_operand_type(1, xINT)));
  op_pop(1);
}
void op_report(OBJ*) { ++reports; }
// Declared ahead because its body needs `marked`, which is defined after `MarkedDevice`.
void op_devshow(OBJ*);

// Registered in systemdict by `SetUp`, so test programs can call these probes by name.
const OPENTRY probe_ops[] = {
    {"progress", op_progress},
    {"note_start", op_note_start},
    {"report", op_report},
    {"devshow", op_devshow},
};

// Stores the program as an executable string, so executing the name scans and runs the text.
void define_in(const OBJ& dict, const char* key, const char* program) {
  OBJ text = make_string_from_bytes(program, std::strlen(program));
  text.set_exec(true);
  dict_put(dict, name_obj(key), text, NEED_WRITE);
}
void define_user(const char* key, const char* program) { define_in(roots.userdict, key, program); }

struct RunFilesTest : tessel::test_support::FolderTest {
  void SetUp() override {
    // Operators are registered before the interpreter is built so that the probes end up in
    // systemdict beside the core ones.
    clear_operator_lists();
    register_core_operators();
    register_operators(OPDICT::system, probe_ops);
    build_fresh_interpreter();
    define_stdinbuf();
    // As the start-up procedures do: an error stops the file.
    define_in(roots.errordict, "undefined", "stop");
    readings.clear();
    start_indexes.clear();
    reports = 0;
  }

  std::string write(const std::string& name, const std::string& bytes) {
    fs::path p = folder() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  // Opens the path with `find_input_file` and runs its handle, returning the run's status: 0 for a
  // clean run and 1 after an error, as the tests below show.
  int run(const std::string& path) { return run_file_with_progress(find_input_file(path.c_str())->handle); }
};

TEST_F(RunFilesTest, ProgressIsThePositionInTheWholeFile) {
  // About 50000 spaces separate the two readings. The first reading may be at most one 16384-byte
  // buffer ahead, and the second must lie past the spaces. `total` is always the whole file size.
  std::string text = "progress\n" + std::string(50000, ' ') + "\nprogress\n";
  EXPECT_EQ(run(write("long.ps", text)), 0);
  ASSERT_EQ(readings.size(), 2u);
  for (const ProgressReading& r : readings) EXPECT_EQ(r.total, static_cast<std::int64_t>(text.size()));
  EXPECT_LE(readings[0].position, 16384);
  EXPECT_GT(readings[1].position, 50000);
  EXPECT_LE(readings[1].position, static_cast<std::int64_t>(text.size()));
  EXPECT_FALSE(progress_source()) << "no progress source outside a file run";
}

// Builds a 30-byte header: the four header bytes, offset and length as little-endian 32-bit
// values, then zero padding. For a 14-byte `before` the offset is 30 + 14 = 44.
std::string dos_eps(const std::string& before, const std::string& section, const std::string& after) {
  std::string header = "\xC5\xD0\xD3\xC6";
  auto le32 = [](std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
  };
  std::uint32_t offset = 30 + static_cast<std::uint32_t>(before.size());
  header += le32(offset) + le32(static_cast<std::uint32_t>(section.size()));
  header += std::string(30 - header.size(), '\0');
  return header + before + section + after;
}

TEST_F(RunFilesTest, DosEpsRunsOnlyItsPostScriptSection) {
  // Outside the section: a name that is not defined.
  std::string file = dos_eps("undefinedname ", "progress progress", " undefinedname");
  EXPECT_EQ(run(write("fig.eps", file)), 0);
  ASSERT_EQ(readings.size(), 2u);
  EXPECT_EQ(readings[0].total, static_cast<std::int64_t>(file.size()));
  // Progress counts positions in the whole file, so the first reading is at least the section's
  // start, 44.
  EXPECT_GE(readings[0].position, 30 + 14);
}

TEST_F(RunFilesTest, AFileEndingInAnErrorIsReportedOnceAndGivesOne) {
  define_in(roots.systemdict, "handleerror", "report");
  // The error stops the file, so the second `progress` never runs, `handleerror` reports once and
  // the status is 1. The clean file that follows reports nothing.
  EXPECT_EQ(run(write("bad.ps", "progress undefinedname progress")), 1);
  EXPECT_EQ(readings.size(), 1u) << "the rest of the file is not run";
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(run(write("good.ps", "progress")), 0);
  EXPECT_EQ(reports, 1);
}

TEST_F(RunFilesTest, RunObjectChecked) {
  // The report is systemdict's, whatever a program defined above it.
  define_in(roots.systemdict, "handleerror", "report");
  // The empty userdict `handleerror` must be ignored. `reports` still rises, which shows the
  // report is taken from systemdict.
  define_user("handleerror", "");
  auto proc = [](const char* text) {
    OBJ o = make_string_from_bytes(text, std::strlen(text));
    o.set_exec(true);
    return o;
  };
  EXPECT_EQ(run_object_checked(proc("{ } exec")), 0);
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(run_object_checked(proc("stop")), 1);
  EXPECT_EQ(reports, 1);
  // An error inside the report itself does not escape.
  define_in(roots.systemdict, "handleerror", "report undefinedname");
  // The report runs `report` before failing, so the count rises to 2, and the inner error still
  // yields only status 1.
  EXPECT_EQ(run_object_checked(proc("undefinedname")), 1);
  EXPECT_EQ(reports, 2);
}

TEST_F(RunFilesTest, BeginInputFileSamplesTheFileAndRunsStart) {
  define_user("start", "note_start");
  std::string path = write("sample.ps", std::string(100, 'a'));
  find_input_file(path.c_str());
  // Index 1 with a path samples the file into `stdinbuf`. Index 0 with no path still runs `start`,
  // as `start_indexes` shows.
  begin_input_file(1, path.c_str());
  begin_input_file(0, nullptr);
  EXPECT_EQ(start_indexes, (std::vector<int>{1, 0}));
  const OBJ* stdinbuf = dict_get(roots.internaldict, name_obj("stdinbuf"));
  ASSERT_NE(stdinbuf, nullptr);
  ASSERT_EQ(stdinbuf->size, kSampleSize);
  const unsigned char* bytes = string_bytes(*stdinbuf);
  EXPECT_EQ(bytes[0], 'a');
  EXPECT_EQ(bytes[99], 'a');
  // The file has 100 bytes, so sample bytes 0 to 99 are `a` and the rest is filler.
  EXPECT_EQ(bytes[100], kSampleFiller);
  EXPECT_EQ(bytes[kSampleSize - 1], kSampleFiller);
}

// The collection after the start procedure: between files, and before the
// first one unless the VM is a freshly loaded image; never after the last.
TEST_F(RunFilesTest, BeginInputFileAsksForACollectionBetweenFiles) {
  define_user("start", "note_start");
  std::string path = write("sample.ps", "%!\n");
  find_input_file(path.c_str());
  struct Case {
    int index;
    bool loaded_compact;
    bool collects;
  } cases[] = {{1, false, true}, {1, true, false}, {2, true, true}, {2, false, true}, {0, false, false}};
  for (const Case& c : cases) {
    clear_interrupt(kInterruptCollect);
    vm_modes.loaded_compact = c.loaded_compact;
    begin_input_file(c.index, c.index ? path.c_str() : nullptr);
    EXPECT_EQ((interrupt_flags.load() & kInterruptCollect) != 0, c.collects) << c.index << " " << c.loaded_compact;
  }
  // These flags are process-wide, so they are restored for the tests that follow.
  vm_modes.loaded_compact = false;
  clear_interrupt(kInterruptCollect);
}

// A device that keeps its marks until its showpage is called.
struct MarkedDevice : OUTDEVICE {
  bool marks = true;
  int pages = 0;
  // When true, `showpage` removes the marks. This is what decides whether a later check still
  // finds marks on the page.
  bool showpage_clears = true;
  void begin_job() override {}
  void end_job() override {}
  void close_output() override {}
  bool has_marks() override { return marks; }
  void erase_page(double) override {}
  void copypage(int) override {}
  void showpage(int) override {
    ++pages;
    if (showpage_clears) marks = false;
  }
  bool uses_glyph_cache() override { return false; }
  bool can_cache_glyph(double, double) override { return false; }
  void begin_glyph(double, double) override {}
  void end_glyph(int) override {}
  void show_glyph(double, double, int) override {}
  void new_halftone() override {}
  void set_screen(int, SCREEN*) override {}
  int halftone_id() override { return 0; }
  void eofill() override {}
  void fill() override {}
  void stroke() override {}
  void begin_image(IMAGE*) override {}
  void pass_mask_row(int, const unsigned char*) override {}
  void pass_row(int, const unsigned char*) override {}
  void end_image() override {}
  int shfill(const OBJ&) override { return 0; }
  int paint_shading(SHADING*) override { return 0; }
  const char* devname() const override { return "marked"; }
};
// Global, so that the capture-less lambdas in `LastPage` and `op_devshow` can reach it.
MarkedDevice marked;
void op_devshow(OBJ*) { marked.showpage(1); }

// A host that answers the last-page question, attached while it lives.
struct Answering : HostLink {
  char answer;
  // Attaches itself as the host link while it lives and detaches when destroyed. Its answer to the
  // last-page question is fixed at construction.
  explicit Answering(char a) : answer(a) { set_host_link(this); }
  ~Answering() override { set_host_link(nullptr); }
  void write_text(std::string_view) override {}
  void flush_text() override {}
  char ask_overwrite(std::string_view) override { return 'N'; }
  char ask_convert_last_page() override { return answer; }
};

struct LastPage : RunFilesTest {
  void SetUp() override {
    RunFilesTest::SetUp();
    // Each case starts with marks present and no pages shown. Both graphics hooks point at this
    // one device.
    marked = MarkedDevice{};
    graphics_link.current_device = [] { return static_cast<OUTDEVICE*>(&marked); };
    graphics_link.showpage = [] { marked.showpage(1); };
  }
  // Resets the link so later tests no longer see `marked` as the current device.
  void TearDown() override { graphics_link = GRAPHICS_LINK{}; }
};

TEST_F(LastPage, AnsweredYesShowpageRunsOnce) {
  Answering yes('Y');
  define_user("showpage", "report devshow");
  // The user `showpage` runs once (`report`, then `devshow`). That clears the marks, so
  // `finish_unfinished_page` does not show the page again.
  finish_unfinished_page();
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(marked.pages, 1) << "no marks left, so the operator is not called again";
}

TEST_F(LastPage, AnsweredNoNothingRuns) {
  Answering no('N');
  define_user("showpage", "report");
  finish_unfinished_page();
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(marked.pages, 0);
}

TEST_F(LastPage, MarksLeftByTheProcedureCallTheOperator) {
  Answering yes('Y');
  define_user("showpage", "");
  // An empty procedure leaves the marks in place, so the device's own `showpage` is reached
  // through `graphics_link` and counts one page.
  finish_unfinished_page();
  EXPECT_EQ(marked.pages, 1);
}

}  // namespace
}  // namespace q5
