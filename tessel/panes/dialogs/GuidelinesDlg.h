// "Guidelines": the vertical and horizontal guidelines of a layout document,
// edited on working copies. Positions are shown and typed relative to the
// layout set's origin and kept absolute; lines are added one at a time or
// as a series, replaced and deleted. OK hands every change to the document
// as one undoable operation; Cancel touches nothing.
#pragma once

#include <QDialog>

#include "tessel/model/GuidelineEditor.h"

class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tessel {

class CDocumentTESSEL;
class UnitEdit;

class CDlgGuidelines final : public QDialog {
public:
  // Orientation 1 vertical lines, 0 horizontal ones; `position` (mm on the
  // layout, DBL_MAX for none) preselects the line there. The index the
  // callers pass is not used: the position names the line.
  CDlgGuidelines(QWidget* parent, CDocumentTESSEL& document, int orientation, int index, double position);

  // Runs the dialog through the installed dialog runner; its result.
  int DoModal();

  QLabel* ListLabel() const { return listLabel_; }
  QListWidget* List() const { return list_; }
  QRadioButton* Vertical() const { return vertical_; }
  QRadioButton* Horizontal() const { return horizontal_; }
  UnitEdit* Position() const { return position_; }
  UnitEdit* Count() const { return count_; }
  UnitEdit* Distance() const { return distance_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* ModifyButton() const { return modify_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* DeleteAllButton() const { return deleteAll_; }
  QPushButton* OkButton() const { return ok_; }
  const GuidelineEditor& Editor() const { return editor_; }

  void accept() override;

private:
  double Origin() const;
  double Extent() const;
  void SetPositionRange();
  // Refills the list, selecting the line at `select` (absolute mm).
  void FillList(double select);
  void SetOrientation(int orientation);
  void ShowSelected();
  void AddSeries(bool replace);
  void DeleteSelected();
  void DeleteAll();
  void LayOut();

  CDocumentTESSEL& document_;
  int orientation_;
  GuidelineEditor editor_;
  QLabel* listLabel_;
  QListWidget* list_;
  QRadioButton* vertical_;
  QRadioButton* horizontal_;
  QLabel* positionLabel_;
  UnitEdit* position_;
  QLabel* countLabel_;
  UnitEdit* count_;
  QLabel* distanceLabel_;
  UnitEdit* distance_;
  QPushButton* add_;
  QPushButton* modify_;
  QPushButton* delete_;
  QPushButton* deleteAll_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace tessel
