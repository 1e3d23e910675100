// The layout view's commands: the "&Pages" commands on the selected
// elements (or, without a selection, on the defaults for pages placed
// later) and the "&Layout" commands. Each builds one operation and hands it
// to the document, which records it as one undo step.
#include <QComboBox>
#include <QGuiApplication>
#include <cfloat>
#include <memory>
#include <utility>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandTables.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitText.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/PlacerBar.h"
#include "tessel/app/frame/PaneDialogs.h"
#include "tessel/app/layoutview/ViewPlacer.h"
#include "tessel/app/print/PrintCommand.h"
#include "tessel/model/DefaultOperations.h"
#include "tessel/model/ElementOperations.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/LayoutElement.h"
#include "tessel/model/LayoutOperations.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/SizeOperations.h"
#include "tessel/model/TransformOperations.h"

namespace tessel {

namespace {

// A single function-local slot shared by every layout view; while it holds no function,
// CommandModifiers asks the keyboard.
std::function<Qt::KeyboardModifiers()>& ModifierSource() {
  static std::function<Qt::KeyboardModifiers()> source;
  return source;
}

}  // namespace

// Replaces the slot for all views at once; installing an empty function brings back the real
// keyboard query.
void CViewPlacer::InstallModifierSource(std::function<Qt::KeyboardModifiers()> source) {
  ModifierSource() = std::move(source);
}

// The keys are queried when the command runs rather than taken from an event, so a command started
// from a menu, a button or a shortcut sees the same Shift state.
Qt::KeyboardModifiers CViewPlacer::CommandModifiers() {
  if (ModifierSource()) return ModifierSource()();
  return QGuiApplication::queryKeyboardModifiers();
}

// The operation's ownership passes to the document, and its result is returned as the document
// gives it.
int CViewPlacer::ExecuteOperation(std::unique_ptr<CPageLayoutOperation> operation) {
  return GetDocument().Execute(std::move(operation));
}

// The element whose state the check marks show: with several selected, the
// top-most of them (the one drawn over the others).
const CLayoutElement* CViewPlacer::SelectionElement() const {
  const CPageLayoutSet& set = GetDocument().GetLayoutSet();
  const SelectionSummary& selection = set.Selection();
  // With exactly one element selected the summary already holds it; with several the set looks up
  // the top-most, and with none the result is null.
  if (selection.count == 1) return selection.single.get();
  return selection.count > 1 ? set.TopSelectedElement() : nullptr;
}

// The handlers capture `set` once, as a pointer into the document's layout set, and each pairs an
// action with an update handler that enables, checks or sets the image of its command; the placer
// bar's commands are registered last.
void CViewPlacer::RegisterLayoutCommands() {
  CommandMap& commands = Commands();
  CPageLayoutSet* set = &GetDocument().GetLayoutSet();

  // Print: the dialog over the document's layouts, then the output it
  // chose; the frame repaints after a confirmed dialog.
  commands.On(cmd::kFilePrint, [this] {
    // frame_ may be null (the constructor's default), so the repaint is skipped without a frame.
    if (RunPrintCommand(GetDocument(), this) && frame_) frame_->update();
  });

  // ---- Elements: the selection, or the defaults without one. ----
  auto hasSelection = [set] { return set->Selection().count > 0; };
  // Shared by the element commands: enabled only with a current layout and no locked element among
  // the selected.
  auto unlocked = [set](CommandUpdate& update) {
    update.Enable(set->GetCurrentLayout() != nullptr && set->Selection().lockedCount == 0);
  };

  // Shift takes precedence over the selection. Without a selection the default rotation advances
  // by a quarter and wraps, e.g. 3 becomes (3 + 1) % 4 = 0.
  commands.On(cmd::kRotate, [this, set, hasSelection] {
    if (CommandModifiers() & Qt::ShiftModifier) {
      OnRotateLayout(false);
    } else if (hasSelection()) {
      ExecuteOperation(std::make_unique<COpRotate>(set));
    } else {
      ExecuteOperation(std::make_unique<COpDefaultRotation>(set, (set->defaultRotation + 1) % 4));
    }
  });
  // The orientation code comes from the defaults, built as a transform with unit scales, when
  // nothing is selected, and from the top-most selected element otherwise; it stays -1 if a
  // selection exists but no element is found. The placer bar's button gets the same code as the
  // menu image.
  commands.OnUpdate(cmd::kRotate, [this, set, unlocked](CommandUpdate& update) {
    unlocked(update);
    int code = -1;
    if (set->Selection().count == 0) {
      CPlacementTransform defaults;
      defaults.Set(set->defaultRotation, set->defaultXMirroring, set->defaultYMirroring, 1.0, 1.0,
                   set->defaultInverting);
      code = defaults.GetOrientationCode();
    } else if (const CLayoutElement* element = SelectionElement()) {
      code = element->GetTransform().GetOrientationCode();
    }
    update.SetImage(RotateImageName(code));
    if (placer_) placer_->SetRotateButtonImage(code);
  });

  // The mirror check follows the page as it is seen: on a page turned by a
  // quarter the other axis's flag mirrors it along the menu's axis.
  auto mirror = [this, set, hasSelection, unlocked](int id, bool x) {
    // Each call of `mirror` registers both the action and the update handler for its id, with `x`
    // choosing the axis.
    Commands().On(id, [this, set, hasSelection, x] {
      if (hasSelection()) {
        if (x) ExecuteOperation(std::make_unique<COpXMirror>(set));
        else ExecuteOperation(std::make_unique<COpYMirror>(set));
      } else if (x) {
        // Any non-zero default flag becomes 0 and 0 becomes 1.
        ExecuteOperation(std::make_unique<COpDefaultXMirroring>(set, set->defaultXMirroring ? 0 : 1));
      } else {
        ExecuteOperation(std::make_unique<COpDefaultYMirroring>(set, set->defaultYMirroring ? 0 : 1));
      }
    });
    Commands().OnUpdate(id, [this, set, unlocked, x](CommandUpdate& update) {
      unlocked(update);
      int check = 0;
      if (set->Selection().count == 0) {
        check = x ? set->defaultXMirroring : set->defaultYMirroring;
      } else if (const CLayoutElement* element = SelectionElement()) {
        const CPlacementTransform& t = element->GetTransform();
        // Worked case: the X command on an element whose orientation is 1 (odd) gives x != odd ==
        // false, so the check shows yMirror; at orientation 0 or 2 it shows xMirror.
        bool odd = (t.orientation & 1) != 0;
        check = (x != odd) ? t.xMirror : t.yMirror;
      }
      update.SetCheck(check ? 1 : 0);
    });
  };
  mirror(cmd::kMirrorX, true);
  mirror(cmd::kMirrorY, false);

  commands.On(cmd::kInvert, [this, set, hasSelection] {
    if (hasSelection()) ExecuteOperation(std::make_unique<COpInvert>(set));
    else ExecuteOperation(std::make_unique<COpDefaultInverting>(set, set->defaultInverting ? 0 : 1));
  });
  commands.OnUpdate(cmd::kInvert, [this, set, unlocked](CommandUpdate& update) {
    unlocked(update);
    // The default flag applies only without a selection; a selection whose top element cannot be
    // found shows unchecked.
    int check = set->defaultInverting;
    if (set->Selection().count > 0) {
      const CLayoutElement* element = SelectionElement();
      check = element ? element->GetTransform().invert : 0;
    }
    update.SetCheck(check ? 1 : 0);
    update.SetImage(check ? kInvertOnImage : "");
    // The placer bar's button follows the same check value as the menu item.
    if (placer_) placer_->SetInvertButtonImage(check != 0);
  });

  commands.On(cmd::kTransparent, [this, set, hasSelection] {
    if (hasSelection()) ExecuteOperation(std::make_unique<COpChangeTransparency>(set));
    else ExecuteOperation(std::make_unique<COpDefaultTransparency>(set, set->defaultTransparency ? 0 : 1));
  });
  commands.OnUpdate(cmd::kTransparent, [this, set, unlocked](CommandUpdate& update) {
    unlocked(update);
    // Same pattern as Invert: defaults without a selection, the top-most element's flag with one.
    int check = set->defaultTransparency;
    if (set->Selection().count > 0) {
      const CLayoutElement* element = SelectionElement();
      check = element ? element->transparent : 0;
    }
    update.SetCheck(check ? 1 : 0);
  });

  commands.On(cmd::kLock, [this, set] {
    // Without a selection there is nothing to lock, so no operation (and no undo step) is made.
    if (set->Selection().count == 0) return;
    // A lockState of 1 unlocks (0); any other lockState locks every selected element (1).
    ExecuteOperation(std::make_unique<COpLock>(set, set->Selection().lockState == 1 ? 0 : 1));
  });
  commands.OnUpdate(cmd::kLock, [this, set](CommandUpdate& update) {
    const SelectionSummary& selection = set->Selection();
    update.Enable(selection.count > 0);
    update.SetCheck(selection.lockState == 1 ? 1 : 0);
    // The image and the button show a lock when at least one selected element is locked, while the
    // check needs lockState 1.
    bool anyLocked = selection.lockedCount > 0;
    update.SetImage(anyLocked ? kLockOnImage : "");
    if (placer_) placer_->SetLockButtonImage(anyLocked);
  });

  // Selecting a grouped element selects its whole group, so a selected
  // group is always more than one element.
  auto several = [set](CommandUpdate& update) { update.Enable(set->Selection().count > 1); };
  commands.On(cmd::kGroup, [this, set] {
    // The action repeats the update's condition, so a command that arrives without an update pass
    // still needs two or more elements.
    if (set->Selection().count > 1) ExecuteOperation(std::make_unique<COpGroup>(set));
  });
  commands.OnUpdate(cmd::kGroup, several);
  commands.On(cmd::kUngroup, [this, set] {
    if (set->Selection().count > 1) ExecuteOperation(std::make_unique<COpUngroup>(set));
  });
  commands.OnUpdate(cmd::kUngroup, several);

  commands.On(cmd::kDeleteElements, [this, set] {
    // Deleting needs a selection with no locked element, the same test the update makes.
    if (set->Selection().count > 0 && set->Selection().lockedCount == 0) ExecuteOperation(std::make_unique<COpDelete>(set));
  });
  commands.OnUpdate(cmd::kDeleteElements, [set](CommandUpdate& update) {
    update.Enable(set->Selection().count > 0 && set->Selection().lockedCount == 0);
  });

  // True with a current layout that has elements of its own, or with anything on the pasteboard.
  auto anyElement = [set] {
    return set->GetCurrentLayout() && (!set->GetCurrentLayout()->OwnElements().IsEmpty() || !set->Pasteboard().IsEmpty());
  };
  commands.On(cmd::kSelectAll, [this, set, anyElement] {
    if (anyElement()) ExecuteOperation(std::make_unique<COpChangeSelection>(set, std::vector<int>{0, 1}));
  });
  commands.OnUpdate(cmd::kSelectAll, [anyElement](CommandUpdate& update) { update.Enable(anyElement()); });

  // ---- Layouts. ----
  auto withLayout = [set](CommandUpdate& update) { update.Enable(set->GetCurrentLayout() != nullptr); };
  commands.On(cmd::kGuidelines, [this] {
    if (CurrentLayout()) GetPaneDialogs().Guidelines(this, GetDocument(), 1, -1, DBL_MAX);
  });
  commands.OnUpdate(cmd::kGuidelines, withLayout);
  commands.On(cmd::kChangeSize, [this] { OnChangeSize(); });
  commands.OnUpdate(cmd::kChangeSize, withLayout);
  commands.On(cmd::kMinimizeLayout, [this, set] {
    // Both sizes 0 make COpResizeLayout minimise; -1 in place of an index covers every layout, as
    // OnRotateLayout passes it for all.
    if (set->GetCurrentLayout()) ExecuteOperation(std::make_unique<COpResizeLayout>(set, set->GetCurrentLayoutIndex(), 0, 0));
  });
  commands.OnUpdate(cmd::kMinimizeLayout, withLayout);
  commands.On(cmd::kMinimizeAllLayouts, [this, set] {
    if (set->GetCurrentLayout()) ExecuteOperation(std::make_unique<COpResizeLayout>(set, -1, 0, 0));
  });
  commands.OnUpdate(cmd::kMinimizeAllLayouts, withLayout);
  commands.On(cmd::kRotateLayout, [this] { OnRotateLayout(false); });
  commands.OnUpdate(cmd::kRotateLayout, withLayout);
  commands.On(cmd::kRotateAllLayouts, [this] { OnRotateLayout(true); });
  commands.OnUpdate(cmd::kRotateAllLayouts, withLayout);

  // Ignores a missing layout, the current index and any index outside 0..count-1, so First on the
  // first layout or Previous from index 0 (giving -1) builds no operation.
  auto go = [this, set](int index) {
    if (!set->GetCurrentLayout() || index == set->GetCurrentLayoutIndex()) return;
    if (index < 0 || index >= set->GetLayoutCount()) return;
    ExecuteOperation(std::make_unique<COpGotoLayout>(set, index));
  };
  commands.On(cmd::kFirstLayout, [go] { go(0); });
  commands.On(cmd::kPreviousLayout, [go, set] { go(set->GetCurrentLayoutIndex() - 1); });
  commands.On(cmd::kNextLayout, [this, go, set] {
    if (!set->GetCurrentLayout()) return;
    // Worked case: with 3 layouts and index 2 current, next is 3, which is not below the count, so
    // a layout is inserted at index 3.
    int next = set->GetCurrentLayoutIndex() + 1;
    // On the last layout the key adds a new one after it.
    if (next >= set->GetLayoutCount()) ExecuteOperation(std::make_unique<COpInsertLayout>(set, next));
    else go(next);
  });
  commands.On(cmd::kLastLayout, [go, set] { go(set->GetLayoutCount() - 1); });
  for (int id : {cmd::kFirstLayout, cmd::kPreviousLayout, cmd::kNextLayout, cmd::kLastLayout})
    commands.OnUpdate(id, withLayout);
  commands.On(cmd::kDeleteLayout, [this, set] {
    // Only with at least two layouts, so the last remaining layout is never deleted.
    if (set->GetLayoutCount() > 1) ExecuteOperation(std::make_unique<COpDeleteLayout>(set));
  });
  commands.OnUpdate(cmd::kDeleteLayout, [set](CommandUpdate& update) { update.Enable(set->GetLayoutCount() > 1); });

  RegisterPlacerBarCommands();
}

// Each handler reads its value from a placer bar control and does nothing when there is no placer
// bar, no control or no current layout.
void CViewPlacer::RegisterPlacerBarCommands() {
  CommandMap& commands = Commands();
  CPageLayoutSet* set = &GetDocument().GetLayoutSet();
  // Yields 1 when the edit's last notification was a spin step, passed on to the operation so
  // repeated steps merge; any other notification yields 0.
  auto merging = [](UnitEdit* edit) { return edit->LastNotificationCode() == UnitEdit::kSpinStep ? 1 : 0; };

  // The gutter: spin steps merge into one undo step, typed values do not.
  commands.On(cmd::kGutter, [this, set, merging] {
    UnitEdit* edit = placer_ ? placer_->GetGutterEdit() : nullptr;
    if (!edit || !set->GetCurrentLayout()) return;
    const double value = edit->GetValue();
    // An empty or unreadable field gives kNoValue and builds nothing.
    if (value == UnitText::kNoValue) return;
    ExecuteOperation(std::make_unique<COpChangeGutter>(set, value, set->gutter, merging(edit)));
  });
  // The field re-reads the document's gutter only when told to (the gutter
  // operation and a newly active window tell it), so a value being typed
  // is not overwritten by each update pass.
  commands.OnUpdate(cmd::kGutter, [this, set](CommandUpdate& update) {
    update.Enable(set->GetCurrentLayout() != nullptr);
    CDocumentTESSEL& document = GetDocument();
    // Bit 1 of the refresh mask marks the gutter field as stale; it is cleared after one refresh
    // even when the placer bar has no gutter field.
    if (!(document.placerBarRefreshMask & 1)) return;
    if (UnitEdit* edit = placer_ ? placer_->GetGutterEdit() : nullptr) edit->SetValue(set->gutter);
    document.placerBarRefreshMask &= ~1;
  });

  // The layout index is shown from 1; the current one executes nothing.
  commands.On(cmd::kLayoutIndex, [this, set] {
    UnitEdit* edit = placer_ ? placer_->GetLayoutIndexEdit() : nullptr;
    if (!edit || !set->GetCurrentLayout()) return;
    const double value = edit->GetValue();
    // `!(value >= 1)` also rejects a NaN. Worked case with 3 layouts: 3 is accepted as index 2,
    // 2.7 truncates to index 1, and 4 or 0.5 are ignored.
    if (value == UnitText::kNoValue || !(value >= 1) || value > set->GetLayoutCount()) return;
    const int index = static_cast<int>(value) - 1;
    if (index != set->GetCurrentLayoutIndex()) ExecuteOperation(std::make_unique<COpGotoLayout>(set, index));
  });
  commands.OnUpdate(cmd::kLayoutIndex,
                    [set](CommandUpdate& update) { update.Enable(set->GetCurrentLayout() != nullptr); });

  // The size type: entry 5 is the empty one a mixed selection shows.
  commands.On(cmd::kSizeType, [this, set] {
    QComboBox* combo = placer_ ? placer_->GetSizeTypeCombo() : nullptr;
    if (!combo || !set->GetCurrentLayout()) return;
    int index = combo->currentIndex();
    if (set->Selection().count > 0) {
      // Locked elements keep their size type, and an out-of-range entry (5, or -1 with nothing
      // chosen) only re-reads the controls from the selection.
      if (set->Selection().lockedCount > 0) return;
      if (index > 4 || index < 0) {
        placer_->UpdatePlacerSizeControls();
        return;
      }
      ExecuteOperation(std::make_unique<COpChangeSizeType>(set, index));
    } else {
      // Without a selection an out-of-range entry falls back to the current default, so an
      // operation is still executed with that value.
      if (index > 4 || index < 0) index = set->defaultSizeType;
      ExecuteOperation(std::make_unique<COpDefaultSizeType>(set, index));
    }
  });
  // The read-out's state (a selection without a size type disables it),
  // and never over a locked element.
  commands.OnUpdate(cmd::kSizeType, [this, set](CommandUpdate& update) {
    if (placer_) placer_->ShowSizeState(update);
    if (!set->GetCurrentLayout() || set->Selection().lockedCount > 0) update.Enable(false);
  });

  commands.On(cmd::kSizeCorrection, [this, set, merging] {
    UnitEdit* edit = placer_ ? placer_->GetSizeCorrectionEdit() : nullptr;
    if (!edit || !set->GetCurrentLayout()) return;
    const double value = edit->GetValue();
    if (value == UnitText::kNoValue) return;
    // With a selection the correction is applied without merging; the default's operation gets the
    // old value and the spin-step merge flag.
    if (set->Selection().count > 0)
      ExecuteOperation(std::make_unique<COpSizeCorrection>(set, value));
    else
      ExecuteOperation(
          std::make_unique<COpDefaultSizeCorrection>(set, value, set->defaultSizeCorrection, merging(edit)));
  });
  // Its state stays the placer bar's read-out.
  commands.OnUpdate(cmd::kSizeCorrection, [this](CommandUpdate& update) {
    if (placer_) placer_->ShowSizeState(update);
  });
}

void CViewPlacer::OnRotateLayout(bool all) {
  CPageLayoutSet* set = &GetDocument().GetLayoutSet();
  if (!set->GetCurrentLayout()) return;
  // -1 rotates every layout, otherwise only the current index.
  ExecuteOperation(std::make_unique<COpRotateLayout>(set, all ? -1 : set->GetCurrentLayoutIndex()));
}

void CViewPlacer::OnChangeSize() {
  CPageLayoutSet* set = &GetDocument().GetLayoutSet();
  CPageLayout* layout = set->GetCurrentLayout();
  if (!layout) return;
  // The dialog edits width, height and `all` in place and returns false on cancel, which leaves
  // everything unchanged.
  double width = layout->GetWidth(), height = layout->GetHeight();
  bool all = false;
  if (!GetPaneDialogs().ResizeLayout(this, width, height, all)) return;
  // Nothing to do when every layout meant has that size already; for all
  // layouts, the others may differ from the current one.
  const auto sized = [width, height](const CPageLayout* l) {
    return l->GetWidth() == width && l->GetHeight() == height;
  };
  bool unchanged = sized(layout);
  // With `all` the loop checks every layout, the current one again included; e.g. layouts of
  // 210×297 and 297×420 mm with a new size of 210×297 stop at the second, so the resize runs.
  for (int i = 0; all && unchanged && i < set->GetLayoutCount(); ++i) unchanged = sized(set->GetLayout(i));
  if (unchanged) return;
  ExecuteOperation(std::make_unique<COpResizeLayout>(set, all ? -1 : set->GetCurrentLayoutIndex(), width, height));
}

}  // namespace tessel
