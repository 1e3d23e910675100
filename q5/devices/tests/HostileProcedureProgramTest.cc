// Procedures that run while a writer is in the middle of an object (a
// pattern cell, a form's pattern, a glyph, an image's data) and do what such
// a procedure must not: more grestores than gsaves, grestoreall, a save left
// open, the page operators, a restore to a save older than the glyph. Each
// program goes through the PDF writer ("/opdf"), the page-file writer
// ("/ps"), the preview ("/pv") and the main job's switches (the work file
// with its previews, "/colorseparation /r=2540 /findtrim /ppdf"): q5 ends
// normally, prints the program's own lines after every fault, writes every
// page, the PDFs pass `qpdf --check`, and all render like Ghostscript.
//
// The page operators are refused inside the fence (invalidaccess, caught by
// the program's `stopped`), where Ghostscript runs them (a showpage in a
// glyph or an image's data outputs a page of its own): their reference is
// Ghostscript's render of the program without them. The stack operators are
// absorbed by the fence; Ghostscript draws the same where they stand in a
// glyph or an image's data, but fails the whole fill (unknownerror) for a
// grestore in a PaintProc and loses every later page for a save left open
// there, so in pattern cells the reference leaves them out too: a cell
// whose PaintProc runs them is drawn whole. The restores in glyphs are
// refused by both, so there the reference is the program itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/devices/tests/HostilePrograms.h"
#include "q5/devices/tests/PdfWriterChecks.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;
using namespace q5::testing;

// A program of one page per case and the reference of its pages, with the
// line each case prints after its fault.
struct PROGRAM {
  std::string source, reference;
  std::vector<std::string> lines;

  void add_page(const std::string& body, const std::string& reference_body, const std::string& what) {
    const std::string line = "after " + std::to_string(lines.size()) + ", " + what;
    source += body + " (" + line + ") = showpage\n";
    reference += reference_body + " (" + line + ") = showpage\n";
    lines.push_back(line);
  }
};

// One page per operator in the context. The reference leaves out what is
// explained above.
void add_context(PROGRAM& p, const CONTEXT& c) {
  for (const OPERATOR& o : kOperators) {
    const std::string tail = std::string(" } def { ") + c.drawing + " } stopped pop";
    p.add_page("/Op { " + std::string(o.text) + tail, "/Op { " + std::string(o.page || c.cell ? "" : o.text) + tail,
               std::string(o.text) + " in a " + c.name);
  }
}

void add_restore(PROGRAM& p, const char* show) {
  const std::string body = "clear S restore /S save def " + std::string(show) + " 1 vmreclaim";
  p.add_page(body, body, "restore in a glyph");
}

struct HostileProcedureProgramTest : q5::testing::PDF_PROGRAM_TEST {
  // q5 ran the program to its end with every page and every "after" line.
  void expect_whole_run(const q5_test::Q5Run& r, const std::string& how, const std::vector<std::string>& lines) {
    EXPECT_EQ(r.status, 0) << how << "\n" << r.err << r.out;
    for (const std::string& line : lines)
      EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << how << ": " << line << "\n" << r.out;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << how << "\n" << r.out;
    EXPECT_EQ(r.out.find("bug"), std::string::npos) << how << "\n" << r.out;
    // No temporary file is left behind.
    for (const auto& e : fs::directory_iterator(folder()))
      EXPECT_EQ(e.path().filename().string().find('$'), std::string::npos) << how << ": " << e.path();
  }

  // The files of the pages, in page order (job.1.cps, job.2.sep, ...): the
  // first of the extensions that exists for each page number.
  std::vector<fs::path> numbered_files(const std::vector<std::string>& extensions) const {
    std::vector<fs::path> out;
    for (int n = 1;; ++n) {
      const std::size_t before = out.size();
      for (const std::string& e : extensions) {
        const fs::path p = folder() / ("job." + std::to_string(n) + e);
        if (fs::exists(p)) {
          out.push_back(p);
          break;
        }
      }
      if (out.size() == before) return out;
    }
  }

