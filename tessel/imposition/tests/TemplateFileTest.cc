// Template blocks and .tpl files: golden files typed from the format's
// record tables read and rewrite byte for byte, every deviation fails at
// its line with the template emptied, and export/import keep the user's
// files and templates safe.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tessel/imposition/KeywordFileLoad.h"
#include "tessel/imposition/MarkList.h"
#include "tessel/imposition/SignatureTree.h"
#include "tessel/imposition/TemplateFile.h"
#include "tessel/imposition/tests/ImpositionFakes.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/PathUtils.h"
#include "tessel/model/tests/RecordingUiSink.h"

namespace tessel {
namespace {

using testing::CountingJob;

// A header, an eight-page Sheetwise Turn signature of one 2 x 2 sheet with
// fixed automatic margins, a Single Sided 1 x 1 signature (bare gutter
// lines, two-value PageData), and a custom tree of depths 0, 1, 2, 1, 0.
const std::vector<std::string> kBase = {
    "BeginTemplateHeader 1",
    "TrimPageSize 1 210.00 297.00 1",
    "PartialSigHandling 1 2 1",
    "BindingMethod 1 4 1 3",
    "NextSignatureIndex 1 3",
    "EndTemplateHeader 1",
    "BeginSignatureList",
    "BeginSignature",
    "SignatureName \"Cover 8pp\"",
    "BeginSheetList",
    "BeginSheetHeader",
    "WorkStyle 1 0",
    "SheetSize 1 -1000.00 -1000.00",
    "PageDimensions 1 2 2",
    "AutoBackPosition 1 1 0",
    "AutoBackMargins 1 1 0",
    "FrontPositioning 1 12 1234005.50 0 0.00",
    "BackPositioning 1 1 5.25 2 7.00",
    "InitialGutterValues 1 6.00 4.00",
    "XGutterValues 1 3.00 3.00 ",
    "YGutterValues 1 2.00 2.50 ",
    "BeginMarkList",
    "EndMarkList",
    "EndSheetHeader",
    "PageData 1 1 1 2 3",
    "PageData 1 4 1 3 3",
    "PageData 1 8 3 7 1",
    "PageData 1 5 3 6 1",
    "EndSheetList",
    "EndSignature",
    "BeginSignature",
    "SignatureName \"Insert\"",
    "BeginSheetList",
    "BeginSheetHeader",
    "WorkStyle 1 4",
    "SheetSize 1 450.00 320.00",
    "PageDimensions 1 1 1",
    "AutoBackPosition 1 0 1",
    "AutoBackMargins 1 0 0",
    "FrontPositioning 1 1 10.00 2 12.50",
    "InitialGutterValues 1 0.00 0.00",
    "XGutterValues 1 ",
    "YGutterValues 1 ",
    "BeginMarkList",
    "EndMarkList",
    "EndSheetHeader",
    "PageData 1 1 0",
    "EndSheetList",
    "EndSignature",
    "EndSignatureList",
    "BeginSignatureTree",
    "TreeNode 1 0 0",
    "TreeNode 1 1 1",
    "TreeNode 1 2 0",
    "TreeNode 1 1 1",
    "TreeNode 1 0 1",
    "EndSignatureTree",
    "EndTemplate",
};

// Each line ends in "\r\n", the last one too, because the writer ends every record that way and
// the golden texts are compared byte for byte against its output.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// Gives the index of the first exact match only, so for repeated lines such as "TreeNode 1 1 1"
// only the first can be targeted. When nothing matches it records a non-fatal failure and returns
// 0, so the test goes on against the first line instead of stopping.
std::size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == line) return i;
  ADD_FAILURE() << "no line " << line;
  return 0;
}

