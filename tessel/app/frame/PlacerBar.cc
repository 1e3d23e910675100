// The main window's placer bar controls (the size-type combo, the labels
// and the spin edits), the split Undo and Redo buttons of the three
// document bars, and the selection read-outs of the placer bar, the
// Positioning pane and the status bar.
#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/commands/DocumentCommands.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/QtCatalog.h"
#include "tessel/app/controls/ReferencePointPicker.h"
#include "tessel/app/controls/UndoButton.h"
#include "tessel/app/controls/UnitEdit.h"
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

void ShowField(UnitEdit* edit, const ReadoutField& field) {
  if (!edit) return;
  edit->SetValue(field.value);
  edit->EnableWindow(field.enabled);
  edit->SetChangeable(field.changeable);
}

void SetText(QLabel* label, const std::string& text) {
  if (label) label->setText(QString::fromStdString(text));
}

// The spin edits of the placer bar: the edit's notifications (a step, Enter
// or the focus leaving) run the command, which the layout view answers.
CMyToolbarSpinEdit* AddSpinEdit(CMyToolBar& bar, CommandRegistry& registry, int command, int width,
                                double minimum, double maximum, int decimals, const MeasureUnits* units) {
  auto* control = new CMyToolbarSpinEdit(command, width);
  if (!bar.ReplaceButton(command, control)) {
    delete control;
    return nullptr;
  }
  UnitEdit* edit = control->Edit();
  edit->Setup(minimum, maximum, decimals, units, UnitText::kEnterCommits);
  QObject::connect(edit, &UnitEdit::Notified, &bar, [&registry, command](int) { registry.Execute(command); });
  return control;
}

UnitEdit* EditOf(const CMyToolbarSpinEdit* control) { return control ? control->Edit() : nullptr; }

}  // namespace

CMyToolBar* CMainFrame::PlacerBar() const { return toolbars_[static_cast<int>(FrameBar::kPlacerBar)]; }

void CMainFrame::OnToolbarReset(int resourceId) {
  CMyToolBar* bar = nullptr;
  for (int i = 0; i < 4; ++i)
    if (toolbars_[i] && toolbars_[i]->objectName() == QStringLiteral("toolbar-%1").arg(resourceId)) bar = toolbars_[i];
  if (!bar || resourceId == 128) return;

  for (const int command : {cmd::kEditUndo, cmd::kEditRedo}) {
    auto* button = new CUndoButton(
        command, MainFrameText(command == cmd::kEditUndo ? 1 : 2),
        [this] {
          UndoSource source;
          if (CChildFrameLink* child = ActiveChildFrame()) {
            source.document = child->GetActiveDocument();
            source.owner = dynamic_cast<QObject*>(child);
          }
          return source;
        },
        [this](int id) { registry_->Execute(id); },
        [this](int id, int steps, QPointer<QObject> owner) { RunUndoSteps(id, steps, owner); });
    bar->ReplaceButton(command, button);
  }
  if (resourceId != 190) return;

  const MeasureUnits* units = &MeasureUnits::Program();
  auto* combo = new QComboBox;
  combo->setObjectName(QStringLiteral("SizeTypeCombo"));
  for (int i = 0; i < 5; ++i) combo->addItem(MainFrameText(kFirstSizeTypeText + i));
  combo->addItem(QString());
  combo->setFixedWidth(combo->fontMetrics().horizontalAdvance(MainFrameText(10)) +
                       combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4 +
                       combo->style()->pixelMetric(QStyle::PM_ComboBoxFrameWidth) * 2 + 16);
  combo->setCurrentIndex(kSizeTypeSeveral);
  auto* comboAction = new QWidgetAction(bar);
  comboAction->setDefaultWidget(combo);
  if (bar->ReplaceButton(cmd::kSizeType, comboAction)) {
    sizeTypeAction_ = comboAction;
    connect(combo, &QComboBox::activated, this, [this] { registry_->Execute(cmd::kSizeType); });
  } else {
    delete comboAction;
  }

  auto* plus = new CMyToolbarLabel(cmd::kPlusLabel, MainFrameText(4), true);
  if (bar->ReplaceButton(cmd::kPlusLabel, plus)) plusLabel_ = plus;
  else delete plus;
  sizeCorrection_ = AddSpinEdit(*bar, *registry_, cmd::kSizeCorrection, 80, -9999999.99, 9999999.99, 2, units);
  auto* gutterLabel = new CMyToolbarLabel(cmd::kGutterLabel, MainFrameText(7), true);
  if (!bar->ReplaceButton(cmd::kGutterLabel, gutterLabel)) delete gutterLabel;
  gutter_ = AddSpinEdit(*bar, *registry_, cmd::kGutter, 80, 0, 9999999.99, 2, units);
  layoutIndex_ = AddSpinEdit(*bar, *registry_, cmd::kLayoutIndex, 60, 1, 9999, 0, nullptr);
  ShowSizeControls(SizeControls{});
}

