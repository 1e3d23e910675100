/*
 * Checks how the text catalog reads override files and writes them back. Override files have
 * bracketed section names and numbered, quoted texts. The catalog takes escape sequences and
 * refuses texts whose printf conversions differ from the built-in ones. SmallCatalog gives each
 * parameterised case a private catalog, so those cases never touch the shared instance. The
 * singleton tests call Reset first, so each starts from the built-in texts, and the round-trip
 * test runs serialize, write, reset and read again, in that order.
 */
#include "tessel/model/TextCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/TempFolder.h"
#include "tessel/model/tests/RecordingUiSink.h"

namespace fs = std::filesystem;

namespace tessel {
namespace {

// Reads in binary so the CR LF line ends written by the catalog are compared byte for byte.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A small catalog of its own, so each case starts from the built-in texts.
struct SmallCatalog {
  // Id 7 is added twice to show which duplicate an override reaches, id 9 has no text at all, and
  // id 2 carries a %s then %d pair for the conversion checks.
  SmallCatalog() {
    auto& doc = catalog.AddSection("LayoutDoc");
    doc.Add(1, "one");
    doc.Add(2, "Syntax error in the file \"%s\" at line %d");
    doc.Add(7, "first seven");
    doc.Add(7, "second seven");
    doc.Add(9, nullptr);
    catalog.AddSection("MessageBox").Add(3, "OK");
  }
  // The section must exist, because FindSection's result is used unchecked; a null text becomes
  // "(null)" so cases can compare plain strings.
  std::string Text(const char* section, int id) {
    const char* t = catalog.FindSection(section)->GetText(id);
    return t ? t : "(null)";
  }
  TextCatalog catalog;
};

// One override file applied to a fresh SmallCatalog, and the text one section and id must hold
// afterwards.
struct CatalogCase {
  const char* name;
  const char* file;
  const char* section;
  int id;
  const char* text;
};

// Makes gtest print the case name instead of the struct's raw bytes.
void PrintTo(const CatalogCase& c, std::ostream* os) { *os << c.name; }

class CatalogFile : public testing::TestWithParam<CatalogCase> {};

TEST_P(CatalogFile, Reads) {
  SmallCatalog c;
  // A null sink means a refused line reports to no one.
  c.catalog.Apply(GetParam().file, nullptr);
  EXPECT_EQ(c.Text(GetParam().section, GetParam().id), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogFile,
    testing::Values(
        CatalogCase{"EntryBeforeFirstSection", "1 = \"x\"\n[LayoutDoc]\n", "LayoutDoc", 1, "one"},
        CatalogCase{"NameAnyCaseTrailingWords", "  [layoutDOC] words\n1 = \"x\"", "LayoutDoc", 1, "x"},
        CatalogCase{"UnclosedBracketEndsBlock", "[LayoutDoc]\n[Broken\n1 = \"x\"\n", "LayoutDoc", 1, "one"},
        CatalogCase{"UnclosedBracketThenSection", "[LayoutDoc]\n[Broken\n1 = \"x\"\n[MessageBox]\n3 = \"Fine\"",
                    "MessageBox", 3, "Fine"},
        CatalogCase{"UnknownSectionThenKnown", "[Nope]\n1 = \"x\"\n[LayoutDoc]\n1 = \"y\"", "LayoutDoc", 1, "y"},
        CatalogCase{"UnknownSectionIgnored", "[Nope]\n1 = \"x\"\n", "LayoutDoc", 1, "one"},
        CatalogCase{"QuotesInsideText", "[LayoutDoc]\n1 = \"say \"hi\" now\" tail", "LayoutDoc", 1, "say \"hi\" now"},
        CatalogCase{"BackslashN", "[LayoutDoc]\n1 = \"a\\nb\\rc\\\\d\"", "LayoutDoc", 1, "a\nb\rc\\d"},
        CatalogCase{"OtherBackslashStays", "[LayoutDoc]\n1 = \"C:\\temp\\x\\\"", "LayoutDoc", 1, "C:\\temp\\x\\"},
        CatalogCase{"EmptyText", "[LayoutDoc]\n1 = \"\"", "LayoutDoc", 1, ""},
        CatalogCase{"SingleQuoteChangesNothing", "[LayoutDoc]\n1 = \"x", "LayoutDoc", 1, "one"},
        CatalogCase{"LeadingZeros", "[LayoutDoc]\n0001 = \"x\"", "LayoutDoc", 1, "x"},
        CatalogCase{"MinusIgnored", "[LayoutDoc]\n-1 = \"x\"", "LayoutDoc", 1, "one"},
        CatalogCase{"LetterIgnored", "[LayoutDoc]\nx1 = \"x\"", "LayoutDoc", 1, "one"},
        CatalogCase{"NoTextEntryCannotBeSet", "[LayoutDoc]\n9 = \"x\"", "LayoutDoc", 9, "(null)"},
        CatalogCase{"DuplicateIdFirstWins", "[LayoutDoc]\n7 = \"x\"", "LayoutDoc", 7, "x"},
        CatalogCase{"LaterLineWins", "[LayoutDoc]\n1 = \"a\"\n[MessageBox]\n[LayoutDoc]\n1 = \"b\"", "LayoutDoc", 1, "b"},
        CatalogCase{"SameConversionsAccepted", "[LayoutDoc]\n2 = \"Hiba: %-20s, sor %5d\"", "LayoutDoc", 2,
                    "Hiba: %-20s, sor %5d"},
        CatalogCase{"ChangedConversionsRefused", "[LayoutDoc]\n2 = \"%d %s\"", "LayoutDoc", 2,
                    "Syntax error in the file \"%s\" at line %d"},
        CatalogCase{"AddedConversionRefused", "[LayoutDoc]\n1 = \"one %s\"", "LayoutDoc", 1, "one"}),
    [](const testing::TestParamInfo<CatalogCase>& info) { return std::string(info.param.name); });

// "%n" differs from the built-in %s and %d, so exactly one warning names the section and id. The
// following line still applies.
TEST(TextCatalog, RefusedOverrideIsReportedAsWarning) {
  SmallCatalog c;
  test::RecordingUiSink sink;
  c.catalog.Apply("[LayoutDoc]\n2 = \"%n\"\n1 = \"fine\"\n", &sink);
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_NE(sink.calls[0].find("warning tessel.str: [LayoutDoc] 2"), std::string::npos) << sink.calls[0];
  EXPECT_EQ(c.Text("LayoutDoc", 1), "fine");
}

// %% is no conversion and width or precision digits are ignored. A length modifier, a star width,
// a positional "1$" or a lone trailing % each count as a difference, and so does a different
// count.
TEST(TextCatalog, SameConversions) {
  EXPECT_TRUE(SameConversions("a %s b %d", "%s-%d!"));
  EXPECT_TRUE(SameConversions("100%% %s", "%s"));
  EXPECT_TRUE(SameConversions("%5.2f", "%.3f"));
  EXPECT_FALSE(SameConversions("%s", "%s %s"));
  EXPECT_FALSE(SameConversions("%d", "%ld"));
  EXPECT_FALSE(SameConversions("%d", "%*d"));
  EXPECT_FALSE(SameConversions("%s", "%"));
  EXPECT_FALSE(SameConversions("%s", "%1$s"));
  EXPECT_TRUE(SameConversions("none", "still none"));
}

// Reset restores the built-in texts of the process-wide catalog. The id checks are ordered:
// binary_search is only sound once the ids are shown sorted and unique. Lookups ignore the section
// name's case, and an unknown id or section gives null.
TEST(TextCatalog, BuiltInOrderIsFixed) {
  TextCatalog& catalog = TextCatalog::Instance();
  catalog.Reset();
  const auto& s = catalog.Sections();
  ASSERT_EQ(s.size(), 27u);
  EXPECT_EQ(s.front()->Name(), "BindingBar");
  EXPECT_EQ(s[23]->Name(), "Command");
  EXPECT_EQ(s.back()->Name(), "WQ5Caller");
  EXPECT_EQ(s[23]->GetKind(), CTextCatalogSection::kTable);
  std::vector<int> ids;
  for (auto* e : s[23]->Entries()) ids.push_back(e->Id());
  // Every command's "prompt\ntooltip", by ascending id.
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  for (int id : {32823, 32852, 32861, 32960, 57345, 57600, 57601, 57637, 57681})
    EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), id)) << id;
  EXPECT_STREQ(CatalogText("Command", 57601), "Open an existing document\nOpen");
  EXPECT_STREQ(CatalogText("LayoutDoc", 2), "Syntax error in the file \"%s\" at line %d");
  EXPECT_STREQ(CatalogText("pagelayoutoperations", 85), "Remove custom run-page params");
  EXPECT_STREQ(CatalogText("MessageBox", 501), "Error");
  EXPECT_EQ(CatalogText("LayoutDoc", 99), nullptr);
  EXPECT_EQ(CatalogText("Nope", 1), nullptr);
}

