/*
 * Fills the placer toolbar and the Positioning pane's controls from the active layout document.
 * PlaceControls puts the size-type combo, the labels and the spin edits into the bar's command
 * slots and keeps pointers to whatever was placed. RegisterCommands adds update handlers for when
 * no layout view answers. UpdatePlacerBar and its relatives compute read-outs through
 * ComputePlacerReadouts and friends, and each Show helper writes them into controls fetched again
 * from the panes on every call, skipping any that are null. The SizeControls last shown are cached
 * in size_, and the update handlers read them back.
 */
#include "tessel/app/frame/PlacerBar.h"

#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QWidgetAction>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/QtCatalog.h"
#include "tessel/app/controls/ReferencePointPicker.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/frame/ChildFrame.h"
#include "tessel/app/frame/ChildFrameLink.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/layoutview/PlacerReadouts.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {
namespace {

QString MainFrameText(int id) { return CatalogQString("MainFrame", id); }

std::string MainFrameString(int id) { return MainFrameText(id).toStdString(); }

// The catalog entries of the size types 0 to 4 ("Full" .. "Custom").
constexpr int kFirstSizeTypeText = 8;

// A field shown (enabled) but not changeable belongs to a locked selection.
constexpr char kLockedFieldTip[] =
    "The selection is locked: unlock it (Pages, Lock, Ctrl+L) to change this value.";

// Null edits are skipped, so a pane without the control is harmless. The locked tip goes only to
// an enabled field; a disabled one gets an empty tip.
void ShowField(UnitEdit* edit, const ReadoutField& field) {
  if (!edit) return;
  edit->SetValue(field.value);
  edit->EnableWindow(field.enabled);
  edit->SetChangeable(field.changeable, field.enabled ? QString::fromLatin1(kLockedFieldTip) : QString());
}

void SetText(QLabel* label, const std::string& text) {
  if (label) label->setText(QString::fromStdString(text));
}

// The spin edits of the placer bar: the edit's notifications (a step, Enter
// or the focus leaving) run the command, which the layout view answers.
CMyToolbarSpinEdit* AddSpinEdit(CMyToolBar& bar, CommandRegistry& registry, int command, int width,
                                double minimum, double maximum, int decimals, const MeasureUnits* units) {
  // If the bar has no button for the command, the control is deleted and null is returned, so the
  // matching getter later yields null.
  auto* control = new CMyToolbarSpinEdit(command, width);
  if (!bar.ReplaceButton(command, control)) {
    delete control;
    return nullptr;
  }
  UnitEdit* edit = control->Edit();
  edit->Setup(minimum, maximum, decimals, units, UnitText::kEnterCommits);
  // The notification's argument is ignored: a step, Enter or losing focus all run the same
  // command, and the layout view then reads the edit.
  QObject::connect(edit, &UnitEdit::Notified, &bar, [&registry, command](int) { registry.Execute(command); });
  return control;
}

UnitEdit* EditOf(const CMyToolbarSpinEdit* control) { return control ? control->Edit() : nullptr; }

}  // namespace

PlacerBar::PlacerBar(CMainFrame& frame) : frame_(frame) {}

void PlacerBar::PlaceControls(CMyToolBar& bar) {
  // Kept for the button-image setters, which do nothing until this has run.
  bar_ = &bar;
  CommandRegistry& registry = frame_.Registry();
  const MeasureUnits* units = &MeasureUnits::Program();
  auto* combo = new QComboBox;
  combo->setObjectName(QStringLiteral("SizeTypeCombo"));
  // Five catalog texts for size types 0..4, then an empty sixth item.
  for (int i = 0; i < 5; ++i) combo->addItem(MainFrameText(kFirstSizeTypeText + i));
  combo->addItem(QString());
  // The fixed width is the text of catalog entry 10 (size type 2) plus the scroll-bar extent, both
  // frame widths and 20 pixels of padding.
  combo->setFixedWidth(combo->fontMetrics().horizontalAdvance(MainFrameText(10)) +
                       combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4 +
                       combo->style()->pixelMetric(QStyle::PM_ComboBoxFrameWidth) * 2 + 16);
  combo->setCurrentIndex(kSizeTypeSeveral);
  auto* comboAction = new QWidgetAction(&bar);
  comboAction->setDefaultWidget(combo);
  // If the bar has no size-type slot, the action is deleted and GetSizeTypeCombo returns null from
  // then on.
  if (bar.ReplaceButton(cmd::kSizeType, comboAction)) {
    sizeTypeAction_ = comboAction;
    // activated fires only on a user's choice, so the setCurrentIndex calls in ShowSizeControls do
    // not run the command back.
    QObject::connect(combo, &QComboBox::activated, &frame_, [this] { frame_.Registry().Execute(cmd::kSizeType); });
  } else {
    delete comboAction;
  }

  // Lock's pressed look, a shade darker than the bar, is easily missed on
  // a button whose image hardly changes: while the selection is locked it
  // stands out in the selection colour.
  if (QWidget* lock = bar.ButtonWidget(cmd::kLock)) {
    lock->setStyleSheet(QStringLiteral(
        "QToolButton:checked { background: palette(highlight); border: 1px solid palette(shadow); border-radius: 2px; }"));
  }

  auto* plus = new CMyToolbarLabel(cmd::kPlusLabel, MainFrameText(4), true);
  // plusLabel_ is set only when the label was placed; a label with no slot is deleted.
  if (bar.ReplaceButton(cmd::kPlusLabel, plus)) plusLabel_ = plus;
  else delete plus;
  sizeCorrection_ = AddSpinEdit(bar, registry, cmd::kSizeCorrection, 80, -9999999.99, 9999999.99, 2, units);
  auto* gutterLabel = new CMyToolbarLabel(cmd::kGutterLabel, MainFrameText(7), true);
  if (!bar.ReplaceButton(cmd::kGutterLabel, gutterLabel)) delete gutterLabel;
  gutter_ = AddSpinEdit(bar, registry, cmd::kGutter, 80, 0, 9999999.99, 2, units);
  // The layout index has no units and no decimals, and runs from 1 to 9999; the two length edits
  // allow two decimals in program units.
  layoutIndex_ = AddSpinEdit(bar, registry, cmd::kLayoutIndex, 60, 1, 9999, 0, nullptr);
  // Starts from a default SizeControls, which also seeds size_ for the update handlers.
  ShowSizeControls(SizeControls{});
}

