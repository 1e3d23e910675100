// The layout document file: a document with every element kind written,
// read and written again to the same bytes; the reader's rules and faults
// as one table of small documents; truncated files; and opening, saving
// and closing documents with their messages through the recording sink.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tessel/model/CropMarkElement.h"
#include "tessel/model/FoldMarkElement.h"
#include "tessel/model/ImageMarkElement.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/LayoutOperations.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/RegMarkElement.h"
#include "tessel/model/TextMarkElement.h"
#include "tessel/model/UniqueIds.h"
#include "tessel/model/WorkFile.h"
#include "tessel/model/WorkFileMessage.h"
#include "tessel/model/WorkFileOperations.h"
#include "tessel/model/tests/DocumentRoundTrip.h"
#include "tessel/model/tests/OperationFixtures.h"
#include "tessel/model/tests/PageElementFixtures.h"
#include "tessel/model/tests/RecordingUiSink.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using test::PageFixtures;
using test::RecordingUiSink;

// A document's folder: "A.pdf" (a tiny page, no screens), "b.pdf" (an A4
// page with one screen) and "logo.pdf" (four separated pages) beside it.
struct DocumentFolder {
  // The folder member is set by its default initializer before this body runs, so the three copies
  // land in a fresh folder.
  DocumentFolder() {
    const PageFixtures files;
    fs::copy_file(files.tinyRgb, folder / "A.pdf");
    fs::copy_file(files.plain, folder / "b.pdf");
    fs::copy_file(files.plates, folder / "logo.pdf");
  }
  std::string Path(const std::string& name) const { return (folder / name).string(); }
  // Every read and open below uses this path, so the tests expect the set's fileName to be its
  // leaf, "doc.tsl".
  std::string Document() const { return Path("doc.tsl"); }

  fs::path folder = test::NewFixtureFolder();
};

std::string ReadFile(const fs::path& path) {
  // Binary mode keeps the CR LF line ends the writer produces, so byte comparisons hold.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes one element as it stands in a layout's element list, four spaces in. Tests use it to
// compare elements by their records and to splice records into documents.
std::string Record(const CLayoutElement& e) {
  std::string out;
  e.Write(out, 4);
  return out;
}

// The 1-based line on which `needle` first stands in `text` (CR LF lines).
int LineOf(const std::string& text, const std::string& needle) {
  const std::size_t at = text.find(needle);
  if (at == std::string::npos) return -1;
  int line = 1;
  for (std::size_t i = text.find("\r\n"); i != std::string::npos && i < at; i = text.find("\r\n", i + 2)) ++line;
  return line;
}

int ReadText(CPageLayoutSet& set, const std::string& text, const std::string& path) {
  // The path only names the document. Read returns 0 when the text reads and otherwise the line of
  // the fault, which the tests compare with errorLine.
  CKeywordReader reader;
  reader.OpenBuffer(text);
  return set.Read(reader, path);
}

// Every element kind on two layouts and the pasteboard, every header
// entry with values that differ from the defaults, texts that need the
// escaped form, and the screens in the given mode.
void BuildEveryKind(CPageLayoutSet& set, const DocumentFolder& d, int screenMode) {
  // The quotes, CR LF and parentheses force the escaped form, which is checked in the written file
  // below.
  set.description = "Job \"A\"\r\nfor (the) press";
  set.changedImposition = 2;
  set.SetOrigin(12.25, -3.5);
  set.gutter = 7.5;
  set.defaultRotation = 1;
  set.defaultXMirroring = 1;
  set.defaultYMirroring = 0;
  set.defaultInverting = 1;
  set.defaultTransparency = 1;
  set.defaultSizeType = 3;
  set.defaultSizeCorrection = 1.5;
  set.defaultScalingX = 0.5;
  set.defaultScalingY = 2;
  set.SetGuidelines({10, 20.125}, {5});
  set.aliases = {"Cyan", "Blue \"C\"", "PANTONE 185 C", "Red"};
  // Both work files go in before any page element, since page elements refer to a work file's id.
  const DocWorkFileRef a = set.AddWorkFile(d.Path("A.pdf"), NextUniqueId(), 0);
  const DocWorkFileRef b = set.AddWorkFile(d.Path("b.pdf"), NextUniqueId(), 0);
  ASSERT_TRUE(a && b);

  // InsertLayout takes the index and the size. The two layouts differ in size and in names that do
  // and don't need escaping.
  CPageLayout* front = set.InsertLayout(0, 500, 350, nullptr);
  front->name = "Front";
  CPageLayout* back = set.InsertLayout(1, 420.5, 297, nullptr);
  back->name = "Back \"2\" (verso)";
  auto id = [] { return static_cast<int>(NextUniqueId()); };
  PageElementValues v;
  v.x = 10;
  v.y = 20;
  v.transform.Set(1, 1, 0, 1.5, 1.25, 1);
  v.sizeType = 3;
  v.sizeCorrection = 0.5;
  v.group = 2;
  v.locked = 1;
  v.transparent = 1;
  front->InsertElement(ElementRef(new CPageElement(&set, b->id, 0, id(), v)), false, -1);
  PageElementValues cropped;
  cropped.x = 250;
  cropped.y = 30;
  cropped.sizeType = 4;
  cropped.crop = {0.5, 0.25, 3, 2};
  front->InsertElement(ElementRef(new CPageElement(&set, a->id, 0, id(), cropped)), false, -1);
  front->InsertElement(ElementRef(new CCropMarkElement(&set, id(), {.x = 30, .y = 40, .length = 5, .lineWidth = 0.25,
      .direction = LineDirection::kVertical, .trimEdge = TrimEdge::kBottom, .group = 3, .locked = true,
      .names = {"Cyan", "Black"}})),
                       false, -1);
  front->InsertElement(ElementRef(new CFoldMarkElement(&set, id(), 60, 5, 7.5, 0.1, 0, 0, 0, {})), false, -1);
  front->InsertElement(ElementRef(new CRegMarkElement(&set, id(), 80, 5, 10, 0.1, 4, 0, 0, {"Magenta"})), false, -1);
  front->InsertElement(
      ElementRef(new CTextMarkElement(&set, id(), 100, 5, 5, "$job (sheet) \"$sheet\"", 8, 1, 2, 4, 0, {})), false, -1);
  front->InsertElement(
      ElementRef(new CImageMarkElement(&set, d.Path("logo.pdf"), NextUniqueId(), 1, 2, 300, 200, 3, 0, 0, 1)), false,
      -1);
  back->InsertElement(ElementRef(new CTextMarkElement(&set, id(), 20, 20, 0, "back", 12, 0, 0, 0, 0, {"Yellow"})),
                      false, -1);
  // Layout 0 must be current before AddElementToCurrent. A mark at x -40 lies outside that layout,
  // so it lands on the pasteboard, as the assertion below checks.
  set.SetCurrentLayout(0, nullptr, 1);
  // Outside the current layout: it goes to the pasteboard.
  set.AddElementToCurrent(
      ElementRef(new CCropMarkElement(&set, id(), {.x = -40, .y = 10, .length = 5, .lineWidth = 0.1})));
  ASSERT_EQ(set.Pasteboard().GetCount(), 1u);

  // Mode 1 writes the collected screens plus one named spot screen with replacement values. Mode 0
  // needs b.pdf to report a screen of its own and passes the pair 120, 15 to SetScreenMode.
  if (screenMode == 1) {
    ScreenList screens;
    set.CollectScreens(screens, false);
    CScreen spot;
    spot.Set("Spot \"1\"", 133, 22.5);
    spot.replacementFrequency = 150;
    spot.replacementAngle = 45;
    screens.push_back(spot);
    set.SetScreenMode(1, screens, {});
  } else {
    ASSERT_FALSE(b->screens.empty());
    set.SetScreenMode(0, {}, {120, 15});
  }
}

// What a read must give back besides the bytes the writer makes of it.
std::vector<std::string> Contents(const CPageLayoutSet& set) {
  // Ids are fresh after every read, so snapshot rows starting "  element" or "file" are dropped.
  // The same content is added back as element records and work-file paths, which survive a read.
  std::vector<std::string> rows = test::Snapshot(set).rows;
  // Ids are fresh after a read: the snapshot's element ids and file ids
  // are left out by comparing records and paths instead.
  rows.erase(
      std::remove_if(rows.begin(), rows.end(),
                     [](const std::string& r) { return r.rfind("  element", 0) == 0 || r.rfind("file", 0) == 0; }),
      rows.end());
  // Header values are added as rows so the comparison covers them. The defaults are joined as
  // digits so any single change shows.
  rows.push_back("description " + set.description + " type " + std::to_string(set.layoutType) + " changed " +
                 std::to_string(set.changedImposition));
  rows.push_back("defaults " + std::to_string(set.defaultRotation) + std::to_string(set.defaultXMirroring) +
                 std::to_string(set.defaultYMirroring) + std::to_string(set.defaultInverting) +
                 std::to_string(set.defaultTransparency) + std::to_string(set.defaultSizeType) + " " +
                 test::Num(set.defaultSizeCorrection) + " " + test::Num(set.defaultScalingX) + " " +
                 test::Num(set.defaultScalingY));
  for (const std::string& a : set.aliases) rows.push_back("alias " + a);
  for (const DocWorkFileRef& f : set.WorkFiles())
    rows.push_back("file " + f->workFile->path + " " + std::to_string(f->separated) + test::ScreensRow(f->screens));
  for (int i = 0; i < set.GetLayoutCount(); ++i) {
    rows.push_back("layout " + set.GetLayout(i)->name);
    for (const ElementRef& e : set.GetLayout(i)->OwnElements()) rows.push_back(Record(*e));
  }
  return rows;
}

class DocumentFileTest : public testing::Test {
 protected:
  DocumentFolder d;
};

TEST_F(DocumentFileTest, WriteReadWriteGivesTheSameBytesAndTheSameModel) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE("screen mode " + std::to_string(mode));
    CPageLayoutSet set;
    BuildEveryKind(set, d, mode);
    std::string first;
    int leftOut = -1;
    // The second argument receives how many elements the write left out. It starts at -1 so a
    // write that never sets it fails the check.
    set.Write(first, &leftOut);
    EXPECT_EQ(leftOut, 0);

    CPageLayoutSet read;
    // 0 means the text read; on failure the document text is printed.
    ASSERT_EQ(ReadText(read, first, d.Document()), 0) << first;
    EXPECT_EQ(read.errorLine, 0);
    EXPECT_EQ(read.fileName, "doc.tsl");
    std::string second;
    read.Write(second);
    // Writing what was read must reproduce the first write byte for byte.
    EXPECT_EQ(second, first);

    // The pasteboard element was written at the end of the current
    // layout's list and comes back as its last own element.
    ASSERT_EQ(read.GetLayoutCount(), 2);
    const CElementRefList& own = read.GetLayout(0)->OwnElements();
    // One more than the original, because the pasteboard element joins layout 0's own list when
    // read.
    ASSERT_EQ(own.GetCount(), set.GetLayout(0)->OwnElements().GetCount() + 1);
    EXPECT_EQ(Record(*own[own.GetCount() - 1]), Record(*set.Pasteboard()[0]));
    std::vector<std::string> expected = Contents(set);
    // The original's pasteboard row moved into layout 0's own list.
    std::vector<std::string> got = Contents(read);
    // The pasteboard record goes just before the second layout's row, after layout 0's element
    // rows, where the read puts it.
    auto layout1 = std::find(expected.begin(), expected.end(), "layout " + read.GetLayout(1)->name);
    expected.insert(layout1, Record(*set.Pasteboard()[0]));
    // After reading no layout is current.
    for (std::string& row : expected)
      if (row.size() > 8 && row.ends_with(" current")) row.resize(row.size() - 8);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(read.GetCurrentLayoutIndex(), -1) << "after reading no layout is current";
  }
}

