// The undoable edits of the job's imposition template: signatures added,
// edited, deleted, a template imported; page-numbering mode and its clicks;
// page rotation, gutters and page data of one cell; trim size and head
// position; the job's default run-page parameters; the template view's
// selection.
//
// Callers pass a side flag that is non-zero for the front side; the
// constructors turn it into the sheet's side (kFront, kBack) once.
// Signatures are held by counted references; a sheet is named by its
// signature and its id, a cell by its sheet and index, and found again when
// the operation runs.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/JobOperation.h"
#include "tessel/imposition/RunPageParams.h"

namespace tessel {

class TemplateSheet;

// A sheet of a signature, kept by the signature's reference and the sheet's
// id, and optionally one of its cells.
struct SheetPlace {
  SignatureRef signature;
  int sheetId = 0;
  int cell = -1;

  // Null for a sheet that is not in the signature, or (with a cell given)
  // a cell index outside the sheet.
  TemplateSheet* Sheet() const;
  // The place of `sheet` (and of its cell); its signature empty when the
  // sheet has none or the cell is not on it.
  static SheetPlace Of(const TemplateSheet& sheet, int cell = -1);
};

class COpAddSignature : public JobOperation {
 public:
  // `signature`: a new, complete signature whose id the template does not
  // list yet.
  COpAddSignature(CPageLayoutSet* set, const SignatureRef& signature);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

 private:
  SignatureRef signature_;
};

class COpPageNumberingMode : public JobOperation {
 public:
  // on = 1 starts numbering the signature's cells, 0 ends it; refused
  // when the mode is already as asked.
  COpPageNumberingMode(CPageLayoutSet* set, const SignatureRef& signature, int on);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

 private:
  void SetAllPending(bool pending) const;
  SignatureRef signature_;
  int on_;
  int oldNext_ = 0;
  // When ending: the (front, back) pending flags of every cell, sheet by
  // sheet, row-major.
  std::vector<std::pair<bool, bool>> pending_;
};

class COpChangePageNumber : public JobOperation {
 public:
  // A click on `cell` of `sheet` in numbering mode, on the front when
  // `side` is non-zero; with keep the next number stays.
  COpChangePageNumber(CPageLayoutSet* set, const TemplateSheet& sheet, int cell, int side, int keep);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

  int NewFront() const { return newNumber_[0]; }
  int NewBack() const { return newNumber_[1]; }
  int NextNumber() const { return newNext_; }

 private:
  void Store(CDocumentTESSEL& document, const int (&numbers)[2], bool pendingFront, bool pendingBack) const;
  SheetPlace place_;
  int newNumber_[2] = {0, 0};
  int oldNumber_[2] = {0, 0};
  bool oldPending_[2] = {false, false};
  int newNext_ = 0;
  int oldNext_ = 0;
};

class COpChangeSignatureSelection : public JobOperation {
 public:
  // 0 ids select nothing; other ids must name a listed signature and one of
  // its sheets.
  COpChangeSignatureSelection(CPageLayoutSet* set, int signatureId, int sheetId);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

 private:
  int Store(CDocumentTESSEL& document, int signatureId, int sheetId) const;
  int newIds_[2];
  int oldIds_[2] = {0, 0};
};

class COpRotatePage : public JobOperation {
 public:
  // A half turn of the clicked side of the cell; with both, of its other
  // side too. The cell's signature and sheet become the selection.
  COpRotatePage(CPageLayoutSet* set, const TemplateSheet& sheet, int cell, int side, int both);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

 private:
  int Turn(CDocumentTESSEL& document, int signatureId, int sheetId) const;
  SheetPlace place_;
  int side_ = 0;
  int both_;
  int oldIds_[2] = {0, 0};
};

// Change X gutter (columns) and Change Y gutter (rows): the halves of one
// gap as seen from a side. On a turn or tumble back the gap is mirrored, so
// setting one gap sets its mirror too; both gaps' old halves are recorded,
// so undo restores asymmetric gutters exactly.
class OpChangeSheetGutter : public JobOperation {
 public:
  OpChangeSheetGutter(CPageLayoutSet* set, const TemplateSheet& sheet, int gap, int side, double first,
                       double second, bool columns);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

