/*
 * Implements the Mark Settings pages for every mark kind: the shared base and line-mark pages,
 * crop, folding and registration marks, collation bars, text labels, calibration bars and image
 * marks, plus the helpers they share. Each page builds its controls in a grid, keeps them under
 * their control ids, and connects each control to a handler that casts mark_ to its own mark type
 * and writes the value at once. SetMark fills the controls and then sets the dialog's shared
 * colour, side, placement, offset and signature controls. The block-mark pages (text, calibration
 * and image) share anchoring: picker clicks and offset edits go through StorePointNotify, points
 * picked on the preview go through StorePreviewPoint, and ShowPlacement shows the anchor again.
 */
#include "tessel/panes/marks/MarkPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/qt/DialogRunner.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/WidgetGroup.h"
#include "tessel/imposition/MarkRecord.h"
#include "tessel/imposition/SheetCalibrationMark.h"
#include "tessel/imposition/SheetCollationMark.h"
#include "tessel/imposition/SheetImageMark.h"
#include "tessel/imposition/SheetLineMark.h"
#include "tessel/imposition/SheetRegistrationMark.h"
#include "tessel/imposition/SheetTextMark.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/PathUtils.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/UiSink.h"
#include "tessel/panes/marks/BrowseImageMarkDlg.h"
#include "tessel/panes/marks/MarkSettingsDlg.h"
#include "tessel/panes/marks/PreviewCtrls.h"
#include "tessel/panes/marks/SheetPositionPicker.h"

namespace tessel {

namespace settings {
// The folder of the last image file chosen, used as the browser's starting folder when a mark has
// no file yet.
CRegStringSetting ImageMark_LastFolder("ImageMark_LastFolder", "");
}  // namespace settings

namespace {

// One label shared by the crop, folding and registration pages for their distance edit.
const char* const kDistanceLabel = "Distance from the trim rectangle:";
// The placements of text labels and images: points only.
constexpr int kPointPlacements = kPageBasedPoint | kSheetBasedPoint | kGutterBasedPoint;

// A labelled edit in its row of a page's grid: a length in the program's
// unit, or a plain number without `units`.
UnitEdit* AddEditRow(QWidget* page, QGridLayout* grid, int row, const char* label, double minimum,
                     double maximum, int decimals, const MeasureUnits* units) {
  // The label goes in column 0 and the edit in column 1 of the same row, which lets a page look
  // the label up by position later.
  auto* text = new QLabel(QString::fromUtf8(label), page);
  grid->addWidget(text, row, 0);
  auto* edit = new UnitEdit(page);
  // With null units the edit holds a plain number; otherwise it holds a length in the given units.
  edit->Setup(minimum, maximum, decimals, units, UnitText::kEnterCommits);
  grid->addWidget(edit, row, 1);
  return edit;
}

// Paints a registration symbol in its square.
class ShapeDelegate final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Row 0 is drawn as an open circle over a cross. Row 1 is drawn as a filled circle with the
  // cross continued inside it in the background colour. Sizes scale with the square: for a
  // 48-pixel square, arm = (48 / 8) * 3 = 18 and radius = 48 / 4 = 12, so the cross reaches 18
  // pixels each way from the centre and the circle is 24 pixels across.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QPalette& palette = option.palette;
    const QColor window = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    const QRect r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    // The background is filled first, so a square that has just lost the selection loses its
    // outline too.
    painter->fillRect(r, window);
    if (option.state & QStyle::State_Selected) {
      painter->setPen(text);
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(r.adjusted(1, 1, -2, -2));  // outline inset by one pixel
    }
    const int w = r.width();
    const int cx = r.left() + w / 2, cy = r.top() + r.height() / 2;
    const int arm = (w / 8) * 3, radius = w / 4;
    auto cross = [&](const QColor& colour, int reach) {
      // Two one-pixel lines, each 2 * reach + 1 long, crossing at (cx, cy).
      painter->fillRect(cx - reach, cy, 2 * reach + 1, 1, colour);
      painter->fillRect(cx, cy - reach, 1, 2 * reach + 1, colour);
    };
    cross(text, arm);
    const QRect circle(cx - radius, cy - radius, 2 * radius, 2 * radius);
    painter->setPen(text);
    if (index.row() == 1) {
      painter->setBrush(text);
      painter->drawEllipse(circle);
      // radius - 1 keeps the inner cross within the filled circle: 11 pixels each way for a
      // 48-pixel square.
      cross(window, radius - 1);  // the cross inside the filled circle, in the window colour
    } else {
      painter->setBrush(Qt::NoBrush);
      painter->drawEllipse(circle);
    }
    painter->restore();
  }
};

}  // namespace

CMarkPage::CMarkPage(CDlgMarkSettings& dialog) : dialog_(dialog) {}

LineMarkPage::LineMarkPage(CDlgMarkSettings& dialog, std::initializer_list<Field> fields)
    : CMarkPage(dialog), fields_(fields) {
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  for (const Field& field : fields_) {
    const int row = static_cast<int>(edits_.size());
    auto* edit =
        Keep(AddEditRow(this, grid_, row, field.label, 0, kMaxLength, 2, &MeasureUnits::Program()), field.id);
    edits_.push_back(edit);
    connect(edit, &UnitEdit::Notified, this, [this, edit, member = field.value] {
      auto* line = dynamic_cast<SheetLineMark*>(mark_);
      const double value = edit->GetValue();
      if (line && value != UnitText::kNoValue) line->*member = value;
    });
  }
  // Each edit's button stands beside it, in column 2: room for it there
  // whatever widens column 1 (the registration shapes stretch it).
  if (!edits_.empty()) grid_->setColumnMinimumWidth(2, edits_.front()->GetSpin()->sizeHint().width());
  grid_->setColumnStretch(2, 1);
}

