// What the placer bar and the Positioning pane show for a selection, and
// the Undo and Redo drop-downs' lists, worked out on a real layout set and
// document.
#include <gtest/gtest.h>

#include <optional>

#include "tessel/app/controls/UndoList.h"
#include "tessel/app/layoutview/PlacerReadouts.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/LayoutOperations.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/tests/RecordingUiSink.h"
#include "tessel/model/tests/TestElement.h"

namespace tessel {
namespace {

TestElement* Put(CPageLayout& layout, int id, double x, double y, double w, double h) {
  // The returned raw pointer lets the tests set flags after the element is handed to the layout
  // inside an ElementRef.
  auto* e = new TestElement(id, x, y, w, h);
  layout.InsertElement(ElementRef(e), false, -1);
  return e;
}

// A field as the table writes it: kNoReadout for empty.
struct Shown {
  // The value is the field's number. enabled and changeable are the two states the readout
  // reports.
  double value;
  bool enabled, changeable;
};
constexpr Shown kEmpty{kNoReadout, false, false};

void ExpectField(const ReadoutField& f, const Shown& s, const char* what) {
  SCOPED_TRACE(what);
  // The sentinel is compared exactly, while real values may differ by 1e-9.
  if (s.value == kNoReadout) EXPECT_EQ(f.value, kNoReadout);
  else EXPECT_NEAR(f.value, s.value, 1e-9);
  EXPECT_EQ(f.enabled, s.enabled);
  EXPECT_EQ(f.changeable, s.changeable);
}

TEST(PlacerReadouts, FollowTheSelection) {
  struct Case {
    const char* name;
    std::vector<int> selected;  // ids of the set below
    Shown x, y;
    double width, height;
    Shown scaleX, scaleY;
    std::optional<std::array<double, 6>> cut;  // width, height, left, bottom, right, top
    bool cutChangeable;
    int comboItem;
    bool comboEnabled;
    Shown correction;
    std::string status;
  };
  // 1: a page of 210 x 297 at (100, 50) placed with its trim part (source
  //    30,15 .. 180,260), turned a quarter with scales 0.5 and 2 in a second
  //    run; 2: the same, locked; 3: a mark (no size type, not scalable);
  // 4: a page with the bounding-box type, 5: one with a custom crop.
  const std::vector<Case> cases = {
      {"none", {}, kEmpty, kEmpty, kNoReadout, kNoReadout, {50, true, true}, {200, true, true}, std::nullopt,
       false, 2, true, {1.5, true, true}, ""},
      {"one page", {1}, {100, true, true}, {50, true, true}, 150, 245, {100, true, true}, {100, true, true},
       std::array<double, 6>{150, 245, 30, 37, 30, 15}, true, 3, true, {0, true, true}, "Selected: test 1"},
      {"one locked", {2}, {400, true, false}, {50, true, false}, 150, 245, {100, true, false}, {100, true, false},
       std::array<double, 6>{150, 245, 30, 37, 30, 15}, false, 3, false, {0, false, false}, "Selected: test 2"},
      {"one mark", {3}, {10, true, true}, {400, true, true}, 20, 5, kEmpty, kEmpty, std::nullopt, false, 0, false,
       kEmpty, "Selected: test 3"},
      {"several mixed", {1, 4, 5}, {10, true, true}, {50, true, true}, 240, 590 - 50, kEmpty, kEmpty, std::nullopt,
       false, 5, true, kEmpty, "Selected: 3 elements"},
      {"several with a locked one", {2, 3}, {10, true, false}, {50, true, false}, 540, 355, kEmpty, kEmpty,
       std::nullopt, false, 5, false, kEmpty, "Selected: 2 elements"},
  };
  // A fresh set is built for every case, so no case's selection carries into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPageLayoutSet set;
    // These defaults are what "none" shows: scales 0.5 and 2 read as 50 and 200 percent, with size
    // type 2 and correction 1.5.
    set.defaultSizeType = 2;
    set.defaultSizeCorrection = 1.5;
    set.defaultScalingX = 0.5;
    set.defaultScalingY = 2;
    CPageLayout* layout = set.InsertLayout(0, 1000, 1000, nullptr);
    set.SetCurrentLayout(0, nullptr, 1);
    for (int id : {1, 2}) {
      // A selected page shows its trim part. For page 1 the trim runs 30..180 by 15..260, so the
      // width is 150 and the height 245, and the cut margins are 30 left, 297 - 260 = 37 bottom,
      // 210 - 180 = 30 right and 15 top.
      TestElement* page = Put(*layout, id, id == 1 ? 100 : 400, 50, 210, 297);
      page->partsBySizeType = true;
      page->scalable = page->croppable = page->hasSizeType = 1;
      page->SetSizeType(kSizeTrimBox, false);
      page->locked = id == 2;
    }
    Put(*layout, 3, 10, 400, 20, 5);
    TestElement* bbox = Put(*layout, 4, 10, 300, 100, 100);
    bbox->hasSizeType = 1;
    bbox->SetSizeType(kSizeBoundingBox, false);
    TestElement* custom = Put(*layout, 5, 200, 500, 50, 90);
    custom->hasSizeType = 1;
    custom->SetSizeType(kSizeOwnCrop, false);
    // A return of 1 confirms that the id exists in the set.
    for (int id : c.selected) ASSERT_EQ(set.SetElementSelected(id, 1), 1);
    set.UpdateSelection();

    // For one element the status uses its own name; for several it gives the count and the noun.
    // For the "several mixed" case the union box spans 10..250 by 50..590, i.e. 240 x 540.
    const PlacerReadouts r = ComputePlacerReadouts(&set, true, 0, 0, "Selected:", "elements");
    ExpectField(r.geometry.x, c.x, "x");
    ExpectField(r.geometry.y, c.y, "y");
    EXPECT_NEAR(r.geometry.width, c.width, 1e-9);
    EXPECT_NEAR(r.geometry.height, c.height, 1e-9);
    ExpectField(r.scaleX, c.scaleX, "scale x");
    ExpectField(r.scaleY, c.scaleY, "scale y");
    EXPECT_EQ(r.cut.present, c.cut.has_value());
    for (int i = 0; i < 6; ++i)
      ExpectField(r.cut.fields[i], c.cut ? Shown{(*c.cut)[i], true, c.cutChangeable} : kEmpty, "cut");
    EXPECT_EQ(r.size.sizeTypeItem, c.comboItem);
    EXPECT_EQ(r.size.sizeTypeEnabled, c.comboEnabled);
    EXPECT_TRUE(r.size.plusEnabled);
    ExpectField(r.size.correction, c.correction, "size correction");
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(PlacerReadouts, TurnedPageShowsScalesAlongTheLayoutAxesAndCutRanges) {
  CPageLayoutSet set;
  CPageLayout* layout = set.InsertLayout(0, 1000, 1000, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  TestElement* page = Put(*layout, 1, 100, 50, 210, 297);
  page->scalable = 1;
  CPlacementTransform turned;
  turned.Set(1, 0, 0, 0.5, 2, 0);
  // After the quarter turn the element's scales of 0.5 and 2 lie along the other layout axes. The
  // readout therefore shows 200 for X and 50 for Y.
  page->SetTransform(turned);
  set.SetElementSelected(1, 1);
  set.UpdateSelection();
  const PlacerReadouts r = ComputePlacerReadouts(&set, true, 0, 0, "Selected:", "elements");
  EXPECT_DOUBLE_EQ(r.scaleX.value, 200);
  EXPECT_DOUBLE_EQ(r.scaleY.value, 50);
  EXPECT_FALSE(r.cut.present);  // not croppable

  // The ranges of the cut fields: a trim part 30,15 .. 180,260 of a 210 x
  // 297 page whose whole box lies at 70,35 .. 280,332.
  const CutReadout cut = CutFieldsReadout({70, 35, 280, 332}, {100, 50, 250, 295}, true);
  const std::array<double, 6> low = {0.1, 0.1, 0, 0, 0, 0};
  const std::array<double, 6> high = {210, 297, 179.9, 281.9, 179.9, 259.9};
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(cut.minimum[i], low[i]) << i;
    EXPECT_NEAR(cut.maximum[i], high[i], 1e-9) << i;
  }
}

TEST(PlacerReadouts, EmptyBoxesAndNoLayoutViewGiveEmptyDisabledFields) {
  // A box with a DBL_MAX coordinate is handled like the empty box: its fields stay empty and
  // disabled.
  for (const DRect& box : {DRect::Empty(), DRect{DBL_MAX, 0, 10, 10}, DRect{0, 0, 10, DBL_MAX}}) {
    const SelectionGeometry g = GeometryReadout(box, true, 1, 1);
    ExpectField(g.x, kEmpty, "x");
    ExpectField(g.y, kEmpty, "y");
    EXPECT_EQ(g.width, kNoReadout);
    EXPECT_FALSE(CutFieldsReadout(box, {0, 0, 5, 5}, true).present);
    EXPECT_FALSE(CutFieldsReadout({0, 0, 5, 5}, box, true).present);
  }
  CPageLayoutSet set;
  // Both a missing set and a set with no layout disable the size controls and leave the status
  // empty.
  for (const CPageLayoutSet* s : {static_cast<const CPageLayoutSet*>(nullptr), static_cast<const CPageLayoutSet*>(&set)}) {
    const PlacerReadouts r = ComputePlacerReadouts(s, s == nullptr, 0, 0, "Selected:", "elements");
    ExpectField(r.scaleX, kEmpty, "scale");
    EXPECT_EQ(r.size.sizeTypeItem, kSizeTypeSeveral);
    EXPECT_FALSE(r.size.sizeTypeEnabled);
    EXPECT_FALSE(r.size.plusEnabled);
    ExpectField(r.size.correction, kEmpty, "correction");
    EXPECT_EQ(r.status, "");
  }
}

TEST(PlacerReadouts, FixPointAndLengths) {
  const DRect box{10, 20, 110, 60};
  const double xs[] = {10, 60, 110}, ys[] = {20, 40, 60};
  for (int choice = 0; choice < 3; ++choice) {
    // For each axis, choice 0 reads the low edge, 1 the centre and 2 the high edge. For example, x
    // gives 10, 60 and 110.
    const SelectionGeometry g = GeometryReadout(box, false, choice, 2 - choice);
    EXPECT_DOUBLE_EQ(g.x.value, xs[choice]);
    EXPECT_DOUBLE_EQ(g.y.value, ys[2 - choice]);
  }
  const MeasureUnits inches(MeasureUnits::kDefaultText, 1);
  // 210 mm is 8.267 inches, shown with two decimals. Millimetres are likewise rounded, so 210.125
  // is shown as 210.13.
  EXPECT_EQ(LengthReadout(210, inches), "8.27 \"");
  EXPECT_EQ(LengthReadout(210.125, MeasureUnits()), "210.13 mm");
  EXPECT_EQ(LengthReadout(kNoReadout, inches), "");
}

TEST(UndoList, NamesRunFromTheNextStepAndUndoneStepsMoveToRedo) {
  test::RecordingUiSink sink;
  CDocumentTESSEL d(sink);
  ASSERT_TRUE(d.OnNewDocument(CDocumentTESSEL::kManualJob));
  EXPECT_TRUE(UndoListNames(&d, false).empty());
  EXPECT_TRUE(UndoListNames(&d, true).empty());
  EXPECT_TRUE(UndoListNames(nullptr, false).empty());
  CPageLayoutSet& set = d.GetLayoutSet();
  // A return of 1 means the operation was accepted and recorded for undo.
  ASSERT_EQ(d.Execute(std::make_unique<COpInsertLayout>(&set, 1)), 1);
  ASSERT_EQ(d.Execute(std::make_unique<COpChangeGutter>(&set, 4, set.gutter, 0)), 1);
  ASSERT_EQ(d.Execute(std::make_unique<COpChangeOrigin>(&set, 5, 5)), 1);
  const std::vector<std::string> all = {"Change origo", "Change gutter", "Insert layout"};
  EXPECT_EQ(UndoListNames(&d, false), all);
  // Undoing two steps moves them to the redo list, the next to redo first. The undo list keeps the
  // most recent step first.
  d.OnEditUndo(2);
  EXPECT_EQ(UndoListNames(&d, false), std::vector<std::string>{"Insert layout"});
  EXPECT_EQ(UndoListNames(&d, true), (std::vector<std::string>{"Change gutter", "Change origo"}));
  // The text keeps "Actions" even for a count of 1.
  EXPECT_EQ(UndoRunText(false, 3), "Undo 3 Actions");
  EXPECT_EQ(UndoRunText(true, 1), "Redo 1 Actions");
}

}  // namespace
}  // namespace tessel
