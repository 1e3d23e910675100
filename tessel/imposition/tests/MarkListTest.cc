// Mark lists as keyword text and mark set files: the exact record lines,
// round trips of every kind, damaged lists, long value lists on big grids.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tessel/imposition/MarkList.h"
#include "tessel/imposition/MarkSetFile.h"
#include "tessel/imposition/SheetCalibrationMark.h"
#include "tessel/imposition/SheetCollationMark.h"
#include "tessel/imposition/SheetCropMark.h"
#include "tessel/imposition/SheetFoldingMark.h"
#include "tessel/imposition/SheetImageMark.h"
#include "tessel/imposition/SheetRegistrationMark.h"
#include "tessel/imposition/SheetTextMark.h"
#include "tessel/imposition/tests/ImpositionFakes.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/PathUtils.h"
#include "tessel/model/tests/RecordingUiSink.h"

namespace tessel {
namespace {

using testing::TemplateFixture;

// Serialises the list through WriteMarkList into a fresh string, so each test compares the whole
// output, including the CR LF line ends and the BeginMarkList and EndMarkList lines.
std::string Written(const SheetMarkList& marks) {
  std::string out;
  WriteMarkList(out, marks);
  return out;
}

// Reads `text` for `sheet`; the line of the syntax error, or nothing.
std::optional<int> Read(const std::string& text, SheetMarkList& marks, TemplateSheet* sheet) {
  // The reader works on the in-memory text, so line numbers count from the first line of `text`.
  // Only KeywordSyntaxError becomes a line number; any other exception from ReadMarkList passes
  // through to the test.
  CKeywordReader reader;
  reader.OpenBuffer(text);
  try {
    ReadMarkList(reader, marks, sheet);
  } catch (const KeywordSyntaxError& e) {
    return e.line;
  }
  return std::nullopt;
}

// A crop mark on one side with front positions {0, 0, 0, 2} and an empty back list, checked
// against the exact record text, field spacing and two-decimal lengths included.
TEST(MarkList, CropRecordByteForByte) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 2);
  common::Ref<SheetCropMark> crop(new SheetCropMark(&sheet));
  crop->sides = 1;
  crop->positions = {std::vector<int>{0, 0, 0, 2}, std::vector<int>{}};
  EXPECT_EQ(Written({crop}),
            "BeginMarkList\r\n"
            "Mark_Crop 1 1 0 0 1 0 1 1 0 0 0 0 0 () 1 10.00 0.10 3.00 4 0 0 0 0 2 \r\n"
            "EndMarkList\r\n");
  // An empty list still writes its begin and end lines.
  EXPECT_EQ(Written({}), "BeginMarkList\r\nEndMarkList\r\n");
  // The list starts with the crop mark and ends empty: ReadMarkList replaces the caller's contents
  // rather than appending to them.
  SheetMarkList marks{crop};
  EXPECT_EQ(Read("BeginMarkList\r\nEndMarkList\r\n", marks, &sheet), std::nullopt);
  EXPECT_TRUE(marks.empty());
}

// One mark of each kind with values other than the defaults, texts that
// need escapes, and an image path holding a double quote.
SheetMarkList AllKinds(TemplateSheet& sheet) {
  // Every value set below differs from its default, so a field lost in the write or read shows up
  // as a difference in the round trip.
  common::Ref<SheetCropMark> crop(new SheetCropMark(&sheet));
  crop->signatureMode = 1;
  crop->signatureNumber = 3;
  crop->allSeparations = 0;
  crop->cyan = crop->black = 1;
  crop->spotColorsOn = 1;
  // The parentheses and the backslash make the writer escape the spot colour text.
  crop->SetSpotColors("Gold (warm), Silver\\2");
  crop->lineLength = 12.5;
  crop->positions[kBack] = {0, 0};
  common::Ref<SheetFoldingMark> folding(new SheetFoldingMark(&sheet));
  folding->sides = 2;
  folding->distance = 1.25;
  common::Ref<SheetRegistrationMark> registration(new SheetRegistrationMark(&sheet));
  registration->shape = 4;
  registration->mirrorOnBack = 1;
  common::Ref<SheetTextMark> text(new SheetTextMark(&sheet));
  text->SetText("Job: $job\n(draft) \x01\xc3\xa9");
  text->fontSize = 7.5;
  text->rotation = 3;
  text->hAlign = {1, 2};
  text->anchor.InitPoint(kSheetBasedPoint, 2, 1, -4.5, 6);
  common::Ref<SheetCalibrationMark> bar(new SheetCalibrationMark(&sheet));
  bar->SetValues("100,50,,25");
  bar->showValues = 0;
  bar->cellGap = 0.5;
  // A sheet-based line anchor, so the round trip also covers line anchors alongside the point
  // anchors of the text and image marks.
  bar->anchor.InitLine(kSheetBasedLine, 1, 2, 3.5, 1.25);
  common::Ref<SheetImageMark> image(new SheetImageMark(&sheet));
  image->SetImage("/srv/marks/logo \"new\".pdf", 1, 2, 0, 10, 10, 5, 5);
  image->anchor.InitPoint(kGutterBasedPoint, 3, 0, 1, 1);
  common::Ref<SheetImageMark> plain(new SheetImageMark(&sheet));
  plain->SetImage("/srv/marks/bar.pdf", 0, 0, 1, 10, 10, 5, 5);
  common::Ref<SheetImageMark> empty(new SheetImageMark(&sheet));
  common::Ref<SheetCollationMark> collation(new SheetCollationMark(&sheet));
  collation->SetPlace(3, 1);
  collation->zigzag = 1;
  collation->emptyArea = 2.5;
  collation->textOrientation = -1;
  collation->numberingStart = 7;
  collation->numberingStep = 2;
  return {crop, folding, registration, text, bar, image, plain, empty, collation};
}

