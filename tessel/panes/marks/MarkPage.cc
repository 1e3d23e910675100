/*
 * Holds the base that every mark page shares: the reference to the dialog that owns the shared
 * controls, and a helper that adds a label and a UnitEdit side by side in one grid row.
 */
#include "tessel/panes/marks/MarkPage.h"

#include <QGridLayout>
#include <QLabel>

#include "tessel/app/controls/UnitEdit.h"

namespace tessel {

CMarkPage::CMarkPage(CDlgMarkSettings& dialog) : dialog_(dialog) {}

UnitEdit* CMarkPage::AddEditRow(QWidget* page, QGridLayout* grid, int row, const char* label, double minimum,
                                double maximum, int decimals, const MeasureUnits* units) {
  auto* text = new QLabel(QString::fromUtf8(label), page);
  // The label goes in column 0 and the edit in column 1 of the same row, so a caller can find the
  // label again by its grid position.
  grid->addWidget(text, row, 0);
  auto* edit = new UnitEdit(page);
  // The edit takes the range and decimals given. With null units it holds a plain number rather
  // than a length.
  edit->Setup(minimum, maximum, decimals, units, UnitText::kEnterCommits);
  grid->addWidget(edit, row, 1);
  return edit;
}

}  // namespace tessel
