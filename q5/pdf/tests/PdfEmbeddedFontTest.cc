// The fonts the PDF procedures make of embedded font programs, in this
// process: their glyph outlines against the source fonts (the URW Type 1
// files and DejaVu, loaded here the way PostScript programs load them),
// for PDF files that Ghostscript's pdfwrite and our own writer
// (embedded_fonts.py) make at test time; and damaged programs, which must
// give false with a warning and leave the stacks and font directory as
// they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/tests/TestFolder.h"
#include "q5/core/files/FileObjects.h"
#include "q5/devices/tests/RecordingDevice.h"
#include "q5/fonts/tests/OutlineNodes.h"
#include "q5/pdf/tests/PdfFontHarness.h"
#include "q5/pdf/tests/PdfPageHarness.h"
#include "q5/pdf/tests/PdfTestSupport.h"

namespace q5::pdftest {
namespace {

namespace fs = std::filesystem;
using q5::testing::NODE;

const fs::path kUrw = "/usr/share/fonts/type1/urw-base35";
const fs::path kUrwOpenType = "/usr/share/fonts/opentype/urw-base35";
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string source_dir() { return Q5_PDF_SOURCE_DIR; }

std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

class EmbeddedFontTest : public tessel::test_support::FolderTest {
protected:
  void SetUp() override {
    register_page_modules();
    register_font_modules();
    const std::string procedures = pdf_procedures(Q5_STARTUP_FILE);
    ASSERT_FALSE(procedures.empty());
    start_page_run(&device, procedures + font_world(Q5_STARTUP_FILE));
  }
  void TearDown() override {
    if (curpdf) curpdf->close();
    curpdf = nullptr;
    end_page_run();
  }

  // A fixture file made by a command; the test fails naming the package
  // when it was not made.
  std::string make(const std::string& name, const std::string& command, const char* package) {
    const fs::path out = folder() / name;
    int status = -1;
    const std::string text = run_command(command + " 2>&1", &status);
    EXPECT_TRUE(fs::exists(out)) << command << "\n" << text << "\n(needs the Debian package " << package << ")";
    return out.string();
  }
  std::string writer(const std::string& name, const std::string& args) {
    return make(name, python() + " " + source_dir() + "/q5/pdf/tests/embedded_fonts.py " + args + " " +
                          quote((folder() / name).string()) + extra_args_,
                "python3-fonttools");
  }
  std::string extra_args_;
  std::string writer(const std::string& name, const std::string& kind, const std::string& in,
                     const std::string& rest = "") {
    extra_args_ = rest.empty() ? "" : " " + rest;
    std::string out = writer(name, kind + " " + in);
    extra_args_.clear();
    return out;
  }

  // Opens the PDF as the reader's input.
  void open(const std::string& path) {
    if (curpdf) curpdf->close();
    reader = std::make_unique<PDFREADER>();
    ASSERT_TRUE(reader->set_input_path(path.c_str()));
    curpdf = reader.get();
    ASSERT_EQ(run_framed([&] { reader->open(); }), 0);
    op_clear();
  }

  // The font dictionaries of the file with a descriptor, by /BaseFont.
  std::map<std::string, std::int32_t> fonts() {
    std::map<std::string, std::int32_t> found;
    for (std::int32_t n : curpdf->in_use_objects()) {
      OBJ o = null_obj();
      run_framed([&] {
        OBJ ref = make_obj(PDFREF, static_cast<std::uint32_t>(n), 0);
        o = *curpdf->load_object(&ref);
      });
      if (o.objtype() != DICT) continue;
      OBJ* base = dict_get_any(o, name_obj("BaseFont"));
      if (base && base->objtype() == LITNAME && dict_get_any(o, name_obj("FontDescriptor")))
        found[std::string(name_record(*base)->view())] = n;
    }
    op_clear();
    return found;
  }

