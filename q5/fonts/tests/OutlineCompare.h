// What the CFF outline tests share beside the node lists of OutlineNodes.h:
// the standard fonts' files and sampled glyphs, the glyph set-up both
// interpreters run, Ghostscript's printed outlines, and the harness with
// definefont, setflxproc, cidcharpath and CFFBuildfont.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/fonts/Show.h"
#include "q5/fonts/tests/FontHarness.h"
#include "q5/fonts/tests/OutlineNodes.h"
#include "q5/graphics/paths/Path.h"

namespace q5::testing {

inline const std::filesystem::path kUrwType1Folder = "/usr/share/fonts/type1/urw-base35";
inline const std::filesystem::path kUrwOpenTypeFolder = "/usr/share/fonts/opentype/urw-base35";

// The file stems of the 35 standard fonts, in both folders.
inline const char* const kUrwFontFiles[] = {
    "NimbusRoman-Regular",      "NimbusRoman-Bold",          "NimbusRoman-Italic",
    "NimbusRoman-BoldItalic",   "NimbusSans-Regular",        "NimbusSans-Bold",
    "NimbusSans-Italic",        "NimbusSans-BoldItalic",     "NimbusSansNarrow-Regular",
    "NimbusSansNarrow-Bold",    "NimbusSansNarrow-Oblique",  "NimbusSansNarrow-BoldOblique",
    "NimbusMonoPS-Regular",     "NimbusMonoPS-Bold",         "NimbusMonoPS-Italic",
    "NimbusMonoPS-BoldItalic",  "StandardSymbolsPS",         "D050000L",
    "Z003-MediumItalic",        "P052-Roman",                "P052-Bold",
    "P052-Italic",              "P052-BoldItalic",           "C059-Roman",
    "C059-Bold",                "C059-Italic",               "C059-BdIta",
    "URWBookman-Light",         "URWBookman-Demi",           "URWBookman-LightItalic",
    "URWBookman-DemiItalic",    "URWGothic-Book",            "URWGothic-Demi",
    "URWGothic-BookOblique",    "URWGothic-DemiOblique",
};

// The glyphs sampled from each font: straight lines only, curves, a glyph
// of several subpaths, a closed bowl and a crossing tail. Symbol and the
// dingbats have none of these names, so they get their own.
inline std::vector<std::string> sampled_glyphs(const std::string& file) {
  if (file == "StandardSymbolsPS") return {"alpha", "Omega", "integral", "summation", "ampersand"};
  if (file == "D050000L") return {"a1", "a10", "a71", "a105", "a190"};
  return {"A", "g", "ampersand", "o", "Q", "percent"};
}

// A test's name for a font stem.
inline std::string font_test_name(const char* stem) {
  std::string n = stem;
  for (char& c : n)
    if (c == '-') c = '_';
  return n;
}

// The encoding prelude both interpreters run once TheFont is defined: a
// copy of the font shown with one glyph at code 65, at 1000 units per em on
// an identity matrix, so that device space is the glyph's own units.
inline std::string glyph_setup(const std::string& glyph) {
  return "TheFont dup length dict copy begin /Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for "
         "Encoding 65 /" + glyph + " put currentdict end /Sampled exch definefont 1000 scalefont setfont "
         "[1 0 0 1 0 0] setmatrix newpath 0 0 moveto (A) false charpath ";
}

// What Ghostscript prints for the program (a file written in the temp
// folder, named by the process so that test runs side by side do not
// share it, run without display); the file's bytes may be binary.
inline std::string ghostscript_output(const std::string& name, const std::string& program) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".ps");
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(program.data(), 1, program.size(), f);
    std::fclose(f);
  }
  std::string out;
  const std::string command = ghostscript_program().string() + " -q -dNODISPLAY -dNOPAUSE -dBATCH -dNOSAFER '" +
                              file.string() + "' 2>&1";
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    ::pclose(p);
  }
  std::filesystem::remove(file);
  return out;
}

// The PostScript that prints the sampled glyphs' paths, one "N ..." line
// each, after a prelude that defines TheFont.
inline std::string pathforall_program(const std::vector<std::string>& glyphs) {
  std::string s = "/p { ( ) print 30 string cvs print } bind def\n";
  for (const std::string& g : glyphs)
    s += glyph_setup(g) +
         "(N) print { ( m) print 2 array astore { p } forall } { ( l) print 2 array astore { p } forall } "
         "{ ( c) print 6 array astore { p } forall } { ( h) print } "
         "pathforall (\\n) print\n";
  return s;
}

// The "N ..." lines of Ghostscript's output as outlines.
inline std::vector<std::vector<NODE>> printed_outlines(const std::string& out) {
  std::vector<std::vector<NODE>> outlines;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("N ", 0) == 0) outlines.push_back(without_closing_lines(parse_nodes(line.substr(2))));
  return outlines;
}

// The start-up world's pieces a font file needs: definefont as the font
// operator itself (eexec runs the private part with systemdict on top, so
// it must be there), and the flex procedure in internaldict.
inline void op_setflxproc(OBJ*) {
  check_stack_count(1);
  dict_put(roots.internaldict, name_obj(std::string_view("FlxProc")), *opnd(1), NEED_WRITE);
  op_pop(1);
}
// cid cidcharpath -: glyphshow under charpath, the CID's outline added
// to the current path (charpath takes strings only).
inline void op_cidcharpath(OBJ*) {
  check_stack_count(1);
  const OBJ cid = *opnd(1);
  if (cid.objtype() != xINT) raise_typecheck();
  op_pop(1);
  charpath_begin(false);
  try {
    show_char(cid);
  } catch (const PS_UNWIND&) {
    charpath_abort();
    throw;
  }
  charpath_end();
}
inline const OPENTRY outline_system_ops[] = {{"definefont", op_dodefinefont}};
inline const OPENTRY outline_internal_ops[] = {{"setflxproc", op_setflxproc}, {"cidcharpath", op_cidcharpath}};

// The harness of the outline tests: the font modules, definefont, and
// setflxproc, cidcharpath and the named internal operators reachable from
// programs.
inline void use_outline_harness() {
  harness_module.register_module = [] {
    register_font_harness_modules();
    register_operators(OPDICT::system, outline_system_ops);
    register_operators(OPDICT::internal, outline_internal_ops);
  };
  harness_module.start = [] {
    start_graphics_harness();
    expose_internal_operator("dodefinefont");
    expose_internal_operator("setflxproc");
    expose_internal_operator("CFFBuildfont");
    expose_internal_operator("cidcharpath");
  };
}

}  // namespace q5::testing
