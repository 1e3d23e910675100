// CID-keyed fonts in the q5 program's world: CMap and CIDFont resources
// found in their folders (poppler-data's CMaps) under the read policy,
// composefont, and the CIDs that sampled codes of every CID-keyed CMap
// decode to, compared with Ghostscript's on the same CMap text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/TempFolder.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/tests/RunQ5.h"
#include "q5/tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCMapRoot = "/usr/share/poppler/cMap";

fs::path fresh_folder(const std::string& name) {
  const fs::path folder = platform::PrivateTempFolder() / ("CIDWorldTest-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Runs the program with q5 in the folder; its output.
q5_test::Q5Run run_program(const fs::path& folder, const std::string& program,
                           std::vector<std::string> settings = {}) {
  q5_test::write_file(folder / "in.ps", program);
  settings.push_back((folder / "in.ps").string());
  return q5_test::run_q5(folder, settings);
}

// A CIDFontType 1 font whose glyphs print their CIDs.
std::string printing_cidfont(const std::string& name) {
  return "/" + name +
         " << /CIDFontType 1 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
         " /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] /CIDCount 65536"
         " /BuildGlyph { exch pop = 500 0 setcharwidth } bind /CIDFontName /" +
         name + " >> /CIDFont defineresource pop\n";
}

TEST(CIDWorldTest, CMapsAndCIDFontsComeFromTheirFoldersOnly) {
  if (!fs::is_directory(kCMapRoot)) FAIL() << "poppler-data is not installed (scripts/setup installs it)";
  const fs::path folder = fresh_folder("resources");
  const fs::path cidfonts = folder / "cidfonts";
  fs::create_directories(cidfonts);
  q5_test::write_file(cidfonts / "FileCID", printing_cidfont("FileCID"));
  // A CIDFontType 0 file whose GlyphData StartData reads from the file:
  // the glyph "0 500 hsbw 0 callsubr endchar" (see kType0Maker).
  q5_test::write_file(cidfonts / "DataCID",
                      "%!PS-Adobe-3.0 Resource-CIDFont\n/CIDInit /ProcSet findresource begin 20 dict begin\n"
                      "/CIDFontName /DataCID def /CIDFontType 0 def /FontMatrix [1 0 0 1 0 0] def\n"
                      "/FontBBox [0 0 1000 1000] def /CIDCount 2 def /FDBytes 1 def /GDBytes 1 def\n"
                      "/CIDMapOffset 0 def /FDArray [ << /FontMatrix [0.001 0 0 0.001 0 0]\n"
                      "/Private << /lenIV -1 /SubrMapOffset 6 /SDBytes 1 /SubrCount 1 >> >> ] def\n"
                      "(Binary) 17 StartData " +
                          std::string("\x00\x0a\x00\x0a\x00\x11\x09\x0a\x00\x0b\x8b\xf8\x88\x0d\x8b\x0a\x0e", 17) +
                          "\n%%EndData\n%%EndResource\n");
  q5_test::write_file(cidfonts / "BrokenCID",
                      "/CIDInit /ProcSet findresource begin 9 dict begin\n"
                      "/BrokenCID << /CIDFontType 1 >> /CIDFont defineresource pop end end\n");
  // A link out of the folder to a file the read policy does not admit.
  fs::create_symlink("/etc/hostname", cidfonts / "Outside");
  struct CASE {
    const char* program;
    const char* expected;
  } cases[] = {
      {"/90ms-RKSJ-H /CMap findresource /CMapName get ==", "/90ms-RKSJ-H"},
      {"/Identity-V /CMap findresource /WMode get ==", "1"},
      // A CMap that usecmap's a name: the base comes through findresource.
      {"/UniJIS-UCS2-V /CMap findresource <3042> PDFSupport /mapchar get exec == length ==", "843\n0"},
      {"/83pv-RKSJ-H /CMap resourcestatus { pop pop true } { false } ifelse ==", "true"},
      {"/No-Such-CMap /CMap resourcestatus ==", "false"},
      // Names that would reach outside the folders, or hold NUL.
      {"{ (Adobe-Japan1/83pv-RKSJ-H) /CMap findresource } stopped == $error /errorname get ==",
       "true\n/undefinedresource"},
      {"{ (../cMap/Adobe-Japan1/83pv-RKSJ-H) /CMap findresource } stopped == $error /errorname get ==",
       "true\n/undefinedresource"},
      {"{ (83pv-RKSJ-H\\000) /CMap findresource } stopped == $error /errorname get ==", "true\n/undefinedresource"},
      {"{ (..) /CMap findresource } stopped == $error /errorname get ==", "true\n/undefinedresource"},
      {"/CIDInit /ProcSet findresource dup /begincmap known exch /usecmap known and ==", "true"},
      // CIDFonts: accepted like fonts, kept out of the font directories.
      {"/PrintingCID /CIDFont findresource dup /FontType get == dup /FID known == /CIDFontName get =="
       " FontDirectory /PrintingCID known == GlobalFontDirectory /PrintingCID known ==",
       "10\ntrue\n/PrintingCID\nfalse\nfalse"},
      {"{ /Bad << /CIDFontType 1 /FontBBox [0 0 1 1] >> /CIDFont defineresource } stopped == $error /errorname get ==",
       "true\n/invalidfont"},
      {"{ /Bad << /FontType 3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] /Encoding [] /BuildChar {} >>"
       " /CIDFont defineresource } stopped == $error /errorname get ==",
       "true\n/invalidfont"},
      {"/FileCID /CIDFont findresource /FontType get ==", "10"},
      {"/Outside /CIDFont resourcestatus ==", "false"},
      // A file that ends in an error: a warning, the dictionaries it began
      // ended, the resource undefined.
      {"countdictstack /d exch def { /BrokenCID /CIDFont findresource } stopped == $error /errorname get =="
       " clear countdictstack d sub ==",
       "%%{{{{ Warning: a CIDFont file ended in an error: invalidfont }}}}\ntrue\n/undefinedresource\n0"},
      {"countdictstack /K /Identity-H [/DataCID] composefont 1000 scalefont setfont 0 0 moveto <0001> show"
       " currentpoint pop round cvi == countdictstack exch sub ==",
       "500\n0"},
      // Map type 9 and the CIDFont types are listed.
      {"9 /FMapType resourcestatus { pop pop true } { false } ifelse =="
       " [9 10 11] { /FontType resourcestatus { pop pop } { false == } ifelse } forall (listed) =",
       "true\nlisted"},
      {"/K /90ms-RKSJ-H [/PrintingCID] composefont dup /FMapType get == dup /WMode get == dup /CMap get /CMapName get =="
       " /FDepVector get 0 get /CIDFontName get ==",
       "9\n0\n/90ms-RKSJ-H\n/PrintingCID"},
      {"{ /K /No-Such-CMap [/PrintingCID] composefont } stopped == $error /errorname get ==", "true\n/undefinedresource"},
      {"{ /K /Identity-H [/No-Such-Font] composefont } stopped == $error /errorname get ==", "true\n/undefinedresource"},
      {"{ null /Identity-H [/PrintingCID] composefont } stopped == $error /errorname get ==", "true\n/typecheck"},
      {"{ /K /Identity-H /PrintingCID composefont } stopped == $error /errorname get ==", "true\n/typecheck"},
      // A name that is no CIDFont falls back to the Font category.
      {"/K /Identity-H [/Courier] composefont /FDepVector get 0 get /FontType get ==", "1"},
      // A rearranged font: its own CMap over two fonts, usefont choosing
      // between them, a matrix kept under UseMatrix.
      {"mark /CIDInit /ProcSet findresource begin /RF [/PrintingCID /Courier] beginrearrangedfont"
       " 1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <41> <5A> 100 endcidrange"
       " 1 usefont 1 begincidrange <61> <7A> 1 endcidrange 2 beginusematrix [2 0 0 2 0 0] endusematrix"
       " endrearrangedfont end counttomark = pop"
       " /RF findfont dup /FMapType get = dup /CMap get /UseMatrix get 2 get == 10 scalefont setfont"
       " 0 0 moveto (AZ) show (a) show currentpoint pop ==",
       "0\n9\n[2 0 0 2 0 0]\n100\n125\n16.0"},
      {"1 2 3 4 5 1183615869 internaldict /stdCDevProc get exec 4 array astore ==", "[0 -1000 0.5 880]"},
      {"{ 1183615869 internaldict /cidunregistered get exec } stopped == $error /errorname get ==",
       "true\n/unregistered"},
  };
  std::string program = printing_cidfont("PrintingCID");
  std::string expected;
  for (const CASE& c : cases) {
    program += std::string(c.program) + " (--) =\n";
    expected += std::string(c.expected) + "\n--\n";
  }
  const q5_test::Q5Run run = run_program(folder, program, {"//CIDFontResourcePath=" + cidfonts.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
}

TEST(CIDWorldTest, WithoutCMapFoldersAMessageNamesThePackage) {
  const fs::path folder = fresh_folder("nopoppler");
  const q5_test::Q5Run run =
      run_program(folder, "{ /90ms-RKSJ-H /CMap findresource } stopped == $error /errorname get ==\n",
                  {"//CMapResourcePath=" + (folder / "none").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("install the Debian package poppler-data"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("true\n/undefinedresource\n"), std::string::npos) << run.out;
}


// A CIDFontType 0 font of one glyph: GlyphData holds the CID map (FDBytes
// and GDBytes 1, CIDs 0..1, CID 0 empty), the FD's subroutine map (SDBytes
// 1) at 6, a pad byte, subroutine 0 (return) at 9 and CID 1 at 10:
// "0 500 hsbw 0 callsubr endchar".
const char* kType0Maker =
    "/mk { /sc exch def /smo exch def /mo exch def /sd exch def /gd exch def /fdb exch def /gdata exch def\n"
    " /T << /CIDFontType 0 /CIDSystemInfo << /Registry (T) /Ordering (T) /Supplement 0 >>\n"
    " /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1000 1000] /CIDCount 2 /FDBytes fdb /GDBytes gd /CIDMapOffset mo\n"
    " /GlyphData gdata /FDArray [ << /FontType 1 /FontMatrix [0.001 0 0 0.001 0 0]\n"
    " /Private << /lenIV -1 /SubrMapOffset smo /SDBytes sd /SubrCount sc >> >> ] >> /CIDFont defineresource pop\n"
    " /K /Identity-H [/T] composefont 1000 scalefont setfont } def\n"
    "/width { 0 0 moveto show currentpoint pop round cvi } def\n";

TEST(CIDWorldTest, CidFontType0DataIsCheckedAndStartDataReadsIt) {
  const fs::path folder = fresh_folder("type0");
  const std::string good = "<000A000A0011090A000B8BF8880D8B0A0E>";
  struct CASE {
    std::string program;
    const char* expected;
  } cases[] = {
      {good + " 1 1 1 0 6 1 mk <0001> width", "500"},
      // The CID at CIDCount and an empty charstring show CID 0 (empty here).
      {good + " 1 1 1 0 6 1 mk <0002> width <0000> width add", "0"},
      // An FD index beyond FDArray uses FD 0.
      {"<000A050A0011090A000B8BF8880D8B0A0E> 1 1 1 0 6 1 mk <0001> width", "500"},
      {good + " 5 1 1 0 6 1 mk <0001> width", "/invalidfont"},
      {good + " -1 1 1 0 6 1 mk <0001> width", "/invalidfont"},
      {good + " 1 0 1 0 6 1 mk <0001> width", "/invalidfont"},
      {good + " 1 5 1 0 6 1 mk <0001> width", "/invalidfont"},
      {good + " 1 1 5 0 6 1 mk <0001> width", "/invalidfont"},
      {good + " 1 1 0 0 6 1 mk <0001> width", "/invalidfont"},
      // The CID map, a charstring, the subroutine map or a subroutine
      // outside GlyphData; a subroutine index at SubrCount.
      {good + " 1 1 1 12 6 1 mk <0001> width", "/invalidfont"},
      {"<000A000A0041090A000B8BF8880D8B0A0E> 1 1 1 0 6 1 mk <0001> width", "/invalidfont"},
      {"<000A000A00110B0A000B8BF8880D8B0A0E> 1 1 1 0 6 1 mk <0001> width", "/invalidfont"},
      {"<000A000A001109F0000B8BF8880D8B0A0E> 1 1 1 0 6 1 mk <0001> width", "/invalidfont"},
      {good + " 1 1 1 0 16 1 mk <0001> width", "/invalidfont"},
      {good + " 1 1 1 0 6 0 mk <0001> width", "/invalidfont"},
      // GlyphDirectory: a dictionary (CID 0 for a missing CID), an array.
      {"/T << /CIDFontType 0 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] /CIDCount 9 /FDBytes 1"
       " /GlyphDirectory << 0 <008BF8880D0E> >> /FDArray [ << /FontMatrix [0.001 0 0 0.001 0 0]"
       " /Private << /lenIV -1 >> >> ] >> /CIDFont defineresource pop"
       " /K /Identity-H [/T] composefont 1000 scalefont setfont <0005> width",
       "500"},
      {"/T << /CIDFontType 0 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] /CIDCount 9 /FDBytes 1"
       " /GlyphDirectory << 3 <008BF8880D0E> >> /FDArray [ << /FontMatrix [0.001 0 0 0.001 0 0]"
       " /Private << /lenIV -1 >> >> ] >> /CIDFont defineresource pop"
       " /K /Identity-H [/T] composefont 1000 scalefont setfont <0005> width",
       "/invalidfont"},
      {"/T << /CIDFontType 0 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] /CIDCount 9 /FDBytes 0"
       " /GlyphDirectory [ null <8BF8880D0E> ] /FDArray [ << /Private << /lenIV -1 >> >> ] >> /CIDFont"
       " defineresource pop /K /Identity-H [/T] composefont 1 scalefont setfont <0001> width",
       "500"},
      {"/T << /CIDFontType 0 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] /FDBytes 1 /GlyphDirectory [ <00> ]"
       " /FDArray [ ] >> /CIDFont defineresource pop /K /Identity-H [/T] composefont setfont <0000> width",
       "/invalidfont"},
      // CIDFontType 1: BuildGlyph gets the CID, and must be there.
      {"/T << /CIDFontType 1 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] /CIDCount 300"
       " /BuildGlyph { userdict /seen 3 -1 roll put pop 250 0 setcharwidth } >> /CIDFont defineresource pop"
       " /K /Identity-H [/T] composefont setfont <0101> width seen <012C> width seen 4 array astore",
       "[250 257 250 0]"},
      {"/T << /CIDFontType 1 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] >> /CIDFont defineresource pop"
       " /K /Identity-H [/T] composefont setfont <0001> width",
       "/invalidfont"},
  };
  // StartData: its types, a short file, no data.
  const std::string start = "/CIDInit /ProcSet findresource begin 12 dict begin /CIDFontName /SD def /CIDFontType 1 def"
                            " /FontMatrix [1 0 0 1 0 0] def /FontBBox [0 0 1 1] def /BuildGlyph {} def ";
  const std::string tail = " countdictstack = /SD /CIDFont findresource /GlyphData get dup type = dup length = ";
  struct DATA_CASE {
    std::string program;
    const char* expected;
  } data_cases[] = {
      {start + "(Binary) 5 StartData ABCDE" + tail + "=", "3\nstringtype\n5\nABCDE"},
      {start + "/Binary 0 StartData " + tail + "=", "3\nstringtype\n0\n"},
      {start + "(Hex) 3 StartData\n41 42\n43>" + tail + "=", "3\nstringtype\n3\nABC"},
      {start + "(Binary) 20000 StartData " + std::string(20000, 'x') + tail + "{ length = } forall",
       "3\narraytype\n2\n16384\n3616"},
  };
  std::string program = kType0Maker;
  std::string expected;
  for (const CASE& c : cases) {
    program += "{ " + c.program + " } stopped { $error /errorname get } if == (--) =\n";
    expected += std::string(c.expected) + "\n--\n";
  }
  const q5_test::Q5Run run = run_program(folder, program);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
  for (const DATA_CASE& c : data_cases) {
    const q5_test::Q5Run r = run_program(folder, c.program + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.expected) + "\n") << c.program.substr(start.size(), 40);
  }
  // Errors: a type other than Binary or Hex, data ending early, a count
  // that is no integer or negative. The error ends the file's run.
  struct ERROR_CASE {
    std::string program;
    const char* error;
  } errors[] = {
      {start + "(Text) 4 StartData ABCD", "typecheck"},
      {start + "(Binary) 40 StartData ABCD", "ioerror"},
      {start + "(Hex) 4 StartData 4142>", "ioerror"},
      {start + "(Binary) (4) StartData ABCD", "typecheck"},
      {start + "(Binary) -1 StartData ABCD", "rangecheck"},
  };
  for (const ERROR_CASE& e : errors) {
    const q5_test::Q5Run r = run_program(folder, e.program + "\n");
    EXPECT_NE(r.out.find(std::string("Error: ") + e.error + "; OffendingCommand: StartData"), std::string::npos)
        << e.program.substr(start.size()) << "\n" << r.out;
  }
}

// A CMap file as the test reads it: codes of its codespace and CID
// sections, and the CMap it uses.
struct CMAP_FILE {
  fs::path path;
  std::string name, base, text;
  bool cid_keyed = true;
  std::vector<std::string> codes;  // hex, sampled
};

CMAP_FILE read_cmap(const fs::path& path) {
  CMAP_FILE f;
  f.path = path;
  f.name = path.filename().string();
  f.text = q5_test::read_file(path);
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < f.text.size();) {
    const char c = f.text[i];
    if (c == '%') {
      i = f.text.find('\n', i);
      if (i == std::string::npos) break;
    } else if (c == '<') {
      const std::size_t end = f.text.find('>', i);
      if (end == std::string::npos) break;
      tokens.push_back(f.text.substr(i, end + 1 - i));
      i = end + 1;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else {
      std::size_t end = i;
      while (end < f.text.size() && !std::isspace(static_cast<unsigned char>(f.text[end])) && f.text[end] != '<')
        ++end;
      tokens.push_back(f.text.substr(i, std::max<std::size_t>(end - i, 1)));
      i = std::max(end, i + 1);
    }
  }
  // Every entry's first and last code (ranges) or code (chars), thinned to
  // about 40 per file.
  std::vector<std::string> all;
  std::string section;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t == "usecmap" && i > 0) f.base = tokens[i - 1].substr(1);
    if (t == "beginbfrange" || t == "beginbfchar") f.cid_keyed = false;
    if (t.rfind("begin", 0) == 0) section = t;
    else if (t.rfind("end", 0) == 0) section.clear();
    else if (t[0] == '<' && (section == "begincidrange" || section == "begincodespacerange")) {
      all.push_back(t);
      if (i + 1 < tokens.size()) all.push_back(tokens[i + 1]);
      i += section == "begincidrange" ? 2 : 1;
    } else if (t[0] == '<' && section == "begincidchar") {
      all.push_back(t);
      ++i;
    }
  }
  const std::size_t step = std::max<std::size_t>(1, all.size() / 40);
  for (std::size_t i = 0; i < all.size(); i += step) f.codes.push_back(all[i]);
  return f;
}

TEST(CIDWorldTest, SampledCodesOfCidKeyedCMapsDecodeToGhostscriptsCIDs) {
  if (!fs::is_directory(kCMapRoot)) FAIL() << "poppler-data is not installed (scripts/setup installs it)";
  if (q5::testing::ghostscript_program().empty()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  std::map<std::string, CMAP_FILE> cmaps;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(kCMapRoot)) {
    if (!e.is_regular_file()) continue;
    CMAP_FILE f = read_cmap(e.path());
    if (f.cid_keyed) cmaps.emplace(f.name, std::move(f));
  }
  ASSERT_GT(cmaps.size(), 150u);
  // Ghostscript gets each CMap's text (its bases first), q5 finds them in
  // the CMap folders; both show each sampled code on its own through a
  // CIDFont whose glyphs print their CIDs.
  std::string definitions, shows;
  std::vector<std::string> defined;
  auto define = [&](auto&& self, const std::string& name) -> void {
    if (std::find(defined.begin(), defined.end(), name) != defined.end()) return;
    auto it = cmaps.find(name);
    if (it == cmaps.end()) return;
    if (!it->second.base.empty()) self(self, it->second.base);
    defined.push_back(name);
    definitions += it->second.text + "\n";
  };
  int codes = 0;
  for (const auto& [name, f] : cmaps) {
    define(define, name);
    shows += "(" + name + ") = /K /" + name + " [/PrintingCID] composefont 10 scalefont setfont 0 0 moveto\n";
    for (const std::string& c : f.codes) shows += c + " show ";
    codes += static_cast<int>(f.codes.size());
    shows += "\n";
  }
  EXPECT_GT(codes, 3000);
  const std::string common = printing_cidfont("PrintingCID");
  const fs::path folder = fresh_folder("oracle");
  q5_test::write_file(folder / "gs.ps", definitions + common + shows);
  std::string expected;
  const std::string command = q5::testing::ghostscript_program().string() +
                              " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage '" + (folder / "gs.ps").string() + "' 2>&1";
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) expected.append(buffer, n);
    ::pclose(p);
  }
  ASSERT_NE(expected.find("\n"), std::string::npos) << expected;
  const q5_test::Q5Run run = run_program(folder, common + shows);
  EXPECT_EQ(run.status, 0) << run.err;
  // Compare CMap by CMap, so that a difference names its CMap.
  std::istringstream ours(run.out), theirs(expected);
  std::string a, b, current;
  int lines = 0;
  while (std::getline(theirs, b)) {
    if (!std::getline(ours, a)) a = "(missing)";
    if (cmaps.count(b)) current = b;
    ASSERT_EQ(a, b) << "in CMap " << current << " at line " << lines;
    ++lines;
  }
  EXPECT_GT(lines, codes);
}

}  // namespace
