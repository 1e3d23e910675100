// Single rules of CFF data and Type 2 charstrings, on small fonts written
// here byte by byte (charstrings from an assembler text) or made by
// fontTools: DICT reals, subroutine bias, hint masks, the arithmetic and
// storage operators, endchar accents, a CID-keyed font by CID, and the
// refusal of damaged data.
#include <unistd.h>

#include "q5/core/host/Console.h"
#include "q5/fonts/CFF.h"
#include "q5/fonts/tests/CFFSupport.h"

namespace q5::testing {
namespace {

// ---- A small CFF writer ----

std::string u16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 255)}; }
std::string u32(unsigned v) { return u16(v >> 16) + u16(v & 0xFFFF); }
// A DICT integer of fixed size, so that offsets can be planned.
std::string int5(int v) { return "\x1d" + u32(static_cast<unsigned>(v)); }

std::string index_bytes(const std::vector<std::string>& items) {
  std::string s = u16(static_cast<unsigned>(items.size()));
  if (items.empty()) return s;
  s += '\x04';
  unsigned offset = 1;
  s += u32(offset);
  for (const std::string& i : items) s += u32(offset += static_cast<unsigned>(i.size()));
  for (const std::string& i : items) s += i;
  return s;
}

// Charstring text: numbers, operator names, and #hh for a raw byte.
std::string t2(const std::string& text) {
  static const std::map<std::string, std::string> ops = {
      {"hstem", "\x01"}, {"vstem", "\x03"}, {"vmoveto", "\x04"}, {"rlineto", "\x05"}, {"hlineto", "\x06"},
      {"vlineto", "\x07"}, {"rrcurveto", "\x08"}, {"callsubr", "\x0a"}, {"return", "\x0b"}, {"endchar", "\x0e"},
      {"hstemhm", "\x12"}, {"hintmask", "\x13"}, {"cntrmask", "\x14"}, {"rmoveto", "\x15"}, {"hmoveto", "\x16"},
      {"vstemhm", "\x17"}, {"rcurveline", "\x18"}, {"rlinecurve", "\x19"}, {"vvcurveto", "\x1a"},
      {"hhcurveto", "\x1b"}, {"callgsubr", "\x1d"}, {"vhcurveto", "\x1e"}, {"hvcurveto", "\x1f"},
      {"and", "\x0c\x03"}, {"or", "\x0c\x04"}, {"not", "\x0c\x05"}, {"abs", "\x0c\x09"}, {"add", "\x0c\x0a"},
      {"sub", "\x0c\x0b"}, {"div", "\x0c\x0c"}, {"neg", "\x0c\x0e"}, {"eq", "\x0c\x0f"}, {"drop", "\x0c\x12"},
      {"put", "\x0c\x14"}, {"get", "\x0c\x15"}, {"ifelse", "\x0c\x16"}, {"random", "\x0c\x17"},
      {"mul", "\x0c\x18"}, {"sqrt", "\x0c\x1a"}, {"dup", "\x0c\x1b"}, {"exch", "\x0c\x1c"}, {"index", "\x0c\x1d"},
      {"roll", "\x0c\x1e"}, {"hflex", "\x0c\x22"}, {"flex", "\x0c\x23"}, {"hflex1", "\x0c\x24"},
      {"flex1", "\x0c\x25"}};
  std::string out;
  std::istringstream in(text);
  for (std::string w; in >> w;) {
    if (auto it = ops.find(w); it != ops.end()) {
      out += it->second;
    } else if (w[0] == '#') {
      out += static_cast<char>(std::stoi(w.substr(1), nullptr, 16));
    } else {
      const int v = std::stoi(w);
      if (v >= -107 && v <= 107) out += static_cast<char>(v + 139);
      else out += "\x1c" + u16(static_cast<unsigned>(v) & 0xFFFF);
    }
  }
  return out;
}

