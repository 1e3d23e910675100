// The Screens pane: the screen mode of the active layout document and its
// halftone screens, each with its original frequency and angle and the
// replacement the operator gave it. The mode list changes the mode (or,
// without a document, the mode the list offers); the toolbar's four
// commands replace the frequency, the angle or both of the selected
// screens (every screen when none is selected), or take them back to
// their originals, as one "Modify screen" each.
#pragma once

#include "tessel/panes/bars/PaneBase.h"
#include "tessel/panes/bars/ScreenListRows.h"

class QComboBox;
class QTableWidget;

namespace tessel {

class ScreenBar final : public PaneBase {
public:
  enum : int { kModeList = 111, kScreenList = 112, kToolBar = 189 };

  explicit ScreenBar(PaneHost& host, QWidget* parent = nullptr);
  // Stores the column widths.
  ~ScreenBar() override;

  // Shows the active layout set: rebuilds every row, or with rebuild 0
  // rewrites the "Change to" column of the rows as they stand (the rows
  // are rebuilt all the same when the set's rows are no longer the shown
  // ones). Without an active set nothing changes.
  void UpdateScreenList(int rebuild);
  // No document: the mode list shows the stored choice and the list is
  // empty.
  void ClearScreenList();

  QComboBox* ModeList() const { return mode_; }
  QTableWidget* ScreenList() const { return list_; }
  CMyToolBar* ToolBar() const { return bar_; }
  const ScreenRows& Rows() const { return rows_; }

protected:
  void OnLayout() override;
  void showEvent(QShowEvent* event) override;

private:
  void Rebuild(const ScreenRows& rows);
  void OnModeChosen(int index);
  void OnScreenCommand(int command);
  std::vector<int> SelectedRows() const;
  void StoreColumnWidths() const;
  void SizeColumns();

  QComboBox* mode_;
  CMyToolBar* bar_;
  QTableWidget* list_;
  ScreenRows rows_;
};

}  // namespace tessel