// The line of the first deviation, or nothing when the block read.
std::optional<int> Read(const std::string& text, ImpositionTemplate& tpl) {
  // Only KeywordSyntaxError is turned into a line number; any other exception goes on to the test,
  // which then fails.
  CKeywordReader reader;
  reader.OpenBuffer(text);
  try {
    tpl.Read(reader);
  } catch (const KeywordSyntaxError& e) {
    // The reader's line is 1-based, so a deviation on kBase[i] is reported as i + 1.
    return e.line;
  }
  return std::nullopt;
}

std::string Written(const ImpositionTemplate& tpl) {
  std::string out;
  tpl.Write(out);
  return out;
}

// Reads `text` into a fresh template and writes it again.
std::string RoundTrip(const std::string& text) {
  // A failed read is reported but the template is still written, so the comparison that follows
  // shows what was kept.
  ImpositionTemplateRef tpl(new ImpositionTemplate);
  const auto error = Read(text, *tpl);
  EXPECT_EQ(error, std::nullopt) << text;
  return Written(*tpl);
}

// The tree as nested signature indexes: "(0(1(0))(1))(1)".
std::string Shape(const SignatureNodeList& list, const ImpositionTemplate& tpl) {
  std::string out;
  for (const auto& node : list) {
    const SignatureRef signature = ResolveTreeNode(*node, &tpl);
    out += "(" + std::to_string(signature ? tpl.IndexOfSignature(signature->Id()) : -1) +
           Shape(node->children, tpl) + ")";
  }
  return out;
}

TEST(TemplateFile, GoldenBlocksReadAndRewriteByteForByte) {
  // Every work style on the first sheet.
  for (const char* style : {"0", "1", "2", "3"}) {
    auto lines = kBase;
    // kBase uses style 0 on its first sheet, so this loop also checks that styles 1 to 3 keep that
    // sheet's other records readable.
    lines[IndexOf(lines, "WorkStyle 1 0")] = std::string("WorkStyle 1 ") + style;
    const std::string text = Join(lines);
    EXPECT_EQ(RoundTrip(text), text) << "work style " << style;
  }
  // No signatures, no tree: the header records, the list's ends and the end.
  const std::string empty = Join({"BeginTemplateHeader 1", "TrimPageSize 1 210.00 297.00 0",
                                  "PartialSigHandling 1 0 0", "BindingMethod 1 0 0 2", "NextSignatureIndex 1 1",
                                  "EndTemplateHeader 1", "BeginSignatureList", "EndSignatureList", "EndTemplate"});
  // The reader and writer agree on the smallest block: the header, the list's two ends and the end
  // record.
  EXPECT_EQ(RoundTrip(empty), empty);
  ImpositionTemplateRef fresh(new ImpositionTemplate);
  // A new template writes exactly that block, so those header values are its defaults.
  EXPECT_EQ(Written(*fresh), empty);

  // Marks of all kinds in the first sheet's header.
  ImpositionTemplateRef scratch(new ImpositionTemplate);
  // The sheet needs a signature as its owner, and holder keeps that signature alive as long as the
  // sheet is used.
  SignatureRef holder(new Signature(scratch.get()));
  TemplateSheet sheet(holder.get());
  SheetMarkList marks;
  // Kinds 0 to 6 give seven marks, one of each kind the cast reaches.
  for (int kind = 0; kind < 7; ++kind) marks.push_back(CreateMark(static_cast<MarkKind>(kind), &sheet));
  std::string markList;
  WriteMarkList(markList, marks);
  std::string withMarks = Join(kBase);
  const std::string emptyList = "BeginMarkList\r\nEndMarkList\r\n";
  // find gives the first empty mark list, which is the one in the Cover 8pp sheet's header; the
  // Insert sheet keeps its empty list.
  withMarks.replace(withMarks.find(emptyList), emptyList.size(), markList);
  EXPECT_EQ(RoundTrip(withMarks), withMarks);
}

