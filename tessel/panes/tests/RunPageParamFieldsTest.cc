// The run-page parameter controls' rules: what each control changes, the
// operation kind and field it names, what builds nothing, the even-pages
// coupling, and the stacking of rows that may be hidden.
#include "tessel/panes/bars/RunPageParamFields.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace tessel::runparams {
namespace {

// A fresh copy of this record is the start of every case, so no case's change reaches the next.
// Even pages differ here (evenSameAsOdd 0), and trim mode 2 and shingling mode 1 are the choices
// already stored.
RunPageParams Stored() {
  RunPageParams p;
  p.trimMode = 2;
  p.oddTrimLeft = 10;
  p.oddTrimBottom = 20;
  // The even position equals the odd one, so the check-box case expects even left 10 and bottom 20
  // whether or not checking copies them.
  p.evenTrimLeft = 10;
  p.evenTrimBottom = 20;
  p.evenSameAsOdd = 0;
  p.shinglingMode = 1;
  p.shinglingStep = 0.1;
  p.stepCorrection = 1;
  return p;
}

// Kind is 0 for the trim controls, 1 for the shingling controls and 2 for the bleed. Lists and the
// check box carry field 0, and each edit carries a nonzero field of its own.
TEST(RunPageParamFields, EachControlChangesItsFieldWithItsKindAndFieldNumber) {
  const struct Case {
    int control;
    double value;
    int kind, field;
    std::function<void(RunPageParams&)> expect;
  } cases[] = {
      {kTrimModeList, 1, 0, 0, [](RunPageParams& p) { p.trimMode = 1; }},
      {kEvenSameCheck, 1, 0, 0,
       [](RunPageParams& p) {
         p.evenSameAsOdd = 1;
         p.evenTrimLeft = 10;
         p.evenTrimBottom = 20;
       }},
      {kOddLeft, 12, 0, 1, [](RunPageParams& p) { p.oddTrimLeft = 12; }},
      {kOddBottom, 13, 0, 2, [](RunPageParams& p) { p.oddTrimBottom = 13; }},
      {kEvenLeft, 14, 0, 3, [](RunPageParams& p) { p.evenTrimLeft = 14; }},
      {kEvenBottom, 15, 0, 4, [](RunPageParams& p) { p.evenTrimBottom = 15; }},
      {kShinglingList, 2, 1, 0, [](RunPageParams& p) { p.shinglingMode = 2; }},
      {kCorrectionSide, 2, 1, 0, [](RunPageParams& p) { p.stepCorrection = 2; }},
      {kPaperThickness, 0.25, 1, 5, [](RunPageParams& p) { p.shinglingStep = 0.25; }},
      {kInmost, -1.5, 1, 6, [](RunPageParams& p) { p.inmostCreep = -1.5; }},
      {kOutmost, 2.5, 1, 7, [](RunPageParams& p) { p.outmostCreep = 2.5; }},
      {kBleed, 3, 2, 8, [](RunPageParams& p) { p.bleed = 3; }},
      // Beyond the ranges: brought to the nearest bound.
      {kBleed, -4, 2, 8, [](RunPageParams& p) { p.bleed = 0; }},
      {kPaperThickness, 1000, 1, 5, [](RunPageParams& p) { p.shinglingStep = 99.999; }},
      {kOddLeft, -2e6, 0, 1, [](RunPageParams& p) { p.oddTrimLeft = -999999.99; }},
      {kInmost, 100, 1, 6, [](RunPageParams& p) { p.inmostCreep = 99.99; }},
  };
  // The cases name each of the twelve controls at least once.
  EXPECT_EQ(ParamControls().size(), 12u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    // ChangeParam returns an empty result when no operation is built.
    const auto change = ChangeParam(Stored(), c.control, c.value);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->kind, c.kind);
    EXPECT_EQ(change->field, c.field);
    RunPageParams expected = Stored();
    c.expect(expected);
    EXPECT_EQ(change->params, expected);
  }
}

