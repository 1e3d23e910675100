// The modal editing dialogs that the views open (their own working belongs
// to the panes library): each shows its dialog through the installed dialog
// runner (platform/qt/DialogRunner.h) and gives back what the user chose.
// The views call them through GetPaneDialogs(), so tests install scripted
// answers and the views can be tested before the dialogs exist.
#pragma once

class QWidget;

namespace tessel {

class CDocumentTESSEL;
class ScreenPicture;
class PageCell;
class Signature;
class UiSink;
struct GutterHalves;

// The ends of the not-enough-place warning: pasteboard in a row, continue
// on the next layout, pasteboard in a column; anything else cancels.
enum NotEnoughPlaceAnswer : int { kPlaceInRow = 1078, kPlaceOnNextLayout = 1079, kPlaceInColumn = 1080 };
// The result of a cancelled dialog (QDialog::Rejected).
inline constexpr int kDialogCancelled = 0;

class PaneDialogs {
public:
  virtual ~PaneDialogs() = default;

  // The guidelines of one direction of the document's current layout
  // (orientation 0 horizontal, 1 vertical); `index` -1 and `position`
  // DBL_MAX preselect nothing, else the guideline at that position (mm).
  // On OK the dialog executes its own operation. Returns the dialog result.
  virtual int Guidelines(QWidget* parent, CDocumentTESSEL& document, int orientation, int index,
                         double position) = 0;
  // Offers the layout's width and height (mm); on OK gives the entered ones
  // and whether they are for all layouts.
  virtual bool ResizeLayout(QWidget* view, double& width, double& height, bool& allLayouts) = 0;
  // One of NotEnoughPlaceAnswer, or kDialogCancelled.
  virtual int NotEnoughPlace(QWidget* parent) = 0;
  // Edits the signature in place (sheet index shown first); messages go to
  // `sink`, and the mark previews draw through `screen` (the program's
  // picture, or null for one of their own).
  virtual bool EditSignature(QWidget* parent, UiSink& sink, ScreenPicture* screen, Signature& signature,
                             int sheetIndex, bool newSignature) = 0;
  // Edits the two halves of a gutter in place; orientation 1 gives width
  // captions, 0 height captions.
  virtual bool GutterParams(QWidget* parent, GutterHalves& gutter, int orientation) = 0;
  // The page number of the cell's side and its rotation; on OK the typed
  // number and, when the rotation choice changed, both rotations turned by
  // a half turn. Clears both marks of the cell when it closes.
  virtual bool PageParams(QWidget* parent, PageCell& cell, int side, int& pageNumber, int& frontRotation,
                          int& backRotation) = 0;
};

// The dialogs in use: the installed ones, else dialogs that are not there
// yet and answer as cancelled. Install null to go back; the caller keeps
// the installed object alive.
PaneDialogs& GetPaneDialogs();
void InstallPaneDialogs(PaneDialogs* dialogs);

}  // namespace tessel
