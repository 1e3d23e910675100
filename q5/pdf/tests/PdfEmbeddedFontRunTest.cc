// Pages of text in embedded fonts through q5 itself: the preview ("/pv")
// and the work file ("/opdf", rendered again) against pdftoppm's render of
// the input, for files our writer (embedded_fonts.py) and Ghostscript's
// pdfwrite make at test time; simple fonts and Type 0 fonts over CIDFonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
#include "q5/pdf/tests/PdfRunSupport.h"

namespace q5::pdfrun {
namespace {

using q5::testing::RASTER_IMAGE;

const fs::path kUrw = "/usr/share/fonts/type1/urw-base35";
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// At most 2 % of the pixels off by more than 64, and of those hardly any
// more than a pixel from an edge.
constexpr TOLERANCE kEmbeddedTolerance{64, 0.02, 0.001};

// The dark pixels of a page.
int ink(const RASTER_IMAGE& im) {
  int n = 0;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) n += gray_at(im, x, y) < 96;
  return n;
}

// The input file's preview and work file against pdftoppm's render of the
// oracle file (the input itself, unless named). A line of text is a small
// share of the page and every pixel of it lies by a glyph's edge, so the
// page's dark pixels are counted too: text that is not drawn fails there
// (our unhinted glyphs come out a little heavier, never lighter).
// `said` receives what q5 wrote while making the preview.
void expect_renders_like_pdftoppm(const fs::path& input, const std::string& what, const fs::path& oracle = {},
                                  bool ghostscript = false, std::string* said = nullptr) {
  SCOPED_TRACE(what);
  std::string error;
  const fs::path& drawn = oracle.empty() ? input : oracle;
  const std::vector<RASTER_IMAGE> theirs = ghostscript ? ghostscript_file(drawn, &error) : pdftoppm_file(drawn, &error);
  ASSERT_EQ(theirs.size(), 1u) << error;
  const int their_ink = ink(theirs[0]);
  {
    FOLDER f;
    fs::copy_file(input, f.path / "doc.in");
    RUN r = run_q5(f.path, {"/pdf", "/pv", "/pvr=72"}, "doc.in");
    if (said) *said = r.out + r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(contains(r.out, "error")) << r.out;
    ASSERT_EQ(r.previews.size(), 1u) << r.preview_error;
    EXPECT_EQ(page_differences(r.previews, theirs, kEmbeddedTolerance), "") << what << " preview";
    EXPECT_GE(ink(r.previews[0]), 0.8 * their_ink) << what << " preview";
  }
  std::vector<RASTER_IMAGE> written;
  EXPECT_EQ(work_file_differences(convert_to_work_file(input), theirs, {.tolerance = kEmbeddedTolerance, .rendered = &written}),
            "")
      << what << " work file";
  if (!written.empty()) {
    EXPECT_GE(ink(written[0]), 0.8 * their_ink) << what << " work file";
  }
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
    std::string twin_args = "";  // of the oracle file, when the input's render is not
  };
  const CASE cases[] = {
      {"type1", "type1 " + quoted(kUrw / "NimbusSans-Regular.t1") + " " + quoted(kUrw / "NimbusSans-Regular.afm")},
      {"truetype", "truetype " + quoted(kDejaVu) + " @ 32 WinAnsiEncoding"},
      {"truetype-differences", "truetype " + quoted(kDejaVu) + " @ 32 differences"},
      // Drawn with its own glyphs, counted from loca (pdftoppm draws none).
      {"truetype-nomaxp", "truetype " + quoted(kDejaVu) + " @ 32 WinAnsiEncoding nomaxp",
       "truetype " + quoted(kDejaVu) + " @ 32 WinAnsiEncoding"},
      {"truetype-symbolic", "truetype " + quoted(f.path / "symbol.ttf") + " @ 4"},
      {"cff", "cff " + quoted("/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf") + " @"},
  };
  auto made = [&](std::string args, const fs::path& pdf) {
    if (const std::size_t at = args.find(" @"); at != std::string::npos) args.replace(at, 2, " " + quoted(pdf));
    else args += " " + quoted(pdf);
    make(script + args, pdf, "python3-fonttools");
    return pdf;
  };
  for (const CASE& c : cases) {
    const fs::path pdf = made(c.args, f.path / (std::string(c.name) + ".pdf"));
    const fs::path twin = c.twin_args.empty() ? fs::path() : made(c.twin_args, f.path / (std::string(c.name) + "-twin.pdf"));
    std::string said;
    expect_renders_like_pdftoppm(pdf, c.name, twin, false, &said);
    EXPECT_FALSE(contains(said, "cannot be used")) << c.name << ": " << said;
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

// ---- Type 0 fonts ----

const fs::path kNimbusOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// A CID-keyed CFF file of URW glyphs (cff_fonts.py cid), made in `folder`.
fs::path cid_keyed_cff(const fs::path& folder) {
  const fs::path cff = folder / "cid.cff";
  make(python() + " " + Q5_PDF_SOURCE_DIR + "/q5/fonts/tests/cff_fonts.py cid 3 " + quoted(cff), cff,
       "python3-fonttools");
  return cff;
}

// Type 0 fonts of each descendant kind and CMap, the text placed by /W
// widths of their CIDs (the glyphs' advances times 1.25) with 30 units of
// word spacing: a one-byte code 32 gets it, the two-byte code 32 the
// Identity CMaps show after the third character does not. Also programs
// as writers embed them against the rules, which outside renderers draw.
TEST(PdfEmbeddedFonts, Type0FontsRenderLikePdftoppm) {
  ASSERT_TRUE(fs::exists(kDejaVu)) << "install the Debian package fonts-dejavu-core";
  ASSERT_TRUE(fs::exists(kNimbusOtf)) << "install the Debian package fonts-urw-base35";
  ASSERT_TRUE(fs::exists("/usr/share/poppler/cMap/Adobe-Japan1/90ms-RKSJ-H")) << "install the Debian package poppler-data";
  FOLDER f;
  const fs::path cid_cff = cid_keyed_cff(f.path);
  const struct {
    const char* name;
    fs::path font;
    const char* descendant;
    const char* cmap;
    // Ghostscript is the oracle: a plain CFF font with a /CIDToGIDMap
    // stream draws the glyphs the map picks, as Ghostscript draws them,
    // where pdftoppm takes a bare CFF font's glyph indexes as its CIDs.
    bool ghostscript = false;
    const char* damage = "";
    // The oracle is pdftoppm's render of the same file without the damage
    // (which it cannot draw itself).
    bool twin = false;
  } cases[] = {
      {"TrueType, Identity-H, CIDToGIDMap /Identity", kDejaVu, "truetype", "Identity-H"},
      {"TrueType, Identity-H, a CIDToGIDMap stream", kDejaVu, "truetype-map", "Identity-H"},
      {"TrueType, an embedded CMap", kDejaVu, "truetype-map", "embedded"},
      {"TrueType, the predefined 90ms-RKSJ-H", kDejaVu, "truetype-map", "90ms-RKSJ-H"},
      {"CID-keyed CFF, Identity-H", cid_cff, "cff-cid", "Identity-H"},
      {"CID-keyed CFF, an embedded CMap", cid_cff, "cff-cid", "embedded"},
      {"plain CFF, glyph indexes as CIDs", kNimbusOtf, "cff", "Identity-H"},
      {"plain CFF, a CIDToGIDMap stream", kNimbusOtf, "cff-map", "Identity-H", true},
      {"CFF in an OpenType font", kNimbusOtf, "opentype", "Identity-H"},
      // What writers get wrong: the program is taken for what its data is.
      {"CID-keyed CFF under a descendant labelled CIDFontType2", cid_cff, "cff-cid", "Identity-H", false, "relabelled"},
      {"CID-keyed CFF in a /FontFile3 without /Subtype", cid_cff, "cff-cid", "Identity-H", false, "nosubtype"},
      {"CID-keyed CFF whose header's offSize is 0", cid_cff, "cff-cid", "Identity-H", false, "offsize"},
      {"an OpenType font as the /FontFile2 of a CIDFontType2", kNimbusOtf, "opentype", "Identity-H", false, "relabelled"},
      {"TrueType under a descendant labelled CIDFontType0", kDejaVu, "truetype", "Identity-H", false, "relabelled"},
      // Its own glyphs, counted from loca, not a stand-in through its
      // /ToUnicode.
      {"TrueType without a maxp table", kDejaVu, "truetype-map", "Identity-H", false, "nomaxp", true},
      {"TrueType whose post table is cut to its header", kDejaVu, "truetype", "Identity-H", false, "shortpost"},
  };
  const std::string script = python() + " " + Q5_PDF_SOURCE_DIR + "/q5/pdf/tests/embedded_fonts.py type0 ";
  tessel::testing::CaseSample sample("Type 0 font pages");
  int n = 0;
  for (const auto& c : cases) {
    if (!sample.take()) continue;
    const fs::path pdf = f.path / ("type0-" + std::to_string(++n) + ".pdf");
    const std::string args = quoted(c.font) + " " + quoted(pdf) + " " + c.descendant + " " + c.cmap;
    make(script + args + " " + c.damage, pdf, "python3-fonttools");
    fs::path twin;
    if (c.twin) {
      twin = f.path / ("twin-" + std::to_string(n) + ".pdf");
      make(script + quoted(c.font) + " " + quoted(twin) + " " + c.descendant + " " + c.cmap, twin, "python3-fonttools");
    }
    std::string said;
    expect_renders_like_pdftoppm(pdf, c.name, twin, c.ghostscript, &said);
    // The font's own program draws, not a face standing in.
    EXPECT_FALSE(contains(said, "no font program")) << c.name << ": " << said;
  }
}

// A Type 1 program as the /FontFile of a CIDFontType0 (a serif italic,
// far from the sans face that would stand in): its own glyphs draw, each
// CID the code of the program's own encoding, its standard one or one the
// program sets up, as pdftoppm draws them (Ghostscript stands a face in).
// pdftoppm places such glyphs by other advances than /W gives, so the
// oracle is its render of the twin file, the same program under a simple
// font of the same widths showing the CIDs as codes. The preview, the
// plain work file and the main job's work file, at 216 dpi: at 72 the
// strokes of a 24-point line are edges all through, where a wrong face
// hides within the tolerance of edges.
TEST(PdfEmbeddedFonts, Type0FontsOfAType1ProgramDrawItsGlyphs) {
  const fs::path italic = kUrw / "C059-Italic.t1";
  ASSERT_TRUE(fs::exists(italic)) << "install the Debian package fonts-urw-base35";
  const PDFTOPPM fine{.dpi = 216};
  FOLDER f;
  tessel::testing::CaseSample sample("Type 1 programs under a CIDFontType0");
  for (const std::string encoding : {"", "ownencoding"}) {
    if (!sample.take()) continue;
    SCOPED_TRACE(encoding.empty() ? "standard encoding" : encoding);
    const std::string script = python() + " " + Q5_PDF_SOURCE_DIR + "/q5/pdf/tests/embedded_fonts.py type0 " + quoted(italic);
    const fs::path pdf = f.path / ("type1" + encoding + ".pdf"), twin = f.path / ("twin" + encoding + ".pdf");
    make(script + " " + quoted(pdf) + " type1 Identity-H " + encoding, pdf, "python3-fonttools");
    make(script + " " + quoted(twin) + " type1 Identity-H " + encoding + (encoding.empty() ? "" : ",") + "simple", twin,
         "python3-fonttools");
    std::string error;
    const std::vector<RASTER_IMAGE> theirs = pdftoppm_file(twin, &error, fine);
    ASSERT_EQ(theirs.size(), 1u) << error;
    FOLDER run;
    fs::copy_file(pdf, run.path / "doc.in");
    const RUN preview = run_q5(run.path, {"/pdf", "/pv", "/pvr=216"}, "doc.in");
    EXPECT_FALSE(contains(preview.out + preview.err, "TestCID")) << preview.out << preview.err;
    EXPECT_EQ(page_differences(preview.previews, theirs, kEmbeddedTolerance), "") << "preview";
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"/pdf", "/opdf"}, {"/pdf", "/colorseparation", "/r=2540", "/findtrim", "/ppdf"}}) {
      SCOPED_TRACE(words.back());
      const WORK_FILE w = convert_to_work_file(pdf, words);
      ASSERT_TRUE(w.made()) << w.run.out << w.run.err;
      EXPECT_FALSE(contains(w.run.out + w.run.err, "TestCID")) << w.run.out << w.run.err;
      EXPECT_EQ(qpdf_check(w.file), "");
      EXPECT_EQ(page_differences(pdftoppm_file(w.file, &error, fine), theirs, kEmbeddedTolerance), "") << error;
    }
  }
}