TEST(RunPageParamFields, WhatBuildsNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct Case {
    int control;
    double value;
  } cases[] = {
      {kTrimModeList, 2},  {kShinglingList, 1}, {kCorrectionSide, 1},  // the stored choices
      {kTrimModeList, -1}, {kShinglingList, 3}, {kCorrectionSide, -1},  // no choice, outside the list
      {kBleed, nan},       {1226, 1},           {kDisableShingling, 1},  // not a default's control
  };
  // Nothing is built for a choice equal to the stored one, for index -1, for a choice past the
  // list, for NaN, for an unknown control, or for kDisableShingling.
  for (const Case& c : cases) EXPECT_FALSE(ChangeParam(Stored(), c.control, c.value)) << c.control;

  // A mode read from a file outside the list shows no choice; any choice
  // then builds.
  RunPageParams odd = Stored();
  odd.trimMode = 7;
  odd.shinglingMode = -1;
  // ListIndex gives -1 for a stored mode outside the list, and the mode itself when it is inside
  // the list.
  EXPECT_EQ(ListIndex(odd.trimMode), -1);
  EXPECT_EQ(ListIndex(odd.shinglingMode), -1);
  EXPECT_EQ(ListIndex(2), 2);
  EXPECT_TRUE(ChangeParam(odd, kTrimModeList, 2));
  EXPECT_TRUE(ChangeParam(odd, kShinglingList, 0));
  // The check box builds at each click, the same state too.
  EXPECT_TRUE(ChangeParam(Stored(), kEvenSameCheck, 0));
}

// While the box is checked, a position typed on either side goes to both sides: even left 4 also
// sets odd left 4, and odd bottom 6 also sets even bottom 6.
TEST(RunPageParamFields, EvenPagesSameCouplesBothPairs) {
  RunPageParams p = Stored();
  SetEvenSame(p, true);
  EXPECT_EQ(p.evenTrimLeft, 10);
  EXPECT_EQ(p.evenTrimBottom, 20);
  SetTrimPosition(p, kEvenLeft, 4);
  EXPECT_EQ(p.oddTrimLeft, 4);
  EXPECT_EQ(p.oddTrimBottom, 20);
  SetTrimPosition(p, kOddBottom, 6);
  EXPECT_EQ(p.evenTrimBottom, 6);
  EXPECT_EQ(p.evenTrimLeft, 4);
  SetEvenSame(p, false);
  // After unchecking, odd left 1 no longer reaches even left, which stays 4.
  SetTrimPosition(p, kOddLeft, 1);
  EXPECT_EQ(p.evenTrimLeft, 4);
  // Unchecking keeps the even position.
  EXPECT_EQ(p.evenTrimBottom, 6);
}

TEST(RunPageParamFields, RowsByModeAndTheirStacking) {
  RunPageParams p;
  for (int trim : {0, 1, 2, 7})
    for (int same : {0, 1})
      for (int shingling : {0, 1, 2, -1}) {
        p.trimMode = trim;
        p.evenSameAsOdd = same;
        p.shinglingMode = shingling;
        // The check box and odd positions show only in trim mode 2, and the even positions only
        // when even pages also differ. Stored modes 7 and -1 show neither.
        const ParamRows expected{trim == 2, trim == 2 && !same, shingling == 1, shingling == 2};
        EXPECT_EQ(VisibleRows(p), expected) << trim << same << shingling;
      }

  const StackRow rows[] = {{20, 5, true}, {10, 3, false}, {30, 4, true}, {8, 2, false}};
  // Start at 7. A shown row is placed at the current offset plus its second number (7+5=12), and
  // the offset then grows by its first number (32). A hidden row takes the current offset and adds
  // nothing, so the output is 12, 32, 36, 66. The last entry, 66, is the bottom.
  EXPECT_EQ(StackRows(rows, 7), (std::vector<int>{12, 32, 36, 66, 66}));
  EXPECT_EQ(StackRows({}, 7), (std::vector<int>{7}));
}

}  // namespace
}  // namespace tessel::runparams
