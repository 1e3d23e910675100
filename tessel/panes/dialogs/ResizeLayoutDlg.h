// "Resize Page Layout": the new size of the current layout or of all
// layouts, typed or taken from the predefined sizes (setting
// PredefinedSize), or the smallest size that holds the elements (0 x 0).
// A typed size can also become the default size of new layouts. Cancel
// writes no setting.
#pragma once

#include <QDialog>
#include <vector>

#include "tessel/model/PredefinedSizes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tessel {

class UnitEdit;

class CDlgResizeLayout final : public QDialog {
public:
  // Opens on the given size (mm).
  CDlgResizeLayout(double width, double height, QWidget* parent = nullptr);

  // Runs the dialog through the installed dialog runner; true for OK.
  bool DoModal();

  // After OK: the size (0 x 0 for the smallest) and whether it is for all
  // layouts.
  double Width() const { return width_; }
  double Height() const { return height_; }
  bool AllLayouts() const { return allLayouts_; }

  QRadioButton* Exact() const { return exact_; }
  QComboBox* Sizes() const { return sizes_; }
  UnitEdit* WidthEdit() const { return widthEdit_; }
  UnitEdit* HeightEdit() const { return heightEdit_; }
  QLabel* WidthLabel() const { return widthLabel_; }
  QLabel* HeightLabel() const { return heightLabel_; }
  QRadioButton* Smallest() const { return smallest_; }
  QRadioButton* Current() const { return current_; }
  QRadioButton* All() const { return all_; }
  QCheckBox* SaveDefault() const { return saveDefault_; }
  QPushButton* OkButton() const { return ok_; }

  void accept() override;

private:
  void ChooseExact(bool exact);
  void ShowPredefined(int index);
  // A typed side that differs from the selected entry's clears the choice.
  void CheckSelection(UnitEdit* edit, double PredefinedSize::*side);
  void LayOut();

  double width_;
  double height_;
  const double openedWidth_;
  const double openedHeight_;
  bool allLayouts_ = false;
  std::vector<PredefinedSize> predefined_;
  QRadioButton* exact_;
  QComboBox* sizes_;
  QLabel* widthLabel_;
  UnitEdit* widthEdit_;
  QLabel* heightLabel_;
  UnitEdit* heightEdit_;
  QRadioButton* smallest_;
  QRadioButton* current_;
  QRadioButton* all_;
  QCheckBox* saveDefault_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace tessel