// The left edges of the ink of each glyph, in pixels (left of the square
// at x = 360).
std::vector<int> glyph_starts(const RASTER_IMAGE& im) {
  const int width = std::min(im.width, 350);
  std::vector<int> columns(width);
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < width; ++x) columns[x] += gray_at(im, x, y) < 96;
  std::vector<int> starts;
  for (int x = 1; x < width; ++x)
    if (columns[x] > 0 && columns[x - 1] == 0) starts.push_back(x);
  return starts;
}

// The glyph advances of the type0-advances file (with the /UseCMap
// variant `use`) in pdftoppm's render, the preview and the work file.
void expect_advances_by_cid(const std::string& use) {
  ASSERT_TRUE(fs::exists(kDejaVu)) << "install the Debian package fonts-dejavu-core";
  FOLDER f;
  const fs::path pdf = f.path / "advances.pdf";
  make(python() + " " + Q5_PDF_SOURCE_DIR + "/q5/pdf/tests/embedded_fonts.py type0-advances " + quoted(kDejaVu) + " " +
           quoted(pdf) + " " + use,
       pdf, "python3-fonttools");
  const std::vector<int> gaps = {20, 30, 40, 10};
  auto expect_gaps = [&](const RASTER_IMAGE& im, const std::string& what) {
    const std::vector<int> starts = glyph_starts(im);
    ASSERT_EQ(starts.size(), gaps.size() + 1) << what;
    for (std::size_t i = 0; i < gaps.size(); ++i) EXPECT_NEAR(starts[i + 1] - starts[i], gaps[i], 1) << what << " " << i;
  };
  std::string error;
  const std::vector<RASTER_IMAGE> theirs = pdftoppm_file(pdf, &error);
  ASSERT_EQ(theirs.size(), 1u) << error;
  expect_gaps(theirs[0], "pdftoppm");
  FOLDER run;
  fs::copy_file(pdf, run.path / "doc.in");
  RUN r = run_q5(run.path, {"/pdf", "/pv", "/pvr=72"}, "doc.in");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(r.previews.size(), 1u) << r.preview_error;
  expect_gaps(r.previews[0], "preview");
  RUN w = run_q5(run.path, {"/pdf", "/opdf"}, "doc.in");
  ASSERT_EQ(w.status, 0) << w.out << w.err;
  const std::vector<RASTER_IMAGE> written = pdftoppm_file(run.path / "doc.pdf", &error);
  ASSERT_EQ(written.size(), 1u) << error;
  expect_gaps(written[0], "work file");
}

