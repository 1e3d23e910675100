/*
 * Implements the undoable edits of the job's imposition template. Each constructor checks its
 * input against the current template and records what undo needs, calling Refuse() when the edit
 * cannot apply. Apply runs only when UsableJob() returns a job and Revert only when IsValid();
 * both look up the template, signature or sheet again and return 0 when it is gone. Every
 * successful run ends by asking the document to refresh the views it affects. The two value edits
 * that merge build a new operation from the later edit's new value and the earlier one's old
 * value.
 */
#include "tessel/imposition/TemplateOperations.h"

#include <cmath>

#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayoutSet.h"

namespace tessel {
namespace {

// Callers say "non-zero for the front"; the sheet counts 0 as the front.
int SheetSide(int frontFlag) { return frontFlag ? kFront : kBack; }

// Any value other than kFront maps to kFront.
int OtherSide(int side) { return side == kFront ? kBack : kFront; }

// The template lists this very signature object (not merely its id).
bool Lists(const ImpositionTemplate* tpl, const SignatureRef& signature) {
  // Compares object identity, not just the id. After COpEditSignature swaps in a clone with the
  // same id, the old object is no longer "listed", so steps that hold it stop running.
  return tpl && signature && tpl->FindSignature(signature->Id()) == signature;
}

}  // namespace

// ---- SheetPlace ----

TemplateSheet* SheetPlace::Sheet() const {
  // A place with no signature, such as an empty result of Of, resolves to null.
  TemplateSheet* sheet = signature ? signature->FindSheet(sheetId) : nullptr;
  // Cell -1 means "no cell" and skips the bound check. Any cell index at or past the sheet's
  // current count makes the whole place unresolvable.
  if (sheet && cell >= 0 && cell >= sheet->CellCount()) return nullptr;
  return sheet;
}

SheetPlace SheetPlace::Of(const TemplateSheet& sheet, int cell) {
  SheetPlace place;
  // Returns an empty place (null signature, sheet id 0, cell -1) for cell < -1 or past the last
  // cell. Sheet() then yields null, and constructors refuse.
  if (cell < -1 || cell >= sheet.CellCount()) return place;
  place.signature = SignatureRef(sheet.GetSignature());
  place.sheetId = sheet.Id();
  place.cell = cell;
  return place;
}

// ---- Add Signature ----

COpAddSignature::COpAddSignature(CPageLayoutSet* set, const SignatureRef& signature)
    : JobOperation(set, kOpAddSignature, 1), signature_(signature) {
  const ImpositionTemplate* tpl = Template();
  // Refused for a null signature, a missing template, or an id the template already lists.
  if (!signature_ || !tpl || tpl->IndexOfSignature(signature_->Id()) >= 0) Refuse();
}

int COpAddSignature::Apply(CDocumentTESSEL& document) {
  ImpositionTemplate* tpl = UsableJob() ? Template() : nullptr;
  // Checked again because a redo can meet a template that has gained a signature with this id
  // since construction.
  if (!tpl || tpl->IndexOfSignature(signature_->Id()) >= 0) return 0;
  tpl->InsertSignature(signature_, -1);
  // Revert lowers the counter by one, so an apply/undo pair leaves it where it was.
  tpl->SetNextSignatureIndex(tpl->NextSignatureIndex() + 1);
  document.RequestTemplateUpdate(1);
  document.RequestSignatureTreeUpdate(1);
  return 1;
}

int COpAddSignature::Revert(CDocumentTESSEL& document) {
  if (!IsValid()) return 0;
  ImpositionTemplate* tpl = Template();
  // The identity check keeps Revert from deleting a different signature that later took the same
  // id.
  if (!Lists(tpl, signature_)) return 0;
  tpl->DeleteSignature(signature_->Id());
  tpl->SetNextSignatureIndex(tpl->NextSignatureIndex() - 1);
  document.RequestTemplateUpdate(1);
  document.RequestSignatureTreeUpdate(1);
  return 1;
}

// ---- Page Numbering Mode ----

COpPageNumberingMode::COpPageNumberingMode(CPageLayoutSet* set, const SignatureRef& signature, int on)
    : JobOperation(set, on ? kOpPageNumberingModeOn : kOpPageNumberingModeOff, 1),
      signature_(signature),
      on_(on ? 1 : 0) {
  // The mode only starts when off and ends when on: undo puts back the state
  // before, which a second start would lose.
  if (!Lists(Template(), signature_) || (set->pageNumberingMode != 0) == (on_ != 0)) {
    Refuse();
    return;
  }
  // Starting needs no record. Ending records every cell's flags, in sheet order and then cell
  // order, for Revert to restore.
  if (on_) return;
  for (int s = 0; s < signature_->SheetCount(); ++s) {
    const TemplateSheet& sheet = signature_->Sheet(s);
    for (int i = 0; i < sheet.CellCount(); ++i)
      pending_.emplace_back(sheet.Cell(i).Pending(kFront), sheet.Cell(i).Pending(kBack));
  }
}

// Sets both sides of every cell of every sheet of the signature.
void COpPageNumberingMode::SetAllPending(bool pending) const {
  for (int s = 0; s < signature_->SheetCount(); ++s) {
    TemplateSheet& sheet = signature_->Sheet(s);
    for (int i = 0; i < sheet.CellCount(); ++i) {
      sheet.Cell(i).SetPending(kFront, pending);
      sheet.Cell(i).SetPending(kBack, pending);
    }
  }
}

int COpPageNumberingMode::Apply(CDocumentTESSEL& document) {
  ImpositionJob* job = UsableJob();
  if (!job || !Lists(&job->Template(), signature_)) return 0;
  // Starting sets the next number to 1 and marks every cell pending. Ending clears the next number
  // and every pending flag.
  set_->pageNumberingMode = on_;
  if (on_) {
    set_->nextPageNumber = 1;
  } else {
    // Captured at Apply rather than at construction, so a redo records the number current at that
    // moment.
    oldNext_ = set_->nextPageNumber;
    set_->nextPageNumber = 0;
  }
  SetAllPending(on_ != 0);
  // Only ending rebuilds: that is when the numbers given by the clicks take effect in the job.
  if (!on_) {
    job->Rebuild();
    document.RequestSignatureTreeUpdate(1);
  }
  document.RequestTemplateUpdate(0);
  document.RequestTemplateImageUpdate();
  return 1;
}

int COpPageNumberingMode::Revert(CDocumentTESSEL& document) {
  if (!IsValid()) return 0;
  ImpositionJob* job = Job();
  if (!job || !Lists(&job->Template(), signature_)) return 0;
  // Sets the mode opposite to what Apply set.
  set_->pageNumberingMode = on_ ? 0 : 1;
  set_->nextPageNumber = on_ ? 0 : oldNext_;
  // Undoing a start drops all pending flags and rebuilds. Undoing an end restores the recorded
  // flags without a rebuild, matching Apply's asymmetry.
  if (on_) {
    SetAllPending(false);
    job->Rebuild();
    document.RequestSignatureTreeUpdate(1);
  } else {
    std::size_t k = 0;
    for (int s = 0; s < signature_->SheetCount(); ++s) {
      TemplateSheet& sheet = signature_->Sheet(s);
      // The k bound stops at the recorded count. Cells beyond it keep their current flags; surplus
      // records are ignored.
      for (int i = 0; i < sheet.CellCount() && k < pending_.size(); ++i, ++k) {
        sheet.Cell(i).SetPending(kFront, pending_[k].first);
        sheet.Cell(i).SetPending(kBack, pending_[k].second);
      }
    }
  }
  document.RequestTemplateUpdate(0);
  document.RequestTemplateImageUpdate();
  return 1;
}

// ---- Change Page Number ----

COpChangePageNumber::COpChangePageNumber(CPageLayoutSet* set, const TemplateSheet& sheet, int cell, int side, int keep)
    : JobOperation(set, kOpChangePageNumber, 1), place_(SheetPlace::Of(sheet, cell)) {
  // The number this click assigns; 0 without a set, which the check below refuses.
  const int a = set ? set->nextPageNumber : 0;
  // Only a click in numbering mode on a cell of a listed signature numbers.
  if (cell < 0 || !place_.Sheet() || !Lists(Template(), place_.signature) || !set->pageNumberingMode || a < 1) {
    Refuse();
    return;
  }
  // Single-sided sheets give both sides of the cell the same number and advance by one.
  int other = a, next = a + 1;
  if (sheet.WorkStyle() != kSingleSided) {
    // Pairs run 1/2, 4/3, 5/6, 8/7: the first of every four pages takes the
    // next page on its other side, the fourth the one before.
    if ((a - 1) % 4 == 0) {
      other = a + 1;
      next = a + 3;
    } else {
      other = a - 1;
    }
  }
  // The clicked side takes a and the other side takes the partner. Clicking the back with a = 1
  // stores front 2, back 1.
  const bool front = side != 0;
  newNumber_[0] = front ? a : other;
  newNumber_[1] = front ? other : a;
  // With keep the same number is offered again on the next click.
  if (keep) next = a;
  // Looks for another cell still pending on its front; only the front flag is checked. If none is
  // found, newNext_ becomes 0 and Apply ends numbering mode.
  bool othersPending = false;
  for (int s = 0; s < place_.signature->SheetCount() && !othersPending; ++s) {
    const TemplateSheet& each = place_.signature->Sheet(s);
    for (int i = 0; i < each.CellCount() && !othersPending; ++i)
      othersPending = !(&each == &sheet && i == cell) && each.Cell(i).Pending(kFront);
  }
  newNext_ = othersPending ? next : 0;
  // The cell's numbers and flags before the click, for Revert. oldNext_ is the number this click
  // used.
  const PageCell& old = sheet.Cell(cell);
  oldNumber_[0] = old.PageNumber(kFront);
  oldNumber_[1] = old.PageNumber(kBack);
  oldPending_[0] = old.Pending(kFront);
  oldPending_[1] = old.Pending(kBack);
  oldNext_ = a;
}

// Dereferences place_.Sheet() without a check, so both callers test it first. The signature's page
// count is invalidated before the numbers change.
void COpChangePageNumber::Store(CDocumentTESSEL& document, const int (&numbers)[2], bool pendingFront,
                                bool pendingBack) const {
  TemplateSheet& sheet = *place_.Sheet();
  place_.signature->InvalidatePageCount();
  sheet.SetPageNumber(place_.cell, kFront, numbers[0]);
  sheet.SetPageNumber(place_.cell, kBack, numbers[1]);
  sheet.Cell(place_.cell).SetPending(kFront, pendingFront);
  sheet.Cell(place_.cell).SetPending(kBack, pendingBack);
  document.RequestTemplateUpdate(0);
  document.RequestTemplateImageUpdate();
}

int COpChangePageNumber::Apply(CDocumentTESSEL& document) {
  ImpositionJob* job = UsableJob();
  if (!job || !place_.Sheet()) return 0;
  // The clicked cell leaves the pending state on both sides, whichever side was clicked.
  Store(document, newNumber_, false, false);
  set_->nextPageNumber = newNext_;
  if (newNext_ == 0) {
    // The last pending cell: numbering ends and the build takes the numbers.
    set_->pageNumberingMode = 0;
    job->Rebuild();
    document.RequestSignatureTreeUpdate(1);
  }
  return 1;
}

int COpChangePageNumber::Revert(CDocumentTESSEL& document) {
  if (!IsValid()) return 0;
  ImpositionJob* job = Job();
  if (!job || !place_.Sheet()) return 0;
  Store(document, oldNumber_, oldPending_[0], oldPending_[1]);
  set_->nextPageNumber = oldNext_;
  // A click is only accepted in numbering mode, so undoing it always returns to that mode.
  set_->pageNumberingMode = 1;
  if (newNext_ == 0) {
    // The build had taken this click's numbers; it follows the undo too.
    job->Rebuild();
    document.RequestSignatureTreeUpdate(1);
  }
  return 1;
}

// ---- Change signature/sheet selection ----

COpChangeSignatureSelection::COpChangeSignatureSelection(CPageLayoutSet* set, int signatureId, int sheetId)
    : JobOperation(set, kOpChangeSignatureSelection, 0), newIds_{signatureId, sheetId} {
  const ImpositionTemplate* tpl = Template();
  if (!tpl) {
    Refuse();
    return;
  }
  // With id 0 and exactly one signature, that signature is used only to validate a non-zero sheet
  // id. The stored selection still keeps 0.
  const SignatureRef signature = signatureId ? tpl->FindSignature(signatureId)
                                             : (tpl->SignatureCount() == 1 ? tpl->Signatures().front() : nullptr);
  // Refuses a non-zero signature id that is not listed, or a non-zero sheet id not on the resolved
  // signature. Sheet id 0 always passes.
  if ((signatureId && !signature) || (sheetId && (!signature || !signature->FindSheet(sheetId)))) {
    Refuse();
    return;
  }
  // The selection before the change, read at construction.
  oldIds_[0] = tpl->CurrentSignatureId();
  oldIds_[1] = tpl->CurrentSheetId();
}

int COpChangeSignatureSelection::Store(CDocumentTESSEL& document, int signatureId, int sheetId) const {
  ImpositionTemplate* tpl = Template();
  if (!tpl) return 0;
  tpl->SetCurrentSignatureId(signatureId);
  tpl->SetCurrentSheetId(sheetId);
  document.RequestTemplateUpdate(0);
  return 1;
}

int COpChangeSignatureSelection::Apply(CDocumentTESSEL& document) {
  return UsableJob() ? Store(document, newIds_[0], newIds_[1]) : 0;
}

int COpChangeSignatureSelection::Revert(CDocumentTESSEL& document) {
  return IsValid() ? Store(document, oldIds_[0], oldIds_[1]) : 0;
}

// ---- Rotate Page ----

COpRotatePage::COpRotatePage(CPageLayoutSet* set, const TemplateSheet& sheet, int cell, int side, int both)
    : JobOperation(set, kOpRotatePage, 1), place_(SheetPlace::Of(sheet, cell)), side_(SheetSide(side)), both_(both) {
  const ImpositionTemplate* tpl = Template();
  if (cell < 0 || !place_.Sheet() || !Lists(tpl, place_.signature)) {
    Refuse();
    return;
  }
  // The selection Revert puts back after turning the cell back.
  oldIds_[0] = tpl->CurrentSignatureId();
  oldIds_[1] = tpl->CurrentSheetId();
}

// A half turn is its own inverse: Apply and Revert both turn, and differ
// only in the selection they leave.
int COpRotatePage::Turn(CDocumentTESSEL& document, int signatureId, int sheetId) const {
  ImpositionJob* job = Job();
  TemplateSheet* sheet = place_.Sheet();
  if (!job || !sheet) return 0;
  PageCell& cell = sheet->Cell(place_.cell);
  // Adds two steps to the rotation. Applying it twice returns the cell to its first rotation,
  // which is what Revert relies on.
  cell.SetRotation(side_, cell.Rotation(side_) + 2);
  if (both_) cell.SetRotation(OtherSide(side_), cell.Rotation(OtherSide(side_)) + 2);
  // The selection is set in the same pass: Apply selects the cell's own sheet, Revert the recorded
  // one.
  job->Template().SetCurrentSignatureId(signatureId);
  job->Template().SetCurrentSheetId(sheetId);
  job->Rebuild();
  document.RequestTemplateUpdate(0);
  document.RequestSignatureTreeUpdate(0);
  return 1;
}

int COpRotatePage::Apply(CDocumentTESSEL& document) {
  return UsableJob() ? Turn(document, place_.signature->Id(), place_.sheetId) : 0;
}

int COpRotatePage::Revert(CDocumentTESSEL& document) { return IsValid() ? Turn(document, oldIds_[0], oldIds_[1]) : 0; }

// ---- Change X / Y gutter ----

OpChangeSheetGutter::OpChangeSheetGutter(CPageLayoutSet* set, const TemplateSheet& sheet, int gap, int side,
                                           double first, double second, bool columns)
    : JobOperation(set, columns ? kOpChangeXGutter : kOpChangeYGutter, 1),
      place_(SheetPlace::Of(sheet)),
      columns_(columns),
      gap_(gap),
      side_(SheetSide(side)),
      first_(first),
      second_(second) {
  // One gap fewer than columns or rows. With 4 columns there are gaps 0, 1 and 2.
  const int gaps = (columns ? sheet.Columns() : sheet.Rows()) - 1;
  // Refused for an unknown sheet, an unlisted signature, a gap index out of range, or a half that
  // is negative, infinite or NaN.
  if (!place_.Sheet() || !Lists(Template(), place_.signature) || gap < 0 || gap >= gaps || !std::isfinite(first) ||
      !std::isfinite(second) || first < 0 || second < 0) {
    Refuse();
    return;
  }
  // Setting a gap from one side writes it through both sides' views: on a
  // mirrored back that is the gap counted from the other end. Both gaps'
  // halves are kept.
  const std::vector<double>& values = columns ? sheet.ColumnGutters() : sheet.RowGutters();
  // With 3 gaps, gap 0 mirrors to 2 and gap 1 is its own mirror.
  const int mirror = gaps - 1 - gap;
  std::vector<int> touched{gap};
  if (mirror != gap) touched.push_back(mirror);  // the middle gap is its own mirror
  // Gap g keeps its halves at array indices 2g and 2g+1; gap 2 uses 4 and 5. at() throws
  // std::out_of_range if the array is shorter.
  for (int g : touched)
    for (std::size_t k : {2 * std::size_t(g), 2 * std::size_t(g) + 1}) old_.emplace_back(k, values.at(k));
}

int OpChangeSheetGutter::Apply(CDocumentTESSEL& document) {
  TemplateSheet* sheet = UsableJob() ? place_.Sheet() : nullptr;
  // Counted again from the sheet as it is now, so a sheet that has lost columns or rows since
  // construction makes Apply return 0.
  const int gaps = sheet ? (columns_ ? sheet->Columns() : sheet->Rows()) - 1 : 0;
  if (!sheet || gap_ >= gaps) return 0;
  if (columns_)
    sheet->SetXGutter(gap_, side_, first_, second_);
  else
    sheet->SetYGutter(gap_, side_, first_, second_);
  document.RequestTemplateUpdate(1);
  document.RequestSignatureTreeUpdate(0);
  return 1;
}

int OpChangeSheetGutter::Revert(CDocumentTESSEL& document) {
  if (!IsValid()) return 0;
  TemplateSheet* sheet = Job() ? place_.Sheet() : nullptr;
  if (!sheet) return 0;
  // Both arrays are copied and only the copy of the edited one is patched. An index that no longer
  // fits returns 0 before anything is written back.
  std::vector<double> columns = sheet->ColumnGutters();
  std::vector<double> rows = sheet->RowGutters();
  std::vector<double>& values = columns_ ? columns : rows;
  for (const auto& [index, value] : old_) {
    if (index >= values.size()) return 0;
    values[index] = value;
  }
  // After writing the arrays back, the cells are recomputed and the job is rebuilt here.
  sheet->SetGutterArrays(std::move(columns), std::move(rows));
  sheet->ComputeCells();
  if (ImpositionTemplate* tpl = sheet->Template()) tpl->RebuildJob();
  document.RequestTemplateUpdate(1);
  document.RequestSignatureTreeUpdate(0);
  return 1;
}

// ---- Change Page Data ----

COpChangePageData::COpChangePageData(CPageLayoutSet* set, const TemplateSheet& sheet, int cell, int side, int number,
                                     int frontRotation, int backRotation)
    : JobOperation(set, kOpChangePageData, 1),
      place_(SheetPlace::Of(sheet, cell)),
      side_(SheetSide(side)),
      new_{number, PageCell::NormalRotation(frontRotation), PageCell::NormalRotation(backRotation)} {
  // Refused for a page number below 1. Rotations were already reduced by NormalRotation in the
  // initializer.
  if (cell < 0 || !place_.Sheet() || !Lists(Template(), place_.signature) || number < 1) {
    Refuse();
    return;
  }
  const PageCell& old = sheet.Cell(cell);
  // Only the chosen side's number is recorded and rewritten; the other side's number stays
  // untouched.
  old_[0] = old.PageNumber(side_);
  old_[1] = old.Rotation(kFront);
  old_[2] = old.Rotation(kBack);
}

int COpChangePageData::Store(CDocumentTESSEL& document, int number, int front, int back) const {
  ImpositionJob* job = Job();
  TemplateSheet* sheet = place_.Sheet();
  if (!job || !sheet) return 0;
  sheet->SetPageNumber(place_.cell, side_, number);  // the page count goes stale
  sheet->Cell(place_.cell).SetRotation(kFront, front);
  sheet->Cell(place_.cell).SetRotation(kBack, back);
  // A rebuild follows both Apply and Revert, since the number and rotations feed the job's pages.
  job->Rebuild();
  document.RequestTemplateUpdate(0);
  document.RequestSignatureTreeUpdate(1);
  return 1;
}

int COpChangePageData::Apply(CDocumentTESSEL& document) {
  return UsableJob() ? Store(document, new_[0], new_[1], new_[2]) : 0;
}

int COpChangePageData::Revert(CDocumentTESSEL& document) {
  return IsValid() ? Store(document, old_[0], old_[1], old_[2]) : 0;
}

// ---- Edit Signature ----

COpEditSignature::COpEditSignature(CPageLayoutSet* set, const SignatureRef& edited)
    : JobOperation(set, kOpEditSignature, 1), edited_(edited) {
  const ImpositionTemplate* tpl = Template();
  // Finds the listed signature with the edited one's id. Passing the listed object itself rather
  // than a clone is refused, as is an id not listed.
  original_ = tpl && edited_ ? tpl->FindSignature(edited_->Id()) : SignatureRef();
  if (!original_ || original_ == edited_) {
    Refuse();
    return;
  }
  // Revert restores this sheet selection; Apply leaves the selection as ReplaceSignature leaves
  // it.
  oldSheetId_ = tpl->CurrentSheetId();
}

int COpEditSignature::Apply(CDocumentTESSEL& document) {
  ImpositionTemplate* tpl = UsableJob() ? Template() : nullptr;
  // Apply runs only while the original object is listed, and Revert only while the edited one is.
  // An unrelated replacement in between disables both.
  if (!Lists(tpl, original_)) return 0;
  tpl->ReplaceSignature(edited_);
  document.RequestTemplateUpdate(1);
  document.RequestSignatureTreeUpdate(1);
  return 1;
}

int COpEditSignature::Revert(CDocumentTESSEL& document) {
  if (!IsValid()) return 0;
  ImpositionTemplate* tpl = Template();
  if (!Lists(tpl, edited_)) return 0;
  tpl->ReplaceSignature(original_);
  tpl->SetCurrentSheetId(oldSheetId_);
  document.RequestTemplateUpdate(1);
  document.RequestSignatureTreeUpdate(1);
  return 1;
}

// ---- Change Trim Width / Height / Head Position ----

namespace {

// Any field other than width and height takes the head-position name.
int ValueName(OpTemplateValue::Field field) {
  switch (field) {
    case OpTemplateValue::kTrimWidth:
      return kOpChangeTrimWidth;
    case OpTemplateValue::kTrimHeight:
      return kOpChangeTrimHeight;
    default:
      return kOpChangeHeadPosition;
  }
}

// Head positions must be exactly 0, 1, 2 or 3. Trim sizes must be finite and above zero, so NaN
// and 0 are refused.
bool Acceptable(OpTemplateValue::Field field, double value) {
  if (field == OpTemplateValue::kHeadPosition) return value == 0 || value == 1 || value == 2 || value == 3;
  return std::isfinite(value) && value > 0;
}

}  // namespace

OpTemplateValue::OpTemplateValue(CPageLayoutSet* set, Field field, double value)
    : JobOperation(set, ValueName(field), 1), field_(field), new_(value) {
  // Marks the step as mergeable; the base class decides when two steps meet.
  mergeable = 1;
  const ImpositionTemplate* tpl = Template();
  if (!tpl || !Acceptable(field, value)) {
    Refuse();
    return;
  }
  // Records the stored trim value, read via StoredTrimWidth/StoredTrimHeight, or the head
  // position.
  old_ = field == kTrimWidth    ? tpl->StoredTrimWidth()
         : field == kTrimHeight ? tpl->StoredTrimHeight()
                                : tpl->HeadPosition();
}

// Needs no template: both values come from the merged steps, and both must pass Acceptable.
OpTemplateValue::OpTemplateValue(CPageLayoutSet* set, Field field, double newValue, double oldValue)
    : JobOperation(set, ValueName(field), 1), field_(field), new_(newValue), old_(oldValue) {
  mergeable = 1;
  if (!Acceptable(field, newValue) || !Acceptable(field, oldValue)) Refuse();
}

int OpTemplateValue::Store(CDocumentTESSEL& document, double value) const {
  ImpositionTemplate* tpl = Template();
  if (!tpl) return 0;
  switch (field_) {
    case kTrimWidth:
      tpl->SetTrimWidth(value);
      break;
    case kTrimHeight:
      tpl->SetTrimHeight(value);
      break;
    case kHeadPosition:
      // Exact because Acceptable admits only the whole numbers 0 to 3.
      tpl->SetHeadPosition(static_cast<int>(value));
      break;
  }
  document.RequestTrimBarUpdate();
  document.RequestTemplateUpdate(1);
  // Only a head-position change asks for a full signature tree refresh.
  document.RequestSignatureTreeUpdate(field_ == kHeadPosition ? 1 : 0);
  return 1;
}

int OpTemplateValue::Apply(CDocumentTESSEL& document) { return UsableJob() ? Store(document, new_) : 0; }

int OpTemplateValue::Revert(CDocumentTESSEL& document) { return IsValid() ? Store(document, old_) : 0; }

// Example: width 200 to 210, then 210 to 220, merges into one step with new 220 and old 200, so
// undo goes back to 200. A different field or class yields null.
std::unique_ptr<CPageLayoutOperation> OpTemplateValue::Merge(const CPageLayoutOperation& other) const {
  const auto* later = dynamic_cast<const OpTemplateValue*>(&other);
  if (!later || later->field_ != field_) return nullptr;
  return std::make_unique<OpTemplateValue>(set_, field_, later->new_, old_);
}

// ---- Import Template ----

COpImportTemplate::COpImportTemplate(CPageLayoutSet* set, const ImpositionTemplateRef& imported)
    : JobOperation(set, kOpImportTemplate, 1), imported_(imported) {
  // original_ is the job's template at construction. Refused without a job, for a null import, or
  // for the job's own template.
  const ImpositionJob* job = Job();
  if (job) original_ = job->TemplateRef();
  if (!imported_ || !original_ || imported_ == original_) Refuse();
}

int COpImportTemplate::Use(CDocumentTESSEL& document, const ImpositionTemplateRef& tpl) const {
  ImpositionJob* job = Job();
  if (!job) return 0;
  // The whole template object is swapped. Revert puts the original object back, not a copy.
  job->SetTemplate(tpl);
  document.RequestTrimBarUpdate();
  document.RequestTemplateUpdate(1);
  document.RequestSignatureTreeUpdate(1);
  return 1;
}

int COpImportTemplate::Apply(CDocumentTESSEL& document) { return UsableJob() ? Use(document, imported_) : 0; }

int COpImportTemplate::Revert(CDocumentTESSEL& document) { return IsValid() ? Use(document, original_) : 0; }

// ---- Delete Signature ----

COpDeleteSignature::COpDeleteSignature(CPageLayoutSet* set, int signatureId)
    : JobOperation(set, kOpDeleteSignature, 1) {
  const ImpositionTemplate* tpl = Template();
  // Refused for an id the template does not list.
  signature_ = tpl ? tpl->FindSignature(signatureId) : SignatureRef();
  if (!signature_) {
    Refuse();
    return;
  }
  // The position is recorded so Revert reinserts the signature at its old place in the list.
  index_ = tpl->IndexOfSignature(signatureId);
  oldIds_[0] = tpl->CurrentSignatureId();
  oldIds_[1] = tpl->CurrentSheetId();
}

int COpDeleteSignature::Apply(CDocumentTESSEL& document) {
  ImpositionTemplate* tpl = UsableJob() ? Template() : nullptr;
  if (!Lists(tpl, signature_)) return 0;
  tpl->DeleteSignature(signature_->Id());
  document.RequestTemplateUpdate(1);
  document.RequestSignatureTreeUpdate(1);
  return 1;
}

int COpDeleteSignature::Revert(CDocumentTESSEL& document) {
  if (!IsValid()) return 0;
  ImpositionTemplate* tpl = Template();
  // Refused if a signature with this id has been listed again since the delete.
  if (!tpl || tpl->IndexOfSignature(signature_->Id()) >= 0) return 0;
  tpl->InsertSignature(signature_, index_);
  // The selection may have pointed at the deleted signature, so it is restored together with it.
  tpl->SetCurrentSignatureId(oldIds_[0]);
  tpl->SetCurrentSheetId(oldIds_[1]);
  document.RequestTemplateUpdate(1);
  document.RequestSignatureTreeUpdate(1);
  return 1;
}

// ---- Modify default parameters ----

namespace {

// 0 names the trim step, 1 the shingling step, and any other value the bleed margin step.
int ParamsName(int which) {
  return which == 0 ? kOpModifyTrimSizeAndPosition : which == 1 ? kOpModifyShingling : kOpModifyBleedMargin;
}

// Only these eight fields are checked; any infinity or NaN among them refuses the step.
bool Finite(const RunPageParams& p) {
  for (double v : {p.oddTrimLeft, p.oddTrimBottom, p.evenTrimLeft, p.evenTrimBottom, p.bleed, p.shinglingStep,
                   p.inmostCreep, p.outmostCreep})
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

COpModifyTemplateSheet::COpModifyTemplateSheet(CPageLayoutSet* set, const RunPageParams& params, int which,
                                               int mergeKey)
    : JobOperation(set, ParamsName(which), 1), new_(params), which_(which), key_(mergeKey) {
  mergeable = 1;
  const ImpositionJob* job = Job();
  if (!job || !Finite(params)) {
    Refuse();
    return;
  }
  // The job's default parameters before the change, read at construction.
  old_ = job->DefaultParams();
}

COpModifyTemplateSheet::COpModifyTemplateSheet(CPageLayoutSet* set, const RunPageParams& params,
                                               const RunPageParams& old, int which, int mergeKey)
    : JobOperation(set, ParamsName(which), 1), new_(params), old_(old), which_(which), key_(mergeKey) {
  mergeable = 1;
  if (!Finite(params) || !Finite(old)) Refuse();
}

int COpModifyTemplateSheet::Store(CDocumentTESSEL& document, const RunPageParams& params) const {
  ImpositionJob* job = Job();
  if (!job) return 0;
  job->SetDefaultParams(params);
  document.RequestTemplateUpdate(1);
  document.RequestSignatureTreeUpdate(0);
  document.RequestRunPageParamsUpdate();
  return 1;
}

int COpModifyTemplateSheet::Apply(CDocumentTESSEL& document) { return UsableJob() ? Store(document, new_) : 0; }

int COpModifyTemplateSheet::Revert(CDocumentTESSEL& document) { return IsValid() ? Store(document, old_) : 0; }

// Merges only with another parameter step that the base class accepts and that carries the same
// non-zero key. Key 0 never merges.
int COpModifyTemplateSheet::CanMerge(const CPageLayoutOperation& other) const {
  const auto* later = dynamic_cast<const COpModifyTemplateSheet*>(&other);
  return later && CPageLayoutOperation::CanMerge(other) && key_ != 0 && key_ == later->key_ ? 1 : 0;
}

std::unique_ptr<CPageLayoutOperation> COpModifyTemplateSheet::Merge(const CPageLayoutOperation& other) const {
  const auto* later = dynamic_cast<const COpModifyTemplateSheet*>(&other);
  if (!later) return nullptr;
  // Keeps this step's old record and takes the later step's values, name and key. Undoing the
  // merged step returns to the record before the series.
  return std::make_unique<COpModifyTemplateSheet>(set_, later->new_, old_, later->which_, later->key_);
}

}  // namespace tessel