TEST_F(DocumentFileTest, TheWrittenFileHasTheFormatsLinesAndEscapesOnlyWhatQuotesCannotCarry) {
  CPageLayoutSet set;
  BuildEveryKind(set, d, 1);
  std::string text;
  set.Write(text);
  // Work-file paths are written in canonical form, so the expected line is built from it.
  const std::string b = fs::weakly_canonical(d.Path("b.pdf")).string();
  // Each fragment starts with CR LF where it can, so it must match from the start of a line. Texts
  // without a double quote are written in quotes. Texts with one are written in parentheses, where
  // parentheses and CR LF become octal escapes and quotes stay as they are. Lengths carry three
  // decimals; screen values appear as given.
  for (const std::string& line : {
           std::string("LayoutDocument 3\r\nBeginHeader\r\n"),
           std::string("\r\n  LayoutDescription (Job \"A\"\\015\\012for \\050the\\051 press)\r\n"),
           std::string("\r\n  LayoutType 0\r\n  ChangedImposition 2\r\n  LayoutOrigo 12.250 -3.500\r\n"),
           std::string("\r\n  LayoutGutter 7.500\r\n  DefaultRotation 1\r\n"),
           std::string("\r\n  DefaultSizeCorrection 1.500\r\n  DefaultScaling 0.500 2.000\r\n"),
           std::string("\r\n  LayoutVGuideLines 2 10.000 20.125\r\n  LayoutHGuideLines 1 5.000\r\n"),
           std::string("\r\n  ColorNameAlias \"Cyan\" (Blue \"C\")\r\n  ColorNameAlias \"PANTONE 185 C\" \"Red\"\r\n"),
           std::string("\r\nEndHeader\r\nBeginWorkFileList\r\n"),
           "\r\n  WorkFile \"" + b + "\" 0 0\r\n",
           std::string("\r\nEndWorkFileList\r\nBeginWorkPageList\r\nEndWorkPageList\r\nBeginLayoutList\r\n"),
           std::string(
               "\r\n  Layout 1 500.000 350.000 \"Front\"\r\n  BeginLayoutElementList\r\n    BeginElement PAGE 1 0\r\n"),
           std::string("\r\n  Layout 1 420.500 297.000 (Back \"2\" \\050verso\\051)\r\n"),
           std::string("\r\n  EndLayoutElementList\r\nEndLayoutList\r\nBeginScreenList 1\r\n  Screen 1 "),
           std::string("\r\n  Screen 1 (Spot \"1\") 133 22.5 150 45\r\nEndScreenList\r\n"),
       })
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  // The last 15 bytes are "EndScreenList" and its CR LF, because a manual document has nothing
  // after the screen list.
  EXPECT_EQ(text.substr(text.size() - 15), "EndScreenList\r\n");
}

