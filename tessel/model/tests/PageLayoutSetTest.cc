// The layout set: work-file order and identity, image-mark use counts,
// pasteboard membership and anchoring, group renumbering on a layout
// switch, the selection summary, screens, the job hook and destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include <sys/stat.h>

#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/UniqueIds.h"
#include "tessel/model/WorkFile.h"
#include "tessel/model/tests/LayoutTestElement.h"
#include "tessel/model/tests/ScreenValues.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

using test::MakeScreen;

namespace fs = std::filesystem;

// Adds a test element to a layout's own list or the pasteboard.
LayoutTestElement* Put(CPageLayoutSet& set, CPageLayout* layout, int id, double x, double y, double w = 10,
                        double h = 10, int* deaths = nullptr) {
  // The element goes straight into an ElementRef; the raw pointer returned only lets the test set
  // fields such as group or log while the list holds the element.
  auto* e = new LayoutTestElement(id, x, y, w, h, deaths);
  // A null layout sends the element to the set's pasteboard instead of a layout's own list;
  // position -1 appends it at the end, as the InsertPositions cases in the layout tests show.
  layout ? layout->InsertElement(ElementRef(e), false, -1) : set.InsertPasteboardElement(ElementRef(e), -1);
  return e;
}

void Centre(const CLayoutElement& e, double& cx, double& cy) {
  // The box starts empty so that GetBox has a defined rectangle to fill with the placed box.
  DRect b = DRect::Empty();
  e.GetBox(kPlacedBox, b);
  cx = (b.x0 + b.x1) / 2;
  cy = (b.y0 + b.y1) / 2;
}

// ---- Work files ----

class WorkFileListTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each test gets a fresh folder, so fixtures written by one test never meet another's.
    folder_ = test::NewFixtureFolder();
    // Four plates: shown separated or page by page.
    for (const char* name : {"b", "A", "a", "B", "x"})
      paths_[name] = test::WriteWorkFixture(folder_, name, test::StandardFixture("separated"));
    // Black alone: a colourless file, shown one way only.
    workfile_fixtures::WorkFile black = test::StandardFixture("separated");
    // Dropping the first three pages of the separated fixture leaves only its last plate, which
    // gives the colourless file that the identity test expects to be stored unseparated.
    black.pages.erase(black.pages.begin(), black.pages.begin() + 3);
    paths_["plain"] = test::WriteWorkFixture(folder_, "plain", black);
    // The no-stamp fixture is the one that AddWorkFile is expected to refuse as not being a work
    // file.
    paths_["nostamp"] = test::WriteWorkFixture(folder_, "nostamp", test::StandardFixture("no-stamp"));
  }

  // "A.pdf/0" for each document work file in list order.
  static std::vector<std::string> Order(const CPageLayoutSet& set) {
    std::vector<std::string> out;
    // Each entry is shown as file name, a slash and its separated flag, so one path added both
    // ways yields two distinct strings.
    for (const DocWorkFileRef& f : set.WorkFiles())
      out.push_back(fs::path(f->workFile->path).filename().string() + "/" + std::to_string(f->separated));
    return out;
  }

  fs::path folder_;
  std::map<std::string, std::string> paths_;
};

TEST_F(WorkFileListTest, PathOrderIsTotalAndIndependentOfAddingOrder) {
  struct Case {
    std::vector<std::pair<std::string, int>> adds;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      // Letter case folded first: A.pdf before b.pdf.
      {{{"b", 0}, {"A", 0}}, {"A.pdf/0", "b.pdf/0"}},
      // The same path separated and not: the page-by-page one first.
      {{{"x", 1}, {"x", 0}}, {"x.pdf/0", "x.pdf/1"}},
      // Paths equal but for case are different files here; byte order
      // ranks them, and the pairs of each stay together.
      {{{"a", 1}, {"B", 0}, {"A", 1}, {"a", 0}, {"b", 0}, {"A", 0}},
       {"A.pdf/0", "A.pdf/1", "a.pdf/0", "a.pdf/1", "B.pdf/0", "b.pdf/0"}},
  };
  for (const Case& c : cases) {
    // The indices start sorted, so next_permutation walks through every adding order once before
    // returning false: 2 orders for the first two cases and 720 for the six-file case.
    std::vector<std::size_t> perm(c.adds.size());
    for (std::size_t i = 0; i < perm.size(); ++i) perm[i] = i;
    do {
      CPageLayoutSet set;
      // Every file gets a new unique id, so only path and separation decide where it lands in the
      // list.
      for (std::size_t i : perm) ASSERT_TRUE(set.AddWorkFile(paths_[c.adds[i].first], NextUniqueId(), c.adds[i].second));
      // The same expected order for every permutation shows that the list is sorted on insertion
      // rather than kept in adding order.
      EXPECT_EQ(Order(set), c.order);
    } while (std::next_permutation(perm.begin(), perm.end()));
  }
}

