// CMaps on the in-process interpreter: the CIDInit operators compile small
// CMaps whose decoding (mapchar) is checked case by case, bad sections raise
// their errors, and every CMap of the poppler-data package compiles, its
// usecmap chains included, with sampled codes of every entry decoding as a
// direct reader of the same CMap text says.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/fonts/CMap.h"
#include "q5/fonts/tests/FontHarness.h"

namespace q5::testing {
namespace {

const char* const kCMapOperators[] = {
    "begincmap",     "endcmap",        "usecmap",          "begincodespacerange", "endcodespacerange",
    "begincidrange", "endcidrange",    "begincidchar",     "endcidchar",          "beginbfrange",
    "endbfrange",    "beginbfchar",    "endbfchar",        "beginnotdefrange",    "endnotdefrange",
    "beginnotdefchar", "endnotdefchar", "usefont",         "mapchar"};

// The CMap operators into a CIDInit dictionary; usecmap there takes a name
// as the ProcSet's does; a stand-in resource store for CMaps and the
// CIDInit ProcSet.
void expose_cmap_operators() {
  OBJ cidinit;
  dict_create(&cidinit, 40, 0x60);
  for (const char* name : kCMapOperators) {
    const OBJ k = name_obj(std::string_view(name));
    OBJ* op = dict_get(roots.pdfsupport, k);
    ASSERT_NE(op, nullptr) << name;
    dict_put(cidinit, name_obj(std::string_view(std::string(".") + name)), *op, NEED_WRITE);
    dict_put(cidinit, k, *op, NEED_WRITE);
  }
  dict_put(roots.userdict, name_obj(std::string_view("CIDInitDict")), cidinit, NEED_WRITE);
  const OBJ mapchar = name_obj(std::string_view("mapchar"));
  dict_put(roots.userdict, mapchar, *dict_get(roots.pdfsupport, mapchar), NEED_WRITE);
  dict_put(roots.userdict, name_obj(std::string_view("tounicode")),
           *dict_get(roots.pdfsupport, name_obj(std::string_view("pdfsupport_tounicode"))), NEED_WRITE);
}

const std::string kPrelude =
    "/CMaps 400 dict def "
    "CIDInitDict /usecmap { dup type /dicttype ne { /CMap findresource } if CIDInitDict /.usecmap get exec } put "
    "/findresource { dup /ProcSet eq { pop pop CIDInitDict } { pop CMaps exch get } ifelse } def "
    "/defineresource { pop 1 index 1 index readonly CMaps 3 1 roll put exch pop } def "
    // cmap string mc -> value length-of-rest
    "/mc { mapchar exch length 3 -1 roll pop } def "
    "/try { stopped { userdict /e 3 -1 roll put clear e } { clear /none } ifelse } def ";

class CMapTest : public ::testing::Test {
protected:
  void SetUp() override {
    harness_module.register_module = register_font_harness_modules;
    harness_module.start = [] {
      start_graphics_harness();
      expose_cmap_operators();
    };
  }
};

std::string run(const std::string& program) { return ps(stopping_error_handlers(true) + kPrelude + program); }

// A CMap named /T from its sections.
std::string cmap(const std::string& name, const std::string& body) {
  return "CIDInitDict begin 12 dict begin begincmap " + body + " /CMapName /" + name +
         " def endcmap CMapName currentdict /CMap defineresource pop end end ";
}

const std::string kMixed =
    "2 begincodespacerange <00> <80> <8140> <FFFC> endcodespacerange "
    "1 begincidrange <8140> <817E> 633 endcidrange "
    "1 begincidrange <20> <7E> 1 endcidrange ";

TEST_F(CMapTest, SmallCMapsDecode) {
  struct Case {
    const char* body;
    const char* program;  // with /T defined
    const char* stack;
  } cases[] = {
      // Mixed code lengths: 0x41 is one byte, 0x82 0xA0 two.
      {kMixed.c_str(), "CMaps /T get <41 82a0> mc", "34 2"},
      {kMixed.c_str(), "CMaps /T get <82a0> mc", "0 0"},
      {kMixed.c_str(), "CMaps /T get <8141> mc", "634 0"},
      {kMixed.c_str(), "CMaps /T get <817e 41> mc", "695 1"},
      // A string shorter than its code decodes the bytes there are.
      {kMixed.c_str(), "CMaps /T get <81> mc", "0 0"},
      // A later char inside an earlier range splits it.
      {"1 begincodespacerange <8140> <817E> endcodespacerange "
       "1 begincidrange <8140> <817E> 633 endcidrange 1 begincidchar <8150> 5 endcidchar",
       "[ <814F> <8150> <8151> <817E> <8140> ] { CMaps /T get exch mc pop } forall",
       "648 5 650 695 633"},
      // A later range over the middle of an earlier one, and one over its start.
      {"1 begincodespacerange <00> <FF> endcodespacerange "
       "1 begincidrange <10> <30> 100 endcidrange 1 begincidrange <18> <1A> 7 endcidrange "
       "1 begincidrange <00> <11> 500 endcidrange",
       "[ <11> <12> <17> <18> <1A> <1B> <30> <31> ] { CMaps /T get exch mc pop } forall",
       "517 102 107 7 9 111 132 0"},
      // bfrange with a string destination counts up its last byte; with an
      // array one element per code; bfchar to a name and a long string.
      {"1 begincodespacerange <00> <FF> endcodespacerange "
       "1 beginbfrange <10> <15> <4141> endbfrange 1 beginbfrange <20> <22> [/a (b) <0102030405>] endbfrange "
       "2 beginbfchar <30> /space <31> <0102030405> endbfchar",
       "[ <12> <20> <21> <31> <30> ] { CMaps /T get exch mc pop } forall",
       "(AC) /a /b (\x01\x02\x03\x04\x05) /space"},
      // notdef ranges serve undefined codes; other codes give CID 0.
      {"1 begincodespacerange <00> <FF> endcodespacerange "
       "1 begincidrange <41> <5A> 10 endcidrange 1 beginnotdefrange <00> <1F> 1 endnotdefrange "
       "1 beginnotdefchar <41> 3 endnotdefchar",
       "[ <05> <41> <60> ] { CMaps /T get exch mc pop } forall", "6 10 0"},
      // Identity-like: every two-byte code maps to itself.
      {"1 begincodespacerange <0000> <FFFF> endcodespacerange 1 begincidrange <0000> <FFFF> 0 endcidrange",
       "[ <0000> <1234> <FFFF> ] { CMaps /T get exch mc pop } forall", "0 4660 65535"},
      // Without a codespace the entries give the code lengths.
      {"1 beginbfchar <8591> <4142> endbfchar 1 begincidchar <41> 7 endcidchar",
       "CMaps /T get <8591 41> mc CMaps /T get <41 8591> mc", "(AB) 1 7 2"},
      {"1 beginbfrange <8591> <8591> <f8600030002e> endbfrange", "CMaps /T get <8591> mc exch length CMaps /T get /CodeMap get 3 get length", "0 6 1"},
      // A finished CMap is read-only, and its CodeMap too.
      {"1 begincodespacerange <00> <FF> endcodespacerange",
       "CMaps /T get dup wcheck exch /CodeMap get wcheck", "false false"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(cmap("T", c.body) + c.program), c.stack) << c.body << " | " << c.program;
}

TEST_F(CMapTest, UsecmapCopiesAndLaterEntriesWin) {
  const std::string base = cmap("B",
                                "1 begincodespacerange <00> <7F> endcodespacerange "
                                "1 begincidrange <00> <7F> 1000 endcidrange 1 beginbfchar <05> /five endbfchar");
  // Late usecmap: the base's entries first, then this file's over them; the
  // base stays as it was.
  const std::string derived = cmap("D",
                                   "/B usecmap 1 begincodespacerange <8000> <80FF> endcodespacerange "
                                   "1 begincidchar <10> 7 endcidchar 1 beginbfchar <06> /six endbfchar "
                                   "1 begincidrange <8000> <8001> 50 endcidrange");
  EXPECT_EQ(run(base + derived +
                "[ <0F> <10> <11> <05> <06> <8001> ] { CMaps /D get exch mc pop } forall "
                "[ <10> <06> ] { CMaps /B get exch mc pop } forall"),
            "1015 7 1017 /five /six 51 1016 1006");
  // Stored destinations after a base's.
  EXPECT_EQ(run(base + cmap("L", "/B usecmap 1 beginbfrange <41> <41> <f8600030002e> endbfrange") +
                "CMaps /L get <41> mc exch length CMaps /L get <05> mc"),
            "0 6 /five 0");
  EXPECT_EQ(run(cmap("C", "1 begincodespacerange <00> <FF> endcodespacerange") +
                cmap("L", "/C usecmap 1 beginbfrange <41> <41> <f8600030002e> endbfrange") +
                "CMaps /L get <41> mc exch length"),
            "0 6");
  // A chain of three.
  EXPECT_EQ(run(base + derived + cmap("E", "/D usecmap 1 begincidchar <11> 9 endcidchar") +
                "[ <10> <11> <12> <05> <8000> ] { CMaps /E get exch mc pop } forall"),
            "7 9 1018 /five 50");
}

TEST_F(CMapTest, UsefontNumbersTheRecordsAfterIt) {
  ASSERT_EQ(run(cmap("T", "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidchar <01> 1 endcidchar "
                          "3 usefont 1 begincidrange <02> <03> 2 endcidrange 1 beginnotdefrange <10> <1F> 9 "
                          "endnotdefrange 0 usefont 1 begincidchar <04> 4 endcidchar")),
            "");
  const OBJ* cmaps = dict_get(roots.userdict, name_obj(std::string_view("CMaps")));
  const OBJ t = *dict_get(*cmaps, name_obj(std::string_view("T")));
  struct Case {
    std::uint8_t code;
    int cid, font;
  } cases[] = {{1, 1, 0}, {2, 2, 3}, {3, 3, 3}, {4, 4, 0}, {0x12, 11, 3}, {0x20, 0, 0}};
  for (const Case& c : cases) {
    std::size_t used = 0;
    const CMAP_VALUE v = cmap_decode(t, &c.code, 1, &used);
    EXPECT_EQ(v.cid, c.cid) << int(c.code);
    EXPECT_EQ(v.font, c.font) << int(c.code);
    EXPECT_EQ(used, 1u);
  }
}

TEST_F(CMapTest, BadSectionsRaise) {
  const std::string cs = "1 begincodespacerange <00> <FF> endcodespacerange ";
  struct Case {
    const char* body;
    const char* error;
  } cases[] = {
      {"1001 begincodespacerange", "/rangecheck"},
      {"-1 begincodespacerange", "/rangecheck"},
      {"(a) begincodespacerange", "/typecheck"},
      {"2 begincodespacerange <00> <FF> endcodespacerange", "/rangecheck"},
      {"1 begincodespacerange <00> <FF> <00> endcodespacerange", "/rangecheck"},
      {"1 begincodespacerange <00> <FFFF> endcodespacerange", "/rangecheck"},
      {"1 begincodespacerange <0000000000> <FFFFFFFFFF> endcodespacerange", "/rangecheck"},
      {"1 begincodespacerange <10> <0F> endcodespacerange", "/rangecheck"},
      {"1 begincodespacerange <8040> <81FF> endcodespacerange 1 begincodespacerange <8140> <803F> endcodespacerange",
       "/rangecheck"},
      // usecmap after a codespace.
      {"1 begincodespacerange <00> <FF> endcodespacerange /B usecmap", "/rangecheck"},
      {"1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <00> <FF> endcidrange", "/rangecheck"},
      {"1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <00> <0000> 1 endcidrange", "/rangecheck"},
      {"1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <05> <04> 1 endcidrange", "/rangecheck"},
      {"1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange () () 1 endcidrange", "/rangecheck"},
      {"1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <000000> <01FFFF> 1 endcidrange",
       "/rangecheck"},
      {"1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <00> <01> /a endcidrange", "/typecheck"},
      {"1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <00> <02> [/a /b] endbfrange",
       "/rangecheck"},
      {"1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <00> <02> <0102030405> endbfrange",
       "/rangecheck"},
      {"1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <00> 5 endbfchar", "/typecheck"},
      {"1 begincodespacerange <00> <FF> endcodespacerange 256 usefont", "/rangecheck"},
      // One array named by many entries makes a bounded number of records.
      {"1 begincodespacerange <0000> <FFFF> endcodespacerange /A [256 { /x } repeat] def "
       "300 beginbfrange 300 { <0000> <00FF> A } repeat endbfrange",
       "/limitcheck"},
      // A dictionary with entries is no place for a new CMap.
      {"/x 1 def begincmap", "/rangecheck"},
      // A read-only CMap takes no more entries.
      {"1 begincodespacerange <00> <FF> endcodespacerange currentdict readonly pop "
       "1 begincidchar <00> 1 endcidchar",
       "/invalidaccess"},
  };
  const std::string base = cmap("B", cs);
  for (const Case& c : cases) {
    const std::string program = base + "CIDInitDict begin 12 dict begin { begincmap " + std::string(c.body) +
                                " } try end end countdictstack";
    EXPECT_EQ(run(program), std::string(c.error) + " 3") << c.body;
  }
  // A finished CMap takes no more entries either.
  EXPECT_EQ(run(base + "CIDInitDict begin CMaps /B get begin { 1 begincidchar <00> 1 endcidchar } try end end"),
            "/invalidaccess");
  // Decoding needs a finished CodeMap.
  EXPECT_EQ(run("{ 5 dict <00> mapchar } try"), "/rangecheck");
}

// A ToUnicode CMap's text read for its mappings without running it: its
// codespace, bfchar and bfrange sections count, whatever else the text
// holds (defs without a dictionary, wrong counts, junk, an unfinished
// end); a broken entry is left out and the rest kept; the records a text
// can make are bounded.
TEST_F(CMapTest, ToUnicodeTextIsReadForItsMappingsAlone) {
  const struct {
    const char* text;
    const char* program;  // with the CMap as T
    const char* stack;
  } cases[] = {
      // The CIDSystemInfo of defs a document gave, a bfchar count that is
      // not the entries', a range counting up.
      {"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo /Registry (Adobe) def "
       "/Ordering (Identity) def /Supplement 0 def end def /CMapType 2 def 1 begincodespacerange <0003> <00b6> "
       "endcodespacerange 5 beginbfchar <0003> <4142> <0024> <5a> endbfchar 1 beginbfrange <0044> <0046> <6162> "
       "endbfrange endcmap CMapName currentdict /CMap defineresource pop end end",
       "[ <0003> <0024> <0045> <0046> <0030> ] { T exch mc pop } forall", "(AB) (Z) (ac) (ad) 0"},
      // An array's destinations one per code, a long destination counting
      // up, each for a range of one-byte codes; comments and literal
      // strings.
      {"% a comment <01> <4142>\n2 beginbfrange <10> <12> [<4142> (C\\\\101) <414243444546>] <20> <21> <414243444546> "
       "endbfrange",
       "[ <10> <11> <12> <21> ] { T exch mc pop } forall", "(AB) (CA) (ABCDEF) (ABCDEG)"},
      // A word or a name breaks only the entry it falls in; no end.
      {"beginbfchar <01> <4142> <02> def <03> <4344> <04> /name <05> <4546> <06> [<4748>]",
       "[ <01> <02> <03> <04> <05> <06> ] { T exch mc pop } forall", "(AB) 0 (CD) 0 (EF) 0"},
      // An array with a non-string drops its range.
      {"beginbfrange <10> <11> [<4142> /x] <12> <12> [<4344>] endbfrange", "[ <10> <12> ] { T exch mc pop } forall",
       "0 (CD)"},
      // A codespace of other lengths than the entries' codes is left aside.
      {"begincodespacerange <00> <FF> endcodespacerange beginbfchar <0102> <4142> endbfchar", "T <0102> mc",
       "(AB) 0"},
      // Unfinished tokens at the end, and text that is no CMap at all.
      {"beginbfchar <01> <4142> <02> <43", "T <01> mc T <02> mc", "(AB) 0 0 0"},
      {"\\000\\377<<>> ] } { beginbfrange <", "T <00> mc", "0 0"},
      // A range of long destinations stores one string a code, up to the
      // most a CMap holds.
      {"beginbfrange <0000> <FFFF> <414243444546> endbfrange", "T <0001> mc T /CodeMap get 3 get length",
       "(ABCDEG) 0 65535"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(std::string("/T (") + c.text + ") tounicode def " + c.program), c.stack) << c.text;
  }
  EXPECT_EQ(run("{ 5 tounicode } try"), "/typecheck");
}

// ---- the installed CMaps against a direct reader of their text ----

const std::filesystem::path kCMapRoot = "/usr/share/poppler/cMap";

struct ENTRY {
  std::string lo, hi;  // code bytes
  bool notdef = false;
  bool cid = true;
  std::int64_t cid_value = 0;
  std::string dst;  // bf string destination bytes, or a name
  bool name = false;
  std::vector<std::string> dst_array;
};

struct TEXT_CMAP {
  std::string base;  // usecmap
  std::string name;  // CMapName
  int type = 0;
  std::vector<ENTRY> entries;
  std::vector<std::pair<std::string, std::string>> codespace;
  std::array<std::vector<std::size_t>, 256> by_first_byte;  // entry indexes, in order
};

std::string hex_bytes(const std::string& hex) {
  std::string out;
  int hi = -1;
  for (char c : hex) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
    if (hi < 0) {
      hi = v;
    } else {
      out += char(hi * 16 + v);
      hi = -1;
    }
  }
  return out;
}

// Tokens: <hex>, [ ... ] (kept as one token), /name, (string), words.
std::vector<std::string> tokens(const std::string& text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '%') {
      while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
    } else if (c == '<' || c == '[' || c == '(') {
      const char close = c == '<' ? '>' : c == '[' ? ']' : ')';
      const std::size_t end = text.find(close, i);
      out.push_back(text.substr(i, end - i + 1));
      i = end + 1;
    } else {
      std::size_t end = i + 1;
      while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
             std::string("<[(/%").find(text[end]) == std::string::npos)
        ++end;
      out.push_back(text.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

TEXT_CMAP read_text_cmap(const std::string& text) {
  TEXT_CMAP m;
  const std::vector<std::string> t = tokens(text);
  std::string section;
  std::size_t start = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const std::string& w = t[i];
    if (w == "usecmap") m.base = t[i - 1].substr(1);
    if (w == "/CMapType") m.type = std::stoi(t[i + 1]);
    if (w == "/CMapName" && m.name.empty()) m.name = t[i + 1].substr(1);
    if (w.rfind("begin", 0) == 0 && (w.find("range") != std::string::npos || w.find("char") != std::string::npos)) {
      section = w.substr(5);
      start = i + 1;
    }
    if (w.rfind("end", 0) == 0 && !section.empty() && w.substr(3) == section) {
      const bool range = section.find("range") != std::string::npos;
      const std::size_t size = range ? 3 : 2;
      if (section == "codespacerange")
        for (std::size_t k = start; k + 2 <= i; k += 2) m.codespace.emplace_back(hex_bytes(t[k]), hex_bytes(t[k + 1]));
      if (section != "codespacerange") {
        // The operators take a section's entries from the top of the stack
        // down, so within a section the first entry is made last and wins.
        const std::size_t first_entry = m.entries.size();
        for (std::size_t k = start; k + size <= i; k += size) {
          ENTRY e;
          e.lo = hex_bytes(t[k]);
          e.hi = range ? hex_bytes(t[k + 1]) : e.lo;
          const std::string& d = t[k + size - 1];
          e.notdef = section.rfind("notdef", 0) == 0;
          e.cid = section.rfind("bf", 0) != 0;
          if (e.cid) {
            e.cid_value = std::stoll(d);
          } else if (d[0] == '<') {
            e.dst = hex_bytes(d);
          } else if (d[0] == '/') {
            e.dst = d;
            e.name = true;
          } else {
            e.dst_array = tokens(d.substr(1, d.size() - 2));
          }
          m.entries.push_back(e);
        }
        std::reverse(m.entries.begin() + std::ptrdiff_t(first_entry), m.entries.end());
      }
      section.clear();
    }
  }
  for (std::size_t i = 0; i < m.entries.size(); ++i)
    for (int b = (unsigned char)m.entries[i].lo[0]; b <= (unsigned char)m.entries[i].hi[0]; ++b)
      m.by_first_byte[std::size_t(b)].push_back(i);
  return m;
}

std::uint64_t number(const std::string& bytes) {
  std::uint64_t v = 0;
  for (unsigned char c : bytes) v = v << 8 | c;
  return v;
}

// What the text says the code maps to: the last entry covering it (each
// byte within the entry's bytes), mappings before notdefs, else CID 0.
std::string expected(const std::vector<const TEXT_CMAP*>& chain, const std::string& code) {
  for (bool notdef : {false, true}) {
    for (auto m = chain.rbegin(); m != chain.rend(); ++m) {
      const std::vector<std::size_t>& candidates = (*m)->by_first_byte[(unsigned char)code[0]];
      for (auto i = candidates.rbegin(); i != candidates.rend(); ++i) {
        const ENTRY* e = &(*m)->entries[*i];
        if (e->notdef != notdef || e->lo.size() != code.size()) continue;
        bool in = true;
        for (std::size_t b = 0; b < code.size() && in; ++b)
          in = (unsigned char)code[b] >= (unsigned char)e->lo[b] && (unsigned char)code[b] <= (unsigned char)e->hi[b];
        if (!in) continue;
        const std::uint64_t k = number(code) - number(e->lo);
        if (e->cid) return std::to_string(e->cid_value + std::int64_t(k));
        if (!e->dst_array.empty()) {
          const std::string& d = e->dst_array[k];
          return d[0] == '/' ? d : "/" + hex_bytes(d);
        }
        if (e->name) return e->dst;
        // The destination counts up as a number of its length.
        std::string s = e->dst;
        std::uint64_t carry = k;
        for (std::size_t b = s.size(); b-- > 0 && carry;) {
          carry += (unsigned char)s[b];
          s[b] = char(carry & 255);
          carry >>= 8;
        }
        return "(" + s + ")";
      }
    }
  }
  return "0";
}

std::string decoded(const OBJ& cmap, const std::string& code, std::size_t* used) {
  const CMAP_VALUE v =
      cmap_decode(cmap, reinterpret_cast<const std::uint8_t*>(code.data()), code.size(), used);
  switch (v.kind) {
    case CMAP_VALUE::KIND::cid: return std::to_string(v.cid);
    case CMAP_VALUE::KIND::string: return "(" + v.bytes + ")";
    case CMAP_VALUE::KIND::object:
      return v.object.objtype() == LITNAME ? "/" + std::string(name_record(v.object)->view())
                                           : "(" + std::string(reinterpret_cast<const char*>(string_bytes(v.object)),
                                                               v.object.size) + ")";
  }
  return "?";
}

TEST_F(CMapTest, EveryInstalledCMapCompilesAndDecodesAsItsText) {
  if (!std::filesystem::is_directory(kCMapRoot)) FAIL() << "poppler-data is not installed (scripts/setup installs it)";
  std::map<std::string, std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(kCMapRoot))
    if (e.is_regular_file()) files[e.path().filename().string()] = e.path();
  ASSERT_GT(files.size(), 200u);
  std::map<std::string, TEXT_CMAP> texts;
  std::map<std::string, std::string> sources;
  for (const auto& [name, path] : files) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    sources[name] = ss.str();
    texts[name] = read_text_cmap(sources[name]);
  }
  // Load order: bases first (chains are short; a loop would stop at 8).
  std::vector<std::string> order;
  std::set<std::string> placed;
  std::function<void(const std::string&, int)> place = [&](const std::string& n, int depth) {
    ASSERT_LT(depth, 8) << n;
    if (placed.count(n)) return;
    const std::string& base = texts[n].base;
    if (!base.empty()) {
      ASSERT_TRUE(files.count(base)) << n << " uses " << base;
      place(base, depth + 1);
    }
    placed.insert(n);
    order.push_back(n);
  };
  for (const auto& [name, path] : files) place(name, 0);