// The reader's rules, one small document per case.
struct Sections {
  // Together the fields form a minimal document that reads. Each field is one section, Text joins
  // them with CR LF, and tail follows the screens. Cases replace a field and keep the rest.
  std::string head = "LayoutDocument 3";
  std::string header = "BeginHeader\r\nEndHeader";
  std::string files = "BeginWorkFileList\r\nEndWorkFileList";
  std::string pages = "BeginWorkPageList\r\nEndWorkPageList";
  std::string layouts = "BeginLayoutList\r\nEndLayoutList";
  std::string screens = "BeginScreenList 0\r\nEndScreenList";
  std::string tail = "\r\n";
  std::string Text() const {
    return head + "\r\n" + header + "\r\n" + files + "\r\n" + pages + "\r\n" + layouts + "\r\n" + screens + tail;
  }
};

TEST_F(DocumentFileTest, ReaderRulesAndFaults) {
  // b.pdf's screen as the work file reports it, for screen entries.
  CPageLayoutSet probe;
  // Adding b.pdf to a separate set gives its screen as the work file reports it, so WorkfileScreen
  // entries can carry the exact form the reader expects.
  const DocWorkFileRef probeB = probe.AddWorkFile(d.Path("b.pdf"), 1, 0);
  ASSERT_TRUE(probeB && !probeB->screens.empty());
  CScreen bScreen = probeB->screens[0];
  // These replacement values must come back on b's screen after the read.
  bScreen.replacementFrequency = 120;
  bScreen.replacementAngle = 15;
  const std::string outsideMark =
      Record(CCropMarkElement(nullptr, 1, {.x = 500, .y = 500, .length = 5, .lineWidth = 0.1}));
  const std::string fifo = d.Path("pipe.pdf");
  // A named pipe exists but is not a regular file.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  test::RawWorkFile unstamped;
  unstamped.stamp = false;
  // A raw work file written without its stamp is a PDF the reader must refuse as a work file.
  const std::string plainPdf = test::WriteRawWorkFile(d.folder, "plain", unstamped);

  struct Case {
    std::string name;
    Sections s;
    std::string failsAt;  // the text of the faulty line; empty: reads
    std::function<void(const CPageLayoutSet&)> check = nullptr;
    // The reader's detail must start with this text. An empty detail matches any text, and then no
    // work-file fault may be set.
    std::string detail = "";
  };
  // with() starts from the default sections and applies one change, so each case states only what
  // differs.
  auto with = [](auto change) {
    Sections s;
    change(s);
    return s;
  };
  const std::vector<Case> cases = {
      {"lower-case keywords and version 3.0", with([](Sections& s) {
         // Keywords match regardless of case, and version 3.0 counts as 3.
         s.head = "layoutdocument 3.0";
         s.header = "beginheader\r\n  layoutgutter 2\r\nENDHEADER";
       }),
       "", [](const CPageLayoutSet& set) { EXPECT_EQ(set.gutter, 2); }},
      {"version 4", with([](Sections& s) { s.head = "LayoutDocument 4"; }), "LayoutDocument 4"},
      {"version 3.5", with([](Sections& s) { s.head = "LayoutDocument 3.5"; }), "LayoutDocument 3.5"},
      {"a string for the first keyword", with([](Sections& s) { s.head = "\"LayoutDocument\" 3"; }), "\"Layout"},
      {"repeated header entries overwrite, guides and aliases add up", with([](Sections& s) {
         // Repeated scalars overwrite, while guide counts and alias pairs add up. A guide count
         // may be followed by numbers on later lines, and a count of 0 reads none.
         s.header =
             "BeginHeader\r\n  LayoutGutter 7.5\r\n  LayoutVGuideLines 2 10 20\r\n  ColorNameAlias \"Cyan\" \"C\"\r\n"
             "  LayoutGutter 7.5\r\n  LayoutVGuideLines 2\r\n 10\r\n 20\r\n  LayoutHGuideLines 0\r\n"
             "  ColorNameAlias (a\\050) \"b\"\r\nEndHeader";
       }),
       "",
       [](const CPageLayoutSet& set) {
         EXPECT_EQ(set.gutter, 7.5);
         EXPECT_EQ(set.VerticalGuides(), (std::vector<double>{10, 20, 10, 20}));
         EXPECT_TRUE(set.HorizontalGuides().empty());
         EXPECT_EQ(set.aliases, (std::vector<std::string>{"Cyan", "C", "a(", "b"}));
       }},
      {"an unknown header keyword",
       with([](Sections& s) { s.header = "BeginHeader\r\n  LayoutGutter 1\r\n  LayoutColour 3\r\nEndHeader"; }),
       "LayoutColour"},
      {"a guide count beyond the numbers present",
       with([](Sections& s) { s.header = "BeginHeader\r\n  LayoutVGuideLines 1000000000 1 2\r\nEndHeader"; }),
       "EndHeader"},
      {"an integer out of range", with([](Sections& s) { s.header = "BeginHeader\r\n  LayoutType 1e12\r\nEndHeader"; }),
       "LayoutType"},
      {"a number without digits", with([](Sections& s) { s.header = "BeginHeader\r\n  LayoutGutter -x\r\nEndHeader"; }),
       "LayoutGutter"},
      {"an infinite origin", with([](Sections& s) { s.header = "BeginHeader\r\n  LayoutOrigo 1e999 0\r\nEndHeader"; }),
       "LayoutOrigo"},
      {"a Windows path relocated beside the document", with([](Sections& s) {
         // The missing Windows path is found by its leaf beside the document, and the canonical
         // path of that file is kept.
         s.files = "BeginWorkFileList\r\n  WorkFile \"C:\\jobs\\old\\A.pdf\" 0 0\r\nEndWorkFileList";
       }),
       "",
       [&](const CPageLayoutSet& set) {
         ASSERT_EQ(set.WorkFiles().size(), 1u);
         EXPECT_EQ(set.WorkFiles()[0]->workFile->path, CanonicalWorkFilePath(d.Path("A.pdf")));
       }},
      {"b.pdf and A.pdf: records index the sorted list, screen entries the entry order", with([&](Sections& s) {
         // b.pdf is listed first and A.pdf second. The page record's index 0 picks the first file
         // of the sorted list, A.pdf, while WorkfileScreen 0 picks the first entry, b.pdf. Each
         // file's index keeps its entry order.
         s.files = "BeginWorkFileList\r\n  WorkFile \"" + d.Path("b.pdf") +
                   "\" 0 1 0 1 0 0 1.5 1.5 0\r\n  WorkFile \"" + d.Path("A.pdf") + "\" 0 0\r\nEndWorkFileList";
         s.layouts =
             "BeginLayoutList\r\n  Layout 1 100 100 \"x\"\r\n  BeginLayoutElementList\r\n"
             "    BeginElement PAGE 0 0\r\n      POS 1 2\r\n    EndElement\r\n  EndLayoutElementList\r\n"
             "EndLayoutList";
         // Format(false) gives the screen in the form a WorkfileScreen entry carries after its
         // index.
         s.screens = "BeginScreenList 0\r\n  WorkfileScreen 0 " + bScreen.Format(false) + "\r\nEndScreenList";
       }),
       "",
       [&](const CPageLayoutSet& set) {
         ASSERT_EQ(set.WorkFiles().size(), 2u);
         const DocWorkFileRef& a = set.WorkFiles()[0];
         const DocWorkFileRef& b = set.WorkFiles()[1];
         EXPECT_EQ(fs::path(a->workFile->path).filename(), "A.pdf");
         EXPECT_EQ(b->index, 0);
         EXPECT_EQ(a->index, 1);
         const auto* page = dynamic_cast<const CPageElement*>(set.GetLayout(0)->OwnElements()[0]);
         ASSERT_TRUE(page);
         EXPECT_EQ(page->workFileId, a->id);
         EXPECT_EQ(b->screens[0].replacementFrequency, 120);
         EXPECT_EQ(b->screens[0].replacementAngle, 15);
         EXPECT_TRUE(set.GlobalScreens().empty());
       }},
      {"a transform of the wrong form", with([&](Sections& s) {
         // The same shape as b.pdf's entry above, but with 9 in place of its fourth number. The
         // reader rejects this at the WorkFile line.
         s.files = "BeginWorkFileList\r\n  WorkFile \"" + d.Path("A.pdf") + "\" 0 1 0 9 0 0 1 1 0\r\nEndWorkFileList";
       }),
       "  WorkFile"},
      {"a work file that does not exist",
       with([](Sections& s) { s.files = "BeginWorkFileList\r\n  WorkFile \"/nowhere/z.pdf\" 0 0\r\nEndWorkFileList"; }),
       "  WorkFile", nullptr, "The work file \"/nowhere/z.pdf\" cannot be opened: the file does not exist."},
      {"a work file that is a pipe",
       with([&](Sections& s) { s.files = "BeginWorkFileList\r\n  WorkFile \"" + fifo + "\" 0 0\r\nEndWorkFileList"; }),
       "  WorkFile", nullptr, "The work file \"" + fifo + "\" cannot be opened: it is not a file."},
      {"a PDF that is not a work file", with([&](Sections& s) {
         // For these three the detail is the work-file failure message, with the reason after the
         // path.
         s.files = "BeginWorkFileList\r\n  WorkFile \"" + plainPdf + "\" 0 0\r\nEndWorkFileList";
       }),
       "  WorkFile", nullptr,
       "The work file \"" + plainPdf +
           "\" cannot be opened: it is a PDF file, not a work file: convert it with q5 first."},
      {"keywords in the work-page list are skipped",
       with([](Sections& s) { s.pages = "BeginWorkPageList\r\n  Foo Bar\r\n  Baz\r\nEndWorkPageList"; }), ""},
      {"a number in the work-page list",
       with([](Sections& s) { s.pages = "BeginWorkPageList\r\n  Foo\r\n  Page 12\r\nEndWorkPageList"; }), "Page 12"},
      {"layout version 1.9 and an element outside its layout", with([&](Sections& s) {
         // Layout version 1.9 reads. An element outside its layout stays in that layout's own
         // list, and the pasteboard stays empty.
         s.layouts = "BeginLayoutList\r\n  Layout 1.9 100 100 \"x\"\r\n  BeginLayoutElementList\r\n" + outsideMark +
                     "  EndLayoutElementList\r\nEndLayoutList";
       }),
       "",
       [](const CPageLayoutSet& set) {
         ASSERT_EQ(set.GetLayoutCount(), 1);
         EXPECT_EQ(set.GetLayout(0)->OwnElements().GetCount(), 1u);
         EXPECT_TRUE(set.Pasteboard().IsEmpty());
       }},
      {"layout version 2", with([](Sections& s) {
         // Version 2 fails at the Layout line, as a negative width does in the next case.
         s.layouts =
             "BeginLayoutList\r\n  Layout 2 100 100 \"x\"\r\n  BeginLayoutElementList\r\n"
             "  EndLayoutElementList\r\nEndLayoutList";
       }),
       "Layout 2"},
      {"a negative layout size", with([](Sections& s) {
         s.layouts =
             "BeginLayoutList\r\n  Layout 1 -100 100 \"x\"\r\n  BeginLayoutElementList\r\n"
             "  EndLayoutElementList\r\nEndLayoutList";
       }),
       "Layout 1"},
      {"a damaged element record", with([](Sections& s) {
         // With no work files, index 5 cannot refer to one, so the record fails at its
         // BeginElement line.
         s.layouts =
             "BeginLayoutList\r\n  Layout 1 100 100 \"x\"\r\n  BeginLayoutElementList\r\n"
             "    BeginElement PAGE 5 0\r\n    EndElement\r\n  EndLayoutElementList\r\nEndLayoutList";
       }),
       "PAGE 5"},
      // Written while the file had more pages: the file is to blame, not
      // the document. A negative page no file ever had is the document's.
      {"a page the work file no longer holds", with([&](Sections& s) {
         s.files = "BeginWorkFileList\r\n  WorkFile \"" + d.Path("A.pdf") + "\" 0 0\r\nEndWorkFileList";
         // Page numbers in records are 0-based. A.pdf holds one page, so "PAGE 0 1" names page 2
         // and the fault is charged to the work file with page 2 and count 1. The "PAGE 0 0"
         // record before it reads.
         s.layouts =
             "BeginLayoutList\r\n  Layout 1 100 100 \"x\"\r\n  BeginLayoutElementList\r\n"
             "    BeginElement PAGE 0 0\r\n    EndElement\r\n"
             "    BeginElement PAGE 0 1\r\n    EndElement\r\n  EndLayoutElementList\r\nEndLayoutList";
       }),
       "PAGE 0 1", nullptr, "page 2 gone from \"" + CanonicalWorkFilePath(d.Path("A.pdf")) + "\", which holds 1"},
      {"a negative page", with([&](Sections& s) {
         s.files = "BeginWorkFileList\r\n  WorkFile \"" + d.Path("A.pdf") + "\" 0 0\r\nEndWorkFileList";
         // A negative page is the document's fault: the detail is empty, so no work-file fault may
         // be set.
         s.layouts =
             "BeginLayoutList\r\n  Layout 1 100 100 \"x\"\r\n  BeginLayoutElementList\r\n"
             "    BeginElement PAGE 0 -1\r\n    EndElement\r\n  EndLayoutElementList\r\nEndLayoutList";
       }),
       "PAGE 0 -1"},
      {"screen mode 1 with a WorkfileScreen entry", with([](Sections& s) {
         // Screen mode 1 takes Screen entries only, so a WorkfileScreen entry fails at its line.
         // Mode 2 fails at BeginScreenList. A Screen line lacking its replacement values fails at
         // its line.
         s.screens =
             "BeginScreenList 1\r\n  Screen 1 \"Cyan\" 150 15 0 0\r\n  WorkfileScreen 0 1 \"x\" 150 45 0 0\r\n"
             "EndScreenList";
       }),
       "WorkfileScreen"},
      {"screen mode 2", with([](Sections& s) { s.screens = "BeginScreenList 2\r\nEndScreenList"; }), "BeginScreenList"},
      {"a screen without its replacement",
       with([](Sections& s) { s.screens = "BeginScreenList 1\r\n  Screen 1 \"Cyan\" 150 15\r\nEndScreenList"; }),
       "Screen 1"},
      {"a manual document followed by further text",
       with([](Sections& s) { s.tail = "\r\nthis is 1 \"not\" (read at all\r\n"; }), ""},
      {"a job document without an imposition engine",
       with([](Sections& s) { s.header = "BeginHeader\r\n  LayoutType 1\r\nEndHeader"; }), "EndScreenList", nullptr,
       "No imposition engine is installed to read the document's job section."},
      {"a line longer than the reader keeps", with([](Sections& s) {
         // 10000 characters exceed the longest line the reader keeps, and the fault is the line
         // that holds them.
         s.header = "BeginHeader\r\n  LayoutDescription \"" + std::string(10000, 'x') + "\"\r\nEndHeader";
       }),
       "LayoutDescription"},
      {"the end of the file before the sections are complete", with([](Sections& s) {
         // The text stops right after BeginScreenList with no line end, so the fault is that last
         // line.
         s.screens = "BeginScreenList 0";
         s.tail = "";
       }),
       "BeginScreenList"},
  };
  // What the reader says beyond the line: its detail, or the work file it
  // blames in place of the document.
  auto detailOf = [](const CPageLayoutSet& set) {
    // Without a work-file fault, the reader's own detail is used. A fault with page 0 means the
    // file could not be opened and gives the open-failure message. Otherwise it names the missing
    // 1-based page and the page count.
    if (!set.workFileFault) return set.errorDetail;
    const CPageLayoutSet::WorkFileFault& f = *set.workFileFault;
    if (f.page == 0) return WorkFileFailureMessage(f.path, f.openCode);
    return "page " + std::to_string(f.page) + " gone from \"" + f.path + "\", which holds " +
           std::to_string(f.pageCount);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.s.Text();
    CPageLayoutSet set;
    const int line = ReadText(set, text, d.Document());
    // The expected line is 0 for a case that reads, else the line of its failsAt text.
    EXPECT_EQ(line, c.failsAt.empty() ? 0 : LineOf(text, c.failsAt)) << text;
    EXPECT_EQ(set.errorLine, line);
    EXPECT_EQ(set.fileName, "doc.tsl");
    // rfind at 0 checks that the detail starts with the case's text.
    EXPECT_EQ(detailOf(set).rfind(c.detail, 0), 0u) << detailOf(set);
    if (c.detail.empty()) {
      EXPECT_FALSE(set.workFileFault) << detailOf(set);
    }
    // Checks describe a set that read, so they run only on success.
    if (line == 0 && c.check) c.check(set);
  }
}

