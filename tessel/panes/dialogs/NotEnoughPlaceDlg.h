// "WARNING!": pages dropped on a layout do not all fit. Each of the four
// buttons ends the dialog with its own id (NotEnoughPlaceAnswer, and 1081
// to abort the insertion); Escape or the close box end it as cancelled.
#pragma once

#include <QDialog>

#include "tessel/app/controls/ControlIds.h"

class QPushButton;

namespace tessel {

class CDlgNotEnoughPlace final : public QDialog, public ControlIds {
public:
  static constexpr int kAbort = 1081;
  // What Escape and the close box give.
  static constexpr int kCancel = 2;

  explicit CDlgNotEnoughPlace(QWidget* parent = nullptr);

  // Runs the dialog through the installed dialog runner; the button's id,
  // or kCancel.
  int DoModal();

  // The button with that id, or null.
  QPushButton* Button(int id) const;

  void reject() override;
};

}  // namespace tessel
