#pragma once

#include "tessel/panes/marks/BlockMarkPage.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;

namespace tessel {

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

}  // namespace tessel