TEST_F(WorkFileListTest, IdentityIsTheCanonicalPathWithItsCase) {
  CPageLayoutSet set;
  // Ids 11, 12 and 13 are the keys that the lookups by id and RemoveWorkFile use further down.
  const DocWorkFileRef upper = set.AddWorkFile(paths_["A"], 11, 0);
  const DocWorkFileRef lower = set.AddWorkFile(paths_["a"], 12, 1);
  const DocWorkFileRef plain = set.AddWorkFile(paths_["plain"], 13, 1);
  ASSERT_TRUE(upper && lower && plain);
  EXPECT_EQ(plain->separated, 0) << "a colourless file is never separated";

  // The path detours through sub and back up, so it names A.pdf only once it is resolved to its
  // canonical form.
  const std::string roundabout = (folder_ / "sub" / ".." / "A.pdf").string();
  // The sub folder is created before the probes so that the detour names a folder that really
  // exists.
  fs::create_directory(folder_ / "sub");
  struct Probe {
    std::string path;
    int separated;
    CDocWorkFile* expected;
  };
  // A.pdf with separation 1 and a.pdf with separation 0 were never added, so they find nothing;
  // the colourless file is found whichever flag is asked for, because it was stored as 0.
  const Probe probes[] = {
      {paths_["A"], 0, upper.get()},    {roundabout, 0, upper.get()},  {paths_["A"], 1, nullptr},
      {paths_["a"], 1, lower.get()},    {paths_["a"], 0, nullptr},     {paths_["plain"], 0, plain.get()},
      {paths_["plain"], 1, plain.get()}, {paths_["b"], 0, nullptr},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(set.FindDocWorkFileByPath(p.path, p.separated).get(), p.expected) << p.path << " " << p.separated;

  EXPECT_EQ(set.FindDocWorkFile(12).get(), lower.get());
  EXPECT_EQ(set.GetDocWorkPage(11, 0), upper->Page(0));
  // Valid page indices run from 0 to PageCount minus 1, so PageCount itself and -1 both give null.
  EXPECT_EQ(set.GetDocWorkPage(11, static_cast<long>(upper->PageCount())), nullptr);
  EXPECT_EQ(set.GetDocWorkPage(11, -1), nullptr);
  set.RemoveWorkFile(11);
  // An id that is not in the list is ignored, which the count of two remaining files confirms.
  set.RemoveWorkFile(999);
  EXPECT_EQ(set.FindDocWorkFile(11), nullptr);
  EXPECT_EQ(set.WorkFiles().size(), 2u);
}

TEST_F(WorkFileListTest, AnUnopenableFileGivesNullAndChangesNothing) {
  CPageLayoutSet set;
  ASSERT_TRUE(set.AddWorkFile(paths_["b"], 1, 0));
  ASSERT_TRUE(set.AcquireImageMarkFile(paths_["b"], 2, 0));
  // A snapshot of the process-wide registry of open work files, compared at the end to show that
  // failed opens leave no entry behind.
  const auto registered = RegisteredWorkFilePaths();
  // Not a work file, no file, a folder, and a pipe that nobody writes to
  // (reading it would never end).
  const std::string fifo = (folder_ / "pipe.pdf").string();
  // Permissions 0600 are enough for the test's own process; nothing ever opens the pipe for
  // writing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Each bad path is tried through both entry points with fresh ids 3 and 4, and each must return
  // null.
  for (const std::string& bad : {paths_["nostamp"], (folder_ / "missing.pdf").string(), folder_.string(), fifo}) {
    EXPECT_EQ(set.AddWorkFile(bad, 3, 0), nullptr) << bad;
    EXPECT_EQ(set.AcquireImageMarkFile(bad, 4, 0), nullptr) << bad;
  }
  // The lists still hold only what was there before the failed attempts.
  EXPECT_EQ(Order(set), std::vector<std::string>{"b.pdf/0"});
  EXPECT_EQ(set.ImageMarkFiles().size(), 1u);
  EXPECT_EQ(RegisteredWorkFilePaths(), registered);
}

TEST_F(WorkFileListTest, ImageMarkFilesAreSharedByUseCount) {
  CPageLayoutSet set;
  const DocWorkFileRef first = set.AcquireImageMarkFile(paths_["A"], 21, 0);
  // Asking again for the same path and separation returns the existing entry and raises its use
  // count; id 22 creates nothing new.
  const DocWorkFileRef again = set.AcquireImageMarkFile(paths_["A"], 22, 0);
  const DocWorkFileRef separated = set.AcquireImageMarkFile(paths_["A"], 23, 1);
  // a.pdf differs from A.pdf only in case, yet it counts as a separate file, just as in the
  // work-file ordering.
  const DocWorkFileRef otherCase = set.AcquireImageMarkFile(paths_["a"], 24, 0);
  ASSERT_TRUE(first && separated && otherCase);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, separated);
  EXPECT_NE(first, otherCase);
  // Two acquisitions under id 21 give a use count of 2, so the first release leaves the entry in
  // the list.
  EXPECT_EQ(set.GetImageMarkUseCount(21), 2);
  set.ReleaseImageMarkFile(21);
  EXPECT_EQ(set.GetImageMarkUseCount(21), 1);
  EXPECT_EQ(set.ImageMarkFiles().size(), 3u);
  set.ReleaseImageMarkFile(21);
  EXPECT_EQ(set.GetImageMarkUseCount(21), 0);
  // The second release drops the count to 0 and removes the entry, so the separated entry moves up
  // to index 0.
  ASSERT_EQ(set.ImageMarkFiles().size(), 2u);
  EXPECT_EQ(set.ImageMarkFiles()[0], separated);
  set.ReleaseImageMarkFile(999);  // unknown: nothing
  EXPECT_EQ(set.ImageMarkFiles().size(), 2u);
}

// ---- Screens ----

