// The CFF data of the 35 standard fonts (the URW .otf files): the font
// CFFBuildfont makes against fontTools' reading of the same data, every
// glyph drawn with Ghostscript's widths, and sampled outlines against
// Ghostscript's pathforall of the same CFF data and of the .t1 font.
#include "q5/fonts/tests/CFFSupport.h"

namespace q5::testing {
namespace {

namespace fs = std::filesystem;

const char* const kBuild = "/TheCFF CFFData CFFBuildfont definefont /TheFont exch def ";

class CFFFontTest : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    use_outline_harness();
    const fs::path otf = kUrwOpenTypeFolder / (std::string(GetParam()) + ".otf");
    ASSERT_TRUE(fs::exists(otf)) << "install the Debian package fonts-urw-base35";
    ASSERT_TRUE(have_fonttools()) << "install the Debian package python3-fonttools";
    data = otf_cff_table(file_bytes(otf));
    ASSERT_FALSE(data.empty());
    std::istringstream in(standard_output(fonttools_python() + " " + cff_script() + " describe '" + otf.string() + "'"));
    for (std::string kind, k, v; in >> kind;) {
      if (kind == "FontName") {
        in >> font_name;
        continue;
      }
      in >> k >> v;
      facts[kind + " " + k] = v;
      if (kind == "Glyph") glyphs.push_back(v);
    }
    ASSERT_FALSE(font_name.empty()) << "fontTools could not read " << otf;
  }
  std::string data;
  // fontTools' reading: the font name, "Glyph <gid>" and "Encoding <code>"
  // to names, and the glyph names in glyph order.
  std::string font_name;
  std::map<std::string, std::string> facts;
  std::vector<std::string> glyphs;
};

std::string name_text(const OBJ& o) {
  if (o.objtype() == LITNAME) return std::string(name_record(o)->view());
  return "(" + ps_text(o) + ")";
}

TEST_P(CFFFontTest, NameCharsetAndEncodingEqualFontTools) {
  std::map<std::string, std::string> theirs = facts;
  theirs["FontName"] = font_name;
  ASSERT_EQ(ps_with_cff(data, kBuild + std::string("TheFont")), "-dict-");
  const OBJ font = *opnd(1);
  std::map<std::string, std::string> ours;
  ours["FontName"] = name_text(*dict_get_any(font, name_obj(std::string_view("FontName"))));
  dict_for_each(*dict_get_any(font, name_obj(std::string_view("CharStrings"))), [&](OBJ* k, OBJ* v) {
    ours["Glyph " + std::to_string(v->ivalue())] = name_text(*k);
  });
  const OBJ* enc = dict_get_any(font, name_obj(std::string_view("Encoding")));
  ASSERT_EQ(enc->size, 256);
  for (int code = 0; code < 256; ++code)
    ours["Encoding " + std::to_string(code)] = name_text(array_elements(*enc)[code]);
  EXPECT_EQ(ps_text(*dict_get_any(font, name_obj(std::string_view("FontType")))), "2");
  std::string differences;
  for (const auto& [k, v] : theirs)
    if (ours[k] != v) differences += k + ": ours " + ours[k] + ", fontTools " + v + "\n";
  for (const auto& [k, v] : ours)
    if (!theirs.count(k)) differences += k + ": ours " + v + ", not in fontTools\n";
  EXPECT_EQ(differences, "");
}

// Every glyph shown by name from the origin, its advance, then the string
// of codes 1..255 measured: one line of numbers. (Code 0 is left out: the
// symbol font's encoding maps no code, and Ghostscript still gives code 0
// a glyph where fontTools and we give .notdef.)
std::string widths_program(const std::vector<std::string>& glyphs) {
  std::string s = "TheFont 1000 scalefont setfont [1 0 0 1 0 0] setmatrix [ [";
  for (const std::string& g : glyphs) s += " /" + g;
  s += " ] { newpath 0 0 moveto glyphshow currentpoint } forall "
       "255 string 0 1 254 { 2 copy dup 1 add put pop } for stringwidth ] ";
  return s;
}

std::vector<double> numbers_in(const std::string& text) {
  std::vector<double> v;
  std::istringstream in(text);
  for (std::string t; in >> t;) {
    while (!t.empty() && (t.front() == '[' || t.front() == '{')) t.erase(0, 1);
    while (!t.empty() && (t.back() == ']' || t.back() == '}')) t.pop_back();
    if (!t.empty()) v.push_back(std::stod(t));
  }
  return v;
}

TEST_P(CFFFontTest, EveryGlyphDrawsWithGhostscriptsWidths) {
  ASSERT_FALSE(ghostscript_program().empty()) << "install the Debian package ghostscript";
  ASSERT_GT(glyphs.size(), 100u);
  const std::string program = widths_program(glyphs);
  const std::string ours = ps_with_cff(data, kBuild + program);
  const std::string theirs = ghostscript_output("CFFFontTest-" + std::string(GetParam()),
                                                ghostscript_cff_prelude(data, font_name) + program + " ==\n");
  const std::vector<double> a = numbers_in(ours), b = numbers_in(theirs);
  ASSERT_EQ(a.size(), 2 * glyphs.size() + 2) << ours.substr(0, 300);
  ASSERT_EQ(b.size(), a.size()) << theirs.substr(0, 300);
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_NEAR(a[i], b[i], 0.01) << (i / 2 < glyphs.size() ? glyphs[i / 2] : "the string of all codes");
}

// The symbol and dingbat fonts' .otf files carry outlines drawn anew, not
// the .t1 font's.
bool same_drawing_as_type1(const std::string& stem) { return stem != "StandardSymbolsPS" && stem != "D050000L"; }

TEST_P(CFFFontTest, SampledOutlinesEqualGhostscriptsAndTheType1Fonts) {
  ASSERT_FALSE(ghostscript_program().empty()) << "install the Debian package ghostscript";
  const std::vector<std::string> sampled = sampled_glyphs(GetParam());
  const fs::path t1 = kUrwType1Folder / (std::string(GetParam()) + ".t1");
  const auto from_cff =
      printed_outlines(ghostscript_output("CFFFontTest-cff-" + std::string(GetParam()),
                                          ghostscript_cff_prelude(data, font_name) + pathforall_program(sampled)));
  const auto from_t1 =
      printed_outlines(ghostscript_output("CFFFontTest-t1-" + std::string(GetParam()),
                                          "(" + t1.string() + ") run /TheFont FontDirectory /" + t1.stem().string() +
                                              " get def\n" + pathforall_program(sampled)));
  ASSERT_EQ(from_cff.size(), sampled.size());
  ASSERT_EQ(from_t1.size(), sampled.size());
  for (std::size_t g = 0; g < sampled.size(); ++g) {
    EXPECT_EQ(ps_with_cff(data, kBuild + glyph_setup(sampled[g])), "") << sampled[g];
    const std::vector<NODE> ours = without_closing_lines(current_path_nodes());
    expect_same_outline(ours, from_cff[g], sampled[g] + " against the CFF data");
    if (same_drawing_as_type1(GetParam())) expect_same_outline(ours, from_t1[g], sampled[g] + " against the .t1 font");
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, CFFFontTest, ::testing::ValuesIn(kUrwFontFiles),
                         [](const auto& info) { return font_test_name(info.param); });

}  // namespace
}  // namespace q5::testing
