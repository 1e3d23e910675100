// Halftones and transfer functions of placed pages, and the pieces of the
// resource merge, read back from the written sheet through qpdf's JSON.
#include "tessel/output/Halftones.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pdfio/Stack.h"
#include "pdfio/tests/WriterSupport.h"
#include "tessel/model/PageScreens.h"
#include "tessel/output/ResourceMerge.h"
#include "tessel/output/tests/PlacementTestSupport.h"

using namespace PDFIO;
using namespace placement_test;

namespace {

TEST(ResourceSuffix, LettersThenLongerRuns) {
  const std::vector<std::pair<int, const char*>> cases = {{0, "a"},   {1, "b"},   {25, "z"},   {26, "aa"},
                                                          {27, "ab"}, {51, "az"}, {52, "ba"},  {701, "zz"},
                                                          {702, "aaa"}, {703, "aab"}};
  for (const auto& [n, suffix] : cases) {
    std::string text = "F1";
    tessel::output::MakeResourceSuffix(text, n);
    EXPECT_EQ(text, std::string("F1") + suffix) << n;
  }
}

TEST(MergePageResources, RenamesClashesLeavesOutNonDictionaries) {
  std::unique_ptr<Document> out(Document::Create("/tmp/merge-never-saved.pdf"));
  ASSERT_TRUE(out);
  Object sheet = Parse(out.get(), "<</Font<</F1 1/F1a 2>>/ProcSet[/PDF]>>");
  tessel::output::RenameMap map;
  // Categories that are no dictionaries and keys outside the six are left
  // out; a clash takes the first free suffix.
  Object page = Parse(out.get(), "<</Font<</F1 10/F2 11>>/XObject 5/ColorSpace[/DeviceRGB]/Properties<</MC0 1>>>>");
  tessel::output::MergePageResources(map, &sheet, page, nullptr, out.get());
  Object kept;
  sheet.Lookup(kept, N("ProcSet"));
  EXPECT_EQ(kept.Type(), PDFOBJ_ARRAY);
  Object fonts;
  sheet.Lookup(fonts, N("Font"));
  EXPECT_EQ(fonts.GetIntValue(N("F1b"), 0), 10);
  EXPECT_EQ(fonts.GetIntValue(N("F2"), 0), 11);
  Object absent;
  sheet.Lookup(absent, N("XObject"));
  EXPECT_TRUE(absent.IsNull());
  sheet.Lookup(absent, N("Properties"));
  EXPECT_TRUE(absent.IsNull());
  Object renamed;
  map.category[tessel::output::kFont].Lookup(renamed, N("F1"));
  ASSERT_EQ(renamed.Type(), PDFOBJ_NAME);
  EXPECT_STREQ(renamed.AtomValue()->Text(), "F1b");
  // Either side not a dictionary: nothing happens.
  Object number = Object::Int(3);
  tessel::output::MergePageResources(map, &number, page, nullptr, out.get());
  EXPECT_EQ(number.Type(), PDFOBJ_INT);
  tessel::output::MergePageResources(map, &sheet, Object::Int(4), nullptr, out.get());
  out->Discard();
}

// Many pages merged into one sheet through one index: each clash takes the
// first free suffix, as a scan of the sheet's dictionary finds it, also
// when keys are added or the category is replaced behind the index's back.
TEST(MergePageResources, OneIndexOverManyPagesNamesAsAScanWould) {
  std::unique_ptr<Document> out(Document::Create("/tmp/merge-index-never-saved.pdf"));
  ASSERT_TRUE(out);
  Object sheet = Parse(out.get(), "<</Font<</F1 1/F1c 2>>>>");
  tessel::output::RenameMap map;
  tessel::output::ResourceNames names;
  auto fonts = [&] {
    Object dict;
    sheet.Lookup(dict, N("Font"));
    return dict;
  };
  auto firstFree = [&] {
    for (int j = 0;; ++j) {
      std::string text = "F1";
      tessel::output::MakeResourceSuffix(text, j);
      Object held;
      if (fonts().Lookup(held, N(text.c_str())).IsNull()) return text;
    }
  };
  for (int i = 0; i < 60; ++i) {
    if (i == 5) fonts().SetKey(N("F1f"), Object::Int(-1));  // added without the index
    if (i == 40) sheet.SetKey(N("Font"), Parse(out.get(), "<</F1 3/F1a 4>>"));  // a new dictionary
    const std::string expected = firstFree();
    Object page = Object::NewDict(1);
    Object pageFonts = Object::NewDict(1);
    pageFonts.SetKey(N("F1"), Object::Int(100 + i));
    page.SetKey(N("Font"), pageFonts);
    tessel::output::MergePageResources(map, names, &sheet, page, nullptr, out.get());
    EXPECT_EQ(fonts().GetIntValue(N(expected.c_str()), 0), 100 + i) << i;
    Object renamed;
    map.category[tessel::output::kFont].Lookup(renamed, N("F1"));
    ASSERT_EQ(renamed.Type(), PDFOBJ_NAME);
    EXPECT_EQ(renamed.AtomValue()->View(), expected) << i;
  }
  // No key twice, and the slots filled from the front as SetKey fills them.
  const std::vector<DictSlot>& slots = fonts().DictValue()->slots;
  std::set<std::string> seen;
  bool gap = false;
  for (const DictSlot& slot : slots) {
    if (!slot.key) {
      gap = true;
      continue;
    }
    EXPECT_FALSE(gap) << slot.key->Text();
    EXPECT_TRUE(seen.insert(std::string(slot.key->View())).second) << slot.key->Text();
  }
  EXPECT_EQ(seen.size(), 22u);  // F1, F1a and twenty pages after the new dictionary
  out->Discard();
}

TEST(RebasePattern, MatrixFollowsThePlacementAndTheOriginalStays) {
  std::unique_ptr<Document> out(Document::Create("/tmp/rebase-never-saved.pdf"));
  ASSERT_TRUE(out);
  Object pattern = AddStream(out.get(), "<</PatternType 1/Matrix[2 0 0 2 5 0]>>", "0 0 1 1 re f", 0);
  Object original = pattern;
  tessel::output::RebasePattern(&pattern, Matrix(0, 1, -1, 0, 100, 10), out.get());
  ASSERT_EQ(pattern.Type(), PDFOBJ_REF);
  EXPECT_NE(pattern.RefNumber(), original.RefNumber());
  Object copy = pattern, kept = original;
  Object::Resolve(copy);
  Object::Resolve(kept);
  ASSERT_TRUE(copy.DictValue()->stream);
  Matrix m;
  Object value;
  copy.Lookup(value, N("Matrix"));
  m.Read(value);
  // (x, y) -> (2x + 5, 2y) -> (100 - 2y, 10 + 2x + 5)
  EXPECT_DOUBLE_EQ(m.a, 0);
  EXPECT_DOUBLE_EQ(m.b, 2);
  EXPECT_DOUBLE_EQ(m.c, -2);
  EXPECT_DOUBLE_EQ(m.d, 0);
  EXPECT_DOUBLE_EQ(m.e, 100);
  EXPECT_DOUBLE_EQ(m.f, 15);
  kept.Lookup(value, N("Matrix"));
  m.Read(value);
  EXPECT_DOUBLE_EQ(m.a, 2);
  EXPECT_DOUBLE_EQ(m.e, 5);
  out->Discard();
}

// Every loaded object of a document as text, so a test can tell whether
// placing its pages changed any of them.
void Describe(const Object& value, std::string& out, int depth) {
  switch (value.Type()) {
    case PDFOBJ_ARRAY:
      out += "[";
      for (const Object& item : value.ArrayValue()->items) Describe(item, out, depth + 1), out += " ";
      out += "]";
      return;
    case PDFOBJ_DICT:
      out += "<<";
      for (const DictSlot& slot : value.DictValue()->slots)
        if (slot.key) out += "/" + std::string(slot.key->View()) + " ", Describe(slot.value, out, depth + 1), out += " ";
      out += value.DictValue()->stream ? ">>stream" : ">>";
      return;
    case PDFOBJ_REF: out += std::to_string(value.RefNumber()) + " R"; return;
    case PDFOBJ_NAME: out += "/" + std::string(value.AtomValue()->View()); return;
    case PDFOBJ_INT: out += std::to_string(value.IntValue()); return;
    case PDFOBJ_REAL: out += common::FormatShortest(value.RealValue()); return;
    case PDFOBJ_STRING: out += "(" + std::string(value.StringBytes()) + ")"; return;
    default: out += "?" + std::to_string(value.Type());
  }
}

std::string DescribeLoaded(Document* document, int count) {
  std::string text;
  for (int n = 1; n < count; ++n) {
    const Object* value = document->LoadObject(Object::Ref(n, 0, document));
    text += std::to_string(n) + ": ";
    if (value) Describe(*value, text, 0);
    text += "\n";
  }
  return text;
}

// A page whose graphics states hold a type 1 halftone with a transfer
// function, a type 5 halftone of five components (one with a spot function
// that is no name), one halftone object shared by two states, a state with
// both /HT and /HT2, and a form that holds /TR2, a halftone of its own,
// itself among its XObjects and a form that refers back to it.
std::vector<Object> ScreenedPage(Document* d) {
  auto halftone = [d](double frequency, double angle, const char* spot) {
    return Parse(d, ("<</Type/Halftone/HalftoneType 1/Frequency " + common::FormatShortest(frequency) + "/Angle " +
                     common::FormatShortest(angle) + "/SpotFunction " + spot + ">>")
                        .c_str());
  };
  const Object function = AddObject(d, Parse(d, "<</FunctionType 2/Domain[0 1]/C0[0]/C1[1]/N 1>>"));
  Object gs1 = Object::NewDict(2);
  gs1.SetKey(N("HT"), halftone(60, 45, "/Round"));
  gs1.SetKey(N("TR"), function);
  Object type5 = Parse(d, "<</Type/Halftone/HalftoneType 5>>");
  type5.SetKey(N("Cyan"), halftone(71, 15, "/Ellipse"));
  type5.SetKey(N("Magenta"), halftone(72, 75, "[1 2]"));
  type5.SetKey(N("Yellow"), halftone(73, 0, "/Round"));
  type5.SetKey(N("Black"), halftone(74, 45, "/Round"));
  type5.SetKey(N("Default"), halftone(75, 45, "/Round"));
  Object gs2 = Object::NewDict(1);
  gs2.SetKey(N("HT"), AddObject(d, type5));
  const Object shared = AddObject(d, halftone(80, 30, "/Line"));
  Object gs3 = Object::NewDict(1), gs4 = Object::NewDict(1), gs5 = Object::NewDict(2);
  gs3.SetKey(N("HT"), shared);
  gs4.SetKey(N("HT"), shared);
  gs5.SetKey(N("HT"), halftone(90, 10, "/Round"));
  gs5.SetKey(N("HT2"), halftone(91, 11, "/Round"));
  Object states = Object::NewDict(6);
  states.SetKey(N("GS1"), gs1);
  states.SetKey(N("GS2"), AddObject(d, gs2));
  states.SetKey(N("GS3"), AddObject(d, gs3));
  states.SetKey(N("GS4"), AddObject(d, gs4));
  states.SetKey(N("GS5"), AddObject(d, gs5));
  states.SetKey(N("GS6"), Parse(d, "<</LW 2>>"));

  Object formReference = AddObject(d, Object());
  Object formState = Object::NewDict(2);
  formState.SetKey(N("TR2"), function);
  formState.SetKey(N("HT"), halftone(100, 20, "/Round"));
  Object formStates = Object::NewDict(1);
  formStates.SetKey(N("G"), formState);
  // A second form whose only XObject is the first closes a longer cycle.
  Object otherReference = AddObject(d, Object());
  Object other = Parse(d, "<</Type/XObject/Subtype/Form/BBox[0 0 10 10]>>");
  Object otherXObjects = Object::NewDict(1);
  otherXObjects.SetKey(N("Back"), formReference);
  Object otherResources = Object::NewDict(1);
  otherResources.SetKey(N("XObject"), otherXObjects);
  other.SetKey(N("Resources"), otherResources);
  auto* otherData = new MemoryStream();
  otherData->WriteString("0 0 1 1 re f");
  AttachStreamData(otherReference, other, otherData, 0);
  Object formXObjects = Object::NewDict(2);
  formXObjects.SetKey(N("Self"), formReference);
  formXObjects.SetKey(N("Other"), otherReference);
  Object formResources = Object::NewDict(2);
  formResources.SetKey(N("ExtGState"), formStates);
  formResources.SetKey(N("XObject"), formXObjects);
  Object form = Parse(d, "<</Type/XObject/Subtype/Form/BBox[0 0 50 50]>>");
  form.SetKey(N("Resources"), formResources);
  auto* data = new MemoryStream();
  data->WriteString("/G gs 0 g 0 0 10 10 re f");
  AttachStreamData(formReference, form, data, 0);
  Object xobjects = Object::NewDict(1);
  xobjects.SetKey(N("Fm1"), formReference);

  Object resources = Object::NewDict(2);
  resources.SetKey(N("ExtGState"), AddObject(d, states));
  resources.SetKey(N("XObject"), xobjects);
  Object page = Parse(d, "<</Type/Page/MediaBox[0 0 50 50]>>");
  page.SetKey(N("Contents"), AddStream(d, "<<>>", "q /GS1 gs /GS2 gs /Fm1 Do Q"));
  page.SetKey(N("Resources"), resources);
  Object plain = Parse(d, "<</Type/Page/MediaBox[0 0 50 50]/Resources<</ExtGState<</A<</LW 3>>>>>>>>");
  plain.SetKey(N("Contents"), AddStream(d, "<<>>", "/A gs 0 0 5 5 re f"));
  return {page, plain};
}

TEST_F(PlacementFixture, HalftonesAreRebuiltAndTransfersInverted) {
  REQUIRE_TOOL("qpdf", "qpdf");
  REQUIRE_TOOL("python3", "python3");
  Document* work = WorkFile("screened.pdf", ScreenedPage);
  ASSERT_NE(work, nullptr);
  const std::string workBytes = pdfio_test::ReadAll(Path("screened.pdf"));
  Object page;
  work->GetPage(page, 0);
  const std::string loadedBefore = DescribeLoaded(work, work->size);

  const std::string sheet = Path("sheet.pdf");
  Document* output = tessel::output::CreateOutputPdf(sheet.c_str());
  ASSERT_NE(output, nullptr);
  const double box[4] = {0, 0, 50, 50};
  std::vector<std::string> contents;
  // The same page twice, the second time as a negative, then a page that
  // sets no screens at all.
  for (int pass = 0; pass < 3; ++pass) {
    Object placed;
    work->GetPage(placed, pass < 2 ? 0 : 1);
    tessel::ScreenBlockList screens(tessel::CollectPageScreens(placed));
    for (tessel::CScreenBlock* block = screens.get(); block; block = block->next)
      for (tessel::CScreenEntry& entry : block->entries) entry.frequency += 100;
    // The layout's own screen in front.
    tessel::CScreenBlock* own = tessel::NewScreenBlock(1);
    own->entries[0].frequency = 150;
    own->entries[0].angle = 0;
    own->entries[0].spotFunction = "Round";
    own->next = screens.release();
    screens.reset(own);
    CSheetPageWriter writer;
    writer.BeginPage(output, 100, 100, pass, nullptr);
    CPagePlacement placement;
    placement.invert = pass == 1;
    writer.PlacePage(placed, placement, 10, 10, box, screens.get());
    contents.push_back(ContentText(writer));
    writer.EndPage();
  }
  ASSERT_TRUE(tessel::output::SaveOutputPdf(output));
  const auto check = RunCommand("qpdf --check " + Quote(sheet));
  EXPECT_EQ(check.status, 0) << check.out;

  // Comments for every block, then the layout's screen selected.
  EXPECT_EQ(contents[0].rfind("q % screen: 150 0 Round\r\n", 0), 0u) << contents[0];
  EXPECT_NE(contents[0].find("% screen: 160 45 Round\r\n"), std::string::npos);
  EXPECT_NE(contents[0].find("% screen: 171 15 Ellipse\r\n"), std::string::npos);
  EXPECT_NE(contents[0].find("Round\r\n/ht1 gs n "), std::string::npos) << contents[0];

  const std::string p = "/Root/Pages/Kids/0/Resources/";
  const std::string v = "/Root/Pages/Kids/1/Resources/";
  const std::string plain = "/Root/Pages/Kids/2/Resources/";
  const std::string got =
      PdfPaths(sheet, {p + "ExtGState/ht1/HT", p + "ExtGState/GS1/HT", p + "ExtGState/GS1/TR/FunctionType",
                       p + "ExtGState/GS2/HT/HalftoneType", p + "ExtGState/GS2/HT/Magenta",
                       p + "ExtGState/GS2/HT/Cyan/SpotFunction", p + "ExtGState/GS2/HT/Default/TR",
                       p + "ExtGState/GS5/HT/Frequency", p + "ExtGState/GS5/HT2/Frequency", p + "ExtGState/GS6",
                       p + "XObject/Fm1/Resources/ExtGState/G/HT/Frequency",
                       p + "XObject/Fm1/Resources/ExtGState/G/TR2/FunctionType", v + "ExtGState/INV/TR",
                       v + "ExtGState/GS1/TR", v + "ExtGState/GS1/HT/TR", v + "ExtGState/GS2/HT/Black/TR",
                       v + "XObject/Fm1/Resources/ExtGState/G/TR2", v + "ExtGState/ht1/HT/TR",
                       plain + "ExtGState/A", plain + "ExtGState/ht1/HT/Frequency"});
  std::vector<std::string> lines;
  std::istringstream in(got);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 20u) << got;
  auto strip = [](const std::string& line) { return line[0] == '@' ? line.substr(line.find(' ') + 1) : line; };
  auto number = [](const std::string& line) { return line[0] == '@' ? line.substr(0, line.find(' ')) : ""; };
  EXPECT_EQ(lines[0], "<</Angle 0.0 /Frequency 150.0 /HalftoneType 1 /SpotFunction /Round>>");
  EXPECT_EQ(strip(lines[1]), "<</Angle 45.0 /Frequency 160.0 /HalftoneType 1 /SpotFunction /Round>>");
  EXPECT_EQ(strip(lines[2]), "2");  // the page's own transfer, as it was
  EXPECT_EQ(strip(lines[3]), "5");
  // Five indirect type 1 components with /TR /Identity; a spot function
  // that is no name becomes /Round.
  EXPECT_EQ(strip(lines[4]), "<</Angle 75.0 /Frequency 172.0 /HalftoneType 1 /SpotFunction /Round /TR /Identity>>");
  EXPECT_NE(number(lines[4]), "");
  EXPECT_EQ(strip(lines[5]), "/Ellipse");
  EXPECT_EQ(strip(lines[6]), "/Identity");
  EXPECT_EQ(strip(lines[7]), "190.0");
  EXPECT_EQ(strip(lines[8]), "191.0");
  EXPECT_EQ(strip(lines[9]), "<</LW 2>>");
  EXPECT_EQ(strip(lines[10]), "200.0");
  EXPECT_EQ(strip(lines[11]), "2");
  // The negative: every transfer is the page's inversion function.
  const std::string inversion = number(lines[12]);
  EXPECT_NE(inversion, "");
  for (int i : {13, 14, 15, 16, 17}) EXPECT_EQ(number(lines[i]), inversion) << i << ": " << lines[i];
  // A page that sets no screens gets only the layout's.
  EXPECT_EQ(strip(lines[18]), "<</LW 3>>");
  EXPECT_EQ(strip(lines[19]), "150.0");

