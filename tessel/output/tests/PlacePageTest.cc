// Placing work-file pages on sheets, checked as black boxes: the sheet and
// its sources are rendered by poppler (and Ghostscript for transfer
// functions), the structure is read back through qpdf.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Numbers.h"
#include "pdfio/Stack.h"
#include "pdfio/tests/WriterSupport.h"
#include "tessel/output/tests/PlacementTestSupport.h"

using namespace PDFIO;
using namespace placement_test;

namespace {

// The asymmetric source: a dark bar on the left, a grey bar along the
// bottom and a small square at the top right, drawn in a page whose media
// box starts at (100, 50), so its offset matrix is a translation.
const char* const kAsymmetric =
    "0 g 100 50 20 40 re f 0.5 g 120 50 40 10 re f 0.25 g 144 76 12 10 re f";

Object AsymmetricPage(Document* d) {
  Object page = Parse(d, "<</Type/Page/MediaBox[100 50 160 90]>>");
  page.SetKey(N("Contents"), AddStream(d, "<<>>", kAsymmetric));
  return page;
}

TEST_F(PlacementFixture, TransformsMatchTheSourceRenderedTheSameWay) {
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  REQUIRE_TOOL("qpdf", "qpdf");
  Document* work = WorkFile("asym.pdf", [](Document* d) { return std::vector<Object>{AsymmetricPage(d)}; });
  ASSERT_NE(work, nullptr);
  const std::string source = Path("asym.pdf");
  struct Case {
    int rotation;
    bool xMirror, yMirror;
    double scale;
    std::array<double, 4> box;
  };
  std::vector<Case> cases;
  for (int rotation : {0, 90, 180, 270})
    for (int mirror = 0; mirror < 4; ++mirror)
      for (double scale : {0.5, 1.0, 1.5}) cases.push_back({rotation, (mirror & 1) != 0, (mirror & 2) != 0, scale, {0, 0, 60, 40}});
  // A visible box smaller than the page, turned the way the page element
  // turns it (clockwise quarter turns are negative).
  cases.push_back({-90, false, false, 1.0, {10, 4, 50, 36}});
  cases.push_back({90, true, false, 1.5, {8, 6, 44, 30}});

  std::map<double, Gray> renders;
  for (double scale : {0.5, 1.0, 1.5}) renders[scale] = RenderGray(source, 72 * scale);
  const std::string sheet = Path("sheet.pdf");
  for (const Case& c : cases) {
    SCOPED_TRACE("rotation " + std::to_string(c.rotation) + " mirror " + std::to_string(c.xMirror) +
                 std::to_string(c.yMirror) + " scale " + common::FormatShortest(c.scale) + " box " +
                 common::FormatShortest(c.box[0]));
    Document* output = tessel::output::CreateOutputPdf(sheet.c_str());
    ASSERT_NE(output, nullptr);
    CSheetPageWriter writer;
    writer.BeginPage(output, 200, 200, 0, nullptr);
    CPagePlacement placement;
    placement.matrix = Matrix(1, 0, 0, 1, 100, 50);
    placement.rotation = c.rotation;
    placement.xMirror = c.xMirror;
    placement.yMirror = c.yMirror;
    placement.xScale = placement.yScale = c.scale;
    Object page;
    work->GetPage(page, 0);
    writer.PlacePage(page, placement, 40, 30, c.box.data(), nullptr);
    const std::string content = ContentText(writer);
    writer.EndPage();
    ASSERT_TRUE(tessel::output::SaveOutputPdf(output));
    // Clip and knock-out rectangles have positive extents.
    double rect[4];
    ASSERT_TRUE(ReadRectangle(content, "n ", rect)) << content;
    EXPECT_GT(rect[2], 0);
    EXPECT_GT(rect[3], 0);
    ASSERT_TRUE(ReadRectangle(content, "1 g ", rect)) << content;
    EXPECT_GT(rect[2], 0);
    EXPECT_GT(rect[3], 0);

    // What the source looks like at this size, cut to the box, mirrored,
    // then turned, sits at (40, 30) and nothing else is drawn.
    const double s = c.scale;
    Gray expected = Crop(renders[s], static_cast<int>(c.box[0] * s), static_cast<int>((40 - c.box[3]) * s),
                         static_cast<int>((c.box[2] - c.box[0]) * s), static_cast<int>((c.box[3] - c.box[1]) * s));
    expected = Mirror(expected, c.xMirror, c.yMirror);
    for (int turn = ((c.rotation / 90) % 4 + 4) % 4; turn > 0; --turn) expected = TurnCounterClockwise(expected);
    const Gray got = RenderGray(sheet, 72);
    ASSERT_EQ(got.width, 200);
    const Comparison compared = CompareAt(got, expected, 40, 200 - 30 - expected.height);
    EXPECT_GE(compared.insideMatching, 0.995) << content;
    EXPECT_GE(compared.outsideWhite, 0.995) << content;
  }
  EXPECT_EQ(RunCommand("qpdf --check " + Quote(sheet)).status, 0);
}

TEST_F(PlacementFixture, KnockOutTransparencyAndInversion) {
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  REQUIRE_TOOL("gs", "ghostscript");
  Document* work = WorkFile("asym.pdf", [](Document* d) { return std::vector<Object>{AsymmetricPage(d)}; });
  ASSERT_NE(work, nullptr);
  const double box[4] = {0, 0, 60, 40};
  const std::string sheet = Path("sheet.pdf");
  Document* output = tessel::output::CreateOutputPdf(sheet.c_str());
  ASSERT_NE(output, nullptr);
  std::vector<std::string> contents;
  // Three placements over a mid-grey sheet: opaque, transparent, negative.
  for (int kind = 0; kind < 3; ++kind) {
    CSheetPageWriter writer;
    writer.BeginPage(output, 100, 60, 0, nullptr);
    writer.Content().WriteString("0.6 g 0 0 100 60 re f ");
    CPagePlacement placement;
    placement.matrix = Matrix(1, 0, 0, 1, 100, 50);
    placement.transparent = kind == 1;
    placement.invert = kind == 2;
    Object page;
    work->GetPage(page, 0);
    writer.PlacePage(page, placement, 20, 10, box, nullptr);
    contents.push_back(ContentText(writer));
    writer.EndPage();
  }
  ASSERT_TRUE(tessel::output::SaveOutputPdf(output));
  EXPECT_NE(contents[0].find("n 20.0 10.0 60.0 40.0 re W n 1 g 20.0 10.0 60.0 40.0 re f 0 g\r\n"), std::string::npos)
      << contents[0];
  EXPECT_NE(contents[1].find("re W n 1 g 0 0 0 0 re f 0 g\r\n"), std::string::npos) << contents[1];
  EXPECT_NE(contents[2].find("/INV gs n "), std::string::npos) << contents[2];
  EXPECT_NE(contents[0].find("1.0 0.0 0.0 1.0 -80.0 -40.0  cm\r\n% ===START OF TRANSLATED STREAM===\r\n"),
            std::string::npos)
      << contents[0];

  const Gray source = RenderGray(Path("asym.pdf"), 72);
  const Gray opaque = RenderGray(sheet, 72, 1), transparent = RenderGray(sheet, 72, 2);
  // The opaque page is white where its source is; the transparent one lets
  // the sheet's grey through there.
  const int paperX = 40, paperY = 10;  // white in the source: above the grey bar, left of the square
  ASSERT_GT(source.At(paperX, paperY), 250);
  EXPECT_GT(opaque.At(20 + paperX, 10 + paperY), 250);
  EXPECT_NEAR(transparent.At(20 + paperX, 10 + paperY), 153, 3);
  EXPECT_GE(CompareAt(opaque, source, 20, 10).insideMatching, 0.995);

  // Ghostscript applies the inversion function: the page comes out as its
  // negative, and the sheet's own grey outside it stays as it was.
  const Gray negative = RenderGhostscript(sheet, 3, Path("gs.pgm"));
  ASSERT_EQ(negative.width, 100);
  Gray inverted = source;
  for (auto& v : inverted.pixels) v = static_cast<unsigned char>(255 - v);
  EXPECT_GE(CompareAt(negative, inverted, 20, 10).insideMatching, 0.995);
  EXPECT_NEAR(negative.At(5, 5), 153, 3);
}

TEST_F(PlacementFixture, ClashingResourceNamesAndPatternsRenderLikeTheirSources) {
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  REQUIRE_TOOL("qpdf", "qpdf");
  REQUIRE_TOOL("python3", "python3");
  // Three pages whose different fonts are all F1, two whose different
  // images are both Im1, and a page filled with a tiling pattern.
  Document* work = WorkFile("names.pdf", [](Document* d) {
    auto textPage = [d](const char* font, const char* image) {
      Object fonts = Object::NewDict(1);
      fonts.SetKey(N("F1"), AddObject(d, Parse(d, (std::string("<</Type/Font/Subtype/Type1/BaseFont/") + font +
                                                    "/Encoding/WinAnsiEncoding>>")
                                                       .c_str())));
      Object resources = Object::NewDict(2);
      resources.SetKey(N("Font"), fonts);
      std::string content = "BT /F1 18 Tf 4 20 Td (AgW) Tj ET";
      if (image) {
        Object images = Object::NewDict(1);
        images.SetKey(N("Im1"), AddStream(d, "<</Type/XObject/Subtype/Image/Width 2/Height 2/ColorSpace/DeviceGray"
                                             "/BitsPerComponent 8>>",
                                          image, 0));
        resources.SetKey(N("XObject"), images);
        content += " q 20 0 0 16 44 2 cm /Im1 Do Q";
      }
      Object page = Parse(d, "<</Type/Page/MediaBox[0 0 70 40]>>");
      page.SetKey(N("Contents"), AddStream(d, "<<>>", content));
      page.SetKey(N("Resources"), resources);
      return page;
    };
    Object patterns = Object::NewDict(1);
    patterns.SetKey(N("P1"), AddStream(d, "<</PatternType 1/PaintType 1/TilingType 1/BBox[0 0 10 10]/XStep 10"
                                          "/YStep 10/Resources<<>>/Matrix[1 0 0 1 3 2]>>",
                                       "0 g 0 0 5 5 re f 0.5 g 5 5 5 5 re f", 0));
    Object resources = Object::NewDict(1);
    resources.SetKey(N("Pattern"), patterns);
    Object patternPage = Parse(d, "<</Type/Page/MediaBox[0 0 70 40]>>");
    patternPage.SetKey(N("Contents"), AddStream(d, "<<>>", "/Pattern cs /P1 scn 2 2 66 36 re f"));
    patternPage.SetKey(N("Resources"), resources);
    return std::vector<Object>{textPage("Helvetica-Bold", "\x00\xff\xff\x00"),
                               textPage("Courier", "\x80\x40\x40\x80"), textPage("Times-Italic", nullptr),
                               patternPage};
  });
  ASSERT_NE(work, nullptr);
  const std::string sheet = Path("sheet.pdf");
  Document* output = tessel::output::CreateOutputPdf(sheet.c_str());
  ASSERT_NE(output, nullptr);
  const double box[4] = {0, 0, 70, 40};
  // Sheet 1: the three text pages, one above the other; sheet 2: the
  // pattern page twice, the second time off the pattern's cell grid.
  const int places[2][3][2] = {{{10, 10}, {10, 60}, {10, 110}}, {{10, 10}, {23, 67}, {0, 0}}};
  for (int s = 0; s < 2; ++s) {
    CSheetPageWriter writer;
    writer.BeginPage(output, 100, 160, s, nullptr);
    for (int i = 0; i < (s == 0 ? 3 : 2); ++i) {
      Object page;
      work->GetPage(page, s == 0 ? i : 3);
      writer.PlacePage(page, CPagePlacement(), places[s][i][0], places[s][i][1], box, nullptr);
    }
    if (s == 0) {
      Object f1;
      writer.GetRenameMap().category[tessel::output::kFont].Lookup(f1, N("F1"));
      ASSERT_EQ(f1.Type(), PDFOBJ_NAME);
      EXPECT_STREQ(f1.AtomValue()->Text(), "F1b");
      const std::string content = ContentText(writer);
      EXPECT_NE(content.find("/F1a 18 Tf"), std::string::npos);
      EXPECT_NE(content.find("/Im1a Do"), std::string::npos);
    }
    writer.EndPage();
  }
  ASSERT_TRUE(tessel::output::SaveOutputPdf(output));
  const auto check = RunCommand("qpdf --check " + Quote(sheet));
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
  const std::string paths = PdfPaths(sheet, {"/Root/Pages/Kids/0/Resources/Font/F1/BaseFont",
                                             "/Root/Pages/Kids/0/Resources/Font/F1a/BaseFont",
                                             "/Root/Pages/Kids/0/Resources/Font/F1b/BaseFont",
                                             "/Root/Pages/Kids/0/Resources/Font/Courier/BaseFont"});
  EXPECT_EQ(paths, "/Helvetica-Bold\n/Courier\n/Times-Italic\n/Courier\n");

  const std::string source = Path("names.pdf");
  const Gray sheet1 = RenderGray(sheet, 72, 1), sheet2 = RenderGray(sheet, 72, 2);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("page " + std::to_string(i));
    const Gray page = RenderGray(source, 72, i + 1);
    EXPECT_GE(CompareAt(sheet1, page, places[0][i][0], 160 - places[0][i][1] - 40).insideMatching, 0.995);
  }
  const Gray patternPage = RenderGray(source, 72, 4);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("pattern placement " + std::to_string(i));
    EXPECT_GE(CompareAt(sheet2, patternPage, places[1][i][0], 160 - places[1][i][1] - 40).insideMatching, 0.995);
  }
}