  // Under the sanitizers a sample of the files is checked, each with the
  // files its usecmap chain loads first.
  std::set<std::string> wanted;
  int with_usecmap = 0;
  tessel::testing::CaseSample sample("CMap files");
  for (const std::string& name : order) {
    with_usecmap += !texts[name].base.empty();
    if (!sample.take()) continue;
    for (std::string n = name; !n.empty(); n = texts[n].base) wanted.insert(n);
  }

  fresh_interpreter();
  ASSERT_EQ(eval(stopping_error_handlers(true) + kPrelude), 0);
  for (const std::string& name : order) {
    if (!wanted.count(name)) continue;
    ASSERT_EQ(eval("{ (" + files[name].string() + ") run } stopped count"), 0) << name;
    ASSERT_EQ(stack_text(), "false 1") << name;
    op_clear();
    const OBJ* cmaps = dict_get(roots.userdict, name_obj(std::string_view("CMaps")));
    OBJ* cmap = dict_get(*cmaps, name_obj(std::string_view(texts[name].name)));
    ASSERT_NE(cmap, nullptr) << name;
    std::vector<const TEXT_CMAP*> chain;
    for (std::string n = name; !n.empty(); n = texts[n].base) chain.insert(chain.begin(), &texts[n]);
    const int type = texts[name].type;
    int checked = 0, failures = 0;
    for (const TEXT_CMAP* m : chain) {
      // At most about 200 entries of each file, spread over it.
      const std::size_t stride = std::max<std::size_t>(1, m->entries.size() / 200);
      for (std::size_t at = 0; at < m->entries.size(); at += stride) {
        const ENTRY& e = m->entries[at];
        std::vector<std::string> codes{e.lo};
        // hi and a middle code where the range is one run of values.
        std::uint64_t size = 1;
        for (std::size_t b = 0; b < e.lo.size(); ++b) size *= (unsigned char)e.hi[b] - (unsigned char)e.lo[b] + 1;
        if (number(e.hi) - number(e.lo) + 1 == size && size > 1) {
          codes.push_back(e.hi);
          std::string mid = e.lo;
          mid.back() = char((unsigned char)e.lo.back() + ((unsigned char)e.hi.back() - (unsigned char)e.lo.back()) / 2);
          codes.push_back(mid);
        }
        for (const std::string& code : codes) {
          // Codes outside every codespace range decode to other lengths.
          bool in_codespace = type == 2;
          for (const TEXT_CMAP* c : chain)
            for (const auto& [lo, hi] : c->codespace) {
              bool in = lo.size() == code.size();
              for (std::size_t b = 0; b < code.size() && in; ++b)
                in = (unsigned char)code[b] >= (unsigned char)lo[b] && (unsigned char)code[b] <= (unsigned char)hi[b];
              in_codespace |= in;
            }
          if (!in_codespace && !chain.back()->codespace.empty()) continue;
          // CMapType 2 codes are 4-byte values.
          const std::string bytes = type == 2 ? std::string(4 - code.size(), '\0') + code : code;
          std::size_t used = 0;
          const std::string got = decoded(*cmap, bytes, &used);
          const std::string want = expected(chain, code);
          ++checked;
          if ((got != want || used != bytes.size()) && ++failures <= 3)
            ADD_FAILURE() << name << " code " << ::testing::PrintToString(code) << ": " << got << " (" << used
                          << " bytes), text says " << want;
        }
      }
    }
    EXPECT_GT(checked, 0) << name;
  }
  EXPECT_GT(with_usecmap, 50);
}

}  // namespace
}  // namespace q5::testing
