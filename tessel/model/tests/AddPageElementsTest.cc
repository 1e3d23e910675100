// "Add page(s)" through the undo engine, as the layout view builds it:
// the compound first, then its layout and page steps executed into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tessel/model/AddPageElements.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/WorkFile.h"
#include "tessel/model/tests/PageElementFixtures.h"
#include "tessel/model/tests/RecordingUiSink.h"

namespace tessel {
namespace {

using test::PageFixtures;

// Everything the steps can change, read back as plain values: per layout
// its size and "id:file:selected" of each element, the pasteboard the
// same way, and the current layout.
struct ModelState {
  // One row per layout: its "widthxheight", then Describe of each of its own elements in order, so
  // a change of size, order, file, selection or position makes two captures differ.
  std::vector<std::string> layouts;
  std::vector<std::string> pasteboard;
  int current = -1;
  // The selection summary's count, kept apart from the per-element flags, so a summary left stale
  // after undo or redo is caught too.
  int selected = 0;
  bool operator==(const ModelState&) const = default;
};

// Googletest finds this overload by argument-dependent lookup and uses it to print a ModelState in
// a failed expectation.
void PrintTo(const ModelState& s, std::ostream* os) {
  for (const std::string& l : s.layouts) *os << "[" << l << "] ";
  *os << "pasteboard:";
  for (const std::string& e : s.pasteboard) *os << " " << e;
  *os << " current " << s.current << " selected " << s.selected;
}

std::string Describe(const CLayoutElement& e) {
  // An element that is not a CPageElement is described with file id 0.
  const auto* page = dynamic_cast<const CPageElement*>(&e);
  return std::to_string(e.id) + ":" + std::to_string(page ? page->workFileId : 0) + ":" + std::to_string(e.selected) +
         "@" + std::to_string(e.GetX()) + "," + std::to_string(e.GetY());
}

ModelState Capture(const CPageLayoutSet& set) {
  ModelState s;
  for (int i = 0; i < set.GetLayoutCount(); ++i) {
    const CPageLayout* layout = set.GetLayout(i);
    std::string row = std::to_string(layout->GetWidth()) + "x" + std::to_string(layout->GetHeight());
    for (const ElementRef& e : layout->OwnElements()) row += " " + Describe(*e);
    s.layouts.push_back(row);
  }
  for (const ElementRef& e : set.Pasteboard()) s.pasteboard.push_back(Describe(*e));
  // The current layout is compared too, so an undo that leaves the view on the added layout fails.
  s.current = set.GetCurrentLayoutIndex();
  s.selected = set.Selection().count;
  return s;
}

// Every element id on the layouts and the pasteboard, each once.
std::vector<int> AllIds(const CPageLayoutSet& set) {
  std::vector<int> ids;
  for (int i = 0; i < set.GetLayoutCount(); ++i)
    for (const ElementRef& e : set.GetLayout(i)->OwnElements()) ids.push_back(e->id);
  for (const ElementRef& e : set.Pasteboard()) ids.push_back(e->id);
  // Sorting puts equal ids side by side, so std::adjacent_find in the tests finds any id that
  // appears twice.
  std::sort(ids.begin(), ids.end());
  return ids;
}

class AddPagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The fixtures' work files are added before any page names them by id.
    ASSERT_TRUE(doc.OnNewDocument(CDocumentTESSEL::kManualJob));
    f.AddAll(set());
    // One page already there and selected, another one not.
    PageElementValues v;
    v.x = 10;
    v.y = 10;
    // Element 901 shows page 0 of the plain fixture file at 10,10; element 902 shows the tiny RGB
    // file at 300,10.
    auto* first = new CPageElement(&set(), PageFixtures::plainId, 0, 901, v);
    first->selected = 1;
    set().AddElementToCurrent(ElementRef(first));
    v.x = 300;
    set().AddElementToCurrent(ElementRef(new CPageElement(&set(), PageFixtures::tinyRgbId, 0, 902, v)));
    set().UpdateSelection();
    // Cleared so each test sees only the interface calls of its own steps.
    sink.calls.clear();
  }

  CPageLayoutSet& set() { return doc.GetLayoutSet(); }

