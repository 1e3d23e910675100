// The property pages of the Mark Settings dialog, one per mark kind, and
// what every page shares. A page shows its mark's own values, writes each
// change back at once, and sets up the controls all kinds share through
// the dialog when it is given a mark.
#pragma once

#include <QWidget>

#include "tessel/app/controls/ControlIds.h"

class QGridLayout;

namespace tessel {

class CDlgMarkSettings;
class MeasureUnits;
class SheetMark;
class UnitEdit;

class CMarkPage : public QWidget, public ControlIds {
public:
  explicit CMarkPage(CDlgMarkSettings& dialog);
  // Makes `mark` (held by the dialog) the page's mark and shows it.
  virtual void SetMark(SheetMark* mark) = 0;
  // A notification of the dialog's offset edits or the position picker
  // (control id and code), sent on to the page shown.
  virtual void OnControlNotify(int /*id*/, int /*code*/) {}
  // Stores what an edit holds that is written only when left (before the
  // dialog shows another mark or takes OK).
  virtual void Commit() {}
  SheetMark* Mark() const { return mark_; }

protected:
  // A labelled edit in its row of a page's grid: a length in the program's
  // unit, or a plain number without `units`.
  static UnitEdit* AddEditRow(QWidget* page, QGridLayout* grid, int row, const char* label, double minimum,
                              double maximum, int decimals, const MeasureUnits* units);

  CDlgMarkSettings& dialog_;
  SheetMark* mark_ = nullptr;
};

}  // namespace tessel
