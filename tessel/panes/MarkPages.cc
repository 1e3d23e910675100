/*
 * Builds the settings pages of the mark dialog for marks drawn as lines. CLineMarkPage lays out
 * one labelled UnitEdit per Field and writes each edited value straight into the SheetLineMark
 * member that the field's member pointer names. SetMark loads those members into the edits and
 * sets which of the owning CDlgMarkSettings' shared controls are shown. The crop and folding pages
 * differ only in their field lists. The registration page maps its mark size onto lineLength and
 * adds a MarkShapeList of two shapes drawn by ShapeDelegate, whose selected row is stored as the
 * mark's shape. Edits reach a mark only after SetMark has given the page one of the matching type.
 */
#include "tessel/panes/MarkPages.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>

#include "tessel/app/UnitEdit.h"
#include "tessel/imposition/SheetLineMark.h"
#include "tessel/imposition/SheetRegistrationMark.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/panes/MarkSettingsDlg.h"

namespace tessel {

namespace {

const char* const kDistanceLabel = "Distance from the trim rectangle:";

// Paints a registration symbol in its square.
class ShapeDelegate final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Row 1 draws a filled circle with a cross cut out in the window colour; any other row draws an
  // open circle. Both rows also get a cross in the text colour. For a 46-pixel square, the arm is
  // (46 / 8) * 3 = 15 and the radius is 46 / 4 = 11.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QPalette& palette = option.palette;
    const QColor window = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    const QRect r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    // Fills the whole cell first, because nothing else clears the area under the drawing.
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
      // Each cross is drawn as two one-pixel bars, 2 * reach + 1 long, centred on (cx, cy).
      painter->fillRect(cx - reach, cy, 2 * reach + 1, 1, colour);
      painter->fillRect(cx, cy - reach, 1, 2 * reach + 1, colour);
    };
    cross(text, arm);
    const QRect circle(cx - radius, cy - radius, 2 * radius, 2 * radius);
    painter->setPen(text);
    if (index.row() == 1) {
      painter->setBrush(text);
      painter->drawEllipse(circle);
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

CLineMarkPage::CLineMarkPage(CDlgMarkSettings& dialog, std::initializer_list<Field> fields)
    : CMarkPage(dialog), fields_(fields) {
  // The layout takes this page as parent and owner; labels and edits are created with the page as
  // parent too.
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  for (const Field& field : fields_) {
    // The row is the number of edits created so far, so fields fill rows 0, 1, ... in list order.
    const int row = static_cast<int>(edits_.size());
    grid_->addWidget(new QLabel(QString::fromUtf8(field.label), this), row, 0);
    auto* edit = new UnitEdit(this);
    // The field's id is the object name, so an edit can be found by its field id.
    edit->setObjectName(QString::number(field.id));
    edit->Setup(0, kMaxLength, 2, &MeasureUnits::Program(), UnitText::kEnterCommits);
    grid_->addWidget(edit, row, 1);
    edits_.push_back(edit);
    // The lambda captures a member pointer per field, so one handler serves every field. It writes
    // only when the current mark is a SheetLineMark and the edit holds a value; kNoValue leaves
    // the mark unchanged.
    connect(edit, &UnitEdit::Notified, this, [this, edit, member = field.value] {
      auto* line = dynamic_cast<SheetLineMark*>(mark_);
      const double value = edit->GetValue();
      if (line && value != UnitText::kNoValue) line->*member = value;
    });
  }
  // An empty third column takes the spare width, so labels and edits keep their natural size on
  // the left.
  grid_->setColumnStretch(2, 1);
}

void CLineMarkPage::SetMark(SheetMark* mark) {
  mark_ = mark;
  if (auto* line = dynamic_cast<SheetLineMark*>(mark)) {
    // Edits are refilled only for a line mark; for any other mark they keep their previous values.
    for (std::size_t i = 0; i < fields_.size(); ++i) edits_[i]->SetValue(line->*fields_[i].value);
  }
  // Line marks stand on every page corner: no placement, no mirroring.
  dialog_.EnableColorControls(true);
  dialog_.ShowColorSettings();
  // A null mark shows sides, signature mode and signature number as 0.
  dialog_.ShowSide(true, mark ? mark->sides : 0);
  dialog_.ShowMirrorOnBack(false, false);
  dialog_.SetAllowedPlacements(0);
  dialog_.ShowPointPlacement(-1, 0, 0);
  dialog_.ShowOffsets(false, 0, 0);
  dialog_.ShowSignatureSelection(true, mark ? mark->signatureMode : 0, mark ? mark->signatureNumber : 0);
}

CCropMarkPage::CCropMarkPage(CDlgMarkSettings& dialog)
    : CLineMarkPage(dialog, {{kLineLength, "Line length:", &SheetLineMark::lineLength},
                             {kLineWidth, "Line width:", &SheetLineMark::lineWidth},
                             {kDistance, kDistanceLabel, &SheetLineMark::distance}}) {}

CFoldingMarkPage::CFoldingMarkPage(CDlgMarkSettings& dialog)
    : CLineMarkPage(dialog, {{kLineLength, "Line length:", &SheetLineMark::lineLength},
                             {kLineWidth, "Line width:", &SheetLineMark::lineWidth},
                             {kDistance, kDistanceLabel, &SheetLineMark::distance}}) {}

MarkShapeList::MarkShapeList(QWidget* parent) : QListWidget(parent) {
  setObjectName(QString::number(kId));
  setFlow(QListView::LeftToRight);
  setWrapping(false);
  setUniformItemSizes(true);
  setSpacing(0);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setItemDelegate(new ShapeDelegate(this));
  // Exactly two items, one per shape; the delegate decides which shape to draw from the row.
  addItem(QString());
  addItem(QString());
  setFixedHeight(48);
  // Wide enough for two 48-pixel squares side by side, plus the frame on both sides.
  setMinimumWidth(2 * 48 + 2 * frameWidth());
}

// Items are squares as tall as the viewport, so their side follows the list's fixed height minus
// its frame.
int MarkShapeList::ItemSide() const { return viewport()->height(); }

void MarkShapeList::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  const QSize side(ItemSide(), ItemSide());
  // Each resize refreshes every item's size hint to the viewport height.
  for (int i = 0; i < count(); ++i) item(i)->setSizeHint(side);
}

void MarkShapeList::SetShape(int shape) {
  // Blocks currentRowChanged, so loading a mark does not write its shape back into the mark.
  const QSignalBlocker block(this);
  if (shape >= 0 && shape < count()) {
    setCurrentRow(shape);
  } else {
    // Out-of-range shapes, including -1 for a non-registration mark, leave no item current or
    // selected.
    setCurrentRow(-1);
    clearSelection();
  }
}

CRegistrationMarkPage::CRegistrationMarkPage(CDlgMarkSettings& dialog)
    : CLineMarkPage(dialog, {{kMarkSize, "Mark size:", &SheetLineMark::lineLength},
                             {kDistance, kDistanceLabel, &SheetLineMark::distance}}) {
  // Row 2 follows the two field rows, 0 and 1, that the base constructor filled.
  grid_->addWidget(new QLabel(QStringLiteral("Mark shape:"), this), 2, 0);
  shapes_ = new MarkShapeList(this);
  grid_->addWidget(shapes_, 2, 1);
  connect(shapes_, &QListWidget::currentRowChanged, this, [this](int row) {
    auto* registration = dynamic_cast<SheetRegistrationMark*>(mark_);
    // Row -1, sent when the selection is cleared, leaves the stored shape untouched.
    if (registration && row >= 0) registration->shape = row;
  });
}

void CRegistrationMarkPage::SetMark(SheetMark* mark) {
  // The base fills the edits and dialog controls first; then the shape list is set to match, or
  // cleared when the mark is not a registration mark.
  CLineMarkPage::SetMark(mark);
  auto* registration = dynamic_cast<SheetRegistrationMark*>(mark);
  shapes_->SetShape(registration ? registration->shape : -1);
}

}  // namespace tessel
