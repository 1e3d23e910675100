/*
 * The Mark Settings dialog edits the marks of a template sheet on a working copy, and gives them
 * back to the sheet only when OK passes. The list on the left holds one entry per mark of the
 * copy, in the copy's order, so a list row is an index into working_->Marks(). Selecting a row
 * commits the page shown and hands the mark to the page of its kind in the stacked widget. That
 * page sets up the shared colour, side, signature and positioning controls through the dialog's
 * Show methods, and those controls write each change straight into current_. The spot colour text
 * and page edits that store only when left are written by StoreSpotText and Commit before another
 * mark is shown and on OK; the spot text is also written before a set is saved.
 */
#include "tessel/panes/marks/MarkSettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/qt/DialogRunner.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/app/controls/WidgetGroup.h"
#include "tessel/imposition/ImpositionValues.h"
#include "tessel/imposition/KeywordFileLoad.h"
#include "tessel/imposition/MarkList.h"
#include "tessel/imposition/MarkSetFile.h"
#include "tessel/imposition/SheetCollationMark.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/UiSink.h"
#include "tessel/panes/marks/CalibrationMarkPage.h"
#include "tessel/panes/marks/CollationMarkPage.h"
#include "tessel/panes/marks/CropMarkPage.h"
#include "tessel/panes/marks/FoldingMarkPage.h"
#include "tessel/panes/marks/ImageMarkPage.h"
#include "tessel/panes/marks/RegistrationMarkPage.h"
#include "tessel/panes/marks/SheetPositionPicker.h"
#include "tessel/panes/marks/TextMarkPage.h"

namespace tessel {

namespace {

// The add menu's entries, in the menu's order.
struct KindEntry {
  MarkKind kind;
  const char* text;
};
// BuildAddMenu makes one action per entry, in this order, and each action adds a mark of the kind
// it captured.
constexpr KindEntry kAddEntries[] = {
    {MarkKind::Crop, "Crop marks"},        {MarkKind::Folding, "Folding lines"},
    {MarkKind::Registration, "Registration marks"}, {MarkKind::Text, "Text label"},
    {MarkKind::Calibration, "Calibration bar"},      {MarkKind::Collation, "Collation marks"},
    {MarkKind::Image, "Custom image"},
};

// The placement types, by bit, as the type list offers them.
const char* const kPlacementNames[] = {" page based point",   " sheet based point", " gutter based point",
                                       " gutter based line",   " sheet based line",  " collation mark place"};
// The help texts beside the offsets. The position pair is shown for points and for lines between
// the edges. The trim pair is shown for the coordinate that runs along a picked line.
const char* const kXPosition = "( X: horizontal position displacement )";
const char* const kYPosition = "( Y: vertical position displacement )";
const char* const kXTrim = "( X: remove this length from endpoints )";
const char* const kYTrim = "( Y: remove this length from endpoints )";

// The list entries and the properties caption show the kind name, so two marks of one kind read
// alike in the list.
QString KindName(const SheetMark& mark) { return QString::fromStdString(mark.GetKindName()); }

// The file dialogs' filters from the model's "Name|pattern||" form.
QStringList NameFilters() {
  // For "A|*.a|B|*.b||" the empty parts are skipped, leaving A, *.a, B, *.b, and the filters
  // become "A (*.a)" and "B (*.b)". Because of the i + 1 < size test, a last name that has no
  // pattern is dropped.
  const QStringList parts = QString::fromLatin1(kMarkSetFilter).split(QLatin1Char('|'), Qt::SkipEmptyParts);
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i] + QStringLiteral(" (") + parts[i + 1] + u')';
  return filters;
}

}  // namespace

// Nothing reaches `sheet` until accept() copies the marks back; until then every edit, load and
// delete works on the clone.
CDlgMarkSettings::CDlgMarkSettings(TemplateSheet& sheet, UiSink& sink, QWidget* parent, ScreenPicture* screen)
    : QDialog(parent), edited_(sheet), sink_(sink), screen_(screen) {
  // The copy keeps the sheet's id and takes its pending dimensions. Applying
  // them sends the marks back to their default positions, so it is done
  // only when something is pending: otherwise the marks keep their places.
  working_ = sheet.Clone(sheet.GetSignature(), false, false);
  working_->SetPendingDimensions(sheet.PendingWorkStyle(), sheet.PendingRows(), sheet.PendingColumns());
  if (sheet.PendingWorkStyle() != sheet.WorkStyle() || sheet.PendingRows() != sheet.Rows() ||
      sheet.PendingColumns() != sheet.Columns()) {
    working_->ApplyDimensions(true);
  }
  setWindowTitle(QStringLiteral("Mark Settings"));
  // LayOut must run before FillList, because FillList and the ShowSelected it calls use the list,
  // the pages and the picker.
  LayOut();
  FillList();
}

CDlgMarkSettings::~CDlgMarkSettings() = default;