TEST(TextCatalog, WriteBackReadsBackUnchanged) {
  TextCatalog& catalog = TextCatalog::Instance();
  catalog.Reset();
  // Texts with everything the file form must carry.
  catalog.FindSection("PageLayout")->Find(1)->Replace("line\r\nbreaks \"quotes\" C:\\path\\n \\\\ end\\");
  catalog.FindSection("Command")->Find(57601)->Replace("Megnyit\xc3\xa1s\nOpen");
  const std::string first = catalog.Serialize();
  // Ids are right-aligned in four columns, as "   1 =" and "  85 =" show, and each line ends in CR
  // LF.
  EXPECT_EQ(first.substr(0, 14), "[BindingBar]\r\n");
  EXPECT_NE(first.find("[LayoutDoc]\r\n   1 = \"%s\\nThis file"), std::string::npos);
  EXPECT_NE(first.find("  85 = \"Remove custom run-page params\"\r\n"), std::string::npos);

  const fs::path file = platform::PrivateTempFolder() / "roundtrip.str";
  // With no file present and writing allowed, the current catalog is written out.
  LoadTextCatalog(file, true);  // no file yet: writes the current catalog
  EXPECT_EQ(ReadAll(file), first);

  catalog.Reset();
  test::RecordingUiSink sink;
  // Reading writes the file again; the same bytes prove that read and write undo each other, and
  // the empty sink proves nothing was refused.
  LoadTextCatalog(file, true, &sink);
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_EQ(std::string(CatalogText("PageLayout", 1)), "line\r\nbreaks \"quotes\" C:\\path\\n \\\\ end\\");
  EXPECT_EQ(ReadAll(file), first);  // the second write is byte-identical
  catalog.Reset();
}

