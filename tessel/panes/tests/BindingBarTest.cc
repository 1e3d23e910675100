// The Binding pane on a job document in the main window: what it shows of
// templates read from files, the operations its controls build (as the
// document's undo list shows them), spin steps merging, and the refreshes
// after undo, redo and window activation.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/frame/ChildFrameLink.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/SignatureNode.h"
#include "tessel/imposition/TemplateFile.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/panes/bars/BindingBar.h"
#include "tessel/panes/bars/FramePanes.h"
#include "tessel/panes/testing/PaneWindow.h"

namespace tessel {
namespace {

// The five binding values of a template as plain ints, with each flag as 0 or 1, so that a whole
// case can be compared in one step with the defaulted ==; the order is method, nesting, limit,
// partial position, partial from first.
struct Binding {
  int method, nesting, limit, partial, fromFirst;
  friend bool operator==(const Binding&, const Binding&) = default;
};

// Lets gtest print a Binding when an EXPECT_EQ fails, as "{1 1 5 0 1}" in field order.
std::ostream& operator<<(std::ostream& out, const Binding& b) {
  return out << "{" << b.method << " " << b.nesting << " " << b.limit << " " << b.partial << " " << b.fromFirst << "}";
}

using Names = std::vector<std::string>;
// The one operation name that every control of the Binding pane builds in these tests; expected
// undo lists are lists of it.
const std::string kModify = "Modify Binding";

// Each test starts the program itself, so Pane, Stored and the helpers below are only valid after
// Start.
class BindingBarTest : public test::PaneWindowTest {
protected:
  // Dereferenced without a check: the program's panes must exist, which only Start ensures.
  BindingBar& Pane() { return *Panes().Binding(); }
  // Reads the active document's imposition job, so an imposition job must be active (ActiveJob is
  // null for a manual one); the two flags become 0 or 1 to match Binding.
  Binding Stored() {
    const ImpositionTemplate& t = ActiveJob()->Template();
    return {t.GetBindingMethod(), t.NestingOn() ? 1 : 0, t.NestingLimit(), t.PartialSignaturePosition(),
            t.PartialFromFirst() ? 1 : 0};
  }
  // A new job document whose template is read from a file holding those
  // binding values; with `tree`, the custom tree Cover, then Outer holding
  // Inner. The document refreshes its panes as after loading a template.
  void OpenJobWithTemplate(const Binding& b, bool tree = false) {
    // The new document is active, so ActiveJob below is its job.
    CDocumentTESSEL& document = NewImpositionJob();
    ImpositionTemplate& tpl = ActiveJob()->Template();
    // These values go into the job's current template only so that ExportTemplateFile writes them;
    // the pane is checked against the template read back.
    tpl.SetBinding(b.method, b.nesting != 0, b.limit);
    tpl.SetPartialSignatureHandling(b.partial, b.fromFirst != 0);
    if (tree) {
      // Each call inserts a named signature into the template and returns a tree node that refers
      // to it, so every node's signature belongs to the exported template.
      auto add = [&](const char* name) {
        SignatureRef signature(new Signature(&tpl));
        signature->SetName(name);
        tpl.InsertSignature(signature, -1);
        auto node = std::make_unique<SignatureNode>();
        node->signature = signature;
        return node;
      };
      // Cover and Outer are top-level nodes and Inner is Outer's child, which TreeNames later
      // shows as "Cover", "Outer", "  Inner".
      tpl.CustomTree().push_back(add("Cover"));
      auto outer = add("Outer");
      outer->children.push_back(add("Inner"));
      tpl.CustomTree().push_back(std::move(outer));
    }
    const auto path = folder.path() / "binding.tpl";
    ExportTemplateFile(path, tpl);
    ImpositionTemplateRef imported;
    // A null optional means the import succeeded. An ASSERT here only leaves this helper, so the
    // caller checks HasFatalFailure.
    ASSERT_EQ(ImportTemplateFile(path, nullptr, imported), std::nullopt);
    // Replaces the template with the one read from the file, so the pane shows file values rather
    // than the values set above.
    ASSERT_TRUE(ActiveJob()->SetTemplate(imported));
    // The round trip through the file must keep all five values, or the cases would test something
    // else.
    ASSERT_EQ(Stored(), b);
    // Request first, then flush, so the pane refresh happens now, as after loading a template,
    // rather than at some later event.
    document.RequestBindingUpdate();
    document.FlushViewUpdates();
    ShowPane(tessel::Pane::kBinding);
  }
  // setCurrentIndex alone does not emit activated, which the pane acts on, so the signal is
  // emitted by hand as a user's pick would; index -1 means no item.
  static void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    Q_EMIT list->activated(index);
  }
  // Selecting all first makes the typed text replace the old value; Return commits it.
  static void Type(UnitEdit* edit, const char* text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(text));
    QTest::keyClick(edit, Qt::Key_Return);
  }
  // Walks every item in display order; an item with a parent gets two leading blanks, at any
  // depth.
  static QStringList TreeNames(QTreeWidget* tree) {
    QStringList names;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      names << QString((*it)->parent() ? "  " : "") + (*it)->text(0);
    return names;
  }
};