// A name-keyed font "Tiny" with the ISOAdobe charset (glyph i is SID i:
// 1 space, 34 A, 125 acute) and StandardEncoding; `top` adds Top DICT
// entries, `priv` Private DICT entries.
std::string tiny_cff(const std::vector<std::string>& glyphs, const std::vector<std::string>& subrs = {},
                     const std::vector<std::string>& gsubrs = {}, const std::string& top = "",
                     const std::string& priv = "") {
  const std::string header = std::string("\x01\x00\x04\x04", 4);
  const std::string names = index_bytes({"Tiny"});
  const std::string private_dict = priv + (subrs.empty() ? "" : int5(0) + "\x13");
  const std::size_t top_size = top.size() + 5 + 1 + 10 + 1;
  const std::size_t top_index = 2 + 1 + 8 + top_size;
  const std::string strings = index_bytes({});
  const std::string globals = index_bytes(gsubrs);
  const std::string charstrings = index_bytes(glyphs);
  const std::size_t cs_offset = header.size() + names.size() + top_index + strings.size() + globals.size();
  const std::size_t private_offset = cs_offset + charstrings.size();
  std::string p = private_dict;
  if (!subrs.empty()) p = priv + int5(static_cast<int>(private_dict.size())) + "\x13";
  const std::string top_dict = top + int5(static_cast<int>(cs_offset)) + "\x11" +
                               int5(static_cast<int>(p.size())) + int5(static_cast<int>(private_offset)) + "\x12";
  return header + names + index_bytes({top_dict}) + strings + globals + charstrings + p + index_bytes(subrs);
}

// Glyphs 0..n-1 that end at once, for fonts that need glyph n and up.
std::vector<std::string> empty_glyphs(int n) { return std::vector<std::string>(n, t2("0 endchar")); }

// An outline without the advance's moveto that charpath leaves at its end.
std::vector<NODE> without_advance(std::vector<NODE> n) {
  if (!n.empty() && n.back().kind == 'm') n.pop_back();
  return n;
}

// Our outline of a glyph of the data (by name), as nodes, and the program's
// stack text ("" when it ran clean).
std::vector<NODE> outline_of(const std::string& data, const std::string& glyph, std::string* stack = nullptr) {
  const std::string s =
      ps_with_cff(data, "/TheCFF CFFData CFFBuildfont definefont /TheFont exch def " + glyph_setup(glyph));
  if (stack) *stack = s;
  return without_advance(without_closing_lines(current_path_nodes()));
}

// The error the program raises, as "/<name>" (else the top of the stack).
std::string cff_error(const std::string& data, const std::string& program) {
  const std::string out = ps_with_cff(data, stopping_error_handlers(true) + "{ " + program + " } stopped pop");
  const std::size_t at = out.rfind(' ');
  return at == std::string::npos ? out : out.substr(at + 1);
}

std::vector<NODE> nodes(const std::string& text) { return without_closing_lines(parse_nodes(text)); }

class CFFRulesTest : public ::testing::Test {
protected:
  void SetUp() override {
    use_outline_harness();
    ASSERT_TRUE(have_fonttools()) << "install the Debian package python3-fonttools";
  }
};

// ---- DICT data ----