// A position or size that is not a finite number, or lies further than
// 100 m from the origin, can only be damage: the page would never be seen
// or printed. Each fails at its own line; 100 m itself still reads.
TEST_F(DocumentFileTest, AbsurdOrNonFiniteLengthsFailAtTheirLine) {
  const std::string file = "BeginWorkFileList\r\n  WorkFile \"" + d.Path("A.pdf") + "\" 0 0\r\nEndWorkFileList";
  // Wraps the given records in one layout of the given size.
  auto layout = [](const std::string& size, const std::string& record) {
    return "BeginLayoutList\r\n  Layout 1 " + size + " \"x\"\r\n  BeginLayoutElementList\r\n" + record +
           "  EndLayoutElementList\r\nEndLayoutList";
  };
  // Adds a PAGE record of the one work file with one extra line, the line that must fail.
  auto page = [&](const std::string& line) {
    return layout("100 100", "    BeginElement PAGE 0 0\r\n      " + line + "\r\n    EndElement\r\n");
  };
  auto mark = [&](const std::string& position) {
    std::string record = Record(CCropMarkElement(nullptr, 1, {.x = 5, .y = 5, .length = 5, .lineWidth = 0.1}));
    // The mark is built at 5, 5 and its 15-character "POS 5.000 5.000" is swapped for the position
    // under test. The position therefore reaches the reader through the real record text.
    record.replace(record.find("POS 5.000 5.000"), 15, "POS " + position);
    return layout("100 100", record);
  };
  const struct {
    const char* name;
    std::string header, layouts;
    std::string failsAt;  // empty: reads
  } cases[] = {
      {"a page at 1e300", "", page("POS 1e300 0"), "POS 1e300"},
      {"a page at an infinity", "", page("POS 10 -1e999"), "POS 10"},
      {"a page at nan", "", page("POS nan 0"), "POS nan"},
      {"a page 1e9 mm larger", "", page("SIZE 1 1e9"), "SIZE 1"},
      {"a crop 1e9 mm wide", "", page("CROP 0 0 1e9 10"), "CROP"},
      {"a mark at -1e300", "", mark("-1e300 0"), "POS -1e300"},
      {"a layout of 1e9 mm", "", layout("1e9 100", ""), "Layout 1"},
      {"a layout of an infinite height", "", layout("100 1e999", ""), "Layout 1"},
      {"a gutter of 1e9 mm", "BeginHeader\r\n  LayoutGutter 1e9\r\nEndHeader", "", "LayoutGutter"},
      {"a guide at -1e9", "BeginHeader\r\n  LayoutHGuideLines 2 5 -1e9\r\nEndHeader", "", "LayoutHGuideLines"},
      {"an origin at 1e300", "BeginHeader\r\n  LayoutOrigo 0 1e300\r\nEndHeader", "", "LayoutOrigo"},
      {"100 m exactly", "BeginHeader\r\n  LayoutGutter 100000\r\nEndHeader",
       layout("100000 100000", "") + "", ""},
      {"a page 100 m off, either way", "", page("POS -100000 100000"), ""},
  };
  // An empty header or layouts field keeps the default section. The work-file list is always set
  // so PAGE records have a file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sections s;
    s.files = file;
    if (!c.header.empty()) s.header = c.header;
    if (!c.layouts.empty()) s.layouts = c.layouts;
    const std::string text = s.Text();
    CPageLayoutSet set;
    // 100000 mm reads both as a size and as a position either way, so only values beyond 100 m
    // fail.
    EXPECT_EQ(ReadText(set, text, d.Document()), c.failsAt.empty() ? 0 : LineOf(text, c.failsAt)) << text;
  }
}