TEST(MarkList, EveryKindRoundTrips) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 2, 3);
  // Writing, reading and writing again must give identical text, so the second write is compared
  // with the first rather than with a fixed string.
  const std::string first = Written(AllKinds(sheet));
  SheetMarkList read;
  ASSERT_EQ(Read(first, read, &sheet), std::nullopt) << first;
  ASSERT_EQ(read.size(), 9u);
  EXPECT_EQ(Written(read), first);
  // A few values as they came back.
  EXPECT_EQ(read[0]->spotColors, "Gold (warm), Silver\\2");
  EXPECT_EQ(static_cast<const SheetTextMark&>(*read[3]).Text(), "Job: $job\n(draft) \x01\xc3\xa9");
  EXPECT_EQ(static_cast<const SheetTextMark&>(*read[3]).anchor.type, kSheetBasedPoint);
  EXPECT_EQ(static_cast<const SheetCalibrationMark&>(*read[4]).Values(), "100,50,,25");
  EXPECT_EQ(static_cast<const SheetImageMark&>(*read[5]).Path(), "/srv/marks/logo \"new\".pdf");
  EXPECT_EQ(static_cast<const SheetImageMark&>(*read[6]).Path(), "/srv/marks/bar.pdf");
  EXPECT_EQ(static_cast<const SheetImageMark&>(*read[6]).SizeType(), 1);
  EXPECT_EQ(static_cast<const SheetRegistrationMark&>(*read[2]).shape, 4);
  // SetPlace(3, 1) shows up as the anchor column 3 on both sides after reading.
  EXPECT_EQ(static_cast<const SheetCollationMark&>(*read[8]).Anchor().column, (std::array<int, 2>{3, 3}));
  // Every mark read is bound to the sheet passed to ReadMarkList.
  for (const auto& mark : read) EXPECT_EQ(mark->Sheet(), &sheet);
  // The image sizes are not in the record: the block is 0 x 0 after reading.
  double w = -1, h = -1;
  read[5]->GetBlockSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  // Each record is one line; the plain path is quoted, the one with a quote escaped.
  std::istringstream lines(first);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) ++count;
  // Nine records plus the begin and end lines make 11 lines.
  EXPECT_EQ(count, 11);
  EXPECT_NE(first.find("\"/srv/marks/bar.pdf\" 0 0 1\r\n"), std::string::npos);
  // A path that holds a double quote is written in the parenthesised form, so the quote needs no
  // escape inside it.
  EXPECT_NE(first.find("(/srv/marks/logo \"new\".pdf) 1 2 0\r\n"), std::string::npos);
  EXPECT_NE(first.find(" \"\"\r\n"), std::string::npos);
  EXPECT_NE(first.find("(Job: $job\\012\\050draft\\051 \\001\\303\\251) 7.50\r\n"), std::string::npos) << first;
}

