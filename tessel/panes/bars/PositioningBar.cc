/*
 * Builds the Positioning pane on a page inside a scroll area. It holds the cursor read-outs, a
 * fix-point picker, the position and size of the selection, the cut and margin fields of one page,
 * the scaling fields, and a toolbar of stacking and alignment commands. Each edit's Notified
 * signal goes to a commit handler that reads the active layout set's selection. When the value
 * would change nothing or the edit is not allowed, the handler calls Redisplay, which asks the
 * host to rewrite the fields from the model. Otherwise it builds one operation and hands it to the
 * active document. OnLayout measures the widest name and field, lays the page out in one or two
 * columns, and sizes the scrolled page to that result.
 */
#include "tessel/panes/bars/PositioningBar.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <algorithm>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandTables.h"
#include "tessel/app/controls/FieldWidths.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/ReferencePointPicker.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/app/controls/WidgetGroup.h"
#include "tessel/app/layoutview/PlacerReadouts.h"
#include "tessel/model/DefaultOperations.h"
#include "tessel/model/ElementOperations.h"
#include "tessel/model/LayoutElement.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/SizeOperations.h"
#include "tessel/model/TransformOperations.h"

namespace tessel {
namespace {

constexpr double kMaxPosition = 99999999.99;
constexpr double kMaxLength = 99999999.99;
constexpr double kMaxPercent = 999999.99;
constexpr int kPositioningMargin = 7;
constexpr int kPositioningGap = 4;
constexpr int kPickerSize = 42;

QLabel* MakeLabel(const char* text, QWidget* parent) {
  return new QLabel(QString::fromUtf8(text), parent);
}

// A read-only field: the text the main window writes, in a sunken frame.
QLabel* MakeReadout(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setIndent(3);
  return label;
}

UnitEdit* MakeEdit(const char* name, double minimum, double maximum, const MeasureUnits* units, QWidget* parent) {
  auto* edit = new UnitEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  // Two decimals; the scale fields pass null units, the length fields the program's units.
  edit->Setup(minimum, maximum, 2, units, UnitText::kEnterCommits);
  return edit;
}

QFrame* MakeLine(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setObjectName(QStringLiteral("SeparatorLine"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// The modifiers held while a command runs (a button click has no key event).
bool ShiftHeld() { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }
bool ShiftOrCtrlHeld() {
  return QGuiApplication::queryKeyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
}

// Null for any command outside the six; Execute then redisplays instead of running anything.
std::unique_ptr<CPageLayoutOperation> MakeAlignment(int command, CPageLayoutSet* set, int mode) {
  switch (command) {
    case cmd::kAlignLeft: return std::make_unique<COpAlignLeft>(set, mode);
    case cmd::kAlignRight: return std::make_unique<COpAlignRight>(set, mode);
    case cmd::kAlignTop: return std::make_unique<COpAlignTop>(set, mode);
    case cmd::kAlignBottom: return std::make_unique<COpAlignBottom>(set, mode);
    case cmd::kCenterVertically: return std::make_unique<COpCenterVertically>(set, mode);
    case cmd::kCenterHorizontally: return std::make_unique<COpCenterHorizontally>(set, mode);
    default: return nullptr;
  }
}

// Whether `typed` shows as the model's `current` value does: a field left
// or committed with the value it shows (after an undo, say) changes
// nothing, though the shown value is rounded.
bool ShownAlike(UnitEdit& edit, double typed, double current) {
  return edit.Rules().Show(typed) == edit.Rules().Show(current);
}

// The six alignment commands; they share one enable flag and one handler.
constexpr int kAlignments[] = {cmd::kAlignLeft,   cmd::kAlignRight,       cmd::kAlignTop,
                               cmd::kAlignBottom, cmd::kCenterVertically, cmd::kCenterHorizontally};

}  // namespace

PositioningBar::PositioningBar(PaneHost& host, QWidget* parent)
    : PaneBase(Pane::kPositioning, host, parent) {
  // The controls live on a page inside a scroll area: a pane narrower or
  // shorter than its fields need scrolls rather than cutting their digits.
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("PositioningScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  // Not resizable, so the page keeps the size OnLayout gives it and the area scrolls instead of
  // squeezing the fields.
  scroll_->setWidgetResizable(false);
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("PositioningPage"));
  scroll_->setWidget(page);
  page_ = page;
  const MeasureUnits* units = &MeasureUnits::Program();
  PositioningControls& c = controls_;
  cursorLabel_ = MakeLabel("Cursor:", page);
  cursorNames_ = {MakeLabel("X:", page), MakeLabel("Y:", page)};
  c.cursorX = MakeReadout("CursorX", page);
  c.cursorY = MakeReadout("CursorY", page);
  c.fixPoint = new ReferencePointPicker(page);
  c.fixPoint->setObjectName(QStringLiteral("FixPoint"));
  fixPointLabel_ = MakeLabel("Fix point for position and cutting info", page);
  fixPointLabel_->setWordWrap(true);
  selectionLabel_ = MakeLabel("Size and position of the selected elements:", page);
  selectionLabel_->setWordWrap(true);
  positionNames_ = {MakeLabel("X pos:", page), MakeLabel("Y pos:", page), MakeLabel("width:", page),
                    MakeLabel("height:", page)};
  c.x = MakeEdit("PositionX", -kMaxPosition, kMaxPosition, units, page);
  c.y = MakeEdit("PositionY", -kMaxPosition, kMaxPosition, units, page);
  c.width = MakeReadout("SelectionWidth", page);
  c.height = MakeReadout("SelectionHeight", page);
  cutLabel_ = MakeLabel("Cutted size:", page);
  cutNames_ = {MakeLabel("width:", page), MakeLabel("height:", page)};
  marginLabel_ = MakeLabel("Cutting of the selected page at", page);
  marginNames_ = {MakeLabel("left:", page), MakeLabel("right:", page), MakeLabel("top:", page),
                  MakeLabel("bottom:", page)};
  // The cut fields in the controls' order: width, height, left, bottom,
  // right, top. The main window narrows their ranges to the page.
  const char* cutNames[kCutFieldCount] = {"CutWidth", "CutHeight", "LeftMargin",
                                          "BottomMargin", "RightMargin", "TopMargin"};
  // All six cut fields start with the range 0 to kMaxLength.
  for (int f = 0; f < kCutFieldCount; ++f) c.cut[f] = MakeEdit(cutNames[f], 0, kMaxLength, units, page);
  scaleLabel_ = MakeLabel("Scaling of the selected page (in %)", page);
  scaleNames_ = {MakeLabel("horiz.:", page), MakeLabel("vert.:", page)};
  c.scaleX = MakeEdit("ScaleX", 0, kMaxPercent, nullptr, page);
  c.scaleY = MakeEdit("ScaleY", 0, kMaxPercent, nullptr, page);
  orderLabel_ = MakeLabel("Order and alignment operations:", page);
  for (QFrame*& line : lines_) line = MakeLine(page);

  // Until the main window writes them, the fields are empty and disabled.
  SetEnabled({c.x, c.y, c.scaleX, c.scaleY}, false);
  SetEnabled(c.cut, false);
  SetEnabled({c.width, c.height}, false);

  // Both position edits share one handler; the bool tells x from y.
  connect(c.x, &UnitEdit::Notified, this, [this](int code) { OnPositionCommitted(true, code); });
  connect(c.y, &UnitEdit::Notified, this, [this](int code) { OnPositionCommitted(false, code); });
  for (int f = 0; f < kCutFieldCount; ++f)
    connect(c.cut[f], &UnitEdit::Notified, this, [this, f](int code) { OnCutCommitted(CutField(f), code); });
  connect(c.scaleX, &UnitEdit::Notified, this, [this](int code) { OnScaleCommitted(true, code); });
  connect(c.scaleY, &UnitEdit::Notified, this, [this](int code) { OnScaleCommitted(false, code); });
  connect(c.fixPoint, &ReferencePointPicker::Notified, this, [this](int) { OnFixPointPicked(); });

  RegisterCommands();
  const ToolbarResource* buttons = FindToolbarResource(ToolBarId::kPositioning);
  // With no toolbar resource or no registry, toolbar_ stays null, and LayOutPage leaves no room
  // for it.
  toolbar_ = buttons ? CreatePaneToolBar(buttons->buttons) : nullptr;
  if (toolbar_) {
    toolbar_->setObjectName(ToolBarName(ToolBarId::kPositioning));
    // Moved onto the scrolled page so the toolbar scrolls with the fields rather than sitting over
    // the pane.
    toolbar_->setParent(page);
    toolbar_->show();
  }
}

void PositioningBar::RegisterCommands() {
  Commands().On(cmd::kBringForward, [this] { OnStack(true); });
  // The enable states come from OrderCommandsOf on the current set; OnStack and OnAlign check the
  // same states again.
  Commands().OnUpdate(cmd::kBringForward,
                      [this](CommandUpdate& u) { u.Enable(OrderCommandsOf(ActiveLayoutSet()).forward); });
  Commands().On(cmd::kSendBackward, [this] { OnStack(false); });
  Commands().OnUpdate(cmd::kSendBackward,
                      [this](CommandUpdate& u) { u.Enable(OrderCommandsOf(ActiveLayoutSet()).backward); });
  for (const int command : kAlignments) {
    Commands().On(command, [this, command] { OnAlign(command); });
    Commands().OnUpdate(command, [this](CommandUpdate& u) { u.Enable(OrderCommandsOf(ActiveLayoutSet()).align); });
  }
}

CPageLayoutSet* PositioningBar::EditableSet() const {
  CPageLayoutSet* set = ActiveLayoutSet();
  // Any locked element in the selection makes the set read-only for position and cut edits.
  // OnScaleCommitted checks locks itself, and only when elements are selected.
  return set && set->Selection().lockedCount == 0 ? set : nullptr;
}

void PositioningBar::Execute(std::unique_ptr<CPageLayoutOperation> operation) {
  // A null operation or a refused one makes the fields show the model's values again instead of
  // the rejected input.
  if (!operation || !ExecuteOperation(std::move(operation))) Redisplay();
}

void PositioningBar::Redisplay() { Host().UpdatePlacerBar(); }

void PositioningBar::OnPositionCommitted(bool horizontal, int code) {
  UnitEdit* edit = horizontal ? controls_.x : controls_.y;
  const double value = edit->GetValue();
  CPageLayoutSet* set = EditableSet();
  const DRect box = set ? set->Selection().bounds : DRect::Empty();
  // Redisplays when the field is empty (kNoValue), the set is missing or locked, nothing is
  // selected, or the bounds are not usable.
  if (value == UnitText::kNoValue || !set || set->Selection().count == 0 || !IsUsableBox(box)) return Redisplay();
  const ReferencePointPicker& p = *controls_.fixPoint;
  // The field holds the selection bounds' coordinate at the picker's column (for x) or row (for
  // y), so typing moves that reference point.
  const double current = horizontal ? FixPointCoordinate(box.x0, box.x1, p.Column())
                                    : FixPointCoordinate(box.y0, box.y1, p.Row());
  if (ShownAlike(*edit, value, current)) return Redisplay();
  // For example, a reference coordinate of 20 and a typed value of 50 give d = 30, so COpMove
  // moves 30 along that axis and 0 along the other.
  const double d = value - current;
  // Mergeable only when the commit came from a spin step.
  Execute(std::make_unique<COpMove>(set, horizontal ? d : 0, horizontal ? 0 : d, MergeableFor(code)));
}

void PositioningBar::OnCutCommitted(CutField field, int code) {
  UnitEdit& edit = *controls_.cut[field];
  const double value = edit.GetValue();
  CPageLayoutSet* set = EditableSet();
  const SelectionSummary* s = set ? &set->Selection() : nullptr;
  // The cut fields apply only to exactly one selected element that is croppable.
  const CLayoutElement* single = s && s->count == 1 ? s->single.get() : nullptr;
  if (!single || !single->croppable) return Redisplay();
  DRect crop = DRect::Empty(), full = DRect::Empty(), placed = DRect::Empty();
  single->GetBox(kCropBox, crop);
  single->GetBox(kPageBox, full);
  single->GetBox(kPlacedBox, placed);
  // The comparison uses the value the read-outs show, computed from the full and placed boxes
  // rather than from the stored crop.
  const CutReadout shown = CutFieldsReadout(full, placed, true);
  if (!shown.present || ShownAlike(edit, value, shown.fields[field].value)) return Redisplay();
  const ReferencePointPicker& p = *controls_.fixPoint;
  // CropForCutField turns the typed value into a new crop box, with the picker's column and row
  // taking part; no box means nothing is cropped.
  const std::optional<DRect> c = CropForCutField(field, value, crop, full, p.Column(), p.Row());
  if (!c) return Redisplay();
  Execute(std::make_unique<COpCrop>(set, c->x0, c->y0, c->x1, c->y1, MergeableFor(code)));
}

void PositioningBar::OnScaleCommitted(bool horizontal, int code) {
  UnitEdit& edit = *(horizontal ? controls_.scaleX : controls_.scaleY);
  const double value = edit.GetValue();
  CPageLayoutSet* set = ActiveLayoutSet();
  if (!set || value == UnitText::kNoValue) return Redisplay();
  // The percent becomes a factor: 150 gives 1.5.
  const double factor = value * 0.01;
  const SelectionSummary& s = set->Selection();
  const int mergeable = MergeableFor(code);
  if (s.count == 0) {
    // Nothing selected: the defaults of pages placed from now on.
    const double old = horizontal ? set->defaultScalingX : set->defaultScalingY;
    // The default is stored as a factor, so it is compared times 100: 1.0 shows as 100.
    if (ShownAlike(edit, value, old * 100)) return Redisplay();
    if (horizontal) return Execute(std::make_unique<COpDefaultXScaling>(set, factor, old, mergeable));
    return Execute(std::make_unique<COpDefaultYScaling>(set, factor, old, mergeable));
  }
  const CLayoutElement* single = s.count == 1 ? s.single.get() : nullptr;
  // Scaling a selection needs exactly one scalable element and no locked ones.
  if (!single || !single->scalable || s.lockedCount > 0) return Redisplay();
  // The scale along the layout's axis: the other one while a quarter turned.
  const CPlacementTransform& t = single->GetTransform();
  // An odd orientation code counts as a quarter turn. The horizontal field then compares with
  // yScale and the vertical field with xScale.
  const bool turned = (t.GetOrientationCode() & 1) != 0;
  if (ShownAlike(edit, value, (horizontal != turned ? t.xScale : t.yScale) * 100)) return Redisplay();
  if (horizontal) return Execute(std::make_unique<COpXScaling>(set, factor, mergeable));
  Execute(std::make_unique<COpYScaling>(set, factor, mergeable));
}

void PositioningBar::OnFixPointPicked() {
  // Repaints the picker with its new choice before the geometry is shown again.
  controls_.fixPoint->update();
  PaneHost& host = Host();
  // The geometry shows only while a layout view is active; otherwise it is cleared.
  CPageLayoutSet* set = host.ActiveViewKind() == ViewKind::kLayout ? ActiveLayoutSet() : nullptr;
  if (!set) return host.ShowSelectionGeometry(DRect::Empty(), false);
  host.ShowSelectionGeometry(set->Selection().bounds, set->Selection().lockedCount == 0);
}

void PositioningBar::OnStack(bool forward) {
  // The buttons' state is the usual guard; the operations themselves do not
  // look at locked elements, so the rule is checked again here.
  CPageLayoutSet* set = ActiveLayoutSet();
  const OrderCommandStates states = OrderCommandsOf(set);
  if (!(forward ? states.forward : states.backward)) return;
  // Shift held makes the operation's flag 1.
  const int all = ShiftHeld() ? 1 : 0;
  if (forward) return Execute(std::make_unique<COpBringForward>(set, all));
  Execute(std::make_unique<COpSendBackward>(set, all));
}

void PositioningBar::OnAlign(int command) {
  CPageLayoutSet* set = ActiveLayoutSet();
  if (!OrderCommandsOf(set).align) return;
  // Shift or Ctrl held gives mode 1.
  Execute(MakeAlignment(command, set, ShiftOrCtrlHeld() ? 1 : 0));
}

PositioningBar::Widths PositioningBar::MeasureWidths() const {
  Widths w;
  // One name width for all name labels, so every field starts at the same offset within its
  // column.
  for (QLabel* name : {positionNames_[0], positionNames_[1], positionNames_[2], positionNames_[3], cutNames_[0],
                       cutNames_[1], marginNames_[0], marginNames_[1], marginNames_[2], marginNames_[3],
                       scaleNames_[0], scaleNames_[1], cursorNames_[0], cursorNames_[1]})
    w.name = std::max(w.name, name->sizeHint().width());
  const PositioningControls& c = controls_;
  for (UnitEdit* edit : {c.x, c.y, c.scaleX, c.scaleY}) w.field = std::max(w.field, edit->sizeHint().width());
  for (UnitEdit* edit : c.cut) w.field = std::max(w.field, edit->sizeHint().width());
  // The read-only fields show lengths of the same range as the position.
  const QStringList lengths = c.x->WidestTexts();
  for (QLabel* readout : {c.cursorX, c.cursorY, c.width, c.height})
    w.field = std::max(w.field, LabelWidthFor(*readout, lengths) - UnitSpin::kSize);
  // A name, its field and the spin beside it.
  w.column = w.name + kPositioningGap + w.field + UnitSpin::kSize;
  return w;
}

int PositioningBar::LayOutPage(int width, const Widths& w, bool twoColumns) {
  // Row height is the edit's height hint, but at least the font height plus 6.
  const int row = std::max(controls_.x->sizeHint().height(), fontMetrics().height() + 6);
  const int spin = UnitSpin::kSize;
  const int inner = width - 2 * kPositioningMargin;
  // Two columns split the inner width less one gap: for example, an inner width of 300 gives
  // columns of 148.
  const int column = twoColumns ? (inner - kPositioningGap) / 2 : inner;
  int y = kPositioningMargin;
  auto text = [&](QLabel* label) {
    // A wrapping label may take more than one row at the inner width.
    const int height = std::max(row, label->heightForWidth(inner));
    label->setGeometry(kPositioningMargin, y, inner, height);
    y += height + kPositioningGap;
  };
  // A name and its field in a column; an edit leaves room for its spin,
  // which keeps beside it.
  auto field = [&](int index, QLabel* name, QWidget* value, bool hasSpin) {
    const int x = kPositioningMargin + index * (column + kPositioningGap);
    name->setGeometry(x, y, w.name, row);
    const int left = x + w.name + kPositioningGap;
    // An edit's width leaves spin room on its right; the width is clamped at 0 in a column too
    // narrow.
    value->setGeometry(left, y, std::max(0, column - w.name - kPositioningGap - (hasSpin ? spin : 0)), row);
  };
  // Two fields side by side, or one below the other in a narrow pane.
  auto pair = [&](QLabel* n0, QWidget* v0, bool s0, QLabel* n1, QWidget* v1, bool s1) {
    field(0, n0, v0, s0);
    // In one column, the second field moves down to the next row.
    if (!twoColumns) y += row + kPositioningGap;
    field(twoColumns ? 1 : 0, n1, v1, s1);
    y += row + kPositioningGap;
  };
  auto line = [&](int index) {
    // Separator lines span the whole page width, margins included.
    lines_[index]->setGeometry(0, y, width, 2);
    y += 2 + kPositioningGap;
  };
  const PositioningControls& c = controls_;
  text(cursorLabel_);
  pair(cursorNames_[0], c.cursorX, false, cursorNames_[1], c.cursorY, false);
  line(0);
  c.fixPoint->setGeometry(kPositioningMargin, y, kPickerSize, kPickerSize);
  const int labelLeft = kPositioningMargin + kPickerSize + kPositioningGap * 2;
  const int labelWidth = std::max(0, width - kPositioningMargin - labelLeft);
  // The label is at least as tall as the picker, so the next row clears both.
  const int labelHeight = std::max(kPickerSize, fixPointLabel_->heightForWidth(labelWidth));
  fixPointLabel_->setGeometry(labelLeft, y, labelWidth, labelHeight);
  y += labelHeight + kPositioningGap;
  line(1);
  text(selectionLabel_);
  pair(positionNames_[0], c.x, true, positionNames_[2], c.width, false);
  pair(positionNames_[1], c.y, true, positionNames_[3], c.height, false);
  line(2);
  text(cutLabel_);
  pair(cutNames_[0], c.cut[kCutWidth], true, cutNames_[1], c.cut[kCutHeight], true);
  text(marginLabel_);
  // The fields are placed left/right, then top/bottom, not in the controls' array order.
  pair(marginNames_[0], c.cut[kCutLeft], true, marginNames_[1], c.cut[kCutRight], true);
  pair(marginNames_[2], c.cut[kCutTop], true, marginNames_[3], c.cut[kCutBottom], true);
  line(3);
  text(scaleLabel_);
  pair(scaleNames_[0], c.scaleX, true, scaleNames_[1], c.scaleY, true);
  line(4);
  text(orderLabel_);
  if (toolbar_) {
    const QSize bar = toolbar_->sizeHint();
    toolbar_->setGeometry(kPositioningMargin, y, bar.width(), bar.height());
    y += bar.height();
  }
  // The page's total height, bottom margin included.
  return y + kPositioningMargin;
}

void PositioningBar::OnLayout() {
  scroll_->setGeometry(rect());
  const Widths w = MeasureWidths();
  // The narrowest page: one column of whole fields plus both margins.
  const int narrowest = 2 * kPositioningMargin + w.column;
  // The page takes the pane's width, less the vertical scroll bar when its
  // height does not fit, and never less than one column of whole fields.
  auto layOut = [&](int available) {
    const int width = std::max(available, narrowest);
    // Two columns only when both columns, a gap and both margins fit: with a w.column of 150, at
    // least 150 + 150 + 4 + 14 = 318.
    const bool twoColumns = available >= 2 * w.column + kPositioningGap + 2 * kPositioningMargin;
    return QSize(width, LayOutPage(width, w, twoColumns));
  };
  QSize size = layOut(width());
  // Too tall for the pane: the vertical scroll bar will show, so the layout runs again that much
  // narrower.
  if (size.height() > height()) {
    const int bar = scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
    size = layOut(width() - bar);
  }
  // The scroll area shows scroll bars wherever this size exceeds the pane.
  page_->resize(size);
}

}  // namespace tessel