// A page that inherits its resources from its page tree node: the sheet
// gets them, the work file's page still has none of its own.
TEST_F(PlacementFixture, InheritedResourcesAreMergedWithoutTouchingThePage) {
  const std::string path = Path("inherit.pdf");
  {
    std::unique_ptr<Document> document(Document::Create(path.c_str()));
    ASSERT_TRUE(document);
    Object page = Parse(document.get(), "<</Type/Page/MediaBox[0 0 50 50]>>");
    page.SetKey(N("Contents"), AddStream(document.get(), "<<>>", "BT /F1 9 Tf (x) Tj ET"));
    pdfio_test::AddPageTree(document.get(), {page});
    Object tree;
    document->root.Lookup(tree, N("Pages"));
    Object::Resolve(tree);
    tree.SetKey(N("Resources"), Parse(document.get(), "<</Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Symbol>>>>>>"));
    document->Save(document->fileStream);
  }
  ClearStack();
  std::unique_ptr<Document> work(Document::Open(path.c_str(), 0, nullptr));
  ASSERT_TRUE(work);
  Object page;
  work->GetPage(page, 0);
  Document* output = tessel::output::CreateOutputPdf(Path("sheet.pdf").c_str());
  ASSERT_NE(output, nullptr);
  CSheetPageWriter writer;
  writer.BeginPage(output, 100, 100, 0, nullptr);
  const double box[4] = {0, 0, 50, 50};
  writer.PlacePage(page, CPagePlacement(), 0, 0, box, nullptr);
  Object fonts, font, own;
  writer.Resources().Lookup(fonts, N("Font"));
  fonts.Lookup(font, N("F1"));
  Object::Resolve(font);
  ASSERT_EQ(font.Type(), PDFOBJ_DICT);
  Object name;
  font.Lookup(name, N("BaseFont"));
  EXPECT_STREQ(name.AtomValue()->Text(), "Symbol");
  Object resolved = page;
  Object::Resolve(resolved);
  resolved.Lookup(own, N("Resources"));
  EXPECT_TRUE(own.IsNull());
  writer.EndPage();
  output->Discard();
  delete output;
}