TEST(TemplateFile, ReadGivesTheValuesOfTheLines) {
  CountingJob job;
  ImpositionTemplateRef tpl(new ImpositionTemplate(&job));
  ASSERT_EQ(Read(Join(kBase), *tpl), std::nullopt);
  // Read itself never triggers a rebuild through the job.
  EXPECT_EQ(job.rebuilds, 0);  // the caller rebuilds once the block is in
  EXPECT_EQ(tpl->HeadPosition(), 1);
  EXPECT_EQ(tpl->PartialSignaturePosition(), 2);
  EXPECT_TRUE(tpl->PartialFromFirst());
  // BindingMethod 1 4 1 3 reads as method 4 (custom binding), nesting on and a nesting limit of 3.
  EXPECT_EQ(tpl->GetBindingMethod(), kCustomBinding);
  EXPECT_TRUE(tpl->NestingOn());
  EXPECT_EQ(tpl->NestingLimit(), 3);
  EXPECT_EQ(tpl->NextSignatureIndex(), 3);
  ASSERT_EQ(tpl->SignatureCount(), 2);
  const Signature& cover = *tpl->Signatures()[0];
  EXPECT_EQ(cover.Name(), "Cover 8pp");
  EXPECT_EQ(cover.Template(), tpl.get());
  // Four PageData lines each hold a front and a back page, so 4 x 2 = 8 pages.
  EXPECT_EQ(cover.PageCount(), 8);
  const TemplateSheet& sheet = cover.Sheet(0);
  EXPECT_EQ(sheet.Rows(), 2);
  EXPECT_EQ(sheet.Columns(), 2);
  EXPECT_FALSE(sheet.ApplyInitialColumnGutter());
  EXPECT_EQ(sheet.ColumnGutters(), (std::vector<double>{3, 3}));
  EXPECT_EQ(sheet.RowGutters(), (std::vector<double>{2, 2.5}));
  EXPECT_EQ(sheet.Positioning(kBack), (SidePositioning{1, 5.25, 2, 7}));
  // The fourth PageData line, 5 3 6 1, fills cell (1, 1): front page 5 turned 3, back page 6
  // turned 1.
  EXPECT_EQ(sheet.Cell(1, 1).PageNumber(kBack), 6);
  EXPECT_EQ(sheet.Cell(1, 1).Rotation(kBack), 1);
  // Cells are laid out: the second column starts after the first column's
  // trim width (297 across, head to the right) and the 3 + 3 mm gap.
  EXPECT_DOUBLE_EQ(sheet.Cell(0, 1).Rect(kFront).x0 - sheet.Cell(0, 0).Rect(kFront).x0, sheet.TrimWidth() + 6);
  // Single Sided: the back keeps its defaults.
  const TemplateSheet& insert = tpl->Signatures()[1]->Sheet(0);
  EXPECT_EQ(insert.WorkStyle(), kSingleSided);
  // The Insert's PageData carries only "1 0", so the back page number is a default and not a read
  // value.
  EXPECT_EQ(insert.Cell(0).PageNumber(kBack), 1);
  EXPECT_EQ(Shape(tpl->CustomTree(), *tpl), "(0(1(0))(1))(1)");
  // Fresh ids: reading the block again gives other signature ids.
  ImpositionTemplateRef again(new ImpositionTemplate);
  ASSERT_EQ(Read(Join(kBase), *again), std::nullopt);
  // Signature ids are handed out on read and not taken from the text, so two reads of one block
  // give different ids.
  EXPECT_NE(again->Signatures()[0]->Id(), cover.Id());
}

