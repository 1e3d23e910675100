// The forwarding rules of a writer with a preview sub-device, the order in
// which a job reaches the devices, and currentdevname.
#include "q5/devices/page/ForwardingWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/host/Exit.h"
#include "q5/core/language/Errors.h"
#include "q5/devices/page/NullDevice.h"
#include "q5/devices/tests/PageDeviceHarness.h"
#include "q5/devices/tests/RecordingDevice.h"
#include "q5/graphics/state/GState.h"

namespace q5 {
namespace {

using testing::RecordingDevice;

// A writer that does nothing of its own but say what it was asked, into the
// log it shares with its recording sub-device.
class StandinWriter : public FORWARDING_WRITER {
public:
  explicit StandinWriter(std::vector<std::string>& log) : log_(log) {}
  bool started = false;
  bool cache_ok = true;

  void begin_file(int index, const char* name) override {
    say("begin_file " + std::to_string(index) + " " + (name ? name : "null"));
  }
  bool has_marks() override {
    say("has_marks");
    return started;
  }
  void copypage(int copies) override {
    say("copypage " + std::to_string(copies));
    hand_page_on(copies, true);
  }
  void showpage(int copies) override {
    say("showpage " + std::to_string(copies));
    hand_page_on(copies, false);
  }
  bool uses_glyph_cache() override { return say("uses_glyph_cache"), false; }
  void new_halftone() override { say("new_halftone"); }
  void set_screen(int colorant, SCREEN*) override { say("set_screen " + std::to_string(colorant)); }
  int halftone_id() override { return say("halftone_id"), 0; }
  int shfill(const OBJ&) override { return say("shfill"), 0; }
  const char* devname() const override { return "STANDIN"; }

protected:
  void writer_begin_job() override { say("begin_job"); }
  void writer_end_job() override { say("end_job"); }
  void writer_close_output() override { say("close_output"); }
  void writer_erase_page(double gray) override { say("erase_page " + std::to_string(gray).substr(0, 3)); }
  bool writer_can_cache_glyph(double, double) override { return say("can_cache_glyph"), cache_ok; }
  void writer_begin_glyph(double, double) override { say("begin_glyph"); }
  void writer_end_glyph(int glyph) override { say("end_glyph " + std::to_string(glyph)); }
  void writer_show_glyph(double, double, int glyph) override { say("show_glyph " + std::to_string(glyph)); }
  void writer_eofill() override { say("eofill"); }
  void writer_fill() override { say("fill"); }
  void writer_stroke() override { say("stroke"); }
  void writer_begin_image(IMAGE*) override { say("begin_image"); }
  void writer_pass_mask_row(int row, const unsigned char*) override { say("pass_mask_row " + std::to_string(row)); }
  void writer_pass_row(int row, const unsigned char*) override { say("pass_row " + std::to_string(row)); }
  void writer_end_image() override { say("end_image"); }
  int writer_paint_shading(SHADING*) override {
    shading_ctm = gstate.ctm;
    shading_device = gstate.outdev;
    return say("paint_shading"), 0;
  }
  bool page_started() const override { return started; }
  bool forward_shading() const override { return !in_pattern; }

public:
  bool in_pattern = false;
  MATRIX shading_ctm;  // the state writer_paint_shading met
  OUTDEVICE* shading_device = nullptr;

private:
  void say(const std::string& line) const { log_.push_back("writer: " + line); }
  std::vector<std::string>& log_;
};

std::string joined(const std::vector<std::string>& log) {
  std::string s;
  for (const std::string& line : log) s += (s.empty() ? "" : "; ") + line;
  return s;
}

struct ForwardingTest : ::testing::Test {
  std::vector<std::string> log;
  RecordingDevice sub{&log, "sub"};
  StandinWriter writer{log};
  void SetUp() override { writer.set_subdevice(&sub); }
};

TEST_F(ForwardingTest, EachOperationReachesTheSubDeviceInItsOrder) {
  const unsigned char row[1] = {0};
  struct Case {
    std::function<void(StandinWriter&)> call;
    bool started;
    const char* log;
  };
  const Case cases[] = {
      {[](StandinWriter& w) { w.begin_job(); }, false, "writer: begin_job; sub: begin_job"},
      {[](StandinWriter& w) { w.end_job(); }, false, "writer: end_job; sub: end_job"},
      {[](StandinWriter& w) { w.close_output(); }, false, "writer: close_output; sub: close_output"},
      {[](StandinWriter& w) { w.erase_page(1.0); }, false, "sub: erase_page 1; writer: erase_page 1.0"},
      {[](StandinWriter& w) { w.begin_glyph(3, 4); }, false, "sub: begin_glyph 3 4; writer: begin_glyph"},
      {[](StandinWriter& w) { w.end_glyph(7); }, false, "sub: end_glyph 7; writer: end_glyph 7"},
      {[](StandinWriter& w) { w.show_glyph(1, 2, 7); }, false, "sub: show_glyph 1 2 7; writer: show_glyph 7"},
      {[](StandinWriter& w) { w.begin_image(nullptr); }, false, "sub: begin_image; writer: begin_image"},
      {[&](StandinWriter& w) { w.pass_mask_row(2, row); }, false, "sub: pass_mask_row 2; writer: pass_mask_row 2"},
      {[&](StandinWriter& w) { w.pass_row(3, row); }, false, "sub: pass_row 3; writer: pass_row 3"},
      {[](StandinWriter& w) { w.end_image(); }, false, "sub: end_image; writer: end_image"},
      {[](StandinWriter& w) { w.paint_shading(nullptr); }, false, "sub: paint_shading; writer: paint_shading"},
      // Fills and strokes follow the writer's own output, on a started page only.
      {[](StandinWriter& w) { w.fill(); }, false, "writer: fill"},
      {[](StandinWriter& w) { w.fill(); }, true, "writer: fill; sub: fill"},
      {[](StandinWriter& w) { w.eofill(); }, true, "writer: eofill; sub: eofill"},
      {[](StandinWriter& w) { w.stroke(); }, true, "writer: stroke; sub: stroke"},
      {[](StandinWriter& w) { w.stroke(); }, false, "writer: stroke"},
      // The written page goes to the sub-device in place of the host report.
      {[](StandinWriter& w) { w.showpage(2); }, true, "writer: showpage 2; sub: showpage 2"},
      {[](StandinWriter& w) { w.copypage(1); }, true, "writer: copypage 1; sub: copypage 1"},
      // Not forwarded.
      {[](StandinWriter& w) { w.begin_file(1, "a.ps"); }, false, "writer: begin_file 1 a.ps"},
      {[](StandinWriter& w) { w.has_marks(); }, false, "writer: has_marks"},
      {[](StandinWriter& w) { w.uses_glyph_cache(); }, false, "writer: uses_glyph_cache"},
      {[](StandinWriter& w) { w.new_halftone(); }, false, "writer: new_halftone"},
      {[](StandinWriter& w) { w.halftone_id(); }, false, "writer: halftone_id"},
      {[](StandinWriter& w) { w.shfill(null_obj()); }, false, "writer: shfill"},
      {[](StandinWriter& w) { w.begin_pdf_page(); }, false, ""},
      {[](StandinWriter& w) { w.devcontrol("newpage"); }, false, ""},
      {[](StandinWriter& w) { w.put_preview(nullptr, 1, 1, 1, 1); }, false, ""},
  };
  for (const Case& c : cases) {
    log.clear();
    writer.started = c.started;
    c.call(writer);
    EXPECT_EQ(joined(log), c.log);
  }
  // A shading painted into a shading pattern stays with the writer.
  log.clear();
  writer.in_pattern = true;
  writer.paint_shading(nullptr);
  EXPECT_EQ(joined(log), "writer: paint_shading");
}

// A sub-device that paints a shading as the preview does, by changing the
// matrix and the current device.
class ShadingPainter : public RecordingDevice {
public:
  using RecordingDevice::RecordingDevice;
  int paint_shading(SHADING* shading) override {
    gstate.ctm = MATRIX{3, 0, 0, 3, 40, 50};
    gstate.outdev = this;
    return RecordingDevice::paint_shading(shading);
  }
};

// The writer writes the shading from the state shfill left, not the one
// the preview left (the main job's work file drew every shfill under it).
TEST_F(ForwardingTest, TheWriterMeetsTheStateTheSubDeviceFound) {
  ShadingPainter painter{&log, "sub"};
  writer.set_subdevice(&painter);
  const GSTATE before = gstate;
  gstate.ctm = MATRIX{1, 0, 0, -1, 7, 8};
  gstate.outdev = &writer;
  writer.paint_shading(nullptr);
  EXPECT_EQ(joined(log), "sub: paint_shading; writer: paint_shading");
  EXPECT_EQ(writer.shading_ctm.d, -1);
  EXPECT_EQ(writer.shading_ctm.tx, 7);
  EXPECT_EQ(writer.shading_device, &writer);
  gstate = before;
}

// A preview that fails: the operation named raises `status` after it is
// recorded.
class FailingPreview : public RecordingDevice {
public:
  using RecordingDevice::RecordingDevice;
  std::string failing;
  int status = E_limitcheck;
  void fill() override { RecordingDevice::fill(), fail("fill"); }
  void begin_image(IMAGE* image) override { RecordingDevice::begin_image(image), fail("begin_image"); }
  void pass_row(int row, const unsigned char* samples) override {
    RecordingDevice::pass_row(row, samples), fail("pass_row");
  }
  void end_image() override { RecordingDevice::end_image(), fail("end_image"); }
  void showpage(int copies) override { RecordingDevice::showpage(copies), fail("showpage"); }

private:
  void fail(const char* operation) {
    if (failing == operation) throw_unwind(status);
  }
};

// The work file is the product: an error in the preview is the preview's,
// and the writer does all of its own work; an image whose preview failed
// passes no more rows to it.
TEST_F(ForwardingTest, AnErrorInThePreviewNeverStopsTheWriter) {
  FailingPreview preview{&log, "sub"};
  writer.set_subdevice(&preview);
  writer.started = true;
  const unsigned char row[1] = {0};
  const auto image = [&](StandinWriter& w) {
    w.begin_image(nullptr);
    w.pass_row(0, row);
    w.pass_row(1, row);
    w.end_image();
  };
  struct Case {
    const char* failing;
    std::function<void(StandinWriter&)> call;
    const char* log;
  };
  const Case cases[] = {
      {"fill", [](StandinWriter& w) { w.fill(); }, "writer: fill; sub: fill"},
      {"begin_image", image,
       "sub: begin_image; writer: begin_image; writer: pass_row 0; writer: pass_row 1; writer: end_image"},
      {"pass_row", image,
       "sub: begin_image; writer: begin_image; sub: pass_row 0; writer: pass_row 0; writer: pass_row 1; "
       "writer: end_image"},
      {"end_image", image,
       "sub: begin_image; writer: begin_image; sub: pass_row 0; writer: pass_row 0; sub: pass_row 1; "
       "writer: pass_row 1; sub: end_image; writer: end_image"},
      // The next image reaches the preview again.
      {"", image,
       "sub: begin_image; writer: begin_image; sub: pass_row 0; writer: pass_row 0; sub: pass_row 1; "
       "writer: pass_row 1; sub: end_image; writer: end_image"},
      {"showpage", [](StandinWriter& w) { w.showpage(1); }, "writer: showpage 1; sub: showpage 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    // Each case on a page of its own (showpage begins the next one once
    // the device has had the page): the failure is said once a page.
    preview.failing = "";
    writer.showpage(1);
    console_scope_begins(CONSOLE_SCOPE::page);
    log.clear();
    preview.failing = c.failing;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run_framed([&] { c.call(writer); }), 0);
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(joined(log), c.log);
    EXPECT_EQ(said, *c.failing ? "%%[ Preview error: limitcheck; the preview of this page is incomplete ]%%\n" : "");
  }
  // Interrupts and the language's unwinding still end what runs.
  for (int status : {static_cast<int>(E_interrupt), static_cast<int>(U_terminated), static_cast<int>(U_stopping)}) {
    preview.failing = "fill";
    preview.status = status;
    EXPECT_EQ(run_framed([&] { writer.fill(); }), status);
  }
}

TEST_F(ForwardingTest, GlyphCachingNeedsBothToAgree) {
  struct Case {
    bool writer_ok, sub_ok, answer;
    const char* log;
  };
  const Case cases[] = {
      {false, true, false, "writer: can_cache_glyph"},
      {true, false, false, "writer: can_cache_glyph; sub: can_cache_glyph 5 6"},
      {true, true, true, "writer: can_cache_glyph; sub: can_cache_glyph 5 6"},
  };
  for (const Case& c : cases) {
    log.clear();
    writer.cache_ok = c.writer_ok;
    sub.cache_ok = c.sub_ok;
    EXPECT_EQ(writer.can_cache_glyph(5, 6), c.answer);
    EXPECT_EQ(joined(log), c.log);
  }
}

TEST_F(ForwardingTest, WithoutASubDeviceNothingIsForwarded) {
  writer.set_subdevice(nullptr);
  writer.started = true;
  writer.begin_job();
  writer.erase_page(1.0);
  writer.fill();
  writer.showpage(1);
  writer.end_job();
  EXPECT_EQ(joined(log), "writer: begin_job; writer: erase_page 1.0; writer: fill; writer: showpage 1; writer: end_job");
}

// ---- a job through the interpreter, the stand-in writer current ----

std::vector<std::string> job_log;
RecordingDevice job_sub{&job_log, "sub"};
StandinWriter job_writer{job_log};

struct JobTest : ::testing::Test {
  void SetUp() override {
    testing::use_page_device_harness();
    testing::harness_module.start = [] {
      testing::start_page_device_harness();
      job_writer.set_subdevice(&job_sub);
      gstate.outdev = &job_writer;
    };
    testing::fresh_interpreter();
    ASSERT_EQ(testing::eval(testing::kDefaultPageDevice), 0);
    job_log.clear();
  }
};

TEST_F(JobTest, TheSlotsAJobCallsInOrder) {
  start_output_device();
  gstate.outdev->begin_file(1, "job.ps");
  ASSERT_EQ(testing::eval("0.5 setgray showpage gsave nulldevice showpage grestore erasepage"), 0);
  gstate.outdev->begin_file(0, nullptr);
  gstate.outdev->end_job();
  EXPECT_EQ(joined(job_log),
            "writer: begin_job; sub: begin_job; writer: begin_file 1 job.ps; "
            // showpage: the page goes out, then initgraphics and erasepage
            "writer: showpage 1; sub: showpage 1; sub: erase_page 1; writer: erase_page 1.0; "
            // under the null device nothing is output, but the page is erased
            "sub: erase_page 1; writer: erase_page 1.0; "
            "sub: erase_page 1; writer: erase_page 1.0; "
            "writer: begin_file 0 null; writer: end_job; sub: end_job");
}

// Through the interpreter: the program never meets the preview's error (the
// operand stack stays as it was) and goes on painting; the failure is said
// once for the page.
TEST_F(JobTest, APreviewErrorStaysOutOfTheProgram) {
  static FailingPreview failing{&job_log, "sub"};
  failing.failing = "fill";
  testing::harness_module.start = [] {
    testing::start_page_device_harness();
    job_writer.set_subdevice(&failing);
    gstate.outdev = &job_writer;
  };
  testing::fresh_interpreter();
  ASSERT_EQ(testing::eval(testing::kDefaultPageDevice), 0);
  job_writer.started = true;
  job_log.clear();
  ::testing::internal::CaptureStdout();
  const std::string stack = testing::ps("7 0 0 10 10 rectfill 0 0 5 5 rectfill");
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(stack, "7");
  EXPECT_EQ(joined(job_log), "writer: fill; sub: fill; writer: fill; sub: fill");
  EXPECT_EQ(said, "%%[ Preview error: limitcheck; the preview of this page is incomplete ]%%\n");
  job_writer.started = false;
}

TEST_F(JobTest, CurrentdevnameNamesTheCurrentDevice) {
  EXPECT_EQ(testing::ps("statusdict /currentdevname get exec"), "(STANDIN)");
  EXPECT_EQ(testing::ps("gsave nulldevice statusdict /currentdevname get exec grestore"), "(STANDIN)")
      << "the null device is a mode of the state, not another device";
  testing::harness_module.start = [] {
    testing::start_page_device_harness();
    gstate.outdev = &null_device();
  };
  EXPECT_EQ(testing::ps("statusdict /currentdevname get exec"), "(nulldevice)");
}

TEST_F(JobTest, AJobWithoutADeviceEndsWithAMessage) {
  gstate.outdev = nullptr;
  ::testing::internal::CaptureStderr();
  int status = run_protected([] {
    start_output_device();
    return 0;
  });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "No output device at the start of the job\n");
  EXPECT_EQ(status, 1);
  exit_status = 0;
}

}  // namespace
}  // namespace q5
