// The property pages of the Mark Settings dialog, one per mark kind. A page
// shows its mark's own values, writes each change back at once, and sets up
// the controls all kinds share through the dialog when it is given a mark.
#pragma once

#include <QListWidget>
#include <QPixmap>
#include <QWidget>
#include <initializer_list>
#include <vector>

#include "tessel/app/controls/ControlIds.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace tessel {

class CDlgBrowseImageMark;
class CDlgMarkSettings;
class CRegStringSetting;
class MarkPreviewCtrl;
class SheetBlockMark;
class SheetCollationMark;
class SheetLineMark;
class SheetMark;
class UnitEdit;

class CMarkPage : public QWidget, public ControlIds {
public:
  explicit CMarkPage(CDlgMarkSettings& dialog);
  // Makes `mark` (held by the dialog) the page's mark and shows it.
  virtual void SetMark(SheetMark* mark) = 0;
  // A notification of the dialog's offset edits or the position picker
  // (control id and code), sent on to the page shown.
  virtual void OnControlNotify(int /*id*/, int /*code*/) {}
  // Stores what an edit holds that is written only when left (before the
  // dialog shows another mark or takes OK).
  virtual void Commit() {}
  SheetMark* Mark() const { return mark_; }

protected:
  CDlgMarkSettings& dialog_;
  SheetMark* mark_ = nullptr;
};

// The pages of line marks (crop, folding, registration): lengths in the
// program's unit, each written to its field of the mark when committed.
class LineMarkPage : public CMarkPage {
public:
  static constexpr double kMaxLength = 99999.99;
  struct Field {
    int id;
    const char* label;
    double SheetLineMark::*value;
  };
  LineMarkPage(CDlgMarkSettings& dialog, std::initializer_list<Field> fields);
  void SetMark(SheetMark* mark) override;

protected:
  QGridLayout* grid_;

private:
  std::vector<Field> fields_;
  std::vector<UnitEdit*> edits_;
};

class CCropMarkPage final : public LineMarkPage {
public:
  enum : int { kLineLength = 1110, kLineWidth = 1111, kDistance = 1112 };
  explicit CCropMarkPage(CDlgMarkSettings& dialog);
};

class CFoldingMarkPage final : public LineMarkPage {
public:
  enum : int { kLineLength = 1113, kLineWidth = 1114, kDistance = 1115 };
  explicit CFoldingMarkPage(CDlgMarkSettings& dialog);
};

// The registration symbols side by side, each a square as high as the
// list: a cross with an open circle (0) and with a filled circle (1).
class MarkShapeList final : public QListWidget {
public:
  enum : int { kId = 1121 };
  explicit MarkShapeList(QWidget* parent = nullptr);
  // Selects the shape's entry; none for a shape the list does not hold.
  void SetShape(int shape);
  int ItemSide() const;

protected:
  void resizeEvent(QResizeEvent* event) override;
};

class CRegistrationMarkPage final : public LineMarkPage {
public:
  enum : int { kMarkSize = 1118, kDistance = 1119 };
  explicit CRegistrationMarkPage(CDlgMarkSettings& dialog);
  void SetMark(SheetMark* mark) override;
  MarkShapeList* Shapes() const { return shapes_; }

private:
  MarkShapeList* shapes_;
};

// The pictures of the collation page's text orientation: icons 219 .. 223
// for a place on a vertical gutter and 224 .. 228 for one on a horizontal
// gutter, each for "none", 0°, 90°, 180° and 270° in that order. The bar
// lies along its gutter; a letter F beside it turns as the numbers do
// (counter-clockwise), and "none" shows the bar alone. A null pixmap for
// other ids.
QPixmap CollationIcon(int id);

// Collation marks: the bar's segments, its numbering text and where on the
// sheet's gutters it stands (the picker's collation places).
class CCollationMarkPage final : public CMarkPage {
public:
  enum : int {
    kSegmentWidth = 1267,
    kSegmentLength = 1268,
    kStepDistance = 1266,
    kZigzag = 1265,
    kEmptyArea = 1269,
    kOrientation = 1264,
    kOrientationIcon = 1272,
    kStart = 1275,
    kStep = 1276,
  };
  static constexpr int kFirstIcon = 219;
  static constexpr int kFirstHorizontalIcon = 224;
  explicit CCollationMarkPage(CDlgMarkSettings& dialog);
  void SetMark(SheetMark* mark) override;
  // The picker's pick (1289) becomes the mark's place.
  void OnControlNotify(int id, int code) override;
  // The icon shown, 0 when none.
  int IconId() const { return iconId_; }

private:
  // The icon, and the numbering controls by the orientation chosen.
  void RefreshOrientation();

  QComboBox* orientation_;
  QLabel* icon_;
  QLabel* numberingLabels_[2];
  UnitEdit* start_;
  UnitEdit* step_;
  QCheckBox* zigzag_;
  std::vector<std::pair<UnitEdit*, double SheetCollationMark::*>> lengths_;
  int iconId_ = 0;
};

