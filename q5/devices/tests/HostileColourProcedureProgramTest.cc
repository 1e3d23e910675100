// Procedures the interpreter runs while it paints or sets up painting (CIE
// decode and encode procedures, TransformPQR, transfer, black generation and
// undercolour removal, spot functions, tint transforms, Indexed lookups)
// that clear the path, call showpage, initgraphics or grestoreall, or leave
// a gsave with a clip behind. Each program goes through the PDF writer
// ("/opdf", and with the work-file line's switches), the page files ("/ps")
// and the preview ("/pv"): q5 ends
// normally, prints every case's line, writes one page per case, the PDF
// passes `qpdf --check`, and no temporary file stays in the output folder.
// Ghostscript runs each context's pages too, and every line it prints
// before it ends (it stops at a showpage in a tint transform) must be ours.
//
// Then grestoreall and restore at job level: the job's page device stays,
// so the page that follows is written on every device, and no way of
// losing the device ends a run with status 0 and no page. Last, an EndPage
// whose result is no boolean fails its page once, said once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/devices/tests/CommandOutput.h"
#include "q5/devices/tests/PdfWriterChecks.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;

// What each procedure runs, inside `stopped` (the page operators are
// refused there).
const char* const kPaintingOperators[] = {"newpath", "showpage", "initgraphics", "grestoreall",
                                          "gsave 20 20 30 30 rectclip"};

struct COLOUR_CONTEXT {
  const char* name;
  const char* setup;  // sets the colour up with Hostile inside a procedure
};

#define Q5_WHITE "/WhitePoint [0.9505 1 1.089]"
#define Q5_PQR "/MatrixPQR [1 0 0 0 1 0 0 0 1] /RangePQR [-0.5 2 -0.5 2 -0.5 2] "
#define Q5_KEEP_V "{5 1 roll 4 {pop} repeat}"

const COLOUR_CONTEXT kColourContexts[] = {
    {"CIEBasedABC DecodeABC",
     "[/CIEBasedABC << /DecodeABC [{Hostile} {} {}] " Q5_WHITE " >>] setcolorspace 0.5 0.5 0.5 setcolor"},
    {"CIEBasedA DecodeLMN", "[/CIEBasedA << /DecodeLMN [{Hostile} {} {}] " Q5_WHITE " >>] setcolorspace 0.5 setcolor"},
    {"CIEBasedDEF DecodeDEF",
     "[/CIEBasedDEF << /DecodeDEF [{Hostile} {} {}] /Table [2 2 2 [<000000FFFFFF000000FFFFFF> "
     "<000000FFFFFF000000FFFFFF>]] " Q5_WHITE " >>] setcolorspace 0.5 0.5 0.5 setcolor"},
    {"colour rendering EncodeABC",
     "<< /ColorRenderingType 1 " Q5_WHITE " " Q5_PQR "/TransformPQR [" Q5_KEEP_V " " Q5_KEEP_V " " Q5_KEEP_V
     "] /EncodeABC [{Hostile} {} {}] >> setcolorrendering [/CIEBasedABC << " Q5_WHITE
     " >>] setcolorspace 0.3 0.4 0.5 setcolor"},
    {"colour rendering TransformPQR",
     "<< /ColorRenderingType 1 " Q5_WHITE " " Q5_PQR "/TransformPQR [{Hostile 5 1 roll 4 {pop} repeat} " Q5_KEEP_V
     " " Q5_KEEP_V "] >> setcolorrendering [/CIEBasedABC << " Q5_WHITE " >>] setcolorspace 0.3 0.4 0.5 setcolor"},
    {"transfer", "{Hostile} settransfer 0.5 setgray"},
    {"spot function", "60 45 {Hostile add 2 div} setscreen 0.5 setgray"},
    {"Separation tint transform", "[/Separation /Spot /DeviceCMYK {Hostile 0 0 0}] setcolorspace 0.5 setcolor"},
    {"DeviceN tint transform", "[/DeviceN [/A /B] /DeviceGray {Hostile add 2 div}] setcolorspace 0.2 0.3 setcolor"},
    {"black generation and undercolour removal",
     "{Hostile} setblackgeneration {Hostile} setundercolorremoval 0.2 0.5 0.7 setrgbcolor"},
    {"Indexed lookup", "[/Indexed /DeviceRGB 1 {Hostile pop 1 0 0}] setcolorspace 0 setcolor"},
};