// Returns true only when the dialog was accepted, which accept() allows only once every collation
// mark has a place.
bool CDlgMarkSettings::DoModal() { return platform::CurrentDialogRunner().DoModal(*this) == QDialog::Accepted; }

void CDlgMarkSettings::LayOut() {
  auto* top = new QHBoxLayout(this);
  BuildListColumn(top);
  BuildAddMenu();
  ConnectListButtons();
  auto* right = new QVBoxLayout;
  QWidget* content = BuildPropertiesFrame();
  auto* props = new QVBoxLayout(content);
  BuildPageStack(props);
  BuildColorGroup(props);
  ConnectColorGroup();
  BuildPlacementRows(content, props);
  ConnectPlacementRows();
  BuildPositionGroup(props);
  // The content gets its parent here, after all rows are in it. The two fits that follow measure
  // through scroll_->widget(), so they must come after this line.
  scroll_->setWidget(content);
  FitPropertiesWidth();
  FitPropertiesHeight();
  right->addWidget(properties_, 1);
  BuildOkCancelRow(right);
  top->addLayout(right, 1);
}

void CDlgMarkSettings::BuildListColumn(QHBoxLayout* top) {
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Marks on the sheet:"), this));
  list_ = new QListWidget(this);
  Keep(list_, kMarkList);
  list_->setMinimumWidth(160);
  left->addWidget(list_, 1);
  // Each list button has autoDefault off, so Enter still goes to OK (the default button) while a
  // list button has the focus.
  auto button = [this, left](int id, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    Keep(b, id);
    b->setAutoDefault(false);
    left->addWidget(b);
    return b;
  };
  addButton_ = button(kAddMark, "Add mark...");
  deleteButton_ = button(kDeleteMark, "Delete mark");
  loadButton_ = button(kLoadSet, "Load mark set");
  saveButton_ = button(kSaveSet, "Save mark set");
  addSetButton_ = button(kAddSet, "Add mark set");
  top->addLayout(left);
}

void CDlgMarkSettings::BuildAddMenu() {
  addMenu_ = new QMenu(this);
  for (const KindEntry& entry : kAddEntries) {
    QAction* action = addMenu_->addAction(QString::fromUtf8(entry.text));
    connect(action, &QAction::triggered, this, [this, kind = entry.kind] { AddMark(kind); });
  }
  connect(addButton_, &QPushButton::clicked, this, [this] {
    // The menu opens at the button's top-right corner and adds a mark only when an entry is
    // triggered.
    addMenu_->popup(addButton_->mapToGlobal(addButton_->rect().topRight()));
  });
}