// A cut file never reads: the error names the line of the cut or an
// earlier one, whether the cut falls at a line end or inside a token.
TEST_F(DocumentFileTest, EveryTruncationFailsAtOrBeforeTheCut) {
  CPageLayoutSet set;
  BuildEveryKind(set, d, 0);
  std::string text;
  set.Write(text);
  // Cuts stop before the last token, so every prefix lacks at least part of "EndScreenList".
  const std::size_t lastToken = text.rfind("EndScreenList");
  // Counts the lines a prefix spans. A prefix ending in a lone CR may be counted as having begun
  // one more line, so the bound allows it.
  auto linesIn = [](const std::string& prefix) {
    int lines = 1;
    for (std::size_t i = prefix.find("\r\n"); i != std::string::npos; i = prefix.find("\r\n", i + 2)) ++lines;
    return lines + (!prefix.empty() && prefix.back() == '\r' ? 1 : 0);
  };
  std::vector<std::size_t> cuts;
  // Each CR LF before the last token gives a cut at a line end: the prefix keeps the whole line
  // but not its break.
  for (std::size_t i = text.find("\r\n"); i != std::string::npos && i < lastToken; i = text.find("\r\n", i + 2))
    cuts.push_back(i);
  std::mt19937 random(33);
  // The fixed seed gives the same 60 cuts, mostly inside tokens, on every run.
  for (int k = 0; k < 60; ++k) cuts.push_back(std::uniform_int_distribution<std::size_t>(0, lastToken)(random));
  // lastToken + 3 leaves "End" of the last keyword, a cut inside a token.
  cuts.push_back(lastToken + 3);
  for (std::size_t cut : cuts) {
    const std::string prefix = text.substr(0, cut);
    CPageLayoutSet read;
    const int line = ReadText(read, prefix, d.Document());
    // Every cut fails, at a line no later than the last one the prefix holds.
    EXPECT_GT(line, 0) << "cut at " << cut;
    EXPECT_LE(line, linesIn(prefix)) << "cut at " << cut;
  }
  // Opened as files, every tenth cut shows its line and opens nothing.
  for (std::size_t k = 0; k < cuts.size(); k += 10) {
    const std::string prefix = text.substr(0, cuts[k]);
    // The temporary stream closes at the end of this statement, so the whole prefix is on disk
    // before the open.
    std::ofstream(d.Document(), std::ios::binary | std::ios::trunc) << prefix;
    RecordingUiSink sink;
    CDocumentTESSEL doc(sink);
    EXPECT_FALSE(doc.OnOpenDocument(d.Document())) << "cut at " << cuts[k];
    // A failed open shows exactly one syntax-error message and registers no document.
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].rfind("message Error: Syntax error in the file \"" + d.Document() + "\" at line ", 0), 0u)
        << sink.calls[0];
    EXPECT_TRUE(CDocumentTESSEL::GetOpenDocuments().empty());
  }
}