#undef Q5_WHITE
#undef Q5_PQR
#undef Q5_KEEP_V

const char* const kHostileDefinition = "/Hostile { { Op } stopped pop } def\n";

// The switches the converter's work-file line runs q5 with.
const char* const kWorkFileLine = "/colorseparation /r=2540 /findtrim /ppdf";

// One page: the context's colour, a fill and a stroke in it, its line.
std::string colour_page(const COLOUR_CONTEXT& c, const char* op, const std::string& line) {
  return "/Op { " + std::string(op) + " } def gsave " + c.setup +
         " 10 10 100 100 rectfill 0 0 moveto 200 200 lineto stroke grestore (" + line + ") = showpage\n";
}

std::string colour_case_line(std::size_t n, const char* op, const char* context) {
  return "after " + std::to_string(n) + ", " + op + " in " + context;
}

// A spot function whose own spot function erases the page: the erase is
// refused at once, where it used to run for every sample of every cell.
const char* const kNestedSpot =
    "{ 60 45 { 60 45 { erasepage add 2 div } setscreen add 2 div } setscreen } stopped pop "
    "0.5 setgray 10 10 100 100 rectfill";

std::vector<std::string> printed_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

struct HostileColourProcedureProgramTest : q5::testing::PDF_PROGRAM_TEST {
  // Pages written by the last run on its device.
  int pages_written(const std::string& device) {
    if (device == "/opdf" || device == kWorkFileLine) {
      if (!fs::exists(pdf())) return 0;
      int status = 0;
      const std::string n = q5::testing::command_output("qpdf --show-npages '" + pdf().string() + "'", &status);
      EXPECT_NE(status, 127) << "qpdf is missing: install the Debian package qpdf (scripts/setup)";
      return status == 0 ? std::stoi(n) : 0;
    }
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder())) {
      const std::string ext = e.path().extension().string();
      if (ext == ".tif" || ext == ".cps" || ext == ".sep") ++n;
    }
    return n;
  }

  // Removes what the last run wrote, the program and settings aside.
  void clear_output() {
    for (const auto& e : fs::directory_iterator(folder())) {
      const std::string name = e.path().filename().string();
      if (name != "job.ps" && name != "config") fs::remove_all(e.path());
    }
  }

  // The program through the three devices and the work-file line's
  // switches: every line, `pages` pages each, no error and nothing
  // temporary left.
  void expect_whole_runs(const std::string& program, const std::vector<std::string>& lines, int pages) {
    for (const std::string device : {"/opdf", "/ps", "/pv", kWorkFileLine}) {
      SCOPED_TRACE(device);
      std::vector<std::string> words;
      std::istringstream split(device);
      for (std::string word; split >> word;) words.push_back(word);
      if (device == "/pv") words.push_back("/pvr=36");
      const q5_test::Q5Run r = convert(program, words);
      EXPECT_EQ(r.status, 0) << r.err << r.out;
      for (const std::string& line : lines)
        EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out << r.err;
      EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
      EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
      for (const auto& e : fs::directory_iterator(folder()))
        EXPECT_EQ(e.path().filename().string().find('$'), std::string::npos) << e.path();
      EXPECT_EQ(pages_written(device), pages);
      if (device != "/ps" && device != "/pv" && fs::exists(pdf())) q5::testing::expect_sound_work_file(pdf());
      clear_output();
    }
  }
};

