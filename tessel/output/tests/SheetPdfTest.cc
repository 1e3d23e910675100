/*
 * Tests the sheet PDF writer from start to finish. Each fixture test creates a document with
 * CreateOutputPdf and writes pages through CSheetPageWriter (BeginPage, content, EndPage). It then
 * saves with SaveOutputPdf, which also sets the caller's document pointer to null. The resulting
 * file is checked with outside tools: qpdf for syntax and single objects, pdfinfo for metadata and
 * page sizes, and a Python summary script for the object graph, separation groups and page labels.
 * Ghostscript and pdftoppm check the rendered plates and text. Each fixture test works in its own
 * temporary directory.
 */
#include "tessel/output/SheetPdf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "pdfio/Stack.h"
#include "pdfio/tests/WriterSupport.h"

using namespace PDFIO;
using pdfio_test::Quote;
using pdfio_test::RunCommand;
using tessel::output::CreateOutputPdf;
using tessel::output::CSheetPageWriter;
using tessel::output::EscapePdfString;
using tessel::output::SaveOutputPdf;
namespace fs = std::filesystem;

namespace {

class SheetPdf : public ::testing::Test {
protected:
  // mkdtemp replaces the XXXXXX in the buffer itself, so the buffer holds the created directory
  // name afterwards; if creation fails, the assertion ends the test before it writes anything.
  void SetUp() override {
    char pattern[] = "/tmp/sheetpdf-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Clears the PDFIO stack before the files go. Set KEEP_SHEETPDF in the environment to keep the
    // written PDFs and TIFFs for inspection.
    ClearStack();
    if (!std::getenv("KEEP_SHEETPDF")) fs::remove_all(dir_);
  }
  // Joins a bare file name onto the temporary directory; the tests use names with blanks,
  // parentheses and UTF-8 bytes to check titles taken from the file name.
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // Writes pages given as (width, height, sheet, plate or null, content).
  struct Page {
    double width, height;
    // Pages with the same sheet number form one separation group, and the sheet number becomes the
    // label start of a plate page.
    int sheet;
    // Null writes a composite page, which gets no /SeparationInfo and no plate prefix in the
    // labels.
    const char* plate;
    std::string content;
  };
  // Uses a fresh CSheetPageWriter for each page. If creation fails, the expectation is recorded
  // and the path comes back with no file, so the later checks fail instead of crashing. A
  // successful save leaves the document pointer null, which the second expectation checks.
  std::string Write(const char* name, const std::vector<Page>& pages) {
    const std::string path = Path(name);
    Document* document = CreateOutputPdf(path.c_str());
    EXPECT_NE(document, nullptr);
    if (!document) return path;
    for (const Page& p : pages) {
      CSheetPageWriter writer;
      writer.BeginPage(document, p.width, p.height, p.sheet, p.plate);
      writer.Content().WriteString(p.content.c_str());
      writer.EndPage();
    }
    EXPECT_TRUE(SaveOutputPdf(document));
    EXPECT_EQ(document, nullptr);
    return path;
  }