  // A step placing page 0 of `file` at x,y; the other arguments are fixed for every page these
  // tests place.
  std::unique_ptr<COpPlaceElement> Page(std::uint32_t file, double x, double y) {
    return std::make_unique<COpPlaceElement>(&set(), file, 0, x, y, 1, 0, 0, 0, 0, 0, 0.0, 1.0, 1.0);
  }

  // A drop of three pages: one on the current layout, two on a new one.
  void DropThreePages() {
    auto compound = std::make_unique<COpAddPageElements>(&set());
    // Kept as a raw pointer because the document takes ownership; the later steps are executed
    // into it by ExecuteInCurrent.
    COpAddPageElements* raw = compound.get();
    ASSERT_EQ(doc.Execute(std::move(compound)), 1);
    auto first = Page(PageFixtures::plainId, 500, 20);
    // The element id is read before the step runs, so a redo can be checked for the same ids.
    ids.push_back(first->GetElementId());
    ASSERT_EQ(doc.ExecuteInCurrent(std::move(first)), 1);
    auto next = std::make_unique<COpPlaceElement>(&set(), set().GetCurrentLayoutIndex() + 1);
    // The setup has a single layout, so index current + 1 does not exist yet and the step makes
    // it.
    EXPECT_TRUE(next->Creates());
    ASSERT_EQ(doc.ExecuteInCurrent(std::move(next)), 1);
    for (std::uint32_t file : {PageFixtures::tinyRgbId, PageFixtures::plainId}) {
      // x is 20 + 200 × ids.size(): with one id recorded the second page goes to 220, with two the
      // third goes to 420.
      auto page = Page(file, 20 + 200 * static_cast<double>(ids.size()), 30);
      ids.push_back(page->GetElementId());
      ASSERT_EQ(doc.ExecuteInCurrent(std::move(page)), 1);
    }
    // Views are refreshed once for the whole drop, then flushed, so the sink records these updates
    // after all the steps.
    raw->RefreshViews(doc);
    doc.FlushViewUpdates();
  }

  test::RecordingUiSink sink;
  CDocumentTESSEL doc{sink};
  PageFixtures f;
  std::vector<int> ids;
};