  // .pdfembeddedfont of the font dictionary (object n): the font is /Made
  // in userdict, or the result is false; the operand stack's depth after
  // the call (which must leave exactly its result) and the console text.
  bool translate(std::int32_t n, std::string* console = nullptr) {
    OBJ font = null_obj();
    run_framed([&] {
      OBJ ref = make_obj(PDFREF, static_cast<std::uint32_t>(n), 0);
      font = *curpdf->load_object(&ref);
    });
    dict_put(roots.userdict, name_obj("FD"), font, NEED_WRITE);
    CAPTURE capture;
    run_program_text("/Made false def mark FD dup /FontDescriptor get "
                     "PDFSupport /.pdfembeddedfont get exec { /Made exch def } if counttomark /Left exch def "
                     "cleartomark countdictstack /Dicts exch def");
    if (console) *console = capture.text;
    OBJ* left = dict_get(roots.userdict, name_obj("Left"));
    EXPECT_TRUE(left && left->objtype() == xINT && left->ivalue() == 0) << "operands left behind";
    OBJ* made = dict_get(roots.userdict, name_obj("Made"));
    return made && made->objtype() == DICT;
  }

  // The outline (in 1000 units an em) and advance of the code in /Made, or
  // of the glyph name in the font `source` of userdict.
  std::vector<NODE> outline(const std::string& setup, double* advance = nullptr) {
    run_program_text(setup + " 1000 scalefont setfont [1 0 0 1 0 0] setmatrix newpath 0 0 moveto (\\101) false charpath");
    std::vector<NODE> nodes = q5::testing::current_path_nodes();
    if (advance) {
      run_program_text("(\\101) stringwidth pop /Advance exch def");
      OBJ* a = dict_get(roots.userdict, name_obj("Advance"));
      *advance = a ? get_number(a) : -1;
    }
    run_program_text("newpath");
    return nodes;
  }
  std::vector<NODE> code_outline(int code, double* advance = nullptr) {
    return outline("Made dup length dict copy dup /FID undef dup /Encoding [ 256 { /.notdef } repeat ] "
                   "dup 65 Made /Encoding get " + std::to_string(code) + " get put put "
                   "/Probe exch definefont",
                   advance);
  }
  std::vector<NODE> source_outline(const std::string& glyph) {
    return outline("Source dup length dict copy dup /FID undef dup /Encoding [ 256 { /.notdef } repeat ] "
                   "dup 65 /" + glyph + " put put /Probe exch definefont");
  }

  // Loads a source font into /Source: a Type 1 file run as a program, or a
  // TrueType file through T42Buildfont.
  void load_type1_source(const fs::path& file) {
    run_program_text("(" + file.string() + ") (r) file cvx exec");
    run_program_text("/Source FontDirectory /" + file.stem().string() + " get def");
    ASSERT_NE(dict_get(roots.userdict, name_obj("Source")), nullptr);
  }
  void load_truetype_source(const fs::path& file) {
    run_program_text("/Source (" + file.string() +
                     ") (r) file PDFSupport /pdfsupport_readall get exec 3 1183615869 internaldict /T42Buildfont get "
                     "exec /SourceTT exch definefont def");
    ASSERT_NE(dict_get(roots.userdict, name_obj("Source")), nullptr);
  }

  // Each code's outline in the made font is the named glyph's in the source.
  void expect_glyphs(const std::map<int, std::string>& glyphs, double tolerance) {
    for (const auto& [code, name] : glyphs) {
      const std::vector<NODE> theirs = source_outline(name);
      ASSERT_FALSE(theirs.empty()) << name;
      q5::testing::expect_same_outline(code_outline(code), theirs,
                                       "code " + std::to_string(code) + " (" + name + ")", tolerance);
    }
  }

