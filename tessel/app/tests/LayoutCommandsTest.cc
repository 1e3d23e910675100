// The layout view's "&Pages" and "&Layout" commands in the running program
// (offscreen): the operation each builds over no selection, a selection
// and one with a locked element, its enabling, check mark and button
// image; the defaults without a selection; the layout commands' edge
// cases; each command one undo step that gives the saved bytes back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QTest>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/commands/CommandRouting.h"
#include "tessel/app/commands/CommandTables.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/PlacerBar.h"
#include "tessel/app/layoutview/ViewPlacer.h"
#include "tessel/app/tests/DocumentWindowsFixture.h"
#include "tessel/app/tests/FakePanes.h"
#include "tessel/model/DefaultOperations.h"
#include "tessel/model/ElementOperations.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/LayoutOperations.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/SizeOperations.h"
#include "tessel/model/TransformOperations.h"
#include "tessel/model/tests/DocumentRoundTrip.h"
#include "tessel/model/tests/PageElementFixtures.h"

namespace tessel {
namespace {

class LayoutCommandsTest : public DocumentWindowsTest {
protected:
  void SetUp() override {
    DocumentWindowsTest::SetUp();
    InstallPaneDialogs(&dialogs);
    CViewPlacer::InstallModifierSource([this] { return modifiers; });
  }
  void TearDown() override {
    CViewPlacer::InstallModifierSource(nullptr);
    InstallPaneDialogs(nullptr);
    DocumentWindowsTest::TearDown();
  }

  // A new manual job with three pages on its 300 x 200 mm layout; the
  // second and third are grouped.
  CViewPlacer& OpenWithPages() {
    static const test::PageFixtures fixtures;
    view = dynamic_cast<CViewPlacer*>(ShowNewManualJob());
    EXPECT_NE(view, nullptr);
    CPageLayoutSet& set = view->GetDocument().GetLayoutSet();
    set.GetCurrentLayout()->SetSize(300, 200);
    fixtures.AddAll(set);
    for (int i = 0; i < 3; ++i) {
      PageElementValues values;
      values.x = 10 + 60 * i, values.y = 20;
      values.transform.Set(0, 0, 0, 10, 10, 0);
      auto* page = new CPageElement(&set, test::PageFixtures::plainId, 0, 100 + i, values);
      if (i > 0) page->group = 1;
      set.AddElementToCurrent(ElementRef(page));
      ids.push_back(page->id);
    }
    Select({});
    return *view;
  }
  CPageLayoutSet& Set() { return view->GetDocument().GetLayoutSet(); }
  CLayoutElement& Element(int i) { return *Set().FindElement(ids[i]); }
  void Select(const std::vector<int>& which) {
    for (int id : ids) Set().SetElementSelected(id, 0);
    for (int i : which) Set().SetElementSelected(ids[i], 1);
    Set().UpdateSelection();
  }
  CommandUpdate Update(int id) {
    CommandUpdate update(id);
    EXPECT_TRUE(view->OnUpdateCommand(update)) << id;
    return update;
  }
  // The operation the command added to the undo list, or null.
  const CPageLayoutOperation* RunAndTake(int id) {
    CDocumentTESSEL& doc = view->GetDocument();
    const int before = doc.GetOperationCount(), position = doc.GetUndoPosition();
    view->OnCommand(id);
    if (doc.GetUndoPosition() == position && doc.GetOperationCount() == before) return nullptr;
    return doc.GetOperation(doc.GetUndoPosition());
  }