  void expect_like(const std::vector<RASTER_IMAGE>& reference, const std::vector<RASTER_IMAGE>& ours,
                   const std::string& how) {
    ASSERT_EQ(ours.size(), reference.size()) << how;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      const q5::testing::RASTER_DIFF diff = q5::testing::compare_rasters(reference[i], ours[i], 32);
      EXPECT_TRUE(diff.same_size) << how << " page " << i << ": " << diff.text();
      // Tiled cells may lie a pixel apart from Ghostscript's: edges only.
      EXPECT_LE(diff.differing_share(), 0.02) << how << " page " << i << ": " << diff.text();
      EXPECT_EQ(diff.far_from_edges, 0) << how << " page " << i << ": " << diff.text();
    }
  }

  // The previews the last run wrote, in page order, read and removed.
  std::vector<RASTER_IMAGE> previews(std::string* error) {
    std::vector<RASTER_IMAGE> pages;
    for (const fs::path& p : numbered_files({".tif"})) {
      if (auto page = q5::testing::read_preview_tiff(p, error)) pages.push_back(std::move(*page));
      fs::remove(p);
    }
    return pages;
  }

  // The program through the writers against the reference's render;
  // what the PDF writer's run printed. `every_device` adds the preview a
  // job without a device switch gets and the raster test device.
  std::string check(const PROGRAM& program, bool every_device = false) {
    EXPECT_FALSE(q5::testing::ghostscript_program().empty())
        << "Ghostscript is missing: install the Debian package ghostscript (scripts/setup)";
    RENDER_SETUP setup;
    setup.dpi = 36;  // enough for these shapes, and half the pixels to compare
    std::string error;
    const std::vector<RASTER_IMAGE> reference = q5::testing::render_with_ghostscript(program.reference, setup, &error);
    EXPECT_EQ(reference.size(), program.lines.size()) << error;

    q5_test::Q5Run r = convert(program.source, {"/opdf"});
    const std::string printed = r.out;
    expect_whole_run(r, "/opdf", program.lines);
    q5::testing::expect_sound_work_file(pdf());
    expect_like(reference, q5::testing::render_pdf_with_pdftoppm(pdf(), setup, &error), "/opdf " + error);
    fs::remove(pdf());

    r = convert(program.source, {"/ps"});
    expect_whole_run(r, "/ps", program.lines);
    // The page files in one Ghostscript run: each is a whole program.
    std::string pages;
    for (const fs::path& p : numbered_files({".cps", ".sep"})) {
      pages += q5_test::read_file(p);
      fs::remove(p);
    }
    expect_like(reference, q5::testing::render_with_ghostscript(pages, setup, &error), "/ps " + error);

    r = convert(program.source, {"/pv", "/pvr=36"});
    expect_whole_run(r, "/pv", program.lines);
    expect_like(reference, previews(&error), "/pv " + error);
    if (every_device) {
      r = convert(program.source, {"/pvr=36"});
      expect_whole_run(r, "no device switch", program.lines);
      expect_like(reference, previews(&error), "no device switch " + error);
      expect_like(reference, q5::testing::render_with_q5(Q5_RASTER, program.source, setup, &error), "q5-raster " + error);
    }

    // The main job's switches: the work file and its previews from one run.
    r = convert(program.source, {"/colorseparation", "/r=2540", "/findtrim", "/ppdf"});
    expect_whole_run(r, "the main job", program.lines);
    q5::testing::expect_sound_work_file(pdf());
    expect_like(reference, q5::testing::render_pdf_with_pdftoppm(pdf(), setup, &error), "the main job " + error);
    return printed;
  }
};

// Every case in one program, so that each writer and Ghostscript start once.
TEST_F(HostileProcedureProgramTest, ObjectsAndPagesStayWholeWhateverTheProceduresDo) {
  PROGRAM program;
  program.source = program.reference = std::string(kHostilePrelude) + kRestorePrelude + "/S save def\n";
  tessel::testing::CaseSample sample("hostile procedure contexts");
  for (const CONTEXT& c : kContexts)
    if (sample.take()) add_context(program, c);
  for (const char* show : kRestoreShows) add_restore(program, show);
  const std::string printed = check(program);
  // Each restore was refused inside its glyph at least once.
  std::size_t refused = 0;
  for (std::size_t at = printed.find("refused\n"); at != std::string::npos; at = printed.find("refused\n", at + 1))
    ++refused;
  EXPECT_GE(refused, std::size(kRestoreShows)) << printed;
}

