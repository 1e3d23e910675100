/*
 * These tests check CContentTranslator, which copies content streams to an output and renames
 * resource operands through a RenameMap, looking each name up in the category of the operator that
 * follows it. Translate hands the streams over one at a time through a StreamSource callback, runs
 * the translator into a MemoryStream and returns the bytes written. The tests cover how names are
 * matched and escaped, how streams are joined, and what happens to names that lie far before their
 * operator. They also cover the optional ContentInk, which rewrites every colour setting as a tint
 * of one ink.
 */
#include "tessel/output/ContentTranslator.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace PDFIO;
using tessel::output::CContentTranslator;
using tessel::output::RenameMap;

namespace {

// A map from (category, old, new) triples.
RenameMap MakeMap(std::initializer_list<std::tuple<int, const char*, const char*>> entries) {
  // The map is indexed by the category numbers of the enum below, so an entry lands in the table
  // of the operator that uses the name.
  RenameMap map;
  for (const auto& [category, from, to] : entries) {
    // A category's dictionary is created on its first entry, so later triples of the same category
    // add to it.
    if (map.category[category].IsNull()) map.category[category] = Object::NewDict(4);
    map.category[category].SetKey(InternName(from), Object::NameObject(InternName(to)));
  }
  return map;
}

std::string Translate(const std::vector<std::string>& streams, const RenameMap& map,
                      const tessel::output::ContentInk* ink = nullptr) {
  // Counts the streams already handed out; the callback returns nullptr once all are used, and an
  // empty vector gives an empty result.
  std::size_t next = 0;
  // The callback captures `streams` and `next` by reference, so it may only be used while
  // Translate is running.
  CContentTranslator::StreamSource source = [&]() -> std::unique_ptr<Stream> {
    if (next >= streams.size()) return nullptr;
    const std::string& s = streams[next++];
    return std::make_unique<Stream>(s.data(), static_cast<std::int64_t>(s.size()));
  };
  MemoryStream out;
  CContentTranslator translator(source, &map, &out);
  // A null ink leaves colour operators as they are, which the rename tables rely on.
  translator.SetInk(ink);
  translator.Run();
  // Flushing first makes Data and Length include anything still buffered.
  out.Flush();
  return std::string(reinterpret_cast<const char*>(out.Data()), static_cast<std::size_t>(out.Length()));
}

std::string Translate(const std::string& content, const RenameMap& map) {
  // A single content string becomes a one-stream run with no ink.
  return Translate(std::vector<std::string>{content}, map);
}

// These numbers must match the categories the translator picks for each operator: Tf uses FONT, cs
// and CS use CS, scn uses PAT, gs uses GS, sh uses SH and Do uses XO.
enum { CS = 0, GS = 1, FONT = 2, PAT = 3, SH = 4, XO = 5 };

TEST(ContentTranslator, CasesFromOneTable) {
  // "Odd" maps to a name with a space and a parenthesis, so the output must escape them, giving
  // /O#20d#28d.
  const RenameMap map = MakeMap({{FONT, "F1", "F1a"},
                                  {CS, "CS0", "CS0a"},
                                  {PAT, "P1", "P1b"},
                                  {GS, "G1", "G1a"},
                                  {SH, "Sh1", "Sh1a"},
                                  {XO, "Im1", "Im1a"},
                                  {CS, "Odd", "O d(d"}});
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"font renamed, spacing and comments kept", "% c\n/F1 12 Tf\r\n(x) Tj", "% c\n/F1a 12 Tf\r\n(x) Tj"},
      {"numbers and tabs between", "BT /F1\t12.5  Tf ET", "BT /F1a\t12.5  Tf ET"},
      {"unmapped name unchanged", "/F2 12 Tf", "/F2 12 Tf"},
      {"name before ri unchanged", "/F1 ri", "/F1 ri"},
      {"name before BMC unchanged", "/F1 BMC EMC", "/F1 BMC EMC"},
      {"name looked up in the operator's category", "/CS0 cs 0.5 /P1 scn", "/CS0a cs 0.5 /P1b scn"},
      {"a pattern name is no colour space", "/P1 cs /CS0 scn", "/P1 cs /CS0 scn"},
      {"stroke colour operators", "/CS0 CS /P1 SCN /P1 SC /P1 sc", "/CS0a CS /P1b SCN /P1b SC /P1b sc"},
      {"graphics state, shading, xobject", "/G1 gs /Sh1 sh /Im1 Do", "/G1a gs /Sh1a sh /Im1a Do"},
      {"Do matches only Do", "/Im1 Dox", "/Im1 Dox"},
      {"SCN matches longer keywords", "/P1 scnx", "/P1b scnx"},
      {"property name dropped from BDC", "/Span /P0 BDC x EMC", "/Span BMC x EMC"},
      {"property name dropped from DP", "/Tag /P0 DP\n", "/Tag MP\n"},
      {"inline property dictionary kept", "/Span <</MCID 0>> BDC", "/Span <</MCID 0>> BDC"},
      {"inline property dictionary with a name kept", "/Span <</N /F1>> BDC", "/Span <</N /F1>> BDC"},
      {"escaped name decoded before lookup", "/F#31 9 Tf", "/F1a 9 Tf"},
      {"new name escaped", "/Odd cs", "/O#20d#28d cs"},
      {"name delimited by a bracket", "/F1[1]Tf", "/F1a[1]Tf"},
      {"name at the end of data", "/F1 Tf", "/F1a Tf"},
      {"inline image dictionary never renamed", "BI /F1 1 /CS0 2 ID \x01\x02 EI /F1 12 Tf",
       "BI /F1 1 /CS0 2 ID \x01\x02 EI /F1a 12 Tf"},
      {"EI in data followed by junk tokens", "BI /W 1 ID ab EI ) } ) > { cd EI /F1 Tf",
       "BI /W 1 ID ab EI ) } ) > { cd EI /F1a Tf"},
      {"unterminated inline image copied", "BI /W 1 ID abc /F1 Tf", "BI /W 1 ID abc /F1 Tf"},
      {"malformed bytes copied", ") } > (open /F1 Tf", ") } > (open /F1 Tf"},
      {"over-long keyword copied", "/F1 Tfxxxxxxxxxx", "/F1 Tfxxxxxxxxxx"},
      {"over-long name ignored", "/" + std::string(200, 'n') + " Tf", "/" + std::string(200, 'n') + " Tf"},
      {"over-long name after a mapped one", "/F1 /" + std::string(200, 'n') + " Tf",
       "/F1 /" + std::string(200, 'n') + " Tf"},
      {"hex string and array operands", "<41 42\n43> /F1 [1 2] Tf", "<41 42\n43> /F1a [1 2] Tf"},
      {"only the last name before the operator counts", "/F1 <</A 1>> Tf", "/F1 <</A 1>> Tf"},
      {"empty content", "", ""},
  };
  // Each case gets a fresh translator, and `what` is printed when it fails.
  for (const Case& c : cases) EXPECT_EQ(Translate(c.in, map), c.out) << c.what;
}