TEST_F(HostileColourProcedureProgramTest, PaintingGoesOnWithTheStateItBeganWith) {
  ASSERT_FALSE(q5::testing::ghostscript_program().empty())
      << "Ghostscript is missing: install the Debian package ghostscript (scripts/setup)";
  std::string program = kHostileDefinition;
  std::vector<std::string> lines;
  std::vector<std::string> ghostscript_lines;
  tessel::testing::CaseSample sample("hostile colour procedure contexts");
  for (const COLOUR_CONTEXT& c : kColourContexts) {
    if (!sample.take()) continue;
    std::string pages = kHostileDefinition;
    for (const char* op : kPaintingOperators) {
      const std::string line = colour_case_line(lines.size(), op, c.name);
      pages += colour_page(c, op, line);
      lines.push_back(line);
    }
    program += pages.substr(std::string(kHostileDefinition).size());
    // Ghostscript's lines for the context, up to where it ends.
    q5_test::write_file(folder() / "gs.ps", q5::testing::comparison_program(pages));
    int status = 0;
    const std::string printed = q5::testing::command_output(
        "gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=nullpage '" + (folder() / "gs.ps").string() + "' 2>&1", &status);
    for (const std::string& l : printed_lines(printed))
      if (l.rfind("after ", 0) == 0) ghostscript_lines.push_back(l);
  }
  const std::string nested_line = "after " + std::to_string(lines.size()) + ", a spot function's spot function erasing";
  program += std::string(kNestedSpot) + " (" + nested_line + ") = showpage\n";
  lines.push_back(nested_line);
  // Ghostscript goes on through most of them: what it printed, we print.
  EXPECT_FALSE(ghostscript_lines.empty());
  for (const std::string& l : ghostscript_lines) EXPECT_NE(std::find(lines.begin(), lines.end(), l), lines.end()) << l;
  expect_whole_runs(program, lines, static_cast<int>(lines.size()));
}

// What a job does to the bottom of the stack of states, and the page after.
struct DEVICE_LOSS {
  const char* name;
  const char* program;
};

const DEVICE_LOSS kDeviceLosses[] = {
    {"grestoreall at job level", "grestoreall"},
    {"grestoreall twice under a gsave", "gsave gsave grestoreall grestoreall"},
    {"grestoreall inside a save", "save grestoreall restore"},
    {"restore after grestoreall", "/S save def grestoreall S restore grestoreall"},
    {"a gstate object made after grestoreall", "grestoreall gstate setgstate"},
    {"grestoreall after a page device of the job's own",
     "<< /PageSize [300 300] >> setpagedevice grestoreall"},
};

TEST_F(HostileColourProcedureProgramTest, TheJobsPageDeviceOutlivesGrestoreallAndRestore) {
  std::string program;
  std::vector<std::string> lines;
  for (const DEVICE_LOSS& d : kDeviceLosses) {
    const std::string line = "page after " + std::string(d.name);
    program += std::string(d.program) + " currentpagedevice length 0 gt { 0 0 100 100 rectfill (" + line +
               ") = } if showpage\n";
    lines.push_back(line);
  }
  expect_whole_runs(program, lines, static_cast<int>(lines.size()));
}

// However the page device goes, a run that writes no page does not end with
// status 0: each way runs alone (a run with one page written would hide it).
TEST_F(HostileColourProcedureProgramTest, NoLossOfTheDeviceEndsWithStatusZeroAndNoPage) {
  for (const DEVICE_LOSS& d : kDeviceLosses) {
    for (const std::string device : {"/opdf", "/ps", "/pv"}) {
      SCOPED_TRACE(std::string(d.name) + " " + device);
      const q5_test::Q5Run r = convert(std::string(d.program) + " 0 0 100 100 rectfill showpage\n", {device});
      EXPECT_FALSE(r.status == 0 && pages_written(device) == 0) << r.out << r.err;
      clear_output();
    }
  }
}

TEST_F(HostileColourProcedureProgramTest, AFailingEndPageResultIsReportedOnce) {
  const std::string error = "Error: typecheck; OffendingCommand: showpage";
  for (const std::string device : {"/opdf", "/ps", "/pv"}) {
    SCOPED_TRACE(device);
    const q5_test::Q5Run r = convert("<< /EndPage { pop pop 5 } >> setpagedevice 0 0 100 100 rectfill showpage\n", {device});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string all = r.out + r.err;
    const std::size_t first = all.find(error);
    EXPECT_NE(first, std::string::npos) << all;
    EXPECT_EQ(all.find(error, first + 1), std::string::npos) << all;
    EXPECT_EQ(pages_written(device), 0);
    for (const auto& e : fs::directory_iterator(folder()))
      EXPECT_EQ(e.path().filename().string().find('$'), std::string::npos) << e.path();
    clear_output();
  }
}

}  // namespace