void LineMarkPage::SetMark(SheetMark* mark) {
  mark_ = mark;
  if (auto* line = dynamic_cast<SheetLineMark*>(mark)) {
    for (std::size_t i = 0; i < fields_.size(); ++i) edits_[i]->SetValue(line->*fields_[i].value);
  }
  // Line marks stand on every page corner: no placement, no mirroring.
  dialog_.EnableColorControls(true);
  dialog_.ShowColorSettings();
  dialog_.ShowSide(true, mark ? mark->sides : 0);
  dialog_.ShowMirrorOnBack(false, false);
  dialog_.SetAllowedPlacements(0);
  dialog_.ShowPointPlacement(-1, 0, 0);
  dialog_.ShowOffsets(false, 0, 0);
  dialog_.ShowSignatureSelection(true, mark ? mark->signatureMode : 0, mark ? mark->signatureNumber : 0);
}

CCropMarkPage::CCropMarkPage(CDlgMarkSettings& dialog)
    : LineMarkPage(dialog, {{kLineLength, "Line length:", &SheetLineMark::lineLength},
                             {kLineWidth, "Line width:", &SheetLineMark::lineWidth},
                             {kDistance, kDistanceLabel, &SheetLineMark::distance}}) {}

CFoldingMarkPage::CFoldingMarkPage(CDlgMarkSettings& dialog)
    : LineMarkPage(dialog, {{kLineLength, "Line length:", &SheetLineMark::lineLength},
                             {kLineWidth, "Line width:", &SheetLineMark::lineWidth},
                             {kDistance, kDistanceLabel, &SheetLineMark::distance}}) {}

// A single row of two squares, one per shape. The items carry no text because the delegate paints
// them, and scroll bars are turned off since both squares always fit.
MarkShapeList::MarkShapeList(QWidget* parent) : QListWidget(parent) {
  setObjectName(QString::number(kId));
  setFlow(QListView::LeftToRight);
  setWrapping(false);
  setUniformItemSizes(true);
  setSpacing(0);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setItemDelegate(new ShapeDelegate(this));
  addItem(QString());
  addItem(QString());
  setFixedHeight(48);
  setFixedWidth(2 * 48 + 2 * frameWidth());  // the two squares, no wider
}

// The squares are as tall as the viewport, which is the fixed height of 48 less the frame.
int MarkShapeList::ItemSide() const { return viewport()->height(); }

// The size hints are reset after every resize, so both squares stay square at the viewport's
// height.
void MarkShapeList::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  const QSize side(ItemSide(), ItemSide());
  for (int i = 0; i < count(); ++i) item(i)->setSizeHint(side);
}

void MarkShapeList::SetShape(int shape) {
  // Signals are blocked so that showing a mark's shape does not write it back through
  // currentRowChanged. A shape outside 0 to count - 1, such as -1 for no registration mark, shows
  // no selection.
  const QSignalBlocker block(this);
  if (shape >= 0 && shape < count()) {
    setCurrentRow(shape);
  } else {
    setCurrentRow(-1);
    clearSelection();
  }
}

CRegistrationMarkPage::CRegistrationMarkPage(CDlgMarkSettings& dialog)
    : LineMarkPage(dialog, {{kMarkSize, "Mark size:", &SheetLineMark::lineLength},
                             {kDistance, kDistanceLabel, &SheetLineMark::distance}}) {
  grid_->addWidget(new QLabel(QStringLiteral("Mark shape:"), this), 2, 0);
  shapes_ = Keep(new MarkShapeList(this), MarkShapeList::kId);
  grid_->addWidget(shapes_, 2, 1);
  connect(shapes_, &QListWidget::currentRowChanged, this, [this](int row) {
    auto* registration = dynamic_cast<SheetRegistrationMark*>(mark_);
    // A row of -1, when the selection is cleared, leaves the mark's shape as it was.
    if (registration && row >= 0) registration->shape = row;
  });
}

void CRegistrationMarkPage::SetMark(SheetMark* mark) {
  // The base fills the lengths and the shared controls first; the shape is shown after.
  LineMarkPage::SetMark(mark);
  auto* registration = dynamic_cast<SheetRegistrationMark*>(mark);
  shapes_->SetShape(registration ? registration->shape : -1);
}

// Ids map to index = id - kFirstIcon, which must lie in 0 to 9. Index 5 and above is the
// horizontal gutter, and index % 5 - 1 gives the orientation: id 221 gives index 2, vertical, with
// one quarter turn.
QPixmap CollationIcon(int id) {
  const int index = id - CCollationMarkPage::kFirstIcon;
  if (index < 0 || index >= 10) return QPixmap();
  const bool horizontal = index >= 5;
  const int orientation = index % 5 - 1;  // -1 none, 0 .. 3 quarter turns
  QPixmap icon(32, 32);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The bar along its gutter.
  painter.fillRect(horizontal ? QRect(1, 3, 30, 6) : QRect(3, 1, 6, 30), Qt::black);
  if (orientation >= 0) {
    // An F in a 16 x 16 box beside the bar, turned about the box's centre
    // (counter-clockwise on the screen, whose y runs down).
    const QPoint box = horizontal ? QPoint(8, 13) : QPoint(13, 8);
    // The F is drawn in its box's own 0 to 16 coordinates. Moving to the box's centre, turning,
    // and moving back by 8 turns it about its own centre.
    QTransform turn;
    turn.translate(box.x() + 8, box.y() + 8);
    turn.rotate(-90.0 * orientation);
    turn.translate(-8, -8);
    painter.setTransform(turn);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 128));
    // The F's stem, top arm and shorter middle arm.
    for (const QRect& stroke : {QRect(2, 1, 3, 14), QRect(2, 1, 11, 3), QRect(2, 7, 8, 3)}) painter.drawRect(stroke);
  }
  return icon;
}

