// Type 1 fonts in the q5 program's world, against Ghostscript run on the
// same font files and against the fonts' metric files: the standard fonts'
// widths and outlines, the encodings, small fonts assembled with t1asm for
// the charstring features the standard fonts do not use, malformed
// charstrings, and a start without any font files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "platform/TempFolder.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/fonts/tests/AssembledFonts.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;

const fs::path kUrwFolder = "/usr/share/fonts/type1/urw-base35";

std::string run_command(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

std::string ghostscript_output(const fs::path& file) {
  const fs::path gs = q5::testing::ghostscript_program();
  return run_command(gs.string() + " -q -dNODISPLAY -dNOPAUSE -dBATCH -dNOSAFER '" + file.string() + "' 2>&1");
}

fs::path work_folder(const std::string& name) {
  const fs::path folder = platform::PrivateTempFolder() / ("Type1WorldTest-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// q5's output without the line the preview writer adds at the first page.
std::string without_preview_note(std::string out) {
  const std::string note = "%% Preview resolution: 72 dpi\n";
  if (const std::size_t at = out.find(note); at != std::string::npos) out.erase(at, note.size());
  return out;
}

// q5's output for a program written into the folder.
q5_test::Q5Run run_program(const fs::path& folder, const std::string& program, std::vector<std::string> args = {}) {
  const fs::path file = folder / "in.ps";
  q5_test::write_file(file, program);
  args.push_back(file.string());
  return q5_test::run_q5(folder, args);
}

// Procedures both interpreters share: p prints a number, box the current
// path's box (a glyph's path from charpath may not be enumerated).
const char kPrinting[] = R"(
/p { ( ) print 30 string cvs print } bind def
/box { pathbbox 4 array astore { p } forall (\n) print } bind def
)";

// ---- the records printed: "W name width" and "P name path..." ----

struct RECORDS {
  std::map<std::string, double> widths;
  std::map<std::string, std::vector<std::string>> paths;  // tokens
};

RECORDS parse_records(const std::string& text) {
  RECORDS r;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, name;
    words >> kind >> name;
    if (kind == "W") {
      double w = NAN;
      words >> w;
      r.widths[name] = w;
    } else if (kind == "P") {
      std::vector<std::string> tokens;
      for (std::string t; words >> t;) tokens.push_back(t);
      r.paths[name] = tokens;
    }
  }
  return r;
}

// "" when the boxes agree within the tolerance, else both.
std::string compare_box(const std::vector<std::string>& ours, const std::vector<std::string>& theirs,
                        double tolerance) {
  bool same = ours.size() == 4 && theirs.size() == 4;
  for (std::size_t i = 0; same && i < 4; ++i) same = std::fabs(std::stod(ours[i]) - std::stod(theirs[i])) <= tolerance;
  if (same) return "";
  std::string s = "ours:";
  for (const std::string& t : ours) s += " " + t;
  s += " theirs:";
  for (const std::string& t : theirs) s += " " + t;
  return s;
}

// The program printing the width and outline box of every glyph of the font, shown at 1000 units per em through encodings
// of 256 names at a time.
std::string glyph_program(const std::string& find_font, const std::vector<std::string>& names) {
  std::string s = kPrinting;
  s += "/Fnt " + find_font + " def\n";
  s += "/show1 { % name code path?\n"
       "  /withpath exch def /c exch def /nm exch def\n"
       "  (W ) print nm 80 string cvs print 0 0 moveto ( ) dup 0 c put stringwidth pop p (\\n) print\n"
       "  withpath { (P ) print nm 80 string cvs print newpath 0 0 moveto ( ) dup 0 c put false charpath box } if\n"
       "} bind def\n";
  for (std::size_t start = 0; start < names.size(); start += 256) {
    s += "Fnt dup length 1 add dict copy dup /FID undef dup /Encoding 256 array 0 1 255 { 1 index exch /.notdef put } "
         "for dup 0 [";
    const std::size_t end = std::min(names.size(), start + 256);
    for (std::size_t i = start; i < end; ++i) s += " /" + names[i];
    s += " ] putinterval put /Sampled exch definefont 1000 scalefont setfont\n";
    for (std::size_t i = start; i < end; ++i)
      s += "/" + names[i] + " " + std::to_string(i - start) + " true show1\n";
  }
  return s;
}

struct AFM {
  std::vector<std::string> names;
  std::map<std::string, double> widths;
};

AFM read_afm(const fs::path& file) {
  AFM a;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("C ", 0) != 0) continue;
    std::istringstream words(line);
    std::string w, name;
    double wx = NAN;
    while (words >> w) {
      if (w == "WX") words >> wx;
      if (w == "N") words >> name;
    }
    if (!name.empty() && a.widths.emplace(name, wx).second) a.names.push_back(name);
  }
  return a;
}