  test::ScriptedPaneDialogs dialogs;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  CViewPlacer* view = nullptr;
  std::vector<int> ids;
};

enum Sel { kNone, kOne, kLocked };

TEST_F(LayoutCommandsTest, ElementCommandsOverSelections) {
  view = &OpenWithPages();
  CDocumentTESSEL& doc = view->GetDocument();
  const std::type_index none = typeid(void);
  struct Row {
    int id;
    Sel sel;
    std::type_index op;
    int name;
    bool enabled;
    int check;
    std::optional<std::string> image;  // the update's image ("": its own), none: not set
  };
  const std::string turned = RotateImageName(0);  // orientation code 0: upright
  const Row rows[] = {
      {cmd::kRotate, kNone, typeid(COpDefaultRotation), kOpDefaultRotation, true, -1, turned},
      {cmd::kRotate, kOne, typeid(COpRotate), kOpRotate, true, -1, turned},
      {cmd::kRotate, kLocked, none, 0, false, -1, turned},
      {cmd::kMirrorX, kNone, typeid(COpDefaultXMirroring), kOpDefaultXMirroring, true, 0, std::nullopt},
      {cmd::kMirrorX, kOne, typeid(COpXMirror), kOpXMirror, true, 0, std::nullopt},
      {cmd::kMirrorX, kLocked, none, 0, false, 0, std::nullopt},
      {cmd::kMirrorY, kNone, typeid(COpDefaultYMirroring), kOpDefaultYMirroring, true, 0, std::nullopt},
      {cmd::kMirrorY, kOne, typeid(COpYMirror), kOpYMirror, true, 0, std::nullopt},
      {cmd::kInvert, kNone, typeid(COpDefaultInverting), kOpDefaultInverting, true, 0, ""},
      {cmd::kInvert, kOne, typeid(COpInvert), kOpInvert, true, 0, ""},
      {cmd::kInvert, kLocked, none, 0, false, 0, ""},
      {cmd::kTransparent, kNone, typeid(COpDefaultTransparency), kOpDefaultTransparency, true, 0, std::nullopt},
      {cmd::kTransparent, kOne, typeid(COpChangeTransparency), kOpChangeTransparency, true, 0, std::nullopt},
      {cmd::kTransparent, kLocked, none, 0, false, 1, std::nullopt},
      {cmd::kLock, kNone, none, 0, false, 0, ""},
      {cmd::kLock, kOne, typeid(COpLock), kOpLock, true, 0, ""},
      {cmd::kLock, kLocked, typeid(COpLock), kOpUnlock, true, 1, kLockOnImage},
      {cmd::kGroup, kNone, none, 0, false, -1, std::nullopt},
      {cmd::kGroup, kOne, none, 0, false, -1, std::nullopt},
      {cmd::kGroup, kLocked, none, 0, false, -1, std::nullopt},
      {cmd::kUngroup, kOne, none, 0, false, -1, std::nullopt},
      {cmd::kDeleteElements, kNone, none, 0, false, -1, std::nullopt},
      {cmd::kDeleteElements, kOne, typeid(COpDelete), kOpDelete, true, -1, std::nullopt},
      {cmd::kDeleteElements, kLocked, none, 0, false, -1, std::nullopt},
      {cmd::kSelectAll, kNone, typeid(COpChangeSelection), kOpChangeSelection, true, -1, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.id << " selection " << row.sel);
    Element(0).locked = row.sel == kLocked;
    Element(0).transparent = row.sel == kLocked;
    Select(row.sel == kNone ? std::vector<int>{} : std::vector<int>{0});
    const std::string saved = test::SaveToText(doc);
    const CommandUpdate update = Update(row.id);
    EXPECT_EQ(update.Enabled(), row.enabled);
    EXPECT_EQ(update.Check(), row.check);
    if (!row.image) EXPECT_FALSE(update.Image().has_value());
    else EXPECT_EQ(update.Image().value_or("?"), *row.image);
    const CPageLayoutOperation* op = update.Enabled() ? RunAndTake(row.id) : nullptr;
    if (row.op == none) {
      EXPECT_EQ(op, nullptr);
      continue;
    }
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(std::type_index(typeid(*op)), row.op);
    EXPECT_EQ(op->GetNameId(), row.name);
    ASSERT_EQ(doc.UndoStep(), 1);
    EXPECT_EQ(test::SaveToText(doc), saved) << "undo gives the saved bytes back";
  }
  Element(0).locked = 0;
  Element(0).transparent = 0;

  // The group of two: Group and Ungroup are enabled and build theirs.
  Select({1, 2});
  for (auto [id, name] : {std::pair{cmd::kUngroup, kOpUngroup}, std::pair{cmd::kGroup, kOpGroup}}) {
    EXPECT_TRUE(Update(id).Enabled());
    const CPageLayoutOperation* op = RunAndTake(id);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->GetNameId(), name);
  }
  // Lock over a group: one locked, the other not: "some" locks both.
  Element(1).locked = 1;
  Select({1, 2});
  EXPECT_EQ(Update(cmd::kLock).Check(), 0);
  EXPECT_EQ(Update(cmd::kLock).Image().value_or("?"), kLockOnImage);
  view->OnCommand(cmd::kLock);
  EXPECT_EQ(Element(1).locked + Element(2).locked, 2);
}

TEST_F(LayoutCommandsTest, DefaultsCycleAndToggleAndChecksFollowTheTurn) {
  view = &OpenWithPages();
  CPageLayoutSet& set = Set();
  std::vector<int> rotations;
  for (int i = 0; i < 5; ++i) {
    view->OnCommand(cmd::kRotate);
    rotations.push_back(set.defaultRotation);
  }
  EXPECT_EQ(rotations, (std::vector<int>{1, 2, 3, 0, 1}));
  EXPECT_EQ(Update(cmd::kRotate).Image().value_or("?"), RotateImageName([&] {
    CPlacementTransform t;
    t.Set(1, 0, 0, 1, 1, 0);
    return t.GetOrientationCode();
  }()));
  for (int id : {cmd::kMirrorX, cmd::kMirrorY, cmd::kInvert, cmd::kTransparent}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Update(id).Check(), 0);
    view->OnCommand(id);
    EXPECT_EQ(Update(id).Check(), 1);
    view->OnCommand(id);
    EXPECT_EQ(Update(id).Check(), 0);
  }
  EXPECT_EQ(set.defaultXMirroring + set.defaultYMirroring + set.defaultInverting + set.defaultTransparency, 0);