TEST_F(CFFRulesTest, DictRealsReadThroughTheLocaleFreeParser) {
  struct CASE {
    std::string bytes;  // after the 30 byte
    double value;
  } cases[] = {
      {"\xe2\xa2\x5f", -2.25},
      {std::string("\x0a\x14\x05\x41\xc3\xff", 6), 0.140541e-3},
      {"\x1f", 1},          // a lone digit, ended in the low nibble
      {"\xa5\xff", 0.5},    // a leading point
      {"\x5a\xff", 5},      // a trailing point
      {"\xe0\xff", -0.0},
      {"\x1b\x3f", 1e3},    // exponent, ended in the low nibble
  };
  for (const CASE& c : cases) {
    fresh_interpreter();
    const OBJ s = make_string_from_bytes(c.bytes.data(), c.bytes.size());
    MULTI_STRING_READER r(s);
    double v = 0;
    EXPECT_EQ(run_framed([&] { v = cff_dict_real(r); }), 0);
    EXPECT_DOUBLE_EQ(v, c.value);
    EXPECT_TRUE(r.at_end());
  }
  // Not numbers, too large, or cut short: invalidfont.
  for (const std::string& bad : {std::string("\xd1\xff"), std::string("\xff"), std::string("\x1b\x39\xff"),
                                std::string("\xa0\xa0\xff"), std::string("\x12"), std::string("\xee\x1f")}) {
    fresh_interpreter();
    const OBJ s = make_string_from_bytes(bad.data(), bad.size());
    MULTI_STRING_READER r(s);
    EXPECT_EQ(run_framed([&] { cff_dict_real(r); }), E_invalidfont) << "bad real of " << bad.size() << " bytes";
  }
}

TEST_F(CFFRulesTest, StandardStringsAndPredefinedCharsetsEqualFontTools) {
  std::istringstream in(standard_output(fonttools_python() + " " + cff_script() + " predefined"));
  std::map<std::string, std::vector<std::string>> theirs;
  for (std::string table, name; in >> table >> name;) theirs[table].push_back(name);
  ASSERT_EQ(theirs["Standard"].size(), 391u) << "fontTools gave no standard strings";
  for (int sid = 0; sid < CFF_STANDARD_STRING_COUNT; ++sid)
    EXPECT_EQ(CFF_STANDARD_STRINGS[sid], theirs["Standard"][sid]) << "SID " << sid;
  // Fonts whose charset offsets 0, 1 and 2 name the predefined charsets,
  // with as many glyphs as each has names.
  const char* const tables[] = {"ISOAdobe", "Expert", "ExpertSubset"};
  for (int k = 0; k < 3; ++k) {
    const std::vector<std::string>& names = theirs[tables[k]];
    ASSERT_GT(names.size(), 80u) << tables[k];
    const std::string data =
        tiny_cff(empty_glyphs(static_cast<int>(names.size())), {}, {}, int5(k) + "\x0f");
    ASSERT_EQ(ps_with_cff(data, "CFFData CFFBuildfont /CharStrings get"), "-dict-") << tables[k];
    std::vector<std::string> ours(names.size());
    dict_for_each(*opnd(1), [&](OBJ* key, OBJ* gid) {
      if (gid->ivalue() >= 0 && gid->ivalue() < static_cast<int>(ours.size()))
        ours[gid->ivalue()] = std::string(name_record(*key)->view());
    });
    EXPECT_EQ(ours, names) << tables[k];
  }
}

TEST_F(CFFRulesTest, FontMatrixRealsAndTheDefaultBox) {
  // FontMatrix [0.0005 0 0 0.0005 0 0] written as reals: 5E-4.
  const std::string real = "\x1e\x5c\x4f";
  const std::string zero = "\x8b";
  const std::string data =
      tiny_cff({t2("0 endchar")}, {}, {}, real + zero + zero + real + zero + zero + "\x0c\x07");
  EXPECT_EQ(ps_with_cff(data, "CFFData CFFBuildfont dup /FontMatrix get { 0.0005 div 1 sub abs 1e-9 lt } forall "
                              "7 -1 roll /FontBBox get"),
            "true false false true false false {0 0 0 0}");
}

// ---- Charstrings ----