UnitEdit* CMainFrame::GetGutterEdit() const { return EditOf(gutter_); }
UnitEdit* CMainFrame::GetLayoutIndexEdit() const { return EditOf(layoutIndex_); }
UnitEdit* CMainFrame::GetSizeCorrectionEdit() const { return EditOf(sizeCorrection_); }
QComboBox* CMainFrame::GetSizeTypeCombo() const {
  return sizeTypeAction_ ? qobject_cast<QComboBox*>(sizeTypeAction_->defaultWidget()) : nullptr;
}

void CMainFrame::RegisterPlacerCommands() {
  // Without a layout view nobody else answers these two: their fields are
  // empty. A layout view that shows a layout leaves them to its own
  // handlers (and to its tab container, which writes the layout index).
  const auto emptyWithoutLayout = [this](UnitEdit* (CMainFrame::*edit)() const) {
    return [this, edit](CommandUpdate& u) {
      const bool layout = LayoutViewActive();
      if (UnitEdit* e = (this->*edit)(); e && !layout) e->SetValue(UnitText::kNoValue);
      u.Enable(layout);
    };
  };
  Commands().OnUpdate(cmd::kGutter, emptyWithoutLayout(&CMainFrame::GetGutterEdit));
  Commands().OnUpdate(cmd::kLayoutIndex, emptyWithoutLayout(&CMainFrame::GetLayoutIndexEdit));
  // The size controls keep what the last refresh gave them until a layout
  // view answers for them.
  Commands().OnUpdate(cmd::kSizeType, [this](CommandUpdate& u) { u.Enable(size_.sizeTypeEnabled); });
  Commands().OnUpdate(cmd::kPlusLabel, [this](CommandUpdate& u) { u.Enable(size_.plusEnabled); });
  Commands().OnUpdate(cmd::kSizeCorrection, [this](CommandUpdate& u) { u.Enable(size_.correction.enabled); });
}

void CMainFrame::RunUndoSteps(int command, int steps, QPointer<QObject> owner) {
  // Queued: the drop-down closes first; the steps go to the document whose
  // list was shown, and only while its window is the active one.
  QMetaObject::invokeMethod(
      this,
      [this, command, steps, owner] {
        if (!owner) return;
        CChildFrameLink* child = ActiveChildFrame();
        if (!child || dynamic_cast<QObject*>(child) != owner.data()) return;
        auto* commands = dynamic_cast<DocumentCommands*>(child->DocumentTarget());
        if (!commands) return;
        commands->SetRepeatCount(steps);
        if (!registry_->Execute(command)) commands->SetRepeatCount(0);
      },
      Qt::QueuedConnection);
}

CUndoButton* CMainFrame::UndoButton(FrameBar bar, int command) const {
  auto* toolbar = dynamic_cast<CMyToolBar*>(Toolbar(bar));
  return toolbar ? dynamic_cast<CUndoButton*>(toolbar->ButtonAction(command)) : nullptr;
}

bool CMainFrame::LayoutViewActive() const { return kind_ == ViewKind::kLayout && view_ != nullptr; }

CPageLayoutSet* CMainFrame::ActiveLayoutSet() const {
  CChildFrameLink* child = ActiveChildFrame();
  CDocumentTESSEL* document = child ? child->GetActiveDocument() : nullptr;
  return document ? &document->GetLayoutSet() : nullptr;
}