  // A page turned a quarter with its y flag set: the X-mirror check shows
  // the y flag, the Y-mirror check the x flag.
  Select({0});
  view->OnCommand(cmd::kRotate);
  view->OnCommand(cmd::kMirrorX);
  const CPlacementTransform& t = Element(0).GetTransform();
  ASSERT_EQ(t.orientation & 1, 1);
  EXPECT_EQ(Update(cmd::kMirrorX).Check(), t.yMirror);
  EXPECT_EQ(Update(cmd::kMirrorY).Check(), t.xMirror);
  EXPECT_NE(t.xMirror, t.yMirror);
  EXPECT_EQ(Update(cmd::kMirrorX).Check(), 1) << "mirrored as the operator sees it";
  EXPECT_EQ(Update(cmd::kRotate).Image().value_or("?"), RotateImageName(t.GetOrientationCode()));
}

// With several elements selected the check marks and the turn's image show
// the top-most selected element (the last drawn), whatever the others are.
TEST_F(LayoutCommandsTest, ChecksOfAMixedSelectionShowTheTopMostElement) {
  view = &OpenWithPages();
  Select({2});
  for (int id : {cmd::kRotate, cmd::kMirrorX, cmd::kInvert, cmd::kTransparent}) view->OnCommand(id);
  const std::string turned = RotateImageName(Element(2).GetTransform().GetOrientationCode());
  const struct {
    std::vector<int> selection;
    int check;
    std::string image;
  } rows[] = {
      {{0, 2}, 1, turned},
      {{0, 1, 2}, 1, turned},
      {{0, 1}, 0, RotateImageName(0)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.selection.size() << " selected, top " << row.selection.back());
    Select(row.selection);
    ASSERT_GT(Set().Selection().count, 1);
    EXPECT_EQ(Update(cmd::kRotate).Image().value_or("?"), row.image);
    for (int id : {cmd::kMirrorX, cmd::kInvert, cmd::kTransparent}) EXPECT_EQ(Update(id).Check(), row.check) << id;
    EXPECT_EQ(Update(cmd::kMirrorY).Check(), 0);
    EXPECT_EQ(Update(cmd::kInvert).Image().value_or("?"), row.check ? kInvertOnImage : "");
  }
}