TEST_F(CFFRulesTest, SubroutineBiasFollowsTheCount) {
  // Subroutine k draws a bar k units long; the glyph calls index 5.
  auto subrs = [](int n) {
    std::vector<std::string> v;
    for (int k = 0; k < n; ++k) v.push_back(t2("10 10 rmoveto " + std::to_string(k) + " hlineto 5 vlineto return"));
    return v;
  };
  struct CASE {
    int count, bias;
  } cases[] = {{1239, 107}, {1240, 1131}};
  for (const CASE& c : cases) {
    const std::string glyph = t2(std::to_string(5 - c.bias) + " callsubr endchar");
    auto glyphs = empty_glyphs(2);
    glyphs[1] = glyph;
    EXPECT_NO_FATAL_FAILURE(expect_same_outline(outline_of(tiny_cff(glyphs, subrs(c.count)), "space"),
                                                nodes("m 10 10 l 15 10 l 15 15 h"),
                                                std::to_string(c.count) + " subroutines"));
    // The same through a global subroutine.
    glyphs[1] = t2(std::to_string(5 - c.bias) + " callgsubr endchar");
    EXPECT_NO_FATAL_FAILURE(expect_same_outline(outline_of(tiny_cff(glyphs, {}, subrs(c.count)), "space"),
                                                nodes("m 10 10 l 15 10 l 15 15 h"),
                                                std::to_string(c.count) + " global subroutines"));
  }
}

TEST_F(CFFRulesTest, HintmaskSkipsOneByteForEachEightStems) {
  // Mask bytes that are read as numbers or operators would draw a
  // different path: #8b is 0, #15 rmoveto, #06 hlineto.
  struct CASE {
    const char* program;
  } cases[] = {
      // Three hstem pairs and an implicit vertical pair: one byte.
      {"0 10 20 10 40 10 hstemhm 100 10 hintmask #15 100 100 rmoveto 200 hlineto 200 vlineto endchar"},
      // Nine pairs: two bytes.
      {"0 10 20 10 40 10 60 10 80 10 100 10 120 10 140 10 160 10 hstemhm hintmask #15 #06 "
       "100 100 rmoveto 200 hlineto 200 vlineto endchar"},
      // cntrmask counts the same way; stems after a mask add to the count.
      {"0 10 hstem cntrmask #06 0 10 20 10 40 10 60 10 80 10 100 10 120 10 140 10 vstem hintmask #15 #15 "
       "100 100 rmoveto 200 hlineto 200 vlineto endchar"},
  };
  for (const CASE& c : cases) {
    auto glyphs = empty_glyphs(2);
    glyphs[1] = t2(c.program);
    EXPECT_NO_FATAL_FAILURE(expect_same_outline(outline_of(tiny_cff(glyphs), "space"),
                                                nodes("m 100 100 l 300 100 l 300 300 h"), c.program));
  }
}

TEST_F(CFFRulesTest, ArithmeticAndStorageOperators) {
  // Each program leaves x and y for an rmoveto from the origin; the glyph
  // then draws a unit bar so that the path has a line.
  struct CASE {
    const char* program;
    double x, y;
  } cases[] = {
      {"111 222 5 5 ifelse 0", 111, 0},    // equal third and fourth: the first
      {"111 222 7 6 ifelse 0", 222, 0},    // greater third: the second
      {"111 222 6 7 ifelse 0", 111, 0},
      {"9 2 div 100 0 div", 4.5, 100},     // a division by 0 leaves the dividend
      {"-16 sqrt 16 neg abs", 4, 16},
      {"3 4 mul 3 4 sub", 12, -1},
      {"1 0 and 1 2 or", 0, 1},
      {"0 not 5 not", 1, 0},
      {"7 7 eq 7 8 eq", 1, 0},
      {"1 2 exch", 2, 1},
      {"5 dup", 5, 5},
      {"8 9 99 drop", 8, 9},
      // index 2 copies the third from the top; out of range the index stays.
      {"30 40 50 2 index exch drop exch drop", 30, 30},
      {"30 40 50 0 index exch drop exch drop", 30, 50},
      {"30 40 50 9 index exch drop exch drop", 30, 9},
      {"30 40 50 -1 index exch drop exch drop", 30, -1},
      {"77 3 put 88 31 put 3 get 31 get", 77, 88},
      {"1 2 3 2 1 roll drop", 1, 2},  // roll takes its operands and moves nothing
  };
  for (const CASE& c : cases) {
    auto glyphs = empty_glyphs(2);
    glyphs[1] = t2(std::string(c.program) + " rmoveto 1 hlineto endchar");
    std::string stack;
    const std::vector<NODE> ours = outline_of(tiny_cff(glyphs), "space", &stack);
    EXPECT_EQ(stack, "") << c.program;
    ASSERT_GE(ours.size(), 2u) << c.program;
    EXPECT_NEAR(ours[0].xy[0], c.x, 1e-6) << c.program;
    EXPECT_NEAR(ours[0].xy[1], c.y, 1e-6) << c.program;
  }
}