struct STANDARD_FONT {
  const char* name;
  const char* file;
};

const STANDARD_FONT kStandardFonts[] = {
    {"Times-Roman", "NimbusRoman-Regular"},
    {"Times-Bold", "NimbusRoman-Bold"},
    {"Times-Italic", "NimbusRoman-Italic"},
    {"Times-BoldItalic", "NimbusRoman-BoldItalic"},
    {"Helvetica", "NimbusSans-Regular"},
    {"Helvetica-Bold", "NimbusSans-Bold"},
    {"Helvetica-Oblique", "NimbusSans-Italic"},
    {"Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
    {"Helvetica-Narrow", "NimbusSansNarrow-Regular"},
    {"Helvetica-Narrow-Bold", "NimbusSansNarrow-Bold"},
    {"Helvetica-Narrow-Oblique", "NimbusSansNarrow-Oblique"},
    {"Helvetica-Narrow-BoldOblique", "NimbusSansNarrow-BoldOblique"},
    {"Courier", "NimbusMonoPS-Regular"},
    {"Courier-Bold", "NimbusMonoPS-Bold"},
    {"Courier-Oblique", "NimbusMonoPS-Italic"},
    {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic"},
    {"Symbol", "StandardSymbolsPS"},
    {"ZapfDingbats", "D050000L"},
    {"ZapfChancery-MediumItalic", "Z003-MediumItalic"},
    {"Palatino-Roman", "P052-Roman"},
    {"Palatino-Bold", "P052-Bold"},
    {"Palatino-Italic", "P052-Italic"},
    {"Palatino-BoldItalic", "P052-BoldItalic"},
    {"NewCenturySchlbk-Roman", "C059-Roman"},
    {"NewCenturySchlbk-Bold", "C059-Bold"},
    {"NewCenturySchlbk-Italic", "C059-Italic"},
    {"NewCenturySchlbk-BoldItalic", "C059-BdIta"},
    {"Bookman-Light", "URWBookman-Light"},
    {"Bookman-Demi", "URWBookman-Demi"},
    {"Bookman-LightItalic", "URWBookman-LightItalic"},
    {"Bookman-DemiItalic", "URWBookman-DemiItalic"},
    {"AvantGarde-Book", "URWGothic-Book"},
    {"AvantGarde-Demi", "URWGothic-Demi"},
    {"AvantGarde-BookOblique", "URWGothic-BookOblique"},
    {"AvantGarde-DemiOblique", "URWGothic-DemiOblique"},
};

class StandardFontTest : public ::testing::TestWithParam<STANDARD_FONT> {};

// Every glyph the metric file lists: its width equals the file's and
// Ghostscript's (run on the same .t1 file), and the box of its outline at
// 1000 units per em equals Ghostscript's within one unit.
TEST_P(StandardFontTest, WidthsAndOutlinesMatchGhostscriptAndTheMetrics) {
  const STANDARD_FONT f = GetParam();
  ASSERT_FALSE(q5::testing::ghostscript_program().empty()) << "install the Debian package ghostscript";
  const fs::path afm_file = kUrwFolder / (std::string(f.file) + ".afm");
  ASSERT_TRUE(fs::exists(afm_file)) << "install the Debian package fonts-urw-base35";
  const AFM afm = read_afm(afm_file);
  ASSERT_GT(afm.names.size(), 100u);
  const fs::path folder = work_folder(f.name);
  const q5_test::Q5Run run = run_program(folder, glyph_program("/" + std::string(f.name) + " findfont", afm.names));
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const fs::path gs_file = folder / "gs.ps";
  q5_test::write_file(gs_file, glyph_program("/" + std::string(f.file) + " findfont", afm.names));
  const RECORDS ours = parse_records(run.out), theirs = parse_records(ghostscript_output(gs_file));
  ASSERT_EQ(ours.widths.size(), afm.names.size()) << run.out.substr(0, 2000);
  ASSERT_EQ(theirs.widths.size(), afm.names.size());
  for (const std::string& name : afm.names) {
    EXPECT_NEAR(ours.widths.at(name), afm.widths.at(name), 1e-3) << name;
    EXPECT_NEAR(ours.widths.at(name), theirs.widths.at(name), 0.01) << name;
  }
  ASSERT_EQ(ours.paths.size(), theirs.paths.size());
  for (const auto& [name, box] : ours.paths) EXPECT_EQ(compare_box(box, theirs.paths.at(name), 1.0), "") << name;
}

INSTANTIATE_TEST_SUITE_P(Fonts, StandardFontTest, ::testing::ValuesIn(kStandardFonts), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (c == '-') c = '_';
  return n;
});

// The assembled fonts loaded from hex eexec (run) and from PFB (through
// PFBDecode) give the same widths and outline boxes, and Ghostscript's for
// the hex form: seac, flex, hint replacement, sbw, div, every lenIV.
TEST(AssembledFontTest, PfbAndHexEexecGiveTheSameGlyphs) {
  ASSERT_FALSE(q5::testing::ghostscript_program().empty()) << "install the Debian package ghostscript";
  const std::vector<std::string> names = {"A", "B", "C", "D", "E", "F", "acute"};
  for (const q5_test::ASSEMBLED_FONT& f : q5_test::kAssembledFonts) {
    const fs::path folder = work_folder(std::string("assembled-") + f.name);
    const fs::path pfa = q5_test::assemble_font(folder, f, false), pfb = q5_test::assemble_font(folder, f, true);
    ASSERT_FALSE(pfa.empty() || pfb.empty()) << "t1asm failed or is missing: install the Debian package t1utils";
    const std::string find = "/" + std::string(f.name) + " findfont";
    const q5_test::Q5Run hex = run_program(folder, "(" + pfa.filename().string() + ") run\n" + glyph_program(find, names));
    const q5_test::Q5Run binary = run_program(
        folder, "(" + pfb.filename().string() + ") (r) file /PFBDecode filter cvx exec\n" + glyph_program(find, names));
    ASSERT_EQ(hex.status, 0) << hex.out << hex.err;
    ASSERT_EQ(binary.status, 0) << binary.out << binary.err;
    EXPECT_EQ(hex.out, binary.out) << f.name;
    const fs::path gs_file = folder / "gs.ps";
    q5_test::write_file(gs_file, "(" + pfa.string() + ") run\n" + glyph_program(find, names));
    const RECORDS ours = parse_records(hex.out), theirs = parse_records(ghostscript_output(gs_file));
    ASSERT_EQ(ours.widths.size(), names.size()) << f.name << hex.out;
    ASSERT_EQ(theirs.widths.size(), names.size()) << f.name;
    for (const std::string& name : names) {
      EXPECT_NEAR(ours.widths.at(name), theirs.widths.at(name), 0.01) << f.name << " " << name;
      EXPECT_EQ(compare_box(ours.paths.at(name), theirs.paths.at(name), 1.0), "") << f.name << " " << name;
    }
  }
}

// ---- charstrings written as text ----

// Encodes charstring text: numbers, command names and "#hh" raw bytes.
std::string charstring_hex(const std::string& text) {
  static const std::map<std::string, std::vector<int>> commands = {
      {"hstem", {1}},       {"vstem", {3}},       {"vmoveto", {4}},     {"rlineto", {5}},   {"hlineto", {6}},
      {"vlineto", {7}},     {"rrcurveto", {8}},   {"closepath", {9}},   {"callsubr", {10}}, {"return", {11}},
      {"hsbw", {13}},       {"endchar", {14}},    {"rmoveto", {21}},    {"hmoveto", {22}},  {"vhcurveto", {30}},
      {"hvcurveto", {31}},  {"dotsection", {12, 0}}, {"seac", {12, 6}}, {"sbw", {12, 7}},   {"div", {12, 12}},
      {"callothersubr", {12, 16}}, {"pop", {12, 17}}, {"setcurrentpoint", {12, 33}}};
  std::vector<int> bytes;
  std::istringstream in(text);
  for (std::string w; in >> w;) {
    if (auto c = commands.find(w); c != commands.end()) {
      bytes.insert(bytes.end(), c->second.begin(), c->second.end());
    } else if (w[0] == '#') {
      bytes.push_back(std::stoi(w.substr(1), nullptr, 16));
    } else {
      const long v = std::stol(w);
      if (v >= -107 && v <= 107) {
        bytes.push_back(static_cast<int>(v + 139));
      } else if (v >= 108 && v <= 1131) {
        bytes.push_back(static_cast<int>((v - 108) / 256 + 247));
        bytes.push_back(static_cast<int>((v - 108) % 256));
      } else if (v <= -108 && v >= -1131) {
        bytes.push_back(static_cast<int>((-v - 108) / 256 + 251));
        bytes.push_back(static_cast<int>((-v - 108) % 256));
      } else {
        bytes.push_back(255);
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<int>((static_cast<unsigned long>(v) >> shift) & 255));
      }
    }
  }
  static const char digits[] = "0123456789abcdef";
  std::string hex = "<";
  for (int b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex + ">";
}

// A Type 1 font of plain charstrings (lenIV -1) whose glyph /g is shown for
// code 65; /A and /acute serve seac; `extra` adds font entries.
std::string plain_font(const std::string& g, const std::string& a, const std::vector<std::string>& subrs,
                       const std::string& extra) {
  std::string s = "10 dict begin /FontType 1 def /FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 0 1000 1000] def\n";
  s += "/PaintType 0 def /Encoding 256 array 0 1 255 { 1 index exch /.notdef put } for dup 65 /g put def " + extra + "\n";
  s += "/Private 8 dict dup begin /lenIV -1 def /Subrs [";
  for (const std::string& sub : subrs) s += " " + charstring_hex(sub);
  s += " ] def end def\n/CharStrings 5 dict dup begin /.notdef " + charstring_hex("0 250 hsbw endchar") + " def\n";
  s += "/g " + charstring_hex(g) + " def /A " + charstring_hex(a) + " def\n";
  s += "/acute " + charstring_hex("0 300 hsbw 100 500 rmoveto 100 0 rlineto 0 100 rlineto closepath endchar") + " def\n";
  s += "end def currentdict end /T exch definefont 100 scalefont setfont\n";
  return s;
}

// The standard encodings through findencoding, name by name, as Ghostscript
// has them; StandardEncoding and ISOLatin1Encoding are also in systemdict.
TEST(EncodingTest, EncodingsMatchGhostscript) {
  ASSERT_FALSE(q5::testing::ghostscript_program().empty()) << "install the Debian package ghostscript";
  const std::string program =
      "[/StandardEncoding /ISOLatin1Encoding /ExpertEncoding] { dup =print ( ) print findencoding dup length = "
      "{ =print ( ) print } forall (\\n) print } forall\n"
      "systemdict /StandardEncoding get /StandardEncoding findencoding eq =\n"
      "systemdict /ISOLatin1Encoding get /ISOLatin1Encoding findencoding eq =\n";
  const fs::path folder = work_folder("encodings");
  const q5_test::Q5Run run = run_program(folder, program);
  ASSERT_EQ(run.status, 0) << run.err;
  q5_test::write_file(folder / "gs.ps", program);
  const std::string theirs = ghostscript_output(folder / "gs.ps");
  ASSERT_NE(theirs.find("dieresis"), std::string::npos) << theirs;
  EXPECT_EQ(run.out, theirs);
}

// stringwidth reads a glyph only up to its width: a charstring broken after
// hsbw measures, and fails only when shown.
TEST(CharstringWidthTest, StringwidthStopsAtTheWidth) {
  std::string program = kPrinting;
  program += plain_font("0 600 hsbw #ff #00", "0 500 hsbw endchar", {}, "");
  program += "(A) stringwidth exch p p (\\n) print { 0 0 moveto (A) show } stopped { $error /errorname get = } if\n";
  const fs::path folder = work_folder("stringwidth");
  const q5_test::Q5Run run = run_program(folder, program);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(without_preview_note(run.out), " 60.0 0.0\ninvalidfont\n");
}

// findfont runs a font file named like the font from the font folders; a
// file with a syntax error stops findfont with that error and a file cut
// short defines nothing (and leaves no dictionary begun); a name that would
// reach outside the folders loads nothing.
TEST(FontFileTest, FindfontLoadsFontFilesFromTheFontFolders) {
  const fs::path folder = work_folder("findfont");
  const fs::path fonts = folder / "fonts";
  fs::create_directories(fonts);
  const fs::path pfa = q5_test::assemble_font(fonts, q5_test::kAssembledFonts[0], false);
  ASSERT_FALSE(pfa.empty()) << "t1asm failed or is missing: install the Debian package t1utils";
  const std::string text = q5_test::read_file(pfa);
  q5_test::write_file(fonts / "Cut.pfa", text.substr(0, text.size() / 2));
  q5_test::write_file(fonts / "Unbalanced.pfa", text.substr(0, 200) + ")\n" + text.substr(200));
  fs::copy_file(pfa, fonts / "Other");
  const std::string program =
      "/TestFour findfont /FontName get ==\n"
      "{ /Unbalanced findfont } stopped { $error /errorname get == } { pop (loaded) = } ifelse clear\n"
      "countdictstack /Cut findfont /FontName get == countdictstack eq ==\n"
      "(../fonts/Other) findfont /FontName get ==\n";
  const q5_test::Q5Run run = run_program(folder, program, {"//FontResourcePath=" + fonts.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "/TestFour\n/syntaxerror\n%%{{{{ Warning: font not found: Cut, InvalidFont used }}}}\n/InvalidFont\ntrue\n"
            "%%{{{{ Warning: font not found: ../fonts/Other, InvalidFont used }}}}\n/InvalidFont\n");
}

// ---- a start without the standard fonts ----

// q5 copied without its image into folder/bin (so it builds its world from
// the start-up file), run there with the words; output and status.
std::pair<std::string, int> run_copied_q5(const fs::path& folder, const std::string& words) {
  const fs::path bin = folder / "bin";
  fs::create_directories(bin);
  fs::copy_file(Q5_BINARY, bin / "q5", fs::copy_options::overwrite_existing);
  fs::copy_file(fs::path(Q5_BINARY).parent_path() / "q5init.ps", bin / "q5init.ps", fs::copy_options::overwrite_existing);
  const std::string command = "cd '" + folder.string() + "' && XDG_CONFIG_HOME='" + (folder / "config").string() +
                              "' ./bin/q5 " + words + " </dev/null 2>&1";
  std::string out;
  int status = -1;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    status = ::pclose(p);
  }
  return {out, status};
}

// With no font files the run warns once for each standard font, naming its
// file and the package; findfont of any name warns and answers InvalidFont,
// a font of ours that draws nothing and advances 0.6 em. With Courier found
// under its resource name beside the program, InvalidFont is Courier.
TEST(StandardFontFolderTest, MissingFontsAreWarnedAboutAndInvalidFontStandsIn) {
  struct CASE {
    bool courier;
    const char* expected;
  };
  for (const CASE c : {CASE{false, "InvalidFont 3 18.0\n"}, CASE{true, "InvalidFont 1 18.0\n"}}) {
    const fs::path folder = work_folder(c.courier ? "with-courier" : "no-fonts");
    fs::create_directories(folder / "empty");
    if (c.courier) {
      fs::create_directories(folder / "bin/Resource/Font");
      fs::copy_file(kUrwFolder / "NimbusMonoPS-Regular.t1", folder / "bin/Resource/Font/Courier");
    }
    q5_test::write_file(folder / "in.ps",
                        "/Times-Roman findfont dup /FontName get =print ( ) print dup /FontType get =print ( ) print "
                        "10 scalefont setfont (abc) stringwidth pop =print (\\n) print 0 0 moveto (abc) show\n");
    const auto [out, status] = run_copied_q5(folder, "//FontResourcePath=Resource/Font/:" + (folder / "empty").string() + " in.ps");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find(std::string(c.expected)), std::string::npos) << out;
    EXPECT_NE(out.find("%%{{{{ Warning: font not found: Times-Roman, InvalidFont used }}}}"), std::string::npos) << out;
    for (const STANDARD_FONT& f : kStandardFonts) {
      const std::string warning = std::string("%%{{{{ Warning: standard font ") + f.name + " missing (" + f.file +
                                  ".t1, package fonts-urw-base35) }}}}";
      const std::size_t first = out.find(warning);
      const bool found_courier = c.courier && std::string(f.name) == "Courier";
      EXPECT_EQ(first == std::string::npos, found_courier) << f.name << "\n" << out;
      if (first != std::string::npos) {
        EXPECT_EQ(out.find(warning, first + 1), std::string::npos) << "warned twice: " << f.name;
      }
    }
  }
}

