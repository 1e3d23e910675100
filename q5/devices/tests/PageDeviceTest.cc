/*
 * Tests of the page device operators, run as PostScript programs through the page device harness.
 * Each test hands a program to the harness, which starts a fresh interpreter, and compares the
 * operand stack text it returns. Tests then read the globals the program changed: geometry,
 * gstate, device_raster, page_matrix, showpage_count and the harness device's log. The checks
 * cover requests that setpagedevice refuses, page size and orientation on the raster, landscape
 * bits, nosetpage, process colour models, and merging of the device dictionary. They also cover
 * the EndPage and BeginPage procedures, copy counts, nested page procedures and console messages
 * said once a page.
 */
#include "q5/devices/page/PageDevice.h"

#include <gtest/gtest.h>

#include <string>

#include "q5/core/hooks/GraphicsLink.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/ConsoleMessages.h"
#include "q5/devices/testing/tests/RasterHarness.h"
#include "q5/devices/tests/PageDeviceHarness.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {
namespace {

using testing::harness_device;
using testing::StackCase;

// Fixture shared by the page device tests; every program it runs is preceded by the default page
// device setup.
class PageDeviceTest : public ::testing::Test {
protected:
  // The start hook set here runs when the harness starts an interpreter. At 72 pixels an inch,
  // raster sizes equal page sizes in points, so the tests can compare them directly. A test that
  // needs other starting state replaces the hook before running its program, as
  // NosetpageKeepsThePageBox does.
  void SetUp() override {
    testing::use_page_device_harness();
    testing::harness_module.start = [] {
      testing::start_page_device_harness();
      geometry.resolution_x = geometry.resolution_y = 72;  // one pixel a point
    };
  }
  // The program after a fresh interpreter with the default page device.
  static std::string with_device(const std::string& program) {
    return testing::ps(std::string(testing::kDefaultPageDevice) + program);
  }
  // The same as with_device, but the text returned is that of the error the program raised, such
  // as "/typecheck".
  static std::string error_with_device(const std::string& program) {
    return testing::ps_error(std::string(testing::kDefaultPageDevice) + program);
  }
};

TEST_F(PageDeviceTest, SetpagedeviceRefusesBadRequests) {
  // Each program pairs with the error name it must raise. PageSize needs exactly two positive
  // numbers: [1 2 3] and [100] give rangecheck, and so do a negative or zero side.
  // ProcessColorModel needs a name: a string gives typecheck, an unknown name gives undefined. A
  // real NumCopies, a string #copies and a non-boolean EndPage result fail only once showpage uses
  // them. setpage with two operands underflows.
  const StackCase cases[] = {
      {"5 setpagedevice", "/typecheck"},
      {"<< >> noaccess setpagedevice", "/invalidaccess"},
      {"<< /ProcessColorModel (DeviceCMYK) >> setpagedevice", "/typecheck"},
      {"<< /ProcessColorModel /DeviceLab >> setpagedevice", "/undefined"},
      {"<< /PageSize 5 >> setpagedevice", "/typecheck"},
      {"<< /PageSize [1 2] noaccess >> setpagedevice", "/invalidaccess"},
      {"<< /PageSize [1 2 3] >> setpagedevice", "/rangecheck"},
      {"<< /PageSize [100] >> setpagedevice", "/rangecheck"},
      {"<< /PageSize [(a) 2] >> setpagedevice", "/typecheck"},
      {"<< /PageSize [-595 842] >> setpagedevice", "/rangecheck"},
      {"<< /PageSize [595 0] >> setpagedevice", "/rangecheck"},
      {"<< /landscape true >> setpagedevice", "/typecheck"},
      {"<< /Orientation 1.5 >> setpagedevice", "/typecheck"},
      {"<< /ProcessColorModel /DeviceCMYK /WQ5ColorSeparation 1 >> setpagedevice", "/typecheck"},
      {"<< /NumCopies 1.0 >> setpagedevice showpage", "/typecheck"},
      {"/#copies (1) def showpage", "/typecheck"},
      {"<< /EndPage { pop pop 5 } >> setpagedevice showpage", "/typecheck"},
      {"statusdict begin 595 842 (0) 0 setpageparams end", "/typecheck"},
      {"statusdict begin 595 842 setpage end", "/stackunderflow"},
  };
  // The program is streamed with the failure, so the failing case is named.
  for (const StackCase& c : cases) EXPECT_EQ(error_with_device(c.program), c.stack) << c.program;
}

TEST_F(PageDeviceTest, ARefusedRequestChangesNothing) {
  // The request carries a good PageSize and a bad landscape; because it is refused as a whole,
  // PageSize is still unknown afterwards, as it was before. cleartomark drops whatever the failed
  // call left above the mark.
  EXPECT_EQ(testing::ps_stopping(std::string(testing::kDefaultPageDevice) +
                                 "currentpagedevice /PageSize known "
                                 "mark { << /PageSize [100 200] /landscape (x) >> setpagedevice } stopped cleartomark "
                                 "currentpagedevice /PageSize known"),
            "false false");
  // The geometry and the graphics state page width also keep their defaults.
  EXPECT_EQ(geometry.rotation, 0);
  EXPECT_DOUBLE_EQ(gstate.page_width, DEFAULT_PAGE_WIDTH);
}

TEST_F(PageDeviceTest, PageParametersReachTheRaster) {
  // Each case gives the PageSize the page device reports, the raster's upper right corner in
  // pixels, and gstate.orientation. For setpageparams, orientation 0 swaps the sides: 595 by 842
  // becomes [842 595]. A width of 100.5 points becomes 101 raster pixels. landscape 1 turns the
  // raster to 400 by 300, while PageSize stays [300 400].
  const struct {
    const char* program;
    const char* page_size;
    double raster_w, raster_h;
    int orientation;
  } cases[] = {
      {"statusdict begin 595 842 0 0 setpageparams end", "[842 595]", 842, 595, 0},
      {"statusdict begin 595 842 0 1 setpageparams end", "[595 842]", 595, 842, 1},
      {"statusdict begin 595 842 1 setpage end", "[595 842]", 595, 842, 1},
      {"statusdict begin 100.5 200 0 2 setpageparams end", "[200 100.5]", 200, 101, 2},
      {"<< /PageSize [300 400] >> setpagedevice", "[300 400]", 300, 400, 1},
      {"<< /PageSize [300 400] /landscape 1 >> setpagedevice", "[300 400]", 400, 300, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_device(std::string(c.program) + " currentpagedevice /PageSize get"), c.page_size) << c.program;
    EXPECT_EQ(device_raster.urx, c.raster_w) << c.program;
    EXPECT_EQ(device_raster.ury, c.raster_h) << c.program;
    EXPECT_EQ(gstate.orientation, c.orientation) << c.program;
    // The graphics state's page box must be the device raster itself, not a copy.
    EXPECT_EQ(gstate.page_box, &device_raster);
  }
}

TEST_F(PageDeviceTest, LandscapeBitsTurnAndMirrorThePage) {
  // landscape 6 sets rotation 2 and the mirror flag together; the raster keeps its 300-pixel
  // width.
  EXPECT_EQ(with_device("<< /landscape 6 /PageSize [300 400] >> setpagedevice"), "");
  EXPECT_EQ(geometry.rotation, 2);
  EXPECT_TRUE(geometry.mirror);
  EXPECT_EQ(device_raster.urx, 300);
  // The default matrix is the one of the geometry switches with those settings.
  EXPECT_DOUBLE_EQ(page_matrix.a, -1);
  EXPECT_DOUBLE_EQ(page_matrix.d, -1);
  // A landscape of -1 is accepted and brings the rotation back to 0.
  EXPECT_EQ(with_device("<< /landscape -1 >> setpagedevice"), "");
  EXPECT_EQ(geometry.rotation, 0);
}

TEST_F(PageDeviceTest, NosetpageKeepsThePageBox) {
  // Here the start hook turns on nosetpage and sets a 100 by 50 page. The request below is still
  // recorded in the page device dictionary, but the page box, orientation and raster keep the
  // start values, whatever PageSize and Orientation asked for.
  testing::harness_module.start = [] {
    testing::start_page_device_harness();
    geometry.resolution_x = geometry.resolution_y = 72;
    geometry.nosetpage = true;
    gstate.page_width = 100;
    gstate.page_height = 50;
  };
  EXPECT_EQ(with_device("<< /PageSize [300 400] /Orientation 3 >> setpagedevice "
                        "currentpagedevice /PageSize get"),
            "[300 400]");
  EXPECT_EQ(gstate.page_width, 100);
  EXPECT_EQ(gstate.orientation, 1);
  EXPECT_EQ(device_raster.urx, 100);
  EXPECT_EQ(device_raster.ury, 50);
}

TEST_F(PageDeviceTest, ProcessColorModelChangesOnlyForSeparations) {
  // A ProcessColorModel request only takes effect together with WQ5ColorSeparation. Without it,
  // DeviceCMYK leaves the gray model with one colorant. The count comes from statusdict's
  // processcolors procedure.
  const COLOR_FAMILIES& f = color_families();
  const struct {
    const char* request;
    int model;
    int colorants;
  } cases[] = {
      {"<< /ProcessColorModel /DeviceCMYK >>", f.gray, 1},
      {"<< /ProcessColorModel /DeviceCMYK /WQ5ColorSeparation true >>", f.cmyk, 4},
      {"<< /ProcessColorModel /DeviceRGB /WQ5ColorSeparation true >>", f.rgb, 3},
      {"<< /ProcessColorModel /DeviceGray /WQ5ColorSeparation true >>", f.gray, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_device(std::string(c.request) + " setpagedevice statusdict /processcolors get exec"),
              std::to_string(c.colorants))
        << c.request;
    EXPECT_EQ(gstate.process_colormodel, c.model) << c.request;
  }
}

TEST_F(PageDeviceTest, SetpagedeviceMergesAndRunsTheProcedures) {
  // EndPage(2) of the old device, Install, then BeginPage with a count of 0.
  EXPECT_EQ(testing::ps("<< /A 1 /EndPage { 2 array astore /old exch def true } >> setpagedevice "
                        "/old 0 def showpage showpage "
                        "<< /B 2 /Install { /installed true def } /BeginPage { /began exch def } >> setpagedevice "
                        "old installed began currentpagedevice /A get currentpagedevice /B get count"),
            "[2 2] true 0 1 2 5");
  // Every testing::ps call starts afresh, so the dictionary built above is gone and the page
  // device is empty.
  EXPECT_EQ(testing::ps("currentpagedevice length"), "0");
}

TEST_F(PageDeviceTest, EndPageDecidesWhetherThePageIsOutput) {
  const struct {
    const char* device;
    const char* program;
    const char* shows;
    const char* stack;
  } cases[] = {
      {"<< >>", "showpage copypage", "", ""},
      {"<< /EndPage { pop pop false } >>", "showpage", "", ""},
      {"<< /EndPage { exch pop 2 ne } >>", "showpage copypage", "showpage 1 copypage 1", ""},
      {"<< /EndPage { exch pop 0 eq } >>", "showpage copypage", "showpage 1", ""},
      // An error inside EndPage ends it only; what it left is dropped.
      {"<< /EndPage { 7 8 nosuchname } >>", "9 showpage", "", "9"},
      // The count comes from NumCopies, else from #copies.
      {"<< /EndPage { pop pop true } /NumCopies 3 >>", "showpage", "showpage 3", ""},
      {"<< /EndPage { pop pop true } /NumCopies 1 array 0 get >>", "/#copies 2 def showpage", "showpage 2", ""},
      {"<< /EndPage { pop pop true } >>", "/#copies 0 def showpage", "", ""},
      // Under the null device nothing is output.
      {"<< /EndPage { pop pop true } >>", "nulldevice showpage", "", ""},
  };
  for (const auto& c : cases) {
    std::string stack = testing::ps_stopping(std::string(c.device) + " setpagedevice " + c.program);
    EXPECT_EQ(stack, c.stack) << c.device << " " << c.program;
    std::string shows;
    // Only log lines that begin with showpage or copypage are joined; rfind from position 0 tests
    // the prefix.
    for (const std::string& line : harness_device().log())
      if (line.rfind("showpage", 0) == 0 || line.rfind("copypage", 0) == 0) shows += (shows.empty() ? "" : " ") + line;
    EXPECT_EQ(shows, c.shows) << c.device << " " << c.program;
  }
}

TEST_F(PageDeviceTest, BeginPageGetsTheShowpageCountAndWithoutItTheCountGoes) {
  // BeginPage appends its count to /log: 0 after setpagedevice, then one
  // more after each showpage and copypage.
  EXPECT_EQ(testing::ps("/log [] def << /EndPage { pop pop true } "
                        "/BeginPage { [ log aload pop counttomark 2 add -1 roll ] /log exch def } >> setpagedevice "
                        "showpage copypage showpage log"),
            "[0 1 2 3]");
  // Without BeginPage, the 1 the program pushed is all that stays, after both showpage and
  // copypage.
  EXPECT_EQ(testing::ps("<< /EndPage { pop pop true } >> setpagedevice 1 showpage copypage"), "1");
  // A BeginPage that fails does not disturb the operand stack, so the 1 survives.
  EXPECT_EQ(testing::ps_stopping("<< /BeginPage { pop nosuchname } >> setpagedevice 1 showpage"), "1");
}

TEST_F(PageDeviceTest, APageProcedureThatShowsPagesItselfIsBounded) {
  // Each nested showpage runs EndPage again; the execution stack's limit
  // ends the nesting inside the procedure, which then counts as failed.
  EXPECT_EQ(testing::ps_stopping("<< /EndPage { pop pop showpage true } >> setpagedevice showpage 7"), "7");
  // A BeginPage that calls copypage runs EndPage and then BeginPage again on every level, so it
  // too is bounded; the 7 after setpagedevice is still pushed.
  EXPECT_EQ(testing::ps_stopping("<< /EndPage { pop pop true } /BeginPage { pop copypage } >> setpagedevice 7"), "7");
}

TEST_F(PageDeviceTest, APageProcedureThatShowsPagesEndsAFewPagesDown) {
  // Each level outputs a page on its way down: the nesting ends long before
  // the execution stack would, after a handful of pages.
  EXPECT_EQ(testing::ps_stopping("<< /BeginPage { pop showpage } >> setpagedevice 7"), "7");
  // The page count shows that some pages were output, and that their number stayed small.
  EXPECT_GE(showpage_count, 2);
  EXPECT_LE(showpage_count, 10);
}

TEST_F(PageDeviceTest, ShowpageStartsAFreshPageAndCopypageKeepsIt) {
  // showpage resets the graphics state, bringing the line width back to 1.0; copypage keeps 3.0.
  EXPECT_EQ(with_device("3 setlinewidth showpage currentlinewidth 3 setlinewidth copypage currentlinewidth"),
            "1.0 3.0");
}

// A message said once a page is said again on the next page once the page
// went to the current device through showpage or copypage, whatever the
// device: a plain one (the recording device, as the preview writer) and
// the raster test device, not only the writers. A page that EndPage keeps
// back, or one under the null device, reached no device and shares the
// next page's.
TEST_F(PageDeviceTest, WhatIsSaidOnceAPageIsSaidOnEachPage) {
  // Two output devices: the harness's recording device, and the raster harness started on a fresh
  // raster page with the page device hooks installed.
  const struct {
    const char* name;
    void (*start)();
  } devices[] = {
      {"recording", [] { testing::start_page_device_harness(); }},
      {"raster",
       [] {
         testing::start_page_device_harness();
         testing::raster_page = testing::RASTER_PAGE{};
         testing::start_raster_harness();
         use_page_device_hooks();
       }},
  };
  // Each page ending is paired with how many times the message, said once on each of two pages,
  // reaches stdout.
  const struct {
    const char* page_end;
    int said;  // times the message is said over two pages
  } cases[] = {
      {"showpage", 2},
      {"copypage", 2},
      {"gsave nulldevice showpage grestore", 1},
      {"<< /EndPage { pop pop false } >> setpagedevice showpage", 1},
  };
  for (const auto& d : devices) {
    testing::harness_module.start = d.start;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(d.name) + ": " + c.page_end);
      testing::fresh_interpreter();
      // The page scope is opened before the default page device is set up, so warnings said on the
      // first page belong to a page scope.
      console_scope_begins(CONSOLE_SCOPE::page);
      ASSERT_EQ(testing::eval(testing::kDefaultPageDevice), 0);
      ::testing::internal::CaptureStdout();
      // The same warning is said on each of two pages, each page ended the case's way.
      for (int page = 0; page < 2; ++page) {
        console_warning_once(CONSOLE_SCOPE::page, "the fault", "the fault of this page");
        ASSERT_EQ(testing::eval(c.page_end), 0);
      }
      // Flushing before the capture ends makes pending console output reach stdout, so it is
      // counted.
      flush_console();
      const std::string said = ::testing::internal::GetCapturedStdout();
      int times = 0;
      // Each search starts one character past the last hit, so every occurrence is counted once.
      for (std::size_t at = said.find("the fault of this page"); at != std::string::npos;
           at = said.find("the fault of this page", at + 1))
        ++times;
      EXPECT_EQ(times, c.said) << said;
    }
  }
  // The raster case ran last, so its device is still the current output device.
  EXPECT_EQ(current_output_device(), &testing::raster_device());
}

}  // namespace
}  // namespace q5
