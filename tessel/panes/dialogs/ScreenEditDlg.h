// "Edit screen settings": a frequency in lines per inch, an angle in
// degrees, or both. Each edit shows its value with the unit of a one-unit
// table from the catalog section "ScreenEdit" (lpi, the degree sign) and
// keeps it within its range; a field whose value the caller does not pass
// is disabled with its label. OK writes the values back; Cancel writes
// nothing.
#pragma once

#include <QDialog>

#include "tessel/model/MeasureUnits.h"

class QLabel;
class QPushButton;

namespace tessel {

class UnitEdit;

class CDlgScreenEdit final : public QDialog {
public:
  enum : int { kFrequencyLabel = 1087, kFrequency = 1084, kAngleLabel = 1086, kAngle = 1085 };
  static constexpr double kMinFrequency = 0.1;
  static constexpr double kMaxFrequency = 999999.99;
  static constexpr double kMaxAngle = 999999.99;

  // Edits the values behind the pointers; null leaves that field disabled.
  CDlgScreenEdit(double* frequency, double* angle, QWidget* parent = nullptr);

  // Runs the dialog through the installed dialog runner; true for OK.
  bool DoModal();

  UnitEdit* FrequencyEdit() const { return frequencyEdit_; }
  UnitEdit* AngleEdit() const { return angleEdit_; }
  QLabel* FrequencyLabel() const { return frequencyLabel_; }
  QLabel* AngleLabel() const { return angleLabel_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

  void accept() override;

private:
  void LayOut();

  double* frequency_;
  double* angle_;
  MeasureUnits lpi_;
  MeasureUnits degrees_;
  QLabel* frequencyLabel_;
  UnitEdit* frequencyEdit_;
  QLabel* angleLabel_;
  UnitEdit* angleEdit_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace tessel