TEST_F(WorkFileListTest, ScreensAreCollectedAndReplacementsHandedOut) {
  CPageLayoutSet set;
  const DocWorkFileRef a = set.AddWorkFile(paths_["A"], 31, 0);
  const DocWorkFileRef b = set.AddWorkFile(paths_["b"], 32, 0);
  ASSERT_TRUE(a && b);
  // The fourth and fifth MakeScreen arguments are the replacement frequency and angle; the
  // collected list further down reads them back as replacementFrequency.
  a->screens = {MakeScreen("Cyan", 150, 15, 1, 2), MakeScreen("Black", 150, 45, 3, 4)};
  b->screens = {MakeScreen("Cyan", 133, 15), MakeScreen("Cyan", 150, 15)};

  // With mode 0 the flat list is handed out in pairs across the files in list order: a's Cyan gets
  // 100/10, a's Black 110/11 and b's first screen 120/12, replacing the 1 and 3 set above; b's
  // second screen finds no pair left.
  set.SetScreenMode(0, {}, {100, 10, 110, 11, 120, 12});
  EXPECT_EQ(a->screens[0].replacementFrequency, 100);
  EXPECT_EQ(a->screens[1].replacementAngle, 11);
  EXPECT_EQ(b->screens[0].replacementFrequency, 120);
  EXPECT_EQ(b->screens[1].replacementFrequency, 0) << "past the values: kept";
  // Mode 0 keeps no global screens.
  EXPECT_TRUE(set.GlobalScreens().empty());

  // Mode 1 installs one global Cyan 150/15 screen whose replacement is 175 at 22.5.
  set.SetScreenMode(1, {MakeScreen("Cyan", 150, 15, 175, 22.5)}, {});
  ScreenList list;
  // Both files hold a Cyan 150 screen (a's with replacement 100, b's with 0); they collapse into
  // one entry that carries the global's 175, while b's Cyan 133 sorts ahead of it.
  set.CollectScreens(list, false);
  std::vector<std::string> got;
  for (const CScreen& s : list)
    got.push_back(s.name + " " + std::to_string(int(s.frequency)) + " " + std::to_string(int(s.replacementFrequency)));
  // Globals first; one name's screens ascending; an equal global screen's
  // replacement wins.
  EXPECT_EQ(got, (std::vector<std::string>{"Cyan 133 0", "Cyan 150 175", "Black 150 0"}));

  // The name is written lower-case here yet still matches the global Cyan 150/15, so the
  // comparison ignores case while frequency and angle must match.
  set.ReplaceGlobalScreen(MakeScreen("cyan", 150, 15, 60, 7));
  EXPECT_EQ(set.GlobalScreens()[0].replacementFrequency, 60);
  set.ReplaceGlobalScreen(MakeScreen("Cyan", 151, 15, 1, 1));  // not there: nothing
  EXPECT_EQ(set.GlobalScreens().size(), 1u);
  // Id 32 is file b; its Cyan 133 screen, at index 0, takes the replacement 85.
  set.ReplaceWorkFileScreen(32, MakeScreen("Cyan", 133, 15, 85, 5));
  EXPECT_EQ(b->screens[0].replacementFrequency, 85);
  set.RebuildGlobalScreens(true);
  // Three is the number of distinct screens across both files: Cyan 150 at 15 occurs in each file
  // but counts once, next to Black 150 and Cyan 133.
  EXPECT_EQ(set.GlobalScreens().size(), 3u);
}

// ---- Pasteboard ----

TEST(PageLayoutSet, AnElementTouchingTheLayoutStaysOnIt) {
  struct Case {
    double x, y;  // top-left of a 10 x 10 element on a 100 x 80 layout
    bool onLayout;
  };
  // Touching counts as on the layout: a left edge at x = 100 or a right edge at x = 0 still meets
  // the 100 x 80 layout, while 0.01 further out does not; the same holds at the top and bottom.
  const Case cases[] = {
      {100, 20, true},  {100.01, 20, false}, {-10, 20, true},  {-10.01, 20, false},
      {40, 80, true},   {40, 80.01, false},  {40, -10, true},  {40, -10.01, false},
      {100, 80, true},  {-10.01, -10.01, false}, {50, 30, true},
  };
  for (const Case& c : cases) {
    CPageLayoutSet set;
    CPageLayout* layout = set.InsertLayout(0, 100, 80, nullptr);
    set.SetCurrentLayout(0, nullptr, 1);
    // Element 1 lies over the layout from the start, so it shows whether adding another element
    // also re-sorts the elements already on the pasteboard.
    Put(set, nullptr, 1, 50, 30);  // starts on the pasteboard although it lies on the layout
    auto* e = new LayoutTestElement(2, c.x, c.y, 10, 10);
    set.AddElementToCurrent(ElementRef(e));
    EXPECT_EQ(layout->OwnElements().IndexOf(e) >= 0, c.onLayout) << c.x << "," << c.y;
    EXPECT_EQ(set.Pasteboard().IndexOf(e) >= 0, !c.onLayout) << c.x << "," << c.y;
    EXPECT_EQ(e->GetLayout(), c.onLayout ? layout : nullptr);
    // An element added to the current layout gets one preview lock, whichever list it ends up in.
    EXPECT_EQ(e->previewLocks, 1);
    EXPECT_EQ(layout->CountElements(CPageLayout::kOwnElements | CPageLayout::kPasteboardElements), 2);
    // Because this pass moves nothing, AddElementToCurrent must already have moved element 1 onto
    // the layout as well.
    EXPECT_EQ(set.UpdatePasteboard(), 0) << "a second pass moves nothing";
  }
}