  fs::path dir_;
};

std::string Summary(const std::string& path) {
  // Looks for the script under TESSEL_SOURCE_DIR, falling back to a path two levels above the
  // working directory; only the script's standard output is returned.
  const std::string script = std::string(std::getenv("TESSEL_SOURCE_DIR") ? std::getenv("TESSEL_SOURCE_DIR") : "../..") +
                             "/tessel/output/tests/sheet_summary.py";
  return RunCommand("python3 " + Quote(script) + " " + Quote(path)).out;
}

TEST_F(SheetPdf, DocumentStructureInfoAndPages) {
  REQUIRE_TOOL("qpdf", "qpdf");
  REQUIRE_TOOL("pdfinfo", "poppler-utils");
  REQUIRE_TOOL("python3", "python3");
  // The first size is 210 by 297 mm in points (210 / 25.4 * 72 = 595.2755...), which pdfinfo
  // rounds to 595.276 x 841.89 and the MediaBox writes with eight decimals. The title comes from
  // the file name without ".pdf".
  const std::string path = Write("job (1).pdf", {{595.2755905511812, 841.8897637795275, 1, "Cyan", "q Q"},
                                                 {200, 100, 1, "Magenta", ""},
                                                 {300.5, 400.25, 2, "Cyan", ""}});
  const auto check = RunCommand("qpdf --check " + Quote(path));
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;

  // Pages 1 to 3 are named so pdfinfo prints every page size, not only the first.
  const auto info = RunCommand("pdfinfo -f 1 -l 3 " + Quote(path));
  EXPECT_NE(info.out.find("Title:           TESSEL - job (1)\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Author:          " + tessel::output::LoginName() + "\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Creator:         Tessel3\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Producer:        Tessel3\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Page    1 size:  595.276 x 841.89 pts"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Page    2 size:  200 x 100 pts"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Page    3 size:  300.5 x 400.25 pts"), std::string::npos) << info.out;

  // Object numbers follow creation: /Info, page tree, catalog, then per page
  // the page, its contents, inversion function and font, then the
  // separation array of a new group and the labels with the first plate.
  EXPECT_EQ(Summary(path),
            "info 1 tree 2 catalog 3\n"
            "keys /Author /CreationDate /Creator /ModDate /Producer /Title\n"
            "kids [4 10 14] count 3\n"
            "page 4 keys /Contents,/MediaBox,/Parent,/Resources,/SeparationInfo,/Type contents 5 length 3 "
            "res /ExtGState,/Font,/ProcSet sep 8 [4 10] /Cyan\n"
            "page 10 keys /Contents,/MediaBox,/Parent,/Resources,/SeparationInfo,/Type contents 11 length 0 "
            "res /ExtGState,/Font,/ProcSet sep 8 [4 10] /Magenta\n"
            "page 14 keys /Contents,/MediaBox,/Parent,/Resources,/SeparationInfo,/Type contents 15 length 0 "
            "res /ExtGState,/Font,/ProcSet sep 18 [14] /Cyan\n"
            "labels 9 [0 <</P Cyan:  /S /D /St 1>> 1 <</P Magenta:  /S /D /St 1>> 2 <</P Cyan:  /S /D /St 2>>]\n"
            "objects 18\n");
  // Key order as written (qpdf's JSON sorts keys): the raw objects, lines joined.
  std::string raw = pdfio_test::ReadAll(path);
  // Line breaks are removed so that an object written across several lines can be matched as one
  // string.
  raw.erase(std::remove_if(raw.begin(), raw.end(), [](char c) { return c == '\n' || c == '\r'; }), raw.end());
  EXPECT_NE(raw.find("4 0 obj<</Type/Page/Parent 2 0 R/Contents 5 0 R/MediaBox[0 0 595.27559055 841.88976378]"
                     "/Resources<</ProcSet[/PDF/Text/ImageB/ImageC/ImageI]/ExtGState<</INV<</TR 6 0 R>>"
                     "/OPon<</OP true>>/OPoff<</OP false>>>>/Font<</Courier 7 0 R>>>>"
                     "/SeparationInfo<</Pages 8 0 R/DeviceColorant/Cyan>>>>endobj"),
            std::string::npos);
  // The back-reference \1 requires /ModDate to equal the 14-digit /CreationDate. The title's
  // parentheses must be written as \( and \) inside the PDF string.
  EXPECT_TRUE(std::regex_search(raw, std::regex(R"RE(1 0 obj<</CreationDate\((D:[0-9]{14})\)/Producer\(Tessel3\))RE"
                                                R"RE(/Creator\(Tessel3\)/Author\([^)]*\)/Title\(TESSEL - job )RE"
                                                R"RE(\\\(1\\\)\)/ModDate\(\1\)>>endobj)RE")))
      << raw.substr(0, 400);
  // Object 6 is the function that the /INV graphics state uses as its transfer function; {1 exch
  // sub} maps each value v to 1 - v.
  const auto function = RunCommand("qpdf --show-object=6 --filtered-stream-data " + Quote(path));
  EXPECT_EQ(function.out, "{1 exch sub}\r\n");
  const auto font = RunCommand("qpdf --show-object=7 " + Quote(path));
  EXPECT_NE(font.out.find("/BaseFont /Courier /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 213 "
                          "/Ocircumflex 245 /ocircumflex ] >>"),
            std::string::npos)
      << font.out;
}

// Object trace for the six pages: each page takes four objects (4 to 7, 8 to 11, ...). Only plate
// pages add a separation array, and the first plate also adds the labels, so page 2 is followed by
// 12 and 13 and page 6 by 30.
TEST_F(SheetPdf, CompositePagesBetweenPlatesGetTheirOwnLabels) {
  REQUIRE_TOOL("python3", "python3");
  // Composite first, plate, composite after it, composite again, a plate of
  // sheet 0, and a composite page in the same sheet leaves the group open.
  const std::string path = Write("labels.pdf", {{100, 100, 0, nullptr, ""},
                                                {100, 100, 1, "Cyan", ""},
                                                {100, 100, 1, nullptr, ""},
                                                {100, 100, 1, nullptr, ""},
                                                {100, 100, 1, "Black", ""},
                                                {100, 100, 0, "Black", ""}});
  const std::string summary = Summary(path);
  // A composite page right after a plate opens its own decimal range numbered by its position
  // (page 3 gets /St 3), and page 4 shares it. A plate page's start is its sheet number, so the
  // sheet 0 plate gets /St 0.
  EXPECT_NE(summary.find("labels 13 [0 <</S /D>> 1 <</P Cyan:  /S /D /St 1>> 2 <</S /D /St 3>> "
                         "4 <</P Black:  /S /D /St 1>> 5 <</P Black:  /S /D /St 0>>]"),
            std::string::npos)
      << summary;
  // Pages 2 and 5 (objects 8 and 22) share one array; page 6 starts another.
  EXPECT_NE(summary.find("sep 12 [8 22] /Cyan"), std::string::npos) << summary;
  EXPECT_NE(summary.find("sep 12 [8 22] /Black"), std::string::npos) << summary;
  EXPECT_NE(summary.find("sep 30 [26] /Black"), std::string::npos) << summary;
  EXPECT_EQ(RunCommand("qpdf --check " + Quote(path)).status, 0);
  // Without a plate page there are no labels at all.
  const std::string plain = Summary(Write("plain.pdf", {{100, 100, 0, nullptr, ""}, {100, 100, 3, nullptr, ""}}));
  EXPECT_EQ(plain.find("labels"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("sep"), std::string::npos) << plain;
}

}  // namespace

namespace {

// An uncompressed 8-bit grey TIFF as Ghostscript's tiffsep writes it.
struct Grey {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  // Pixels are row-major with the top row first, so PDF y = 50 on a 200-point page is row 150.
  int At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Reads only little-endian ("II") files and the first IFD, whose offset is in bytes 4 to 7. Each
// IFD entry is 12 bytes after a 2-byte count. A file that is not "II", is compressed or has no
// width yields an empty Grey, which the callers' width assertions then reject.
Grey ReadTiff(const std::string& path) {
  Grey image;
  const std::string data = pdfio_test::ReadAll(path);
  if (data.size() < 8 || data.compare(0, 2, "II") != 0) return image;
  // Little-endian 16-bit read; u32 joins two of them, low half first.
  auto u16 = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1]) << 8); };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  std::size_t ifd = u32(4);
  const unsigned count = u16(ifd);
  unsigned offsetsType = 0, offsetsCount = 0, offsetsAt = 0, compression = 1;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    const unsigned tag = u16(e), type = u16(e + 2), n = u32(e + 4);
    // A type 3 entry keeps its 16-bit value in the first two bytes of the value field; other types
    // are read as 32 bits.
    const unsigned value = type == 3 ? u16(e + 8) : u32(e + 8);
    if (tag == 256) image.width = static_cast<int>(value);
    if (tag == 257) image.height = static_cast<int>(value);
    if (tag == 259) compression = value;
    // With a single strip, the offset sits in the entry itself, so offsetsAt points at the value
    // field; otherwise the value is the file offset of the offset array.
    if (tag == 273) offsetsType = type, offsetsCount = n, offsetsAt = n == 1 ? e + 8 : value;
  }
  if (compression != 1 || image.width <= 0) return Grey();
  for (unsigned i = 0; i < offsetsCount; ++i) {
    const std::size_t at = offsetsType == 3 ? u16(offsetsAt + 2 * i) : u32(offsetsAt + 4 * i);
    image.pixels.insert(image.pixels.end(), data.begin() + static_cast<long>(at), data.end());
    break;  // strips follow one another
  }
  // Cuts the copied bytes to width * height, dropping anything after the pixel data, or pads with
  // zeros if the file is short.
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  return image;
}