// Without a document, and in a document without layouts (even with
// elements selected on the pasteboard), every command of the layout tab
// is disabled and builds nothing.
TEST_F(LayoutCommandsTest, WithoutADocumentOrALayoutEveryCommandIsDisabled) {
  const std::vector<int> all = {cmd::kRotate, cmd::kMirrorX, cmd::kMirrorY, cmd::kInvert, cmd::kTransparent,
                                cmd::kLock, cmd::kGroup, cmd::kUngroup, cmd::kDeleteElements, cmd::kSelectAll,
                                cmd::kGuidelines, cmd::kChangeSize, cmd::kMinimizeLayout, cmd::kMinimizeAllLayouts,
                                cmd::kRotateLayout, cmd::kRotateAllLayouts, cmd::kFirstLayout,
                                cmd::kPreviousLayout, cmd::kNextLayout, cmd::kLastLayout, cmd::kDeleteLayout};
  Start();
  for (int id : all) EXPECT_FALSE(Run(id)) << "no document: " << id;

  view = &OpenWithPages();
  CDocumentTESSEL& doc = view->GetDocument();
  Select({0, 1});
  Set().SetCurrentLayout(-1, nullptr, 1);
  Set().RemoveAllLayouts();
  ASSERT_EQ(Set().GetLayoutCount(), 0);
  const std::string saved = test::SaveToText(doc);
  for (int id : all) {
    EXPECT_FALSE(Update(id).Enabled()) << id;
    EXPECT_FALSE(Run(id)) << id;
  }
  EXPECT_EQ(doc.GetOperationCount(), 0);
  EXPECT_EQ(test::SaveToText(doc), saved);
  EXPECT_TRUE(dialogs.calls.empty()) << "no dialog opened";
}

// A command whose operation the document refuses (Select All with every
// element selected changes nothing) leaves the undo list, the place in it
// (an undone step stays to be redone) and the title as they were.
TEST_F(LayoutCommandsTest, ARefusedOperationLeavesTheUndoListAndTheTitle) {
  view = &OpenWithPages();
  CDocumentTESSEL& doc = view->GetDocument();
  auto state = [&] {
    return std::tuple(doc.GetOperationCount(), doc.GetUndoPosition(), doc.IsModified(), doc.GetTitle(),
                      Frame().windowTitle().toStdString());
  };
  // An unmodified document: the title keeps no mark.
  Select({0, 1, 2});
  const auto fresh = state();
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(Update(cmd::kSelectAll).Enabled());
  EXPECT_FALSE(Run(cmd::kSelectAll) && doc.GetOperationCount() != 0);
  EXPECT_EQ(state(), fresh);

  // Two quarter turns, the second undone: the document is modified and
  // the refused command leaves the second turn to be redone.
  Select({});
  ASSERT_TRUE(Run(cmd::kSelectAll));
  ASSERT_TRUE(Run(cmd::kRotate));
  ASSERT_TRUE(Run(cmd::kRotate));
  ASSERT_TRUE(Run(cmd::kEditUndo));
  const auto undone = state();
  EXPECT_EQ(std::get<0>(undone), 3);
  EXPECT_EQ(std::get<1>(undone), 1);
  EXPECT_NE(std::get<3>(undone).find(" *"), std::string::npos);
  EXPECT_NE(std::get<4>(undone).find(" * - Tessel"), std::string::npos);
  Run(cmd::kSelectAll);
  EXPECT_EQ(state(), undone);
  ASSERT_TRUE(Run(cmd::kEditRedo));
  EXPECT_EQ(Element(0).GetTransform().orientation, 2);
}