// Elements that leave go to the end of the pasteboard in their order, and
// elements that come join the end of the layout in pasteboard order; the
// calls they get come in that order too (a naive two-pass model checks).
TEST(PageLayoutSet, PasteboardMovesKeepOrder) {
  // A fixed seed makes the 50 rounds the same on every run.
  std::mt19937 random(7);
  // With 20 x 20 elements placed between -60 and 130, some lie fully off the 100 x 80 layout and
  // some overlap it, on both lists.
  std::uniform_real_distribution<double> where(-60, 130);
  for (int round = 0; round < 50; ++round) {
    CPageLayoutSet set;
    CPageLayout* layout = set.InsertLayout(0, 100, 80, nullptr);
    set.SetCurrentLayout(0, nullptr, 1);
    std::vector<std::string> log;
    std::vector<int> own, board, expectOwn, expectBoard, leaving;
    std::vector<std::string> expectLog;
    for (int i = 1; i <= 20; ++i) {
      const bool onOwn = random() % 2;
      LayoutTestElement* e = Put(set, onOwn ? layout : nullptr, i, where(random), where(random), 20, 20);
      e->log = &log;
      // The same inclusive edge test as in the touching cases decides where each element should
      // end up.
      const bool belongs = e->GetLeft(kBoundsBox) <= 100 && e->GetRight(kBoundsBox) >= 0 &&
                           e->GetTop(kBoundsBox) <= 80 && e->GetBottom(kBoundsBox) >= 0;
      (onOwn ? own : board).push_back(belongs ? i : -i);
    }
    // Clearing the log drops the calls made while the elements were inserted, so only the pass's
    // own calls are compared.
    log.clear();
    // The model processes the own list first, then the pasteboard, building the expected lists and
    // the order of Removed and Added calls.
    for (int id : own) {
      if (id > 0) {
        expectOwn.push_back(id);
      } else {
        leaving.push_back(-id);
        expectLog.push_back("Removed " + std::to_string(-id));
      }
    }
    for (int id : board) {
      if (id > 0) {
        expectOwn.push_back(id);
        expectLog.push_back("Added " + std::to_string(id));
      } else {
        expectBoard.push_back(-id);
      }
    }
    // Elements that leave the layout are appended after the pasteboard elements that stay.
    expectBoard.insert(expectBoard.end(), leaving.begin(), leaving.end());
    // UpdatePasteboard returns 1 when it moved anything and 0 when nothing moved.
    EXPECT_EQ(set.UpdatePasteboard(), expectLog.empty() ? 0 : 1);
    std::vector<int> gotOwn, gotBoard;
    for (const ElementRef& e : layout->OwnElements()) gotOwn.push_back(e->id);
    for (const ElementRef& e : set.Pasteboard()) gotBoard.push_back(e->id);
    ASSERT_EQ(gotOwn, expectOwn) << round;
    ASSERT_EQ(gotBoard, expectBoard) << round;
    ASSERT_EQ(log, expectLog) << round;
  }
}

