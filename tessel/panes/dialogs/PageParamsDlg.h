// "Page Parameters": the page number of one side of a press sheet's page
// cell and whether that page stands upright or turned by 180°. OK gives the
// typed number and, when the turn was changed, both sides' rotations turned
// by a half turn. However the dialog ends, the cell's highlight marks are
// cleared when it goes away.
#pragma once

#include <QDialog>

class QPushButton;
class QRadioButton;

namespace tessel {

class PageCell;
class UnitEdit;

class CDlgPageParams final : public QDialog {
public:
  static constexpr int kMaxPageNumber = 99999;

  // `side` is kFront or kBack. The rotation results start as the cell's
  // rotations.
  CDlgPageParams(PageCell& cell, int side, int& pageNumber, int& frontRotation, int& backRotation,
                 QWidget* parent = nullptr);
  ~CDlgPageParams() override;

  // Runs the dialog through the installed dialog runner; true for OK.
  bool DoModal();

  UnitEdit* Number() const { return number_; }
  QRadioButton* Upright() const { return upright_; }
  QRadioButton* Turned() const { return turned_; }
  QPushButton* OkButton() const { return ok_; }

  void accept() override;

private:
  PageCell& cell_;
  int& pageNumber_;
  int& frontRotation_;
  int& backRotation_;
  bool turnedAtOpening_;
  UnitEdit* number_;
  QRadioButton* upright_;
  QRadioButton* turned_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace tessel