TEST_F(SheetPdf, SpotAndRegistrationLinesOnTheirPlates) {
  REQUIRE_TOOL("gs", "ghostscript");
  const std::string path = Path("spots.pdf");
  Document* document = CreateOutputPdf(path.c_str());
  ASSERT_NE(document, nullptr);
  {
    CSheetPageWriter writer;
    writer.BeginPage(document, 100, 200, 0, nullptr);
    // CMYK of the spot colour at full tint; the colour space blends linearly from 0 0 0 0 at tint
    // 0 to these values at tint 1.
    const double spot[4] = {0, 0.5, 1, 0};
    writer.SetSeparationColor("Spot Orange", spot);
    writer.Content().WriteString("10 w 0 150 m 100 150 l S\n");
    // Registration colour is a Separation on /All with all four process values at 1, so the line
    // below must appear on every plate, spot plate included.
    writer.SetRegistrationColor();
    writer.SetOverprint(true);
    writer.Content().WriteString("10 w 0 50 m 100 50 l S\n");
    writer.SetOverprint(false);
    writer.EndPage();
  }
  ASSERT_TRUE(SaveOutputPdf(document));
  EXPECT_EQ(RunCommand("qpdf --check " + Quote(path)).status, 0);
  // The colorant with a blank stays one name.
  EXPECT_NE(pdfio_test::ReadAll(path).find("/Separation/Spot#20Orange/DeviceCMYK"), std::string::npos);
  const std::string summary = Summary(path);
  EXPECT_NE(summary.find("cs /cs1=[/Separation /Spot Orange /DeviceCMYK <</C0 [0 0 0 0] /C1 [0 0.5 1 0] "
                         "/Domain [0 1] /FunctionType 2 /N 1>>] /cs2=[/Separation /All /DeviceCMYK <</C0 [0 0 0 0] "
                         "/C1 [1 1 1 1] /Domain [0 1] /FunctionType 2 /N 1>>]"),
            std::string::npos)
      << summary;

  const std::string base = Path("sep.tif");
  // tiffsep writes one uncompressed file per colorant, named sep(<colorant>).tif next to the base
  // name. At 72 dpi one pixel is one point, so the images are 100 by 200.
  const auto gs = RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffsep -sCompression=none -r72 -sOutputFile=" +
                             Quote(base) + " " + Quote(path));
  ASSERT_EQ(gs.status, 0) << gs.out;
  int plates = 0;
  for (const char* plate : {"Cyan", "Magenta", "Yellow", "Black", "Spot Orange"}) {
    const std::string file = Path((std::string("sep(") + plate + ").tif").c_str());
    const Grey image = ReadTiff(file);
    ASSERT_EQ(image.width, 100) << file;
    ASSERT_EQ(image.height, 200) << file;
    ++plates;
    // Row 100 lies between the two 10-point lines (rows 45 to 55 and 145 to 155), so it shows bare
    // paper.
    const int paper = image.At(50, 100);
    // Rows from the top: the registration line at y 50 is row 150, the
    // spot line at y 150 row 50.
    EXPECT_NE(image.At(50, 150), paper) << plate << ": registration missing";
    // Only the spot plate differs from paper on the spot line's row; the process plates must stay
    // blank there.
    EXPECT_EQ(image.At(50, 50) != paper, std::string(plate) == "Spot Orange") << plate;
  }
  // Confirms all five plates, including the spot plate, were read and checked.
  EXPECT_EQ(plates, 5);
}