TEST(PageLayoutSet, PasteboardElementsFollowTheNearestEdge) {
  CPageLayoutSet set;
  set.InsertLayout(0, 100, 100, nullptr);
  set.InsertLayout(1, 200, 100, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  struct Case {
    double cx, cy;  // centre of a 10 x 10 element next to the 100 x 100 layout
    double ex, ey;  // its centre next to the 200 x 100 layout
  };
  // Each element's centre is given relative to the 100 x 100 layout and the centre it should have
  // once the 200 x 100 layout becomes current.
  const Case cases[] = {
      {110, 50, 210, 50},   // 10 right of the right edge at mid-height
      {50, -20, 100, -20},  // above the middle of the top edge
      {50, 130, 100, 130},  // below the middle of the bottom edge
      {-15, 30, -15, 30},   // left: the left edge does not move
      // Above the top edge, a quarter along its span extended by the
      // distance on both sides: (25 + 20) / 140 of (200 + 40), less 20.
      {25, -20, 45.0 / 140 * 240 - 20, -20},
  };
  std::vector<LayoutTestElement*> es;
  for (const Case& c : cases) es.push_back(Put(set, nullptr, static_cast<int>(es.size()) + 1, c.cx - 5, c.cy - 5));
  // Switching to the wider layout moves each pasteboard element by the edge nearest to it, so an
  // element on the right follows the right edge from 100 to 200.
  set.SetCurrentLayout(1, nullptr, 1);
  for (std::size_t i = 0; i < es.size(); ++i) {
    double cx, cy;
    Centre(*es[i], cx, cy);
    EXPECT_NEAR(cx, cases[i].ex, 1e-9) << i;
    EXPECT_NEAR(cy, cases[i].ey, 1e-9) << i;
  }
  // Growing the current layout's height moves the bottom one down with it.
  set.GetCurrentLayout()->SetSize(200, 150);
  double cx, cy;
  Centre(*es[2], cx, cy);
  // The bottom edge moves from 100 to 150 and the element stays 30 below it: 130 + 50 = 180.
  EXPECT_NEAR(cy, 180, 1e-9);
}

TEST(PageLayoutSet, BeginAndEndAtAnUnchangedSizeMoveNothing) {
  std::mt19937 random(29);
  // Positions span all four sides of the 320 x 450 layouts, and sizes from 0.5 to 120 include
  // elements much smaller and larger than the gaps.
  std::uniform_real_distribution<double> where(-400, 500), size(0.5, 120);
  CPageLayoutSet set;
  set.InsertLayout(0, 320, 450, nullptr);
  set.InsertLayout(1, 320, 450, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  std::vector<std::pair<LayoutTestElement*, DRect>> before;
  for (int i = 0; i < 500; ++i) {
    LayoutTestElement* e = Put(set, nullptr, i + 1, where(random), where(random), size(random), size(random));
    DRect b = DRect::Empty();
    e->GetBox(kPlacedBox, b);
    before.emplace_back(e, b);
  }
  // A resize to the same size, then a switch to a layout of the same size, then a switch to the
  // layout that is already current: none of these may shift anything.
  set.GetCurrentLayout()->SetSize(320, 450);
  set.SetCurrentLayout(1, nullptr, 1);
  set.SetCurrentLayout(1, nullptr, 1);
  for (const auto& [e, b] : before) {
    DRect now = DRect::Empty();
    e->GetBox(kPlacedBox, now);
    // ASSERT stops at the first element that moved, so a failure names one id instead of 500.
    ASSERT_NEAR(now.x0, b.x0, 1e-9) << e->id;
    ASSERT_NEAR(now.y0, b.y0, 1e-9) << e->id;
    ASSERT_NEAR(now.x1, b.x1, 1e-9) << e->id;
    ASSERT_NEAR(now.y1, b.y1, 1e-9) << e->id;
  }
}

// ---- Groups on a layout switch ----

TEST(PageLayoutSet, CollidingPasteboardGroupsAreRenumberedWholeAndRestored) {
  CPageLayoutSet set;
  set.InsertLayout(0, 100, 100, nullptr);
  CPageLayout* next = set.InsertLayout(1, 100, 100, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  // Own groups of the next layout: 1, 2, 3, 5.
  int id = 100;
  // Ids 101 to 104 hold groups 2, 5, 1 and 3 on the next layout, leaving 4 as the lowest number it
  // does not use.
  for (int g : {2, 5, 1, 3}) Put(set, next, ++id, 10, 10)->group = g;
  // Pasteboard: a shared group 2, a group 5, a lone 0 and a free 7.
  const int groups[] = {2, 5, 2, 0, 7};
  std::vector<LayoutTestElement*> board;
  for (int i = 0; i < 5; ++i) {
    // x starts at 150, beyond the 100-wide layout, so all five stay on the pasteboard across the
    // switch.
    board.push_back(Put(set, nullptr, i + 1, 150 + 15 * i, 10));
    board.back()->group = groups[i];
  }
  std::vector<int> record;
  // Passing a record asks the switch to renumber colliding groups and to write down what it
  // changed.
  set.SetCurrentLayout(1, &record, 1);
  // 4 and 6 are the numbers free on the layout and the pasteboard; group
  // 2 keeps together, and 5 gets a number of its own.
  EXPECT_EQ(record, (std::vector<int>{1, 2, 4, 2, 5, 6, 3, 2, 4}));
  std::vector<int> now;
  for (auto* e : board) now.push_back(e->group);
  // 2 collides and gets 4, the lowest number used neither on the layout nor on the pasteboard; 5
  // then takes 6 because 7 is taken; the lone 0 and the free 7 keep their numbers.
  EXPECT_EQ(now, (std::vector<int>{4, 6, 4, 0, 7}));

  // Undo of the switch: back to layout 0 restoring the record.
  set.SetCurrentLayout(0, &record, 0);
  now.clear();
  for (auto* e : board) now.push_back(e->group);
  EXPECT_EQ(now, (std::vector<int>{2, 5, 2, 0, 7}));
  // Redo gives the same numbers again from the record.
  set.SetCurrentLayout(1, &record, 1);
  // Redoing from the record gives group 5 the same 6 as the first switch.
  EXPECT_EQ(board[1]->group, 6);
}

TEST(PageLayoutSet, OneSharedGroupTakesTheLowestFreeNumber) {
  CPageLayoutSet set;
  set.InsertLayout(0, 100, 100, nullptr);
  CPageLayout* next = set.InsertLayout(1, 100, 100, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  Put(set, next, 10, 5, 5)->group = 2;
  Put(set, next, 11, 25, 5)->group = 1;
  LayoutTestElement* p = Put(set, nullptr, 1, 200, 5);
  p->group = 2;
  std::vector<int> record;
  set.SetCurrentLayout(1, &record, 1);
  // The layout uses 1 and 2, so the colliding pasteboard group takes 3.
  EXPECT_EQ(p->group, 3);
  // The next free number is now 4, because NextFreeGroup also counts the renumbered pasteboard
  // element's 3.
  EXPECT_EQ(next->NextFreeGroup(), 4);
  set.SetCurrentLayout(0, &record, 0);
  EXPECT_EQ(p->group, 2);
  // Without a record nothing is renumbered.
  set.SetCurrentLayout(1, nullptr, 1);
  EXPECT_EQ(p->group, 2);
}

// ---- Selection ----

TEST(PageLayoutSet, SelectionSummary) {
  struct Pick {
    double x;
    int locked, hasSizeType, sizeType;
  };
  struct Case {
    const char* what;
    std::vector<Pick> selected;
    int count, lockedCount, lockState, sizeType;
    bool single;
    DRect bounds;
    int top;  // id of the top-most selected element, 0 for none
  };
  const DRect none = DRect::Empty();
  // Each element is 10 x 10; layout picks sit at y = 20 and pasteboard picks at y = -40. lockState
  // reads 0 for none locked, 1 for all and 2 for a mix; sizeType is -1 when picks disagree or none
  // has one, and picks with hasSizeType 0 are ignored, as the same size type case shows.
  const Case cases[] = {
      {"nothing", {}, 0, 0, 0, -1, false, none, 0},
      {"one", {{10, 0, 1, 3}}, 1, 0, 0, 3, true, {10, 20, 20, 30}, 1},
      {"locked and unlocked", {{10, 1, 0, 0}, {30, 0, 0, 0}}, 2, 1, 2, -1, false, {10, 20, 40, 30}, 2},
      {"all locked", {{10, 1, 0, 0}, {30, 1, 0, 0}}, 2, 2, 1, -1, false, {10, 20, 40, 30}, 2},
      {"same size type", {{10, 0, 1, 2}, {30, 0, 1, 2}, {50, 0, 0, 4}}, 3, 0, 0, 2, false, {10, 20, 60, 30}, 3},
      {"different size types", {{10, 0, 1, 2}, {30, 0, 1, 3}, {50, 0, 1, 2}}, 3, 0, 0, -1, false, {10, 20, 60, 30}, 3},
      // A pasteboard element wholly left of and above the layout.
      {"pasteboard only", {{-90, 0, 0, 0}}, 1, 0, 0, -1, true, {-90, -40, -80, -30}, 1},
      // The pasteboard lies above the layout's own elements.
      {"pasteboard and layout", {{-90, 0, 0, 0}, {10, 0, 0, 0}}, 2, 0, 0, -1, false, {-90, -40, 20, 30}, 1},
  };
  for (const Case& c : cases) {
    CPageLayoutSet set;
    CPageLayout* layout = set.InsertLayout(0, 100, 100, nullptr);
    set.SetCurrentLayout(0, nullptr, 1);
    // Element 99 is never selected; it would widen the bounds if unselected elements were counted.
    Put(set, layout, 99, 70, 70);  // never selected
    int id = 0;
    for (const Pick& p : c.selected) {
      // A negative x sends the pick to the pasteboard, above and to the left of the layout.
      LayoutTestElement* e = Put(set, p.x < 0 ? nullptr : layout, ++id, p.x, p.x < 0 ? -40 : 20);
      e->locked = p.locked;
      e->hasSizeType = p.hasSizeType;
      e->sizeTypeForTest = p.sizeType;
      // Ids are counted up from 1, so the single case checks that the one selected element is
      // found; a return of 1 means the id was found.
      EXPECT_EQ(set.SetElementSelected(id, 1), 1);
    }
    // The summary is refreshed once after all picks are made, and then read together with the
    // bounds and the top element.
    set.UpdateSelection();
    const SelectionSummary& s = set.Selection();
    EXPECT_EQ(s.count, c.count) << c.what;
    EXPECT_EQ(s.lockedCount, c.lockedCount) << c.what;
    EXPECT_EQ(s.lockState, c.lockState) << c.what;
    EXPECT_EQ(s.sizeType, c.sizeType) << c.what;
    EXPECT_EQ(s.single != nullptr, c.single) << c.what;
    if (c.single) {
      EXPECT_EQ(s.single->id, 1) << c.what;
    }
    EXPECT_EQ(set.GetSelectionBounds(), c.bounds) << c.what;
    const CLayoutElement* top = set.TopSelectedElement();
    EXPECT_EQ(top ? top->id : 0, c.top) << c.what;
  }
}

// ---- Layout list, removing and reinserting ----

TEST(PageLayoutSet, InsertingAndRemovingLayoutsKeepsTheCurrentOne) {
  CPageLayoutSet set;
  // On an empty list position 5 lies past the end and appends at index 0.
  CPageLayout* a = set.InsertLayout(5, 100, 100, nullptr);  // past the end: appended
  // -2 inserts at the front, ahead of the first layout.
  CPageLayout* b = set.InsertLayout(-2, 100, 100, nullptr);
  EXPECT_EQ(set.GetCurrentLayoutIndex(), -1) << "no current layout: nothing to shift";
  // After the swap, a names the layout at index 0 and b the one at index 1.
  std::swap(a, b);  // a at the front, b after it
  set.SetCurrentLayout(1, nullptr, 1);
  // An insertion before the current layout moves the current index from 1 to 2, so it still names
  // b.
  CPageLayout* front = set.InsertLayout(-3, 100, 100, nullptr);  // negative: the front
  EXPECT_EQ(set.GetLayout(0), front);
  EXPECT_EQ(set.GetCurrentLayoutIndex(), 2);
  EXPECT_EQ(set.GetCurrentLayout(), b);
  // At the current index the index stays 2, while b moves to index 3 behind the new layout.
  set.InsertLayout(2, 100, 100, nullptr);  // at the current index: it stays
  EXPECT_EQ(set.GetCurrentLayoutIndex(), 2);
  EXPECT_NE(set.GetLayout(2), b);
  set.SetCurrentLayout(3, nullptr, 1);
  // The list is front, a, new, b; removing the front moves b from index 3 to index 2, and the
  // current index follows it.
  set.RemoveLayoutAt(0);
  EXPECT_EQ(set.GetCurrentLayoutIndex(), 2);
  EXPECT_EQ(set.GetCurrentLayout(), b);
  EXPECT_EQ(set.GetLayout(0), a);
  set.RemoveLayoutAt(7);  // no such layout: nothing
  EXPECT_EQ(set.GetLayoutCount(), 3);
}

TEST(PageLayoutSet, RemovedElementsGoBackWhereTheyWere) {
  CPageLayoutSet set;
  CPageLayout* layout = set.InsertLayout(0, 100, 100, nullptr);
  std::vector<std::string> log;
  std::vector<LayoutTestElement*> own, board;
  // Own elements 1 to 3 sit at x 0, 10 and 20; pasteboard elements 11 to 13 sit at x 200 and
  // beyond, off the layout.
  for (int i = 0; i < 3; ++i) own.push_back(Put(set, layout, i + 1, 10 * i, 10));
  for (int i = 0; i < 3; ++i) board.push_back(Put(set, nullptr, i + 11, 200 + 20 * i, 10));
  set.SetCurrentLayout(0, nullptr, 1);  // locks every preview shown
  // The log is attached only after insertion, so it records only the removal calls.
  for (auto* e : own) e->log = &log;
  for (auto* e : board) e->log = &log;

  struct Case {
    int id;
    int isPasteboard;
    long position;
  };
  // Each case names an element, whether it lies on the pasteboard and its index there; reinsertion
  // restores each list, so the indices stay valid for the next case.
  for (const Case& c : {Case{2, 0, 1}, Case{11, 1, 0}, Case{13, 1, 2}, Case{1, 0, 0}}) {
    LayoutTestElement* e = static_cast<LayoutTestElement*>(set.FindElement(c.id));
    ASSERT_NE(e, nullptr);
    const ElementRef keep(e);  // the undo list holds it meanwhile
    log.clear();
    int isPasteboard = -1;
    long position = -1;
    // RemoveElement returns 1 when it finds the id and fills the out parameters with the list and
    // index that ReinsertElement needs.
    ASSERT_EQ(set.RemoveElement(nullptr, c.id, &isPasteboard, &position), 1);
    EXPECT_EQ(isPasteboard, c.isPasteboard) << c.id;
    EXPECT_EQ(position, c.position) << c.id;
    EXPECT_EQ(e->detaches, 1);
    // Only removal from the layout's own list logs a Removed call; pasteboard removals stay
    // silent.
    EXPECT_EQ(log, c.isPasteboard ? std::vector<std::string>{} : std::vector<std::string>{"Removed " + std::to_string(c.id)});
    EXPECT_EQ(set.FindElement(c.id), nullptr);
    set.ReinsertElement(keep, isPasteboard, position);
    const CElementRefList& list = isPasteboard ? set.Pasteboard() : layout->OwnElements();
    EXPECT_EQ(list.IndexOf(e), position) << c.id;
    EXPECT_EQ(e->attaches, 1);
    EXPECT_EQ(e->previewLocks, 1) << "unlocked on removal, locked again";
    // The counters are reset so each case counts its own attach and detach.
    e->attaches = e->detaches = 0;
  }
  // An unknown id returns 0.
  EXPECT_EQ(set.RemoveElement(nullptr, 77), 0);
  // An explicit layout is searched alone.
  EXPECT_EQ(set.RemoveElement(layout, 12), 0);
  const ElementRef held(board[1]);
  EXPECT_EQ(set.RemoveElement(nullptr, 12), 1);
  EXPECT_EQ(board[1]->detaches, 0) << "no outputs: the source stays attached";
}

TEST(PageLayoutSet, PreviewLocksBalanceAcrossSwitches) {
  CPageLayoutSet set;
  CPageLayout* a = set.InsertLayout(0, 100, 100, nullptr);
  CPageLayout* b = set.InsertLayout(1, 100, 100, nullptr);
  LayoutTestElement* onA = Put(set, a, 1, 10, 10);
  LayoutTestElement* onB = Put(set, b, 2, 10, 10);
  // Making layout 0 current locks its own elements.
  set.SetCurrentLayout(0, nullptr, 1);
  auto* pasted = new LayoutTestElement(3, 300, 10, 10, 10);
  // At x 300 the pasted element lands on the pasteboard, where it also gets a lock.
  set.AddElementToCurrent(ElementRef(pasted));
  ASSERT_GE(set.Pasteboard().IndexOf(pasted), 0);
  EXPECT_EQ(onA->previewLocks, 1);
  EXPECT_EQ(pasted->previewLocks, 1);
  // The switch unlocks layout 0's elements and locks layout 1's.
  set.SetCurrentLayout(1, nullptr, 1);
  EXPECT_EQ(onA->previewLocks, 0);
  EXPECT_EQ(onB->previewLocks, 1);
  // -1 leaves no current layout, unlocking layout 1's elements and the pasteboard.
  set.SetCurrentLayout(-1, nullptr, 1);
  EXPECT_EQ(onB->previewLocks, 0);
  EXPECT_EQ(pasted->previewLocks, 0);
  set.SetCurrentLayout(0, nullptr, 1);
  set.SetCurrentLayout(-1, nullptr, 1);
  // After locking again and leaving again the count is back to 0, not negative.
  EXPECT_EQ(pasted->previewLocks, 0) << "never below zero";
  EXPECT_EQ(onA->previewLocks, 0);
}

TEST(PageLayoutSet, RemovingAllLayoutsTellsEveryElement) {
  CPageLayoutSet set;
  std::vector<std::string> log;
  for (int l = 0; l < 2; ++l) {
    CPageLayout* layout = set.InsertLayout(l, 100, 100, nullptr);
    // Element ids are 1 and 2 on the first layout and 11 and 12 on the second.
    for (int i = 0; i < 2; ++i) Put(set, layout, 10 * l + i + 1, 10, 10)->log = &log;
  }
  set.SetCurrentLayout(1, nullptr, 1);
  log.clear();
  set.RemoveAllLayouts();
  // All layouts report their removals, not just the current one, in layout order and then in
  // element order.
  EXPECT_EQ(log, (std::vector<std::string>{"Removed 1", "Removed 2", "Removed 11", "Removed 12"}));
  EXPECT_EQ(set.GetLayoutCount(), 0);
  EXPECT_EQ(set.GetCurrentLayout(), nullptr);
  EXPECT_EQ(set.GetCurrentLayoutIndex(), -1);
}

// ---- Job ----

struct FakeJob : ImpositionJobInterface {
  explicit FakeJob(CPageLayoutSet& s) : set(s) {}
  // Records whether the set still had a current layout at the moment the job was destroyed.
  ~FakeJob() override { currentWhenDestroyed = set.GetCurrentLayout() ? 1 : 0; }
  int Read(CKeywordReader&) override { return 1; }
  void Write(std::string& out, int) const override { out += "job\r\n"; }
  int GetErrorCount() const override { return 0; }
  int GetSignatureCount() const override { return 2; }
  int GetRunPageCount() const override { return 8; }
  int CreateImposition() override { return 1; }
  CPageLayoutSet& set;
  // Shared by every FakeJob; -1 means no job has been destroyed since the last reset.
  static inline int currentWhenDestroyed = -1;
};

// A factory in the form RegisterImpositionJobFactory takes, binding each job to the set that asks
// for it.
std::unique_ptr<ImpositionJobInterface> MakeFakeJob(CPageLayoutSet& set) { return std::make_unique<FakeJob>(set); }

TEST(PageLayoutSet, TheJobComesFromTheRegisteredEngine) {
  // RegisterImpositionJobFactory returns the factory it replaces; it is kept here and restored at
  // the end of the test.
  const ImpositionJobFactory before = RegisterImpositionJobFactory(nullptr);
  {
    CPageLayoutSet set;
    // With no factory registered, CreateJob fails and the set stays a manual document.
    EXPECT_FALSE(set.CreateJob());
    EXPECT_EQ(set.layoutType, CPageLayoutSet::kManualDocument);
    EXPECT_EQ(set.GetJob(), nullptr);
  }
  RegisterImpositionJobFactory(&MakeFakeJob);
  {
    CPageLayoutSet set;
    set.InsertLayout(0, 100, 100, nullptr);
    set.SetCurrentLayout(0, nullptr, 1);
    ASSERT_TRUE(set.CreateJob());
    EXPECT_EQ(set.layoutType, CPageLayoutSet::kJobDocument);
    EXPECT_EQ(set.GetJob()->GetRunPageCount(), 8);
    // Reset just before the set is destroyed, so the value checked below comes from this set's
    // job.
    FakeJob::currentWhenDestroyed = -1;
  }
  EXPECT_EQ(FakeJob::currentWhenDestroyed, 0) << "the set leaves its layout before the job goes";
  RegisterImpositionJobFactory(before);
}

// ---- Defaults and destruction ----

TEST(PageLayoutSet, DefaultsComeFromTheSettings) {
  // A fresh settings file, so values left by other tests cannot leak in.
  const fs::path store = test::NewFixtureFolder() / "settings.ini";
  // Clearing the settings first makes the values set below the only ones in the store.
  ResetSettings();
  OpenSettingsKey("Software\\Nordquill\\Tessel", store);
  settings::LayoutDefaultGutter.Set(7.5);
  settings::LayoutDefaultRotation.Set(3);
  settings::LayoutDefaultScalingY.Set(0.5);
  settings::LayoutDefaultSizeType.Set(9);  // out of range: the default
  {
    CPageLayoutSet set;
    EXPECT_EQ(set.gutter, 7.5);
    EXPECT_EQ(set.defaultRotation, 3);
    EXPECT_EQ(set.defaultScalingY, 0.5);
    // X scaling is never set, so it falls back to 1.0.
    EXPECT_EQ(set.defaultScalingX, 1.0);
    EXPECT_EQ(set.defaultSizeType, 0);
  }
  ResetSettings();
  // After another reset a new set reads the plain defaults: a gutter of 5 and no current layout.
  CPageLayoutSet plain;
  EXPECT_EQ(plain.gutter, 5.0);
  EXPECT_EQ(plain.defaultRotation, 0);
  EXPECT_EQ(plain.GetCurrentLayoutIndex(), -1);
  EXPECT_EQ(plain.errorLine, 0);
}

TEST(PageLayoutSet, DestroyingASetReleasesEverythingItHolds) {
  const fs::path folder = test::NewFixtureFolder();
  const std::string path = test::WriteWorkFixture(folder, "held", test::StandardFixture("separated"));
  RegisterImpositionJobFactory(&MakeFakeJob);
  int deaths = 0;
  ElementRef survivor;
  {
    CPageLayoutSet set;
    ASSERT_TRUE(set.CreateJob());
    ASSERT_TRUE(set.AddWorkFile(path, 1, 0));
    ASSERT_TRUE(set.AcquireImageMarkFile(path, 2, 1));
    for (int l = 0; l < 3; ++l) {
      CPageLayout* layout = set.InsertLayout(l, 100, 100, nullptr);
      // Twelve elements on three layouts and three more on the pasteboard below, all sharing one
      // deaths counter: 15 in all.
      for (int i = 0; i < 4; ++i) Put(set, layout, 100 * l + i + 1, 20 * i, 10, 10, 10, &deaths);
    }
    for (int i = 0; i < 3; ++i) Put(set, nullptr, 1000 + i, -50, 20 * i, 10, 10, &deaths);
    set.SetCurrentLayout(1, nullptr, 1);
    set.SetElementSelected(102, 1);
    set.UpdateSelection();
    ASSERT_TRUE(set.Selection().single);
    set.SetGuidelines({10, 20}, {30});
    // The first element of layout 2 has id 100 * 2 + 0 + 1 = 201; this outside reference keeps it
    // alive past the set.
    survivor = set.GetLayout(2)->OwnElements().At(0);
  }
  // 15 elements minus the one still held gives 14.
  EXPECT_EQ(deaths, 14) << "all but the element still held outside";
  EXPECT_EQ(survivor->id, 201);
  // Releasing the last reference destroys element 201 as well.
  survivor.Release();
  EXPECT_EQ(deaths, 15);
  const std::vector<std::string> open = RegisteredWorkFilePaths();
  // The registry holds canonical paths, so the fixture's path is made canonical before counting.
  EXPECT_EQ(std::count(open.begin(), open.end(), CanonicalWorkFilePath(path)), 0) << "the work file was closed";
  // The factory is cleared to none instead of restored to an earlier value.
  RegisterImpositionJobFactory(nullptr);
}

}  // namespace
}  // namespace tessel
