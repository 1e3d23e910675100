// What every sheet mark shares: the separation names its elements print
// in, the sides and signatures it applies to, and the spot colour text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tessel/imposition/SheetCropMark.h"
#include "tessel/imposition/tests/ImpositionFakes.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"

namespace tessel {
namespace {

using testing::TemplateFixture;
using testing::TestMark;

std::string Joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : "|") + n;
  return s;
}

TEST(SheetMarkBase, BuildColorNames) {
  struct Case {
    int all, c, m, y, k, spotOn;
    const char* spots;
    const char* expected;
  };
  const Case cases[] = {
      {1, 1, 1, 1, 1, 1, "Gold", ""},  // all separations: empty whatever is set
      {0, 0, 0, 0, 0, 0, "Gold", ""},  // nothing selected: empty as well
      {0, 1, 0, 1, 0, 0, "Gold", "Cyan|Yellow"},
      {0, 1, 1, 1, 1, 0, "", "Cyan|Magenta|Yellow|Black"},
      {0, 0, 0, 0, 0, 1, " Red ,, red, Blue", "Red|Blue"},
      {0, 0, 0, 0, 1, 1, "black,BLACK ,Gold", "Black|Gold"},  // same name as a process colour
      {0, 0, 0, 0, 0, 1, ",,, \t,", ""},
      {0, 0, 0, 0, 0, 1, "Pantone 185 C,\tGreen\r\n", "Pantone 185 C|Green"},
      {0, 0, 0, 0, 0, 0, "Red", ""},  // spot names typed but not selected
  };
  for (const Case& c : cases) {
    TestMark mark(nullptr, MarkKind::Text);
    mark.SetAllSeparations(c.all);
    mark.SetCyan(c.c);
    mark.SetMagenta(c.m);
    mark.SetYellow(c.y);
    mark.SetBlack(c.k);
    mark.spotColorsOn = c.spotOn;
    mark.SetSpotColors(c.spots);
    std::vector<std::string> out{"left over"};
    mark.BuildColorNames(out);
    EXPECT_EQ(Joined(out), c.expected) << c.spots;
  }
}

TEST(SheetMarkBase, AppliesTo) {
  struct Case {
    int sides, mode, number, enabled;
    int side, fromFirst, fromLast;
    bool expected;
  };
  const Case cases[] = {
      {3, 0, 0, 1, kFront, 1, -3, true},
      {3, 0, 0, 1, kBack, 1, -3, true},
      {1, 0, 0, 1, kBack, 1, -3, false},
      {2, 0, 0, 1, kFront, 1, -3, false},
      {2, 0, 0, 1, kBack, 1, -3, true},
      {0, 0, 0, 1, kFront, 1, -3, false},
      {3, 0, 0, 0, kFront, 1, -3, true},  // a disabled mark still applies
      // From the first: signature 2 only.
      {3, 1, 2, 1, kFront, 2, -2, true},
      {3, 1, 2, 1, kFront, 1, -3, false},
      {3, 1, 2, 1, kFront, 3, -1, false},
      // From the last: the build numbers them -N .. -1, the settings 1 ..;
      // 1 is the last signature.
      {3, 2, 1, 1, kFront, 3, -1, true},
      {3, 2, 1, 1, kFront, 1, -3, false},
      {3, 2, 3, 1, kBack, 1, -3, true},
      {3, 2, 2, 1, kFront, 2, -2, true},
      {3, 2, 2, 1, kFront, 2, 2, true},  // a caller counting upward means the same
      {1, 2, 1, 1, kBack, 3, -1, false},  // the side still decides
      {3, 2, 0, 1, kFront, 0, 0, true},   // a template signature before any build
      {3, 2, 5, 1, kFront, 0, INT32_MIN, false},
      {3, 7, 5, 1, kFront, 1, -1, true},  // an unknown mode selects every signature
  };
  for (const Case& c : cases) {
    TestMark mark(nullptr, MarkKind::Crop);
    mark.sides = c.sides;
    mark.signatureMode = c.mode;
    mark.signatureNumber = c.number;
    mark.enabled = c.enabled;
    EXPECT_EQ(mark.AppliesTo(c.side, c.fromFirst, c.fromLast), c.expected)
        << "sides " << c.sides << " mode " << c.mode << " number " << c.number << " side " << c.side << " first "
        << c.fromFirst << " last " << c.fromLast;
  }
  TestMark mark(nullptr, MarkKind::Crop);
  EXPECT_THROW(mark.AppliesTo(2, 1, -1), std::out_of_range);
}

TEST(SheetMarkBase, IsOnSide) {
  TestMark mark(nullptr, MarkKind::Crop);
  EXPECT_TRUE(mark.IsOnSide(kFront) && mark.IsOnSide(kBack));
  mark.sides = 2;
  EXPECT_FALSE(mark.IsOnSide(kFront));
  EXPECT_TRUE(mark.IsOnSide(kBack));
  mark.enabled = 0;
  EXPECT_FALSE(mark.IsOnSide(kBack));
}

// A disabled mark asks for no margin and is laid out with the marks placed
// against the sheet, but still prints.
TEST(SheetMarkBase, DisabledMarkStillGeneratesElements) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 1);
  common::Ref<SheetCropMark> crop(new SheetCropMark(&sheet));
  sheet.AddMark(crop);
  crop->enabled = 0;
  sheet.ComputeCells();
  EXPECT_EQ(sheet.LeftMargin(kFront), 0);
  EXPECT_EQ(crop->VerticalLines(kFront).size(), 4u);
  CPageLayoutSet set;
  CPageLayout layout(&set);
  CElementRefList list;
  crop->GenerateElements(kFront, layout, 0, 0, list);
  EXPECT_EQ(list.GetCount(), 8u);
  // A mark without a sheet prints nothing.
  SheetCropMark orphan(nullptr);
  orphan.GenerateElements(kFront, layout, 0, 0, list);
  EXPECT_EQ(list.GetCount(), 8u);
  EXPECT_TRUE(orphan.positions[kFront].empty());
}

TEST(SheetMarkBase, SpotColorTextFitsARecord) {
  TestMark mark(nullptr, MarkKind::Crop);
  mark.SetSpotColors(std::string(1999, 'a'));
  EXPECT_EQ(mark.spotColors.size(), 1999u);
  // Every "(" is escaped into four bytes: 500 of them are 2000.
  EXPECT_THROW(mark.SetSpotColors(std::string(500, '(')), ImpositionValueError);
  EXPECT_THROW(mark.SetSpotColors(std::string(2000, 'a')), ImpositionValueError);
  EXPECT_EQ(mark.spotColors.size(), 1999u);  // left as it was
  mark.SetSpotColors(std::string(499, '('));
  EXPECT_EQ(mark.spotColors.size(), 499u);
}

}  // namespace
}  // namespace tessel