TEST_F(CFFRulesTest, RandomIsInTheOpenUnitRangeAndRepeatsPerGlyph) {
  // random gives (0, 1]; the generator starts again for every glyph, so the
  // same glyph twice gives the same number.
  auto glyphs = empty_glyphs(2);
  glyphs[1] = t2("random 1000 mul random 1000 mul rmoveto 1 hlineto endchar");
  const std::string data = tiny_cff(glyphs);
  const std::vector<NODE> a = outline_of(data, "space"), b = outline_of(data, "space");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(describe(a[0]), describe(b[0]));
  for (double v : a[0].xy) {
    EXPECT_GT(v, 0);
    EXPECT_LE(v, 1000);
  }
  EXPECT_NE(a[0].xy[0], a[0].xy[1]);
}

TEST_F(CFFRulesTest, EndcharAccentDrawsTheAccentMovedThenTheBase) {
  // A (glyph 34) a square at the origin, acute (glyph 125) a small one;
  // Aacute's charstring is glyph 1 (space): endchar with adx 300, ady 600,
  // bchar 65 and achar 194, after a width.
  auto glyphs = empty_glyphs(126);
  glyphs[34] = t2("100 100 rmoveto 400 hlineto 400 vlineto -400 hlineto 77 endchar");
  glyphs[125] = t2("0 0 rmoveto 50 hlineto 80 vlineto endchar");
  glyphs[1] = t2("250 300 600 65 194 endchar");
  const std::string data = tiny_cff(glyphs, {}, {}, "", int5(100) + "\x15");
  EXPECT_NO_FATAL_FAILURE(expect_same_outline(
      outline_of(data, "space"), nodes("m 300 600 l 350 600 l 350 680 h m 100 100 l 500 100 l 500 500 l 100 500 h"),
      "accent"));
  // The width is nominalWidthX + 250; the components' own widths are not used.
  EXPECT_EQ(ps_with_cff(data, "/TheCFF CFFData CFFBuildfont definefont 1000 scalefont setfont "
                              "[1 0 0 1 0 0] setmatrix ( ) stringwidth"),
            "350.0 0.0");
}