// Procedures that reach below their own operands: a pattern cell that
// takes the operand of the fill painting it and saves in its place (a job
// that crashed q5), a cell that ends the job's dictionary and begins one of
// its own after a save, a form's PaintProc that saves in place of its form.
// The caller's operands are out of the cell's reach, and what the others
// left where the caller's entries were goes with their save: each object
// comes out whole and the square painted after it is there, on every
// device. The reference paints the same without them.
TEST_F(HostileProcedureProgramTest, ProceduresReachingBelowTheirOperandsLeaveTheirCallerWhole) {
  const auto cell = [](const std::string& body) {
    return "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 50 50] /XStep 50 /YStep 50 /PaintProc { pop " +
           body + " 0 0 25 25 rectfill } >> matrix makepattern setpattern 50 50 200 200 rectfill";
  };
  const auto form = [](const std::string& body) {
    return "100 100 translate << /FormType 1 /BBox [0 0 100 100] /Matrix matrix /PaintProc { " + body +
           " 0 0 100 100 rectfill } >> execform";
  };
  const std::string after = " grestore 0 0 40 40 rectfill";
  PROGRAM program;
  program.add_page("gsave " + cell("{ pop save } stopped pop") + after, "gsave " + cell("") + after,
                   "a cell taking the fill's operand");
  program.add_page("10 dict begin gsave " + cell("save pop { end } stopped pop 5 dict begin") + after,
                   "10 dict begin gsave " + cell("") + after, "a cell ending the job's dictionary");
  program.add_page("gsave " + form("pop save") + after, "gsave " + form("pop") + after,
                   "a form saving in place of its form");
  check(program, true);
}

// The job's procedures a writer calls in the middle of the paint that
// starts a file or a page (statusdict's WQ5Prefix, the page device's
// PSBeginPage, each after the system's own) or of an image (the OPI hooks
// of %%DSCDict) clear the path, the stack of states and the clip, or call
// showpage: the paint goes on as begun. The reference has no such
// procedures.
TEST_F(HostileProcedureProgramTest, TheWritersHooksLeaveThePaintTheyInterruptWhole) {
  const std::string paint = "10 10 100 100 rectfill 0 0 moveto 200 200 lineto stroke";
  const std::string image = "gsave 50 50 translate 100 100 scale 2 2 8 [2 0 0 2 0 0] <00FF80C0> image grestore";
  PROGRAM program;
  program.add_page("statusdict /WQ5Prefix [ statusdict /WQ5Prefix get /exec load { newpath grestoreall } /exec load ]"
                   " cvx put\n<< /PSBeginPage [ currentpagedevice /PSBeginPage get /exec load\n"
                   "  { initgraphics 0 0 1 1 rectclip newpath } /exec load ] cvx >> setpagedevice " + paint,
                   paint, "the file's and the page's start");
  program.add_page("(%%DSCDict) cvn << /startOPIimage { { showpage } stopped pop newpath grestoreall }\n"
                   "  /endOPIimage { initgraphics 0 0 1 1 rectclip } >> def " + image + " " + paint,
                   image + " " + paint, "an image's hooks");
  check(program);
}

// A glyph procedure that fails after a save of its own: the save is undone
// as the error leaves the glyph, and the error is reported all the same.
TEST_F(HostileProcedureProgramTest, AnErrorAfterAProceduresOwnSaveIsReported) {
  const std::string program =
      "/F << /FontType 3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] /Encoding StandardEncoding\n"
      "  /BuildChar { pop pop 1000 0 setcharwidth save pop nonesuch } >> definefont pop\n"
      "/F findfont 100 scalefont setfont 100 100 moveto (A) show showpage\n";
  std::vector<std::vector<std::string>> devices(std::begin(q5_test::kWorkFilePaths), std::end(q5_test::kWorkFilePaths));
  devices.push_back({"/ps"});
  devices.push_back({"/pvr=36"});
  for (const std::vector<std::string>& words : devices) {
    const q5_test::Q5Run r = convert(program, words);
    EXPECT_EQ(r.status, 1) << words.front() << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("%%[ Error: undefined; OffendingCommand: nonesuch ]%%"), std::string::npos)
        << words.front() << "\n" << r.out;
  }
}

}  // namespace
