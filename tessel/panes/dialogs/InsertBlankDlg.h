// The Insert Blank Pages dialog: how many blank pages go into the run list
// and where, read as one sentence ("Insert 2 blank page(s) after page 4").
// It answers through the caller's index and count on OK only.
#pragma once

#include <QDialog>

class QComboBox;

namespace tessel {

class UnitEdit;

class CDlgInsertBlank final : public QDialog {
public:
  static constexpr int kMaxCount = 99999;

  // `insertionIndex` is 0-based and shown as a 1-based page number within
  // 1 .. largestIndex + 1; `count` starts the count edit. Neither is null.
  CDlgInsertBlank(int* insertionIndex, int* count, int largestIndex, QWidget* parent = nullptr);

  // Runs the dialog through the installed dialog runner.
  int DoModal();
  // OK: index = page (+ 1 for "after") - 1; count as typed, within range.
  void accept() override;

  UnitEdit* CountEdit() const { return count_; }
  UnitEdit* PageEdit() const { return page_; }
  QComboBox* Where() const { return where_; }

private:
  int* index_;
  int* countOut_;
  UnitEdit* count_;
  QComboBox* where_;
  UnitEdit* page_;
};

}  // namespace tessel
