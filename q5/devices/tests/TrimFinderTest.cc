#include "q5/devices/page/TrimFinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "q5/core/host/Switches.h"
#include "q5/devices/tests/PageDeviceHarness.h"

namespace q5 {
namespace {

// Feeds every stroke to the finder before recording it, as the writers do.
class TrimDevice : public testing::RecordingDevice {
public:
  void stroke() override {
    trim_examine_stroke();
    RecordingDevice::stroke();
  }
  // Whether the device paints Separation colorants itself.
  bool has_colorant(std::string_view) override { return direct; }
  bool direct = false;
};

TrimDevice& trim_device() {
  static TrimDevice device;
  return device;
}

void register_with_trim_finder() {
  register_save();
  register_collector();
  register_params();
  register_graphics_state();
  register_null_device();
  register_page_device();
  register_trim_finder();
}

// A4 trimmed, with 36 pt of media round it.
constexpr double kMargin = 36, kA4W = 595.2756, kA4H = 841.8898;

std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", v);
  return text;
}

std::string line(double x0, double y0, double x1, double y1) {
  return "newpath " + num(x0) + " " + num(y0) + " moveto " + num(x1) + " " + num(y1) + " lineto stroke\n";
}

// Eight crop marks of length `len`, `gap` points outside each corner of
// the box, in the current colour and line width.
std::string crop_marks(double llx, double lly, double urx, double ury, double gap = 9, double len = 20) {
  std::string s;
  for (double y : {lly, ury}) {
    s += line(llx - gap - len, y, llx - gap, y);
    s += line(urx + gap, y, urx + gap + len, y);
  }
  for (double x : {llx, urx}) {
    s += line(x, lly - gap - len, x, lly - gap);
    s += line(x, ury + gap, x, ury + gap + len);
  }
  return s;
}

std::string a4_marks(double gap = 9, double len = 20) {
  return crop_marks(kMargin, kMargin, kMargin + kA4W, kMargin + kA4H, gap, len);
}

class TrimFinderTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::use_page_device_harness();
    testing::harness_module.register_module = register_with_trim_finder;
    testing::harness_module.start = [] {
      testing::start_page_device_harness();
      geometry.resolution_x = geometry.resolution_y = 72;  // one pixel a point
      gstate.outdev = &trim_device();
    };
    trim_finder = TRIM_FINDER{};
    trim_finder.search = true;
  }

  // The page (A4 plus the margins) set up, then the program.
  static void run_marks(const std::string& program) {
    const std::string page = std::string(testing::kDefaultPageDevice) + "<< /PageSize [" + num(kA4W + 2 * kMargin) +
                             " " + num(kA4H + 2 * kMargin) + "] >> setpagedevice\n";
    EXPECT_EQ(testing::ps(page + program), "") << program;
  }
  // The same, then the finder's box.
  static int run_page(const std::string& program, BBOX& box) {
    run_marks(program);
    return trim_get_box(box);
  }
};

void expect_box(const BBOX& got, double llx, double lly, double urx, double ury, const std::string& what) {
  EXPECT_NEAR(got.llx, llx, 0.02) << what;
  EXPECT_NEAR(got.lly, lly, 0.02) << what;
  EXPECT_NEAR(got.urx, urx, 0.02) << what;
  EXPECT_NEAR(got.ury, ury, 0.02) << what;
}