CCollationMarkPage::CCollationMarkPage(CDlgMarkSettings& dialog) : CMarkPage(dialog) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  const MeasureUnits* units = &MeasureUnits::Program();
  struct Length {
    int id;
    const char* label;
    double minimum, maximum;
    double SheetCollationMark::*value;
  };
  // The table gives each edit's control id, label, range and the member it writes, so one loop
  // builds and wires all four. Only the step distance may be negative.
  const Length lengths[] = {
      {kSegmentWidth, "Width of one segment:", 0.01, 9999.99, &SheetCollationMark::segmentWidth},
      {kSegmentLength, "Length of one segment:", 0.01, 9999.99, &SheetCollationMark::segmentLength},
      {kStepDistance, "Step distance:", -9999.99, 9999.99, &SheetCollationMark::stepDistance},
      {kEmptyArea, "Top and bottom empty area size:", 0, 9999.99, &SheetCollationMark::emptyArea},
  };
  int row = 0;
  for (const Length& length : lengths) {
    // The zigzag box is put in the row before the empty-area edit, between it and the step
    // distance.
    if (length.id == kEmptyArea) {
      zigzag_ = new QCheckBox(QStringLiteral("zigzag"), this);
      Keep(zigzag_, kZigzag);
      grid->addWidget(zigzag_, row++, 1, 1, 2);
    }
    UnitEdit* edit =
        Keep(AddEditRow(this, grid, row++, length.label, length.minimum, length.maximum, 2, units), length.id);
    // Paired with its member so that SetMark fills the edits in the same loop order.
    lengths_.emplace_back(edit, length.value);
    // A kNoValue from the edit (no usable number) leaves the mark's field unchanged.
    connect(edit, &UnitEdit::Notified, this, [this, edit, member = length.value] {
      auto* collation = dynamic_cast<SheetCollationMark*>(mark_);
      const double value = edit->GetValue();
      if (collation && value != UnitText::kNoValue) collation->*member = value;
    });
  }
  connect(zigzag_, &QCheckBox::clicked, this, [this](bool on) {
    if (auto* collation = dynamic_cast<SheetCollationMark*>(mark_)) collation->zigzag = on ? 1 : 0;
  });

  grid->addWidget(new QLabel(QStringLiteral("Text orientation:"), this), row, 0);
  orientation_ = new QComboBox(this);
  Keep(orientation_, kOrientation);
  orientation_->addItems({QStringLiteral("none"), QString::fromUtf8("0°"), QString::fromUtf8("90°"),
                          QString::fromUtf8("180°"), QString::fromUtf8("270°")});
  grid->addWidget(orientation_, row, 1);
  icon_ = new QLabel(this);
  Keep(icon_, kOrientationIcon);
  icon_->setFixedSize(32, 32);
  grid->addWidget(icon_, row++, 2);
  // Entry 0 is "none", so the stored orientation is index - 1, from -1 to 3.
  connect(orientation_, &QComboBox::activated, this, [this](int index) {
    auto* collation = dynamic_cast<SheetCollationMark*>(mark_);
    if (!collation || index < 0) return;
    collation->textOrientation = index - 1;
    orientation_->setCurrentIndex(index);
    RefreshOrientation();
  });

  auto* numbering = new QGroupBox(QStringLiteral("Numbering"), this);
  auto* numberingGrid = new QGridLayout(numbering);
  start_ = Keep(AddEditRow(numbering, numberingGrid, 0, "Start:", 1, 99999, 0, nullptr), kStart);
  step_ = Keep(AddEditRow(numbering, numberingGrid, 1, "Step by:", 1, 9999, 0, nullptr), kStep);
  for (int i = 0; i < 2; ++i) {
    // AddEditRow puts each label at column 0 of its row. The labels are kept so they can be
    // disabled along with their edits.
    numberingLabels_[i] = qobject_cast<QLabel*>(numberingGrid->itemAtPosition(i, 0)->widget());
    UnitEdit* edit = i == 0 ? start_ : step_;
    int SheetCollationMark::*member = i == 0 ? &SheetCollationMark::numberingStart : &SheetCollationMark::numberingStep;
    connect(edit, &UnitEdit::Notified, this, [this, edit, member] {
      auto* collation = dynamic_cast<SheetCollationMark*>(mark_);
      // While the orientation is "none" the edits are disabled, and a disabled edit writes
      // nothing, so the mark's numbering survives.
      if (!collation || !edit->isEnabled()) return;
      const double value = edit->GetValue();
      if (value != UnitText::kNoValue) collation->*member = static_cast<int>(value);
    });
  }
  numberingGrid->setColumnStretch(2, 1);
  grid->addWidget(numbering, row++, 0, 1, 3);
  // The empty column 3 takes the extra width, so columns 0 to 2 keep their natural sizes.
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(row, 1);
}

void CCollationMarkPage::SetMark(SheetMark* mark) {
  mark_ = mark;
  auto* collation = dynamic_cast<SheetCollationMark*>(mark);
  if (collation) {
    // The edits and the zigzag box are filled only for a collation mark; otherwise they keep what
    // they showed.
    for (const auto& [edit, member] : lengths_) edit->SetValue(collation->*member);
    zigzag_->setChecked(collation->zigzag != 0);
  }
  RefreshOrientation();
  // A collation bar goes on the front of every signature, as the folded
  // spine shows it: no sides, mirroring, signatures or offsets to choose.
  dialog_.EnableColorControls(true);
  dialog_.ShowColorSettings();
  dialog_.SetAllowedPlacements(kCollationPlace);
  // Without a collation mark, the picker shows a default-constructed anchor.
  const MarkAnchor anchor = collation ? collation->Anchor() : MarkAnchor();
  dialog_.ShowPointPlacement(kCollationPlace, anchor.column[kFront], anchor.row[kFront]);
  dialog_.ShowOffsets(false, 0, 0);
  dialog_.ShowSide(false, 0);
  dialog_.ShowMirrorOnBack(false, false);
  dialog_.ShowSignatureSelection(false, 0, 0);
}

void CCollationMarkPage::OnControlNotify(int id, int code) {
  auto* collation = dynamic_cast<SheetCollationMark*>(mark_);
  SheetPositionPicker* picker = dialog_.Picker();
  // Only the picker's click is acted on. Offsets are hidden on this page, so their notifications
  // are ignored.
  if (!collation || id != SheetPositionPicker::kControlId || code != SheetPositionPicker::kClickCode) return;
  if (picker->PlacementType() != kCollationPlace) return;
  // The new place can lie on a gutter of the other direction, so the icon is refreshed.
  collation->SetPlace(picker->GetFirstIndex(), picker->GetSecondIndex());
  RefreshOrientation();
}