// Both the list keywords and the record keywords are matched without regard to case.
TEST(MarkList, KeywordsInAnyCase) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 1);
  SheetMarkList marks;
  EXPECT_EQ(Read("beginmarklist\r\n"
                 "MARK_CROP 1 1 0 0 1 0 1 1 0 0 0 0 0 () 1 10.00 0.10 3.00 2 0 0 0\r\n"
                 "mark_Collation 1 1 0 0 3 0 1 1 0 0 0 0 0 () 2.00 15.00 10.00 0 0.00 0 1 1 1 1\r\n"
                 "eNDmARKlIST\r\n",
                 marks, &sheet),
            std::nullopt);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0]->Kind(), MarkKind::Crop);
  EXPECT_EQ(marks[1]->Kind(), MarkKind::Collation);
}

// A good crop record on line 2, the damaged record on line 3.
TEST(MarkList, DamagedRecordsFailAtTheirLine) {
  // `good` is a complete crop record; `common` and `block` are the shared leading fields of a
  // record and of a block mark, so each case below changes one token of an otherwise valid record.
  const std::string good = "Mark_Crop 1 1 0 0 1 0 1 1 0 0 0 0 0 () 1 10.00 0.10 3.00 2 0 0 0\r\n";
  const std::string block = "1 0 0 0 0 0 1 1 0 0 0 0 0.00 0.00 0.00 0.00 1 0 0.00 0.00 0.00 ";
  const std::string common = "1 0 0 3 0 1 1 0 0 0 0 0 () ";
  struct Case {
    const char* what;
    std::string line;
  };
  // In "block version 2" the first block token becomes 2; in "anchor version 2" the seventh block
  // token does.
  const Case cases[] = {
      {"unknown keyword", "Mark_Star 1 " + common},
      {"a number for a keyword", "12 " + common},
      {"kind version 2", "Mark_Crop 2 " + common + "1 10.00 0.10 3.00 0 0"},
      {"common version 2", "Mark_Crop 1 2 0 0 3 0 1 1 0 0 0 0 0 () 1 10.00 0.10 3.00 0 0"},
      {"line version 2", "Mark_Folding 1 " + common + "2 10.00 0.10 3.00 0 0"},
      {"block version 2", "Mark_Text 1 " + common + "2" + block.substr(1) + "(x) 9.00"},
      {"anchor version 2", "Mark_Image 1 " + common + "1 0 0 0 0 0 2" + block.substr(13) + "\"\""},
      {"a missing token", "Mark_Crop 1 1 0 0 3 0 1 1 0 0 0 0 () 1 10.00 0.10 3.00 0 0"},
      {"a string for a number", "Mark_Calibration 1 " + common + block + "(8) 0.30 1 1 (1,2)"},
      {"a negative count", "Mark_Crop 1 " + common + "1 10.00 0.10 3.00 -2 0 0 0"},
      {"an int beyond int", "Mark_Crop 1 " + common + "1 10.00 0.10 3.00 2 0 0 99999999999"},
      {"a length beyond any sheet", "Mark_Crop 1 " + common + "1 1e300 0.10 3.00 0 0"},
      {"an infinite length", "Mark_Crop 1 " + common + "1 1e999 0.10 3.00 0 0"},
      {"a spot text over 1999 bytes",
       "Mark_Crop 1 1 0 0 3 0 1 1 0 0 0 0 0 (" + std::string(2000, 'x') + ") 1 10.00 0.10 3.00 0 0"},
      {"a size type of 2", "Mark_Image 1 " + common + block + "\"a.pdf\" 0 0 2"},
      {"a negative page", "Mark_Image 1 " + common + block + "\"a.pdf\" 0 -1 1"},
  };
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 1);
  for (const Case& c : cases) {
    SheetMarkList marks;
    EXPECT_EQ(Read("BeginMarkList\r\n" + good + c.line + "\r\nEndMarkList\r\n", marks, &sheet), 3) << c.what;
    // Read does not clear marks on failure: the records read before the error remain in the list.
    ASSERT_EQ(marks.size(), 1u) << c.what;  // the mark read before the error stays
    EXPECT_EQ(marks[0]->Kind(), MarkKind::Crop);
  }
  // The lines themselves are sound: the same records with the fault mended read.
  SheetMarkList marks;
  // The Text record with the version 1 block reads cleanly, which shows that the "block version 2"
  // case fails only on its changed token.
  EXPECT_EQ(Read("BeginMarkList\r\n" + good + "Mark_Text 1 " + common + block + "(x) 9.00\r\nEndMarkList\r\n",
                 marks, &sheet),
            std::nullopt);
  // Together with the 2000-byte case, this marks 1999 bytes as the largest spot colour text
  // accepted.
  EXPECT_EQ(Read("BeginMarkList\r\nMark_Crop 1 1 0 0 1 0 1 1 0 0 0 0 0 (" + std::string(1999, 'x') +
                     ") 1 10.00 0.10 3.00 0 0\r\nEndMarkList\r\n",
                 marks, &sheet),
            std::nullopt);
  // A token missing at the end of a record is noticed where the reader
  // looks for it: on the next line.
  EXPECT_EQ(Read("BeginMarkList\r\n" + good + "Mark_Registration 1 " + common +
                     "1 10.00 0.10 3.00 0 0\r\nEndMarkList\r\n",
                 marks, &sheet),
            4);
  // The list's own keywords.
  EXPECT_EQ(Read("BeginMarks\r\n", marks, &sheet), 1);
  // No end: the input ran out after line 4, where the reader counts line 5.
  EXPECT_EQ(Read("\r\n\r\nBeginMarkList\r\n" + good, marks, &sheet), 5);
  // The crop record read before the input ran out stays in the list.
  EXPECT_EQ(marks.size(), 1u);
  // Empty input is a syntax error, yet the list is cleared first, because clearing happens before
  // anything is read.
  EXPECT_TRUE(Read("", marks, &sheet).has_value());
  EXPECT_TRUE(marks.empty());
}

