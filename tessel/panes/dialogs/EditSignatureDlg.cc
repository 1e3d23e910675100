/*
 * Runs the Edit Signature dialog, which changes a signature's sheets directly while showing one
 * sheet at a time. When a sheet is shown, its margins or its positioning (whichever its size mode
 * uses) are read into margins_ or placement_; StoreSheet writes that copy back before another
 * sheet is shown, before marks are edited and on OK. Work style, grid, size and gutters go
 * straight to the sheet through Guarded, which beeps and shows the sheet again when the model
 * refuses a value. Back-side controls either follow the front through FollowFront, possibly
 * mirrored, or are edited on their own, as the sheet's auto-back flags record. Pending dimensions
 * are started in the constructor and applied by accept once the name passes its check.
 */
#include "tessel/panes/dialogs/EditSignatureDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/qt/DialogRunner.h"
#include "tessel/app/controls/QtCatalog.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/app/controls/WidgetGroup.h"
#include "tessel/app/frame/ShowMessage.h"
#include "tessel/imposition/ImpositionValues.h"
#include "tessel/imposition/Signature.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/UiSink.h"
#include "tessel/panes/marks/MarkSettingsDlg.h"

namespace tessel {
namespace {

// Entries of the catalog section "EditSignature".
enum : int {
  kNewSignatureCaption = 1,
  kFirstWorkStyle = 2,  // .. 6, work styles 0 .. 4
  kCenter = 7,
  kLeftMarginText = 8,
  kRightMarginText = 9,
  kTopMarginText = 10,
  kBottomMarginText = 11,
  kEmptyName = 12,
  kNameTaken = 13,
};

// Catalog text of section "EditSignature" for the ids above.
QString SignatureText(int id) { return CatalogQString("EditSignature", id); }

// Labels indexed by edge number, in the order the margin loop counts edges 0 to 3.
const char* const kEdgeNames[] = {"Left:", "Right:", "Top:", "Bottom:"};

// A vertical line between the front and the back controls.
QFrame* Divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// A hidden value is shown blank (kNoValue) and the edit is disabled; the value itself stays in the
// dialog's copy.
void ShowEdit(UnitEdit* edit, bool shown, double value) {
  edit->SetValue(shown ? value : UnitText::kNoValue);
  edit->EnableWindow(shown);
}

}  // namespace

CDlgEditSignature::CDlgEditSignature(Signature& signature, int initialSheet, bool newSignature, UiSink& sink,
                                     QWidget* parent, ScreenPicture* screen)
    : QDialog(parent), signature_(signature), sink_(sink), screen_(screen), newSignature_(newSignature) {
  setObjectName(QStringLiteral("EditSignature"));
  setWindowTitle(newSignature ? SignatureText(kNewSignatureCaption) : QStringLiteral("Edit Signature"));
  // Started before any sheet is shown, because the style and grid handlers write pending
  // dimensions that accept later applies.
  StartPendingDimensions(signature_);
  LayOut();
  // The label's starting text from LayOut, "%d of %d", is kept as the format ShowSheet fills.
  counterFormat_ = counter_->text();
  name_->setText(QString::fromStdString(signature_.Name()));
  // The initial sheet is clamped into range; a signature with no sheets shows none, and sheet_
  // stays null, which every handler checks.
  if (signature_.SheetCount() > 0) ShowSheet(std::clamp(initialSheet, 0, signature_.SheetCount() - 1));
  name_->setFocus();
}

CDlgEditSignature::~CDlgEditSignature() = default;

bool CDlgEditSignature::DoModal() { return platform::CurrentDialogRunner().DoModal(*this) == QDialog::Accepted; }

// The edit in a cell of its own that leaves room on the right for its spin.
QWidget* CDlgEditSignature::EditCell(UnitEdit*& edit, int id, QWidget* parent) {
  auto* cell = new QWidget(parent);
  auto* row = new QHBoxLayout(cell);
  row->setContentsMargins(0, 0, UnitSpin::kSize + 2, 0);
  // Keep registers the edit under `id`, so Get<UnitEdit>(id) and IdOf can find it later.
  edit = Keep(new UnitEdit(cell), id);
  row->addWidget(edit);
  // Each commit of the edit reaches EditCommitted with the edit's own id.
  connect(edit, &UnitEdit::Notified, this, [this, id] { EditCommitted(id); });
  return cell;
}

void CDlgEditSignature::LayOut() {
  const MeasureUnits* units = &MeasureUnits::Program();
  auto* top = new QVBoxLayout(this);

  // The name, the sheet counter and the sheet buttons; OK and Cancel.
  auto* head = new QGridLayout;
  head->addWidget(new QLabel(QStringLiteral("Signature name:"), this), 0, 0);
  name_ = Keep(new QLineEdit(this), kName);
  head->addWidget(name_, 0, 1, 1, 4);
  counter_ = Keep(new QLabel(QStringLiteral("%d of %d"), this), kCounter);
  // Wide enough for three-digit counts, so the label does not jump as the counter changes.
  counter_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000 of 000")));
  head->addWidget(new QLabel(QStringLiteral("Sheet:"), this), 1, 0);
  head->addWidget(counter_, 1, 1);
  auto button = [this](int id, const char* text) {
    auto* b = Keep(new QPushButton(QString::fromUtf8(text), this), id);
    // Only OK is the default button; the sheet buttons never become default when they get focus.
    b->setAutoDefault(false);
    return b;
  };
  previous_ = button(kPreviousSheet, "Previous sheet");
  next_ = button(kNextSheet, "Next sheet");
  addSheet_ = button(kAddSheet, "Add sheet");
  deleteSheet_ = button(kDeleteSheet, "Delete this sheet");
  head->addWidget(previous_, 1, 2);
  head->addWidget(next_, 1, 3);
  head->addWidget(addSheet_, 2, 2);
  head->addWidget(deleteSheet_, 2, 3);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setAutoDefault(false);
  head->setColumnMinimumWidth(5, 12);
  head->addWidget(ok_, 0, 6);
  head->addWidget(cancel_, 1, 6);
  head->setColumnStretch(4, 1);
  top->addLayout(head);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // ShowSheet ignores indexes out of range, so a click past either end does nothing.
  connect(previous_, &QPushButton::clicked, this, [this] { ShowSheet(index_ - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { ShowSheet(index_ + 1); });
  connect(addSheet_, &QPushButton::clicked, this, [this] { AddSheet(); });
  connect(deleteSheet_, &QPushButton::clicked, this, [this] { DeleteSheet(); });

  // The shown sheet: work style, grid, size.
  auto* sheetBox = new QGroupBox(QStringLiteral("Current sheet"), this);
  auto* grid = new QGridLayout(sheetBox);
  grid->addWidget(new QLabel(QStringLiteral("Work style:"), sheetBox), 0, 0);
  workStyle_ = Keep(new QComboBox(sheetBox), kWorkStyle);
  // One item per work style in style order, so the combo index equals the style number.
  for (int style = 0; style <= kSingleSided; ++style) workStyle_->addItem(SignatureText(kFirstWorkStyle + style));
  grid->addWidget(workStyle_, 0, 1, 1, 2);
  // activated fires only for user choices, so the setCurrentIndex in ShowSheet does not come back
  // here.
  connect(workStyle_, &QComboBox::activated, this, [this](int style) {
    if (!sheet_ || style < 0) return;
    // The row and column counts are kept; only the style changes.
    Guarded([&] { sheet_->SetPendingDimensions(style, sheet_->PendingRows(), sheet_->PendingColumns()); });
    // Stored and shown again, so the back side follows the new style.
    ShowSheet(index_);
  });
  grid->addWidget(new QLabel(QStringLiteral("Columns:"), sheetBox), 0, 3);
  grid->addWidget(EditCell(columns_, kColumns, sheetBox), 0, 4);
  grid->addWidget(new QLabel(QStringLiteral("Rows:"), sheetBox), 0, 5);
  grid->addWidget(EditCell(rows_, kRows, sheetBox), 0, 6);
  // Grid counts run from 1 to kMaxGrid with no decimals and no unit.
  for (UnitEdit* e : {columns_, rows_}) e->Setup(1, kMaxGrid, 0, nullptr, UnitText::kEnterCommits);

  automatic_ = Keep(new QRadioButton(QStringLiteral("Automatic size"), sheetBox), kAutomaticSize);
  custom_ = Keep(new QRadioButton(QStringLiteral("Custom size"), sheetBox), kCustomSize);
  grid->addWidget(automatic_, 1, 0, 1, 2);
  grid->addWidget(custom_, 2, 0, 1, 2);
  for (QRadioButton* r : {automatic_, custom_}) {
    // Both buttons call ApplySizeMode, which reads automatic_ to learn the mode.
    connect(r, &QRadioButton::clicked, this, [this] { ApplySizeMode(); });
  }
  widthLabel_ = Keep(new QLabel(QStringLiteral("Width:"), sheetBox), kWidthLabel);
  heightLabel_ = Keep(new QLabel(QStringLiteral("Height:"), sheetBox), kHeightLabel);
  grid->addWidget(widthLabel_, 2, 3);
  grid->addWidget(EditCell(width_, kWidth, sheetBox), 2, 4);
  grid->addWidget(heightLabel_, 2, 5);
  grid->addWidget(EditCell(height_, kHeight, sheetBox), 2, 6);
  // Room for the longest length text plus padding.
  const int lengthWidth = fontMetrics().horizontalAdvance(QStringLiteral("999999.99 mm")) + 12;
  for (UnitEdit* e : {width_, height_}) {
    // Sheet sizes have a lower bound of kMinSheetSize and two decimals in the program's unit.
    e->Setup(kMinSheetSize, kMaxLength, 2, units, UnitText::kEnterCommits);
    e->setMinimumWidth(lengthWidth);
  }
  grid->setColumnStretch(7, 1);

  // Margins and positioning share one place: only one is shown.
  placeStack_ = new QStackedWidget(sheetBox);
  // Page 0 holds the margins and page 1 the positioning; ApplySizeMode picks the page by widget.
  placeStack_->addWidget(MarginsPage());
  placeStack_->addWidget(PositioningPage());
  grid->addWidget(placeStack_, 3, 0, 1, 8);

  columnGutterCheck_ = Keep(new QCheckBox(QStringLiteral("Set column gutters to"), sheetBox), kColumnGutterCheck);
  rowGutterCheck_ = Keep(new QCheckBox(QStringLiteral("Set row gutters to"), sheetBox), kRowGutterCheck);
  grid->addWidget(columnGutterCheck_, 4, 0, 1, 2);
  grid->addWidget(EditCell(columnGutter_, kColumnGutter, sheetBox), 4, 2);
  grid->addWidget(rowGutterCheck_, 4, 3, 1, 2);
  grid->addWidget(EditCell(rowGutter_, kRowGutter, sheetBox), 4, 5, 1, 2);
  for (UnitEdit* e : {columnGutter_, rowGutter_}) {
    e->Setup(0, kMaxGutter, 2, units, UnitText::kEnterCommits);
    e->setMinimumWidth(lengthWidth);
  }
  for (QCheckBox* c : {columnGutterCheck_, rowGutterCheck_}) {
    connect(c, &QCheckBox::clicked, this, [this] {
      if (!sheet_) return;
      Guarded([&] {
        // Both check states are written together, and each gutter value is kept as the sheet has
        // it.
        sheet_->SetInitialGutters(columnGutterCheck_->isChecked(), sheet_->InitialColumnGutter(),
                                  rowGutterCheck_->isChecked(), sheet_->InitialRowGutter());
      });
      ShowGutters();
    });
  }

  markSettings_ = button(kMarkSettings, "Current sheet's mark settings ...");
  grid->addWidget(markSettings_, 5, 0, 1, 3);
  connect(markSettings_, &QPushButton::clicked, this, [this] { EditMarks(); });
  top->addWidget(sheetBox);
}

// The front in columns 0 and 1, a line, the back in columns 3 and 4 under
// "Back side:" and "mirrored", whose clicks set the sheet's flags.
QGridLayout* CDlgEditSignature::SideColumns(bool margins) {
  // The group must already exist: MarginsPage and PositioningPage set it before calling this.
  QGroupBox* group = margins ? marginsGroup_ : positioningGroup_;
  auto* grid = new QGridLayout(group);
  grid->addWidget(Keep(new QLabel(QStringLiteral("Front side:"), group),
                       margins ? kMarginsFrontLabel : kPositioningFrontLabel),
                  0, 0, 1, 2);
  // The divider runs down rows 0 to 4 in column 2, between the front and the back controls.
  grid->addWidget(Divider(group), 0, 2, 5, 1);
  QCheckBox* back = Keep(new QCheckBox(QStringLiteral("Back side:"), group), margins ? kMarginsBack : kPositioningBack);
  QCheckBox* mirrored =
      Keep(new QCheckBox(QStringLiteral("mirrored"), group), margins ? kMarginsMirrored : kPositioningMirrored);
  (margins ? marginsBack_ : positioningBack_) = back;
  (margins ? marginsMirrored_ : positioningMirrored_) = mirrored;
  grid->addWidget(back, 0, 3);
  grid->addWidget(mirrored, 0, 4);
  grid->setColumnStretch(5, 1);
  // The back rules read "Back side:" into the sheet's automatic flag.
  auto update = [this, margins] { margins ? UpdateBackMargins() : UpdateBackPositioning(); };
  connect(back, &QCheckBox::clicked, this, update);
  connect(mirrored, &QCheckBox::clicked, this, [this, margins, update](bool on) {
    // The mirrored flag is index 1 of the auto-back pair; the update reads it back to decide how
    // the back follows.
    SetAutoBackFlag(margins, 1, on);
    update();
  });
  return grid;
}

QWidget* CDlgEditSignature::MarginsPage() {
  const MeasureUnits* units = &MeasureUnits::Program();
  // Created without a parent; the stacked widget takes it over when the page is added.
  marginsGroup_ = Keep(new QGroupBox(QStringLiteral("Page layout margins (from cutting line)")), kMarginsGroup);
  QGridLayout* grid = SideColumns(true);
  const int width = fontMetrics().horizontalAdvance(QStringLiteral("999999.99 mm")) + 12;
  for (int edge = 0; edge < 4; ++edge) {
    // Left and top margins stop below 1000 mm: the packing keeps no more.
    const double maximum = edge == kLeftEdge || edge == kTopEdge ? kMaxStartMargin : kMaxLength;
    const QString name = QString::fromUtf8(kEdgeNames[edge]);
    // Ids run from kFrontMarginCheck plus the edge; EditCommitted maps the margin edits' ids back
    // to edges by the same offsets.
    frontCheck_[edge] = Keep(new QCheckBox(name, marginsGroup_), kFrontMarginCheck + edge);
    backCheck_[edge] = Keep(new QCheckBox(name, marginsGroup_), kBackMarginCheck + edge);
    grid->addWidget(frontCheck_[edge], 1 + edge, 0);
    grid->addWidget(EditCell(frontMargin_[edge], kFrontMargin + edge, marginsGroup_), 1 + edge, 1);
    grid->addWidget(backCheck_[edge], 1 + edge, 3);
    grid->addWidget(EditCell(backMargin_[edge], kBackMargin + edge, marginsGroup_), 1 + edge, 4);
    for (UnitEdit* e : {frontMargin_[edge], backMargin_[edge]}) {
      // Margins run from 0 up to the edge's maximum, with two decimals in the program's unit.
      e->Setup(0, maximum, 2, units, UnitText::kEnterCommits);
      e->setMinimumWidth(width);
    }
    connect(frontCheck_[edge], &QCheckBox::clicked, this, [this, edge](bool on) { FrontMarginClicked(edge, on); });
    connect(backCheck_[edge], &QCheckBox::clicked, this, [this, edge](bool on) { BackMarginClicked(edge, on); });
  }
  return marginsGroup_;
}

QWidget* CDlgEditSignature::PositioningPage() {
  const MeasureUnits* units = &MeasureUnits::Program();
  positioningGroup_ = Keep(new QGroupBox(QStringLiteral("Page layout positioning")), kPositioningGroup);
  QGridLayout* grid = SideColumns(false);
  // These id tables are indexed [side][axis], like lists_ and distances_.
  const int labelIds[2][2] = {{kFrontHorizontalLabel, kFrontVerticalLabel}, {kBackHorizontalLabel, kBackVerticalLabel}};
  const int listIds[2][2] = {{kFrontHorizontal, kFrontVertical}, {kBackHorizontal, kBackVertical}};
  const int distanceIds[2][2] = {{kFrontHorizontalDistance, kFrontVerticalDistance},
                                 {kBackHorizontalDistance, kBackVerticalDistance}};
  const int width = fontMetrics().horizontalAdvance(QStringLiteral("999999.99 mm")) + 12;
  for (int side : {kFront, kBack}) {
    for (int axis : {0, 1}) {
      // Horizontal controls use rows 1 to 2 and vertical ones rows 3 to 4; the front uses columns
      // 0 to 1 and the back 3 to 4. Example: back vertical puts its label at row 3, column 3, its
      // list at row 4, column 3 and its distance at row 4, column 4.
      const int row = 1 + 2 * axis, column = side == kFront ? 0 : 3;
      const char* text = axis == 0 ? "Horizontal position on press sheet:" : "Vertical position on press sheet:";
      grid->addWidget(Keep(new QLabel(QString::fromUtf8(text), positioningGroup_), labelIds[side][axis]), row,
                      column, 1, 2);
      QComboBox* list = lists_[side][axis] = Keep(new QComboBox(positioningGroup_), listIds[side][axis]);
      // Item order matters: index 0 is centred, and UpdateBackPositioning treats any index above 0
      // as a fixed distance.
      list->addItem(SignatureText(kCenter));
      list->addItem(SignatureText(axis == 0 ? kLeftMarginText : kTopMarginText));
      list->addItem(SignatureText(axis == 0 ? kRightMarginText : kBottomMarginText));
      grid->addWidget(list, row + 1, column);
      grid->addWidget(EditCell(distances_[side][axis], distanceIds[side][axis], positioningGroup_), row + 1,
                      column + 1);
      distances_[side][axis]->Setup(0, kMaxLength, 2, units, UnitText::kEnterCommits);
      distances_[side][axis]->setMinimumWidth(width);
      // Only user choices reach ListChosen; setCurrentIndex calls do not.
      connect(list, &QComboBox::activated, this, [this, side, axis](int mode) { ListChosen(side, axis, mode); });
    }
  }
  return positioningGroup_;
}

// ---- sheets ----

void CDlgEditSignature::ShowSheet(int index) {
  // An index out of range is ignored, which keeps Previous and Next safe at the ends.
  if (index < 0 || index >= signature_.SheetCount()) return;
  // The current sheet is stored first; DeleteSheet and Refused clear sheet_ so this store is
  // skipped.
  if (sheet_) StoreSheet();
  index_ = index;
  sheet_ = &signature_.Sheet(index);
  const int count = signature_.SheetCount();
  counter_->setText(QString::fromStdString(SheetCounterText(counterFormat_.toStdString(), index, count)));
  const SheetButtonStates buttons = SheetButtonsFor(index, count);
  deleteSheet_->setEnabled(buttons.canDelete);
  previous_->setEnabled(buttons.previous);
  next_->setEnabled(buttons.next);

  // The model counts a size as custom only while both values are above 0.
  const bool custom = sheet_->IsCustomWidth() && sheet_->IsCustomHeight();
  // Only the copy for the sheet's mode is read; the other is reset to its defaults.
  if (custom) {
    placement_ = ReadPlacement(*sheet_);
    margins_ = {};
  } else {
    margins_ = ReadMargins(*sheet_);
    placement_ = {};
  }
  automatic_->setChecked(!custom);
  custom_->setChecked(custom);
  // The combo shows the pending style, not the style the sheet last applied.
  workStyle_->setCurrentIndex(PendingStyle());
  // Runs after the radio buttons are set, because ApplySizeMode reads them and writes the mode to
  // the sheet.
  ApplySizeMode();
  columns_->SetValue(sheet_->PendingColumns());
  rows_->SetValue(sheet_->PendingRows());
  columnGutterCheck_->setChecked(sheet_->ApplyInitialColumnGutter());
  rowGutterCheck_->setChecked(sheet_->ApplyInitialRowGutter());
  ShowGutters();
}

void CDlgEditSignature::StoreSheet() {
  if (!sheet_) return;
  try {
    // The radio state at store time decides which copy is written.
    if (automatic_->isChecked()) {
      WriteMargins(*sheet_, margins_);
    } else {
      WritePlacement(*sheet_, placement_);
    }
  } catch (const ImpositionValueError&) {
    // Only a value read from a file can be out of the edits' ranges; the
    // sheet keeps what it had.
    sink_.Beep();
  }
}

void CDlgEditSignature::AddSheet() {
  if (!sheet_) return;
  // Stored first, so the appended copy includes this sheet's current edits.
  StoreSheet();
  ShowSheet(AppendSheetCopy(signature_, index_));
}

void CDlgEditSignature::DeleteSheet() {
  const int count = signature_.SheetCount();
  // The last remaining sheet cannot be deleted.
  if (!sheet_ || count < 2) return;
  // Gone without being stored.
  sheet_ = nullptr;
  signature_.DeleteSheet(index_);
  // IndexAfterDelete is given the count from before the deletion.
  ShowSheet(IndexAfterDelete(index_, count));
}

void CDlgEditSignature::EditMarks() {
  if (!sheet_) return;
  // The picker draws the sheet as it will be stored.
  StoreSheet();
  // The mark settings dialog works on the sheet itself, not on a copy.
  CDlgMarkSettings marks(*sheet_, sink_, this, screen_);
  marks.DoModal();
}

// ---- size, margins and positioning ----

int CDlgEditSignature::PendingStyle() const { return sheet_ ? sheet_->PendingWorkStyle() : kSheetwiseTurn; }

void CDlgEditSignature::ApplySizeMode() {
  if (!sheet_) return;
  const bool automatic = automatic_->isChecked();
  // The mode goes to the sheet on every call, so each radio click takes effect at once.
  sheet_->SetAutoSize(automatic);
  const bool singleSided = PendingStyle() == kSingleSided;
  widthLabel_->setEnabled(!automatic);
  heightLabel_->setEnabled(!automatic);
  // Stored sizes can be 0 or below when the size is not custom, so only their magnitude is shown.
  ShowEdit(width_, !automatic, std::abs(sheet_->StoredWidth()));
  ShowEdit(height_, !automatic, std::abs(sheet_->StoredHeight()));
  placeStack_->setCurrentWidget(automatic ? static_cast<QWidget*>(marginsGroup_) : positioningGroup_);
  marginsGroup_->setEnabled(automatic);
  positioningGroup_->setEnabled(!automatic);
  if (automatic) {
    for (int edge = 0; edge < 4; ++edge)
      frontCheck_[edge]->setChecked(margins_.bits[kFront][EdgeAxis(edge)] & EdgeBit(edge));
    SetEnabled(frontCheck_, true);
    // "Back side:" checked means the back has its own margins: auto-back flag 0 is off. It is
    // never checked for single-sided work.
    marginsBack_->setChecked(!singleSided && !sheet_->AutoBackMargins()[0]);
    marginsBack_->setEnabled(!singleSided);
    ShowFrontMargins();
    UpdateBackMargins();
  } else {
    // Front modes are turned into list indexes through ShownMode.
    for (int axis : {0, 1}) lists_[kFront][axis]->setCurrentIndex(ShownMode(placement_.modes[kFront][axis]));
    positioningBack_->setChecked(!singleSided && !sheet_->AutoBackPosition()[0]);
    positioningBack_->setEnabled(!singleSided);
    ShowFrontPlacement();
    UpdateBackPositioning();
  }
}

void CDlgEditSignature::ShowFrontMargins() {
  for (int edge = 0; edge < 4; ++edge) {
    ShowEdit(frontMargin_[edge], frontCheck_[edge]->isChecked(), margins_.margins[kFront][edge]);
  }
}

void CDlgEditSignature::FrontMarginClicked(int edge, bool checked) {
  unsigned& word = margins_.bits[kFront][EdgeAxis(edge)];
  // Only this edge's bit changes in the word it shares with the other edge of the axis.
  word = checked ? word | EdgeBit(edge) : word & ~EdgeBit(edge);
  ShowEdit(frontMargin_[edge], checked, margins_.margins[kFront][edge]);
  // The back is recomputed only while it follows the front.
  if (!marginsBack_->isChecked()) UpdateBackMargins();
}

void CDlgEditSignature::BackMarginClicked(int edge, bool checked) {
  unsigned& word = margins_.bits[kBack][EdgeAxis(edge)];
  word = checked ? word | EdgeBit(edge) : word & ~EdgeBit(edge);
  // Back edges do not feed anything else, so no update follows.
  ShowEdit(backMargin_[edge], checked, margins_.margins[kBack][edge]);
}

void CDlgEditSignature::SetAutoBackFlag(bool margins, int which, bool on) {
  if (!sheet_) return;
  // Both pairs are read and written back together, so the pair not being changed keeps its values.
  std::array<int, 2> position = sheet_->AutoBackPosition(), margin = sheet_->AutoBackMargins();
  (margins ? margin : position)[std::size_t(which)] = on ? 1 : 0;
  sheet_->SetAutoBackFlags(position, margin);
}

bool CDlgEditSignature::BackFollowsFront(bool margins, bool& mirrored) {
  const bool automatic = !(margins ? marginsBack_ : positioningBack_)->isChecked();
  // Flag 0 records whether the back follows the front: on while "Back side:" is unchecked.
  SetAutoBackFlag(margins, 0, automatic);
  mirrored = (margins ? sheet_->AutoBackMargins() : sheet_->AutoBackPosition())[1] != 0;
  const bool singleSided = PendingStyle() == kSingleSided;
  QCheckBox* box = margins ? marginsMirrored_ : positioningMirrored_;
  box->setChecked(automatic && !singleSided && mirrored);
  // Mirroring can be chosen only while the back follows the front and the work is not
  // single-sided.
  box->setEnabled(automatic && !singleSided);
  return automatic;
}

void CDlgEditSignature::UpdateBackMargins() {
  if (!sheet_) return;
  const bool singleSided = PendingStyle() == kSingleSided;
  bool mirrored = false;
  const bool automatic = BackFollowsFront(true, mirrored);
  // While following, the back copy is overwritten from the front according to the style and the
  // mirror flag.
  if (automatic) FollowFront(margins_, PendingStyle(), mirrored);
  SetEnabled(backCheck_, !automatic);
  for (int edge = 0; edge < 4; ++edge) {
    // For single-sided work, every back edge shows unchecked.
    const bool checked = !singleSided && (margins_.bits[kBack][EdgeAxis(edge)] & EdgeBit(edge));
    backCheck_[edge]->setChecked(checked);
    // A fixed margin is shown also while the back follows the front.
    backMargin_[edge]->SetValue(checked ? margins_.margins[kBack][edge] : UnitText::kNoValue);
    backMargin_[edge]->EnableWindow(checked && !automatic);
  }
}

void CDlgEditSignature::ShowFrontPlacement() {
  for (int axis : {0, 1}) {
    // A centred axis has no distance, so its edit shows blank.
    const bool fixed = ShownMode(placement_.modes[kFront][axis]) != kPositionCentred;
    ShowEdit(distances_[kFront][axis], fixed, placement_.distances[kFront][axis]);
  }
}

void CDlgEditSignature::ListChosen(int side, int axis, int mode) {
  // -1 means no item is chosen, and the choice is ignored.
  if (mode < 0) return;
  placement_.modes[side][axis] = unsigned(mode);
  if (side == kFront) {
    ShowFrontPlacement();
    UpdateBackPositioning();
  } else {
    ShowEdit(distances_[kBack][axis], mode != kPositionCentred, placement_.distances[kBack][axis]);
  }
}

void CDlgEditSignature::UpdateBackPositioning() {
  if (!sheet_) return;
  const bool singleSided = PendingStyle() == kSingleSided;
  bool mirrored = false;
  const bool automatic = BackFollowsFront(false, mirrored);
  if (automatic) FollowFront(placement_, PendingStyle(), mirrored);
  SetEnabled(lists_[kBack], !automatic);
  for (int axis : {0, 1}) {
    QComboBox* list = lists_[kBack][axis];
    // For single-sided work the list shows no item, so the distance below counts as not fixed.
    list->setCurrentIndex(singleSided ? -1 : ShownMode(placement_.modes[kBack][axis]));
    const bool fixed = list->currentIndex() > 0;
    distances_[kBack][axis]->SetValue(fixed ? placement_.distances[kBack][axis] : UnitText::kNoValue);
    // The distance can be edited only while the list itself is enabled, that is, while the back
    // does not follow.
    distances_[kBack][axis]->EnableWindow(fixed && list->isEnabled());
  }
}

void CDlgEditSignature::ShowGutters() {
  if (!sheet_) return;
  ShowEdit(columnGutter_, columnGutterCheck_->isChecked(), sheet_->InitialColumnGutter());
  ShowEdit(rowGutter_, rowGutterCheck_->isChecked(), sheet_->InitialRowGutter());
}

// ---- values ----

void CDlgEditSignature::EditCommitted(int id) {
  if (!sheet_) return;
  auto* edit = Get<UnitEdit>(id);
  if (!edit) return;
  const double value = edit->GetValue(0);
  // A blank edit commits nothing.
  if (value == UnitText::kNoValue) return;
  if (id >= kFrontMargin && id < kFrontMargin + 4) {
    margins_.margins[kFront][id - kFrontMargin] = value;
    // A front margin can change the back, so the back is recomputed at once.
    UpdateBackMargins();
    return;
  }
  if (id >= kBackMargin && id < kBackMargin + 4) {
    margins_.margins[kBack][id - kBackMargin] = value;
    return;
  }
  switch (id) {
    case kWidth:
      // The other side is passed as its magnitude. Example: a width of 210 typed while the stored
      // height is -297 calls SetStoredSize(210, 297).
      Guarded([&] { sheet_->SetStoredSize(value, std::abs(sheet_->StoredHeight())); });
      break;
    case kHeight:
      Guarded([&] { sheet_->SetStoredSize(std::abs(sheet_->StoredWidth()), value); });
      break;
    case kColumns:
    case kRows: {
      // Truncated toward zero, so 3.7 gives 3.
      const int n = int(std::trunc(value));
      Guarded([&] {
        // Rows come before columns in SetPendingDimensions' arguments.
        sheet_->SetPendingDimensions(PendingStyle(), id == kRows ? n : sheet_->PendingRows(),
                                     id == kColumns ? n : sheet_->PendingColumns());
      });
      break;
    }
    case kFrontHorizontalDistance:
    case kFrontVerticalDistance:
      placement_.distances[kFront][id == kFrontHorizontalDistance ? 0 : 1] = value;
      // A front distance can change the back positioning.
      UpdateBackPositioning();
      break;
    case kBackHorizontalDistance:
    case kBackVerticalDistance:
      placement_.distances[kBack][id == kBackHorizontalDistance ? 0 : 1] = value;
      break;
    case kColumnGutter:
    case kRowGutter:
      Guarded([&] {
        // Each gutter value is written with its check state kept as the sheet has it.
        sheet_->SetInitialGutters(sheet_->ApplyInitialColumnGutter(),
                                  id == kColumnGutter ? value : sheet_->InitialColumnGutter(),
                                  sheet_->ApplyInitialRowGutter(), id == kRowGutter ? value : sheet_->InitialRowGutter());
      });
      break;
    default:
      break;
  }
}

template <class F>
void CDlgEditSignature::Guarded(F&& change) {
  // Only ImpositionValueError is caught; any other exception passes on to the caller.
  try {
    change();
  } catch (const ImpositionValueError&) {
    Refused();
  }
}

void CDlgEditSignature::Refused() {
  sink_.Beep();
  // Shown again from the sheet, which kept its value.
  sheet_ = nullptr;
  ShowSheet(index_);
}

// ---- OK ----

void CDlgEditSignature::accept() {
  // The value being typed counts as if the edit had been left.
  if (auto* edit = dynamic_cast<UnitEdit*>(focusWidget());
      edit && edit->isEnabled() && edit->GetValue(0) != edit->LastCommittedValue()) {
    // IdOf gives the id the edit was registered with through Keep.
    EditCommitted(IdOf(edit));
  }
  const std::string name = TrimmedName(name_->text().toStdString());
  // The trimmed name is written to the signature before it is checked.
  signature_.SetName(name);
  const SignatureNameCheck check = CheckSignatureName(name, signature_.Template(), newSignature_);
  if (check != SignatureNameCheck::kAccepted) {
    // An empty name gets its own text; every other refusal is reported as a name already taken.
    const int text = check == SignatureNameCheck::kEmpty ? kEmptyName : kNameTaken;
    sink_.ShowMessage(MessageBoxEntry(501).Text(), SignatureText(text).toStdString(), MessageBoxEntry(3).Text(), 1, 1,
                      3);
    name_->setFocus();
    // The dialog stays open with focus on the name, so it can be corrected.
    return;
  }
  // The shown sheet is stored before the pending dimensions are applied to the whole signature.
  StoreSheet();
  ApplyPendingDimensions(signature_);
  QDialog::accept();
}

}  // namespace tessel