// 3000 vertical guides and 2000 colour names cannot fit on one line. The writer must break them
// into lines no longer than kMaxLine, and the read must give back the same guides and the same
// bytes.
TEST_F(DocumentFileTest, LongListsWrapAndATokenNoLineCanHoldFailsTheSave) {
  CPageLayoutSet set;
  std::vector<double> guides;
  for (int i = 0; i < 3000; ++i) guides.push_back(90000 + i + 0.125);
  set.SetGuidelines(guides, {1});
  set.InsertLayout(0, 100, 100, nullptr)
      ->InsertElement(ElementRef(new CCropMarkElement(&set, 1, {.x = 1, .y = 1, .length = 5, .lineWidth = 0.1,
          .names = std::vector<std::string>(2000, "Magenta")})),
                      false, -1);
  std::string text;
  set.Write(text);
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    ASSERT_LE(end - start, CKeywordReader::kMaxLine);
  CPageLayoutSet read;
  ASSERT_EQ(ReadText(read, text, d.Document()), 0);
  EXPECT_EQ(read.VerticalGuides(), guides);
  std::string again;
  read.Write(again);
  EXPECT_EQ(again, text);

  CPageLayoutSet tooLong;
  // A description this long cannot fit on any line, so the write throws length_error.
  tooLong.description = std::string(9990, 'd');
  std::string none = "kept";
  EXPECT_THROW(tooLong.Write(none), std::length_error);
  EXPECT_EQ(none, "kept") << "nothing is appended by a failed write";
}

// ---- Opening, saving, closing ----

class DocumentLifeTest : public DocumentFileTest {
 protected:
  // Collects each call the document makes on its UI as a string, in order.
  RecordingUiSink sink;
};

TEST_F(DocumentLifeTest, OpenEditSaveCloseReopenGivesTheSavedContent) {
  const std::string path = d.Document();
  {
    auto doc = std::make_unique<CDocumentTESSEL>(sink);
    ASSERT_TRUE(doc->OnNewDocument(CDocumentTESSEL::kManualJob));
    BuildEveryKind(doc->GetLayoutSet(), d, 1);
    CPageLayoutSet& set = doc->GetLayoutSet();
    // Execute runs the gutter change, from the current gutter to 9.5, as an undoable operation,
    // and that marks the document modified.
    ASSERT_TRUE(doc->Execute(std::make_unique<COpChangeGutter>(&set, 9.5, set.gutter, 0)));
    ASSERT_TRUE(doc->IsModified());
    // A title set before saving must give way to the file's leaf on save.
    doc->SetTitle("Untitled");
    doc->UpdateTitle();
    sink.calls.clear();
    // A successful save makes no UI calls, clears the modified state, takes the path and its leaf
    // as title and file name, and writes exactly what SaveToText gives.
    ASSERT_TRUE(doc->OnSaveDocument(path));
    EXPECT_TRUE(sink.calls.empty()) << testing::PrintToString(sink.calls);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetTitle(), "doc.tsl");
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(set.fileName, "doc.tsl");
    EXPECT_EQ(ReadFile(path), test::SaveToText(*doc));
    // The undo list stays: undoing after the save modifies again.
    doc->OnEditUndo(1);
    EXPECT_TRUE(doc->IsModified());
    // A modified document's title gains " *".
    EXPECT_EQ(doc->GetTitle(), "doc.tsl *");
    doc->OnEditRedo(1);
    sink.calls.clear();
    // Closing the only open document reaches the frame: the placer bar, then no active view.
    doc->OnCloseDocument();
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"placer bar", "no active view"}));
  }
  const std::string saved = ReadFile(path);
  RecordingUiSink other;
  auto again = std::make_unique<CDocumentTESSEL>(other);
  ASSERT_TRUE(again->OnOpenDocument(path)) << testing::PrintToString(other.calls);
  // Reading the saved file makes no UI calls, restores the gutter and the same text, unmodified.
  // The document is registered in GetOpenDocuments until destroyed.
  EXPECT_TRUE(other.calls.empty());
  EXPECT_EQ(again->GetLayoutSet().gutter, 9.5);
  EXPECT_EQ(test::SaveToText(*again), saved);
  EXPECT_FALSE(again->IsModified());
  EXPECT_EQ(again->GetTitle(), "doc.tsl");
  const auto& open = CDocumentTESSEL::GetOpenDocuments();
  EXPECT_NE(std::find(open.begin(), open.end(), again.get()), open.end());
  again.reset();
  EXPECT_TRUE(CDocumentTESSEL::GetOpenDocuments().empty()) << "a destroyed document leaves the list";
}

TEST_F(DocumentLifeTest, ClosingAnyButTheLastDocumentTellsTheFrameNothing) {
  CDocumentTESSEL first(sink), second(sink);
  ASSERT_TRUE(first.OnNewDocument(CDocumentTESSEL::kManualJob));
  ASSERT_TRUE(second.OnNewDocument(CDocumentTESSEL::kManualJob));
  sink.calls.clear();
  // With a second document still open, closing the first makes no calls; only the last close
  // reaches the frame.
  first.OnCloseDocument();
  EXPECT_TRUE(sink.calls.empty());
  second.OnCloseDocument();
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"placer bar", "no active view"}));
}

TEST_F(DocumentLifeTest, ABadHeaderAtLine7OpensNothingAndNamesThePathAndTheLine) {
  const std::string path = d.Document();
  std::ofstream(path, std::ios::binary)
      << "LayoutDocument 3\r\nBeginHeader\r\n  LayoutType 0\r\n\r\n"
         "  LayoutGutter 5\r\n  DefaultRotation 0\r\n  LayoutGuttr 5\r\nEndHeader\r\n";
  CDocumentTESSEL doc(sink);
  EXPECT_FALSE(doc.OnOpenDocument(path));
  // The message names the path as passed; the fields after [OK] belong to the sink's format.
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"message Error: Syntax error in the file \"" + path +
                                                  "\" at line 7 [OK] 1 1 4"}));
  EXPECT_TRUE(CDocumentTESSEL::GetOpenDocuments().empty());
  // A failed open leaves the document without a path name.
  EXPECT_TRUE(doc.GetPathName().empty());
}