void CCollationMarkPage::RefreshOrientation() {
  auto* collation = dynamic_cast<SheetCollationMark*>(mark_);
  // An orientation no entry stands for (from a file) shows none.
  int index = collation ? collation->textOrientation + 1 : -1;
  // An orientation beyond the five entries, for example 7 giving index 8, selects nothing and
  // shows no icon, while numbering stays enabled.
  if (index < 0 || index >= orientation_->count()) index = -1;
  orientation_->setCurrentIndex(index);
  // On a horizontal gutter the place lies at a page's centre column.
  const bool horizontal = collation && collation->Anchor().column[kFront] % 4 == 1;
  // For example, 270° is index 4; on a horizontal gutter that gives 224 + 4 = 228.
  iconId_ = index >= 0 ? (horizontal ? kFirstHorizontalIcon : kFirstIcon) + index : 0;
  icon_->setPixmap(iconId_ ? CollationIcon(iconId_) : QPixmap());
  // "none": no numbers, so no start and step; the stored values are kept.
  const bool numbered = index != 0;
  SetEnabled({numberingLabels_[0], numberingLabels_[1], start_, step_}, numbered);
  if (numbered && collation) {
    start_->SetValue(collation->numberingStart);
    step_->SetValue(collation->numberingStep);
  } else {
    // Clearing does not touch the mark, because the disabled edits write nothing.
    start_->clear();
    step_->clear();
  }
}

// The four quarter turns in combo order, so an entry's index is the rotation value from 0 to 3.
QStringList RotationTexts() {
  return {QString::fromUtf8("0°"), QString::fromUtf8("90°"), QString::fromUtf8("180°"), QString::fromUtf8("270°")};
}

// Null when the page has no mark or holds a mark that is not a block mark.
SheetBlockMark* BlockMarkPage::Block() const { return dynamic_cast<SheetBlockMark*>(mark_); }

// The point is stored in both entries of each alignment, so front and back share the point picked
// on the preview.
void BlockMarkPage::StorePreviewPoint(int x, int y) {
  if (SheetBlockMark* block = Block()) {
    block->hAlign = {x, x};
    block->vAlign = {y, y};
  }
}

// Returns true when the notification is one this handles (an offset edit or a picker click), even
// if nothing was stored. Returns false for any other notification, and also when there is no block
// mark.
bool BlockMarkPage::StorePointNotify(int id, int code) {
  SheetBlockMark* block = Block();
  if (!block) return false;
  if (id == CDlgMarkSettings::kXOffset || id == CDlgMarkSettings::kYOffset) {
    auto* edit = dynamic_cast<UnitEdit*>(dialog_.Control(id));
    const double value = edit ? edit->GetValue() : UnitText::kNoValue;
    // Index 0 sets the x offset and 1 the y offset. kNoValue leaves the anchor unchanged.
    if (value != UnitText::kNoValue) block->anchor.SetEditedOffset(id == CDlgMarkSettings::kXOffset ? 0 : 1, value);
    return true;
  }
  if (id == SheetPositionPicker::kControlId && code == SheetPositionPicker::kClickCode) {
    const SheetPositionPicker& picker = *dialog_.Picker();
    // Only point placements are stored here; a picked line is left to the page, as the calibration
    // page handles it.
    if (picker.PlacementType() & kPointPlacements) {
      block->anchor.SetPoint(picker.PlacementType(), picker.GetFirstIndex(), picker.GetSecondIndex());
      // The dialog is refreshed from the stored anchor, including its offsets.
      ShowPlacement();
    }
    return true;
  }
  return false;
}

// The label spans three columns on the given row, and the preview sits on the row below. A point
// picked on the preview is stored in the mark through StorePreviewPoint.
void BlockMarkPage::AddPreview(QGridLayout* grid, int row, int id, const char* label, int minimumHeight) {
  grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0, 1, 3);
  preview_ = new MarkPreviewCtrl(this, dialog_.Screen());
  Keep(preview_, id);
  preview_->setMinimumSize(160, minimumHeight);
  grid->addWidget(preview_, row + 1, 0, 1, 3);
  connect(preview_, &MarkPreviewCtrl::pointChosen, this, [this](int x, int y) { StorePreviewPoint(x, y); });
}

// A rotation outside the combo's entries, such as -1 for no mark, shows no selection.
void ShowRotation(QComboBox* combo, int rotation) {
  combo->setCurrentIndex(rotation >= 0 && rotation < combo->count() ? rotation : -1);
}

// mask is the set of placement types the dialog may offer. The mirror box is checked only when
// mirrorOnBack is exactly 1.
void BlockMarkPage::ShowSharedControls(bool colours, int mask) {
  SheetBlockMark* block = Block();
  // Images print in their own colours: no choice, nothing checked.
  dialog_.EnableColorControls(colours);
  if (colours) dialog_.ShowColorSettings();
  dialog_.SetAllowedPlacements(mask);
  ShowPlacement();
  dialog_.ShowSide(true, block ? block->sides : 0);
  dialog_.ShowMirrorOnBack(true, block && block->mirrorOnBack == 1);
  dialog_.ShowSignatureSelection(true, block ? block->signatureMode : 0, block ? block->signatureNumber : 0);
}

// A line anchor shows its line type, position and direction; a point anchor shows its front column
// and row. The preview offers point picking only for point anchors. Offsets are always shown, with
// the values that EditedOffsets gives.
void BlockMarkPage::ShowPlacement() {
  SheetBlockMark* block = Block();
  const MarkAnchor anchor = block ? block->anchor : MarkAnchor();
  const bool line = IsLinePlacement(anchor.type);
  if (preview_) preview_->SetPointsOffered(!line);
  if (line) {
    dialog_.ShowLinePlacement(anchor.type, anchor.linePosition, anchor.vertical);
  } else {
    dialog_.ShowPointPlacement(anchor.type, anchor.column[kFront], anchor.row[kFront]);
  }
  const std::array<double, 2> offsets = anchor.EditedOffsets();
  dialog_.ShowOffsets(true, offsets[0], offsets[1]);
}