TEST(TextCatalog, Windows1252FileIsDecoded) {
  TextCatalog& catalog = TextCatalog::Instance();
  catalog.Reset();
  const fs::path file = platform::PrivateTempFolder() / "cp1252.str";
  // The file holds single bytes above 0x7F, and each must come back as the two-byte UTF-8 sequence
  // in the expected text. False means the file is not written back.
  std::ofstream(file, std::ios::binary) << "[MessageBox]\r\n   3 = \"Rendben \xe9s k\xe9sz\"\r\n";
  LoadTextCatalog(file, false);
  EXPECT_STREQ(CatalogText("MessageBox", 3), "Rendben \xc3\xa9s k\xc3\xa9sz");
  catalog.Reset();
}

// A missing file is silent. A directory gives a beep, then a "file error" line naming the file. A
// fifo adds two more calls and leaves the built-in "OK" in place.
TEST(TextCatalog, MissingFileIsSilentAndReadErrorIsReported) {
  TextCatalog& catalog = TextCatalog::Instance();
  catalog.Reset();
  test::RecordingUiSink sink;
  LoadTextCatalog(platform::PrivateTempFolder() / "absent.str", false, &sink);
  EXPECT_TRUE(sink.calls.empty());
  const fs::path folder = platform::PrivateTempFolder() / "folder.str";
  fs::create_directories(folder);
  LoadTextCatalog(folder, false, &sink);
  ASSERT_EQ(sink.calls.size(), 2u);
  EXPECT_EQ(sink.calls[0], "beep");
  EXPECT_EQ(sink.calls[1].rfind("file error folder.str", 0), 0u) << sink.calls[1];
  // A pipe in its place is refused at once instead of waiting for a writer.
  const fs::path pipe = platform::PrivateTempFolder() / "pipe.str";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  LoadTextCatalog(pipe, false, &sink);
  ASSERT_EQ(sink.calls.size(), 4u);
  EXPECT_EQ(sink.calls[3], "file error pipe.str: not a regular file");
  EXPECT_STREQ(CatalogText("MessageBox", 3), "OK");
}

}  // namespace
}  // namespace tessel