  q5::testing::RecordingDevice device;
  std::unique_ptr<PDFREADER> reader;
};

// Type 1 from the URW file: the Differences names give codes 1 to 3, the
// font's own encoding the rest; a name the font lacks draws nothing and
// advances 0, with one warning for the font however often it is shown;
// what the program defines leaves the font directory as it was.
TEST_F(EmbeddedFontTest, Type1ProgramWithDifferences) {
  const std::string pdf = writer("t1.pdf", "type1",
                                 quote((kUrw / "NimbusSans-Regular.t1").string()) + " " +
                                     quote((kUrw / "NimbusSans-Regular.afm").string()));
  load_type1_source(kUrw / "NimbusSans-Regular.t1");
  open(pdf);
  std::string console;
  ASSERT_TRUE(translate(5, &console)) << console;
  expect_glyphs({{1, "A"}, {2, "ampersand"}, {3, "Q"}, {87, "W"}, {97, "a"}, {118, "v"}}, 0.01);
  // The font directory still holds the source font under the program's name.
  run_program_text("/Same FontDirectory /NimbusSans-Regular get Source eq def");
  OBJ* same = dict_get(roots.userdict, name_obj("Same"));
  ASSERT_TRUE(same && same->objtype() == xBOOL);
  EXPECT_TRUE(same->value) << "the embedded program replaced the font of its name";

  CAPTURE capture;
  double advance = -1;
  for (const NODE& n : code_outline(4, &advance)) EXPECT_EQ(n.kind, 'm') << q5::testing::describe(n);
  EXPECT_EQ(advance, 0);
  code_outline(4);
  const std::string warning = "glyph missing from embedded font";
  const std::size_t first = capture.text.find(warning);
  EXPECT_NE(first, std::string::npos) << capture.text;
  EXPECT_EQ(capture.text.find(warning, first + 1), std::string::npos) << "one warning a font:\n" << capture.text;

  // A program that defines a second font leaves no trace of it either.
  const std::string hijack = writer("hijack.pdf", "type1",
                                    quote((kUrw / "NimbusSans-Regular.t1").string()) + " " +
                                        quote((kUrw / "NimbusSans-Regular.afm").string()),
                                    "hijack");
  open(hijack);
  ASSERT_TRUE(translate(5));
  run_program_text("/Same FontDirectory /NimbusSans-Regular get Source eq FontDirectory /HijackedFont known not and "
                   "Made /Private get Source /Private get ne and def");
  same = dict_get(roots.userdict, name_obj("Same"));
  ASSERT_TRUE(same && same->objtype() == xBOOL);
  EXPECT_TRUE(same->value) << "the font directory keeps what the program defined";
}

// TrueType programs choose their cmap subtable by the font's kind: a
// non-symbolic font goes by glyph name through (3,1) (a named encoding,
// /Differences over one, StandardEncoding when there is none) or else
// through (1,0) by Mac OS Roman code; a symbolic one by code through (3,0)
// at 0xF000 past the code, or as the glyph index when there is no cmap.
TEST_F(EmbeddedFontTest, TrueTypeCodesReachTheirGlyphs) {
  ASSERT_TRUE(fs::exists(kDejaVu)) << "install the Debian package fonts-dejavu-core";
  run_command(python() + " " + source_dir() + "/q5/fonts/tests/type42_font.py fixtures " + quote(folder().string()));
  const fs::path symbol = folder() / "symbol.ttf";
  ASSERT_TRUE(fs::exists(symbol)) << "install the Debian package python3-fonttools";
  // DejaVu with only a (1,0) subtable, and with no cmap at all.
  const fs::path mac = folder() / "mac.ttf", none = folder() / "none.ttf";
  for (const fs::path& f : {mac, none})
    run_command(python() + " " + source_dir() + "/q5/pdf/tests/embedded_fonts.py cmap " + quote(kDejaVu.string()) + " " +
                quote(f.string()) + " " + f.stem().string());
  struct CASE {
    const char* file;
    fs::path font, source;
    std::string rest;  // flags and encoding
    std::map<int, std::string> glyphs;
  };
  const CASE cases[] = {
      {"winansi.pdf", kDejaVu, kDejaVu, "32 WinAnsiEncoding",
       {{65, "A"}, {103, "g"}, {38, "ampersand"}, {0x7E, "asciitilde"}}},
      {"differences.pdf", kDejaVu, kDejaVu, "32 differences", {{1, "A"}, {2, "germandbls"}, {81, "Q"}}},
      {"standard.pdf", kDejaVu, kDejaVu, "32", {{39, "quoteright"}, {96, "quoteleft"}, {65, "A"}}},
      {"symbolic.pdf", symbol, symbol, "4", {{0x41, "box"}, {0x42, "bullet"}}},
      // Names to Mac OS Roman codes: WinAnsi E4 is adieresis (Mac 8A), 8C OE (Mac CE).
      {"mac.pdf", mac, kDejaVu, "32 WinAnsiEncoding", {{0xE4, "adieresis"}, {0x8C, "OE"}, {0x41, "A"}}},
      // Without a cmap the code is the glyph index.
      {"none.pdf", none, kDejaVu, "4", {{36, "A"}, {68, "a"}, {100, "cent"}}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.file);
    TearDown();
    SetUp();
    ASSERT_TRUE(fs::exists(c.font)) << "install the Debian package python3-fonttools";
    const std::string pdf = writer(c.file, "truetype", quote(c.font.string()), c.rest);
    load_truetype_source(c.source);
    open(pdf);
    std::string console;
    ASSERT_TRUE(translate(5, &console)) << console;
    expect_glyphs(c.glyphs, 0.01);
  }
}

// Programs that cannot be used give false, without a word (the caller
// warns as it stands a font in): the stacks and the font directory are as
// they were. A /Length1 beyond the data is no damage: the program is read
// as it stands; so is a program in the segments of a font file.
TEST_F(EmbeddedFontTest, DamagedProgramsFallBackCleanly) {
  const std::string t1 = quote((kUrw / "NimbusSans-Regular.t1").string()) + " " +
                         quote((kUrw / "NimbusSans-Regular.afm").string());
  const std::string otf = quote((kUrwOpenType / "NimbusSans-Regular.otf").string());
  const fs::path cut_ttf = folder() / "cut.ttf";
  {
    const std::string bytes = read_file(kDejaVu.string());
    std::ofstream(cut_ttf, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  struct CASE {
    const char* file;
    std::string kind, args, rest;
    bool usable;
  };
  const CASE cases[] = {
      {"t1-truncated.pdf", "type1", t1, "truncated", false},
      {"t1-length1.pdf", "type1", t1, "length1", true},
      {"t1-segments.pdf", "type1", t1, "pfb", true},
      {"cff-offsets.pdf", "cff", otf, "offsets", false},
      {"cff-truncated.pdf", "cff", otf, "truncated", false},
      {"opentype.pdf", "cff", otf, "opentype", false},
      {"tt-truncated.pdf", "truetype", quote(cut_ttf.string()), "32 WinAnsiEncoding", false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.file);
    TearDown();
    SetUp();
    const std::string pdf = writer(c.file, c.kind, c.args, c.rest);
    open(pdf);
    run_program_text("/DictsBefore countdictstack def /FontsBefore FontDirectory length def");
    std::string console;
    EXPECT_EQ(translate(5, &console), c.usable) << console;
    run_program_text("/Kept countdictstack DictsBefore eq FontDirectory length FontsBefore eq and def");
    OBJ* kept = dict_get(roots.userdict, name_obj("Kept"));
    ASSERT_TRUE(kept && kept->objtype() == xBOOL);
    EXPECT_TRUE(kept->value) << "dictionary stack or font directory changed";
    EXPECT_EQ(console.find("Warning"), std::string::npos) << console;
    if (c.usable) {
      load_type1_source(kUrw / "NimbusSans-Regular.t1");
      expect_glyphs({{1, "A"}, {87, "W"}}, 0.01);
    }
  }
}

// Within a page the font of a PDF font dictionary is made once (the same
// font again; a damaged program is not tried again), and a program two
// fonts share is read once.
TEST_F(EmbeddedFontTest, EachFontIsMadeOnceAPage) {
  for (const char* damage : {"", "truncated"}) {
    SCOPED_TRACE(damage);
    TearDown();
    SetUp();
    const std::string pdf =
        writer(std::string("t1") + damage + ".pdf", "type1",
               quote((kUrw / "NimbusSans-Regular.t1").string()) + " " + quote((kUrw / "NimbusSans-Regular.afm").string()),
               damage);
    open(pdf);
    OBJ resources;
    dict_create(&resources, 4, current_alloc_vm_byte());
    curpdf->resources.push_back(resources);
    std::string first, second;
    const bool made = translate(5, &first);
    run_program_text("/First Made def");
    EXPECT_EQ(translate(5, &second), made);
    run_program_text("/Same First Made eq def");
    OBJ* same = dict_get(roots.userdict, name_obj("Same"));
    ASSERT_TRUE(same && same->objtype() == xBOOL);
    EXPECT_TRUE(same->value);
    EXPECT_EQ(second, "") << "nothing is made or reported again";
    // The result, a font or false, is kept for the font dictionary.
    dict_put(roots.userdict, name_obj("Res"), resources, NEED_WRITE);
    run_program_text("/Kept Res /MappedFont get FD get First eq def");
    OBJ* kept = dict_get(roots.userdict, name_obj("Kept"));
    ASSERT_TRUE(kept && kept->objtype() == xBOOL);
    EXPECT_TRUE(kept->value);
    EXPECT_EQ(made, std::string(damage).empty()) << first;
  }
  // Two fonts of one program: the program runs once (both fonts share its
  // Private dictionary).
  TearDown();
  SetUp();
  open(writer("shared.pdf", "type1",
              quote((kUrw / "NimbusSans-Regular.t1").string()) + " " + quote((kUrw / "NimbusSans-Regular.afm").string()),
              "shared"));
  OBJ resources;
  dict_create(&resources, 4, current_alloc_vm_byte());
  curpdf->resources.push_back(resources);
  ASSERT_TRUE(translate(5));
  run_program_text("/First Made def");
  ASSERT_TRUE(translate(8));
  run_program_text("/Same First /Private get Made /Private get eq First Made ne and def");
  OBJ* same = dict_get(roots.userdict, name_obj("Same"));
  ASSERT_TRUE(same && same->objtype() == xBOOL);
  EXPECT_TRUE(same->value);
}

// Ghostscript's pdfwrite as a black box: DejaVu as a Type 42 font becomes
// an embedded TrueType subset, the standard fonts CFF (Type1C) subsets;
// their glyphs are the source fonts' within a unit.
TEST_F(EmbeddedFontTest, GhostscriptSubsets) {
  ASSERT_TRUE(fs::exists(kDejaVu)) << "install the Debian package fonts-dejavu-core";
  const fs::path program = folder() / "text.ps";
  {
    int status = -1;
    const std::string type42 = run_command(
        python() + " " + source_dir() + "/q5/fonts/tests/type42_font.py font " + quote(kDejaVu.string()) + " TDejaVu",
        &status);
    ASSERT_EQ(status, 0) << "install the Debian package python3-fonttools";
    std::ofstream(program, std::ios::binary)
        << type42
        << "/TDejaVu findfont 24 scalefont setfont 20 150 moveto (Quick brown fox) show\n"
           "/Helvetica findfont 24 scalefont setfont 20 100 moveto (AgQ& Wave) show\n"
           "/Times-Italic findfont 20 scalefont setfont 20 50 moveto (fine) show showpage\n";
  }
  const std::string pdf = make("gs.pdf",
                               "gs -q -dNOPAUSE -dBATCH -dNOSAFER -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=400 "
                               "-dDEVICEHEIGHTPOINTS=200 -sOutputFile=" +
                                   quote((folder() / "gs.pdf").string()) +
                                   " -c '<< /NeverEmbed [ ] >> setdistillerparams' -f " + quote(program.string()),
                               "ghostscript");
  open(pdf);
  std::map<std::string, std::int32_t> by_name;
  for (const auto& [name, number] : fonts()) by_name[name.substr(name.find('+') + 1)] = number;
  struct CASE {
    const char* font;
    fs::path source;
    bool truetype;
    std::map<int, std::string> glyphs;
    double tolerance;
  };
  const CASE cases[] = {
      {"TDejaVu", kDejaVu, true, {{'Q', "Q"}, {'u', "u"}, {'k', "k"}, {'x', "x"}}, 0.01},
      {"Helvetica", kUrw / "NimbusSans-Regular.t1", false, {{'A', "A"}, {'g', "g"}, {'&', "ampersand"}, {'W', "W"}}, 1.0},
      {"Times-Italic", kUrw / "NimbusRoman-Italic.t1", false, {{'f', "f"}, {'i', "i"}, {'n', "n"}}, 1.0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.font);
    ASSERT_EQ(by_name.count(c.font), 1u) << "Ghostscript did not embed " << c.font;
    if (c.truetype) load_truetype_source(c.source);
    else load_type1_source(c.source);
    std::string console;
    ASSERT_TRUE(translate(by_name[c.font], &console)) << console;
    expect_glyphs(c.glyphs, c.tolerance);
  }
}

}  // namespace
}  // namespace q5::pdftest