// A missing file, a named pipe and a folder each give a beep, then one message holding the reason,
// and nothing opens.
TEST_F(DocumentLifeTest, FilesThatCannotBeReadOpenNothing) {
  ASSERT_EQ(mkfifo(d.Path("pipe.tsl").c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string report;
  } cases[] = {
      {d.Path("missing.tsl"), "the file does not exist"},
      {d.Path("pipe.tsl"), "it is not a file"},
      {d.folder.string(), "it is not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RecordingUiSink own;
    CDocumentTESSEL doc(own);
    EXPECT_FALSE(doc.OnOpenDocument(c.path));
    ASSERT_EQ(own.calls.size(), 2u);
    EXPECT_EQ(own.calls[0], "beep");
    EXPECT_NE(own.calls[1].find(c.report), std::string::npos) << own.calls[1];
    EXPECT_TRUE(CDocumentTESSEL::GetOpenDocuments().empty());
  }
}

// The document is whole but a work file it names is not the file it was
// saved with: the message names that file and what is wrong with it, and
// says how to get the document back, never that the document has a
// syntax error. Nothing opens.
TEST_F(DocumentLifeTest, AWorkFileThatNoLongerServesTheDocumentIsNamedInPlaceOfTheDocument) {
  const std::string path = d.Document();
  // Follows every work-file message after a line break.
  const std::string advice = "\nPut back the work file the job was made with, then open the job again. [OK] 1 1 4";
  // Builds a document with one work file and one PAGE record for the 0-based page. The designated
  // initializers leave the other sections at their defaults.
  const auto placing = [&](const std::string& file, int page) {
    return Sections{.files = "BeginWorkFileList\r\n  WorkFile \"" + d.Path(file) + "\" 0 0\r\nEndWorkFileList",
                    .layouts = "BeginLayoutList\r\n  Layout 1 100 100 \"x\"\r\n  BeginLayoutElementList\r\n"
                               "    BeginElement PAGE 0 " +
                               std::to_string(page) + "\r\n    EndElement\r\n  EndLayoutElementList\r\nEndLayoutList"}
        .Text();
  };
  // A relative path that cannot be found is named as written. A missing page is named 1-based,
  // with the count the file now has, "1 page" or "4 pages".
  const struct {
    std::string name;
    std::string text;
    std::string message;
  } cases[] = {
      {"a work file that is gone",
       Sections{.files = "BeginWorkFileList\r\n  WorkFile \"" + d.Path("A.pdf") +
                         "\" 0 0\r\n  WorkFile \"gone.pdf\" 0 0\r\nEndWorkFileList"}
           .Text(),
       "The work file \"gone.pdf\" of the job \"" + path + "\" cannot be opened: the file does not exist."},
      {"page 2 of a file that has one", placing("A.pdf", 1),
       "The work file \"" + CanonicalWorkFilePath(d.Path("A.pdf")) + "\" no longer holds page 2, which the job \"" +
           path + "\" places: the file now has 1 page."},
      {"page 7 of a file that has four", placing("logo.pdf", 6),
       "The work file \"" + CanonicalWorkFilePath(d.Path("logo.pdf")) +
           "\" no longer holds page 7, which the job \"" + path + "\" places: the file now has 4 pages."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    RecordingUiSink own;
    CDocumentTESSEL doc(own);
    EXPECT_FALSE(doc.OnOpenDocument(path));
    // Exactly one message: the work-file text naming the job's path, then the advice, with no
    // syntax error.
    EXPECT_EQ(own.calls, (std::vector<std::string>{"message Error: " + c.message + advice}));
    EXPECT_TRUE(CDocumentTESSEL::GetOpenDocuments().empty());
  }
}

TEST_F(DocumentLifeTest, AFailedSaveLeavesTheOldFileTheCounterAndNoTemporary) {
  const std::string path = d.Document();
  CDocumentTESSEL doc(sink);
  ASSERT_TRUE(doc.OnNewDocument(CDocumentTESSEL::kManualJob));
  ASSERT_TRUE(doc.OnSaveDocument(path));
  const std::string old = ReadFile(path);
  // Lists the folder's names in sorted order, to show that a failed save leaves no temporary file
  // behind.
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d.folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = entries();

  CPageLayoutSet& set = doc.GetLayoutSet();
  // The undoable change sets the modified counter to 1, which a failed save must keep.
  ASSERT_TRUE(doc.Execute(std::make_unique<COpChangeGutter>(&set, 3.25, set.gutter, 0)));
  set.GetLayout(0)->name = std::string(12000, 'n');  // no document line can hold it
  sink.calls.clear();
  // The failed save gives one file error naming the leaf. The old file, the folder entries, the
  // counter and the modified state are all unchanged.
  EXPECT_FALSE(doc.OnSaveDocument(path));
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0].rfind("file error doc.tsl: Cannot save the layout document", 0), 0u) << sink.calls[0];
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(doc.GetModifiedCounter(), 1);
  EXPECT_TRUE(doc.IsModified());

  // A page moved further than a document can hold: the save fails, as the
  // file would never open again.
  set.GetLayout(0)->name = "ok";
  // x 100000.5 lies 0.5 mm beyond the 100 m a read accepts.
  set.GetLayout(0)->InsertElement(
      ElementRef(new CCropMarkElement(&set, 1, {.x = 100000.5, .y = 0, .length = 5, .lineWidth = 0.1})), false, -1);
  sink.calls.clear();
  EXPECT_FALSE(doc.OnSaveDocument(path));
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_NE(sink.calls[0].find("100000.5 mm lies beyond the 100 m"), std::string::npos) << sink.calls[0];
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(entries(), before);
  EXPECT_TRUE(doc.IsModified());
  // Moving the mark to 99999 brings it inside the limit, so the next save fails only on its
  // target.
  set.GetLayout(0)->OwnElements()[0]->SetLeft(kPlacedBox, 99999);

  // A target that cannot be replaced: a folder of that name.
  set.GetLayout(0)->name = "ok";
  fs::create_directory(d.folder / "taken.tsl");
  sink.calls.clear();
  // A directory stands at the target, so the save fails. The directory stays, nothing else is
  // added, and the document keeps its old path and counter.
  EXPECT_FALSE(doc.OnSaveDocument(d.Path("taken.tsl")));
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0].rfind("file error taken.tsl:", 0), 0u) << sink.calls[0];
  EXPECT_TRUE(fs::is_directory(d.folder / "taken.tsl"));
  std::vector<std::string> after = before;
  after.push_back("taken.tsl");
  std::sort(after.begin(), after.end());
  EXPECT_EQ(entries(), after);
  EXPECT_EQ(doc.GetModifiedCounter(), 1);
  EXPECT_EQ(doc.GetPathName(), path);
}

