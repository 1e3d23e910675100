// Pages of text in embedded fonts through q5 itself: the preview ("/pv")
// and the work file ("/opdf", rendered again) against pdftoppm's render of
// the input, for files our writer (embedded_fonts.py) and Ghostscript's
// pdfwrite make at test time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "q5/pdf/tests/PdfRunSupport.h"

namespace q5::pdfrun {
namespace {

using q5::testing::RASTER_IMAGE;

const fs::path kUrw = "/usr/share/fonts/type1/urw-base35";
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Both images cut to the part they share (a page box of whole pixels may
// be a pixel larger), then at most 2 % of the pixels off by more than 64,
// and of those hardly any more than a pixel from an edge (where two
// rasterizers without antialiasing may differ).
void expect_page_like(const RASTER_IMAGE& ours, const RASTER_IMAGE& theirs, const std::string& what) {
  const int w = std::min(ours.width, theirs.width), h = std::min(ours.height, theirs.height);
  EXPECT_LE(std::abs(ours.width - theirs.width) + std::abs(ours.height - theirs.height), 2) << what;
  const q5::testing::RASTER_DIFF d = q5::testing::compare_rasters(crop(ours, w, h), crop(theirs, w, h), 64);
  EXPECT_LE(d.differing_share(), 0.02) << what << ": " << d.text();
  EXPECT_LE(d.far_from_edges, d.pixels / 1000) << what << ": " << d.text();
}

// The input file against its preview and its work file.
void expect_renders_like_pdftoppm(const fs::path& input, const std::string& what) {
  SCOPED_TRACE(what);
  std::string error;
  const std::vector<RASTER_IMAGE> theirs = pdftoppm_file(input, &error);
  ASSERT_EQ(theirs.size(), 1u) << error;
  {
    FOLDER f;
    fs::copy_file(input, f.path / "doc.in");
    RUN r = run_q5(f.path, {"/pdf", "/pv", "/pvr=72"}, "doc.in");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(contains(r.out, "error")) << r.out;
    ASSERT_EQ(r.previews.size(), 1u) << r.preview_error;
    expect_page_like(r.previews[0], theirs[0], what + " preview");
  }
  FOLDER f;
  fs::copy_file(input, f.path / "doc.in");
  RUN w = run_q5(f.path, {"/pdf", "/opdf"}, "doc.in");
  ASSERT_EQ(w.status, 0) << w.out << w.err;
  const fs::path out = f.path / "doc.pdf";
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(qpdf_check(out), "");
  const std::vector<RASTER_IMAGE> written = pdftoppm_file(out, &error);
  ASSERT_EQ(written.size(), 1u) << error;
  expect_page_like(written[0], theirs[0], what + " work file");
}

// Runs a command that must make `out`; the package named when it did not.
void make(const std::string& command, const fs::path& out, const char* package) {
  int status = -1;
  const std::string text = q5::testing::command_output(command + " 2>&1", &status);
  ASSERT_TRUE(fs::exists(out)) << command << "\n" << text << "\n(needs the Debian package " << package << ")";
}

TEST(PdfEmbeddedFonts, WriterFilesRenderLikePdftoppm) {
  ASSERT_TRUE(fs::exists(kDejaVu)) << "install the Debian package fonts-dejavu-core";
  FOLDER f;
  const std::string script = python() + " " + Q5_PDF_SOURCE_DIR + "/q5/pdf/tests/embedded_fonts.py ";
  make(python() + " " + Q5_PDF_SOURCE_DIR + "/q5/fonts/tests/type42_font.py fixtures " + quoted(f.path),
       f.path / "symbol.ttf", "python3-fonttools");
  struct CASE {
    const char* name;
    std::string args;
  };
  const CASE cases[] = {
      {"type1", "type1 " + quoted(kUrw / "NimbusSans-Regular.t1") + " " + quoted(kUrw / "NimbusSans-Regular.afm")},
      {"truetype", "truetype " + quoted(kDejaVu) + " @ 32 WinAnsiEncoding"},
      {"truetype-differences", "truetype " + quoted(kDejaVu) + " @ 32 differences"},
      {"truetype-symbolic", "truetype " + quoted(f.path / "symbol.ttf") + " @ 4"},
      {"cff", "cff " + quoted("/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf") + " @"},
  };
  for (const CASE& c : cases) {
    const fs::path pdf = f.path / (std::string(c.name) + ".pdf");
    std::string args = c.args;
    if (const std::size_t at = args.find(" @"); at != std::string::npos) args.replace(at, 2, " " + quoted(pdf));
    else args += " " + quoted(pdf);
    make(script + args, pdf, "python3-fonttools");
    expect_renders_like_pdftoppm(pdf, c.name);
  }
}

// Ghostscript's pdfwrite as a black box: DejaVu as a Type 42 font becomes
// an embedded TrueType subset, the standard fonts CFF subsets.
TEST(PdfEmbeddedFonts, GhostscriptFilesRenderLikePdftoppm) {
  ASSERT_TRUE(fs::exists(kDejaVu)) << "install the Debian package fonts-dejavu-core";
  FOLDER f;
  int status = -1;
  const std::string type42 = q5::testing::command_output(python() + " " + Q5_PDF_SOURCE_DIR +
                                                         "/q5/fonts/tests/type42_font.py font " + quoted(kDejaVu) + " TDejaVu",
                                                         &status);
  ASSERT_NE(type42.find("TDejaVu"), std::string::npos) << "install the Debian package python3-fonttools";
  write_text(f.path / "text.ps", type42 +
                                     "/TDejaVu findfont 24 scalefont setfont 20 150 moveto (Quick brown fox 0123) show\n"
                                     "/Helvetica findfont 24 scalefont setfont 20 100 moveto (AgQ& Wave) show\n"
                                     "/Times-Italic findfont 20 scalefont setfont 20 50 moveto (fine office) show "
                                     "showpage\n");
  const fs::path pdf = f.path / "gs.pdf";
  make("gs -q -dNOPAUSE -dBATCH -dNOSAFER -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=400 -dDEVICEHEIGHTPOINTS=300 "
       "-sOutputFile=" + quoted(pdf) + " -c '<< /NeverEmbed [ ] >> setdistillerparams' -f " + quoted(f.path / "text.ps"),
       pdf, "ghostscript");
  expect_renders_like_pdftoppm(pdf, "ghostscript");
}

}  // namespace
}  // namespace q5::pdfrun
