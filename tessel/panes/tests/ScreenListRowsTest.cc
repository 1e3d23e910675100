// The Screens pane's rows and commands without the widgets: row texts in
// both modes (bad values from files included), when a refresh may rewrite
// in place, which screens a selection collects, the dialog's start values
// and the replacements handed to "Modify screen".
#include "tessel/panes/bars/ScreenListRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/tests/TestFolder.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/WorkFileOperations.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace tessel {
namespace {

CScreen Make(const char* name, double f, double a, double rf = 0, double ra = 0) {
  CScreen s;
  s.Set(name, f, a);
  s.replacementFrequency = rf;
  s.replacementAngle = ra;
  return s;
}

// A layout set with two work files a.pdf (id 11) and b.pdf (id 12) whose
// screens the test sets as it likes.
class ScreenListRowsTest : public test_support::FolderTest {
protected:
  void SetUp() override {
    FolderTest::SetUp();
    workfile_fixtures::WorkFile file;
    file.pages.resize(1);
    for (const char* name : {"a.pdf", "b.pdf"}) {
      const std::string path = (folder() / name).string();
      workfile_fixtures::WriteWorkFile(path, file);
      ASSERT_TRUE(set.AddWorkFile(path, name[0] == 'a' ? 11 : 12, 0));
    }
    a().screens = {Make("Cyan", 133, 15), Make("Black", 0, 0, 120, 45)};
    b().screens.clear();
  }
  CDocWorkFile& a() { return *set.FindDocWorkFile(11); }
  CDocWorkFile& b() { return *set.FindDocWorkFile(12); }
  static std::vector<std::string> Texts(const ScreenRows& rows) {
    std::vector<std::string> texts;
    for (const ScreenRow& r : rows.rows)
      texts.push_back((r.header ? "# " : "") + r.texts[0] + "|" + r.texts[1] + "|" + r.texts[2]);
    return texts;
  }
  CPageLayoutSet set;
};

TEST_F(ScreenListRowsTest, RowsOfBothModesAndTheirTexts) {
  ScreenRows rows = MakeScreenRows(set);
  EXPECT_EQ(rows.mode, 0);
  // A file without screens keeps its header row.
  EXPECT_EQ(Texts(rows), (std::vector<std::string>{"# a.pdf||", "Cyan|133 lpi  15\xc2\xb0|",
                                                   "Black|undefined|120 lpi  45\xc2\xb0", "# b.pdf||"}));
  EXPECT_EQ(rows.rows[2].itemData, 11u);
  EXPECT_EQ(rows.rows[3].itemData, 0u);
  EXPECT_EQ(rows.rows[3].headerRow, 3);

  set.SetScreenMode(1, {Make("Cyan", 133, 15, 150.5, -7.25), Make("Magenta", 1e20, 75)}, {});
  rows = MakeScreenRows(set);
  EXPECT_EQ(rows.mode, 1);
  EXPECT_EQ(Texts(rows),
            (std::vector<std::string>{"Cyan|133 lpi  15\xc2\xb0|150.5 lpi  -7.25\xc2\xb0", "Magenta|1e+20 lpi  75\xc2\xb0|"}));
  for (const ScreenRow& r : rows.rows) EXPECT_EQ(r.itemData, 1u);

  // Values a file should not hold show as they are, "inf" as text.
  const struct {
    double f, a;
    const char* text;
  } values[] = {
      {-10, 0, "-10 lpi  0\xc2\xb0"},
      {std::numeric_limits<double>::infinity(), 45, "inf lpi  45\xc2\xb0"},
      {150, -std::numeric_limits<double>::infinity(), "150 lpi  -inf\xc2\xb0"},
      {std::nan(""), 1.0 / 3, "nan lpi  0.333333\xc2\xb0"},
      {1234567, 0.0000123, "1.23457e+06 lpi  1.23e-05\xc2\xb0"},
  };
  for (const auto& v : values) {
    EXPECT_EQ(ScreenValueText(v.f, v.a), v.text);
    EXPECT_EQ(OriginalScreenText(Make("X", v.f, v.a)), v.text);
    EXPECT_EQ(ReplacementScreenText(Make("X", 0, 0, v.f, v.a)), v.text);
  }
}

// A screen named after no plate, the default screen of composite pages,
// is named after the plates of its file that have no screen of their own
// (the files' pages use DeviceRGB: the four process colours); in the
// global mode after those of every file.
TEST_F(ScreenListRowsTest, ADefaultScreenNamesThePlatesItPrints) {
  const struct Case {
    const char* name;
    ScreenList screens;
    std::string row;
  } cases[] = {
      {"alone", {Make("", 0, 0)}, "Cyan, Magenta, Yellow, Black|undefined|"},
      {"beside a plate's own screen", {Make("", 0, 0, 120, 45), Make("Cyan", 133, 15)},
       "Magenta, Yellow, Black|undefined|120 lpi  45\xc2\xb0"},
      {"every plate with its own", {Make("", 0, 0), Make("Cyan", 1, 0), Make("Magenta", 1, 0), Make("yellow", 1, 0),
                                    Make("Black", 1, 0)}, "|undefined|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a().screens = c.screens;
    EXPECT_EQ(Texts(MakeScreenRows(set))[1], c.row);
  }
  set.SetScreenMode(1, {Make("Black", 150, 45), Make("", 0, 0)}, {});
  EXPECT_EQ(Texts(MakeScreenRows(set))[1], "Cyan, Magenta, Yellow|undefined|");
}

TEST_F(ScreenListRowsTest, RewriteOnlyWhileTheRowsKeepTheirShape) {
  const ScreenRows shown = MakeScreenRows(set);
  a().screens[0].replacementFrequency = 99;
  EXPECT_TRUE(SameRowShape(shown, MakeScreenRows(set)));
  // A screen more, a file gone, another mode: rebuild.
  b().screens.push_back(Make("Yellow", 133, 0));
  EXPECT_FALSE(SameRowShape(shown, MakeScreenRows(set)));
  b().screens.clear();
  set.RemoveWorkFile(12);
  EXPECT_FALSE(SameRowShape(shown, MakeScreenRows(set)));
  set.SetScreenMode(1, {Make("Cyan", 133, 15), Make("Black", 0, 0), Make("Gold", 0, 0)}, {});
  EXPECT_FALSE(SameRowShape(shown, MakeScreenRows(set)));
}

TEST_F(ScreenListRowsTest, CollectingTheSelectedScreens) {
  const ScreenRows rows = MakeScreenRows(set);
  auto names = [](const CollectedScreens& c) {
    std::string text;
    for (std::size_t i = 0; i < c.screens.size(); ++i)
      text += c.screens[i].Name() + (i < c.ids.size() ? "@" + std::to_string(c.ids[i]) : "") + " ";
    return text;
  };
  const struct {
    std::vector<int> selected;
    const char* collected;
  } cases[] = {
      {{}, "Cyan@11 Black@11 "},       // nothing selected: every row
      {{3, 0}, ""},                    // header rows alone
      {{2, 0, 1, 2}, "Cyan@11 Black@11 "},  // ascending, once each
      {{2}, "Black@11 "},
      {{-1, 4, 99}, ""},  // no such rows
  };
  for (const auto& c : cases) EXPECT_EQ(names(CollectScreens(set, rows, c.selected)), c.collected);

  // A file that left the set between the refresh and the command, or a
  // list that became shorter, collects nothing for its rows.
  a().screens.pop_back();
  EXPECT_EQ(names(CollectScreens(set, rows, {})), "Cyan@11 ");
  set.RemoveWorkFile(11);
  EXPECT_EQ(names(CollectScreens(set, rows, {})), "");

  // Global rows: copies of the global list by row, without ids; rows made
  // for the other mode collect nothing.
  set.SetScreenMode(1, {Make("Cyan", 133, 15), Make("Magenta", 133, 75, 100, 5)}, {});
  EXPECT_EQ(names(CollectScreens(set, rows, {})), "");
  const ScreenRows global = MakeScreenRows(set);
  const CollectedScreens c = CollectScreens(set, global, {1});
  EXPECT_EQ(names(c), "Magenta ");
  EXPECT_EQ(c.screens[0].replacementFrequency, 100);
}

TEST(ScreenEditValues, StartValuesReplacementsAndColumnWidths) {
  const struct {
    CScreen sample;
    double frequency, angle;
  } starts[] = {
      {Make("A", 0, 30), 150, 30},           // no original, no replacement
      {Make("A", 133, 15), 133, 15},         // the original
      {Make("A", 133, 15, 120, 45), 120, 45},  // the replacement
      {Make("A", 0, 30, 85, 0), 85, 0},
  };
  for (const auto& s : starts) {
    const ScreenEditStart start = StartValues(s.sample);
    EXPECT_EQ(start.frequency, s.frequency);
    EXPECT_EQ(start.angle, s.angle);
  }

  ScreenList copies = {Make("A", 133, 15), Make("B", 0, 0, 120, 45)};
  SetReplacements(copies, 120, std::nullopt);
  EXPECT_EQ(copies[1].replacementFrequency, 120);
  EXPECT_EQ(copies[1].replacementAngle, COpModifyScreen::kNotGiven);
  SetReplacements(copies, std::nullopt, 45);
  EXPECT_EQ(copies[0].replacementFrequency, COpModifyScreen::kNotGiven);
  EXPECT_EQ(copies[0].replacementAngle, 45);
  ResetReplacements(copies);
  for (const CScreen& s : copies) EXPECT_EQ(s.replacementFrequency + s.replacementAngle, 0);

  EXPECT_EQ(InitialScreenColumnWidths(301), (std::array<int, 3>{150, 75, 76}));
  EXPECT_EQ(InitialScreenColumnWidths(3), (std::array<int, 3>{1, 1, 1}));
  EXPECT_EQ(InitialScreenColumnWidths(0), (std::array<int, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace tessel
