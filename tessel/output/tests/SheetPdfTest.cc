#include "tessel/output/SheetPdf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <regex>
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
  void SetUp() override {
    char pattern[] = "/tmp/sheetpdf-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    ClearStack();
    if (!std::getenv("KEEP_SHEETPDF")) fs::remove_all(dir_);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // Writes pages given as (width, height, sheet, plate or null, content).
  struct Page {
    double width, height;
    int sheet;
    const char* plate;
    std::string content;
  };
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
  const std::string script = std::string(std::getenv("TESSEL_SOURCE_DIR") ? std::getenv("TESSEL_SOURCE_DIR") : "../..") +
                             "/tessel/output/tests/sheet_summary.py";
  return RunCommand("python3 " + Quote(script) + " " + Quote(path)).out;
}

TEST_F(SheetPdf, DocumentStructureInfoAndPages) {
  REQUIRE_TOOL("qpdf", "qpdf");
  REQUIRE_TOOL("pdfinfo", "poppler-utils");
  REQUIRE_TOOL("python3", "python3");
  const std::string path = Write("job (1).pdf", {{595.2755905511812, 841.8897637795275, 1, "Cyan", "q Q"},
                                                 {200, 100, 1, "Magenta", ""},
                                                 {300.5, 400.25, 2, "Cyan", ""}});
  const auto check = RunCommand("qpdf --check " + Quote(path));
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;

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
  raw.erase(std::remove_if(raw.begin(), raw.end(), [](char c) { return c == '\n' || c == '\r'; }), raw.end());
  EXPECT_NE(raw.find("4 0 obj<</Type/Page/Parent 2 0 R/Contents 5 0 R/MediaBox[0 0 595.27559055 841.88976378]"
                     "/Resources<</ProcSet[/PDF/Text/ImageB/ImageC/ImageI]/ExtGState<</INV<</TR 6 0 R>>"
                     "/OPon<</OP true>>/OPoff<</OP false>>>>/Font<</Courier 7 0 R>>>>"
                     "/SeparationInfo<</Pages 8 0 R/DeviceColorant/Cyan>>>>endobj"),
            std::string::npos);
  EXPECT_TRUE(std::regex_search(raw, std::regex(R"RE(1 0 obj<</CreationDate\((D:[0-9]{14})\)/Producer\(Tessel3\))RE"
                                                R"RE(/Creator\(Tessel3\)/Author\([^)]*\)/Title\(TESSEL - job )RE"
                                                R"RE(\\\(1\\\)\)/ModDate\(\1\)>>endobj)RE")))
      << raw.substr(0, 400);
  const auto function = RunCommand("qpdf --show-object=6 --filtered-stream-data " + Quote(path));
  EXPECT_EQ(function.out, "{1 exch sub}\r\n");
  const auto font = RunCommand("qpdf --show-object=7 " + Quote(path));
  EXPECT_NE(font.out.find("/BaseFont /Courier /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 213 "
                          "/Ocircumflex 245 /ocircumflex ] >>"),
            std::string::npos)
      << font.out;
}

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