TEST_F(TrimFinderTest, CropMarksInRegistrationBlackGiveTheTrimBox) {
  struct Case {
    const char* colour;
    int kind;
  };
  const Case cases[] = {
      {"0 0 0 1 setcmykcolor", TRIM_ONE_WIDTH},
      {"1 1 1 1 setcmykcolor", TRIM_ONE_WIDTH},  // registration colour
      {"[/Separation /All /DeviceCMYK { dup dup dup }] setcolorspace 1 setcolor", TRIM_ONE_WIDTH},
      {"0 setgray", TRIM_ONE_WIDTH},
      {"0 0 0 setrgbcolor", TRIM_ONE_WIDTH},
      {"1 0 0 0 setcmykcolor", TRIM_NONE},  // cyan
      {"0.5 setgray", TRIM_NONE},
      {"0 0 1 setrgbcolor", TRIM_NONE},
      // The transfer decides what counts as black.
      {"0 0 0 1 setcmykcolor { pop 0.5 } settransfer", TRIM_NONE},
      {"1 0 0 0 setcmykcolor { pop 0 } settransfer", TRIM_ONE_WIDTH},
  };
  for (const Case& c : cases) {
    BBOX box;
    const int kind = run_page(std::string(c.colour) + " 1 setlinewidth\n" + a4_marks(), box);
    EXPECT_EQ(kind, c.kind) << c.colour;
    if (c.kind == TRIM_NONE)
      expect_box(box, 0, 0, 0, 0, c.colour);
    else
      expect_box(box, kMargin, kMargin, kMargin + kA4W, kMargin + kA4H, c.colour);
  }
}

TEST_F(TrimFinderTest, SeparationsTheDevicePaintsCountByTheirBlackInk) {
  const std::pair<const char*, int> cases[] = {
      {"[/Separation /All /DeviceCMYK { dup dup dup }] setcolorspace 1 setcolor", TRIM_ONE_WIDTH},
      {"[/Separation /Black /DeviceCMYK { 0 0 0 4 -1 roll }] setcolorspace 1 setcolor", TRIM_ONE_WIDTH},
      {"[/Separation /All /DeviceCMYK { dup dup dup }] setcolorspace 0.5 setcolor", TRIM_NONE},
      {"[/Separation /Cyan /DeviceCMYK { 0 0 0 }] setcolorspace 1 setcolor", TRIM_NONE},
      {"[/Separation /Spot /DeviceCMYK { 0 0 0 4 -1 roll }] setcolorspace 1 setcolor", TRIM_NONE},
  };
  trim_device().direct = true;
  for (const auto& [colour, kind] : cases) {
    BBOX box;
    EXPECT_EQ(run_page(std::string(colour) + "\n" + a4_marks(), box), kind) << colour;
  }
  trim_device().direct = false;
}

TEST_F(TrimFinderTest, MarksUnderAnyCtmGiveTheBoxInPoints) {
  // The same marks through a scaled and translated user space.
  BBOX box;
  const std::string program = "0 setgray 2 setlinewidth 10 20 translate 0.5 0.5 scale\n" +
                              crop_marks(2 * (kMargin - 10), 2 * (kMargin - 20), 2 * (kMargin + kA4W - 10),
                                         2 * (kMargin + kA4H - 20), 18, 40);
  EXPECT_EQ(run_page(program, box), TRIM_ONE_WIDTH);
  expect_box(box, kMargin, kMargin, kMargin + kA4W, kMargin + kA4H, "scaled");
  // A fresh page of marks is needed after trim_get_box: it empties the finder.
  EXPECT_EQ(trim_get_box(box), TRIM_NONE);
}

TEST_F(TrimFinderTest, TrimMarksStandingOffWinOverBleedMarksThatTouch) {
  // Bleed marks 8.5 pt outside the trim box, touching their corners, and
  // trim marks with a gap at the same corners.
  const double b = 8.5;
  const std::string marks = crop_marks(kMargin - b, kMargin - b, kMargin + kA4W + b, kMargin + kA4H + b, 0, 20) +
                            a4_marks(b + 2, 15);
  BBOX box;
  EXPECT_EQ(run_page("0 setgray\n" + marks, box), TRIM_ONE_WIDTH);
  expect_box(box, kMargin, kMargin, kMargin + kA4W, kMargin + kA4H, "bleed and trim");
  // Without the trim marks the bleed marks give their own box.
  EXPECT_EQ(run_page("0 setgray\n" + crop_marks(kMargin - b, kMargin - b, kMargin + kA4W + b, kMargin + kA4H + b, 0),
                     box),
            TRIM_ONE_WIDTH);
  expect_box(box, kMargin - b, kMargin - b, kMargin + kA4W + b, kMargin + kA4H + b, "bleed only");
}