UnitEdit* PlacerBar::GetGutterEdit() const { return EditOf(gutter_); }
UnitEdit* PlacerBar::GetLayoutIndexEdit() const { return EditOf(layoutIndex_); }
UnitEdit* PlacerBar::GetSizeCorrectionEdit() const { return EditOf(sizeCorrection_); }
QComboBox* PlacerBar::GetSizeTypeCombo() const {
  // Null when the combo was never placed.
  return sizeTypeAction_ ? qobject_cast<QComboBox*>(sizeTypeAction_->defaultWidget()) : nullptr;
}

void PlacerBar::RegisterCommands(CommandMap& commands) {
  // Without a layout view nobody else answers these two: their fields are
  // empty. A layout view that shows a layout leaves them to its own
  // handlers (and to its tab container, which writes the layout index).
  const auto emptyWithoutLayout = [this](UnitEdit* (PlacerBar::*edit)() const) {
    // With no layout view the field is emptied and disabled on every update pass; with one, this
    // handler only enables it.
    return [this, edit](CommandUpdate& u) {
      const bool layout = LayoutViewActive();
      if (UnitEdit* e = (this->*edit)(); e && !layout) e->SetValue(UnitText::kNoValue);
      u.Enable(layout);
    };
  };
  commands.OnUpdate(cmd::kGutter, emptyWithoutLayout(&PlacerBar::GetGutterEdit));
  commands.OnUpdate(cmd::kLayoutIndex, emptyWithoutLayout(&PlacerBar::GetLayoutIndexEdit));
  // The size controls keep what the last refresh gave them until a layout
  // view answers for them.
  for (const int id : {cmd::kSizeType, cmd::kPlusLabel, cmd::kSizeCorrection})
    commands.OnUpdate(id, [this](CommandUpdate& u) { ShowSizeState(u); });
}

// Enables from size_, the state last given to ShowSizeControls, rather than reading the controls.
void PlacerBar::ShowSizeState(CommandUpdate& update) const {
  switch (update.Id()) {
    case cmd::kSizeType: update.Enable(size_.sizeTypeEnabled); break;
    case cmd::kPlusLabel: update.Enable(size_.plusEnabled); break;
    case cmd::kSizeCorrection: update.Enable(size_.correction.enabled); break;
    default: break;
  }
}

bool PlacerBar::LayoutViewActive() const {
  // Both must hold: the active kind is a layout and a view object exists.
  return frame_.ActiveViewKind() == ViewKind::kLayout && frame_.ActiveView() != nullptr;
}

CPageLayoutSet* PlacerBar::ActiveLayoutSet() const {
  ChildFrameLink* child = frame_.ActiveChildFrame();
  CDocumentTESSEL* document = child ? child->GetActiveDocument() : nullptr;
  return document ? &document->GetLayoutSet() : nullptr;
}

PlacerReadouts PlacerBar::CurrentReadouts() {
  const PositioningControls p = frame_.Panes().Positioning();
  // Without a fix-point picker the reference point is column 0, row 0.
  const int column = p.fixPoint ? p.fixPoint->Column() : 0;
  const int row = p.fixPoint ? p.fixPoint->Row() : 0;
  return ComputePlacerReadouts(ActiveLayoutSet(), LayoutViewActive(), column, row, MainFrameString(5),
                               MainFrameString(6));
}