TEST_F(BindingBarTest, WhatThePaneShowsAndTheOperationsItsControlsBuild) {
  CMainFrame& frame = Start();
  // The pane's refreshes follow window activation, so the frame is made active before any document
  // opens.
  QApplication::setActiveWindow(&frame);
  // Per case: binding values written to the file, whether to add the tree, the user's action (may
  // be empty), expected undo names, expected stored values, and extra checks on the controls (may
  // be empty).
  const struct Case {
    const char* name;
    Binding start;
    bool tree;
    std::function<void(BindingBar&)> act;
    Names operations;
    Binding after;
    std::function<void(BindingBar&)> check;
  } cases[] = {
      {"method 2 from a file", {2, 0, 2, 1, 1}, false, {}, {}, {2, 0, 2, 1, 1},
       [](BindingBar& p) {
         // Methods 2, 3 and 4 have no item in the method list, so it shows no current item.
         EXPECT_EQ(p.MethodList()->currentIndex(), -1);
         EXPECT_FALSE(p.NestingCheck()->isEnabled());
         EXPECT_TRUE(p.PartialCount()->isEnabled());
         EXPECT_EQ(p.PartialCount()->text(), QStringLiteral("1"));
         EXPECT_FALSE(p.SchemeTree()->isEnabled());
       }},
      {"method 3 from a file", {3, 0, 2, 0, 0}, false, {}, {}, {3, 0, 2, 0, 0},
       [](BindingBar& p) {
         EXPECT_EQ(p.MethodList()->currentIndex(), -1);
         // A stored "from first" of 0 shows as side index 1; the "partial count and side" case
         // picks index 1 to store 0.
         EXPECT_EQ(p.PartialSide()->currentIndex(), 1);
         EXPECT_FALSE(p.SchemeLabel()->isEnabled());
       }},
      {"method 4 from a file shows its tree", {4, 0, 2, 2, 1}, true, {}, {}, {4, 0, 2, 2, 1},
       [](BindingBar& p) {
         EXPECT_EQ(p.MethodList()->currentIndex(), -1);
         EXPECT_TRUE(p.SchemeTree()->isEnabled());
         EXPECT_TRUE(p.SchemeLabel()->isEnabled());
         EXPECT_EQ(TreeNames(p.SchemeTree()), (QStringList{"Cover", "Outer", "  Inner"}));
         // With method 4 and a tree, the partial controls are disabled and show neither a count
         // nor a side.
         EXPECT_FALSE(p.PartialCount()->isEnabled());
         EXPECT_TRUE(p.PartialCount()->text().isEmpty());
         EXPECT_FALSE(p.PartialSide()->isEnabled());
         EXPECT_EQ(p.PartialSide()->currentIndex(), -1);
       }},
      {"Enter on the current limit", {1, 1, 3, 0, 1}, false, [](BindingBar& p) { Type(p.NestingLimit(), "3"); },
       {}, {1, 1, 3, 0, 1}, {}},
      {"two clicks on the nesting check box", {1, 0, 2, 0, 1}, false,
       [](BindingBar& p) {
         // The first click turns nesting on and builds one operation; the limit edit then shows
         // the stored 2. The second click turns it off again, so two operations end at the start
         // values.
         QTest::mouseClick(p.NestingCheck(), Qt::LeftButton);
         EXPECT_TRUE(p.NestingLimit()->isEnabled());
         EXPECT_EQ(p.NestingLimit()->text(), QStringLiteral("2"));
         QTest::mouseClick(p.NestingCheck(), Qt::LeftButton);
       },
       {kModify, kModify}, {1, 0, 2, 0, 1},
       [](BindingBar& p) {
         EXPECT_FALSE(p.NestingCheck()->isChecked());
         EXPECT_FALSE(p.NestingLimit()->isEnabled());
       }},
      {"typing 1 commits 2", {1, 1, 5, 0, 1}, false, [](BindingBar& p) { Type(p.NestingLimit(), "1"); }, {kModify},
       {1, 1, 2, 0, 1}, [](BindingBar& p) { EXPECT_EQ(p.NestingLimit()->text(), QStringLiteral("2")); }},
      {"Perfect Bound keeps the nesting values", {1, 1, 4, 0, 1}, false,
       [](BindingBar& p) { Choose(p.MethodList(), 0); }, {kModify}, {0, 1, 4, 0, 1},
       [](BindingBar& p) {
         // Index 0 stores method 0, yet the stored nesting flag and limit (1, 4) stay; the pane
         // only disables and empties its nesting controls.
         EXPECT_EQ(p.MethodList()->currentIndex(), 0);
         EXPECT_FALSE(p.NestingCheck()->isEnabled());
         EXPECT_FALSE(p.NestingCheck()->isChecked());
         EXPECT_FALSE(p.NestingLimit()->isEnabled());
         EXPECT_TRUE(p.NestingLimit()->text().isEmpty());
       }},
      {"Saddle-Stitched again and no item", {0, 0, 2, 0, 1}, false,
       [](BindingBar& p) {
         // Choosing the method already stored builds no operation, and choosing no item returns
         // the list to that method, so only the final choice of 1 adds an operation.
         Choose(p.MethodList(), 0);  // the method it is
         Choose(p.MethodList(), -1);  // no item: back to the method
         EXPECT_EQ(p.MethodList()->currentIndex(), 0);
         Choose(p.MethodList(), 1);
       },
       {kModify}, {1, 0, 2, 0, 1}, [](BindingBar& p) { EXPECT_TRUE(p.NestingCheck()->isEnabled()); }},
      {"partial count and side", {0, 0, 2, 1, 1}, false,
       [](BindingBar& p) {
         // Picking side 1 twice adds only one operation, because the second pick changes nothing;
         // the list ends as count 3 plus one side change.
         Type(p.PartialCount(), "3");
         Choose(p.PartialSide(), 1);
         Choose(p.PartialSide(), 1);
       },
       {kModify, kModify}, {0, 0, 2, 3, 0}, {}},
      {"values beyond the edits' ranges", {1, 1, 1, 123456789, 1}, false,
       [](BindingBar& p) {
         // Moving focus across the edits without typing commits nothing: the stored 1 and
         // 123456789 stay, while the edits show their clamped texts.
         p.NestingLimit()->setFocus();
         p.PartialCount()->setFocus();
         p.MethodList()->setFocus();
       },
       {}, {1, 1, 1, 123456789, 1},
       [](BindingBar& p) {
         EXPECT_EQ(p.NestingLimit()->text(), QStringLiteral("2"));
         EXPECT_EQ(p.PartialCount()->text(), QStringLiteral("99999999"));
       }},
  };
  // Each case opens its own new document, so every undo list starts empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenJobWithTemplate(c.start, c.tree);
    // A fatal failure inside OpenJobWithTemplate only left that helper; stopping here keeps later
    // cases from running on a half-made document.
    if (HasFatalFailure()) return;
    BindingBar& pane = Pane();
    if (c.act) c.act(pane);
    // Lets events queued by the action run before the undo list and stored values are read.
    QApplication::processEvents();
    EXPECT_EQ(UndoNames(), c.operations);
    EXPECT_EQ(Stored(), c.after);
    if (c.check) c.check(pane);
  }
}