TEST_F(LayoutCommandsTest, LayoutCommandsAndTheirEdgeCases) {
  view = &OpenWithPages();
  CDocumentTESSEL& doc = view->GetDocument();
  CPageLayoutSet& set = Set();
  const std::string saved = test::SaveToText(doc);

  // Shift+Rotate turns the layout, not the selection.
  Select({0});
  modifiers = Qt::ShiftModifier;
  const CPageLayoutOperation* op = RunAndTake(cmd::kRotate);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->GetNameId(), kOpRotateLayout);
  EXPECT_EQ(set.GetCurrentLayout()->GetWidth(), 200);
  EXPECT_EQ(doc.GetOperationCount(), 1) << "one step";
  modifiers = Qt::NoModifier;
  ASSERT_EQ(doc.UndoStep(), 1);
  Select({});

  // One layout: Delete Layout is disabled; First, Previous and Last build
  // nothing; Next inserts a layout after it.
  EXPECT_FALSE(Update(cmd::kDeleteLayout).Enabled());
  for (int id : {cmd::kFirstLayout, cmd::kPreviousLayout, cmd::kLastLayout}) EXPECT_EQ(RunAndTake(id), nullptr) << id;
  op = RunAndTake(cmd::kNextLayout);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(std::type_index(typeid(*op)), std::type_index(typeid(COpInsertLayout)));
  EXPECT_EQ(set.GetLayoutCount(), 2);
  EXPECT_EQ(set.GetCurrentLayoutIndex(), 1);
  EXPECT_TRUE(Update(cmd::kDeleteLayout).Enabled());
  struct Step {
    int id, index;
  };
  for (Step s : {Step{cmd::kFirstLayout, 0}, Step{cmd::kNextLayout, 1}, Step{cmd::kPreviousLayout, 0},
                 Step{cmd::kLastLayout, 1}}) {
    op = RunAndTake(s.id);
    ASSERT_NE(op, nullptr) << s.id;
    EXPECT_EQ(std::type_index(typeid(*op)), std::type_index(typeid(COpGotoLayout)));
    EXPECT_EQ(set.GetCurrentLayoutIndex(), s.index);
  }
  op = RunAndTake(cmd::kDeleteLayout);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->GetNameId(), kOpDeleteLayout);
  EXPECT_EQ(set.GetLayoutCount(), 1);
  while (doc.GetUndoPosition() >= 0) ASSERT_EQ(doc.UndoStep(), 1);
  EXPECT_EQ(test::SaveToText(doc), saved);

  // Change Size: cancelled, the same size for all layouts, a new size.
  const int count = doc.GetOperationCount();
  dialogs.resizeLayout.push_back([](double&, double&, bool&) { return false; });
  dialogs.resizeLayout.push_back([](double& w, double& h, bool& all) {
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    all = true;
    return true;
  });
  view->OnCommand(cmd::kChangeSize);
  view->OnCommand(cmd::kChangeSize);
  EXPECT_EQ(doc.GetOperationCount(), count) << "nothing changed";
  dialogs.resizeLayout.push_back([](double& w, double&, bool&) {
    w = 400;
    return true;
  });
  op = RunAndTake(cmd::kChangeSize);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->GetNameId(), kOpResizeLayout);
  EXPECT_EQ(set.GetCurrentLayout()->GetWidth(), 400);
  // Minimalize, rotate, for one and for all.
  for (auto [id, name] : {std::pair{cmd::kMinimizeLayout, kOpMinimalizeLayout},
                          std::pair{cmd::kMinimizeAllLayouts, kOpMinimalizeAllLayouts},
                          std::pair{cmd::kRotateLayout, kOpRotateLayout},
                          std::pair{cmd::kRotateAllLayouts, kOpRotateAllLayouts}}) {
    op = RunAndTake(id);
    ASSERT_NE(op, nullptr) << id;
    EXPECT_EQ(op->GetNameId(), name);
  }
  // Guidelines: the dialog with orientation 1, no index, no position.
  dialogs.calls.clear();
  view->OnCommand(cmd::kGuidelines);
  EXPECT_EQ(dialogs.calls, std::vector<std::string>{"guidelines 1 -1 none"});
  while (doc.GetUndoPosition() >= 0) ASSERT_EQ(doc.UndoStep(), 1);
  EXPECT_EQ(test::SaveToText(doc), saved);
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// The keys of the window: Ctrl+R, Ctrl+Shift+X and Ctrl+L on the first
// page, the document written and read back; three Ctrl+Z undo all three.
TEST_F(LayoutCommandsTest, KeysTurnMirrorAndLockAPageThatStaysSo) {
  CViewPlacer::InstallModifierSource(nullptr);  // the keyboard's own
  view = &OpenWithPages();
  CDocumentTESSEL& doc = view->GetDocument();
  const std::string saved = test::SaveToText(doc);
  Select({0});
  QApplication::setActiveWindow(&Frame());
  view->setFocus();
  QTest::keyClick(view->ScrollArea(), Qt::Key_R, Qt::ControlModifier);
  QTest::keyClick(view->ScrollArea(), Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(view->ScrollArea(), Qt::Key_L, Qt::ControlModifier);
  ASSERT_EQ(doc.GetOperationCount(), 3);

  const std::string written = test::SaveToText(doc);
  auto again = test::ReadFromText(written, doc.GetSink(), "/nonexistent/again.tsl");
  ASSERT_NE(again, nullptr);
  // The file keeps the stacking order (not the ids of this session).
  const CElementRefList& before = Set().GetCurrentLayout()->OwnElements();
  ASSERT_EQ(again->GetLayoutSet().GetLayoutCount(), 1);
  const CElementRefList& after = again->GetLayoutSet().GetLayout(0)->OwnElements();
  ASSERT_EQ(after.GetCount(), before.GetCount());
  auto placeOf = [&](int id) {
    for (std::size_t i = 0; i < before.GetCount(); ++i)
      if (before[i]->id == id) return i;
    return before.GetCount();
  };
  ASSERT_LT(placeOf(ids[0]), after.GetCount());
  const CLayoutElement* page = after[placeOf(ids[0])];
  EXPECT_EQ(page->GetTransform().orientation, 1);
  EXPECT_EQ(page->GetTransform().xMirror + page->GetTransform().yMirror, 1);
  EXPECT_EQ(page->locked, 1);
  EXPECT_EQ(after[placeOf(ids[1])]->locked, 0);
  EXPECT_EQ(after[placeOf(ids[1])]->GetTransform().orientation, 0);

  for (int i = 0; i < 3; ++i) QTest::keyClick(view->ScrollArea(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(test::SaveToText(doc), saved);
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// The placer bar's controls: spin steps of the gutter merge, typed values
// do not; the layout index; the size type and the size correction.
TEST_F(LayoutCommandsTest, PlacerBarControlsBuildTheirOperations) {
  view = &OpenWithPages();
  CDocumentTESSEL& doc = view->GetDocument();
  CPageLayoutSet& set = Set();
  QApplication::processEvents();
  Frame().Registry().RunIdleUpdate();
  UnitEdit* gutter = Frame().Placer().GetGutterEdit();
  ASSERT_NE(gutter, nullptr);
  const std::string saved = test::SaveToText(doc);
  const double start = set.gutter;
  EXPECT_DOUBLE_EQ(gutter->GetValue(), start) << "the active window loads the gutter";

  for (int i = 0; i < 3; ++i) gutter->Step(-1, Qt::NoModifier);
  EXPECT_GT(set.gutter, start);
  EXPECT_EQ(doc.GetOperationCount(), 1) << "three steps, one undo step";
  const double stepped = set.gutter;
  // The idle pass shows the stepped gutter and clears the request.
  Frame().Registry().RunIdleUpdate();
  EXPECT_EQ(doc.placerBarRefreshMask & 1, 0);
  for (const char* typed : {"7", "8", "9"}) {
    gutter->clear();
    QTest::keyClicks(gutter, typed);
    // The bar's edits commit when they lose the focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(gutter, &out);
    Frame().Registry().RunIdleUpdate();
  }
  EXPECT_DOUBLE_EQ(set.gutter, 9);
  EXPECT_EQ(doc.GetOperationCount(), 4) << "three typed values, three steps";
  EXPECT_NE(set.gutter, stepped);
  // Enter commits what was typed as one undo step; the focus leaving
  // afterwards adds nothing, and Enter on an unchanged value neither.
  gutter->clear();
  QTest::keyClicks(gutter, "11");
  QTest::keyClick(gutter, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(set.gutter, 11);
  EXPECT_EQ(doc.GetOperationCount(), 5);
  QTest::keyClick(gutter, Qt::Key_Enter);
  QFocusEvent away(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(gutter, &away);
  EXPECT_EQ(doc.GetOperationCount(), 5);
  ASSERT_EQ(doc.UndoStep(), 1);
  EXPECT_DOUBLE_EQ(set.gutter, 9);
  // The field re-reads the document once told to.
  doc.UndoStep();
  doc.placerBarRefreshMask |= 1;
  Frame().Registry().RunIdleUpdate();
  EXPECT_DOUBLE_EQ(gutter->GetValue(), set.gutter);
  EXPECT_EQ(doc.placerBarRefreshMask & 1, 0);
  while (doc.GetUndoPosition() >= 0) ASSERT_EQ(doc.UndoStep(), 1);
  EXPECT_EQ(test::SaveToText(doc), saved);

  // The layout index: the current one executes nothing, another goes there.
  view->OnCommand(cmd::kNextLayout);
  ASSERT_EQ(set.GetLayoutCount(), 2);
  UnitEdit* index = Frame().Placer().GetLayoutIndexEdit();
  const int count = doc.GetOperationCount();
  index->SetValue(2);
  view->OnCommand(cmd::kLayoutIndex);
  EXPECT_EQ(doc.GetOperationCount(), count);
  index->SetValue(1);
  const CPageLayoutOperation* op = RunAndTake(cmd::kLayoutIndex);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(std::type_index(typeid(*op)), std::type_index(typeid(COpGotoLayout)));
  EXPECT_EQ(set.GetCurrentLayoutIndex(), 0);

  // The size type: the default without a selection (the empty entry keeps
  // it), the selection's with one, nothing for the empty entry then.
  QComboBox* combo = Frame().Placer().GetSizeTypeCombo();
  ASSERT_NE(combo, nullptr);
  combo->setCurrentIndex(2);
  op = RunAndTake(cmd::kSizeType);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->GetNameId(), kOpDefaultSizeType);
  EXPECT_EQ(set.defaultSizeType, 2);
  combo->setCurrentIndex(5);
  op = RunAndTake(cmd::kSizeType);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(set.defaultSizeType, 2);
  Select({0});
  combo->setCurrentIndex(1);
  op = RunAndTake(cmd::kSizeType);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->GetNameId(), kOpChangeSizeType);
  combo->setCurrentIndex(5);
  EXPECT_EQ(RunAndTake(cmd::kSizeType), nullptr);
  EXPECT_NE(combo->currentIndex(), 5) << "the combo is set back";
  Element(0).locked = 1;
  Select({0});
  EXPECT_FALSE(Update(cmd::kSizeType).Enabled());
  Element(0).locked = 0;

  // The size correction: the selection's, or the default without one.
  Select({});
  UnitEdit* correction = Frame().Placer().GetSizeCorrectionEdit();
  correction->SetValue(1.5);
  op = RunAndTake(cmd::kSizeCorrection);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->GetNameId(), kOpDefaultSizeCorrection);
  EXPECT_DOUBLE_EQ(set.defaultSizeCorrection, 1.5);
}

}  // namespace
}  // namespace tessel