void CDlgMarkSettings::ConnectListButtons() {
  connect(deleteButton_, &QPushButton::clicked, this, [this] { DeleteMark(); });
  connect(saveButton_, &QPushButton::clicked, this, [this] {
    if (auto path = AskFile(true, "Save Mark Set")) SaveMarkSet(*path);
  });
  connect(loadButton_, &QPushButton::clicked, this, [this] {
    if (auto path = AskFile(false, "Load Mark Set")) LoadMarkSet(*path, false);
  });
  connect(addSetButton_, &QPushButton::clicked, this, [this] {
    if (auto path = AskFile(false, "Add Mark Set")) LoadMarkSet(*path, true);
  });
  // Every row change, made by the user or by code, shows the selected mark. FillList and
  // DeleteMark block this signal and call ShowSelected once themselves.
  connect(list_, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
}

QWidget* CDlgMarkSettings::BuildPropertiesFrame() {
  // ShowSelected replaces "%s" with the mark's kind name in a copy, so the format stays intact for
  // the next mark.
  captionFormat_ = QStringLiteral("%s properties");
  properties_ = new QGroupBox(captionFormat_, this);
  Keep(properties_, kProperties);
  // The pages differ in height and the tallest is taller than a small
  // screen: they scroll inside a frame of their own, and the frame keeps
  // its place while no mark is shown, so the dialog opens at the size it
  // keeps and never grows under the user.
  QSizePolicy keep = properties_->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  properties_->setSizePolicy(keep);
  auto* frame = new QVBoxLayout(properties_);
  frame->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(properties_);
  scroll_->setObjectName(QStringLiteral("PropertiesScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frame->addWidget(scroll_);
  // Parentless for now; LayOut hands it to the scroll area, which takes ownership.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("PropertiesContent"));
  return content;
}

void CDlgMarkSettings::BuildPageStack(QVBoxLayout* props) {
  stack_ = new QStackedWidget(properties_);
  // Index 0 of the stack is the blank widget shown while no mark is selected. It is not a
  // CMarkPage, so page lookups skip it.
  noPage_ = new QWidget(stack_);
  stack_->addWidget(noPage_);
  // pages_ is indexed by the MarkKind value. Page(kind) and InstallPage read and replace these
  // slots.
  pages_[static_cast<int>(MarkKind::Crop)] = new CCropMarkPage(*this);
  pages_[static_cast<int>(MarkKind::Folding)] = new CFoldingMarkPage(*this);
  pages_[static_cast<int>(MarkKind::Registration)] = new CRegistrationMarkPage(*this);
  pages_[static_cast<int>(MarkKind::Text)] = new CTextMarkPage(*this);
  pages_[static_cast<int>(MarkKind::Calibration)] = new CCalibrationMarkPage(*this);
  pages_[static_cast<int>(MarkKind::Collation)] = new CCollationMarkPage(*this);
  pages_[static_cast<int>(MarkKind::Image)] = new CImageMarkPage(*this);
  for (CMarkPage* page : pages_) stack_->addWidget(page);
  // Every page starts disabled; ShowSelected enables only the page of the mark shown.
  SetEnabled(pages_, false);
  props->addWidget(stack_);
  // The stack is as tall as the page in front, not as the tallest page, so
  // a short page does not spread over the frame.
  connect(stack_, &QStackedWidget::currentChanged, this, [this] {
    for (int i = 0; i < stack_->count(); ++i) {
      QWidget* page = stack_->widget(i);
      // The stacked layout leaves pages with the Ignored policy out of its size hint, so only the
      // front page counts.
      const QSizePolicy::Policy policy = page == stack_->currentWidget() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
      page->setSizePolicy(policy, policy);
    }
    stack_->updateGeometry();
    FitPropertiesHeight();
  });
}

void CDlgMarkSettings::BuildColorGroup(QVBoxLayout* props) {
  colorGroup_ = new QGroupBox(QStringLiteral("Color of the mark"), properties_);
  Keep(colorGroup_, kColorGroup);
  auto* colors = new QGridLayout(colorGroup_);
  all_ = new QRadioButton(QStringLiteral("All separations"), colorGroup_);
  Keep(all_, kAllSeparations);
  selected_ = new QRadioButton(QStringLiteral("Selected separation(s):"), colorGroup_);
  Keep(selected_, kSelectedSeparations);
  colors->addWidget(all_, 0, 0, 1, 4);
  colors->addWidget(selected_, 1, 0, 1, 4);
  const char* processNames[] = {"Cyan", "Magenta", "Yellow", "Black"};
  for (int i = 0; i < 4; ++i) {
    process_[i] = new QCheckBox(QString::fromUtf8(processNames[i]), colorGroup_);
    // The four process checkboxes take consecutive ids from kCyan, in the order Cyan, Magenta,
    // Yellow, Black.
    Keep(process_[i], kCyan + i);
    colors->addWidget(process_[i], 2, i);
  }
  spot_ = new QCheckBox(QStringLiteral("Spot color(s):"), colorGroup_);
  Keep(spot_, kSpot);
  colors->addWidget(spot_, 3, 0, 1, 4);
  spotEdit_ = new QPlainTextEdit(colorGroup_);
  Keep(spotEdit_, kSpotEdit);
  // Room for three lines of text plus a small margin.
  spotEdit_->setFixedHeight(fontMetrics().height() * 3 + 8);
  // eventFilter watches the edit's focus-out, which is when the typed spot colours are stored.
  spotEdit_->installEventFilter(this);
  colors->addWidget(spotEdit_, 4, 0, 1, 4);
  props->addWidget(colorGroup_);
}

void CDlgMarkSettings::ConnectColorGroup() {
  for (int i = 0; i < 4; ++i) {
    // clicked fires only on user clicks, never on setChecked, so ShowColorSettings never writes
    // back into the mark. The checkbox index picks the setter.
    connect(process_[i], &QCheckBox::clicked, this, [this, i](bool on) {
      if (!current_) return;
      const int value = on ? 1 : 0;
      switch (i) {
        case 0: current_->SetCyan(value); break;
        case 1: current_->SetMagenta(value); break;
        case 2: current_->SetYellow(value); break;
        default: current_->SetBlack(value); break;
      }
    });
  }
  connect(all_, &QRadioButton::clicked, this, [this] {
    if (!current_) return;
    // Setting "all" only changes the flag. The process and spot flags stay in the mark, and
    // ShowColorSettings then shows them unchecked and disabled.
    current_->SetAllSeparations(1);
    ShowColorSettings();
  });
  connect(selected_, &QRadioButton::clicked, this, [this] {
    if (!current_) return;
    current_->SetAllSeparations(0);
    ShowColorSettings();
  });
  connect(spot_, &QCheckBox::clicked, this, [this](bool on) {
    if (!current_) return;
    // Turning spot colours on makes ShowColorSettings fill the edit with the mark's stored
    // spotColors and enable it.
    current_->spotColorsOn = on ? 1 : 0;
    ShowColorSettings();
  });
}

void CDlgMarkSettings::BuildPlacementRows(QWidget* content, QVBoxLayout* props) {
  // The rows below the properties: made in the frame's content they sit
  // in, so the number edit's button (made beside the edit, in its parent)
  // lies beside it; column 2 keeps the button's room.
  auto* placing = new QGridLayout;
  mirror_ = new QCheckBox(QStringLiteral("Mirror on back"), content);
  Keep(mirror_, kMirror);
  placing->addWidget(mirror_, 0, 0, 1, 4);
  sideLabels_[0] = new QLabel(QStringLiteral("Put onto"), content);
  side_ = new QComboBox(content);
  Keep(side_, kSide);
  side_->addItems({QStringLiteral("front"), QStringLiteral("back"), QStringLiteral("both")});
  sideLabels_[1] = new QLabel(QStringLiteral("side of the signature"), content);
  placing->addWidget(sideLabels_[0], 1, 0);
  placing->addWidget(side_, 1, 1);
  placing->addWidget(sideLabels_[1], 1, 3);
  signatureLabel_ = new QLabel(QStringLiteral("Put onto signature #:"), content);
  signatureNumber_ = new UnitEdit(content);
  Keep(signatureNumber_, kSignatureNumber);
  signatureNumber_->Setup(1, 999999, 0, nullptr);
  signatureSelection_ = new QComboBox(content);
  Keep(signatureSelection_, kSignatureSelection);
  signatureSelection_->addItems({QStringLiteral("all"), QStringLiteral("from first"), QStringLiteral("from last")});
  placing->addWidget(signatureLabel_, 2, 0);
  placing->addWidget(signatureNumber_, 2, 1);
  placing->addWidget(signatureSelection_, 2, 3);
  // Column 2 holds no widget; its minimum width is the spin button's, which the number edit places
  // beside itself.
  placing->setColumnMinimumWidth(2, signatureNumber_->GetSpin()->sizeHint().width());
  props->addLayout(placing);
  props->addStretch(1);
}

void CDlgMarkSettings::ConnectPlacementRows() {
  connect(mirror_, &QCheckBox::clicked, this, [this](bool on) {
    if (current_) current_->mirrorOnBack = on ? 1 : 0;
  });
  connect(side_, &QComboBox::activated, this, [this](int index) {
    // Entries 0, 1 and 2 (front, back, both) store sides 1, 2 and 3, the inverse of ShowSide's
    // side - 1.
    if (current_ && index >= 0) current_->sides = index + 1;
  });
  connect(signatureSelection_, &QComboBox::activated, this, [this](int index) {
    if (!current_ || index < 0) return;
    current_->signatureMode = index;
    // Mode 0 (all) disables the number, and ShowSignatureSelection shows it empty. Modes 1 and 2
    // enable the number and show the mark's own value.
    ShowSignatureSelection(true, current_->signatureMode, current_->signatureNumber);
  });
  connect(signatureNumber_, &UnitEdit::Notified, this, [this] {
    // A disabled edit (mode "all") or an emptied one (kNoValue) leaves the mark's number
    // unchanged. Any other value is truncated to an int.
    if (!current_ || !signatureNumber_->isEnabled()) return;
    const double value = signatureNumber_->GetValue();
    if (value != UnitText::kNoValue) current_->signatureNumber = static_cast<int>(value);
  });
}

void CDlgMarkSettings::BuildPositionGroup(QVBoxLayout* props) {
  positioning_ = new QGroupBox(QStringLiteral("Positioning on the sheet"), properties_);
  Keep(positioning_, kPositioning);
  auto* pos = new QGridLayout(positioning_);
  // The picker draws the working copy, so it shows the dimensions the constructor applied.
  picker_ = new SheetPositionPicker(working_.get(), positioning_);
  picker_->setMinimumSize(240, 150);
  pos->addWidget(picker_, 0, 0, 1, 5);
  typeLabel_ = new QLabel(QStringLiteral("Type:"), positioning_);
  Keep(typeLabel_, kTypeLabel);
  type_ = new QComboBox(positioning_);
  Keep(type_, kPlacementType);
  pos->addWidget(typeLabel_, 1, 0);
  pos->addWidget(type_, 1, 1, 1, 4);
  const int offsetIds[] = {kOffsetsLabel, kXLabel, kYLabel};
  const char* offsetTexts[] = {"Offsets:", "X:", "Y:"};
  for (int i = 0; i < 3; ++i) {
    offsetLabels_[i] = new QLabel(QString::fromUtf8(offsetTexts[i]), positioning_);
    Keep(offsetLabels_[i], offsetIds[i]);
  }
  pos->addWidget(offsetLabels_[0], 2, 0);
  pos->setColumnMinimumWidth(3, 20);
  pos->setColumnStretch(4, 1);
  BuildOffsetRows(pos);
  connect(type_, &QComboBox::activated, this, [this](int index) {
    // Each entry's data is its placement bit (SetAllowedPlacements), so the picker receives the
    // bit and not the row.
    if (index >= 0) picker_->SetPlacementType(type_->itemData(index).toInt());
  });
  // Between the colours and the rows below them.
  props->insertWidget(2, positioning_);
}

void CDlgMarkSettings::BuildOffsetRows(QGridLayout* pos) {
  for (int i = 0; i < 2; ++i) {
    offsets_[i] = new UnitEdit(positioning_);
    Keep(offsets_[i], i == 0 ? kXOffset : kYOffset);
    offsets_[i]->Setup(-kMaxOffset, kMaxOffset, 2, &MeasureUnits::Program(), UnitText::kEnterCommits);
    // Wide enough for "-999999.99 mm" plus a margin, whatever the program's unit.
    offsets_[i]->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("-999999.99 mm")) + 12);
    // One row per offset, its help text beside it; column 3 leaves room for
    // the edit's spin button.
    pos->addWidget(offsetLabels_[1 + i], 2 + i, 1);
    pos->addWidget(offsets_[i], 2 + i, 2);
    help_[i] = new QLabel(QString::fromUtf8(i == 0 ? kXPosition : kYPosition), positioning_);
    Keep(help_[i], i == 0 ? kXHelp : kYHelp);
    pos->addWidget(help_[i], 2 + i, 4);
    connect(offsets_[i], &UnitEdit::Notified, this, [this, i](int code) {
      // Offset changes reach only the page shown, under the ids kXOffset and kYOffset. While no
      // mark is shown they go nowhere.
      if (CMarkPage* page = ShownPage()) page->OnControlNotify(i == 0 ? kXOffset : kYOffset, code);
    });
  }
}

void CDlgMarkSettings::BuildOkCancelRow(QVBoxLayout* right) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  // OK is the default button, so Enter accepts the dialog except where a plain-text edit takes the
  // Enter itself.
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setAutoDefault(false);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  right->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgMarkSettings::FitPropertiesWidth() {
  // As wide as the widest page, so only the height scrolls.
  const int bar = scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
  QWidget* content = scroll_->widget();
  const QMargins margins = content->layout()->contentsMargins();
  int widest = content->minimumSizeHint().width();
  for (int i = 0; i < stack_->count(); ++i)
    widest = std::max(widest, stack_->widget(i)->minimumSizeHint().width() + margins.left() + margins.right());
  scroll_->setMinimumWidth(widest + bar + 2 * scroll_->frameWidth());
}

// Before LayOut sets the content into the frame, widget() is null and nothing happens. The stack's
// currentChanged can call this earlier.
void CDlgMarkSettings::FitPropertiesHeight() {
  // The frame gives its content no less than the content's smallest size;
  // the pages' controls and the mark's picture want their preferred
  // heights, and the frame scrolls to show them.
  if (QWidget* content = scroll_ ? scroll_->widget() : nullptr)
    content->setMinimumHeight(content->sizeHint().height());
}

QWidget* CDlgMarkSettings::Control(int id) const {
  // Pages keep their own controls, some under the dialog's numbers: the
  // dialog's own control comes first, then the first page's in the stack
  // for an id the dialog does not use.
  if (QWidget* own = ControlIds::Control(id)) return own;
  // The pages are searched in stack order, and each page answers only for its own controls.
  for (int i = 0; i < stack_->count(); ++i)
    if (auto* page = dynamic_cast<CMarkPage*>(stack_->widget(i)))
      if (QWidget* control = page->Control(id)) return control;
  return nullptr;
}

void CDlgMarkSettings::InstallPage(MarkKind kind, CMarkPage* page) {
  CMarkPage*& slot = pages_[static_cast<int>(kind)];
  if (slot == page) return;
  // Clearing the row runs ShowSelected now, while the old page is still alive. It commits that
  // page into the mark and shows nothing before the page is deleted.
  if (current_ && current_->Kind() == kind) {
    // The mark shown moves to the new page.
    list_->setCurrentRow(-1);
  }
  if (slot) {
    stack_->removeWidget(slot);
    // The dialog owns its pages, and the one replaced is deleted here. A null `page` leaves the
    // kind without a page, and ShowSelected then shows only the shared controls for it.
    delete slot;
  }
  slot = page;
  if (page) {
    stack_->addWidget(page);
    // A new page starts disabled like the others and is enabled when a mark of its kind is shown.
    page->setEnabled(false);
  }
  // A new page may be wider than all the others, so the frame's width is measured again.
  FitPropertiesWidth();
}

void CDlgMarkSettings::FillList() {
  {
    // With signals blocked, clear() and setCurrentRow do not each show a mark; the single
    // ShowSelected below shows row 0. An empty sheet shows no properties.
    const QSignalBlocker block(list_);
    list_->clear();
    for (const SheetMarkRef& mark : working_->Marks()) list_->addItem(KindName(*mark));
    if (list_->count() > 0) list_->setCurrentRow(0);
  }
  ShowSelected();
}

void CDlgMarkSettings::ShowSelected() {
  // What the page shown holds in an edit not yet left is its mark's.
  if (CMarkPage* shown = ShownPage()) shown->Commit();
  const int row = list_->currentRow();
  const SheetMarkList& marks = working_->Marks();
  // No row, or a row past the copy's marks, clears current_ and hides the properties.
  if (row < 0 || row >= static_cast<int>(marks.size())) {
    current_ = SheetMarkRef();
    ShowProperties(false);
    return;
  }
  current_ = marks[static_cast<std::size_t>(row)];
  properties_->setTitle(QString(captionFormat_).replace(QStringLiteral("%s"), KindName(*current_)));
  // The page shown before hears nothing more: what the new page's set-up
  // does to the shared controls (an edit emptied and left) is not its news.
  picker_->SetPage(nullptr);
  // The old page is disabled and the blank widget brought to the front before SetMark. The new
  // page thus sets up the shared controls without a second page enabled beside it.
  if (auto* shown = dynamic_cast<CMarkPage*>(stack_->currentWidget())) shown->setEnabled(false);
  stack_->setCurrentWidget(noPage_);
  if (CMarkPage* page = Page(current_->Kind())) {
    page->SetMark(current_.get());
    page->setEnabled(true);
    stack_->setCurrentWidget(page);
    // From here on, picker notifications go to this page, until the next ShowSelected or
    // ShowProperties(false).
    picker_->SetPage([page](int id, int code) { page->OnControlNotify(id, code); });
  } else {
    // A kind without its page yet: the colours, sides and signatures.
    EnableColorControls(true);
    ShowColorSettings();
    ShowSide(true, current_->sides);
    ShowMirrorOnBack(true, current_->mirrorOnBack != 0);
    ShowSignatureSelection(true, current_->signatureMode, current_->signatureNumber);
    // No placement types are offered, the picker shows no point, and the offsets are emptied and
    // disabled.
    SetAllowedPlacements(0);
    ShowPointPlacement(-1, 0, 0);
    ShowOffsets(false, 0, 0);
  }
  ShowProperties(true);
  // The new page and the controls it showed or hid change the content's height.
  FitPropertiesHeight();
}

CMarkPage* CDlgMarkSettings::ShownPage() const {
  // Null while no mark is selected, and null while the blank widget is in front, since it is not a
  // CMarkPage.
  return current_ ? dynamic_cast<CMarkPage*>(stack_->currentWidget()) : nullptr;
}

void CDlgMarkSettings::ShowProperties(bool show) {
  properties_->setVisible(show);
  if (!show) {
    // Hiding the properties also silences the picker and disables the page, so no shared control
    // writes into a mark that is no longer selected.
    picker_->SetPage(nullptr);
    if (auto* page = dynamic_cast<CMarkPage*>(stack_->currentWidget())) page->setEnabled(false);
    stack_->setCurrentWidget(noPage_);
  }
}

void CDlgMarkSettings::AddMark(MarkKind kind) {
  // The mark is made for the working copy and added at its end, and the new list entry is added at
  // the end too, so row and index keep matching.
  SheetMarkRef mark = CreateMark(kind, working_.get());
  working_->AddMark(mark);
  list_->addItem(KindName(*mark));
  // The row change runs ShowSelected while current_ still holds the previous mark, so the page
  // shown commits into that mark and not into the new one.
  list_->setCurrentRow(list_->count() - 1);
  ShowSelected();
}

void CDlgMarkSettings::DeleteMark() {
  const int row = list_->currentRow();
  const SheetMarkList& marks = working_->Marks();
  if (row < 0 || row >= static_cast<int>(marks.size())) return;
  SheetMarkList kept;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (static_cast<int>(i) != row) kept.push_back(marks[i]);
  }
  // current_ is cleared first, so the ShowSelected below finds no page shown and commits nothing
  // into the mark being removed.
  current_ = SheetMarkRef();
  working_->SetMarks(kept);
  {
    const QSignalBlocker block(list_);
    delete list_->takeItem(row);
    // The row after the removed one is selected, or the new last row. With three marks, deleting
    // row 2 selects row 1, and deleting row 0 selects the new row 0. An empty list selects
    // nothing.
    if (list_->count() > 0) list_->setCurrentRow(std::min(row, list_->count() - 1));
  }
  ShowSelected();
}

