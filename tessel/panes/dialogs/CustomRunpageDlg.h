// The Custom Runpage Settings dialog: the run-page parameters that
// selected run pages get instead of the job's defaults. It edits a working
// copy of the whole record (also the fields it does not show) and gives it
// back to the caller's record on OK only; it touches no document.
#pragma once

#include <QDialog>

#include "tessel/imposition/RunPageParams.h"

class QCheckBox;

namespace tessel {

class TrimPositionGroup;

class CDlgCustomRunpage final : public QDialog {
public:
  // Keeps `params` (not null) and edits a copy of it.
  explicit CDlgCustomRunpage(RunPageParams* params, QWidget* parent = nullptr);

  // Runs the dialog through the installed dialog runner and returns its
  // result; after QDialog::Accepted the caller's record holds the copy.
  int DoModal();

  // OK: a position still being typed into the focused edit counts first.
  void accept() override;

  const RunPageParams& Working() const { return working_; }
  TrimPositionGroup* TrimGroup() const { return trim_; }
  QCheckBox* DisableShinglingCheck() const { return disableShingling_; }

private:
  void OnEdited(int control);
  void ShowRecord();

  RunPageParams* params_;
  RunPageParams working_;
  TrimPositionGroup* trim_;
  QCheckBox* disableShingling_;
};

}  // namespace tessel