TEST_F(CFFRulesTest, CurveAndFlexOperatorsDrawAsGhostscriptDoes) {
  const char* const programs[] = {
      "10 20 rmoveto 30 40 50 60 70 80 90 100 rlinecurve endchar",
      "10 20 rmoveto 30 40 50 60 70 80 90 100 rcurveline endchar",
      "10 20 rmoveto 5 30 40 50 60 10 20 30 40 vvcurveto endchar",
      "10 20 rmoveto 5 30 40 50 60 10 20 30 40 hhcurveto endchar",
      "10 20 rmoveto 30 40 50 60 10 20 30 40 7 hvcurveto endchar",
      "10 20 rmoveto 30 40 50 60 10 20 30 40 50 60 70 80 vhcurveto endchar",
      "10 20 rmoveto 30 40 50 60 70 80 90 -100 110 -20 30 40 50 flex endchar",
      "10 20 rmoveto 30 40 50 60 70 80 90 hflex endchar",
      "10 20 rmoveto 30 40 50 60 70 80 90 100 110 hflex1 endchar",
      "10 20 rmoveto 30 40 50 60 70 80 90 100 110 120 130 flex1 endchar",   // the last delta on x
      "10 20 rmoveto 30 40 50 60 -70 80 -90 100 110 120 130 flex1 endchar",  // on y
      "10 20 rmoveto 30 40 50 60 hlineto 70 -80 90 vlineto 10 10 rmoveto 10 20 30 40 rlineto endchar",
  };
  ASSERT_FALSE(ghostscript_program().empty()) << "install the Debian package ghostscript";
  for (const char* program : programs) {
    auto glyphs = empty_glyphs(2);
    glyphs[1] = t2(program);
    const std::string data = tiny_cff(glyphs);
    const auto theirs = printed_outlines(ghostscript_output(
        "CFFRulesTest-curves", ghostscript_cff_prelude(data, "Tiny") + pathforall_program({"space"})));
    ASSERT_EQ(theirs.size(), 1u) << program;
    EXPECT_NO_FATAL_FAILURE(expect_same_outline(outline_of(data, "space"), without_advance(theirs[0]), program));
  }
}

// ---- CID-keyed data ----

// Fonts made by fontTools (FDSelect formats 0 and 3), each glyph's
// outline split between a global subroutine and a local one of its Font
// DICT, the Font DICTs' nominal widths different; CID 301's FD index lies
// beyond the FDArray and draws with FD 0.
TEST_F(CFFRulesTest, CidKeyedFontsDrawByCidThroughTheirFontDicts) {
  // The third: its Top DICT's FontMatrix [0.0005 0 0 0.0005 0 0] and its
  // Font DICTs' [2 0 0 2 0 0], which apply one after the other.
  for (const char* variant : {"0", "3", "0 scaled"}) {
    const std::string format = variant;
    const std::string file =
        (std::filesystem::temp_directory_path() / ("CFFRulesTest-cid-" + std::to_string(::getpid()) + ".cff")).string();
    std::istringstream expected(standard_output(fonttools_python() + " " + cff_script() + " cid " + format.substr(0, 1) + " " +
                                                file + format.substr(1)));
    const std::string data = file_bytes(file);
    std::filesystem::remove(file);
    ASSERT_FALSE(data.empty()) << "fontTools did not write the CID-keyed font";
    EXPECT_EQ(ps_with_cff(data, "CFFData CFFBuildfont dup /FontType get exch /CIDSystemInfo get "
                                "dup /Registry get exch dup /Ordering get exch /Supplement get"),
              "102 (Adobe) (Identity) 0");
    int cids = 0;
    for (std::string line; std::getline(expected, line);) {
      // "N <cid> m ... h W <width>"
      const std::size_t w = line.rfind(" W ");
      ASSERT_NE(w, std::string::npos) << line;
      std::istringstream head(line.substr(2));
      std::string cid;
      head >> cid;
      const std::vector<NODE> want = nodes(line.substr(2 + cid.size(), w - 2 - cid.size()));
      const std::string stack =
          ps_with_cff(data, "/TheCFF CFFData CFFBuildfont definefont 1000 scalefont setfont [1 0 0 1 0 0] setmatrix "
                            "newpath 0 0 moveto " + cid + " cidcharpath currentpoint");
      EXPECT_EQ(stack, line.substr(w + 3) + ".0 0.0") << "CID " << cid << " (FDSelect format " << format << ")";
      expect_same_outline(without_advance(without_closing_lines(current_path_nodes())), want,
                          "CID " + cid + " (FDSelect format " + format + ")");
      ++cids;
    }
    EXPECT_EQ(cids, 7);
    // A CID the font lacks draws CID 0 (empty, "0 endchar": FD 0's
    // nominal width 100) with the warning.
    EXPECT_EQ(ps_with_cff(data, "/TheCFF CFFData CFFBuildfont definefont 1000 scalefont setfont "
                                "newpath 0 0 moveto 5 cidcharpath currentpoint"),
              "100.0 0.0");
  }
}

