// Selecting, moving, copying, deleting, grouping and stacking elements
// through the undo engine.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tessel/model/ElementOperations.h"
#include "tessel/model/tests/ElementBoard.h"

namespace tessel {
namespace {

using test::ElementBoard;
using Ids = std::vector<int>;

// Each case builds five elements and turns its index-based request into (id, state) pairs. Element
// 3 sits at x = -50, off the layout, yet it is still pulled in with its group-mates 0 and 1 (all
// group 2). A first value of 0 stands for every element: with state 1 it selects all selectable
// ones, and with state 0 it clears the selection.
TEST(ElementOperations, ChangingTheSelection) {
  struct Case {
    const char* name;
    Ids initiallySelected;  // indexes into the elements below
    Ids request;            // (element index or -1 for id 0, state) pairs
    Ids selectedAfter;      // indexes
  };
  // Elements 0 and 1 form group 2 with the pasteboard element 3; 2 is
  // alone; 4 cannot be selected by "all".
  const Case cases[] = {
      {"a group member brings its group", {}, {0, 1}, {0, 1, 3}},
      {"a group member brings the rest of its group", {1}, {0, 1}, {0, 1, 3}},
      {"deselecting a member deselects the group", {0, 1, 2, 3}, {1, 0}, {2}},
      {"an element without a group comes alone", {}, {2, 1}, {2}},
      {"all: the selectable ones", {2}, {-1, 1}, {0, 1, 2, 3}},
      {"none", {0, 2}, {-1, 0}, {}},
      {"several requests", {}, {2, 1, 4, 1}, {2, 4}},
      {"none, then one that was selected", {0, 1, 2, 3}, {-1, 0, 2, 1}, {2}},
  };
  // Every case starts from a fresh board, so no selection or undo entry leaks from one case into
  // the next.
  for (const Case& c : cases) {
    ElementBoard b;
    const Ids ids{b.Put(10, 10, 20, 20, 2), b.Put(40, 10, 20, 20, 2), b.Put(70, 10, 20, 20),
                  b.Put(-50, 10, 20, 20, 2), b.Put(100, 10, 20, 20)};
    // With selectable cleared, the "all" request passes element 4 by. A direct request still
    // selects it, as the "several requests" case expects ({2, 4}).
    b.At(ids[4]).selectable = 0;
    Ids initially;
    for (int k : c.initiallySelected) initially.push_back(ids[k]);
    // Setting the starting selection here bypasses the engine, so the only recorded operation is
    // the one executed below.
    b.Select(initially);
    Ids request;
    // Request values come in pairs. Index -1 becomes id 0, any other index becomes that element's
    // id, and the state is copied unchanged.
    for (std::size_t i = 0; i < c.request.size(); i += 2) {
      request.push_back(c.request[i] < 0 ? 0 : ids[c.request[i]]);
      request.push_back(c.request[i + 1]);
    }
    // A return of 1 means the engine recorded the operation as one undo entry.
    ASSERT_EQ(b.doc.Execute(std::make_unique<COpChangeSelection>(&b.set, request)), 1) << c.name;
    Ids expected;
    for (int k : c.selectedAfter) expected.push_back(ids[k]);
    EXPECT_EQ(b.SelectedIds(), expected) << c.name;
    EXPECT_EQ(b.doc.GetOperationCount(), 1) << c.name;
    EXPECT_EQ(b.UndoName(0), "Change selection");
    // A selection change alone does not count as a modification of the document.
    EXPECT_FALSE(b.doc.IsModified()) << c.name;
    EXPECT_EQ(b.sink.calls, (std::vector<std::string>{"hint 0 0", "placer bar"})) << c.name;
    b.doc.OnEditUndo(0);
    EXPECT_EQ(b.SelectedIds(), initially) << c.name;
    // Undo must restore the selection summary's count as well as each element's flag.
    EXPECT_EQ(b.set.Selection().count, static_cast<int>(initially.size())) << c.name;
    b.doc.OnEditRedo(0);
    EXPECT_EQ(b.SelectedIds(), expected) << c.name;
  }
}

// Both elements start selected through the sixth argument of Put. Each request here leaves that
// selection as it is: all again, already-selected ids, an unknown id set to 0, and an empty list.
// Each one must return 0 and record nothing.
TEST(ElementOperations, ASelectionThatChangesNothingIsNotRecorded) {
  ElementBoard b;
  const int a = b.Put(10, 10, 20, 20, 0, 1), c = b.Put(40, 10, 20, 20, 0, 1);
  b.set.UpdateSelection();
  const std::vector<Ids> requests{{0, 1}, {a, 1}, {c, 1, a, 1}, {12345, 0}, {}};
  for (const Ids& r : requests) EXPECT_EQ(b.doc.Execute(std::make_unique<COpChangeSelection>(&b.set, r)), 0);
  EXPECT_EQ(b.doc.GetOperationCount(), 0);
  EXPECT_EQ(b.SelectedIds(), (Ids{a, c}));
}

// The last constructor argument lets a move merge with the previous one. For a, 10,20 + (5,0) +
// (0,5) gives 15,25 in one "Move" entry, and the modified counter rises only once. The unselected
// c stays at x 100.
TEST(ElementOperations, MergedMovesUndoInOneStep) {
  ElementBoard b;
  const int a = b.Put(10, 20, 30, 30, 0, 1), c = b.Put(100, 20, 30, 30);
  b.set.UpdateSelection();
  b.doc.Execute(std::make_unique<COpMove>(&b.set, 5, 0, 1));
  b.doc.Execute(std::make_unique<COpMove>(&b.set, 0, 5, 1));
  ASSERT_EQ(b.doc.GetOperationCount(), 1);
  EXPECT_EQ(b.UndoName(0), "Move");
  EXPECT_EQ(b.doc.GetModifiedCounter(), 1);
  EXPECT_EQ(b.At(a).GetX(), 15);
  EXPECT_EQ(b.At(a).GetY(), 25);
  EXPECT_EQ(b.At(c).GetX(), 100);
  b.doc.OnEditUndo(0);
  EXPECT_EQ(b.At(a).GetX(), 10);
  EXPECT_EQ(b.At(a).GetY(), 20);
  // A step not built mergeable stays a step of its own.
  b.doc.Execute(std::make_unique<COpMove>(&b.set, 5, 0, 1));
  // After the undo a mergeable move is executed, then one with merge off. A count of 2 shows the
  // second stayed a separate entry.
  b.doc.Execute(std::make_unique<COpMove>(&b.set, 0, 5, 0));
  EXPECT_EQ(b.doc.GetOperationCount(), 2);
}

// The board is 200 x 100. Moving by -100 puts a at x -90..-60, wholly left of the layout, so it
// ends up in the pasteboard order. The sink is additionally asked for "file list 0".
TEST(ElementOperations, MovingOffTheLayoutPutsElementsOnThePasteboardAndAsksForTheFileList) {
  ElementBoard b(200, 100);
  const int a = b.Put(10, 20, 30, 30, 0, 1);
  b.set.UpdateSelection();
  b.doc.Execute(std::make_unique<COpMove>(&b.set, -100, 0, 0));
  EXPECT_EQ(b.PasteboardOrder(), Ids{a});
  EXPECT_EQ(b.sink.calls, (std::vector<std::string>{"hint 0 0", "placer bar", "file list 0"}));
  b.doc.OnEditUndo(0);
  EXPECT_EQ(b.Order(), Ids{a});
  // The selection bounds are left, top, right, bottom: 10,20 plus the 30 x 30 size gives 40,50.
  EXPECT_EQ(b.set.Selection().bounds, (DRect{10, 20, 40, 50}));
}

// Each case copies the last element put. A copy of a group-2 element lands in group 4, and a copy
// of a group-3 element lands in group 6 whether or not group 1 is in use. An ungrouped element's
// copy stays ungrouped.
TEST(ElementOperations, CopiesOfAGroupFormANewGroup) {
  struct Case {
    const char* name;
    Ids groups;  // of the elements; the last one is copied
    int copyGroup;
  };
  const Case cases[] = {
      {"groups 1 and 2 in use", {1, 2, 2}, 4},
      {"no group", {1, 2, 0}, 0},
      // A gap below the copied group must not put the copy back into it.
      {"only group 3 in use", {0, 3}, 6},
      {"groups 1 and 3 in use", {1, 3}, 6},
  };
  for (const Case& c : cases) {
    ElementBoard b;
    int last = 0;
    for (std::size_t k = 0; k < c.groups.size(); ++k) last = b.Put(10 + 40 * k, 10, 30, 30, c.groups[k]);
    b.Select({last});
    // The offset is 0, 50, so the copy's y is 10 + 50 = 60.
    auto op = std::make_unique<COpCopy>(&b.set, 0, 50);
    // The copy's id is known from the operation before Execute, so the test can look it up
    // afterwards.
    const int copy = op->NewIds().at(0);
    ASSERT_EQ(b.doc.Execute(std::move(op)), 1);
    EXPECT_EQ(b.At(copy).group, c.copyGroup) << c.name;
    EXPECT_EQ(b.SelectedIds(), Ids{copy}) << c.name;
    EXPECT_EQ(b.At(copy).GetY(), 60) << c.name;
    b.doc.OnEditUndo(0);
    // Undo removes the copy and gives the selection back to the original element.
    EXPECT_EQ(b.set.FindElement(copy), nullptr) << c.name;
    EXPECT_EQ(b.SelectedIds(), Ids{last}) << c.name;
    b.doc.OnEditRedo(0);
    EXPECT_EQ(b.At(copy).group, c.copyGroup) << c.name;
  }
}

// The original lies at x -60 on the pasteboard. Shifted by 100 the copy lies at x 40, inside the
// 200-wide layout, so it joins the layout order while the original stays where it was.
TEST(ElementOperations, CopyingAPasteboardElementPutsTheCopyWhereItLies) {
  ElementBoard b(200, 100);
  const int off = b.Put(-60, 10, 30, 30, 0, 1);
  b.set.UpdateSelection();
  auto op = std::make_unique<COpCopy>(&b.set, 100, 0);
  const int copy = op->NewIds().at(0);
  b.doc.Execute(std::move(op));
  EXPECT_EQ(b.Order(), Ids{copy});
  EXPECT_EQ(b.PasteboardOrder(), Ids{off});
}

TEST(ElementOperations, DeletingAndUndoingKeepsTheStackingOrder) {
  struct Case {
    const char* name;
    Ids deleted;  // indexes among seven, 5 and 6 on the pasteboard
  };
  const Case cases[] = {
      {"the second and the fifth", {1, 4}},
      {"two adjacent", {2, 3}},
      {"the bottom and the top", {0, 4}},
      {"own and pasteboard elements", {1, 5, 3, 6}},
      {"everything", {0, 1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    ElementBoard b;
    Ids ids;
    // Five elements at x 10, 60, … 210 are on the layout. The two at negative x land on the
    // pasteboard, indexes 5 and 6.
    for (int k = 0; k < 5; ++k) ids.push_back(b.Put(10 + 50 * k, 10, 30, 30));
    ids.push_back(b.Put(-80, 10, 30, 30));
    ids.push_back(b.Put(-40, 10, 30, 30));
    // Both stacking orders are kept so that undo can be checked against them exactly.
    const Ids order = b.Order(), board = b.PasteboardOrder();
    Ids chosen;
    for (int k : c.deleted) chosen.push_back(ids[k]);
    b.Select(chosen);
    ASSERT_EQ(b.doc.Execute(std::make_unique<COpDelete>(&b.set)), 1);
    for (int id : chosen) EXPECT_EQ(b.set.FindElement(id), nullptr) << c.name;
    EXPECT_EQ(b.Order().size() + b.PasteboardOrder().size(), 7 - chosen.size()) << c.name;
    // Two undo/redo rounds show that a redone delete undoes into the same orders again.
    for (int round = 0; round < 2; ++round) {
      b.doc.OnEditUndo(0);
      EXPECT_EQ(b.Order(), order) << c.name;
      EXPECT_EQ(b.PasteboardOrder(), board) << c.name;
      // A restored element must get its layout back: none for a pasteboard element (negative x),
      // the board's layout otherwise.
      for (int id : chosen) EXPECT_EQ(b.At(id).GetLayout(), b.At(id).GetX() < 0 ? nullptr : &b.Layout()) << c.name;
      b.doc.OnEditRedo(0);
    }
  }
}

// The members' old numbers count as free. With groups {1,0,1,2}, element 0 leaves group 1, but
// element 2 still holds 1 and element 3 holds 2, so the new group is 3. With {2,1,3,0}, numbers 1
// and 2 are freed and 1 is taken.
TEST(ElementOperations, GroupingTakesTheLowestFreeNumberOnEveryApply) {
  struct Case {
    const char* name;
    Ids groups;    // of four elements; the first two are grouped
    int newGroup;  // theirs afterwards
  };
  const Case cases[] = {
      {"a group of their own is group 1 again", {1, 1, 0, 0}, 1},
      {"group 1 taken by others", {0, 0, 1, 1}, 2},
      {"their numbers are free again", {2, 1, 3, 0}, 1},
      {"members of a group leave it", {1, 0, 1, 2}, 3},
  };
  for (const Case& c : cases) {
    ElementBoard b;
    Ids ids;
    for (int k = 0; k < 4; ++k) ids.push_back(b.Put(10 + 50 * k, 10, 30, 30, c.groups[k]));
    b.Select({ids[0], ids[1]});
    auto op = std::make_unique<COpGroup>(&b.set);
    // Building the operation changes nothing.
    EXPECT_EQ(b.At(ids[0]).group, c.groups[0]) << c.name;
    ASSERT_EQ(b.doc.Execute(std::move(op)), 1);
    // Checking in both rounds shows that redo picks the same number again.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(b.At(ids[0]).group, c.newGroup) << c.name;
      EXPECT_EQ(b.At(ids[1]).group, c.newGroup) << c.name;
      b.doc.OnEditUndo(0);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(b.At(ids[k]).group, c.groups[k]) << c.name;
      b.doc.OnEditRedo(0);
    }
    EXPECT_EQ(b.UndoName(0), "Group");
    // Grouping sends nothing to the UI sink.
    EXPECT_TRUE(b.sink.calls.empty());
  }
}

// Only the two selected elements lose their groups. Element 2 keeps group 2 even though element 0
// shared it, because b.Select does not widen the selection to the group.
TEST(ElementOperations, UngroupingAndItsUndo) {
  ElementBoard b;
  const Ids ids{b.Put(10, 10, 30, 30, 2), b.Put(50, 10, 30, 30, 3), b.Put(90, 10, 30, 30, 2)};
  b.Select({ids[0], ids[1]});
  b.doc.Execute(std::make_unique<COpUngroup>(&b.set));
  EXPECT_EQ(b.At(ids[0]).group, 0);
  EXPECT_EQ(b.At(ids[1]).group, 0);
  EXPECT_EQ(b.At(ids[2]).group, 2);
  b.doc.OnEditUndo(0);
  EXPECT_EQ(b.At(ids[0]).group, 2);
  EXPECT_EQ(b.At(ids[1]).group, 3);
}

// The stacking steps as a plain list walk: from the element below the top
// downwards, a selected element goes to just above the nearest unselected
// one above it (backward: the mirror). This is what the operations must
// match step for step.
struct Slot {
  int id;
  bool selected;
};

// The slots run bottom to top. A selected top slot stops the whole step, even when other slots are
// selected. kept is the index of the nearest unselected slot above i. After the erase that slot
// shifts down one, hence the decrement. Each selected slot is reinserted just above it, so a run
// keeps its inner order. Example ".xx." (abcd): c goes above d giving abdc, then b goes above d
// giving adbc. The result says whether anything moved.
bool ReferenceForward(std::vector<Slot>& v) {
  if (v.size() < 2 || v.back().selected) return false;
  bool moved = false;
  std::size_t kept = v.size() - 1;
  for (std::size_t i = v.size() - 1; i-- > 0;) {
    if (!v[i].selected) {
      kept = i;
      continue;
    }
    const Slot s = v[i];
    v.erase(v.begin() + i);
    --kept;
    v.insert(v.begin() + kept + 1, s);
    moved = true;
  }
  return moved;
}

// This mirrors the forward walk. A selected bottom slot stops the step. Scanning upward, each
// selected slot is inserted just below the nearest unselected slot below it. kept then rises by
// one, because that slot moved up.
bool ReferenceBackward(std::vector<Slot>& v) {
  if (v.size() < 2 || v.front().selected) return false;
  bool moved = false;
  std::size_t kept = 0;
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (!v[i].selected) {
      kept = i;
      continue;
    }
    const Slot s = v[i];
    v.erase(v.begin() + i);
    v.insert(v.begin() + kept, s);
    ++kept;
    moved = true;
  }
  return moved;
}

Ids IdsOf(const std::vector<Slot>& v) {
  Ids ids;
  for (const Slot& s : v) ids.push_back(s.id);
  return ids;
}

// Each case starts from four elements, a to d from the bottom. The step count is the number of
// single steps the operation took: bringing the bottom of four to the front takes 3.
TEST(ElementOperations, StackingSteps) {
  struct Case {
    const char* name;
    std::string selected;  // per element from the bottom, 'x' selected
    int operation;         // 0 forward, 1 to front, 2 backward, 3 to back
    std::string after;     // letters of the elements from the bottom
    int steps;
  };
  const Case cases[] = {
      {"forward with the top selected", "...x", 0, "abcd", 0},
      {"to front from the bottom of four", "x...", 1, "bcda", 3},
      {"forward one step", "x...", 0, "bacd", 1},
      {"a run moves together", ".xx.", 0, "adbc", 1},
      {"runs apart stay apart at the front", "x.x.", 1, "badc", 1},
      {"backward with the bottom selected", "x...", 2, "abcd", 0},
      {"to back from the top", "...x", 3, "dabc", 3},
      {"to back of a run", "..xx", 3, "cdab", 2},
      {"nothing selected", "....", 1, "abcd", 0},
  };
  for (const Case& c : cases) {
    ElementBoard b;
    Ids ids;
    for (char s : c.selected) ids.push_back(b.Put(10 + 40 * ids.size(), 10, 30, 30, 0, s == 'x'));
    b.set.UpdateSelection();
    const Ids before = b.Order();
    // A send-backward operation fits in this pointer, so it is a kind of bring-forward operation.
    std::unique_ptr<COpBringForward> op;
    if (c.operation < 2)
      op = std::make_unique<COpBringForward>(&b.set, c.operation);
    else
      op = std::make_unique<COpSendBackward>(&b.set, c.operation - 2);
    // The raw pointer lets the step count be read after the engine takes ownership.
    COpBringForward* raw = op.get();
    // Every case expects a recorded entry, including those that take 0 steps.
    ASSERT_EQ(b.doc.Execute(std::move(op)), 1) << c.name;
    std::string after;
    // Letters assume the ids from Put rise by one from ids[0], so 'a' is the first element put.
    for (int id : b.Order()) after += static_cast<char>('a' + (id - ids[0]));
    EXPECT_EQ(after, c.after) << c.name;
    EXPECT_EQ(raw->GetStepCount(), c.steps) << c.name;
    b.doc.OnEditUndo(0);
    EXPECT_EQ(b.Order(), before) << c.name;
  }
}

TEST(ElementOperations, RandomStackingSequencesMatchTheStepsAndUndoInFull) {
  // A fixed seed makes every trial repeat exactly. Boards have 0 to 8 elements and run 1 to 8
  // operations each.
  std::mt19937 random(35);
  for (int trial = 0; trial < 200; ++trial) {
    ElementBoard b;
    const int n = static_cast<int>(random() % 9);
    std::vector<Slot> reference;
    for (int k = 0; k < n; ++k) reference.push_back({b.Put(5 + 10 * k, 10, 8, 8), false});
    const Ids original = b.Order();
    const int operations = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < operations; ++i) {
      // The selection changes through the engine too: undo relies on it.
      Ids request{0, 0};
      for (Slot& s : reference) {
        s.selected = random() % 3 == 0;
        if (s.selected) request.insert(request.end(), {s.id, 1});
      }
      b.doc.Execute(std::make_unique<COpChangeSelection>(&b.set, request));
      const int kind = static_cast<int>(random() % 4);
      if (kind == 0) {
        ReferenceForward(reference);
        b.doc.Execute(std::make_unique<COpBringForward>(&b.set, 0));
      } else if (kind == 1) {
        // Repeating single forward steps until nothing moves is what "to front" must match.
        while (ReferenceForward(reference)) {
        }
        b.doc.Execute(std::make_unique<COpBringForward>(&b.set, 1));
      } else if (kind == 2) {
        ReferenceBackward(reference);
        b.doc.Execute(std::make_unique<COpSendBackward>(&b.set, 0));
      } else {
        while (ReferenceBackward(reference)) {
        }
        b.doc.Execute(std::make_unique<COpSendBackward>(&b.set, 1));
      }
      ASSERT_EQ(b.Order(), IdsOf(reference)) << "trial " << trial << " operation " << i;
    }
    const Ids done = b.Order();
    // Undoing with the operation count as the argument must return to the original order, so the
    // whole sequence, selections included, is undone.
    b.doc.OnEditUndo(b.doc.GetOperationCount());
    EXPECT_EQ(b.Order(), original) << "trial " << trial;
    b.doc.OnEditRedo(b.doc.GetOperationCount());
    EXPECT_EQ(b.Order(), done) << "trial " << trial;
  }
}

// Stacking reorders only the layout: the selected pasteboard element keeps its place in the
// pasteboard order.
TEST(ElementOperations, StackingLeavesThePasteboardAlone) {
  ElementBoard b(200, 100);
  const int own = b.Put(10, 10, 30, 30, 0, 1);
  const int top = b.Put(50, 10, 30, 30);
  const int off = b.Put(-80, 10, 30, 30, 0, 1);
  const int off2 = b.Put(-40, 10, 30, 30);
  b.set.UpdateSelection();
  b.doc.Execute(std::make_unique<COpBringForward>(&b.set, 1));
  EXPECT_EQ(b.Order(), (Ids{top, own}));
  EXPECT_EQ(b.PasteboardOrder(), (Ids{off, off2}));
}

TEST(ElementOperations, RecordedElementsThatAreGoneArePassedOver) {
  ElementBoard b;
  const int a = b.Put(10, 10, 30, 30, 1, 1), c = b.Put(50, 10, 30, 30, 2, 1);
  b.set.UpdateSelection();
  b.doc.Execute(std::make_unique<COpGroup>(&b.set));
  b.doc.Execute(std::make_unique<COpCopy>(&b.set, 0, 40));
  // The copies go behind the engine's back; undoing the copy and the group
  // still reaches the elements that are there.
  b.doc.OnEditUndo(0);
  // Element c is removed from the set directly, outside the engine. Undoing the group then
  // restores a's group 1 and passes the missing c over, and redo gives a group 1 again.
  b.set.RemoveElement(nullptr, c);
  b.doc.OnEditUndo(0);
  EXPECT_EQ(b.At(a).group, 1);
  b.doc.OnEditRedo(0);
  EXPECT_EQ(b.At(a).group, 1);
}

}  // namespace
}  // namespace tessel