TEST(MarkList, UnpairedValuesAreDropped) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 1);
  SheetMarkList marks;
  ASSERT_EQ(Read("BeginMarkList\r\n"
                 "Mark_Crop 1 1 0 0 3 0 1 1 0 0 0 0 0 () 1 10.00 0.10 3.00 3 1 0 2 2 5\r\n"
                 "EndMarkList\r\n",
                 marks, &sheet),
            std::nullopt);
  // The odd-length value list loses its unpaired value.
  const auto& crop = static_cast<const SheetCropMark&>(*marks[0]);
  EXPECT_EQ(crop.positions[kFront], (std::vector<int>{0, 2}));
  EXPECT_TRUE(crop.positions[kBack].empty());
  // A side with no values needs no margin and prints nothing there.
  EXPECT_EQ(crop.SpaceLeft(kBack) + crop.SpaceTop(kBack), 0);
}

// With default positions a crop record on 20 x 20 cells is about 20,000
// characters and a registration record about 30,000: the value lists go
// on further lines, no line longer than the reader keeps.
TEST(MarkList, BigGridsRoundTrip) {
  TemplateFixture f;
  // A 20 x 20 grid makes the value lists long enough that a single-line record would pass the
  // reader's line limit.
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 20, 20, 3);
  const SheetMarkList marks{SheetMarkRef(new SheetCropMark(&sheet)), SheetMarkRef(new SheetFoldingMark(&sheet)),
                            SheetMarkRef(new SheetRegistrationMark(&sheet))};
  const std::string first = Written(marks);
  std::istringstream lines(first);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // getline splits only at LF, so each line keeps its CR; that is the extra 1.
    EXPECT_LE(line.size(), CKeywordReader::kMaxLine + 1) << "line " << count;  // + the CR
  }
  // More than the five lines that three one-line records plus the begin and end lines would take,
  // so at least one record was split.
  EXPECT_GT(count, 5);
  SheetMarkList read;
  ASSERT_EQ(Read(first, read, &sheet), std::nullopt);
  ASSERT_EQ(read.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(static_cast<const SheetLineMark&>(*read[i]).positions,
              static_cast<const SheetLineMark&>(*marks[i]).positions);
  }
  EXPECT_EQ(static_cast<const SheetCropMark&>(*read[0]).positions[kFront].size(), 3200u);
  // Split records must write back identically, so the split points are deterministic.
  EXPECT_EQ(Written(read), first);
  // Records that fit keep their one line, exactly as before.
  TemplateSheet& small = f.AddSheet(kSheetwiseTurn, 2, 2, 3);
  const std::string few = Written({SheetMarkRef(new SheetRegistrationMark(&small))});
  // Begin, one record and end: exactly three LF characters.
  EXPECT_EQ(std::count(few.begin(), few.end(), '\n'), 3);
}

class MarkSetFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A folder named with the process id, so concurrent test processes do not share files;
    // TearDown removes it with its contents.
    folder = GetTempFolder() / ("mark-sets-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
};