// The user's own check: Saddle-Stitched, nesting on, the limit spun from 2
// to 5 is one undo step; a typed limit is a step of its own. Undo, redo
// and activation refresh the pane; deactivation empties its tree; a
// refresh without a job leaves it as it was.
TEST_F(BindingBarTest, SpinStepsMergeAndUndoRedoAndActivationRefresh) {
  CMainFrame& frame = Start();
  QApplication::setActiveWindow(&frame);
  CDocumentTESSEL& document = NewImpositionJob();
  ShowPane(tessel::Pane::kBinding);
  BindingBar& pane = Pane();
  // Choosing index 1 and turning nesting on are the first two operations; the limit then starts at
  // 2.
  Choose(pane.MethodList(), 1);
  QTest::mouseClick(pane.NestingCheck(), Qt::LeftButton);
  ASSERT_EQ(pane.NestingLimit()->text(), QStringLiteral("2"));
  // Three Up steps, 2 to 3 to 4 to 5, merge into the third operation, so the list has three names,
  // not five.
  for (int i = 0; i < 3; ++i) QTest::keyClick(pane.NestingLimit(), Qt::Key_Up);
  EXPECT_EQ(UndoNames(), (Names{kModify, kModify, kModify}));
  EXPECT_EQ(Stored(), (Binding{1, 1, 5, 0, 0}));
  // One undo takes back all three merged steps, to 2; nesting stays on because that was a separate
  // operation.
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(pane.NestingLimit()->text(), QStringLiteral("2"));
  EXPECT_TRUE(pane.NestingCheck()->isChecked());
  ASSERT_TRUE(Run(cmd::kEditRedo));
  EXPECT_EQ(pane.NestingLimit()->text(), QStringLiteral("5"));
  // Steps after Undo and Redo are a step of their own: the redone one
  // stays as it was.
  for (int i = 0; i < 2; ++i) QTest::keyClick(pane.NestingLimit(), Qt::Key_Up);
  // Method, nesting, 2 to 5, and 5 to 7: four operations.
  EXPECT_EQ(document.GetOperationCount(), 4);
  EXPECT_EQ(Stored().limit, 7);
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(pane.NestingLimit()->text(), QStringLiteral("5"));

  // A typed limit does not merge into the steps before it; five steps
  // after it are one more undo step.
  Type(pane.NestingLimit(), "20");
  // The typed 20 takes the place of the undone 5 to 7 step, so the count stays 4.
  EXPECT_EQ(document.GetOperationCount(), 4);
  for (int i = 0; i < 5; ++i) QTest::keyClick(pane.NestingLimit(), Qt::Key_Up);
  // The five steps 20 to 25 merge into one, giving 5; two undos then go back through 20 to 5.
  EXPECT_EQ(document.GetOperationCount(), 5);
  EXPECT_EQ(Stored().limit, 25);
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(pane.NestingLimit()->text(), QStringLiteral("20"));
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(pane.NestingLimit()->text(), QStringLiteral("5"));

  // A custom binding's tree goes when another window is activated; a
  // manual document leaves the rest as it was, and coming back refreshes.
  ActiveJob()->SetBinding(kCustomBinding, true, 5, 0, true);
  {
    // The Cover signature and node are added straight to the template, outside the undo list; the
    // request and flush below show it in the pane's tree.
    ImpositionTemplate& tpl = ActiveJob()->Template();
    SignatureRef signature(new Signature(&tpl));
    signature->SetName("Cover");
    tpl.InsertSignature(signature, -1);
    auto node = std::make_unique<SignatureNode>();
    node->signature = signature;
    tpl.CustomTree().push_back(std::move(node));
  }
  document.RequestBindingUpdate();
  document.FlushViewUpdates();
  EXPECT_EQ(pane.SchemeTree()->topLevelItemCount(), 1);
  // Kept so the job's window can be made active again after the manual document takes focus.
  QMdiSubWindow* jobWindow = frame.DocumentArea()->currentSubWindow();
  NewManualJob();
  // Activating the manual document's window empties the tree but leaves it enabled.
  EXPECT_EQ(pane.SchemeTree()->topLevelItemCount(), 0);
  EXPECT_TRUE(pane.SchemeTree()->isEnabled());
  // With a manual document active there is no job, and this refresh leaves the pane as the window
  // switch left it.
  Panes().UpdateBindingFromJob();
  EXPECT_EQ(pane.MethodList()->currentIndex(), -1);
  EXPECT_EQ(pane.SchemeTree()->topLevelItemCount(), 0);
  // Making the job's window active again refreshes the pane from its job, bringing back the one
  // tree item.
  frame.DocumentArea()->setActiveSubWindow(jobWindow);
  EXPECT_EQ(pane.SchemeTree()->topLevelItemCount(), 1);
  ActiveJob()->SetBinding(kSaddleStitched, true, 5, 0, true);
  document.RequestBindingUpdate();
  document.FlushViewUpdates();
  // The stored Saddle-Stitched method shows as index 1, and the tree is emptied and disabled.
  EXPECT_EQ(pane.MethodList()->currentIndex(), 1);
  EXPECT_EQ(pane.SchemeTree()->topLevelItemCount(), 0);
  EXPECT_FALSE(pane.SchemeTree()->isEnabled());
}

}  // namespace
}  // namespace tessel
