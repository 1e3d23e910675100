/*
 * Tests the print dialog's model functions, which run without a dialog. It covers parsing a
 * page-range text into ranges, or into an error code with a caret offset. It covers cutting
 * zero-based layout lists by those ranges, by odd or even layout number and by the dialog's range
 * choice. It covers the remembered "layoutSize,fit2Page,name" printer entries and the mapping from
 * a print setup to the state of each control. Each test walks a case table, with SCOPED_TRACE
 * naming the failing case.
 */
#include "tessel/output/PrintDialogModel.h"

#include <gtest/gtest.h>

namespace {

using namespace tessel::output;

// Zero-based indices of five layouts, which are layout numbers 1 to 5.
std::vector<int> Five() { return {0, 1, 2, 3, 4}; }

// The text counts layouts from one and the kept list is zero-based, so "3, 5-7;9-" over ten
// layouts keeps 2, 4, 5, 6, 8 and 9. Commas and semicolons both separate items, "9-" runs to the
// last layout and "-2" starts at the first. Text with no item at all gives 11, and a malformed
// item gives 10. "50" parses but keeps nothing.
TEST(PrintRange, ItemsRangesAndErrorsWithCarets) {
  struct Case {
    const char* text;
    int error;            // 0 for none
    // Offset into `text` of the error: 3 for "4-2" (just after the reversed range), 2 for "1 2"
    // (the second number).
    std::size_t caret;
    std::vector<int> kept;  // of ten layouts
  } cases[] = {
      {"3, 5-7;9-", 0, 0, {2, 4, 5, 6, 8, 9}},
      {"-2", 0, 0, {0, 1}},
      {" 2 - 4 ,, ;", 0, 0, {1, 2, 3}},
      {"-, 10", 0, 0, {9}},
      {"7-", 0, 0, {6, 7, 8, 9}},
      {"50", 0, 0, {}},  // parses; the empty list is refused by the caller
      {"-", 11, 0, {}},
      {"", 11, 0, {}},
      {" , ;", 11, 0, {}},
      {"4-2", 10, 3, {}},
      {"1,4-2 ,3", 10, 6, {}},
      {"x", 10, 0, {}},
      {"1 2", 10, 2, {}},
      {"2-x", 10, 2, {}},
      {"2-3 4", 10, 4, {}},
      {"3+", 10, 1, {}},
      {"99999999999", 10, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RangeParse r = ParsePrintRange(c.text);
    EXPECT_EQ(r.ok, c.error == 0);
    EXPECT_EQ(r.text, c.error);
    // A refused text yields no ranges to apply, so only the caret is checked.
    if (c.error) {
      EXPECT_EQ(r.caret, c.caret);
      continue;
    }
    std::vector<int> layouts{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    KeepInRanges(layouts, r.ranges);
    EXPECT_EQ(layouts, c.kept);
  }
}

// Odd and even go by layout number (index + 1), not by position in the list: in {1, 2, 6}, layout
// 2 (index 1) is even, while layouts 3 and 7 are odd.
TEST(PrintRange, OddAndEvenCountFromOne) {
  struct Case {
    std::vector<int> in;
    int choice;
    std::vector<int> kept;
  } cases[] = {
      {Five(), 0, Five()},
      {Five(), 1, {0, 2, 4}},  // layouts 1, 3, 5
      {Five(), 2, {1, 3}},     // layouts 2, 4
      {{3}, 1, {}},            // layout 4 alone is even
      {{1, 2, 6}, 2, {1}},
  };
  for (auto& c : cases) {
    KeepOddEven(c.in, c.choice);
    EXPECT_EQ(c.in, c.kept) << "choice " << c.choice;
  }
}

// FilterLayouts takes the list, the current index (2 here), the range choice, the text and the
// odd/even choice. Choice 0 keeps only the current layout and never parses the text, choice 1
// keeps all and ignores the text, and choice 2 parses the text. Any error, including an empty
// result (11), leaves the list unchanged. Example "2-" with odd: layouts 2 to 5 are cut to 3 and
// 5, indices 2 and 4.
TEST(PrintRange, LayoutListAtOk) {
  struct Case {
    int printRange;
    const char* text;
    int oddEven;
    int error;
    std::vector<int> kept;  // of five layouts, the third current
  } cases[] = {
      {0, "x", 1, 0, {2}},            // current: neither range nor filter
      {1, "x", 0, 0, Five()},
      {1, "", 2, 0, {1, 3}},
      {2, "2-", 1, 0, {2, 4}},
      {2, "50", 0, 11, Five()},       // only layouts the document lacks
      {2, "2", 1, 11, Five()},        // the filter leaves nothing
      {2, "1-x", 0, 10, Five()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int> layouts = Five();
    RangeParse r = FilterLayouts(layouts, 2, c.printRange, c.text, c.oddEven);
    EXPECT_EQ(r.ok, c.error == 0);
    EXPECT_EQ(r.text, c.error);
    EXPECT_EQ(layouts, c.kept) << "a refused list stays as it was";
  }
}

// Entries are "layoutSize,fit2Page,name" with 0 or 1 flags. FindPrinterEntry drops malformed
// entries ("2,0", "1;0", "x", "", "1,1") and returns the first exact-name match, dropping later
// duplicates. Names match with case: "proof" is not "Proof". With no match, "0,0,<name>" is
// appended and both flags come back false. Other printers' entries stay in their order.
TEST(PrintRange, FindPrinterEntryPrunes) {
  struct Case {
    std::vector<std::string> entries;
    const char* name;
    bool layoutSize, fit2Page;
    std::vector<std::string> after;
  } cases[] = {
      {{"1,0,Proof"}, "Proof", true, false, {"1,0,Proof"}},
      {{"2,0,Proof", "1;0,Proof", "0,1,Proof"}, "Proof", false, true, {"0,1,Proof"}},
      {{"1,1,Proof", "0,0,Proof"}, "Proof", true, true, {"1,1,Proof"}},
      {{"1,1,proof", "x", "", "1,1"}, "Proof", false, false, {"1,1,proof", "0,0,Proof"}},
      {{"0,1,Other", "1,1,Proof", "1,0,Other"}, "Proof", true, true, {"0,1,Other", "1,1,Proof", "1,0,Other"}},
      {{}, "PDF File", false, false, {"0,0,PDF File"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrinterFlags f = FindPrinterEntry(c.entries, c.name);
    EXPECT_EQ(f.layoutSize, c.layoutSize);
    EXPECT_EQ(f.fit2Page, c.fit2Page);
    EXPECT_EQ(c.entries, c.after);
  }
  std::vector<std::string> entries{"1,1,Proof", "0,0,Proof", "0,0,Gone", "1,0,PDF File"};
  // The first Proof entry is rewritten in place and the later "0,0,Proof" duplicate is removed,
  // while other printers' entries stay.
  SetPrinterEntry(entries, "Proof", {false, true});
  EXPECT_EQ(entries, (std::vector<std::string>{"0,1,Proof", "0,0,Gone", "1,0,PDF File"}));
  entries.insert(entries.end(), {"2,0,Proof", "1,1", "1;0,PDF File"});  // malformed: no printer's
  // Here names match without case ("pdf file" keeps "PDF File"). Unlisted ("Gone") and malformed
  // entries are dropped.
  KeepListedPrinters(entries, {"pdf file", "Proof"});
  EXPECT_EQ(entries, (std::vector<std::string>{"0,1,Proof", "1,0,PDF File"}));
}

// Output type 0 and 1 are the file cases and 2 is a printer. The comment row names the
// PrintControls fields in the order the braces fill them.
TEST(PrintControls, TruthTable) {
  using CS = ControlState;
  struct Case {
    const char* what;
    PrintControlInput in;
    PrintControls out;
  };
  // Plate lists and colours go together, page names are on and the print-to-file check is off, so
  // each case varies only what it names.
  auto in = [](int type, bool capable, bool filePort, bool ls, bool fit, bool plates, bool asColor) {
    PrintControlInput i;
    i.outputType = type;
    i.postScriptCapable = capable;
    i.filePort = filePort;
    i.layoutSize = ls;
    i.fit2Page = fit;
    i.hasPlateLists = plates;
    i.allTypeAsColor = asColor;
    i.hasColours = plates;
    i.printPageNames = true;
    i.printToFile = false;
    return i;
  };
  //                      props  capable where  toFile       layoutSize   preview      separations  fit          names        colours
  Case cases[] = {
      {"PDF file", in(0, false, false, false, true, true, true),
       {false, true, true, CS{true, false}, CS{true, false}, CS{false, false}, CS{true, true}, CS{false, false}, CS{false, false}, true}},
      {"PS file", in(1, true, false, true, false, false, false),
       {false, true, true, CS{true, false}, CS{true, false}, CS{}, CS{}, CS{false, false}, CS{false, false}, false}},
      {"printer plain", in(2, true, false, false, false, false, false),
       {true, true, false, CS{false, true}, CS{false, true}, CS{}, CS{}, CS{false, true}, CS{false, false}, false}},
      {"file port", in(2, true, true, false, false, false, false),
       {true, true, false, CS{true, false}, CS{false, true}, CS{}, CS{}, CS{false, true}, CS{false, false}, false}},
      {"1,0,Proof", in(2, true, false, true, false, false, false),
       {true, true, false, CS{false, true}, CS{true, true}, CS{}, CS{}, CS{false, false}, CS{false, false}, false}},
      {"fit remembered", in(2, true, false, false, true, false, false),
       {true, true, false, CS{false, true}, CS{false, true}, CS{}, CS{}, CS{true, true}, CS{true, true}, false}},
      {"not PostScript", in(2, false, false, true, false, false, false),
       {true, false, false, CS{false, true}, CS{false, false}, CS{}, CS{}, CS{true, false}, CS{true, true}, false}},
      {"plates as preview", in(2, true, false, false, false, true, true),
       {true, true, false, CS{false, true}, CS{false, true}, CS{true, true}, CS{false, true}, CS{true, false}, CS{true, true}, false}},
      {"plates as separations", in(2, true, false, false, false, true, false),
       {true, true, false, CS{false, true}, CS{false, true}, CS{false, true}, CS{true, true}, CS{false, true}, CS{false, false}, true}},
  };
  // Each field is compared on its own so that a failure names the control that differs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PrintControls got = UpdateControls(c.in);
    EXPECT_EQ(got.properties, c.out.properties);
    EXPECT_EQ(got.capable, c.out.capable);
    EXPECT_EQ(got.whereList, c.out.whereList);
    EXPECT_EQ(got.printToFile, c.out.printToFile);
    EXPECT_EQ(got.layoutSize, c.out.layoutSize);
    EXPECT_EQ(got.colourPreview, c.out.colourPreview);
    EXPECT_EQ(got.separations, c.out.separations);
    EXPECT_EQ(got.fitToPage, c.out.fitToPage);
    EXPECT_EQ(got.pageNames, c.out.pageNames);
    EXPECT_EQ(got.colourList, c.out.colourList);
  }
  // The operator's print-to-file check counts for an ordinary printer only.
  PrintControlInput i = in(2, true, false, false, false, false, false);
  i.printToFile = true;
  EXPECT_EQ(UpdateControls(i).printToFile, (CS{true, true}));
}

}  // namespace