TEST_F(PlacementFixture, SingularOffsetMatrixAndDamagedPagesRaiseErrors) {
  Document* work = WorkFile("bad.pdf", [](Document* d) {
    Object broken = Parse(d, "<</Type/Page/MediaBox[0 0 50 50]>>");
    broken.SetKey(N("Contents"), AddStream(d, "<</Filter/FlateDecode>>", "this is no deflate data", 0));
    Object odd = Parse(d, "<</Type/Page/MediaBox[0 0 50 50]/Resources 7/Contents 3>>");
    return std::vector<Object>{AsymmetricPage(d), broken, odd};
  });
  ASSERT_NE(work, nullptr);
  const std::string sheet = Path("sheet.pdf");
  Document* output = tessel::output::CreateOutputPdf(sheet.c_str());
  ASSERT_NE(output, nullptr);
  const double box[4] = {0, 0, 60, 40};
  {
    CSheetPageWriter writer;
    writer.BeginPage(output, 100, 100, 0, nullptr);
    CPagePlacement placement;
    placement.matrix = Matrix(1, 2, 2, 4, 0, 0);  // rank one
    Object page;
    work->GetPage(page, 0);
    try {
      writer.PlacePage(page, placement, 0, 0, box, nullptr);
      ADD_FAILURE() << "a singular offset matrix was accepted";
    } catch (PDFIO_ERROR_CODE code) {
      EXPECT_EQ(code, PDFIO_ERR_INVALID);
    }
    EXPECT_EQ(ContentText(writer), "");
    // Damaged content data reaches the caller as the PDFIO error.
    work->GetPage(page, 1);
    EXPECT_THROW(writer.PlacePage(page, CPagePlacement(), 0, 0, box, nullptr), PDFIO_ERROR_CODE);
    // Resources that are no dictionary are left out; contents that are no
    // stream give an empty translation.
    work->GetPage(page, 2);
    const int before = writer.Resources().DictValue()->UsedSlots();
    writer.PlacePage(page, CPagePlacement(), 0, 0, box, nullptr);
    EXPECT_EQ(writer.Resources().DictValue()->UsedSlots(), before);
    writer.EndPage();
  }
  // The caller saves nothing after an error: the output file never appears.
  output->Discard();
  delete output;
  EXPECT_FALSE(std::filesystem::exists(sheet));
}

