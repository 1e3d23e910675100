// "Print page layouts": where the layouts of a layout document go (a PDF
// file, a device independent PostScript file, or a print queue), which of
// them, how layouts holding lists of plates print and how the page is
// sized. The widgets show what the dialog model decides (UpdateControls,
// ConfirmPrintDialog); the settings are read when the dialog opens and
// stored only at a successful OK.
//
// "Properties" edits what a raw queue cannot tell of its device (its
// resolution, printable area, offsets, scale and whether it takes
// PostScript), kept per queue in the settings store.
#pragma once

#include <QDialog>
#include <QStyledItemDelegate>
#include <string>
#include <vector>

#include "platform/RawPrinter.h"
#include "tessel/app/controls/ControlIds.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/output/PrintSettings.h"
#include "tessel/output/PrinterList.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tessel {

// The printer list's rows: a one-pixel line below the second file output
// separates the file outputs from the queues (in the list, not in the
// selection field).
class PrinterSeparatorDelegate final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CDlgPrint final : public QDialog, public ControlIds {
public:
  // The controls the dialog keeps by id (Get<T>(id)).
  enum : int {
    kPrinterName = 1139,
    kProperties = 1025,
    kStatusLabel = 1095,
    kTypeLabel = 1094,
    kCommentLabel = 1096,
    kWhereLabel = 1097,
    kStatus = 1099,
    kType = 1098,
    kComment = 1100,
    kWhere = 1101,
    kWhereChoice = 1196,  // in place of kWhere for a file output
    kLayoutSize = 1195,
    kPageNames = 1182,
    kFitToPage = 1183,
    kPrintToFile = 1040,
    kRangeGroup = 1072,
    kAllLayouts = 1184,
    kCurrentLayout = 1185,
    kListedLayouts = 1186,
    kRange = 1188,
    kRangeNote = 1189,
    kOddEven = 1187,
    kAllTypeGroup = 1194,
    kAsPreview = 1192,
    kAsSeparations = 1193,
    kColoursLabel = 1190,
    kColourList = 1191,
  };

  // The lists are the caller's: filtered in place at OK, untouched on
  // Cancel.
  CDlgPrint(std::vector<int>& layouts, int currentLayout, std::vector<std::string>& colours, bool hasPlateLists,
            output::PrinterList printers, QWidget* parent = nullptr);

  int DoModal();

  // What the job reads after OK.
  const output::PrintDialogResult& Result() const { return result_; }
  // The chosen entry of the printer list, and its queue (null for a file
  // output).
  std::string SelectedName() const;
  const platform::PrinterInfo* SelectedPrinter() const;
  const output::PrinterList& Printers() const { return printers_; }

  QPushButton* OkButton() const { return ok_; }

  void accept() override;

private:
  void Build();
  void OnPrinterChanged(int index);
  void OnProperties();
  void SetPrintRangeMode(int mode);
  void UpdateControls();
  void EnableColourList();
  void ShowPrinterFields();
  platform::PrinterCaps CapsOf(std::size_t index) const;
  std::size_t Selected() const;

  std::vector<int>& layouts_;
  int currentLayout_;
  std::vector<std::string>& colours_;
  bool hasPlateLists_;
  output::PrinterList printers_;
  output::PrintSettings settings_;
  output::PrintControls controls_;
  output::PrintDialogResult result_;
  std::vector<bool> colourChecked_;
  int oddEvenChoice_ = 0;
  bool printToFileFlag_ = false;
  bool updating_ = false;

  QComboBox* printer_ = nullptr;
  QPushButton* properties_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QLabel* typeLabel_ = nullptr;
  QLabel* commentLabel_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* type_ = nullptr;
  QLabel* comment_ = nullptr;
  QLabel* whereValue_ = nullptr;
  QComboBox* where_ = nullptr;
  QCheckBox* layoutSize_ = nullptr;
  QCheckBox* pageNames_ = nullptr;
  QCheckBox* fitToPage_ = nullptr;
  QCheckBox* printToFile_ = nullptr;
  QRadioButton* all_ = nullptr;
  QRadioButton* current_ = nullptr;
  QRadioButton* listed_ = nullptr;
  QLineEdit* range_ = nullptr;
  QLabel* rangeNote_ = nullptr;
  QComboBox* oddEven_ = nullptr;
  QGroupBox* allType_ = nullptr;
  QRadioButton* preview_ = nullptr;
  QRadioButton* separations_ = nullptr;
  QLabel* coloursLabel_ = nullptr;
  QListWidget* colourList_ = nullptr;
  QPushButton* ok_ = nullptr;
};

// "Printer Properties": the device of one queue as the print job sees it.
// OK stores the values for the queue; Cancel stores nothing.
class DlgPrinterProperties final : public QDialog {
public:
  DlgPrinterProperties(const std::string& printer, const platform::PrinterCaps& caps, QWidget* parent = nullptr);
  platform::PrinterCaps Caps() const;

  QSpinBox* DpiX() const { return dpiX_; }
  QSpinBox* DpiY() const { return dpiY_; }
  QCheckBox* PostScript() const { return postScript_; }

private:
  QSpinBox* dpiX_;
  QSpinBox* dpiY_;
  QSpinBox* printableW_;
  QSpinBox* printableH_;
  QSpinBox* offsetX_;
  QSpinBox* offsetY_;
  QSpinBox* physicalW_;
  QSpinBox* physicalH_;
  QSpinBox* scale_;
  QCheckBox* postScript_;
};

// A text of the catalog section "Print" or "PrintToPrinter".
const CTextCatalogEntry& PrintEntry(const char* section, int id);

}  // namespace tessel
