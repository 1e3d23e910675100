/*
 * Builds and runs the layout print dialog and its per-queue properties dialog, turning widget
 * events into PrintSettings changes and mirroring back the control states that
 * output::UpdateControls computes from them. The constructor loads the settings and builds the
 * widgets. With updating_ set so the signal handlers stay quiet, it then selects the initial
 * output and fills the colour list before one explicit ShowPrinterFields and UpdateControls. Every
 * handler that changes a setting, the selected entry or a queue's stored caps ends in
 * UpdateControls. accept passes the shown widget state to output::ConfirmPrintDialog, and a range
 * error keeps the dialog open.
 */
#include "tessel/app/print/PrintDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/SettingsStore.h"
#include "platform/qt/DialogRunner.h"
#include "tessel/app/controls/WidgetGroup.h"
#include "tessel/app/frame/ShowMessage.h"
#include "tessel/model/RegSettings.h"

namespace tessel {

// Looks the id up in the named catalog section; a missing section or id yields one shared static
// entry built as (0, nullptr), so callers always get a reference, never a null.
const CTextCatalogEntry& PrintEntry(const char* section, int id) {
  static const CTextCatalogEntry none(0, nullptr);
  CTextCatalogSection* s = TextCatalog::Instance().FindSection(section);
  const CTextCatalogEntry* entry = s ? s->Find(id) : nullptr;
  return entry ? *entry : none;
}

namespace {

QString Text(int id) { return QString::fromStdString(PrintEntry("Print", id).Text()); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Paints the row normally, then draws a line along row 1's bottom edge in the palette's text
// colour; with two rows or fewer no queues follow the file outputs, so no line is drawn.
// save/restore keeps the changed pen out of later rows.
void PrinterSeparatorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  if (index.row() != 1 || index.model()->rowCount() <= 2) return;
  painter->save();
  painter->setPen(option.palette.color(QPalette::WindowText));
  const int y = option.rect.bottom();
  painter->drawLine(option.rect.left(), y, option.rect.right(), y);
  painter->restore();
}

// The caller's layout and colour lists are held by reference, so they must outlive the dialog.
CDlgPrint::CDlgPrint(std::vector<int>& layouts, int currentLayout, std::vector<std::string>& colours,
                     bool hasPlateLists, output::PrinterList printers, QWidget* parent)
    : QDialog(parent),
      layouts_(layouts),
      currentLayout_(currentLayout),
      colours_(colours),
      hasPlateLists_(hasPlateLists),
      printers_(std::move(printers)) {
  setWindowTitle(QStringLiteral("Print page layouts"));
  settings_.Load();
  Build();

  // Set while the widgets are seeded: setCurrentIndex would otherwise run OnPrinterChanged through
  // currentIndexChanged, and the check states set below would reach the colour list's itemChanged
  // handler.
  updating_ = true;
  printer_->setCurrentIndex(static_cast<int>(printers_.Initial(settings_.outputType)));
  // With no queue listed the printer output falls back to the PDF file.
  settings_.outputType = output::PrinterList::OutputTypeOf(Selected());
  where_->setCurrentIndex(settings_.writePSPrintAs);
  // With one layout or none only the current layout can print, so the range choices are disabled
  // and mode 0 is shown, while settings_.printRange keeps its stored value.
  if (layouts_.size() <= 1) {
    SetEnabled({all_, listed_, range_, rangeNote_}, false);
    SetPrintRangeMode(0);
  } else {
    SetPrintRangeMode(settings_.printRange);
  }
  // Without plate lists the '.all' group stays disabled for the dialog's life.
  if (!hasPlateLists_) {
    allType_->setEnabled(false);
  }
  colourChecked_.assign(colours_.size(), true);
  for (const std::string& colour : colours_) {
    auto* item = new QListWidgetItem(Q(colour), colourList_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  if (colours_.empty()) {
    coloursLabel_->setEnabled(false);
    colourList_->setEnabled(false);
  }
  // The suppressed signals did not run, so the printer fields and control states are brought up to
  // date once here.
  updating_ = false;
  ShowPrinterFields();
  UpdateControls();
}

// Each Keep call files the widget under its enum id and returns it, so the same pointer also lands
// in the matching member.
void CDlgPrint::Build() {
  auto* top = new QVBoxLayout(this);

  auto* printerBox = new QGroupBox(QStringLiteral("Printer"), this);
  auto* grid = new QGridLayout(printerBox);
  printer_ = Keep(new QComboBox(printerBox), kPrinterName);
  printer_->setObjectName(QStringLiteral("printerName"));
  // The two file outputs show the catalog's names for them (texts 4, 5).
  const auto& names = printers_.Names();
  // Entries from 2 on are queue names, so the combo index is also the index into Names() and the
  // printer list.
  for (std::size_t i = 0; i < names.size(); ++i) printer_->addItem(i < 2 ? Text(static_cast<int>(4 + i)) : Q(names[i]));
  printer_->setItemDelegate(new PrinterSeparatorDelegate(printer_));
  properties_ = Keep(new QPushButton(QStringLiteral("&Properties"), printerBox), kProperties);
  auto* nameLabel = new QLabel(QStringLiteral("&Name:"), printerBox);
  nameLabel->setBuddy(printer_);
  grid->addWidget(nameLabel, 0, 0);
  grid->addWidget(printer_, 0, 1);
  grid->addWidget(properties_, 0, 2);
  statusLabel_ = Keep(new QLabel(QStringLiteral("Status:"), printerBox), kStatusLabel);
  typeLabel_ = Keep(new QLabel(QStringLiteral("Type:"), printerBox), kTypeLabel);
  commentLabel_ = Keep(new QLabel(QStringLiteral("Comment:"), printerBox), kCommentLabel);
  status_ = Keep(new QLabel(printerBox), kStatus);
  type_ = Keep(new QLabel(printerBox), kType);
  comment_ = Keep(new QLabel(printerBox), kComment);
  whereValue_ = Keep(new QLabel(printerBox), kWhere);
  where_ = Keep(new QComboBox(printerBox), kWhereChoice);
  where_->setObjectName(QStringLiteral("where"));
  for (int id : {6, 7, 8}) where_->addItem(Text(id));
  // Rows 1 to 4 hold status, type, where and comment; the where row carries both the plain value
  // label and the where choice, of which UpdateControls shows one.
  int row = 1;
  for (auto [label, value] : {std::pair{statusLabel_, status_}, {typeLabel_, type_}}) {
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row++, 1, 1, 2);
  }
  grid->addWidget(Keep(new QLabel(QStringLiteral("Where:"), printerBox), kWhereLabel), row, 0);
  auto* whereRow = new QHBoxLayout;
  whereRow->addWidget(whereValue_, 1);
  whereRow->addWidget(where_, 1);
  grid->addLayout(whereRow, row++, 1, 1, 2);
  grid->addWidget(commentLabel_, row, 0);
  grid->addWidget(comment_, row++, 1, 1, 2);
  layoutSize_ = Keep(new QCheckBox(QStringLiteral("Use page layout size as paper size"), printerBox), kLayoutSize);
  pageNames_ = Keep(new QCheckBox(QStringLiteral("Print page names"), printerBox), kPageNames);
  fitToPage_ = Keep(new QCheckBox(QStringLiteral("Fit to page"), printerBox), kFitToPage);
  printToFile_ = Keep(new QCheckBox(QStringLiteral("Print to fi&le"), printerBox), kPrintToFile);
  grid->addWidget(layoutSize_, row, 0, 1, 2);
  grid->addWidget(printToFile_, row++, 2);
  grid->addWidget(fitToPage_, row, 0, 1, 2);
  grid->addWidget(pageNames_, row++, 2);
  top->addWidget(printerBox);

  auto* middle = new QHBoxLayout;
  auto* rangeBox = Keep(new QGroupBox(QStringLiteral("Print range"), this), kRangeGroup);
  auto* rangeGrid = new QGridLayout(rangeBox);
  all_ = Keep(new QRadioButton(QStringLiteral("All page layouts in the group"), rangeBox), kAllLayouts);
  current_ = Keep(new QRadioButton(QStringLiteral("Current page layout"), rangeBox), kCurrentLayout);
  listed_ = Keep(new QRadioButton(QStringLiteral("Page layouts:"), rangeBox), kListedLayouts);
  range_ = Keep(new QLineEdit(rangeBox), kRange);
  range_->setObjectName(QStringLiteral("range"));
  range_->setMaxLength(499);
  rangeNote_ = Keep(new QLabel(QStringLiteral("layout indexes and/or index ranges, for example: 1,3-6,11"), rangeBox),
                    kRangeNote);
  rangeNote_->setWordWrap(true);
  oddEven_ = Keep(new QComboBox(rangeBox), kOddEven);
  oddEven_->setObjectName(QStringLiteral("oddEven"));
  for (int id : {1, 2, 3}) oddEven_->addItem(Text(id));
  rangeGrid->addWidget(all_, 0, 0, 1, 2);
  rangeGrid->addWidget(current_, 1, 0, 1, 2);
  rangeGrid->addWidget(listed_, 2, 0);
  rangeGrid->addWidget(range_, 2, 1);
  rangeGrid->addWidget(rangeNote_, 3, 0, 1, 2);
  rangeGrid->addWidget(new QLabel(QStringLiteral("Print:"), rangeBox), 4, 0);
  rangeGrid->addWidget(oddEven_, 4, 1);
  rangeGrid->setRowStretch(5, 1);
  middle->addWidget(rangeBox, 1);

  allType_ = Keep(new QGroupBox(QStringLiteral("'.all' type layout printing"), this), kAllTypeGroup);
  auto* allGrid = new QVBoxLayout(allType_);
  preview_ = Keep(new QRadioButton(QStringLiteral("print as color preview"), allType_), kAsPreview);
  separations_ = Keep(new QRadioButton(QStringLiteral("print as separations"), allType_), kAsSeparations);
  coloursLabel_ = Keep(new QLabel(QStringLiteral("Print colors:"), allType_), kColoursLabel);
  colourList_ = Keep(new QListWidget(allType_), kColourList);
  colourList_->setObjectName(QStringLiteral("colours"));
  allGrid->addWidget(preview_);
  allGrid->addWidget(separations_);
  allGrid->addWidget(coloursLabel_);
  allGrid->addWidget(colourList_);
  middle->addWidget(allType_, 1);
  top->addLayout(middle);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setDefault(true);
  top->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  connect(printer_, &QComboBox::currentIndexChanged, this, [this](int index) { OnPrinterChanged(index); });
  connect(properties_, &QPushButton::clicked, this, [this] { OnProperties(); });
  // Clicking current or all stores the mode in settings_.printRange; the listed mode, by click or
  // by typing in the range field, only switches the radios, and accept reads the mode back from
  // them.
  connect(current_, &QRadioButton::clicked, this, [this] {
    settings_.printRange = 0;
    SetPrintRangeMode(0);
  });
  connect(all_, &QRadioButton::clicked, this, [this] {
    settings_.printRange = 1;
    SetPrintRangeMode(1);
  });
  connect(listed_, &QRadioButton::clicked, this, [this] { SetPrintRangeMode(2); });
  connect(range_, &QLineEdit::textEdited, this, [this] { SetPrintRangeMode(2); });
  // activated fires only for user choices, so the entry 0 that SetPrintRangeMode shows in mode 0
  // never overwrites the remembered choice.
  connect(oddEven_, &QComboBox::activated, this, [this](int index) { oddEvenChoice_ = index; });
  connect(preview_, &QRadioButton::clicked, this, [this] {
    settings_.allTypeAsColor = true;
    UpdateControls();
  });
  connect(separations_, &QRadioButton::clicked, this, [this] {
    settings_.allTypeAsColor = false;
    UpdateControls();
  });
  // Records the user's check so EnableColourList can show it again after the list was disabled;
  // changes made by code (updating_) or while the list is disabled are ignored, and the row bound
  // skips items the vector does not cover.
  connect(colourList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (updating_ || !colourList_->isEnabled()) return;
    const int row = colourList_->row(item);
    if (row >= 0 && static_cast<std::size_t>(row) < colourChecked_.size())
      colourChecked_[static_cast<std::size_t>(row)] = item->checkState() == Qt::Checked;
  });
  connect(pageNames_, &QCheckBox::clicked, this, [this](bool on) { settings_.printPageNames = on; });
  // Fit to page and layout size are also stored as a pair under the selected entry's name through
  // SetForPrinter, then the control states are recomputed.
  connect(fitToPage_, &QCheckBox::clicked, this, [this](bool on) {
    settings_.fit2Page = on;
    settings_.SetForPrinter(SelectedName(), {settings_.layoutSize, settings_.fit2Page});
    UpdateControls();
  });
  // Print to file lives only in this member; UpdateControls passes it to the model, whose answer
  // then sets the box's check and enabled state.
  connect(printToFile_, &QCheckBox::clicked, this, [this](bool on) { printToFileFlag_ = on; });
  connect(layoutSize_, &QCheckBox::clicked, this, [this](bool on) {
    settings_.layoutSize = on;
    settings_.SetForPrinter(SelectedName(), {settings_.layoutSize, settings_.fit2Page});
    UpdateControls();
  });
}

// Runs through the installed dialog runner and returns its QDialog result code.
int CDlgPrint::DoModal() { return platform::CurrentDialogRunner().DoModal(*this); }

// An empty combo reports -1, read as entry 0.
std::size_t CDlgPrint::Selected() const {
  const int index = printer_->currentIndex();
  return index < 0 ? 0 : static_cast<std::size_t>(index);
}

// Empty when the index lies past the name list, as with an empty list.
std::string CDlgPrint::SelectedName() const {
  const auto& names = printers_.Names();
  const std::size_t index = Selected();
  return index < names.size() ? names[index] : std::string();
}

const platform::PrinterInfo* CDlgPrint::SelectedPrinter() const { return printers_.Printer(Selected()); }

// Entries without a queue (the file outputs) and a missing settings store give default-constructed
// caps; otherwise the queue's stored caps are loaded by its name.
platform::PrinterCaps CDlgPrint::CapsOf(std::size_t index) const {
  const platform::PrinterInfo* printer = printers_.Printer(index);
  platform::SettingsStore* store = SettingsStoreInUse();
  if (!printer || !store) return {};
  return platform::LoadPrinterCaps(*store, printer->name);
}

// Ignored while the constructor seeds the widgets and for index -1 from an emptied combo; the
// output type is updated first because UpdateControls hands settings_ to ControlInput.
void CDlgPrint::OnPrinterChanged(int index) {
  if (updating_ || index < 0) return;
  settings_.outputType = output::PrinterList::OutputTypeOf(static_cast<std::size_t>(index));
  ShowPrinterFields();
  UpdateControls();
}

// For a queue the labels are enabled and its state ("unknown" when empty), model and info are
// shown, with the device URI as the where value or its location when there is no URI; otherwise
// the labels are disabled and the values cleared.
void CDlgPrint::ShowPrinterFields() {
  const platform::PrinterInfo* printer = SelectedPrinter();
  SetEnabled({statusLabel_, typeLabel_, commentLabel_}, printer != nullptr);
  if (printer) {
    status_->setText(Q(printer->state.empty() ? std::string("unknown") : printer->state));
    type_->setText(Q(printer->model));
    comment_->setText(Q(printer->info));
    whereValue_->setText(Q(printer->deviceUri.empty() ? printer->location : printer->deviceUri));
  } else {
    for (QLabel* value : {status_, type_, comment_, whereValue_}) value->clear();
  }
}

// Mode 0 prints only the current layout, so odd/even shows entry 0 and is disabled; other modes
// show the remembered choice, e.g. choosing entry 2 in mode 2, then mode 0, then mode 1 shows
// entry 2 again.
void CDlgPrint::SetPrintRangeMode(int mode) {
  current_->setChecked(mode == 0);
  all_->setChecked(mode == 1);
  listed_->setChecked(mode == 2);
  oddEven_->setCurrentIndex(mode == 0 ? 0 : oddEvenChoice_);
  oddEven_->setEnabled(mode != 0);
}

// Builds the model's input from the printer list, the current settings and the entry's caps, adds
// the three facts only the dialog knows, and lets output::UpdateControls decide every check and
// enabled state.
void CDlgPrint::UpdateControls() {
  const std::size_t index = Selected();
  output::PrintControlInput in = printers_.ControlInput(index, settings_, CapsOf(index));
  in.printToFile = printToFileFlag_;
  in.hasPlateLists = hasPlateLists_;
  in.hasColours = !colours_.empty();
  controls_ = output::UpdateControls(in);

  properties_->setEnabled(controls_.properties);
  // Exactly one of the where value label and the where choice is visible.
  whereValue_->setVisible(!controls_.whereList);
  where_->setVisible(controls_.whereList);
  where_->setEnabled(controls_.whereList);
  auto show = [](QAbstractButton* button, const output::ControlState& state) {
    button->setChecked(state.checked);
    button->setEnabled(state.enabled);
  };
  show(printToFile_, controls_.printToFile);
  show(layoutSize_, controls_.layoutSize);
  show(fitToPage_, controls_.fitToPage);
  show(pageNames_, controls_.pageNames);
  // Exactly one of the two radios ends up checked, the one controls_.colourPreview selects.
  if (hasPlateLists_) {
    preview_->setEnabled(controls_.colourPreview.enabled);
    separations_->setEnabled(controls_.separations.enabled);
    (controls_.colourPreview.checked ? preview_ : separations_)->setChecked(true);
  }
  EnableColourList();
}

// With updating_ set the itemChanged handler leaves colourChecked_ alone. A disabled list shows
// every colour checked, an enabled one the remembered choices, so a colour unchecked before the
// list was disabled comes back unchecked when it is enabled again.
void CDlgPrint::EnableColourList() {
  if (colours_.empty()) return;
  updating_ = true;
  colourList_->setEnabled(controls_.colourList);
  for (int row = 0; row < colourList_->count(); ++row) {
    const bool checked = !controls_.colourList || colourChecked_[static_cast<std::size_t>(row)];
    colourList_->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
  updating_ = false;
}

// Only a queue with a settings store has properties to edit. On OK the caps are saved under the
// queue's name and the controls recomputed, since CapsOf feeds them to UpdateControls; Cancel
// changes nothing.
void CDlgPrint::OnProperties() {
  const platform::PrinterInfo* printer = SelectedPrinter();
  platform::SettingsStore* store = SettingsStoreInUse();
  if (!printer || !store) return;
  DlgPrinterProperties properties(printer->name, CapsOf(Selected()), this);
  if (platform::CurrentDialogRunner().DoModal(properties) != QDialog::Accepted) return;
  platform::SavePrinterCaps(*store, printer->name, properties.Caps());
  UpdateControls();
}

void CDlgPrint::accept() {
  output::PrintDialogShown shown;
  // Neither current nor listed checked means all (1).
  shown.rangeMode = current_->isChecked() ? 0 : listed_->isChecked() ? 2 : 1;
  shown.rangeText = range_->text().toStdString();
  shown.oddEven = oddEven_->currentIndex();
  // Read from the list as displayed, so a disabled list reports every colour checked.
  for (int row = 0; row < colourList_->count(); ++row)
    shown.colourChecked.push_back(colourList_->item(row)->checkState() == Qt::Checked);
  shown.where = where_->currentIndex();
  shown.controls = controls_;
  // ConfirmPrintDialog gets the caller's layout and colour lists by reference, together with
  // result_ to fill.
  output::RangeParse range = output::ConfirmPrintDialog(settings_, printers_.Names(), shown, layouts_,
                                                        currentLayout_, colours_, result_);
  // A bad range shows the catalog text range.text and keeps the dialog open with focus in the
  // range field; only for text 10 is the caret also placed at range.caret.
  if (!range.ok) {
    ShowMessage(MessageBoxEntry(501), PrintEntry("Print", range.text), MessageBoxEntry(3), 1, 1, 4);
    range_->setFocus();
    if (range.text == 10) range_->setCursorPosition(static_cast<int>(range.caret));
    return;
  }
  QDialog::accept();
}

// QSpinBox::setValue clamps to the range, so a stored value outside it, such as a dpi of 0, shows
// as the bound (1) and is saved as such on OK.
DlgPrinterProperties::DlgPrinterProperties(const std::string& printer, const platform::PrinterCaps& caps,
                                             QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Printer Properties"));
  auto* form = new QFormLayout(this);
  form->addRow(new QLabel(Q(printer), this));
  auto spin = [&](const char* label, int min, int max, int value) {
    auto* box = new QSpinBox(this);
    box->setRange(min, max);
    box->setValue(value);
    form->addRow(QString::fromUtf8(label), box);
    return box;
  };
  dpiX_ = spin("Horizontal resolution (dpi):", 1, 10000, caps.dpiX);
  dpiY_ = spin("Vertical resolution (dpi):", 1, 10000, caps.dpiY);
  printableW_ = spin("Printable width (pixels):", 1, 10000000, caps.printableW);
  printableH_ = spin("Printable height (pixels):", 1, 10000000, caps.printableH);
  offsetX_ = spin("Left offset (pixels):", 0, 10000000, caps.offsetX);
  offsetY_ = spin("Top offset (pixels):", 0, 10000000, caps.offsetY);
  physicalW_ = spin("Paper width (pixels):", 1, 10000000, caps.physicalW);
  physicalH_ = spin("Paper height (pixels):", 1, 10000000, caps.physicalH);
  scale_ = spin("Scale (%):", 1, 1000, caps.scalePercent);
  postScript_ = new QCheckBox(QStringLiteral("Takes PostScript"), this);
  postScript_->setChecked(caps.acceptsPostScript);
  form->addRow(postScript_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Reads the spin boxes and checkbox back into a fresh PrinterCaps; OnProperties calls it only
// after OK.
platform::PrinterCaps DlgPrinterProperties::Caps() const {
  platform::PrinterCaps caps;
  caps.dpiX = dpiX_->value();
  caps.dpiY = dpiY_->value();
  caps.printableW = printableW_->value();
  caps.printableH = printableH_->value();
  caps.offsetX = offsetX_->value();
  caps.offsetY = offsetY_->value();
  caps.physicalW = physicalW_->value();
  caps.physicalH = physicalH_->value();
  caps.scalePercent = scale_->value();
  caps.acceptsPostScript = postScript_->isChecked();
  return caps;
}

}  // namespace tessel