TEST(ContentTranslator, StreamsJoinedByOneBlank) {
  const RenameMap map = MakeMap({{FONT, "F1", "F1a"}});
  // Two streams come out separated by one blank, as "q Q" shows.
  EXPECT_EQ(Translate(std::vector<std::string>{"q", "Q"}, map), "q Q");
  // A name and its operator in different streams are still one operation.
  EXPECT_EQ(Translate(std::vector<std::string>{"/F1 12", "Tf"}, map), "/F1a 12 Tf");
  EXPECT_EQ(Translate(std::vector<std::string>{}, map), "");
}

TEST(ContentTranslator, RenamesAcrossRingBoundaries) {
  const RenameMap map = MakeMap({{FONT, "F1", "F1a"}, {XO, "Im1", "X"}});
  std::string in, expected;
  // 3000 lines padded with 0 to 12 blanks make the input more than 80 KiB, so names fall at every
  // offset of the translator's buffer.
  for (int i = 0; i < 3000; ++i) {
    // Lines of varied length so names straddle every ring offset.
    const std::string pad(static_cast<std::size_t>(i % 13), ' ');
    in += "BT /F1" + pad + " 12 Tf (" + std::to_string(i) + ") Tj ET /Im1 Do\n";
    expected += "BT /F1a" + pad + " 12 Tf (" + std::to_string(i) + ") Tj ET /X Do\n";
  }
  ASSERT_GT(in.size(), 20u * 4096u);
  EXPECT_EQ(Translate(in, map), expected);
}

TEST(ContentTranslator, NameFarBeforeItsOperatorStaysAsItIs) {
  const RenameMap map = MakeMap({{FONT, "F1", "F1a"}});
  // Numbers between name and operator: near enough is renamed, beyond the
  // ring's reach the name has already been copied out and stays.
  auto numbers = [](std::size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += "1 ";
    return s;
  };
  // numbers(n) repeats "1 " until it has at least n bytes; numbers(4000) is exactly 4000 bytes,
  // which is still close enough for the name to be renamed.
  for (std::size_t gap : {100u, 4000u}) {
    const std::string in = "/F1 " + numbers(gap) + "Tf";
    EXPECT_EQ(Translate(in, map), "/F1a " + numbers(gap) + "Tf") << gap;
  }
  // At 4032 bytes or more between the name and Tf, the output must equal the input exactly.
  for (std::size_t gap : {4032u, 4096u, 5000u, 12000u}) {
    const std::string in = "q /F1 " + numbers(gap) + "Tf Q";
    EXPECT_EQ(Translate(in, map), in) << gap;
  }
  // The same for a property name far before BDC: nothing is dropped.
  const std::string far = "/Span /P0 " + numbers(5000) + "BDC";
  // A far BDC keeps its property name and does not become BMC.
  EXPECT_EQ(Translate(far, map), far);
}