// Keywords in any case and line breaks between any two tokens.
TEST(TemplateFile, ReadsMixedCaseAndBrokenLines) {
  std::string text;
  int count = 0;
  bool quoted = false;
  // A '"' switches quoted mode, so the space inside "Cover 8pp" stays a space and the name keeps
  // its case.
  for (char c : Join(kBase)) {
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) {
      static const char* const kBreaks[] = {"\r\n", "\n", "\r", " \r\n\r\n "};
      // Unquoted spaces become the four breaks in turn; count also picks the case of what follows,
      // so the case flips after each break.
      text += kBreaks[count++ % 4];
    } else if (c == '\r' || c == '\n' || quoted) {
      text += c;
    } else {
      text += (count % 2) ? char(std::toupper(static_cast<unsigned char>(c)))
                          : char(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  // A line without spaces takes a single case throughout, so none of the camel-cased keywords
  // survive as written; this proves the mixing took effect.
  ASSERT_EQ(text.find("BeginSignatureList"), std::string::npos);
  // The writer puts the keywords back in their usual case with single spaces, so the result equals
  // kBase.
  EXPECT_EQ(RoundTrip(text), Join(kBase));
}

TEST(TemplateFile, NumbersAreWrittenWithTwoDecimalsAndReadAsWritten) {
  auto lines = kBase;
  lines[1] = "TrimPageSize 1 210.125 296.999 1";
  ImpositionTemplateRef tpl(new ImpositionTemplate);
  ASSERT_EQ(Read(Join(lines), *tpl), std::nullopt);
  // Values are rounded to two decimals on read: 210.125 gives 210.13 and 296.999 gives 297.0.
  EXPECT_EQ(tpl->StoredTrimWidth(), 210.13);
  EXPECT_EQ(tpl->StoredTrimHeight(), 297.0);
  // The written text differs from kBase only in 210.13; 297.0 is written as 297.00, as it was.
  EXPECT_EQ(Written(*tpl), Join(kBase).replace(Join(kBase).find("210.00"), 6, "210.13"));
}

// Names a quoted token cannot carry are written in the escaped form; the
// reader takes both forms, and the file reads back.
TEST(TemplateFile, SignatureNamesWithQuotesAndBreaksReadBack) {
  // A double quote, a CR LF pair, parentheses with a backslash, and the empty name.
  for (const std::string name : {"12\" x 18\" cover", "two\r\nlines", "(paren) \\ back", ""}) {
    ImpositionTemplateRef tpl(new ImpositionTemplate);
    ASSERT_EQ(Read(Join(kBase), *tpl), std::nullopt);
    tpl->Signatures()[1]->SetName(name);
    const std::string text = Written(*tpl);
    ImpositionTemplateRef back(new ImpositionTemplate);
    ASSERT_EQ(Read(text, *back), std::nullopt) << text;
    EXPECT_EQ(back->Signatures()[1]->Name(), name);
    EXPECT_EQ(Written(*back), text);
  }
  auto lines = kBase;
  // The parenthesised form takes a bare quote and a backslash-octal escape, which here reads as
  // the closing ")" in the expected name.
  lines[IndexOf(lines, "SignatureName \"Insert\"")] = "SignatureName (Say \"hi\\051)";
  ImpositionTemplateRef tpl(new ImpositionTemplate);
  ASSERT_EQ(Read(Join(lines), *tpl), std::nullopt);
  EXPECT_EQ(tpl->Signatures()[1]->Name(), "Say \"hi)");
  // A name no line can carry is refused rather than written unreadable;
  // the longest name the reader takes writes.
  tpl->Signatures()[1]->SetName(std::string(kMaxSignatureNameBytes - 1, 'x'));
  std::string out;
  EXPECT_THROW(tpl->Write(out), ImpositionValueError);
  for (const std::size_t length : {kMaxSignatureNameBytes - 2, kMaxSignatureNameBytes - 1}) {
    // The index comes from kBase, but it is the same line that was changed at 616 in lines, so the
    // parenthesised name is replaced here.
    lines[IndexOf(kBase, "SignatureName \"Insert\"")] = "SignatureName \"" + std::string(length, 'x') + "\"";
    ImpositionTemplateRef longName(new ImpositionTemplate);
    const auto error = Read(Join(lines), *longName);
    if (length == kMaxSignatureNameBytes - 2) {
      ASSERT_EQ(error, std::nullopt);
      std::string written;
      longName->Write(written);
      EXPECT_EQ(written, Join(lines));
    } else {
      // The over-long name fails on its own line, with no offset.
      EXPECT_EQ(error, int(IndexOf(kBase, "SignatureName \"Insert\"")) + 1);
    }
  }
}

// One deviation: a line of kBase, the lines that replace it, and where the reader must stop.
struct BadBlock {
  const char* what;
  std::string line;         // the first line of kBase equal to it ...
  std::string replacement;  // ... is replaced by these lines (\n-separated)
  // 0 when the replacement itself is wrong; 1 when the next line shows the problem, as when a
  // short record is read up to the line after it.
  int offset;               // the failing line, counted from the replaced one
};

TEST(TemplateFile, EveryDeviationFailsAtItsLineAndEmptiesTheTemplate) {
  std::vector<BadBlock> cases = {
      {"back positioning on Single Sided", "FrontPositioning 1 1 10.00 2 12.50",
       "FrontPositioning 1 1 10.00 2 12.50\nBackPositioning 1 0 0.00 0 0.00", 1},
      {"rows 0", "PageDimensions 1 2 2", "PageDimensions 1 0 2", 0},
      {"1,001 columns", "PageDimensions 1 1 1", "PageDimensions 1 1 1001", 0},
      {"a depth skip", "TreeNode 1 1 1", "TreeNode 1 2 1", 0},
      {"a negative depth", "TreeNode 1 0 0", "TreeNode 1 -1 0", 0},
      {"an index out of range", "TreeNode 1 0 1", "TreeNode 1 0 3", 0},  // 3 with the held one
      {"a negative index", "TreeNode 1 0 1", "TreeNode 1 0 -1", 0},
      {"head 4", "TrimPageSize 1 210.00 297.00 1", "TrimPageSize 1 210.00 297.00 4", 0},
      {"a trim that rounds to 0", "TrimPageSize 1 210.00 297.00 1", "TrimPageSize 1 0.004 297.00 1", 0},
      {"binding method 5", "BindingMethod 1 4 1 3", "BindingMethod 1 5 1 3", 0},
      {"nesting limit 0", "BindingMethod 1 4 1 3", "BindingMethod 1 4 1 0", 0},
      {"an integer beyond int", "NextSignatureIndex 1 3", "NextSignatureIndex 1 3000000000", 0},
      {"work style 5", "WorkStyle 1 0", "WorkStyle 1 5", 0},
      {"rotation 4", "PageData 1 8 3 7 1", "PageData 1 8 3 7 4", 0},
      {"an infinite size", "SheetSize 1 450.00 320.00", "SheetSize 1 1e999 320.00", 0},
      {"a sheet 1e9 mm wide", "SheetSize 1 450.00 320.00", "SheetSize 1 1e9 320.00", 0},
      {"a sheet 1e300 mm high", "SheetSize 1 450.00 320.00", "SheetSize 1 450.00 -1e300", 0},
      {"a trim 1e9 mm wide", "TrimPageSize 1 210.00 297.00 1", "TrimPageSize 1 1e9 297.00 1", 0},
      {"an initial gutter of 1e9 mm", "InitialGutterValues 1 6.00 4.00", "InitialGutterValues 1 6.00 1e9", 0},
      {"a gutter of 1e9 mm", "XGutterValues 1 3.00 3.00 ", "XGutterValues 1 3.00 1e9 ", 0},
      {"a negative gutter half", "XGutterValues 1 3.00 3.00 ", "XGutterValues 1 3.00 -3.00 ", 1},
      {"a negative initial gutter", "InitialGutterValues 1 6.00 4.00", "InitialGutterValues 1 -6.00 4.00", 0},
      {"a negative positioning word", "FrontPositioning 1 1 10.00 2 12.50", "FrontPositioning 1 -1 10.00 2 12.50", 0},
      {"a string for a number", "InitialGutterValues 1 6.00 4.00", "InitialGutterValues 1 6.00 (4)", 0},
      {"a gutter short", "XGutterValues 1 3.00 3.00 ", "XGutterValues 1 3.00", 1},
      {"an unknown record in a sheet list", "BeginSheetHeader", "BeginSheet", 0},
      {"a PageData line short", "PageData 1 5 3 6 1", "PageData 1 5 3", 1},
      {"a name without its record", "SignatureName \"Insert\"", "\"Insert\"", 0},
      {"version 0.5", "EndTemplateHeader 1", "EndTemplateHeader 0.5", 0},
  };
  // Version 2 on every record that carries one.
  for (const auto& line : kBase) {
    // A record carries a version when its second token is exactly "1". Each one becomes a case
    // with "2" in that place, PageData and TreeNode lines included, but only the first of any
    // repeated line.
    const auto blank = line.find(' ');
    if (blank != std::string::npos && line.compare(blank, 2, " 1") == 0 &&
        (line.size() == blank + 2 || line[blank + 2] == ' '))
      cases.push_back({"version 2", line, line.substr(0, blank) + " 2" + line.substr(blank + 2), 0});
  }

  for (const auto& bad : cases) {
    auto lines = kBase;
    const std::size_t at = IndexOf(lines, bad.line);
    std::vector<std::string> replacement;
    std::istringstream split(bad.replacement);
    // The replacement is split on '\n' and spliced in where the old line was, so the one line can
    // become two.
    for (std::string piece; std::getline(split, piece);) replacement.push_back(piece);
    lines.erase(lines.begin() + std::ptrdiff_t(at));
    lines.insert(lines.begin() + std::ptrdiff_t(at), replacement.begin(), replacement.end());

    // Held signatures and tree go too.
    ImpositionTemplateRef tpl(new ImpositionTemplate);
    SignatureRef held = testing::SignatureOf(tpl.get(), 4);
    tpl->InsertSignature(held, -1);
    tpl->AddTreeNode(held->Id(), 0);
    // The expected line is the 1-based number of the replaced line, plus the case's offset.
    EXPECT_EQ(Read(Join(lines), *tpl), int(at) + 1 + bad.offset) << bad.what << ": " << bad.line;
    EXPECT_EQ(tpl->SignatureCount(), 0) << bad.what;
    EXPECT_TRUE(tpl->CustomTree().empty()) << bad.what;
    // The removed signature no longer points at the template.
    EXPECT_EQ(held->Template(), nullptr) << bad.what;
  }
}

TEST(TemplateFile, VersionsTruncateToOne) {
  std::vector<std::string> lines;
  int versions = 0;
  for (const auto& line : kBase) {
    const auto blank = line.find(' ');
    const bool versioned = blank != std::string::npos && line.compare(blank, 2, " 1") == 0 &&
                           (line.size() == blank + 2 || line[blank + 2] == ' ');
    versions += versioned;
    // Each versioned line gets "1.d", where d is the running count mod 10, so the fractions 1.0 to
    // 1.9 all occur; the writer puts "1" back each time.
    lines.push_back(versioned ? line.substr(0, blank) + " 1." + std::to_string(versions % 10) + line.substr(blank + 2)
                              : line);
  }
  // With more than 20 versioned lines, every digit from 0 to 9 is used at least twice.
  EXPECT_GT(versions, 20);
  EXPECT_EQ(RoundTrip(Join(lines)), Join(kBase));
}

// The reader has passed the last line when it finds the end.
TEST(TemplateFile, EndOfFileFailsAfterTheLastLine) {
  for (const std::string last : {"EndSheetHeader", "PageData 1 4 1 3 3", "EndSignatureTree", "TreeNode 1 1 1"}) {
    auto lines = kBase;
    lines.resize(IndexOf(lines, last) + 1);
    ImpositionTemplateRef tpl(new ImpositionTemplate);
    // The failure is reported one past the last line given, since the reader has used up the text
    // before it notices the missing record.
    EXPECT_EQ(Read(Join(lines), *tpl), int(lines.size()) + 1) << "cut after " << last;
    EXPECT_EQ(tpl->SignatureCount(), 0);
  }
  ImpositionTemplateRef tpl(new ImpositionTemplate);
  // Empty text fails as well, at some line.
  EXPECT_TRUE(Read("", *tpl).has_value());
}

class TemplateFileOnDisk : public ::testing::Test {
protected:
  void SetUp() override {
    // The folder name carries the process id, so concurrent runs of the suite do not share files.
    folder = GetTempFolder() / ("template-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // Owner rights are given back first, because one test makes the folder read-only and
    // remove_all could not empty it otherwise.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(folder);
  }
  static std::string Bytes(const std::filesystem::path& path) {
    // Read in binary mode so CR LF pairs stay as they are; a missing file gives the empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::filesystem::path folder;
};

TEST_F(TemplateFileOnDisk, ExportAndImport) {
  ImpositionTemplateRef tpl(new ImpositionTemplate);
  ASSERT_EQ(Read(Join(kBase), *tpl), std::nullopt);
  const auto path = folder / "book.tpl";
  ExportTemplateFile(path, *tpl);
  // The exported file holds exactly the bytes Write produces.
  EXPECT_EQ(Bytes(path), Join(kBase));

  CountingJob job;
  ImpositionTemplateRef imported;
  // nullopt means success; the template comes back attached to the job, with no rebuild.
  EXPECT_EQ(ImportTemplateFile(path, &job, imported), std::nullopt);
  ASSERT_TRUE(imported);
  EXPECT_EQ(imported->Job(), &job);
  EXPECT_EQ(job.rebuilds, 0);
  EXPECT_EQ(Written(*imported), Join(kBase));
}

// What is no template file ends the reading at once with a message that
// names the file and the reason; a tree past the depth limit names it.
TEST_F(TemplateFileOnDisk, NonFilesAndLimitsAreRefusedByName) {
  const std::string fifo = (folder / "pipe.tpl").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto huge = folder / "huge.tpl";
  std::ofstream(huge, std::ios::binary) << Join(kBase);
  // One byte over the limit, made by resize_file without writing the bytes.
  std::filesystem::resize_file(huge, kMaxKeywordFileBytes + 1);  // sparse: costs no disk
  struct Case {
    std::string path, reason;
  };
  const Case cases[] = {
      {"/dev/zero", "it is not a file"},
      {fifo, "it is not a file"},
      {folder.string(), "it is not a file"},
      {(folder / "none.tpl").string(), "the file does not exist"},
      {huge.string(), "it is larger than the limit of 16 MB for a template file"},
  };
  for (const Case& c : cases) {
    ImpositionTemplateRef out;
    // The message names the path exactly as it was passed, followed by the reason.
    EXPECT_EQ(ImportTemplateFile(c.path, nullptr, out),
              "Cannot open the template file \"" + c.path + "\": " + c.reason);
    // The output reference stays empty on every refusal.
    EXPECT_FALSE(out) << c.path;
  }

  // Depths 0 to 1,000 of one signature: the last is one level too deep.
  auto lines = kBase;
  // All nodes between the tree's two ends are dropped, then depths 0 to kMaxTreeDepth of signature
  // 0 are inserted, one level deeper per line.
  const std::size_t first = IndexOf(lines, "BeginSignatureTree") + 1, end = IndexOf(lines, "EndSignatureTree");
  lines.erase(lines.begin() + std::ptrdiff_t(first), lines.begin() + std::ptrdiff_t(end));
  std::vector<std::string> nodes;
  for (int depth = 0; depth <= kMaxTreeDepth; ++depth) nodes.push_back("TreeNode 1 " + std::to_string(depth) + " 0");
  lines.insert(lines.begin() + std::ptrdiff_t(first), nodes.begin(), nodes.end());
  const auto deep = folder / "deep.tpl";
  std::ofstream(deep, std::ios::binary) << Join(lines);
  ImpositionTemplateRef out;
  EXPECT_EQ(ImportTemplateFile(deep, nullptr, out),
            "Syntax error in the template file \"" + deep.string() + "\" at line " +
                std::to_string(first + kMaxTreeDepth + 1) +
                ": the signature tree is nested deeper than its limit of 1000 levels");
}

TEST_F(TemplateFileOnDisk, FailuresKeepTheHeldTemplateAndTheOldFile) {
  ImpositionTemplateRef held(new ImpositionTemplate);
  // out shares held, so the checks below show that a failed import leaves the reference the caller
  // passed in untouched.
  ImpositionTemplateRef out = held;
  auto lines = kBase;
  lines[IndexOf(lines, "PageDimensions 1 2 2")] = "PageDimensions 1 2 0";
  const auto damaged = folder / "damaged.tpl";
  std::ofstream(damaged, std::ios::binary) << Join(lines);
  EXPECT_EQ(ImportTemplateFile(damaged, nullptr, out),
            "Syntax error in the template file \"" + damaged.string() + "\" at line 14");
  EXPECT_EQ(out, held);
  const auto missing = folder / "missing.tpl";
  const auto error = ImportTemplateFile(missing, nullptr, out);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->rfind("Cannot open the template file \"" + missing.string() + "\"", 0), 0u) << *error;
  EXPECT_EQ(out, held);

  test::RecordingUiSink sink;
  // This overload reports through the sink and returns false instead of a message.
  EXPECT_FALSE(ImportTemplateFile(damaged, nullptr, out, sink));
  EXPECT_FALSE(ImportTemplateFile(missing, nullptr, out, sink));
  // The syntax error gives a message call followed by a beep, and the missing file a single
  // file-error call that names the file by its leaf name.
  ASSERT_EQ(sink.calls.size(), 3u);
  EXPECT_EQ(sink.calls[0],
            "message Error: Syntax error in the template file \"" + damaged.string() + "\" at line 14 [OK] 1 1 4");
  EXPECT_EQ(sink.calls[1], "beep");
  EXPECT_EQ(sink.calls[2].rfind("file error missing.tpl: Cannot open the template file", 0), 0u) << sink.calls[2];
  EXPECT_EQ(out, held);

  // An export that cannot be written leaves the old file as it was.
  const auto kept = folder / "kept.tpl";
  std::ofstream(kept, std::ios::binary) << "old";
  ImpositionTemplateRef tpl(new ImpositionTemplate);
  ASSERT_EQ(Read(Join(kBase), *tpl), std::nullopt);
  // A name of kMaxSignatureNameBytes makes Write throw before the file is touched.
  tpl->Signatures()[0]->SetName(std::string(kMaxSignatureNameBytes, 'x'));
  EXPECT_THROW(ExportTemplateFile(kept, *tpl), ImpositionValueError);
  EXPECT_EQ(Bytes(kept), "old");
  tpl->Signatures()[0]->SetName("ok");
  // Read and search only, so a new file cannot be created in the folder.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // The check runs only when the process really cannot write, because a superuser may write
  // anyway.
  if (::access(folder.c_str(), W_OK) != 0) {  // a superuser may write anyway
    EXPECT_THROW(ExportTemplateFile(kept, *tpl), std::system_error);
    EXPECT_EQ(Bytes(kept), "old");
  }
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  // A missing parent folder makes the export throw std::system_error.
  EXPECT_THROW(ExportTemplateFile(folder / "no" / "such.tpl", *tpl), std::system_error);
}

}  // namespace
}  // namespace tessel
