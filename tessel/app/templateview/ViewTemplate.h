// The template view: the "Template" tab of a job document. It shows the
// job's imposition template, every signature under the one before with its
// press sheets, front and back, their page cells, gutters and marks, laid
// out by the template for the client area's width and drawn by the model
// through the drawing context. Scroll bars move over the drawing: a line
// is one pixel, a page twenty, the wheel a quarter of its delta. Above the
// drawing sits the trim-size bar.
#pragma once

#include <QAbstractScrollArea>
#include <filesystem>
#include <optional>

#include "tessel/app/frame/ChildFrame.h"
#include "tessel/app/templateview/TemplateHitTest.h"
#include "tessel/app/templateview/TrimSizeBar.h"
#include "tessel/imposition/Signature.h"
#include "tessel/model/DeviceRect.h"
#include "tessel/model/DrawingTypes.h"
#include "tessel/model/RegSettings.h"

namespace tessel {

namespace settings {
// The folder of the template file last imported or exported; the file
// dialogs start there while it exists.
extern CRegStringSetting LastTplFolder;
}  // namespace settings

class ImpositionTemplate;
class ScreenPicture;
class QtFontMetrics;
class TemplateArea;

class CViewTemplate final : public DocumentView, private TrimSizeBar::Listener {
public:
  // `picture`: the program's off-screen picture, which the signature
  // dialog's mark previews draw through (may be null).
  CViewTemplate(CDocumentTESSEL& document, const QtFontMetrics& fonts, ScreenPicture* picture = nullptr);

  // Lays the template out, then the trim-size bar shows the template's
  // trim (hint 8 to every view).
  void OnInitialUpdate() override;
  // 6 lays out again when its argument is not 0, then repaints at once;
  // 7 makes the number cursor again; 8 shows the template's trim and head
  // in the trim-size bar; any other hint repaints later.
  void OnUpdate(int hint, long argument) override;

  // Lays the template out for the client area and sets the scroll ranges;
  // the drawing's size, (0, 0) without a template.
  ISize RecalcLayout();
  // The job's template, or null when the document has no job.
  ImpositionTemplate* Template() const;

  // What lies under a client point.
  TemplateHit HitTest(int x, int y) const;
  // A press at a client point. In page numbering, a cell of the current
  // signature gets the next number (Shift keeps it), anything else beeps;
  // otherwise Ctrl or Shift turns a cell by 180 degrees (on the clicked
  // side alone with both held), and a plain press selects the signature
  // and sheet under it. Every change goes through the undo list.
  void OnPress(int x, int y, Qt::KeyboardModifiers modifiers);

  // A double click at a client point, ignored in page numbering: on a gap
  // between cells its gutter dialog (a column gap before a row gap where
  // both meet), the gap highlighted while the dialog is open; on a cell
  // the page dialog for the clicked side, that side marked meanwhile; on a
  // sheet or signature otherwise, Edit Signature once the click is over.
  // A confirmed dialog changes the template through the undo list.
  void OnDoubleClick(int x, int y);
  // The gap highlighted while its gutter dialog is open, content pixels.
  bool HighlightOn() const { return highlightOn_; }
  const IRect& Highlight() const { return highlight_; }
  static constexpr Rgb kHighlightPen{255, 255, 0};

  // Add Signature: a new signature of one Sheetwise 2 x 2 sheet named
  // after the template's next index, added when its dialog is confirmed.
  // Edit Signature: a copy of the current one, put in its place on OK.
  // Delete Signature: the current one, without a question. Edit and
  // Delete need a current signature and page numbering off.
  void OnAddSignature();
  void OnEditSignature();
  void OnDeleteSignature();
  // Import Template reads a template file chosen in a file dialog and
  // puts it in place of the job's through the undo list; a file that
  // cannot be read or is damaged is reported and changes nothing. Export
  // Template writes the job's template to a chosen file, which is replaced
  // only once the new one is complete; a failure is reported as a file
  // error.
  void OnImportTemplate();
  void OnExportTemplate();
  // Page Numbering switches the mode for the current signature through
  // the undo list; End Page Numbering switches it off when it is on.
  void OnPageNumbering();
  void OnEndPageNumbering();
  // In page numbering, Gray + and Gray - change the next number by one
  // (never below 1), outside the undo list.
  void StepNextNumber(int step);
  // The page-number cursor the client area shows in page numbering: a
  // 32 x 32 picture (times the device-pixel ratio), transparent but for a
  // white box with a black frame and the number, hot spot at the centre.
  // 0 goes back to the arrow.
  void MakeNumberCursor(int number);
  int NumberCursor() const { return numberCursor_; }
  // The current signature when page numbering is off, else none.
  SignatureRef EditableSignature() const;

  // The trim-size bar's changes: the width when its edit differs from the
  // template's trim width, else the height when that differs, at most one
  // operation per notification; the head position chosen.
  void ApplyTrimSize() override;
  void ApplyHeadPosition(int head) override;
  TrimSizeBar& TrimBar() const { return *trimBar_; }

  QAbstractScrollArea* ScrollArea() const;
  QWidget* Client() const;
  // The first scrolled-to content pixel.
  IPoint ScrollPosition() const;
  // The signatures the last paint drew (tests see what was skipped).
  int DrawnSignatures() const { return drawnSignatures_; }

  static constexpr Rgb kBackground{192, 192, 192};

private:
  friend class TemplateArea;
  void PaintClient(QPaintEvent* event);
  void EditGutter(const TemplateHit& hit, bool columns);
  void EditPage(const TemplateHit& hit);
  // The template file chosen in the open or save dialog, or none.
  std::optional<std::filesystem::path> AskTemplatePath(bool save);

  const QtFontMetrics& fonts_;
  ScreenPicture* picture_;
  TrimSizeBar* trimBar_ = nullptr;
  TemplateArea* area_ = nullptr;
  ISize extent_{0, 0};
  int drawnSignatures_ = 0;
  int numberCursor_ = 0;
  IRect highlight_{0, 0, 0, 0};
  bool highlightOn_ = false;
};

}  // namespace tessel