TEST_F(SheetPdf, CourierTextRenders) {
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  // At 40 points Courier advances 24 points a glyph (0.6 em), so "MMM" spans x 10 to 82.
  const std::string path = Write("text.pdf", {{200, 100, 0, nullptr, "BT /Courier 40 Tf 10 30 Td (MMM) Tj ET"}});
  const pdfio_test::Render render = pdfio_test::RenderPage(path);
  ASSERT_EQ(render.width, 200);
  int dark = 0, outside = 0;
  for (int y = 0; y < render.height; ++y)
    for (int x = 0; x < render.width; ++x) {
      // A pixel counts as ink when its first channel is below 128.
      const bool ink = render.At(x, y)[0] < 128;
      dark += ink;
      // Capitals on the baseline at y 30 (row 70), about 24 points high,
      // from x 10 over three 24-point advances.
      outside += ink && (y < 40 || y > 72 || x < 8 || x > 84);
    }
  // More than 150 dark pixels shows that glyphs were drawn, not only that nothing strayed outside
  // the box.
  EXPECT_GT(dark, 150);
  EXPECT_EQ(outside, 0);
}

TEST(EscapePdfString, TableAndGhostscriptRoundTrip) {
  char out[64];
  // Parentheses become three-digit octal escapes, not backslash-parenthesis.
  EXPECT_STREQ(EscapePdfString("a(b)", out), "a\\050b\\051");
  // A backslash is doubled, while CR, LF and tab pass through unescaped.
  EXPECT_STREQ(EscapePdfString("x\\y\r\n\t", out), "x\\\\y\r\n\t");
  // Control characters become three-digit octal, except backspace and form feed, which use \b and
  // \f.
  EXPECT_STREQ(EscapePdfString("\x01\x07\x08\x0b\x0c\x0e\x1f", out), "\\001\\007\\b\\013\\f\\016\\037");
  EXPECT_STREQ(EscapePdfString("\x7f\xff", out), "\\177\\377");
  EXPECT_STREQ(EscapePdfString("", out), "");

  REQUIRE_TOOL("gs", "ghostscript");
  std::string source;
  // Starts at 1 because the input is a NUL-terminated C string.
  for (int c = 1; c < 256; ++c) source += static_cast<char>(c);
  // Worst case is four output bytes per input byte (a backslash and three octal digits), plus the
  // terminating NUL.
  std::vector<char> escaped(source.size() * 4 + 1);
  EscapePdfString(source.c_str(), escaped.data());
  char name[] = "/tmp/escape-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ofstream ps(name, std::ios::binary);
    // The escaped text goes into a PostScript string literal; print writes the decoded bytes, so a
    // lossless escape reproduces every byte from 1 to 255.
    ps << "(" << escaped.data() << ") print\n";
  }
  const auto printed = RunCommand(std::string("gs -q -dSAFER -dNODISPLAY -dBATCH -dNOPAUSE ") + name);
  std::remove(name);
  // A bare carriage return inside a string reads back as a line feed.
  std::string expected = source;
  std::replace(expected.begin(), expected.end(), '\r', '\n');
  EXPECT_EQ(printed.out, expected);
}

