// Small Type 1 fonts assembled with t1asm (Debian package t1utils) for the
// charstring features the standard fonts do not use: seac, flex, hint
// replacement, sbw with the curve shorthands and dotsection, div, lenIV of
// 4, 0 and -1, and PaintType 2 with a negative StrokeWidth.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/tests/TestFiles.h"

namespace q5_test {

struct ASSEMBLED_FONT {
  const char* name;
  int len_iv;
  int paint_type;  // 2 with StrokeWidth -10
};

inline const ASSEMBLED_FONT kAssembledFonts[] = {
    {"TestFour", 4, 0}, {"TestZero", 0, 0}, {"TestPlain", -1, 0}, {"TestOutline", 4, 2}};

// The glyphs, shown by the tests as "ABCDEF".
inline const char kAssembledGlyphs[] = R"(/.notdef {
	0 500 hsbw
	endchar
	} ND
/A {
	50 700 hsbw
	0 0 rmoveto
	600 0 rlineto
	-300 500 rlineto
	closepath
	endchar
	} ND
/acute {
	20 300 hsbw
	0 550 rmoveto
	200 0 rlineto
	-100 150 rlineto
	closepath
	endchar
	} ND
/B {
	50 700 hsbw
	20 250 50 65 194 seac
	} ND
/C {
	50 600 hsbw
	0 0 rmoveto
	500 0 rlineto
	0 300 rlineto
	1 callsubr
	-150 0 rmoveto
	2 callsubr
	100 10 rmoveto
	2 callsubr
	-50 10 rmoveto
	2 callsubr
	-50 0 rmoveto
	2 callsubr
	-50 0 rmoveto
	2 callsubr
	-50 -10 rmoveto
	2 callsubr
	-50 -10 rmoveto
	2 callsubr
	50 250 300 0 callsubr
	-200 0 rlineto
	closepath
	endchar
	} ND
/D {
	50 600 hsbw
	0 50 vstem
	0 0 rmoveto
	500 hlineto
	5 1 3 callothersubr
	pop
	callsubr
	500 vlineto
	-500 hlineto
	closepath
	endchar
	} ND
/E {
	50 0 600 0 sbw
	dotsection
	0 0 rmoveto
	300 hlineto
	100 100 100 100 hvcurveto
	100 vlineto
	100 -100 100 -100 vhcurveto
	-300 hlineto
	closepath
	dotsection
	endchar
	} ND
/F {
	50 600 hsbw
	0 0 rmoveto
	1000 3 div 0 rlineto
	0 1400 3 div rlineto
	closepath
	endchar
	} ND
)";

// The font's source in t1disasm's text form.
inline std::string assembled_font_source(const ASSEMBLED_FONT& f) {
  std::string s = "%!PS-AdobeFont-1.0: " + std::string(f.name) + " 001.000\n";
  s += "12 dict begin\n/FontInfo 1 dict dup begin /version (001.000) readonly def end readonly def\n";
  s += "/FontName /" + std::string(f.name) + " def\n/PaintType " + std::to_string(f.paint_type) + " def\n";
  if (f.paint_type == 2) s += "/StrokeWidth -10 def\n";
  s += "/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 -100 1000 900} readonly def\n";
  s += "/Encoding StandardEncoding def\ncurrentdict end\ncurrentfile eexec\n";
  s += "dup /Private 9 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n";
  s += "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n";
  s += "/lenIV " + std::to_string(f.len_iv) + " def\n/MinFeature{16 16} def\n/password 5839 def\n";
  s += "/OtherSubrs [ {} {} {} {} ] ND\n";
  s += "/Subrs 6 array\n"
       "dup 0 {\n\t3 0 callothersubr\n\tpop\n\tpop\n\tsetcurrentpoint\n\treturn\n\t} NP\n"
       "dup 1 {\n\t0 1 callothersubr\n\treturn\n\t} NP\n"
       "dup 2 {\n\t0 2 callothersubr\n\treturn\n\t} NP\n"
       "dup 3 {\n\treturn\n\t} NP\n"
       "dup 4 {\n\t3 1 3 callothersubr\n\tpop\n\tcallsubr\n\treturn\n\t} NP\n"
       "dup 5 {\n\t0 60 hstem\n\treturn\n\t} NP\nND\n";
  s += "2 index /CharStrings 9 dict dup begin\n";
  s += kAssembledGlyphs;
  s += "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n";
  return s;
}

// Assembles the font into folder/<name>.pfa (hex eexec) or .pfb; the path,
// or empty when t1asm is missing or fails.
inline std::filesystem::path assemble_font(const std::filesystem::path& folder, const ASSEMBLED_FONT& f, bool pfb) {
  if (q5::testing::find_program("t1asm").empty()) return {};
  const std::filesystem::path source = folder / (std::string(f.name) + ".txt");
  const std::filesystem::path out = folder / (std::string(f.name) + (pfb ? ".pfb" : ".pfa"));
  write_file(source, assembled_font_source(f));
  const std::string command =
      std::string("t1asm ") + (pfb ? "-b" : "-a") + " '" + source.string() + "' '" + out.string() + "' 2>&1";
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(out)) return {};
  return out;
}

}  // namespace q5_test