void PlacerBar::UpdatePlacerBar() {
  // The read-outs are computed once, and then geometry, scales, cut, status pane 2 and the size
  // controls are written from that same snapshot.
  const PlacerReadouts r = CurrentReadouts();
  const PositioningControls p = frame_.Panes().Positioning();
  ShowGeometry(r.geometry);
  ShowField(p.scaleX, r.scaleX);
  ShowField(p.scaleY, r.scaleY);
  ShowCut(r.cut);
  if (QLabel* status = frame_.StatusPane(2)) status->setText(QString::fromStdString(r.status));
  ShowSizeControls(r.size);
}

void PlacerBar::RefreshPlacerBar() {
  // While another view (or none) was active the bar's fields were emptied
  // and disabled; a layout view's update handlers only enable them, so the
  // values are written again here: the layout index, the gutter (through
  // the document's refresh flag) and the selection's read-outs.
  if (ChildFrameLink* child = frame_.ActiveChildFrame()) {
    if (CDocumentTESSEL* document = child->GetActiveDocument()) {
      ShowLayoutIndex(&frame_, document->GetLayoutSet());
      document->placerBarRefreshMask |= 1;
    }
  }
  UpdatePlacerBar();
  // The idle update makes the command handlers run again, so enabled states follow the new values.
  frame_.Registry().RequestIdleUpdate();
}

void PlacerBar::UpdatePlacerSizeControls() { ShowSizeControls(CurrentReadouts().size); }

void PlacerBar::ShowSelectionGeometry(const DRect& box, bool editable) {
  const PositioningControls p = frame_.Panes().Positioning();
  ShowGeometry(GeometryReadout(box, editable, p.fixPoint ? p.fixPoint->Column() : 0,
                               p.fixPoint ? p.fixPoint->Row() : 0));
}

void PlacerBar::ShowSelectionSize(const DRect& outer, const DRect& cut, bool editable) {
  ShowCut(CutFieldsReadout(outer, cut, editable));
}

void PlacerBar::ShowCursorPosition(double x, double y) {
  const PositioningControls p = frame_.Panes().Positioning();
  const MeasureUnits& units = MeasureUnits::Program();
  // DBL_MAX on an axis means there is no cursor position, and that label is cleared.
  SetText(p.cursorX, x == DBL_MAX ? std::string() : LengthReadout(x, units));
  SetText(p.cursorY, y == DBL_MAX ? std::string() : LengthReadout(y, units));
}

void PlacerBar::ShowGeometry(const SelectionGeometry& g) {
  const PositioningControls p = frame_.Panes().Positioning();
  const MeasureUnits& units = MeasureUnits::Program();
  ShowField(p.x, g.x);
  ShowField(p.y, g.y);
  for (auto [label, value] : {std::pair{p.width, g.width}, std::pair{p.height, g.height}}) {
    if (!label) continue;
    SetText(label, LengthReadout(value, units));
    // The width and height labels still get the formatted text but are greyed when the value is
    // kNoReadout.
    label->setEnabled(value != kNoReadout);
  }
}

void PlacerBar::ShowCut(const CutReadout& cut) {
  const PositioningControls p = frame_.Panes().Positioning();
  for (int i = 0; i < 6; ++i) {
    UnitEdit* edit = p.cut[i];
    if (!edit) continue;
    // Limits change only when a cut is present; otherwise each edit keeps its range and options,
    // and only value and state are rewritten.
    if (cut.present)
      edit->Setup(cut.minimum[i], cut.maximum[i], 2, &MeasureUnits::Program(), edit->Rules().Options());
    ShowField(edit, cut.fields[i]);
  }
}

void PlacerBar::ShowSizeControls(const SizeControls& size) {
  // Cached first so that ShowSizeState answers with the same state.
  size_ = size;
  if (QComboBox* combo = GetSizeTypeCombo()) {
    combo->setCurrentIndex(size.sizeTypeItem);
    // Both the action and its combo are enabled, so the action's state and the combo widget's own
    // state agree.
    sizeTypeAction_->setEnabled(size.sizeTypeEnabled);
    combo->setEnabled(size.sizeTypeEnabled);
    combo->update();
  }
  if (plusLabel_) plusLabel_->setEnabled(size.plusEnabled);
  if (sizeCorrection_) sizeCorrection_->setEnabled(size.correction.enabled);
  // Goes through the getter, so a missing spin edit is skipped.
  ShowField(GetSizeCorrectionEdit(), size.correction);
}

void PlacerBar::SetRotateButtonImage(int orientation) {
  if (bar_) bar_->SetButtonImage(cmd::kRotate, RotateImageName(orientation));
}

void PlacerBar::SetInvertButtonImage(bool flag) {
  // Set gives the on image; clear passes an empty name.
  if (bar_) bar_->SetButtonImage(cmd::kInvert, flag ? kInvertOnImage : "");
}

void PlacerBar::SetLockButtonImage(bool flag) {
  if (bar_) bar_->SetButtonImage(cmd::kLock, flag ? kLockOnImage : "");
}

}  // namespace tessel