// The codes 1 2 3 4 4 are CIDs 11 to 14 of an embedded CMap (its own
// mapping, or that of the CMap its /UseCMap names), all the glyph I, with
// /W [11 [1000 1500 2000 500]] at size 20: the glyphs are 20, 30, 40 and
// 10 points apart, in the preview and in the work file. Widths looked up
// by the codes (which /W does not list) would give /DW 700, 14 points
// each.
TEST(PdfEmbeddedFonts, Type0GlyphsAdvanceByTheWidthsOfTheirCids) {
  for (const char* use : {"", "usecmap"}) {
    SCOPED_TRACE(use);
    expect_advances_by_cid(use);
  }
}

// A descendant without a program, whose Type 0 font has a /ToUnicode CMap:
// a Liberation face stands in (Sans for a font of no known name and no
// serif or fixed-pitch flag), its glyphs those of the characters the
// codes stand for, placed by /W. The oracle is pdftoppm's render of the
// same text with that face embedded. The ToUnicode CMap is read for its
// mappings, so one whose program would fail when run (as documents have
// them) serves as well.
TEST(PdfEmbeddedFonts, Type0FontsWithoutAProgramStandInThroughToUnicode) {
  const fs::path sans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
  ASSERT_TRUE(fs::exists(sans)) << "install the Debian package fonts-liberation2";
  FOLDER f;
  const std::string script = python() + " " + Q5_PDF_SOURCE_DIR + "/q5/pdf/tests/embedded_fonts.py type0 " + quoted(sans);
  const fs::path twin = f.path / "embedded.pdf";
  make(script + " " + quoted(twin) + " truetype-map Identity-H", twin, "python3-fonttools");
  for (const std::string damage : {"", "tounicode"}) {
    SCOPED_TRACE(damage);
    const fs::path input = f.path / ("substitute" + damage + ".pdf");
    make(script + " " + quoted(input) + " substitute Identity-H " + damage, input, "python3-fonttools");
    expect_renders_like_pdftoppm(input, "Liberation Sans standing in", twin);
    FOLDER run;
    fs::copy_file(input, run.path / "doc.in");
    RUN r = run_q5(run.path, {"/pdf", "/pv", "/pvr=72"}, "doc.in");
    const std::string said = r.out + r.err;
    const std::string warning = "the font TestCID has no font program that can be used: LiberationSans-Regular stands in";
    EXPECT_TRUE(contains(said, warning)) << said;
    EXPECT_EQ(said.find(warning), said.rfind(warning)) << said;
  }
}

