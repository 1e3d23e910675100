// A page of TrueType text rendered by q5 (the raster test device) and by
// Ghostscript: Type 42 fonts shown by code, and CJK glyphs of a Droid
// subset. Ghostscript shows the CJK glyphs by name from the Type 42 font;
// q5 shows the same glyphs by CID from FontType 11 fonts that T42Buildfont
// makes of the same sfnts, with Identity and with a CIDToGIDMap string.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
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

std::string script(const std::string& arguments) {
  const char* s = std::getenv("TESSEL_SOURCE_DIR");
  const fs::path source = s ? fs::path(s) : fs::path(".");
  return standard_output("/usr/bin/python3 '" + (source / "q5/fonts/tests/type42_font.py").string() + "' " + arguments +
                        " 2>&1");
}

std::string hex4(int v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

TEST(TrueTypeRasterTest, TextAndCidGlyphsMatchGhostscript) {
  if (ghostscript_program().empty()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  if (std::system("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1") != 0)
    FAIL() << "install the Debian package python3-fonttools";
  const fs::path droid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const fs::path liberation = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf";
  for (const fs::path& f : {droid, dejavu, liberation})
    ASSERT_TRUE(fs::exists(f)) << f << ": install fonts-droid-fallback, fonts-dejavu-core and fonts-liberation2";
  const fs::path folder = platform::PrivateTempFolder() / "TrueTypeRasterTest";
  fs::create_directories(folder);
  const std::string text = "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\xe9\xab\x94\xe6\xb8\xac\xe8\xa9\xa6\xe6\xbc\xa2";
  const fs::path subset = folder / "droid.ttf";
  script("subset '" + droid.string() + "' '" + subset.string() + "' '" + text + "'");
  ASSERT_TRUE(fs::exists(subset));
  std::vector<int> gids;
  std::vector<std::string> names;
  std::istringstream lines(script("glyphs '" + subset.string() + "' '" + text + "'"));
  for (int gid; lines >> gid;) {
    std::string name;
    lines >> name;
    gids.push_back(gid);
    names.push_back(name);
  }
  ASSERT_EQ(gids.size(), 7u);

  const std::string fonts = script("font '" + subset.string() + "' TDroid") +
                            script("font '" + dejavu.string() + "' TDejaVu") +
                            script("font '" + liberation.string() + "' TLiberation");
  const std::string latin =
      "/TDejaVu findfont 34 scalefont setfont 30 720 moveto (Type 42: Quick brown fox, 0123 %&!) show "
      "/TLiberation findfont 40 scalefont setfont 30 660 moveto (\\301\\321\\307\\351 Wave AVA fi) show ";
  std::string theirs = fonts + latin + "/TDroid findfont 60 scalefont setfont ";
  std::string ours = fonts + latin + "/T42Buildfont 1183615869 internaldict /T42Buildfont get def ";
  // Identity: the CID is the glyph index.
  ours += "/TDroid findfont /sfnts get /Identity T42Buildfont /DroidIdentity exch definefont 60 scalefont setfont "
          "30 560 moveto ";
  theirs += "30 560 moveto ";
  for (std::size_t i = 0; i < gids.size(); ++i) {
    ours += std::to_string(gids[i]) + " glyphshow ";
    theirs += "/" + names[i] + " glyphshow ";
  }
  // A CIDToGIDMap string: CIDs 1..7 (backwards) are the glyphs, CID 0 and
  // CIDs beyond the map glyph 0.
  std::string map = "<0000";
  for (std::size_t i = gids.size(); i-- > 0;) map += hex4(gids[i]);
  ours += "/TDroid findfont /sfnts get " + map + "> T42Buildfont /DroidMap exch definefont 60 scalefont setfont "
          "30 460 moveto ";
  theirs += "30 460 moveto ";
  for (std::size_t i = gids.size(); i-- > 0;) {
    ours += std::to_string(gids.size() - i) + " glyphshow ";
    theirs += "/" + names[i] + " glyphshow ";
  }
  ours += "30 360 moveto 0 glyphshow 999 glyphshow ";
  theirs += "30 360 moveto /.notdef glyphshow /.notdef glyphshow ";
  ours += "showpage\n";
  theirs += "showpage\n";

  expect_raster_match(Q5_RASTER, ours, theirs, RENDER_SETUP{150, RASTER_MODE::gray}, 0.02, 60000);
}

}  // namespace
}  // namespace q5::testing