// The entries of the Add... menu: each gives a command id, the menu text with its & accelerator,
// and the text that is inserted.
const CTextMarkPage::Variable CTextMarkPage::kVariables[5] = {
    {32843, "Sheet &identifier", "$sheet"},  {32811, "Job &name", "$job"},
    {32812, "Sheet &color", "$color"},       {32813, "Creation &date", "$date"},
    {32814, "Creation &time", "$time"},
};

CTextMarkPage::CTextMarkPage(CDlgMarkSettings& dialog) : BlockMarkPage(dialog) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Text:"), this), 0, 0, 1, 2);
  text_ = new QPlainTextEdit(this);
  Keep(text_, kText);
  text_->setTabChangesFocus(true);
  // The edit is three lines high plus a margin.
  text_->setMaximumHeight(text_->fontMetrics().lineSpacing() * 3 + 12);
  grid->addWidget(text_, 1, 0, 1, 2);
  add_ = new QPushButton(QStringLiteral("Add..."), this);
  Keep(add_, kAdd);
  grid->addWidget(add_, 1, 2, Qt::AlignTop);
  addMenu_ = new QMenu(add_);
  for (const Variable& variable : kVariables) {
    QAction* action = addMenu_->addAction(QString::fromUtf8(variable.menuText));
    // The command id is also kept on the action as its data.
    action->setData(variable.command);
    connect(action, &QAction::triggered, this, [this, command = variable.command] { InsertVariable(command); });
  }
  connect(add_, &QPushButton::clicked, this, [this] {
    // The menu opens at the button's top-right corner.
    addMenu_->popup(add_->mapToGlobal(add_->rect().topRight()));
  });
  // Every change is stored at once through StoreText.
  connect(text_, &QPlainTextEdit::textChanged, this, [this] { StoreText(); });

  // The font size is a plain whole number from 1 to 99.
  fontSize_ = Keep(AddEditRow(this, grid, 2, "Font size:", 1, 99, 0, nullptr), kFontSize);
  connect(fontSize_, &UnitEdit::Notified, this, [this] {
    auto* text = dynamic_cast<SheetTextMark*>(mark_);
    const double value = fontSize_->GetValue();
    if (!text || value == UnitText::kNoValue) return;
    text->fontSize = value;
    // The preview is reloaded so it shows the new size.
    LoadPreview();
  });
  grid->addWidget(new QLabel(QStringLiteral("Rotation:"), this), 3, 0);
  rotation_ = new QComboBox(this);
  Keep(rotation_, kRotation);
  rotation_->addItems(RotationTexts());
  grid->addWidget(rotation_, 3, 1);
  connect(rotation_, &QComboBox::activated, this, [this](int index) {
    auto* text = dynamic_cast<SheetTextMark*>(mark_);
    if (!text || index < 0) return;
    text->rotation = index;
    LoadPreview();
  });

  AddPreview(grid, 4, kPreview, "Positioning point on the text:", 110);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(5, 1);
}

void CTextMarkPage::SetMark(SheetMark* mark) {
  mark_ = nullptr;  // what the controls show now is not an edit
  auto* text = dynamic_cast<SheetTextMark*>(mark);
  // setPlainText emits textChanged; with mark_ null, StoreText returns without writing anything.
  text_->setPlainText(text ? QString::fromStdString(text->Text()) : QString());
  // The caret after the text, as an editor opens a text to add to it: a
  // variable added before the operator places the caret goes at the end.
  text_->moveCursor(QTextCursor::End);
  if (text) {
    fontSize_->SetValue(text->fontSize);
  } else {
    fontSize_->clear();
  }
  ShowRotation(rotation_, text ? text->rotation : -1);
  // mark_ is set only now, so edits made after this point reach the mark.
  mark_ = mark;
  LoadPreview();
  // true: text marks take colours, and only point placements are offered.
  ShowSharedControls(true, kPointPlacements);
}

void CTextMarkPage::LoadPreview() {
  auto* text = dynamic_cast<SheetTextMark*>(mark_);
  // Without a text mark, or with a turn outside 0 to 3, the preview is emptied.
  if (!text || text->rotation < 0 || text->rotation > 3) {
    preview_->Unload();
    return;
  }
  // The label itself, as typed, so that what the operator sees is what the
  // sheet will carry (a fixed sample showed neither the text nor its size).
  preview_->ShowLabel(text->Text(), text->fontSize, text->rotation, text->hAlign[kFront], text->vAlign[kFront]);
}

void CTextMarkPage::OnControlNotify(int id, int code) { StorePointNotify(id, code); }

void CTextMarkPage::StoreText() {
  auto* mark = dynamic_cast<SheetTextMark*>(mark_);
  if (!mark) return;
  QString typed = text_->toPlainText();
  // kMaxText counts UTF-16 units. If the cut leaves the high half of a surrogate pair as the last
  // unit, that half is dropped as well, leaving kMaxText - 1 units.
  if (typed.size() > kMaxText) {
    // A paste beyond the edit's limit: what fits is kept, the caret after it.
    typed.truncate(kMaxText);
    if (typed.back().isHighSurrogate()) typed.chop(1);
    // Signals are blocked so that setPlainText does not call StoreText again.
    const QSignalBlocker block(text_);
    text_->setPlainText(typed);
    text_->moveCursor(QTextCursor::End);
  }
  const std::string utf8 = typed.toStdString();
  // The limit applies to the escaped form the record stores, so a text within kMaxText characters
  // can still be refused.
  if (EscapedRecordText(utf8).size() > SheetMark::kMaxEscapedText) {
    // More than a mark record carries: the mark keeps its text.
    dialog_.Sink().Beep();
    const QSignalBlocker block(text_);
    // The edit returns to the stored text, which drops the whole change and not only the part
    // beyond the limit.
    text_->setPlainText(QString::fromStdString(mark->Text()));
    text_->moveCursor(QTextCursor::End);
    return;
  }
  mark->SetText(utf8);
  LoadPreview();
}