TEST_F(SheetPdf, BadPathCancelAndErrorsLeaveNoFile) {
  // A directory that does not exist makes creation fail with no document.
  EXPECT_EQ(CreateOutputPdf(Path("missing/folder/x.pdf").c_str()), nullptr);

  // Cancelled at the start and in the middle: no file.
  for (int cancelAt : {0, 1}) {
    const std::string path = Path("cancel.pdf");
    Document* document = CreateOutputPdf(path.c_str());
    ASSERT_NE(document, nullptr);
    CSheetPageWriter writer;
    writer.BeginPage(document, 100, 100, 0, "Cyan");
    writer.EndPage();
    int calls = 0;
    // The callback cancels when it returns 0. With cancelAt 0 the first call returns 0; with
    // cancelAt 1 the first call returns 1 and the second returns 0. Either way the save fails and
    // the pointer is nulled.
    EXPECT_FALSE(SaveOutputPdf(document, [&](int, int) { return calls++ < cancelAt ? 1 : 0; }));
    EXPECT_EQ(document, nullptr);
    EXPECT_FALSE(fs::exists(path)) << cancelAt;
  }
  // No partial or temporary file is left behind by either cancellation.
  EXPECT_TRUE(fs::is_empty(dir_));

  // A value the writer cannot write: the error reaches the caller, the
  // document is gone and no file is left.
  const std::string path = Path("error.pdf");
  Document* document = CreateOutputPdf(path.c_str());
  ASSERT_NE(document, nullptr);
  CSheetPageWriter writer;
  writer.BeginPage(document, 100, 100, 0, nullptr);
  // A mark object in the resources is a value the writer cannot serialise, so the save throws
  // PDFIO_ERROR_CODE while still nulling the pointer and removing the file.
  writer.Resources().SetKey(InternName("Bad"), Object::Mark());
  writer.EndPage();
  EXPECT_THROW(SaveOutputPdf(document), PDFIO_ERROR_CODE);
  EXPECT_EQ(document, nullptr);
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(SheetPdf, NonAsciiTitleIsUtf16) {
  REQUIRE_TOOL("pdfinfo", "poppler-utils");
  // ASCII passes unchanged; other text becomes UTF-16 starting with the FE FF marker. pdfinfo then
  // prints the title back as the UTF-8 file name.
  EXPECT_EQ(tessel::output::PdfTextString("abc"), "abc");
  EXPECT_EQ(tessel::output::PdfTextString("\xC3\xBC\xF0\x9F\x98\x80"),
            std::string("\xFE\xFF\x00\xFC\xD8\x3D\xDE\x00", 8));
  const std::string path = Write("M\xC3\xBCller.pdf", {{100, 100, 0, nullptr, ""}});
  const auto info = RunCommand("pdfinfo " + Quote(path));
  EXPECT_NE(info.out.find("Title:           TESSEL - M\xC3\xBCller\n"), std::string::npos) << info.out;
}

TEST_F(SheetPdf, ResourceNamesAndPlacingPages) {
  Document* document = CreateOutputPdf(Path("names.pdf").c_str());
  ASSERT_NE(document, nullptr);
  CSheetPageWriter writer;
  writer.BeginPage(document, 100, 100, 0, nullptr);
  // Names are a prefix plus a counter within the category, starting at 1.
  EXPECT_STREQ(writer.AddResourceName("ColorSpace", "cs").AtomValue()->Text(), "cs1");
  // A merged resource holding cs1 already: the next spot colour gets cs2.
  Object spaces = Object::NewDict(1);
  spaces.SetKey(InternName("cs1"), Object::Int(0));
  writer.Resources().SetKey(InternName("ColorSpace"), spaces);
  const double cmyk[4] = {1, 0, 0, 0};
  // Since cs1 is taken, the separation colour takes cs2, and the next request for the prefix gets
  // cs3.
  writer.SetSeparationColor("X", cmyk);
  EXPECT_STREQ(writer.AddResourceName("ColorSpace", "cs").AtomValue()->Text(), "cs3");
  // Counters are kept per category, so the first ExtGState name is ht1 even after three
  // colour-space names.
  EXPECT_STREQ(writer.AddResourceName("ExtGState", "ht").AtomValue()->Text(), "ht1");
  writer.SetOverprint(true);
  const std::string text(reinterpret_cast<const char*>(static_cast<MemoryStream&>(writer.Content()).Data()),
                         static_cast<std::size_t>(static_cast<MemoryStream&>(writer.Content()).Length()));
  // A separation colour selects both fill (cs) and stroke (CS); overprint uses the /OPon state.
  EXPECT_EQ(text, "/cs2 cs /cs2 CS /OPon gs ");
  const double box[4] = {0, 0, 10, 10};
  // Placing a null page object throws, and the page can still be ended afterwards.
  EXPECT_THROW(writer.PlacePage(Object(), tessel::CPagePlacement(), 0, 0, box, nullptr), PDFIO_ERROR_CODE);
  writer.EndPage();
  // Nothing is saved here; the document is discarded and then deleted.
  document->Discard();
  delete document;
}

// Mark lines select colours over and over: each colorant and value is one
// colour space, stored once for the writer's pages and named once a page.
TEST_F(SheetPdf, EqualSeparationColoursShareOneColourSpace) {
  Document* document = CreateOutputPdf(Path("shared.pdf").c_str());
  ASSERT_NE(document, nullptr);
  CSheetPageWriter writer;
  const double cyan[4] = {1, 0, 0, 0}, magenta[4] = {0, 1, 0, 0}, halfCyan[4] = {0.5, 0, 0, 0};
  // Reads the current page's /ColorSpace dictionary; the lookup leaves a null Object when the key
  // is absent.
  auto spaces = [&] {
    Object dict;
    writer.Resources().Lookup(dict, InternName("ColorSpace"));
    return dict;
  };
  auto reference = [&](const char* name) {
    Object value;
    spaces().Lookup(value, InternName(name));
    // -1 marks an entry that is not an indirect reference, so a missing or direct entry shows up
    // in the comparison.
    return value.Type() == PDFOBJ_REF ? value.RefNumber() : -1;
  };
  std::vector<int> firstPage;
  for (int page = 0; page < 2; ++page) {
    writer.BeginPage(document, 100, 100, page, nullptr);
    // Three rounds of the same two colours must reuse cs1 and cs2, not add names.
    for (int line = 0; line < 3; ++line) {
      writer.SetSeparationColor("Cyan", cyan);
      writer.SetSeparationColor("Magenta", magenta);
    }
    // The same colorant with another value and another colorant with the same value each count as
    // new colours, giving cs3 and cs4.
    writer.SetSeparationColor("Cyan", halfCyan);
    writer.SetSeparationColor("Other", cyan);
    const auto& stream = static_cast<MemoryStream&>(writer.Content());
    const std::string text(reinterpret_cast<const char*>(stream.Data()), static_cast<std::size_t>(stream.Length()));
    EXPECT_EQ(text, "/cs1 cs /cs1 CS /cs2 cs /cs2 CS /cs1 cs /cs1 CS /cs2 cs /cs2 CS /cs1 cs /cs1 CS /cs2 cs /cs2 CS "
                    "/cs3 cs /cs3 CS /cs4 cs /cs4 CS ");
    EXPECT_EQ(spaces().DictValue()->UsedSlots(), 4);
    std::vector<int> numbers = {reference("cs1"), reference("cs2"), reference("cs3"), reference("cs4")};
    // Four different object numbers: no two colours share an object.
    EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()).size(), 4u);
    if (page == 0) firstPage = numbers;
    else EXPECT_EQ(numbers, firstPage);  // the second page refers to the same objects
    writer.EndPage();
  }
  ASSERT_TRUE(SaveOutputPdf(document));
  // The tool check comes after the save, so the in-memory checks above still run when qpdf is
  // absent.
  REQUIRE_TOOL("qpdf", "qpdf");
  const auto check = RunCommand("qpdf --check " + Quote(Path("shared.pdf")));
  EXPECT_EQ(check.status, 0) << check.out;
}