// ---- Damaged data ----

TEST_F(CFFRulesTest, DamagedDataGivesInvalidfont) {
  auto glyphs = empty_glyphs(2);
  glyphs[1] = t2("10 10 rmoveto 20 hlineto endchar");
  const std::string good = tiny_cff(glyphs);
  struct CASE {
    const char* what;
    std::string data;
  } cases[] = {
      {"major version 2", "\x02" + good.substr(1)},
      {"header offSize 5", good.substr(0, 3) + "\x05" + good.substr(4)},
      {"Name INDEX offSize 0", good.substr(0, 6) + std::string(1, '\0') + good.substr(7)},
      {"cut inside the CharStrings", good.substr(0, good.size() - 12)},
      {"cut in the header", good.substr(0, 3)},
      // The CharStrings operator made UniqueID (13), which is ignored.
      {"no CharStrings entry", std::string(good).replace(4 + index_bytes({"Tiny"}).size() + 11 + 5, 1, "\x0d")},
      {"a bad real in the Top DICT", tiny_cff(glyphs, {}, {}, "\x1e\xd1\xff\x0c\x07")},
  };
  for (const CASE& c : cases)
    EXPECT_EQ(cff_error(c.data, "CFFData CFFBuildfont pop /built"), "/invalidfont")
        << c.what;
  // A string that is not CFF data at all, and a wrong operand.
  EXPECT_EQ(cff_error("", "(hello) CFFBuildfont"), "/invalidfont");
  EXPECT_EQ(cff_error("", "5 CFFBuildfont"), "/typecheck");
}

TEST_F(CFFRulesTest, BadCharstringsGiveInvalidfont) {
  std::string deep = "0 callsubr";  // subroutine -107 + 107 = 0 calls itself
  const char* const programs[] = {
      "10 10 rmoveto 5 #1c",                             // a number cut short
      "10 10 rmoveto 20 hlineto 3 callsubr endchar",    // no such subroutine
      "-108 callsubr endchar",                          // below the first
      "5 32 put endchar",                               // transient cell 32
      "-1 get endchar",
      "1 2 add add endchar",                            // too few arguments
      "5 -106 callgsubr endchar",                       // no global subroutines
      "-107 callsubr endchar",                          // nesting without end
  };
  std::string many;
  for (int i = 0; i < 97; ++i) many += "1 ";
  // Ten levels of subroutines, each calling the next nine times: 9^10 calls
  // within the depth limit, stopped by the glyph's step limit.
  std::vector<std::string> fan;
  for (int level = 0; level < 10; ++level) {
    std::string body;
    for (int k = 0; k < 9; ++k) body += std::to_string(level + 1 - 107) + " callsubr ";
    fan.push_back(t2(level == 9 ? "1 1 rlineto return" : body + "return"));
  }
  {
    auto glyphs = empty_glyphs(2);
    glyphs[1] = t2("0 0 rmoveto -107 callsubr endchar");
    EXPECT_EQ(cff_error(tiny_cff(glyphs, fan), "/TheCFF CFFData CFFBuildfont definefont /TheFont exch def " +
                                                    glyph_setup("space")),
              "/invalidfont")
        << "subroutines fanning out";
  }
  std::vector<std::string> cases(std::begin(programs), std::end(programs));
  cases.push_back(many + "endchar");  // 97 arguments
  for (const std::string& program : cases) {
    auto glyphs = empty_glyphs(2);
    glyphs[1] = t2(program);
    const std::string data = tiny_cff(glyphs, {t2(deep)});
    EXPECT_EQ(cff_error(data, "/TheCFF CFFData CFFBuildfont definefont /TheFont exch def " + glyph_setup("space")),
              "/invalidfont")
        << program;
  }
  // 96 arguments are allowed.
  std::string ninety_six;
  for (int i = 0; i < 94; ++i) ninety_six += "1 ";
  auto glyphs = empty_glyphs(2);
  glyphs[1] = t2(ninety_six + "10 10 rmoveto 5 hlineto endchar");
  std::string stack;
  outline_of(tiny_cff(glyphs), "space", &stack);
  EXPECT_EQ(stack, "");
}