// The parts of the text, calibration and image pages that are alike: the
// mark's point picked in the preview, the anchor picked on the sheet and
// the offsets typed in the dialog, each written to both sides.
class BlockMarkPage : public CMarkPage {
public:
  using CMarkPage::CMarkPage;
  MarkPreviewCtrl* Preview() const { return preview_; }

protected:
  // The preview's pick as the positioning point on the mark, both sides.
  void StorePreviewPoint(int x, int y);
  // The offsets (1274, 1275, to the fields the placement shows them from)
  // and the picker's point (1289); false for any other notification.
  bool StorePointNotify(int id, int code);
  // The dialog's shared controls for a block: the colours enabled or not,
  // the placement types of `mask`, then the mark's placement.
  void ShowSharedControls(bool colours, int mask);
  // The mark's point or line on the picker with its offsets; the preview
  // offers its points for a point placement only.
  void ShowPlacement();
  SheetBlockMark* Block() const;
  // The preview under its label in rows `row` and `row` + 1 of the page's
  // grid; its pick is the mark's point.
  void AddPreview(QGridLayout* grid, int row, int id, const char* label, int minimumHeight);

  MarkPreviewCtrl* preview_ = nullptr;
};

// The rotation combos' entries: quarter turns 0 .. 3.
QStringList RotationTexts();
// Selects the turn's entry; none for a turn outside 0 .. 3 (from a file).
void ShowRotation(QComboBox* combo, int rotation);

// Text labels: the text with its variables, the font size, the quarter
// turn, and on the label itself, drawn as typed, its point that is
// anchored.
class CTextMarkPage final : public BlockMarkPage {
public:
  enum : int { kText = 1122, kAdd = 1177, kFontSize = 1123, kPreview = 1303, kRotation = 1304 };
  // The most characters the text edit holds.
  static constexpr int kMaxText = 999;
  // The variables "Add..." offers: command id, menu text, text inserted.
  struct Variable {
    int command;
    const char* menuText;
    const char* inserted;
  };
  static const Variable kVariables[5];

  explicit CTextMarkPage(CDlgMarkSettings& dialog);
  void SetMark(SheetMark* mark) override;
  void OnControlNotify(int id, int code) override;
  QMenu* AddMenu() const { return addMenu_; }
  // Replaces the selection at the caret by the variable's text (with a
  // blank against a word it would run into), gives the text to the mark
  // and the focus to the edit.
  void InsertVariable(int command);

private:
  // The edit's text to the mark: cut at kMaxText; a text a record cannot
  // carry beeps and puts the mark's text back.
  void StoreText();
  void LoadPreview();

  QPlainTextEdit* text_;
  QPushButton* add_;
  QMenu* addMenu_;
  UnitEdit* fontSize_;
  QComboBox* rotation_;
};

// Calibration bars: the cells (size, gap, tint values, whether the values
// are printed and how the cells are grouped), the quarter turn, and on the
// sample picture the bar's point that is anchored. A bar placed on a line
// lies along it: a vertical line stands it upright (90° or 270°), a
// horizontal one lays it down (0° or 180°).
class CCalibrationMarkPage final : public BlockMarkPage {
public:
  enum : int {
    kCellSize = 1215,
    kCellGap = 1216,
    kValues = 1305,
    kBySeparations = 1306,
    kByValues = 1307,
    kShowValues = 1308,
    kRotation = 1309,
    kPreview = 1310,
  };
  // The most characters the value list holds (a record carries 1,999 bytes).
  static constexpr int kMaxValues = 1999;
  static constexpr const char* kSample = "barmark_image.pdf";

  explicit CCalibrationMarkPage(CDlgMarkSettings& dialog);
  void SetMark(SheetMark* mark) override;
  // Offsets by the placement; a line picked on the sheet turns the bar to
  // lie along it.
  void OnControlNotify(int id, int code) override;
  // The value list to the mark.
  void Commit() override;
  // What is wrong with the mark's values ("" when nothing): the number of
  // the first item that is not a whole number, where the bar ends.
  QString ValuesProblem() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void LoadPreview();
  void ShowValuesProblem();
  void ShowMarkRotation();

  UnitEdit* cellSize_;
  UnitEdit* cellGap_;
  QPlainTextEdit* values_;
  QLabel* problem_;
  QCheckBox* showValues_;
  QRadioButton* bySeparations_;
  QRadioButton* byValues_;
  QComboBox* rotation_;
};

namespace settings {
// The folder of the last custom image mark file chosen.
extern CRegStringSetting ImageMark_LastFolder;
}  // namespace settings

// Custom image marks: the PDF file and page (chosen in the image-mark file
// browser), the size by the page's full box or its bounding box, the
// quarter turn, and on the page's picture the point that is anchored.
class CImageMarkPage final : public BlockMarkPage {
public:
  enum : int { kFile = 1246, kPath = 1251, kSizeType = 1274, kRotation = 1248, kSize = 1260, kPreview = 1216 };

  explicit CImageMarkPage(CDlgMarkSettings& dialog);
  // A mark without a file opens the file choice at once (posted).
  void SetMark(SheetMark* mark) override;
  void OnControlNotify(int id, int code) override;
  // "File:": the browser, and on OK the chosen page stored in the mark.
  void ChooseFile();
  QString SizeText() const;

private:
  // The image's size in the program's unit, and the preview fitted to it.
  void RefreshSize();
  void LoadPreview();

  QPushButton* file_;
  QLineEdit* path_;
  QComboBox* sizeType_;
  QComboBox* rotation_;
  QLabel* size_;
  bool choicePosted_ = false;
};

}  // namespace tessel