// A plate of a separated job drawn in its ink, as a colour preview draws
// it: a page of strips set every way a plate may set its colours (g, rg,
// k, a /Separation tint, a grey image, with a graphics state that turns
// overprint off), placed as the Cyan plate and, overlapping it, as the
// spot plate Gold. Under Ghostscript's tiffsep each plate's separation
// holds that placement's page as the greys the colours stand for (the
// PostScript rules: grey = 0.3 r + 0.59 g + 0.11 b, 1 - (0.3 c + 0.59 m +
// 0.11 y + k), a tint's ink as it is), the Cyan one untouched where Gold
// overprints it, and nothing of the other.
TEST_F(PlacementFixture, APlateInItsInkLiesOnItsOwnSeparation) {
  REQUIRE_TOOL("gs", "ghostscript");
  Document* greys = WorkFile("greys.pdf", [](Document* d) {
    Object page = Parse(d, "<</Type/Page/MediaBox[0 0 60 40]>>");
    page.SetKey(N("Contents"), AddStream(d, "<<>>",
                                         "0 g 0 0 10 40 re f 0.5 g 10 0 10 40 re f 0.3 g 20 0 10 40 re f "
                                         "0.6 g 30 0 10 40 re f 0.4 g 40 0 10 40 re f"));
    return std::vector<Object>{page};
  });
  ASSERT_NE(greys, nullptr);
  Document* work = WorkFile("plate.pdf", [](Document* d) {
    Object page = Parse(d, "<</Type/Page/MediaBox[0 0 60 40]>>");
    Object resources = Parse(d, "<</ExtGState<</Off<</OP false/op false>>>>/ColorSpace<</Sp[/Separation/Foo"
                                "/DeviceCMYK<</FunctionType 2/Domain[0 1]/C0[0 0 0 0]/C1[0 0 0 1]/N 1>>]>>>>");
    Object images = Object::NewDict(1);
    images.SetKey(N("Ramp"), AddStream(d, "<</Type/XObject/Subtype/Image/Width 4/Height 1/ColorSpace/DeviceGray"
                                          "/BitsPerComponent 8>>",
                                       std::string("\x00\x50\xa0\xf0", 4), 0));
    resources.SetKey(N("XObject"), images);
    page.SetKey(N("Resources"), resources);
    page.SetKey(N("Contents"), AddStream(d, "<<>>",
                                         "/Off gs 0 g 0 0 10 40 re f 0.5 g 10 0 10 40 re f 1 0 0 rg 20 0 10 40 re f "
                                         "0 0 0 0.4 k 30 0 10 40 re f /Sp cs 0.6 scn 40 0 10 40 re f "
                                         "q 10 0 0 40 50 0 cm /Ramp Do Q"));
    return std::vector<Object>{page};
  });
  ASSERT_NE(work, nullptr);
  const std::string sheet = Path("plates.pdf");
  Document* output = tessel::output::CreateOutputPdf(sheet.c_str());
  ASSERT_NE(output, nullptr);
  {
    CSheetPageWriter writer;
    writer.BeginPage(output, 120, 60, 0, nullptr);
    const double box[4] = {0, 0, 60, 40};
    struct Plate {
      const char* name;
      std::array<double, 4> cmyk;
      double x;
    } plates[] = {{"Cyan", {1, 0, 0, 0}, 10}, {"Gold", {0, 0.3, 0.9, 0.1}, 40}};
    for (const Plate& p : plates) {
      CPagePlacement placement;
      placement.inkName = p.name;
      placement.inkCmyk = p.cmyk;
      placement.transparent = p.x != 10;  // the second lies over the first
      Object page;
      work->GetPage(page, 0);
      writer.PlacePage(page, placement, p.x, 10, box, nullptr);
    }
    writer.EndPage();
  }
  ASSERT_TRUE(tessel::output::SaveOutputPdf(output));
  EXPECT_EQ(RunCommand("qpdf --check " + Quote(sheet)).status, 0);

  // The greys, and the ramp image as Ghostscript draws it.
  Gray source = RenderGhostscript(Path("greys.pdf"), 1, Path("greys.pgm"));
  const Gray ramp = RenderGhostscript(Path("plate.pdf"), 1, Path("plate.pgm"));
  ASSERT_EQ(source.width, 60);
  ASSERT_EQ(ramp.width, 60);
  for (int y = 0; y < 40; ++y)
    for (int x = 50; x < 60; ++x) source.Ref(x, y) = static_cast<unsigned char>(ramp.At(x, y));
  const auto run = RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffsep -sCompression=none -r72 "
                              "-sOutputFile=" + Quote(Path("sep.tif")) + " " + Quote(sheet));
  ASSERT_EQ(run.status, 0) << run.out;
  for (const char* plate : {"Cyan", "Gold"}) {
    SCOPED_TRACE(plate);
    const Gray sep = ReadTiff(Path(std::string("sep(") + plate + ").tif"));
    ASSERT_EQ(sep.width, 120);
    const Comparison compared = CompareAt(sep, source, std::string(plate) == "Cyan" ? 10 : 40, 10);
    EXPECT_GE(compared.insideMatching, 0.99);
    EXPECT_GE(compared.outsideWhite, 0.99);
  }
  for (const char* other : {"Magenta", "Yellow", "Black"}) {
    const Gray sep = ReadTiff(Path(std::string("sep(") + other + ").tif"));
    ASSERT_EQ(sep.width, 120) << other;
    EXPECT_EQ(std::count(sep.pixels.begin(), sep.pixels.end(), 255), std::ptrdiff_t(sep.pixels.size())) << other;
  }
}

}  // namespace