TEST_F(MarkSetFileTest, SaveAndLoad) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 2, 3);
  const SheetMarkList marks = AllKinds(sheet);
  const auto path = folder / "set.mrk";
  SaveMarkSetFile(path, marks);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file holds exactly the WriteMarkList text, with no header or trailer.
  EXPECT_EQ(bytes, Written(marks));
  // Nothing but the file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);

  TemplateSheet& other = f.AddSheet(kSheetwiseTurn, 2, 2);
  SheetMarkList loaded;
  // Loading binds the marks to the sheet given here, not to the sheet they were saved from;
  // nullopt means success.
  EXPECT_EQ(LoadMarkSetFile(path, &other, loaded), std::nullopt);
  ASSERT_EQ(loaded.size(), marks.size());
  EXPECT_EQ(loaded[0]->Sheet(), &other);
  EXPECT_EQ(Written(loaded), bytes);
}

// Unlike ReadMarkList, LoadMarkSetFile leaves the caller's list untouched when it fails.
TEST_F(MarkSetFileTest, ErrorsKeepTheCallersMarks) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 1);
  const SheetMarkList mine{SheetMarkRef(new SheetCropMark(&sheet))};
  SheetMarkList marks = mine;

  const auto damaged = folder / "damaged.mrk";
  std::ofstream(damaged, std::ios::binary) << "BeginMarkList\r\n"
                                              "Mark_Crop 1 1 0 0 1 0 1 1 0 0 0 0 0 () 1 10.00 0.10 3.00 0 0\r\n"
                                              "Mark_Crop 1 1 0 0 1 0 1 1 0 0 0 0 0 () 2 10.00 0.10 3.00 0 0\r\n"
                                              "EndMarkList\r\n";
  // The third line is the second crop record, whose line version is 2.
  EXPECT_EQ(LoadMarkSetFile(damaged, &sheet, marks),
            "Syntax error in the mark file \"" + damaged.string() + "\" at line 3");
  EXPECT_EQ(marks, mine);

  const auto missing = folder / "missing.mrk";
  const auto error = LoadMarkSetFile(missing, &sheet, marks);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find(missing.string()), std::string::npos) << *error;
  EXPECT_EQ(marks, mine);
  // A folder path fails as well and also leaves the list unchanged.
  ASSERT_TRUE(LoadMarkSetFile(folder, &sheet, marks));  // a folder is no mark file
  EXPECT_EQ(marks, mine);

  // Told to the user: the damaged file in an error box, the missing one as
  // a file error with a beep.
  test::RecordingUiSink sink;
  // With a sink, failures return false and are reported to the sink instead of returned as text.
  EXPECT_FALSE(LoadMarkSetFile(damaged, &sheet, marks, sink));
  EXPECT_FALSE(LoadMarkSetFile(missing, &sheet, marks, sink));
  ASSERT_EQ(sink.calls.size(), 3u);
  // The message call records its title, text, button label and further numeric arguments as one
  // string.
  EXPECT_EQ(sink.calls[0], "message Error: Syntax error in the mark file \"" + damaged.string() + "\" at line 3 [OK] 1 1 4");
  // The beep is recorded before the missing file's file-error call.
  EXPECT_EQ(sink.calls[1], "beep");
  EXPECT_EQ(sink.calls[2].rfind("file error missing.mrk: Cannot open the mark file", 0), 0u) << sink.calls[2];
  EXPECT_EQ(marks, mine);
  SaveMarkSetFile(damaged, {});
  // Loading a saved empty list succeeds, empties the caller's list and reports nothing to the
  // sink.
  EXPECT_TRUE(LoadMarkSetFile(damaged, &sheet, marks, sink));
  EXPECT_TRUE(marks.empty());
  EXPECT_EQ(sink.calls.size(), 3u);

  // A save that cannot complete leaves the old file as it was.
  const auto kept = folder / "kept.mrk";
  std::ofstream(kept, std::ios::binary) << "old";
  // A read-only folder makes the save fail, which tests that the old file survives a failed save.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // A superuser can write despite the permissions, so both checks apply only when the folder is
  // really read-only.
  const bool writable = ::access(folder.c_str(), W_OK) == 0;  // true for a superuser
  if (!writable) {
    EXPECT_THROW(SaveMarkSetFile(kept, mine), std::system_error);
  }
  // Write permission is restored before reading the file and before TearDown, whose remove_all
  // needs it.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  std::ifstream in(kept, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!writable) {
    EXPECT_EQ(bytes, "old");
  }
  // Missing parent folders are not created: the save throws instead.
  EXPECT_THROW(SaveMarkSetFile(folder / "no" / "such" / "folder.mrk", mine), std::system_error);
}

}  // namespace
}  // namespace tessel