TEST_F(TrimFinderTest, TwoLineWidthsFallBackToAllWidths) {
  // The first four marks (one diagonal pair of corners) in 1 pt, the rest in
  // 0.25 pt: the last width alone does not describe a box.
  const double llx = kMargin, lly = kMargin, urx = kMargin + kA4W, ury = kMargin + kA4H;
  const std::string first = line(llx - 29, lly, llx - 9, lly) + line(llx, lly - 29, llx, lly - 9) +
                            line(urx + 9, ury, urx + 29, ury) + line(urx, ury + 9, urx, ury + 29);
  const std::string second = line(urx + 9, lly, urx + 29, lly) + line(urx, lly - 29, urx, lly - 9) +
                             line(llx - 29, ury, llx - 9, ury) + line(llx, ury + 9, llx, ury + 29);
  BBOX box;
  EXPECT_EQ(run_page("0 setgray 1 setlinewidth\n" + first + "0.25 setlinewidth\n" + second, box), TRIM_ALL_WIDTHS);
  expect_box(box, llx, lly, urx, ury, "two widths");

  run_marks("0 setgray 1 setlinewidth\n" + first + "0.25 setlinewidth\n" + second);
  const std::string dsc = trim_write_dsc();
  EXPECT_EQ(dsc.substr(0, 5), "% ?\r\n") << dsc;
}

TEST_F(TrimFinderTest, ABoxBelowFivePointsIsNotTakenFromOneWidth) {
  BBOX box;
  // 4 x 4 points: below the one-width threshold, so only the uncertain
  // all-widths answer remains.
  EXPECT_EQ(run_page("0 setgray\n" + crop_marks(100, 100, 104, 104), box), TRIM_ALL_WIDTHS);
  // 6 x 6 points pass.
  EXPECT_EQ(run_page("0 setgray\n" + crop_marks(100, 100, 106, 106), box), TRIM_ONE_WIDTH);
  expect_box(box, 100, 100, 106, 106, "6 x 6");
}

TEST_F(TrimFinderTest, AddtrimpointWinsOverMarks) {
  BBOX box;
  const std::string program =
      "0 setgray\n" + a4_marks() + "statusdict begin 50 60 addtrimpoint 300 400 addtrimpoint end\n";
  EXPECT_EQ(run_page(program, box), TRIM_EXPLICIT);
  expect_box(box, 50, 60, 300, 400, "explicit");
  // Through the CTM, and without the search switch too.
  trim_finder.search = false;
  EXPECT_EQ(run_page("10 10 translate statusdict begin 0 0 addtrimpoint 100 50 addtrimpoint end", box),
            TRIM_EXPLICIT);
  expect_box(box, 10, 10, 110, 60, "translated");

  const std::pair<const char*, const char*> errors[] = {
      {"statusdict begin (a) 1 addtrimpoint end", "/typecheck"},
      {"statusdict begin 1 /b addtrimpoint end", "/typecheck"},
      {"statusdict begin 1 addtrimpoint end", "/stackunderflow"},
  };
  for (const auto& [program, error] : errors) EXPECT_EQ(testing::ps_error(program), error) << program;
}

TEST_F(TrimFinderTest, TheClipLimitsTheMarks) {
  BBOX box;
  // Marks fully outside the clip are ignored.
  EXPECT_EQ(run_page("0 setgray newpath 100 100 moveto 200 100 lineto 200 200 lineto closepath clip newpath\n" + a4_marks(), box), TRIM_NONE);
  // Points beyond the clip are clamped to it: marks running past the clip
  // edge still give their box.
  const std::string long_marks = crop_marks(kMargin, kMargin, kMargin + kA4W, kMargin + kA4H, 9, 200);
  EXPECT_EQ(run_page("0 setgray\n" + long_marks, box), TRIM_ONE_WIDTH);
  expect_box(box, kMargin, kMargin, kMargin + kA4W, kMargin + kA4H, "clamped");
  // A clip 5 pt inside the top edge: the top marks, close enough to reach
  // it with their width, are clamped onto the clip edge.
  const double top = kMargin + kA4H - 5;
  EXPECT_EQ(run_page("0 setgray newpath 0 0 moveto 700 0 lineto 700 " + num(top) + " lineto 0 " + num(top) +
                         " lineto closepath clip newpath 1 setlinewidth\n" + a4_marks(),
                     box),
            TRIM_ONE_WIDTH);
  expect_box(box, kMargin, kMargin, kMargin + kA4W, top, "cut by the clip");
}

