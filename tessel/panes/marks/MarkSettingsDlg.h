// "Mark Settings": the printer's marks of one template sheet. The dialog
// edits a working copy of the sheet (same id, its pending dimensions in
// force) and gives the copy's marks to the sheet only on OK; Cancel drops
// them with the copy.
//
// The list shows the marks in the sheet's order by their kind names; "Add
// mark..." offers the seven kinds, "Delete mark" removes the selected one.
// The properties area shows the selected mark's colours (all separations,
// or process colours and spot names), the sides and signatures it goes on.
// Mark sets (.mrk files) are saved from the working sheet, loaded in place
// of its marks or added to them; a damaged file changes nothing.
#pragma once

#include <QDialog>
#include <filesystem>
#include <memory>
#include <optional>

#include "tessel/app/controls/ControlIds.h"
#include "tessel/imposition/SheetMark.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tessel {

class CMarkPage;
class SheetPositionPicker;
class TemplateSheet;
class ScreenPicture;
class UiSink;
class UnitEdit;

class CDlgMarkSettings final : public QDialog, public ControlIds {
public:
  enum : int {
    kMarkList = 1099,
    kAddMark = 1209,
    kDeleteMark = 1210,
    kLoadSet = 1211,
    kSaveSet = 1212,
    kAddSet = 1213,
    kProperties = 1297,
    kColorGroup = 1277,
    kAllSeparations = 1259,
    kSelectedSeparations = 1260,
    kCyan = 1298,
    kMagenta = 1299,
    kYellow = 1300,
    kBlack = 1301,
    kSpot = 1302,
    kSpotEdit = 1263,
    kMirror = 1270,
    kSide = 1271,
    kSignatureNumber = 1272,
    kSignatureSelection = 1273,
    kPositioning = 1288,
    kTypeLabel = 1290,
    kPlacementType = 1276,
    kOffsetsLabel = 1291,
    kXLabel = 1292,
    kXOffset = 1274,
    kYLabel = 1293,
    kYOffset = 1275,
    kXHelp = 1320,
    kYHelp = 1321,
  };
  static constexpr double kMaxOffset = 999999.99;

  // `sheet` must outlive the dialog; `sink` tells the user of file errors;
  // the previews draw through `screen` (the program's picture, or null).
  CDlgMarkSettings(TemplateSheet& sheet, UiSink& sink, QWidget* parent = nullptr, ScreenPicture* screen = nullptr);
  ~CDlgMarkSettings() override;

  // Runs the dialog through the installed dialog runner; true for OK.
  bool DoModal();

  // The copy being edited and the selected mark (null when none).
  TemplateSheet& WorkingSheet() const { return *working_; }
  SheetMark* CurrentMark() const { return current_.get(); }

  // Adds a mark of that kind to the working sheet and selects it.
  void AddMark(MarkKind kind);
  // Deletes the selected mark; nothing without a selection.
  void DeleteMark();
  // The mark set buttons with the file already chosen.
  void SaveMarkSet(const std::filesystem::path& path);
  void LoadMarkSet(const std::filesystem::path& path, bool add);

  // The shared controls, as a mark's page sets them up.
  void EnableColorControls(bool enable);
  void ShowColorSettings();
  void ShowSide(bool enable, int side);
  void ShowMirrorOnBack(bool enable, bool checked);
  void ShowSignatureSelection(bool enable, int selection, int number);
  // The placement types a kind allows (bits 1 .. 32), the mark's point or
  // line (type -1 leaves the picker inactive), and its offsets in mm.
  void SetAllowedPlacements(int mask);
  void ShowPointPlacement(int type, int a, int b);
  void ShowLinePlacement(int type, int index, int vertical);
  void ShowOffsets(bool enable, double x, double y);
  SheetPositionPicker* Picker() const { return picker_; }
  // Where the pages tell the user (the warning sound for a refused value).
  UiSink& Sink() const { return sink_; }
  // The picture the pages' previews draw through (null: their own).
  ScreenPicture* Screen() const { return screen_; }

  // The page of a kind (null for kinds whose values have no page yet) and
  // the page shown (null when none).
  CMarkPage* Page(MarkKind kind) const { return pages_[static_cast<int>(kind)]; }
  CMarkPage* ShownPage() const;
  // Puts `page` (a page made for this dialog; the dialog owns it) in place
  // of the kind's page, which is deleted; null leaves the kind without a
  // page. A mark of that kind being shown is unselected first.
  void InstallPage(MarkKind kind, CMarkPage* page);

  // A control by its id: the dialog's own before a page's (pages reuse
  // some of the dialog's ids), or null.
  QWidget* Control(int id) const override;
  QMenu* AddMenu() const { return addMenu_; }
  QListWidget* MarkListBox() const { return list_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

  void accept() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The dialog's groups, built and connected in this order (the order
  // they are made in is the tab order).
  void LayOut();
  // The mark list with its buttons on the left.
  void BuildListColumn(QHBoxLayout* top);
  // The kinds "Add mark..." offers.
  void BuildAddMenu();
  void ConnectListButtons();
  // The scrolled frame of the selected mark's properties; returns the
  // widget its rows go in.
  QWidget* BuildPropertiesFrame();
  // One page per kind, the shown one in front.
  void BuildPageStack(QVBoxLayout* props);
  // All separations, or the process colours and spot names chosen.
  void BuildColorGroup(QVBoxLayout* props);
  void ConnectColorGroup();
  // Mirror on back, the sides and the signatures.
  void BuildPlacementRows(QWidget* content, QVBoxLayout* props);
  void ConnectPlacementRows();
  // Where the mark sits: the picker on the working sheet, the placement
  // type, the offsets.
  void BuildPositionGroup(QVBoxLayout* props);
  void BuildOffsetRows(QGridLayout* pos);
  void BuildOkCancelRow(QVBoxLayout* right);
  // Keeps the properties frame as wide as its widest page.
  void FitPropertiesWidth();
  // Keeps the properties content at its preferred height (it scrolls).
  void FitPropertiesHeight();
  void FillList();
  void ShowSelected();
  void ShowProperties(bool show);
  void SelectType(int type);
  void StoreSpotText();
  std::optional<std::filesystem::path> AskFile(bool save, const char* title);

  TemplateSheet& edited_;
  UiSink& sink_;
  ScreenPicture* screen_;
  std::unique_ptr<TemplateSheet> working_;
  SheetMarkRef current_;
  QString captionFormat_;

  QListWidget* list_;
  QPushButton* addButton_;
  QMenu* addMenu_;
  QPushButton* deleteButton_;
  QPushButton* loadButton_;
  QPushButton* saveButton_;
  QPushButton* addSetButton_;
  QGroupBox* properties_;
  QScrollArea* scroll_ = nullptr;
  QStackedWidget* stack_;
  QWidget* noPage_;
  CMarkPage* pages_[7] = {};
  QGroupBox* colorGroup_;
  QRadioButton* all_;
  QRadioButton* selected_;
  QCheckBox* process_[4];
  QCheckBox* spot_;
  QPlainTextEdit* spotEdit_;
  QCheckBox* mirror_;
  QLabel* sideLabels_[2];
  QComboBox* side_;
  QLabel* signatureLabel_;
  UnitEdit* signatureNumber_;
  QComboBox* signatureSelection_;
  QGroupBox* positioning_;
  SheetPositionPicker* picker_;
  QLabel* typeLabel_;
  QComboBox* type_;
  QLabel* offsetLabels_[3];
  UnitEdit* offsets_[2];
  QLabel* help_[2];
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace tessel