TEST_F(SheetPdf, TranslatesContentsOfADocument) {
  // A page's /Contents array in a PDFIO document: a deflated stream, a raw
  // one, then an element that is no stream and ends the input.
  Document* document = Document::Create(Path("in.pdf").c_str());
  ASSERT_NE(document, nullptr);
  // The 300 blanks make the first stream long enough to exercise reading a deflated stream; the
  // last argument of AddStream is 1 only for this one.
  const std::string long_text = "q /F1 12 Tf " + std::string(300, ' ') + "Q";
  Object contents = Object::NewArray(0);
  contents.ArrayValue()->items = {pdfio_test::AddStream(document, "<<>>", long_text, 1),
                                  pdfio_test::AddStream(document, "<<>>", "/Im1 Do", 0), Object::Int(7),
                                  pdfio_test::AddStream(document, "<<>>", "never", 0)};
  tessel::output::RenameMap map;
  map.category[tessel::output::kFont] = Object::NewDict(1);
  // Renames font F1 to F1a; names with no entry in the map, such as /Im1, pass through.
  map.category[tessel::output::kFont].SetKey(InternName("F1"), Object::NameObject(InternName("F1a")));
  MemoryStream out;
  tessel::output::TranslatePageContents(&out, contents, &map);
  out.Flush();
  const std::string text(reinterpret_cast<const char*>(out.Data()), static_cast<std::size_t>(out.Length()));
  // Streams are joined with one space, giving "Q /Im1 Do".
  EXPECT_EQ(text, "q /F1a 12 Tf " + std::string(300, ' ') + "Q /Im1 Do");
  // A single stream supplies itself once.
  MemoryStream single;
  tessel::output::TranslatePageContents(&single, contents.ArrayValue()->items[1], &map);
  single.Flush();
  // A single stream is copied once with no separator: "/Im1 Do" is 7 bytes.
  EXPECT_EQ(single.Length(), 7);
  document->Discard();
  delete document;
}

}  // namespace

// Up to 14,400 points a side needs no unit; past it the smallest of 2, 5,
// 10 and 20 points that holds the sheet; past 100 m nothing does.
TEST(SheetPdfUnits, UserUnitOfLargeSheets) {
  using tessel::output::SheetUserUnit;
  // About 2834.65 points per metre.
  const double metre = 1000 / 25.4 * 72;
  EXPECT_EQ(SheetUserUnit(14400, 14400), 1);
  EXPECT_EQ(SheetUserUnit(100, 14400.01), 2);
  // 6 m is about 17008 points; at a unit of 2 it is about 8504, within 14400.
  EXPECT_EQ(SheetUserUnit(6 * metre, 340), 2);
  // 72000.01 / 5 is just over 14400, so 5 fails and 10 is the first that holds.
  EXPECT_EQ(SheetUserUnit(72000.01, 10), 10);
  // 100 m is about 283465 points; at 20 it is about 14173, within 14400.
  EXPECT_EQ(SheetUserUnit(100 * metre, 10), 20);
  // Anything past 100 m throws, as do infinity and NaN.
  for (double side : {100.001 * metre, 20000 * metre, std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN()})
    EXPECT_THROW(SheetUserUnit(side, 10), PDFIO_ERROR_CODE) << side;
}