// The line and curve operators take their operands as repeated groups:
// without any they draw nothing, and the glyph goes on.
TEST_F(CFFRulesTest, LinesAndCurvesWithoutOperandsDrawNothing) {
  const struct {
    const char* program;
    const char* same_as;
  } cases[] = {
      {"10 10 rmoveto 20 hlineto hlineto 30 vlineto endchar", "10 10 rmoveto 20 hlineto 30 vlineto endchar"},
      {"10 10 rmoveto vlineto 20 hlineto vlineto 30 vlineto endchar", "10 10 rmoveto 20 hlineto 30 vlineto endchar"},
      {"hlineto 10 10 rmoveto 20 30 hlineto endchar", "10 10 rmoveto 20 30 hlineto endchar"},
      {"10 10 rmoveto 5 30 40 50 60 vvcurveto vvcurveto rlineto 20 20 rlineto rrcurveto hhcurveto hvcurveto "
       "vhcurveto endchar",
       "10 10 rmoveto 5 30 40 50 60 vvcurveto 20 20 rlineto endchar"},
  };
  for (const auto& c : cases) {
    auto glyphs = empty_glyphs(2);
    glyphs[1] = t2(c.same_as);
    const auto expected = outline_of(tiny_cff(glyphs), "space");
    ASSERT_FALSE(expected.empty()) << c.same_as;
    glyphs[1] = t2(c.program);
    std::string stack;
    EXPECT_NO_FATAL_FAILURE(expect_same_outline(outline_of(tiny_cff(glyphs), "space", &stack), expected, c.program));
    EXPECT_EQ(stack, "") << c.program;
  }
}

TEST_F(CFFRulesTest, BadCharsetAndEncodingFormatsAreReportedAndKeepGlyphZero) {
  auto glyphs = empty_glyphs(3);
  const std::string bad = "\x07";
  // charset and Encoding at a byte holding format 7, placed after the data.
  const std::string probe = tiny_cff(glyphs, {}, {}, int5(0) + "\x0f" + int5(0) + "\x10");
  const std::string data = tiny_cff(glyphs, {}, {}, int5(static_cast<int>(probe.size())) + "\x0f" +
                                                       int5(static_cast<int>(probe.size())) + "\x10") + bad;
  const std::string stack =
      ps_with_cff(data, "CFFData CFFBuildfont dup /CharStrings get length exch /Encoding get 32 get");
  EXPECT_EQ(stack, "1 /.notdef");
}

TEST_F(CFFRulesTest, PredefinedEncodingsComeFromSystemdictAndThePdfSupport) {
  // Encoding offset 1 is the expert encoding, which the PDF reader's
  // PDFSupport dictionary holds; offset 0 systemdict's StandardEncoding.
  const std::string expert = tiny_cff(empty_glyphs(2), {}, {}, int5(1) + "\x10");
  const std::string standard = tiny_cff(empty_glyphs(2));
  const std::string support =
      "systemdict /PDFSupport 1 dict dup /ExpertEncoding 256 array dup 33 /exclamsmall put put put ";
  EXPECT_EQ(ps_with_cff(expert, support + "CFFData CFFBuildfont /Encoding get 33 get"), "/exclamsmall");
  EXPECT_EQ(ps_with_cff(standard, "CFFData CFFBuildfont /Encoding get StandardEncoding eq"), "true");
  EXPECT_EQ(cff_error(expert, "CFFData CFFBuildfont"), "/invalidfont") << "without PDFSupport";
}

}  // namespace
}  // namespace q5::testing