TEST_F(AddPagesTest, ADropOntoANewLayoutIsOneStep) {
  const ModelState before = Capture(set());
  DropThreePages();
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"hint 0 0", "placer bar", "hint 2 0", "file list 0"}));
  ASSERT_EQ(doc.GetOperationCount(), 1);
  EXPECT_EQ(doc.GetOperation(0)->GetName(), "Add page(s)");
  EXPECT_EQ(doc.GetOperation(0)->SubOperations().size(), 4u);
  // The compound and its four sub-steps count as one modification.
  EXPECT_EQ(doc.GetModifiedCounter(), 1);
  ASSERT_EQ(set().GetLayoutCount(), 2);
  EXPECT_EQ(set().GetCurrentLayoutIndex(), 1);
  // The new layout copies the size of the one before.
  EXPECT_EQ(set().GetLayout(1)->GetWidth(), set().GetLayout(0)->GetWidth());
  // The placed pages are selected, the earlier one no longer; the summary
  // counts those of the current layout.
  EXPECT_EQ(set().Selection().count, 2);
  std::map<int, int> selectedById;
  for (int i = 0; i < 2; ++i)
    for (const ElementRef& e : set().GetLayout(i)->OwnElements()) selectedById[e->id] = e->selected;
  // The earlier pages lose their selection on both layouts, and only the three placed pages are
  // selected.
  EXPECT_EQ(selectedById, (std::map<int, int>{{901, 0}, {902, 0}, {ids[0], 1}, {ids[1], 1}, {ids[2], 1}}));
  const ModelState after = Capture(set());

  doc.OnEditUndo(0);
  EXPECT_EQ(Capture(set()), before);
  EXPECT_EQ(doc.GetModifiedCounter(), 0);
  // Undo gives back 901's own selection flag, not only the summary count.
  EXPECT_EQ(set().FindElement(901)->selected, 1);

  doc.OnEditRedo(0);
  EXPECT_EQ(Capture(set()), after) << "the same elements under the same ids";
  EXPECT_EQ(doc.GetModifiedCounter(), 1);

  // Back and forth again: nothing accumulates.
  doc.OnEditUndo(0);
  doc.OnEditRedo(0);
  EXPECT_EQ(Capture(set()), after);
  const std::vector<int> all = AllIds(set());
  // No id appears twice after repeated undo and redo.
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST_F(AddPagesTest, ARedoWhoseFileHasGoneChangesNothingAndCanBeTriedAgain) {
  DropThreePages();
  doc.OnEditUndo(0);
  const ModelState undone = Capture(set());
  // The path is kept so that the file can be added back later under its old id.
  const std::string path = set().FindDocWorkFile(PageFixtures::tinyRgbId)->workFile->path;
  set().RemoveWorkFile(PageFixtures::tinyRgbId);
  const ModelState withoutFile = Capture(set());
  // After the undo no element names the file, so removing it leaves every captured value
  // unchanged.
  ASSERT_EQ(withoutFile, undone);

  // Tried twice: a failed redo must leave the step where it was, still ready to be redone.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(doc.RedoStep(), 0) << attempt;
    doc.FlushViewUpdates();
    EXPECT_EQ(Capture(set()), undone) << "layouts, elements and the selection as they were, attempt " << attempt;
    EXPECT_EQ(doc.GetRedoPosition(), 0);
    EXPECT_EQ(doc.GetModifiedCounter(), 0);
    EXPECT_EQ(set().FindElement(901)->selected, 1);
  }
  // rfind with position 0 tests whether a call begins with "message".
  EXPECT_TRUE(sink.calls.end() == std::find_if(sink.calls.begin(), sink.calls.end(),
                                               [](const std::string& c) { return c.rfind("message", 0) == 0; }))
      << "a failed redo is silent";

  // With the file back under its id the redo goes through, each id once.
  ASSERT_TRUE(set().AddWorkFile(path, PageFixtures::tinyRgbId, 0));
  EXPECT_EQ(doc.RedoStep(), 1);
  const std::vector<int> all = AllIds(set());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  // Each element id reserved by the drop exists exactly once after the redo.
  for (int id : ids) EXPECT_EQ(std::count(all.begin(), all.end(), id), 1) << id;
  EXPECT_EQ(set().GetLayoutCount(), 2);
}

TEST_F(AddPagesTest, APageStepWithoutItsPageIsRejected) {
  auto compound = std::make_unique<COpAddPageElements>(&set());
  ASSERT_EQ(doc.Execute(std::move(compound)), 1);
  // The compound alone does not recompute the selection; the count from SetUp is still 1.
  EXPECT_EQ(set().Selection().count, 1) << "nothing recomputed before the last step";
  auto missingPage =
      std::make_unique<COpPlaceElement>(&set(), PageFixtures::plainId, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0.0, 1.0, 1.0);
  // Page 7 of the plain file does not exist and file 4242 is not in the document, so both steps
  // are refused and neither is recorded.
  EXPECT_EQ(doc.ExecuteInCurrent(std::move(missingPage)), 0);
  EXPECT_EQ(doc.ExecuteInCurrent(Page(4242, 0, 0)), 0);
  EXPECT_TRUE(doc.GetOperation(0)->SubOperations().empty());
  EXPECT_EQ(AllIds(set()), (std::vector<int>{901, 902}));
}

TEST_F(AddPagesTest, TheLayoutStepOnAnExistingLayoutOnlySwitches) {
  set().InsertLayout(1, 100, 50, nullptr);
  const ModelState before = Capture(set());
  ASSERT_EQ(doc.Execute(std::make_unique<COpAddPageElements>(&set())), 1);
  auto step = std::make_unique<COpPlaceElement>(&set(), 1);
  EXPECT_FALSE(step->Creates());
  ASSERT_EQ(doc.ExecuteInCurrent(std::move(step)), 1);
  ASSERT_EQ(doc.ExecuteInCurrent(Page(PageFixtures::plainId, 0, 0)), 1);
  EXPECT_EQ(set().GetLayoutCount(), 2);
  EXPECT_EQ(set().GetCurrentLayoutIndex(), 1);
  doc.OnEditUndo(0);
  // A single undo reverts both the switch to layout 1 and the placed page.
  EXPECT_EQ(Capture(set()), before);
}

}  // namespace
}  // namespace tessel
