/*
 * Builds the shared page for line marks from a list of fields. Each field gets one length edit, in
 * list order, that writes its value into the SheetLineMark member named by the field as soon as it
 * notifies. SetMark fills the edits from the mark and sets the dialog's shared controls for marks
 * that have no placement: sides and signature selection are shown, while placement, offsets and
 * mirroring are hidden.
 */
#include "tessel/panes/marks/LineMarkPage.h"

#include <QGridLayout>

#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/imposition/SheetLineMark.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/panes/marks/MarkSettingsDlg.h"

namespace tessel {

LineMarkPage::LineMarkPage(CDlgMarkSettings& dialog, std::initializer_list<Field> fields)
    : CMarkPage(dialog), fields_(fields) {
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  for (const Field& field : fields_) {
    // Rows follow the field order: the row number is the count of edits made so far.
    const int row = static_cast<int>(edits_.size());
    auto* edit =
        Keep(AddEditRow(this, grid_, row, field.label, 0, kMaxLength, 2, &MeasureUnits::Program()), field.id);
    edits_.push_back(edit);
    connect(edit, &UnitEdit::Notified, this, [this, edit, member = field.value] {
      auto* line = dynamic_cast<SheetLineMark*>(mark_);
      const double value = edit->GetValue();
      if (line && value != UnitText::kNoValue) line->*member = value;
    });
  }
  // Each edit's button stands beside it, in column 2: room for it there
  // whatever widens column 1 (the registration shapes stretch it).
  if (!edits_.empty()) grid_->setColumnMinimumWidth(2, edits_.front()->GetSpin()->sizeHint().width());
  grid_->setColumnStretch(2, 1);
}

void LineMarkPage::SetMark(SheetMark* mark) {
  mark_ = mark;
  if (auto* line = dynamic_cast<SheetLineMark*>(mark)) {
    // fields_ and edits_ hold one entry per field in the same order, so index i pairs each edit
    // with its member.
    for (std::size_t i = 0; i < fields_.size(); ++i) edits_[i]->SetValue(line->*fields_[i].value);
  }
  // Line marks stand on every page corner: no placement, no mirroring.
  dialog_.EnableColorControls(true);
  dialog_.ShowColorSettings();
  dialog_.ShowSide(true, mark ? mark->sides : 0);
  dialog_.ShowMirrorOnBack(false, false);
  // A placement mask of 0 and a point type of -1 leave nothing to pick on the sheet.
  dialog_.SetAllowedPlacements(0);
  dialog_.ShowPointPlacement(-1, 0, 0);
  dialog_.ShowOffsets(false, 0, 0);
  // Without a mark, the signature selection is shown with mode 0 and number 0.
  dialog_.ShowSignatureSelection(true, mark ? mark->signatureMode : 0, mark ? mark->signatureNumber : 0);
}

}  // namespace tessel
