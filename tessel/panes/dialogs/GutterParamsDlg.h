// "Gutter Parameters": the two halves of the gutter between two columns
// (or rows) of a press sheet's page cells, and their sum. Typing a full
// width splits it evenly; typing a half makes the sum the full width. OK
// writes the halves back; Cancel leaves them as they were.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tessel {

struct GutterHalves;
class UnitEdit;

class CDlgGutterParams final : public QDialog {
public:
  static constexpr double kMaxWidth = 999999.99;

  // Orientation 1 a column gutter (width captions), 0 a row gutter.
  CDlgGutterParams(GutterHalves& gutter, int orientation, QWidget* parent = nullptr);

  // Runs the dialog through the installed dialog runner; true for OK.
  bool DoModal();

  UnitEdit* Full() const { return full_; }
  UnitEdit* First() const { return first_; }
  UnitEdit* Second() const { return second_; }
  QLabel* FullLabel() const { return labels_[0]; }
  QLabel* FirstLabel() const { return labels_[1]; }
  QLabel* SecondLabel() const { return labels_[2]; }
  QPushButton* OkButton() const { return ok_; }

  void accept() override;

private:
  // The full width typed: both halves become its half.
  void CommitFull();
  // A half typed: the full width becomes their sum.
  void CommitHalves();

  GutterHalves& gutter_;
  double fullValue_ = 0;
  QLabel* labels_[3];
  UnitEdit* full_;
  UnitEdit* first_;
  UnitEdit* second_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace tessel