std::optional<std::filesystem::path> CDlgMarkSettings::AskFile(bool save, const char* title) {
  QFileDialog dialog(this, QString::fromUtf8(title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // On save any name is allowed and "mrk" is added when it has no suffix; on open only an existing
  // file can be chosen.
  if (save) dialog.setDefaultSuffix(QStringLiteral("mrk"));
  dialog.setNameFilters(NameFilters());
  std::error_code error;
  const std::filesystem::path folder = MarkSetFolder();
  // The mark set folder is made if missing. A failure only sets `error`, and the dialog opens all
  // the same.
  std::filesystem::create_directories(folder, error);
  dialog.setDirectory(QString::fromStdString(folder.string()));
  if (platform::CurrentDialogRunner().DoModal(dialog) != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  // Cancel, or an accepted dialog with no file, gives no path, and the caller does nothing.
  if (files.isEmpty()) return std::nullopt;
  return std::filesystem::path(files.front().toStdString());
}

void CDlgMarkSettings::SaveMarkSet(const std::filesystem::path& path) {
  // The typed spot colours go into the mark first, so the file holds what the edit shows.
  StoreSpotText();
  try {
    SaveMarkSetFile(path, working_->Marks());
  } catch (const std::system_error& error) {
    sink_.Beep();
    sink_.ReportFileError(path, "Cannot write the mark set \"" + path.string() + "\": " + platform::WriteFailureReason(error));
  }
}

void CDlgMarkSettings::LoadMarkSet(const std::filesystem::path& path, bool add) {
  SheetMarkList read;
  // When reading fails, the marks and the list stay as they were.
  if (!LoadMarkSetFile(path, working_.get(), read, sink_)) return;
  // Cleared before the marks change, so FillList's ShowSelected writes no page edit into a mark
  // that the load may have removed.
  current_ = SheetMarkRef();
  if (add) {
    working_->AddMarks(read);
  } else {
    working_->SetMarks(read);
  }
  FillList();
}

void CDlgMarkSettings::EnableColorControls(bool enable) {
  SetEnabled({colorGroup_, all_, selected_, process_[0], process_[1], process_[2], process_[3], spot_, spotEdit_},
             enable);
  if (!enable) {
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{all_, selected_, process_[0], process_[1],
                                                                      process_[2], process_[3], spot_}) {
      // An auto-exclusive radio button cannot be unchecked while it is its group's checked one.
      // Exclusivity is switched off for the uncheck and then restored, for the two radio buttons
      // only.
      b->setAutoExclusive(false);
      b->setChecked(false);
      b->setAutoExclusive(b == all_ || b == selected_);
    }
    spotEdit_->clear();
  }
}

void CDlgMarkSettings::ShowColorSettings() {
  if (!current_) return;
  const SheetMark& m = *current_;
  // Example: allSeparations 0, cyan 1, spotColorsOn 1 shows "Selected", Cyan checked and the spot
  // edit filled and enabled. With allSeparations 1 everything below "All" is unchecked and
  // disabled, whatever the flags hold.
  const bool all = m.allSeparations != 0;
  all_->setChecked(all);
  selected_->setChecked(!all);
  const int flags[4] = {m.cyan, m.magenta, m.yellow, m.black};
  for (int i = 0; i < 4; ++i) process_[i]->setChecked(!all && flags[i] != 0);
  spot_->setChecked(!all && m.spotColorsOn != 0);
  SetEnabled({process_[0], process_[1], process_[2], process_[3], spot_}, !all);
  const bool spotShown = !all && m.spotColorsOn != 0;
  spotEdit_->setPlainText(spotShown ? QString::fromStdString(m.spotColors) : QString());
  spotEdit_->setEnabled(spotShown);
}

void CDlgMarkSettings::StoreSpotText() {
  // Only an enabled edit holds the mark's text; a disabled one is empty, and storing it would wipe
  // the spot colours.
  if (!current_ || !spotEdit_->isEnabled()) return;
  QString text = spotEdit_->toPlainText();
  try {
    current_->SetSpotColors(text.toStdString());
    return;
  } catch (const ImpositionValueError&) {
  }
  // Too long for a record: the longest beginning that fits is kept.
  qsizetype low = 0, high = text.size();
  // A binary search for the longest prefix SetSpotColors accepts, assuming a shorter text never
  // fails where a longer one passes. For 10 characters of which 6 fit: mid 5 passes, 8 fails, 6
  // passes, 7 fails, and 6 characters are kept.
  while (low < high) {
    // Rounding mid up keeps it above low, so each pass narrows the range and the loop ends.
    const qsizetype mid = (low + high + 1) / 2;
    try {
      current_->SetSpotColors(text.left(mid).toStdString());
      low = mid;
    } catch (const ImpositionValueError&) {
      high = mid - 1;
    }
  }
  text.truncate(low);
  current_->SetSpotColors(text.toStdString());
  // The edit shows the cut text, so it agrees with the mark.
  spotEdit_->setPlainText(text);
}

bool CDlgMarkSettings::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the spot edit stores its text. The event still goes on to QDialog.
  if (watched == spotEdit_ && event->type() == QEvent::FocusOut) StoreSpotText();
  return QDialog::eventFilter(watched, event);
}

void CDlgMarkSettings::ShowSide(bool enable, int side) {
  // Sides 1 .. 3 select front, back or both; any other value shows no entry.
  side_->setCurrentIndex(side >= 1 && side <= 3 ? side - 1 : -1);
  SetEnabled({sideLabels_[0], side_, sideLabels_[1]}, enable);
}

void CDlgMarkSettings::ShowMirrorOnBack(bool enable, bool checked) {
  mirror_->setEnabled(enable);
  mirror_->setChecked(checked);
}

void CDlgMarkSettings::ShowSignatureSelection(bool enable, int selection, int number) {
  signatureLabel_->setEnabled(enable);
  signatureSelection_->setEnabled(enable);
  // The number is enabled only for "from first" or "from last". Example: selection 2 and number 5
  // show "from last" with 5.
  signatureNumber_->setEnabled(enable && selection != 0);
  const bool known = selection >= 0 && selection <= 2;
  // A disabled row shows neither a mode nor a number.
  if (!enable) {
    signatureNumber_->clear();
    signatureSelection_->setCurrentIndex(-1);
    return;
  }
  if (selection != 0 && known) {
    signatureNumber_->SetValue(number);
  } else {
    signatureNumber_->clear();
  }
  // A selection outside 0 .. 2 shows no entry and an empty number.
  signatureSelection_->setCurrentIndex(known ? selection : -1);
}

void CDlgMarkSettings::SetAllowedPlacements(int mask) {
  type_->clear();
  // Each set bit 0 .. 5 adds its name, with the bit as data. Example: mask 24 (8 + 16) offers "
  // gutter based line" and " sheet based line". Mask 0 offers nothing and disables the type row.
  for (int i = 0; i < 6; ++i) {
    const int bit = 1 << i;
    if (mask & bit) type_->addItem(QString::fromUtf8(kPlacementNames[i]), bit);
  }
  typeLabel_->setEnabled(mask != 0);
  type_->setEnabled(mask != 0);
  picker_->Reset();
}

// A type that the list does not offer gives index -1, and no entry is selected.
void CDlgMarkSettings::SelectType(int type) { type_->setCurrentIndex(type_->findData(type)); }

void CDlgMarkSettings::ShowPointPlacement(int type, int a, int b) {
  SelectType(type);
  picker_->SetPoint(type, a, b);
  // A point placement always uses the position texts, replacing any line texts left from before.
  help_[0]->setText(QString::fromUtf8(kXPosition));
  help_[1]->setText(QString::fromUtf8(kYPosition));
}

void CDlgMarkSettings::ShowLinePlacement(int type, int index, int vertical) {
  SelectType(type);
  picker_->SetLine(type, index, vertical);
  const char* x = nullptr;
  const char* y = nullptr;
  if (type == 8) {  // a gutter line; "last" is the outer edge of the page block
    // Example: a vertical line with 3 columns gives last = 10. Index 0 reads from the left edge, 1
    // .. 9 read as positions, and 10 or more reads from the right edge. The coordinate along the
    // line is trimmed from its ends.
    const int last = 4 * (vertical ? working_->Columns() : working_->Rows()) - 2;
    if (vertical) {
      x = index <= 0     ? "( X: distance from left edge of trimmed sheet )"
          : index < last ? kXPosition
                         : "( X: distance from right edge of trimmed sheet )";
      y = kYTrim;
    } else {
      x = kXTrim;
      y = index <= 0      ? "( Y: distance from top edge of trimmed sheet )"
          : index >= last ? "( Y: distance from bottom edge of trimmed sheet )"
                          : kYPosition;
    }
  } else if (type == 16) {  // a sheet edge or centre line
    const char* const xs[] = {"( X: distance from the sheet's left edge )", kXPosition,
                              "( X: distance from the sheet's right edge )"};
    const char* const ys[] = {"( Y: distance from the sheet's top edge )", kYPosition,
                              "( Y: distance from the sheet's bottom edge )"};
    // Other indices leave the texts as they were.
    const bool known = index >= 0 && index <= 2;
    if (vertical) {
      x = known ? xs[index] : nullptr;
      y = kYTrim;
    } else {
      x = kXTrim;
      y = known ? ys[index] : nullptr;
    }
  }
  // Types other than 8 and 16 keep the texts they had.
  if (x) help_[0]->setText(QString::fromUtf8(x));
  if (y) help_[1]->setText(QString::fromUtf8(y));
}

void CDlgMarkSettings::ShowOffsets(bool enable, double x, double y) {
  if (enable) {
    offsets_[0]->SetValue(x);
    offsets_[1]->SetValue(y);
  } else {
    // Disabled offsets are emptied, so no value from the previous mark is left showing.
    offsets_[0]->clear();
    offsets_[1]->clear();
  }
  SetEnabled({offsetLabels_[0], offsetLabels_[1], offsetLabels_[2], offsets_[0], offsets_[1], help_[0], help_[1]},
             enable);
}

void CDlgMarkSettings::accept() {
  StoreSpotText();
  // Typed text is stored first, so the check below and the copy to the sheet see it.
  if (CMarkPage* shown = ShownPage()) shown->Commit();
  // A collation mark without a place draws and prints nothing: the dialog
  // stays open on that mark, with the message saying what it lacks.
  if (const int unplaced = FirstUnplacedCollationMark(working_->Marks()); unplaced >= 0) {
    // The row change shows the unplaced mark through ShowSelected, and the dialog stays open on
    // it.
    list_->setCurrentRow(unplaced);
    sink_.ShowMessage(CatalogTextOr("MessageBox", 503, "Warning"),
                      CatalogTextOr("MarkSettings", 2,
                                    "The collation mark has no place yet: pick its place on the sheet picture."),
                      CatalogTextOr("MessageBox", 3, "OK"), 1, 1, 3);
    return;
  }
  // Only the marks go back to the edited sheet; the dimensions applied to the copy in the
  // constructor do not.
  edited_.SetMarks(working_->Marks());
  QDialog::accept();
}

}  // namespace tessel