TEST_F(DocumentLifeTest, SavingOverAnotherOpenDocumentIsRefused) {
  const std::string path = d.Document();
  CDocumentTESSEL first(sink), second(sink);
  ASSERT_TRUE(first.OnNewDocument(CDocumentTESSEL::kManualJob));
  ASSERT_TRUE(first.OnSaveDocument(path));
  ASSERT_TRUE(second.OnNewDocument(CDocumentTESSEL::kManualJob));
  second.GetLayoutSet().gutter = 42;
  const std::string old = ReadFile(path);
  sink.calls.clear();
  // Another spelling of the same file is the same file.
  EXPECT_FALSE(second.OnSaveDocument((d.folder / "." / "doc.tsl").string()));
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0], "message Error: " + (d.folder / "." / "doc.tsl").string() +
                               "\nThis file is open for editing and cannot be overwritten.\nPlease use a different "
                               "name. [OK] 1 1 4");
  EXPECT_EQ(ReadFile(path), old);
  // The document itself may save over its own file.
  EXPECT_TRUE(first.OnSaveDocument(path));
  first.OnCloseDocument();
  // Once the first document is closed, its file is free to save over.
  EXPECT_TRUE(second.OnSaveDocument(path));
}

// A page element whose work file left the document cannot be written: the
// save leaves it out and says so; once the file is back it is saved again.
TEST_F(DocumentLifeTest, ElementsOfARemovedWorkFileAreLeftOutWithAWarning) {
  const std::string path = d.Document();
  CDocumentTESSEL doc(sink);
  ASSERT_TRUE(doc.OnNewDocument(CDocumentTESSEL::kManualJob));
  CPageLayoutSet& set = doc.GetLayoutSet();
  const DocWorkFileRef a = set.AddWorkFile(d.Path("A.pdf"), NextUniqueId(), 0);
  const DocWorkFileRef b = set.AddWorkFile(d.Path("b.pdf"), NextUniqueId(), 0);
  ASSERT_TRUE(a && b);
  PageElementValues v;
  v.x = 10;
  // A's first element lies in the current layout, the second at x -200 on the pasteboard, and b's
  // element in the layout.
  set.AddElementToCurrent(ElementRef(new CPageElement(&set, a->id, 0, static_cast<int>(NextUniqueId()), v)));
  v.x = -200;  // on the pasteboard
  set.AddElementToCurrent(ElementRef(new CPageElement(&set, a->id, 0, static_cast<int>(NextUniqueId()), v)));
  v.x = 20;
  set.AddElementToCurrent(ElementRef(new CPageElement(&set, b->id, 0, static_cast<int>(NextUniqueId()), v)));
  ASSERT_EQ(set.Pasteboard().GetCount(), 1u);
  const std::uint32_t aId = a->id;
  // Removing a through an undoable operation leaves both of its elements in place without a work
  // file.
  ASSERT_TRUE(doc.Execute(std::make_unique<COpRemoveWorkFiles>(&set, std::vector<std::uint32_t>{aId})));

  sink.calls.clear();
  // The save still succeeds, with one warning counting both of a's elements. b is now the only
  // file, so its record is "PAGE 0 0" and no "PAGE 1" appears.
  ASSERT_TRUE(doc.OnSaveDocument(path));
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0], "warning 2 elements were left out of \"" + path +
                               "\": the work file it shows is no longer part of the document, or there is no layout "
                               "to hold it.");
  const std::string saved = ReadFile(path);
  EXPECT_EQ(saved.find("PAGE 1"), std::string::npos);
  EXPECT_EQ(LineOf(saved, "BeginElement PAGE 0 0") > 0, true) << saved;
  RecordingUiSink other;
  // Reading the saved text back gives layout 0 only b's page element.
  std::unique_ptr<CDocumentTESSEL> back = test::ReadFromText(saved, other, path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetLayoutSet().GetLayout(0)->OwnElements().GetCount(), 1u);

  // Undo puts a back, and the next save writes all three elements without a warning, a's as file 0
  // and b's as file 1.
  doc.OnEditUndo(1);
  ASSERT_TRUE(set.FindDocWorkFile(aId));
  sink.calls.clear();
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_TRUE(sink.calls.empty()) << testing::PrintToString(sink.calls);
  const std::string whole = ReadFile(path);
  EXPECT_NE(whole.find("BeginElement PAGE 0 0"), std::string::npos);
  EXPECT_NE(whole.find("BeginElement PAGE 1 0"), std::string::npos);
  // The pasteboard element's POS line is two above EndLayoutElementList, so its record is the last
  // in layout 0's list, followed only by EndElement.
  EXPECT_EQ(LineOf(whole, "POS -200.000"), LineOf(whole, "EndLayoutElementList") - 2)
      << "the pasteboard element last in the current layout's list";
}

// ---- The job section goes through the job interface ----

// Reads "BeginFakeJob", a count and "EndFakeJob"; writes them back.
class FileJob : public ImpositionJobInterface {
 public:
  // Expects BeginFakeJob, an integer and EndFakeJob, calling Fail on the reader at a wrong
  // keyword. The damaged-text check below expects the read to fail at that keyword's line.
  int Read(CKeywordReader& reader) override {
    if (reader.ReadKeyword() != "BeginFakeJob") reader.Fail();
    count = reader.ReadInt();
    if (reader.ReadKeyword() != "EndFakeJob") reader.Fail();
    return 1;
  }
  // Writes the two lines at the given indent, in the form Read takes back.
  void Write(std::string& out, int indent) const override {
    out += std::string(static_cast<std::size_t>(indent), ' ') + "BeginFakeJob " + std::to_string(count) +
           "\r\nEndFakeJob\r\n";
  }
  // The job's other counts return 0; nothing here relies on them.
  int GetErrorCount() const override { return 0; }
  int GetSignatureCount() const override { return 0; }
  int GetRunPageCount() const override { return 0; }
  int CreateImposition() override { return 0; }
  int count = 0;
};

TEST_F(DocumentFileTest, TheJobSectionIsReadAndWrittenByTheJob) {
  // The call returns the factory it replaces, and the factory is registered again after the block
  // so later code sees the previous one.
  const ImpositionJobFactory before = RegisterImpositionJobFactory(
      [](CPageLayoutSet&) -> std::unique_ptr<ImpositionJobInterface> { return std::make_unique<FileJob>(); });
  {
    CPageLayoutSet set;
    // CreateJob builds the job through the registered factory.
    ASSERT_TRUE(set.CreateJob());
    static_cast<FileJob*>(set.GetJob())->count = 7;
    std::string text;
    set.Write(text);
    // The job section follows the screen list at indent 0 and ends the text.
    const std::string end = "EndScreenList\r\nBeginFakeJob 7\r\nEndFakeJob\r\n";
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    CPageLayoutSet read;
    ASSERT_EQ(ReadText(read, text, d.Document()), 0);
    ASSERT_TRUE(read.GetJob());
    EXPECT_EQ(static_cast<FileJob*>(read.GetJob())->count, 7);
    // Reading a job section makes the set a job document.
    EXPECT_EQ(read.layoutType, CPageLayoutSet::kJobDocument);
    std::string again;
    read.Write(again);
    EXPECT_EQ(again, text);

    std::string damaged = text;
    // "EndFakeJob" is 10 characters, and putting "Oops" in its place must fail at that line.
    damaged.replace(damaged.find("EndFakeJob"), 10, "Oops");
    CPageLayoutSet bad;
    EXPECT_EQ(ReadText(bad, damaged, d.Document()), LineOf(damaged, "Oops"));
  }
  RegisterImpositionJobFactory(before);

  // A job document whose job is gone cannot be written as one.
  CPageLayoutSet orphan;
  // The set is typed as a job document but has no job, so Write throws runtime_error.
  orphan.layoutType = CPageLayoutSet::kJobDocument;
  std::string text;
  EXPECT_THROW(orphan.Write(text), std::runtime_error);
}

}  // namespace
}  // namespace tessel