// Building the image without the font files fails, naming the package and
// the file, and leaves no image.
TEST(StandardFontFolderTest, TheImageBuildNeedsTheFontFiles) {
  const fs::path folder = work_folder("no-fonts-image");
  fs::create_directories(folder / "empty");
  std::string startup = q5_test::read_file(fs::path(Q5_BINARY).parent_path() / "q5init.ps");
  ASSERT_FALSE(startup.empty());
  q5_test::write_file(folder / "build.ps", startup + "\nquit\n");
  const auto [out, status] =
      run_copied_q5(folder, "/silent //FontResourcePath=" + (folder / "empty").string() + " /savevm build.ps");
  EXPECT_NE(status, 0) << out;
  EXPECT_NE(out.find("fonts-urw-base35"), std::string::npos) << out;
  EXPECT_NE(out.find("NimbusRoman-Regular.t1"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(folder / "bin/q5.VM"));
}

struct CHARSTRING_CASE {
  const char* what;
  const char* glyph;
  const char* expected;  // the error name of show, or the box and width it prints
  const char* extra = "";
  std::vector<std::string> subrs = {"return"};
  const char* a = "0 600 hsbw 0 0 rmoveto 500 0 rlineto 0 700 rlineto closepath endchar";
};

// Subroutines each calling the next one twice, 28 deep: 2^28 calls, which
// only a bound on the work of one glyph stops in time.
std::vector<std::string> fan_out_subrs() {
  std::vector<std::string> subrs;
  for (int i = 0; i < 28; ++i)
    subrs.push_back(std::to_string(i + 1) + " callsubr " + std::to_string(i + 1) + " callsubr return");
  subrs.push_back("return");
  return subrs;
}

const CHARSTRING_CASE kCharstringCases[] = {
    {"a square", "0 600 hsbw 50 0 rmoveto 500 hlineto 500 vlineto -500 hlineto closepath endchar",
     "box 5.0 0.0 55.0 50.0 width 60.0 shown"},
    {"31 numbers keep the first 30",
     "0 600 hsbw 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 rlineto endchar",
     "box 0.0 0.0 2.9 3.0 width 60.0 shown"},
    {"seac places the accent", "0 600 hsbw 0 400 100 65 194 seac", "box 0.0 0.0 60.0 70.0 width 60.0 shown"},
    {"running out of data", "0 600 hsbw 0 0 rmoveto", "invalidfont invalidfont"},
    {"a number cut short", "0 600 hsbw #ff #00 #00", "invalidfont invalidfont"},
    {"too few operands", "0 600 hsbw 5 rlineto endchar", "invalidfont invalidfont"},
    {"a path before hsbw", "0 0 rmoveto 0 600 hsbw endchar", "invalidfont invalidfont"},
    {"seac within seac", "0 600 hsbw 0 0 0 65 194 seac", "invalidfont invalidfont", "", {"return"}, "0 600 hsbw 0 0 0 65 194 seac"},
    {"a seac accent code of 300", "0 600 hsbw 0 0 0 65 300 seac", "invalidfont invalidfont"},
    {"division by zero", "0 600 hsbw 1 0 div pop endchar", "invalidfont invalidfont"},
    {"a subroutine index out of range", "0 600 hsbw 5 callsubr endchar", "invalidfont invalidfont"},
    {"return at depth 0", "0 600 hsbw return", "invalidfont invalidfont"},
    {"endless subroutine recursion", "0 600 hsbw 0 callsubr endchar", "invalidfont invalidfont", "", {"0 callsubr return"}},
    {"subroutines fanning out", "0 600 hsbw 0 callsubr endchar", "invalidfont invalidfont", "", fan_out_subrs()},
    {"a negative othersubr count", "0 600 hsbw -1 3 callothersubr endchar", "invalidfont invalidfont"},
    {"a blend without a weight vector", "0 600 hsbw 1 2 2 14 callothersubr pop endchar", "invalidfont invalidfont"},
    {"a blend count that is not results times the weights", "0 600 hsbw 1 2 3 3 14 callothersubr pop endchar",
     "invalidfont invalidfont", "/WeightVector [0.5 0.5] def"},
    {"a blend", "0 600 hsbw 0 0 rmoveto 100 40 2 14 callothersubr pop 0 rlineto 0 100 rlineto closepath endchar",
     "box 0.0 0.0 13.0 10.0 width 60.0 shown", "/WeightVector [0.25 0.75] def"},
    {"a flex end without its start", "0 600 hsbw 50 0 0 3 0 callothersubr pop pop setcurrentpoint endchar",
     "invalidfont invalidfont"},
    {"a pop with nothing there", "0 600 hsbw pop pop endchar", "invalidfont invalidfont"},
    {"an othersubr the font lacks", "0 600 hsbw 0 29 callothersubr endchar", "invalidfont invalidfont"},
    {"a paint type of 3", "0 600 hsbw endchar", "box 60.0 0.0 60.0 0.0 width 60.0 invalidfont", "/PaintType 3 def"},
};

class CharstringTest : public ::testing::TestWithParam<CHARSTRING_CASE> {};

// Each glyph at 100 units: the box of its charpath and its width, or the
// error they stop with; then the same for show. A glyph that stops with an
// error leaves the interpreter working: text in a good font follows.
TEST_P(CharstringTest, ShowsOrStopsWithTheError) {
  const CHARSTRING_CASE c = GetParam();
  std::string program = kPrinting;
  program += plain_font(c.glyph, c.a, c.subrs, c.extra);
  program += "{ newpath 0 0 moveto (A) false charpath (box) print box } stopped { $error /errorname get = } "
             "{ (width) print (A) stringwidth pop p (\\n) print } ifelse\n"
             "{ 100 100 moveto (A) show } stopped { $error /errorname get = } { (shown) = } ifelse clear\n"
             "/Helvetica findfont 10 scalefont setfont 100 100 moveto (ok) show (alive) =\n";
  const fs::path folder = work_folder("charstring");
  const q5_test::Q5Run run = run_program(folder, program);
  EXPECT_EQ(run.status, 0) << run.err;
  std::string out = without_preview_note(run.out);
  for (char& ch : out)
    if (ch == '\n') ch = ' ';
  EXPECT_EQ(out, std::string(c.expected) + " alive ") << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, CharstringTest, ::testing::ValuesIn(kCharstringCases), [](const auto& info) {
  std::string n;
  for (const char* p = info.param.what; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
});

}  // namespace