// An unknown command id does nothing. The variable replaces the selection, or goes in at the
// caret. For example, inserting $date into "Date$job" with the caret after "Date" gives "Date
// $date $job": a blank before, because "e" is not a space, and a blank after, because of the "$".
void CTextMarkPage::InsertVariable(int command) {
  for (const Variable& variable : kVariables) {
    if (variable.command != command) continue;
    // A variable prints as a word of its own: a blank parts it from a word
    // or variable it would otherwise run into ("$date" then "$job" prints
    // the date and the job name apart), not from punctuation around it.
    QTextCursor cursor = text_->textCursor();
    const QString all = text_->toPlainText();
    const int start = cursor.selectionStart(), end = cursor.selectionEnd();
    QString inserted = QString::fromUtf8(variable.inserted);
    // No blank is added at the start, after a space, or after an opening bracket.
    if (start > 0 && !all.at(start - 1).isSpace() && !QStringLiteral("([{").contains(all.at(start - 1)))
      inserted.prepend(QLatin1Char(' '));
    // A blank is added after only before a letter, a digit or "$"; punctuation such as a comma
    // follows directly.
    if (end < all.size() && (all.at(end).isLetterOrNumber() || all.at(end) == QLatin1Char('$')))
      inserted.append(QLatin1Char(' '));
    cursor.insertText(inserted);
    // The moved cursor is set back so the caret stands after the insertion, and focus returns to
    // the edit from the menu.
    text_->setTextCursor(cursor);
    text_->setFocus();
    return;
  }
}

CCalibrationMarkPage::CCalibrationMarkPage(CDlgMarkSettings& dialog) : BlockMarkPage(dialog) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  const MeasureUnits* units = &MeasureUnits::Program();
  // The cell size is at least 0.1 in the program's unit; the gap may be 0.
  cellSize_ = Keep(AddEditRow(this, grid, 0, "Cell size:", 0.1, 99999.99, 2, units), kCellSize);
  cellGap_ = Keep(AddEditRow(this, grid, 1, "Cell gap:", 0, 99999.99, 2, units), kCellGap);
  for (UnitEdit* edit : {cellSize_, cellGap_}) {
    // The member is chosen by which edit this is, so one lambda form serves both edits.
    double SheetCalibrationMark::*member = edit == cellSize_ ? &SheetCalibrationMark::cellSize
                                                             : &SheetCalibrationMark::cellGap;
    connect(edit, &UnitEdit::Notified, this, [this, edit, member] {
      auto* bar = dynamic_cast<SheetCalibrationMark*>(mark_);
      const double value = edit->GetValue();
      if (bar && value != UnitText::kNoValue) bar->*member = value;
    });
  }

  grid->addWidget(new QLabel(QStringLiteral("Cell values:"), this), 2, 0, 1, 2);
  values_ = new QPlainTextEdit(this);
  Keep(values_, kValues);
  values_->setTabChangesFocus(true);
  values_->setMaximumHeight(values_->fontMetrics().lineSpacing() * 2 + 12);
  // The filter watches for loss of focus, which is when the values are committed.
  values_->installEventFilter(this);
  grid->addWidget(values_, 3, 0, 1, 3);
  connect(values_, &QPlainTextEdit::textChanged, this, [this] {
    // A paste beyond the edit's limit: what fits is kept, the caret after it.
    if (values_->document()->characterCount() - 1 <= kMaxValues) return;
    QString text = values_->toPlainText();
    text.truncate(kMaxValues);
    // A cut that would leave the high half of a surrogate pair last drops that half too.
    if (text.back().isHighSurrogate()) text.chop(1);
    // Signals are blocked so that the shortened text does not trigger this handler again.
    const QSignalBlocker block(values_);
    values_->setPlainText(text);
    values_->moveCursor(QTextCursor::End);
  });
  // Holds the message from ShowValuesProblem and is hidden when there is none.
  problem_ = new QLabel(this);
  problem_->setWordWrap(true);
  grid->addWidget(problem_, 4, 0, 1, 3);

  showValues_ = new QCheckBox(QStringLiteral("show values on the mark"), this);
  Keep(showValues_, kShowValues);
  grid->addWidget(showValues_, 5, 0, 1, 3);
  connect(showValues_, &QCheckBox::clicked, this, [this](bool on) {
    if (auto* bar = dynamic_cast<SheetCalibrationMark*>(mark_)) bar->showValues = on ? 1 : 0;
  });
  auto* grouping = new QGroupBox(QStringLiteral("Group the cells by:"), this);
  auto* groupingRow = new QHBoxLayout(grouping);
  bySeparations_ = new QRadioButton(QStringLiteral("separation colors"), grouping);
  Keep(bySeparations_, kBySeparations);
  byValues_ = new QRadioButton(QStringLiteral("values"), grouping);
  Keep(byValues_, kByValues);
  groupingRow->addWidget(bySeparations_);
  groupingRow->addWidget(byValues_);
  groupingRow->addStretch(1);
  grid->addWidget(grouping, 6, 0, 1, 3);
  for (QRadioButton* radio : {bySeparations_, byValues_}) {
    connect(radio, &QRadioButton::clicked, this, [this, radio] {
      // Either button writes groupBySeparations, which is true only when the separation-colours
      // button is the one clicked.
      if (auto* bar = dynamic_cast<SheetCalibrationMark*>(mark_)) bar->groupBySeparations = radio == bySeparations_;
    });
  }

  grid->addWidget(new QLabel(QStringLiteral("Rotation:"), this), 7, 0);
  rotation_ = new QComboBox(this);
  Keep(rotation_, kRotation);
  rotation_->addItems(RotationTexts());
  grid->addWidget(rotation_, 7, 1);
  connect(rotation_, &QComboBox::activated, this, [this](int index) {
    auto* bar = dynamic_cast<SheetCalibrationMark*>(mark_);
    if (!bar || index < 0) return;
    // activated has already moved the combo, so ShowMarkRotation puts it back to the rotation the
    // mark keeps.
    if (!bar->anchor.RotationFits(index)) {
      // Across its line: refused, the bar keeps its turn.
      dialog_.Sink().Beep();
      ShowMarkRotation();
      return;
    }
    bar->rotation = index;
    LoadPreview();
  });

  AddPreview(grid, 8, kPreview, "Positioning point on the mark:", 90);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(9, 1);
}

