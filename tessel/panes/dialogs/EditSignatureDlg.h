// "Edit Signature": the name of a signature and its press sheets, one
// sheet at a time ("%d of %d"). For the shown sheet: the work style, rows
// and columns (pending: they take effect on OK), an automatic size with
// its page layout margins or a custom size with the position of the page
// layout on the press sheet, front and back (the back can follow the
// front, mirrored by the work style), and one value for all column or row
// gutters. Sheets are added as copies of the shown one, deleted and
// stepped through; the shown sheet's marks are edited in "Mark Settings".
//
// The dialog changes the caller's working signature in place and executes
// no operation: the caller turns it into one on OK and drops it on Cancel.
// A sheet's own fields change with their controls; its positioning words
// and values when the sheet is stored (another sheet shown, a sheet added,
// OK). OK checks the name, stores the shown sheet and applies the pending
// dimensions of the sheets where they changed (ApplyPendingDimensions).
#pragma once

#include <QDialog>
#include <QString>
#include <array>

#include "tessel/app/controls/ControlIds.h"
#include "tessel/panes/dialogs/SignatureSheetEdit.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace tessel {

class Signature;
class TemplateSheet;
class ScreenPicture;
class UiSink;
class UnitEdit;

class CDlgEditSignature final : public QDialog, public ControlIds {
public:
  enum : int {
    kName = 1110,
    kCounter = 1158,
    kMarkSettings = 1157,
    kAddSheet = 1146,
    kDeleteSheet = 1147,
    kPreviousSheet = 1148,
    kNextSheet = 1149,
    kWorkStyle = 1115,
    kAutomaticSize = 1150,
    kCustomSize = 1151,
    kWidthLabel = 1159,
    kWidth = 1117,
    kHeightLabel = 1160,
    kHeight = 1118,
    // Automatic size: the margins, by edge (kLeftEdge .. kBottomEdge).
    kMarginsGroup = 1162,
    kMarginsFrontLabel = 1168,
    kFrontMarginCheck = 1129,  // .. 1132
    kFrontMargin = 1133,       // .. 1136
    kMarginsBack = 1145,
    kMarginsMirrored = 1171,
    kBackMarginCheck = 1137,  // .. 1140
    kBackMargin = 1141,       // .. 1144
    // Custom size: the position modes and distances.
    kPositioningGroup = 1161,
    kPositioningFrontLabel = 1163,
    kFrontHorizontalLabel = 1164,
    kFrontHorizontal = 1121,
    kFrontHorizontalDistance = 1122,
    kFrontVerticalLabel = 1165,
    kFrontVertical = 1123,
    kFrontVerticalDistance = 1124,
    kPositioningBack = 1152,
    kPositioningMirrored = 1172,
    kBackHorizontalLabel = 1166,
    kBackHorizontal = 1125,
    kBackHorizontalDistance = 1126,
    kBackVerticalLabel = 1167,
    kBackVertical = 1127,
    kBackVerticalDistance = 1128,
    kColumns = 1120,
    kRows = 1119,
    kColumnGutterCheck = 1153,
    kColumnGutter = 1154,
    kRowGutterCheck = 1155,
    kRowGutter = 1156,
  };
  static constexpr double kMinSheetSize = 1.0;
  static constexpr double kMaxLength = 999999.99;
  static constexpr double kMaxGutter = 9999.99;
  static constexpr int kMaxGrid = 99;

  // `signature` (the caller's working copy) must outlive the dialog; the
  // sheet `initialSheet` is shown first (clamped to the sheets there are).
  // `sink` gets the name messages and the beeps; Mark Settings' previews
  // draw through `screen` (the program's picture, or null).
  CDlgEditSignature(Signature& signature, int initialSheet, bool newSignature, UiSink& sink,
                    QWidget* parent = nullptr, ScreenPicture* screen = nullptr);
  ~CDlgEditSignature() override;

  // Runs the dialog through the installed dialog runner; true for OK.
  bool DoModal();

  // Shows a sheet in the controls, storing the one shown before.
  void ShowSheet(int index);
  // Writes the shown margin or positioning set into the shown sheet.
  void StoreSheet();
  int ShownIndex() const { return index_; }
  TemplateSheet* ShownSheet() const { return sheet_; }
  const SheetMarginSet& Margins() const { return margins_; }
  const SheetPlacementSet& Placement() const { return placement_; }

  // What a unit edit's committed value changes (its notification does this).
  void EditCommitted(int id);

  // The sheet buttons.
  void AddSheet();
  void DeleteSheet();
  void EditMarks();

  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

  // Commits the value being typed, checks the name, stores the shown sheet
  // and applies the pending dimensions.
  void accept() override;

private:
  void LayOut();
  QWidget* MarginsPage();
  QWidget* PositioningPage();
  QGridLayout* SideColumns(bool margins);
  QWidget* EditCell(UnitEdit*& edit, int id, QWidget* parent);

  int PendingStyle() const;
  void ApplySizeMode();
  void ShowFrontMargins();
  void UpdateBackMargins();
  void ShowFrontPlacement();
  void UpdateBackPositioning();
  void ShowGutters();
  void FrontMarginClicked(int edge, bool checked);
  void BackMarginClicked(int edge, bool checked);
  void ListChosen(int side, int axis, int mode);
  void SetAutoBackFlag(bool margins, int which, bool on);
  // What the back margins and the back positioning share: the sheet's
  // automatic flag from "Back side:", and "mirrored" showing the sheet's
  // flag while the back follows the front. True when it follows; the
  // sheet's mirrored flag in `mirrored`.
  bool BackFollowsFront(bool margins, bool& mirrored);
  // A value the model refused: a beep, and the sheet shown again as it is.
  void Refused();
  template <class F>
  void Guarded(F&& change);

  Signature& signature_;
  UiSink& sink_;
  ScreenPicture* screen_;
  const bool newSignature_;
  int index_ = -1;
  TemplateSheet* sheet_ = nullptr;
  SheetMarginSet margins_;
  SheetPlacementSet placement_;
  QString counterFormat_;

  QLineEdit* name_;
  QLabel* counter_;
  QPushButton* markSettings_;
  QPushButton* addSheet_;
  QPushButton* deleteSheet_;
  QPushButton* previous_;
  QPushButton* next_;
  QComboBox* workStyle_;
  QRadioButton* automatic_;
  QRadioButton* custom_;
  QLabel* widthLabel_;
  UnitEdit* width_;
  QLabel* heightLabel_;
  UnitEdit* height_;
  QStackedWidget* placeStack_;
  QGroupBox* marginsGroup_;
  std::array<QCheckBox*, 4> frontCheck_{};
  std::array<UnitEdit*, 4> frontMargin_{};
  QCheckBox* marginsBack_;
  QCheckBox* marginsMirrored_;
  std::array<QCheckBox*, 4> backCheck_{};
  std::array<UnitEdit*, 4> backMargin_{};
  QGroupBox* positioningGroup_;
  std::array<std::array<QComboBox*, 2>, 2> lists_{};
  std::array<std::array<UnitEdit*, 2>, 2> distances_{};
  QCheckBox* positioningBack_;
  QCheckBox* positioningMirrored_;
  UnitEdit* columns_;
  UnitEdit* rows_;
  QCheckBox* columnGutterCheck_;
  UnitEdit* columnGutter_;
  QCheckBox* rowGutterCheck_;
  UnitEdit* rowGutter_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace tessel