  // The shared halftone: each state gets its own rebuilt copy.
  const std::string shared = PdfPaths(sheet, {p + "ExtGState/GS3/HT", p + "ExtGState/GS4/HT"});
  const std::size_t split = shared.find('\n');
  ASSERT_NE(split, std::string::npos) << shared;
  EXPECT_NE(number(shared.substr(0, split)), number(shared.substr(split + 1)));
  EXPECT_EQ(strip(shared.substr(0, split)), strip(shared.substr(split + 1, shared.size() - split - 2)));
  EXPECT_NE(shared.find("/Frequency 180.0"), std::string::npos) << shared;

  // The form is copied once for each placement.
  const std::string forms = PdfPaths(sheet, {p + "XObject/Fm1/Subtype", v + "XObject/Fm1/Subtype", p + "XObject/Fm1",
                                             v + "XObject/Fm1"});
  std::istringstream formLines(forms);
  std::string subtype0, subtype1, form0, form1;
  std::getline(formLines, subtype0), std::getline(formLines, subtype1);
  std::getline(formLines, form0), std::getline(formLines, form1);
  EXPECT_EQ(subtype0 + subtype1, "/Form/Form") << forms;
  EXPECT_NE(number(form0), "");
  EXPECT_NE(number(form0), number(form1));

  // The work file, loaded and on disk, is as it was.
  EXPECT_EQ(DescribeLoaded(work, work->size), loadedBefore);
  EXPECT_EQ(pdfio_test::ReadAll(Path("screened.pdf")), workBytes);
}

}  // namespace