void CCalibrationMarkPage::SetMark(SheetMark* mark) {
  mark_ = nullptr;  // what the controls show now is not an edit
  auto* bar = dynamic_cast<SheetCalibrationMark*>(mark);
  if (bar) {
    cellSize_->SetValue(bar->cellSize);
    cellGap_->SetValue(bar->cellGap);
  } else {
    cellSize_->clear();
    cellGap_->clear();
  }
  values_->setPlainText(bar ? QString::fromStdString(bar->Values()) : QString());
  showValues_->setChecked(bar && bar->showValues != 0);
  (bar && bar->groupBySeparations ? bySeparations_ : byValues_)->setChecked(true);
  mark_ = mark;
  ShowMarkRotation();
  ShowValuesProblem();
  preview_->Unload();  // loaded again with this mark's point
  LoadPreview();
  // Unlike the other block marks, calibration bars also accept gutter and sheet line placements.
  ShowSharedControls(true, kPointPlacements | kGutterBasedLine | kSheetBasedLine);
}

void CCalibrationMarkPage::ShowMarkRotation() {
  auto* bar = dynamic_cast<SheetCalibrationMark*>(mark_);
  ShowRotation(rotation_, bar ? bar->rotation : -1);
}

void CCalibrationMarkPage::LoadPreview() {
  auto* bar = dynamic_cast<SheetCalibrationMark*>(mark_);
  if (!bar || bar->rotation < 0 || bar->rotation > 3) {
    preview_->Unload();
    return;
  }
  // Once the sample is loaded, a new turn only refits it, with size type 0, and does not load it
  // again.
  if (preview_->Loaded()) {
    preview_->Fit(0, bar->rotation);
    return;
  }
  // The sample file is taken from the program's folder, with page 0 and size type 0, and the
  // mark's front alignment as the anchored point.
  const std::string sample = (GetProgramFolder() / kSample).string();
  preview_->Load(sample, 0, 0, bar->rotation, 0, bar->hAlign[kFront], bar->vAlign[kFront]);
}

// A picker click on a line placement anchors the bar to that line and turns it to lie along it.
// Any other notification, such as a point placement or an offset edit, goes to StorePointNotify.
// For example, a bar at 0° placed on a vertical line gets 90° or 270° from FittedRotation.
void CCalibrationMarkPage::OnControlNotify(int id, int code) {
  auto* bar = dynamic_cast<SheetCalibrationMark*>(mark_);
  const SheetPositionPicker& picker = *dialog_.Picker();
  if (bar && id == SheetPositionPicker::kControlId && code == SheetPositionPicker::kClickCode &&
      IsLinePlacement(picker.PlacementType())) {
    bar->anchor.SetLine(picker.PlacementType(), picker.GetLineOrientation(), picker.GetLineIndex());
    ShowPlacement();
    // The bar turns to lie along its line.
    const int rotation = bar->anchor.FittedRotation(bar->rotation);
    // The combo and the preview are updated only when the turn actually changes.
    if (rotation != bar->rotation) {
      bar->rotation = rotation;
      ShowMarkRotation();
      LoadPreview();
    }
    return;
  }
  StorePointNotify(id, code);
}

void CCalibrationMarkPage::Commit() {
  // Only for the dialog's mark: a mark just deleted is gone.
  auto* bar = dialog_.CurrentMark() == mark_ ? dynamic_cast<SheetCalibrationMark*>(mark_) : nullptr;
  if (!bar) return;
  // Text equal to the stored values changes nothing, and the problem message stays as it is.
  const std::string text = values_->toPlainText().toStdString();
  if (text == bar->Values()) return;
  // The limit applies to the escaped form the record stores, not to the typed length.
  if (EscapedRecordText(text).size() > SheetMark::kMaxEscapedText) {
    // More than a mark record carries: the mark keeps its values.
    dialog_.Sink().Beep();
    const QSignalBlocker block(values_);
    // Signals are blocked while the edit returns to the mark's stored values.
    values_->setPlainText(QString::fromStdString(bar->Values()));
    return;
  }
  bar->SetValues(text);
  ShowValuesProblem();
}

QString CCalibrationMarkPage::ValuesProblem() const { return problem_->text(); }

void CCalibrationMarkPage::ShowValuesProblem() {
  auto* bar = dynamic_cast<SheetCalibrationMark*>(mark_);
  std::vector<int> cells;
  // ParseValues returns 0 when every item parses, and otherwise the number n of the first bad
  // item, which the message shows as "Value n". With no mark, nothing is shown.
  const int bad = bar ? bar->ParseValues(cells) : 0;
  problem_->setText(
      bad ? QString::asprintf("Value %d is not a whole number of up to nine digits: the bar ends before it.", bad)
          : QString());
  problem_->setVisible(bad != 0);
}

bool CCalibrationMarkPage::eventFilter(QObject* watched, QEvent* event) {
  // Besides the dialog's own calls to Commit, the values reach the mark only when the edit loses
  // focus, not while typing. The base filter's result is returned, so normal focus handling goes
  // on.
  if (watched == values_ && event->type() == QEvent::FocusOut) Commit();
  return BlockMarkPage::eventFilter(watched, event);
}

