// CID-keyed text rendered by q5 (the raster test device) and by
// Ghostscript: strings through composefont with poppler-data's
// 90ms-RKSJ-H and with Identity-H over CIDFonts (TrueType, Type 1
// charstrings, CFF). Ghostscript is given the
// CMap's text; q5 finds the CMap in its CMap folders.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/TempFolder.h"
#include "q5/devices/tests/CommandOutput.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/fonts/tests/RasterMatch.h"
#include "q5/tests/TestFiles.h"

namespace q5::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kCMapRoot = "/usr/share/poppler/cMap";

fs::path source_file(const std::string& relative) {
  const char* s = std::getenv("TESSEL_SOURCE_DIR");
  return (s ? fs::path(s) : fs::path(".")) / relative;
}

std::string python(const std::string& script, const std::string& arguments) {
  return standard_output("/usr/bin/python3 '" + source_file(script).string() + "' " + arguments + " 2>&1");
}

std::string hex4(int v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

// Both programs at 100 dpi: glyph edges may differ, at most 2 % of the page.
void expect_same_page(const std::string& ours, const std::string& theirs, std::int64_t least_dark) {
  expect_raster_match(Q5_RASTER, ours, theirs, RENDER_SETUP{100, RASTER_MODE::gray}, 0.02, least_dark);
}

TEST(CIDRasterTest, DroidThroughComposefontMatchesGhostscript) {
  if (ghostscript_program().empty()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  if (!fs::is_directory(kCMapRoot)) FAIL() << "poppler-data is not installed (scripts/setup installs it)";
  if (std::system("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1") != 0)
    FAIL() << "install the Debian package python3-fonttools";
  const fs::path droid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
  ASSERT_TRUE(fs::exists(droid)) << "install the Debian package fonts-droid-fallback";
  const fs::path folder = platform::PrivateTempFolder() / "CIDRasterTest";
  fs::create_directories(folder);
  // The glyphs whose indexes are the CIDs shown (an Identity font takes
  // the CID as the glyph index), the other indexes kept empty.
  const fs::path subset = folder / "droid.ttf";
  python("q5/fonts/tests/type42_font.py", "subsetgids '" + droid.string() + "' '" + subset.string() +
                                              "' 0-10,231-330,842-1010,1125-1135");
  ASSERT_TRUE(fs::exists(subset));
  const std::string sfnts = python("q5/fonts/tests/type42_font.py", "sfnts '" + subset.string() + "'");
  ASSERT_EQ(sfnts.rfind("[", 0), 0u) << sfnts.substr(0, 400);
  // CID i is glyph i, but CID 0 is a visible glyph (1125), so that a CID
  // at CIDCount, which shows CID 0, can be seen. Ghostscript reads the map
  // as CIDMap, q5 as CIDToGIDMap.
  const int cid_count = 1136;
  std::string map = "<";
  for (int i = 0; i < cid_count; ++i) map += hex4(i == 0 ? 1125 : i);
  map += ">";
  const std::string font =
      "/DroidCID << /CIDFontType 2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
      " /FontMatrix [1 0 0 1 0 0] /FontBBox [0 -0.25 1 0.9] /CIDCount " +
      std::to_string(cid_count) + " /GDBytes 2 /CIDMap " + map + " /CIDToGIDMap " + map + "\n /sfnts " + sfnts +
      " /CIDFontName /DroidCID >> /CIDFont defineresource pop\n";
  // Shift-JIS: ASCII (proportional CIDs 231..), hiragana, katakana, kanji,
  // and a byte no range maps (CID 0).
  const std::string text =
      "/J /90ms-RKSJ-H [/DroidCID] composefont 26 scalefont setfont 20 720 moveto "
      "(Hi, CID! \\202\\240\\202\\242\\202\\244\\202\\246\\203\\101\\203\\103\\203\\105 "
      "\\210\\237\\210\\240\\210\\241\\210\\242\\377) show\n"
      "/J findfont 40 scalefont setfont 20 640 moveto (\\210\\243\\210\\244\\210\\245\\210\\246) show\n"
      "/I /Identity-H [/DroidCID] composefont 30 scalefont setfont 20 560 moveto "
      "<00E8 00F0 0352 0354 0356 0398 03A0 0467 0468 0469> show\n"
      // Rotated and slanted through makefont.
      "/I findfont [24 8 -6 24 0 0] makefont setfont 20 480 moveto <0466 0467 0468 0469 03A2> show\n"
      "/I findfont 36 scalefont setfont 20 400 moveto <0469 046A> show ";
  const std::string cmap = q5_test::read_file(kCMapRoot / "Adobe-Japan1" / "90ms-RKSJ-H");
  ASSERT_FALSE(cmap.empty());
  // The last CID of ours is CIDCount: q5 shows CID 0 in its place.
  const std::string ours = font + text + "<" + hex4(cid_count) + "> show showpage\n";
  const std::string theirs = cmap + "\n" + font + text + "<0000> show showpage\n";
  expect_same_page(ours, theirs, 15000);
}


// CIDFontType 0 fonts made of URW glyphs (two FDs, subroutines through
// each FD's subroutine map): GlyphData read by StartData in binary and in
// hexadecimal, and the same glyphs through GlyphDirectory.
TEST(CIDRasterTest, GeneratedCidFontType0MatchesGhostscript) {
  if (ghostscript_program().empty()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  if (std::system("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1") != 0)
    FAIL() << "install the Debian package python3-fonttools";
  ASSERT_TRUE(fs::exists("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"))
      << "install the Debian package fonts-urw-base35";
  const fs::path folder = platform::PrivateTempFolder() / "CIDRasterTest";
  fs::create_directories(folder);
  struct FONT {
    const char* arguments;
    const char* name;
  } fonts[] = {{"cidfont0 '%s' Binary BinCID", "BinCID"},
               {"cidfont0 '%s' Hex HexCID", "HexCID"},
               {"glyphdir '%s' DirCID", "DirCID"}};
  std::string definitions, text;
  int y = 740;
  for (const FONT& f : fonts) {
    const fs::path file = folder / (std::string(f.name) + ".ps");
    char arguments[512];
    std::snprintf(arguments, sizeof arguments, f.arguments, file.string().c_str());
    const std::string out = python("q5/fonts/tests/cid_fonts.py", arguments);
    ASSERT_TRUE(fs::exists(file)) << out;
    definitions += q5_test::read_file(file);
    const std::string k = std::string("/K") + f.name;
    // Both FDs, CIDs without a charstring (CID 0 shows), CID 0 itself.
    text += k + " /Identity-H [/" + f.name + "] composefont 34 scalefont setfont 20 " + std::to_string(y) +
            " moveto <0001 0002 0003 0013 001B 001C 001D 0030 0035 0000 003B 0014 001A 0034> show\n";
    text += k + " findfont [20 0 8 20 0 0] makefont setfont 20 " + std::to_string(y - 50) +
            " moveto <0008 0009 0021 0022 0010 0034 002C> show\n";
    y -= 120;
  }
  // q5 shows CID 0 for a CID at CIDCount (60).
  const std::string ours = definitions + text + "/KBinCID findfont 30 scalefont setfont 20 300 moveto <003C> show showpage\n";
  const std::string theirs = definitions + text + "/KBinCID findfont 30 scalefont setfont 20 300 moveto <0000> show showpage\n";
  expect_same_page(ours, theirs, 12000);
}


// A CID-keyed CFF font of URW glyphs (two Font DICTs, FDSelect format 3):
// q5 makes the CIDFont with CFFBuildfont, Ghostscript reads the same data
// through its FontSet procedure set. CID 301, whose FD index lies beyond
// the FDArray, is left out: q5 draws it with FD 0, Ghostscript not at all.
TEST(CIDRasterTest, CidKeyedCffMatchesGhostscript) {
  if (ghostscript_program().empty()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  if (std::system("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1") != 0)
    FAIL() << "install the Debian package python3-fonttools";
  const fs::path folder = platform::PrivateTempFolder() / "CIDRasterTest";
  fs::create_directories(folder);
  const fs::path cff = folder / "cid.cff";
  const std::string out = python("q5/fonts/tests/cff_fonts.py", "cid 3 '" + cff.string() + "'");
  const std::string data = q5_test::read_file(cff);
  ASSERT_FALSE(data.empty()) << out;
  std::string hex;
  for (unsigned char c : data) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", c);
    hex += two;
  }
  const std::string text =
      "/K /Identity-H [/CIDTest] composefont 40 scalefont setfont 30 700 moveto"
      " <0003 0004 000A 000B 012C 012E 0000 0005> show\n"
      "/K findfont [30 10 -10 30 0 0] makefont setfont 30 600 moveto <012E 012C 000B 000A 0004 0003> show showpage\n";
  const std::string ours =
      "/CIDTest <" + hex + "> 1183615869 internaldict /CFFBuildfont get exec /CIDFont defineresource pop\n" + text;
  const std::string theirs = "/FontSetInit /ProcSet findresource begin\n/CIDTest " + std::to_string(data.size()) +
                             " StartData " + data + "\n" + text;
  expect_same_page(ours, theirs, 3000);
}

}  // namespace
}  // namespace q5::testing