// What cannot be drawn as the font says: a descendant without a program,
// a damaged program or CMap (also one that uses itself), vertical
// writing. Each is reported once with a warning, the text is placed by its
// widths and the rest of the page is drawn (the square after the text); no
// error ends the content.
TEST(PdfEmbeddedFonts, Type0FontsThatCannotBeUsedAreStoodInFor) {
  ASSERT_TRUE(fs::exists(kDejaVu)) << "install the Debian package fonts-dejavu-core";
  FOLDER f;
  const struct {
    const char* name;
    const char* args;
    const char* warning;
    bool text_drawn;
  } cases[] = {
      {"no program", "type0 @ none Identity-H",
       "the font TestCID has no font program that can be used: its text is not drawn", false},
      {"a truncated TrueType program", "type0 @ truetype Identity-H truncated",
       "the font TestCID has no font program that can be used", false},
      {"a CMap stream of garbage", "type0 @ truetype-map embedded cmap",
       "the font TestCID has a CMap that cannot be used: its text is not drawn", false},
      {"a CMap stream that uses itself", "type0-advances @ loop",
       "the font TestCID has a CMap that cannot be used: its text is not drawn", false},
      {"vertical writing", "type0 @ truetype Identity-V", "the font TestCID is vertical: its text is drawn horizontally", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pdf = f.path / ("damaged-" + std::to_string(++n) + ".pdf");
    std::string args = c.args;
    args.replace(args.find(" @"), 2, " " + quoted(kDejaVu) + " " + quoted(pdf));
    make(python() + " " + Q5_PDF_SOURCE_DIR + "/q5/pdf/tests/embedded_fonts.py " + args, pdf, "python3-fonttools");
    FOLDER run;
    fs::copy_file(pdf, run.path / "doc.in");
    RUN r = run_q5(run.path, {"/pdf", "/pv", "/pvr=72"}, "doc.in");
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string said = r.out + r.err;
    EXPECT_FALSE(contains(said, "error")) << said;
    const std::size_t at = said.find(c.warning);
    EXPECT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(c.warning, at + 1), std::string::npos) << "one warning: " << said;
    ASSERT_EQ(r.previews.size(), 1u) << r.preview_error;
    const RASTER_IMAGE& page = r.previews[0];
    EXPECT_LT(gray_at(page, 375, 100 - 25), 64) << "the square after the text";
    int ink = 0;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < 350; ++x) ink += gray_at(page, x, y) < 96;
    if (c.text_drawn) EXPECT_GT(ink, 300);
    else EXPECT_EQ(ink, 0);
  }
}

}  // namespace
}  // namespace q5::pdfrun