PlacerReadouts CMainFrame::CurrentReadouts() {
  const PositioningControls p = panes_->Positioning();
  const int column = p.fixPoint ? p.fixPoint->Column() : 0;
  const int row = p.fixPoint ? p.fixPoint->Row() : 0;
  return ComputePlacerReadouts(ActiveLayoutSet(), LayoutViewActive(), column, row, MainFrameString(5),
                               MainFrameString(6));
}

void CMainFrame::UpdatePlacerBar() {
  const PlacerReadouts r = CurrentReadouts();
  const PositioningControls p = panes_->Positioning();
  ShowGeometry(r.geometry);
  ShowField(p.scaleX, r.scaleX);
  ShowField(p.scaleY, r.scaleY);
  ShowCut(r.cut);
  if (status_[2]) status_[2]->setText(QString::fromStdString(r.status));
  ShowSizeControls(r.size);
}

void CMainFrame::UpdatePlacerSizeControls() { ShowSizeControls(CurrentReadouts().size); }

void CMainFrame::ShowSelectionGeometry(const DRect& box, bool editable) {
  const PositioningControls p = panes_->Positioning();
  ShowGeometry(GeometryReadout(box, editable, p.fixPoint ? p.fixPoint->Column() : 0,
                               p.fixPoint ? p.fixPoint->Row() : 0));
}

void CMainFrame::ShowSelectionSize(const DRect& outer, const DRect& cut, bool editable) {
  ShowCut(CutFieldsReadout(outer, cut, editable));
}

void CMainFrame::ShowCursorPosition(double x, double y) {
  const PositioningControls p = panes_->Positioning();
  const MeasureUnits& units = MeasureUnits::Program();
  SetText(p.cursorX, x == DBL_MAX ? std::string() : LengthReadout(x, units));
  SetText(p.cursorY, y == DBL_MAX ? std::string() : LengthReadout(y, units));
}

void CMainFrame::ShowGeometry(const SelectionGeometry& g) {
  const PositioningControls p = panes_->Positioning();
  const MeasureUnits& units = MeasureUnits::Program();
  ShowField(p.x, g.x);
  ShowField(p.y, g.y);
  for (auto [label, value] : {std::pair{p.width, g.width}, std::pair{p.height, g.height}}) {
    if (!label) continue;
    SetText(label, LengthReadout(value, units));
    label->setEnabled(value != kNoReadout);
  }
}

void CMainFrame::ShowCut(const CutReadout& cut) {
  const PositioningControls p = panes_->Positioning();
  for (int i = 0; i < 6; ++i) {
    UnitEdit* edit = p.cut[i];
    if (!edit) continue;
    if (cut.present)
      edit->Setup(cut.minimum[i], cut.maximum[i], 2, &MeasureUnits::Program(), edit->Rules().Options());
    ShowField(edit, cut.fields[i]);
  }
}

void CMainFrame::ShowSizeControls(const SizeControls& size) {
  size_ = size;
  if (QComboBox* combo = GetSizeTypeCombo()) {
    combo->setCurrentIndex(size.sizeTypeItem);
    sizeTypeAction_->setEnabled(size.sizeTypeEnabled);
    combo->setEnabled(size.sizeTypeEnabled);
    combo->update();
  }
  if (plusLabel_) plusLabel_->setEnabled(size.plusEnabled);
  if (sizeCorrection_) sizeCorrection_->setEnabled(size.correction.enabled);
  ShowField(GetSizeCorrectionEdit(), size.correction);
}

void CMainFrame::SetRotateButtonImage(int index) {
  if (CMyToolBar* bar = PlacerBar()) bar->SetButtonImage(cmd::kRotate, index >= 0 && index < 8 ? kRotateImageFirst + index : -1);
}

void CMainFrame::SetInvertButtonImage(bool flag) {
  if (CMyToolBar* bar = PlacerBar()) bar->SetButtonImage(cmd::kInvert, flag ? kInvertImageOn : -1);
}

void CMainFrame::SetLockButtonImage(bool flag) {
  if (CMyToolBar* bar = PlacerBar()) bar->SetButtonImage(cmd::kLock, flag ? kLockImageOn : -1);
}

}  // namespace tessel