 private:
  SheetPlace place_;
  bool columns_;
  int gap_;
  int side_ = 0;
  double first_, second_;
  std::vector<std::pair<std::size_t, double>> old_;  // array index, value
};

class COpChangeXGutter : public OpChangeSheetGutter {
 public:
  COpChangeXGutter(CPageLayoutSet* set, const TemplateSheet& sheet, int gap, int side, double first, double second)
      : OpChangeSheetGutter(set, sheet, gap, side, first, second, true) {}
};

class COpChangeYGutter : public OpChangeSheetGutter {
 public:
  COpChangeYGutter(CPageLayoutSet* set, const TemplateSheet& sheet, int gap, int side, double first, double second)
      : OpChangeSheetGutter(set, sheet, gap, side, first, second, false) {}
};

class COpChangePageData : public JobOperation {
 public:
  // The cell's page number on the given side (1 or more) and both its
  // rotations (taken modulo 4).
  COpChangePageData(CPageLayoutSet* set, const TemplateSheet& sheet, int cell, int side, int number, int frontRotation,
                    int backRotation);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

 private:
  int Store(CDocumentTESSEL& document, int number, int front, int back) const;
  SheetPlace place_;
  int side_ = 0;
  int new_[3];
  int old_[3] = {0, 0, 0};
};

class COpEditSignature : public JobOperation {
 public:
  // `edited`: a changed clone of a signature the template lists (same id).
  COpEditSignature(CPageLayoutSet* set, const SignatureRef& edited);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

 private:
  SignatureRef edited_;
  SignatureRef original_;
  int oldSheetId_ = 0;
};

// Change Trim Width, Change Trim Height, Change Head Position: one stored
// value of the template. Consecutive changes of the same value merge into
// one step whose undo returns to the value before the series.
class OpTemplateValue : public JobOperation {
 public:
  enum Field { kTrimWidth, kTrimHeight, kHeadPosition };
  OpTemplateValue(CPageLayoutSet* set, Field field, double value);
  // A merged series: the value before it is given.
  OpTemplateValue(CPageLayoutSet* set, Field field, double newValue, double oldValue);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;
  std::unique_ptr<CPageLayoutOperation> Merge(const CPageLayoutOperation& other) const override;

 private:
  int Store(CDocumentTESSEL& document, double value) const;
  Field field_;
  double new_;
  double old_ = 0;
};

class COpChangeTrimWidth : public OpTemplateValue {
 public:
  COpChangeTrimWidth(CPageLayoutSet* set, double width) : OpTemplateValue(set, kTrimWidth, width) {}
};

class COpChangeTrimHeight : public OpTemplateValue {
 public:
  COpChangeTrimHeight(CPageLayoutSet* set, double height) : OpTemplateValue(set, kTrimHeight, height) {}
};

class COpChangeHeadPosition : public OpTemplateValue {
 public:
  // head: 0..3.
  COpChangeHeadPosition(CPageLayoutSet* set, int head) : OpTemplateValue(set, kHeadPosition, head) {}
};

class COpImportTemplate : public JobOperation {
 public:
  // `imported`: a template already read, to replace the job's.
  COpImportTemplate(CPageLayoutSet* set, const ImpositionTemplateRef& imported);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

 private:
  int Use(CDocumentTESSEL& document, const ImpositionTemplateRef& tpl) const;
  ImpositionTemplateRef imported_;
  ImpositionTemplateRef original_;
};

class COpDeleteSignature : public JobOperation {
 public:
  // Refused for an id the template does not list.
  COpDeleteSignature(CPageLayoutSet* set, int signatureId);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

 private:
  SignatureRef signature_;
  int index_ = -1;
  int oldIds_[2] = {0, 0};
};

// The job's default run-page parameters, named after the control that
// changed them: which 0 "Modify Trim Size & Position", 1 "Modify
// Shingling", any other "Modify Bleed Margin". Consecutive edits with the
// same name and the same non-zero merge key merge.
class COpModifyTemplateSheet : public JobOperation {
 public:
  COpModifyTemplateSheet(CPageLayoutSet* set, const RunPageParams& params, int which, int mergeKey);
  // A merged series: the record before it is given.
  COpModifyTemplateSheet(CPageLayoutSet* set, const RunPageParams& params, const RunPageParams& old, int which,
                         int mergeKey);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;
  int CanMerge(const CPageLayoutOperation& other) const override;
  std::unique_ptr<CPageLayoutOperation> Merge(const CPageLayoutOperation& other) const override;

 private:
  int Store(CDocumentTESSEL& document, const RunPageParams& params) const;
  RunPageParams new_;
  RunPageParams old_;
  int which_;
  int key_;
};

}  // namespace tessel