// The File button opens the browser. The path box is read-only, so a path comes only from the
// browser.
CImageMarkPage::CImageMarkPage(CDlgMarkSettings& dialog) : BlockMarkPage(dialog) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  file_ = new QPushButton(QStringLiteral("File:"), this);
  Keep(file_, kFile);
  grid->addWidget(file_, 0, 0);
  path_ = new QLineEdit(this);
  Keep(path_, kPath);
  path_->setReadOnly(true);
  grid->addWidget(path_, 0, 1, 1, 2);
  connect(file_, &QPushButton::clicked, this, [this] { ChooseFile(); });

  grid->addWidget(new QLabel(QStringLiteral("Size type:"), this), 1, 0);
  sizeType_ = new QComboBox(this);
  Keep(sizeType_, kSizeType);
  sizeType_->addItems({QStringLiteral("Full"), QStringLiteral("BBox")});
  grid->addWidget(sizeType_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Rotation:"), this), 2, 0);
  rotation_ = new QComboBox(this);
  Keep(rotation_, kRotation);
  rotation_->addItems(RotationTexts());
  grid->addWidget(rotation_, 2, 1);
  // The sample text only sizes the label until RefreshSize sets the real size.
  size_ = new QLabel(QStringLiteral("999.99 x 999.99 mm"), this);
  Keep(size_, kSize);
  grid->addWidget(size_, 1, 2);
  connect(sizeType_, &QComboBox::activated, this, [this](int index) {
    auto* image = dynamic_cast<SheetImageMark*>(mark_);
    if (!image || index < 0) return;
    // The size type decides which box sets the block size, so the size and the preview fit are
    // refreshed.
    image->SetSizeType(index);
    RefreshSize();
  });
  connect(rotation_, &QComboBox::activated, this, [this](int index) {
    auto* image = dynamic_cast<SheetImageMark*>(mark_);
    if (!image || index < 0) return;
    image->rotation = index;
    RefreshSize();
  });

  AddPreview(grid, 3, kPreview, "Preview & positioning point:", 130);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(4, 1);
}

void CImageMarkPage::SetMark(SheetMark* mark) {
  mark_ = mark;
  auto* image = dynamic_cast<SheetImageMark*>(mark);
  if (image) image->TakeSizesFromPage();  // a mark read from a file has none
  const int sizeType = image ? image->SizeType() : -1;
  // Only size types 0 and 1 have entries; any other shows no selection.
  sizeType_->setCurrentIndex(sizeType >= 0 && sizeType < 2 ? sizeType : -1);
  ShowRotation(rotation_, image ? image->rotation : -1);
  // false: images print in their own colours, so the colour controls are disabled; only points may
  // be placed.
  ShowSharedControls(false, kPointPlacements);
  path_->setText(image ? QString::fromStdString(image->Path()) : QString());
  LoadPreview();
  if (image && image->Path().empty() && !choicePosted_) {
    // A new image mark: its file is the first thing to choose (once, however
    // often the mark is shown before the choice opens).
    choicePosted_ = true;
    // Runs once the event loop resumes. The lambda checks that the mark is still this one, still
    // has no file, and that the page is visible, so a mark switched away from opens no browser.
    QTimer::singleShot(0, this, [this, image] {
      choicePosted_ = false;
      if (mark_ == image && image->Path().empty() && isVisible()) ChooseFile();
    });
  }
  RefreshSize();
}

void CImageMarkPage::LoadPreview() {
  auto* image = dynamic_cast<SheetImageMark*>(mark_);
  // A preview needs a file and a turn from 0 to 3; otherwise it is emptied.
  if (!image || image->Path().empty() || image->rotation < 0 || image->rotation > 3) {
    preview_->Unload();
    return;
  }
  preview_->Load(image->Path(), image->BrowseAllView(), image->PageIndex(), image->rotation, image->SizeType(),
                 image->hAlign[kFront], image->vAlign[kFront]);
}

QString CImageMarkPage::SizeText() const { return size_->text(); }

void CImageMarkPage::RefreshSize() {
  auto* image = dynamic_cast<SheetImageMark*>(mark_);
  if (!image) return;
  double width = 0, height = 0;
  // The size comes in unit 0 and is converted to the program's current unit, printed with two
  // decimals and the unit's name.
  image->GetBlockSize(width, height);
  const MeasureUnits& units = MeasureUnits::Program();
  const int unit = units.Current();
  size_->setText(QString::asprintf("%.2f x %.2f %s", units.Convert(width, 0, unit), units.Convert(height, 0, unit),
                                   units.GetName(unit, true).c_str()));
  // The preview is fitted only for a valid turn and size type; the size text is updated in any
  // case.
  if (image->rotation >= 0 && image->rotation <= 3 && (image->SizeType() == 0 || image->SizeType() == 1))
    preview_->Fit(image->SizeType(), image->rotation);
}

void CImageMarkPage::OnControlNotify(int id, int code) { StorePointNotify(id, code); }

void CImageMarkPage::ChooseFile() {
  auto* image = dynamic_cast<SheetImageMark*>(mark_);
  if (!image) return;
  CDlgBrowseImageMark browser(image->BrowseAllView(), dialog_.Sink(), this, dialog_.Screen());
  std::filesystem::path folder;
  // The browser starts in the current file's folder, or else in the last folder used if it still
  // exists.
  if (!image->Path().empty()) {
    folder = std::filesystem::path(image->Path()).parent_path();
  } else if (const std::string& last = settings::ImageMark_LastFolder.Get();
             !last.empty() && std::filesystem::is_directory(last)) {
    folder = last;
  }
  if (!folder.empty()) browser.setDirectory(QString::fromStdString(folder.string()));
  // Cancel, or an accepted browser without a valid choice, leaves the mark as it was.
  if (platform::CurrentDialogRunner().DoModal(browser) != QDialog::Accepted || !browser.Valid()) return;
  // The path as chosen: on this system another letter case names another file.
  const std::string& path = browser.PathName();
  // The folder is remembered before SetImage runs, so it is kept even when the path is refused.
  settings::ImageMark_LastFolder.Set(std::filesystem::path(path).parent_path().string());
  // The size type shown in the combo is used; if none is shown, the mark's own is kept.
  const int sizeType = sizeType_->currentIndex() >= 0 ? sizeType_->currentIndex() : image->SizeType();
  try {
    // The browser's page number starts at 1, and the mark stores page - 1.
    image->SetImage(path, browser.Separated(), browser.PageNumber() - 1, sizeType, browser.FullWidth(),
                    browser.FullHeight(), browser.BoxWidth(), browser.BoxHeight());
  } catch (const std::exception&) {
    // A path longer than a mark record carries: the mark keeps its image.
    dialog_.Sink().Beep();
    return;
  }
  // The path, preview and size change only after SetImage has succeeded.
  path_->setText(QString::fromStdString(path));
  LoadPreview();
  RefreshSize();
}

}  // namespace tessel