TEST(ContentTranslator, RenameOperandLooksOnlyAtNames) {
  RenameMap map = MakeMap({{FONT, "F1", "F1a"}});
  // F2 maps to an integer instead of a name, so RenameOperand must return null for it.
  map.category[FONT].SetKey(InternName("F2"), Object::Int(3));
  MemoryStream out;
  // An empty StreamSource is enough here because Run is never called.
  CContentTranslator translator(CContentTranslator::StreamSource(), &map, &out);
  ASSERT_NE(translator.RenameOperand("F1", FONT), nullptr);
  EXPECT_STREQ(translator.RenameOperand("F1", FONT)->Text(), "F1a");
  EXPECT_EQ(translator.RenameOperand("F2", FONT), nullptr);
  // A name is found only in its own category, and 9 is a category the map never filled.
  EXPECT_EQ(translator.RenameOperand("F1", XO), nullptr);
  EXPECT_EQ(translator.RenameOperand("F1", 9), nullptr);
}

// A plate drawn in its ink: every colour the content sets becomes the
// ink's tint (the darker, the more ink), whatever space it was set in;
// paints in spaces that cannot be turned keep their colours; every
// graphics state is followed by the sheet's overprint.
TEST(ContentTranslator, APlateSetsItsInkForEveryColour) {
  using tessel::output::InkModel;
  const RenameMap map = MakeMap({{FONT, "F1", "F1a"}, {PAT, "P1", "P1b"}, {GS, "G1", "G1a"}});
  tessel::output::ContentInk ink;
  ink.space = "ink";
  // The table expects every gs to be followed by "/OPon gs".
  ink.overprint = "OPon";
  // Spaces are found by name; "Pat", of kOwn, keeps its pattern colours, while "Icc" starts blank
  // and "Sp" and "Lab" start at full ink.
  ink.pageSpaces = {{"Sp", {InkModel::kTints, 1, 1}},
                    {"Icc", {InkModel::kCmyk, 4, 0}},
                    {"Lab", {InkModel::kLab, 3, 1}},
                    {"Pat", {InkModel::kOwn, 0, 0}}};
  // The numbers fit a tint of one minus the grey, kept between 0 and 1: 0.25 g gives 0.75, -1 G
  // gives 1.0, 2. g gives 0.0. Lab lightness 25 gives 0.75.
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"grey", "0.25 g 10 10 5 5 re f", "/ink cs 0.75 sc 10 10 5 5 re f"},
      {"RGB and CMYK, stroking and filling", "1 0 0 RG 0 0 0 0.5 k", "/ink CS 0.7 SC /ink cs 0.5 sc"},
      {"CMYK at most full ink", "1 1 1 1 K", "/ink CS 1.0 SC"},
      {"device space, then its colour", "/DeviceRGB cs 0 1 0 sc", "/ink cs 1.0 sc /ink cs 0.41 sc"},
      {"a tint of the page's space", "/Sp CS 0.4 SCN", "/ink CS 1.0 SC /ink CS 0.4 SC"},
      {"a space whose initial colour is blank", "/Icc cs", "/ink cs 0.0 sc"},
      {"Lab by its lightness", "/Lab cs 25 10 -10 scn", "/ink cs 1.0 sc /ink cs 0.75 sc"},
      {"a pattern keeps its colours", "/Pat cs /P1 scn 0.5 g", "/Pat cs /P1b scn /ink cs 0.5 sc"},
      {"Q gives back the space of q", "q /Pat cs Q 0.2 sc /Pat cs q Q 0.2 sc",
       "q /Pat cs Q /ink cs 0.8 sc /Pat cs q Q 0.2 sc"},
      {"graphics states overprint", "/G1 gs /G2 gs\n", "/G1a gs /OPon gs /G2 gs /OPon gs\n"},
      {"text and image masks in the ink", "BT /F1 12 Tf 0 g (x) Tj ET BI /IM true /W 1 /H 1 ID \x80 EI",
       "BT /F1a 12 Tf /ink cs 1.0 sc (x) Tj ET BI /IM true /W 1 /H 1 ID \x80 EI"},
      {"numbers written every way", "+.5 g -1 G 2. g", "/ink cs 0.5 sc /ink CS 1.0 SC /ink cs 0.0 sc"},
      {"too few numbers left as they are", "g 0.5 0.5 rg", "g 0.5 0.5 rg"},
      {"a name between numbers and operator", "0.5 /X sc", "0.5 /X sc"},
  };
  // The braced argument calls the vector overload, the only one that takes an ink.
  for (const Case& c : cases) EXPECT_EQ(Translate({c.in}, map, &ink), c.out) << c.what;
  // A colour whose numbers have left the ring stays as it is.
  const std::string far = "q 0.5" + std::string(5000, ' ') + "g Q";
  // With 5000 blanks between 0.5 and g, the number is gone before g is read, so the colour is
  // copied unchanged.
  EXPECT_EQ(Translate({far}, map, &ink), far);
}

}  // namespace