TEST_F(TrimFinderTest, BadMarksNeverCrash) {
  const char* programs[] = {
      // Zero-length marks.
      "0 setgray newpath 10 10 moveto 10 10 lineto stroke newpath 500 700 moveto 500 700 lineto stroke",
      // A singular CTM.
      "0 setgray [0 0 0 0 0 0] concat newpath 10 10 moveto 10 100 lineto stroke",
      // Huge coordinates.
      "0 setgray newpath -1e8 10 moveto 1e8 10 lineto stroke newpath 10 -1e8 moveto 10 1e8 lineto stroke",
      "0 setgray 1e-6 1e-6 scale newpath 0 0 moveto 1e9 0 lineto stroke",
  };
  for (const char* program : programs) {
    BBOX box;
    testing::ps(program);
    const int kind = trim_get_box(box);
    EXPECT_TRUE(kind == TRIM_NONE || kind == TRIM_ALL_WIDTHS || kind == TRIM_ONE_WIDTH) << program;
    EXPECT_TRUE(std::isfinite(box.llx) && std::isfinite(box.lly) && std::isfinite(box.urx) && std::isfinite(box.ury))
        << program;
  }
}

TEST_F(TrimFinderTest, DscTextIsExact) {
  run_marks("0 setgray\n" + a4_marks());
  EXPECT_EQ(trim_write_dsc(),
            "%WQ5TrimBox: 36.00 36.00 631.28 877.89\r\n%WQ5TrimWidth:  210.00\r\n%WQ5TrimHeight: 297.00\r\n");
  EXPECT_EQ(trim_write_dsc(),
            "% !!! Warning, missing or bad trimbox !!! %\r\n%WQ5TrimBox: 0.00 0.00 0.00 0.00\r\n"
            "%WQ5TrimWidth:  0.00\r\n%WQ5TrimHeight: 0.00\r\n");
}

TEST(TrimSwitchTest, SwitchesAndResetHook) {
  const std::pair<const char*, TRIM_FINDER> cases[] = {
      {"/findtrim", [] { TRIM_FINDER t; t.search = true; return t; }()},
      {"/getbox", [] { TRIM_FINDER t; t.search = t.get_box_only = true; return t; }()},
      {"/trimdebug", [] { TRIM_FINDER t; t.search = t.debug = true; return t; }()},
      {"/FINDT", [] { TRIM_FINDER t; t.search = true; return t; }()},
  };
  for (const auto& [word, expected] : cases) {
    trim_finder = TRIM_FINDER{};
    EXPECT_TRUE(trim_switch(word, switch_value(word))) << word;
    EXPECT_EQ(trim_finder.search, expected.search) << word;
    EXPECT_EQ(trim_finder.get_box_only, expected.get_box_only) << word;
    EXPECT_EQ(trim_finder.debug, expected.debug) << word;
  }
  EXPECT_FALSE(trim_switch("/findtrim=1", "1"));
  EXPECT_FALSE(trim_switch("/f", ""));
  EXPECT_FALSE(trim_switch("/ps", ""));

  trim_finder.explicit_box.add_point(1, 2);
  trim_finder.all_widths.left_x = 5;
  trim_finder.last_linewidth = 3;
  trim_finder_reset_hook();
  EXPECT_FALSE(trim_finder.search || trim_finder.get_box_only || trim_finder.debug);
  EXPECT_TRUE(trim_finder.explicit_box.is_empty());
  EXPECT_TRUE(trim_finder.all_widths.box_empty());
  EXPECT_EQ(trim_finder.last_linewidth, 3);  // survives, as it does across pages
  trim_finder = TRIM_FINDER{};
}

}  // namespace
}  // namespace q5
