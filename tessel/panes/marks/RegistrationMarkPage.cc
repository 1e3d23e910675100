/*
 * Builds the registration mark page on the line mark page, adding a shape list in the grid's third
 * row that writes the chosen row into the current mark's shape.
 */
#include "tessel/panes/marks/RegistrationMarkPage.h"

#include <QGridLayout>
#include <QLabel>

#include "tessel/imposition/SheetRegistrationMark.h"
#include "tessel/panes/marks/MarkShapeList.h"

namespace tessel {

CRegistrationMarkPage::CRegistrationMarkPage(CDlgMarkSettings& dialog)
    : LineMarkPage(dialog, {{kMarkSize, "Mark size:", &SheetLineMark::lineLength},
                             {kDistance, kDistanceLabel, &SheetLineMark::distance}}) {
  grid_->addWidget(new QLabel(QStringLiteral("Mark shape:"), this), 2, 0);
  shapes_ = Keep(new MarkShapeList(this), MarkShapeList::kId);
  grid_->addWidget(shapes_, 2, 1);
  // A row of -1 (no current row) and marks of other kinds leave the mark untouched.
  connect(shapes_, &QListWidget::currentRowChanged, this, [this](int row) {
    auto* registration = dynamic_cast<SheetRegistrationMark*>(mark_);
    if (registration && row >= 0) registration->shape = row;
  });
}

void CRegistrationMarkPage::SetMark(SheetMark* mark) {
  LineMarkPage::SetMark(mark);
  auto* registration = dynamic_cast<SheetRegistrationMark*>(mark);
  // A mark that is not a registration mark shows no shape.
  shapes_->SetShape(registration ? registration->shape : -1);
}

}  // namespace tessel
