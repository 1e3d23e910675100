#include "tessel/panes/dialogs/FrameDialogs.h"

#include "tessel/panes/dialogs/EditSignatureDlg.h"
#include "tessel/panes/dialogs/GuidelinesDlg.h"
#include "tessel/panes/dialogs/GutterParamsDlg.h"
#include "tessel/panes/dialogs/NotEnoughPlaceDlg.h"
#include "tessel/panes/dialogs/PageParamsDlg.h"
#include "tessel/panes/dialogs/ResizeLayoutDlg.h"

namespace tessel {

// The guideline list of the current layout.
int TesselPaneDialogs::Guidelines(QWidget* parent, CDocumentTESSEL& document, int orientation, int index,
                                  double position) {
  CDlgGuidelines dialog(parent, document, orientation, index, position);
  return dialog.DoModal();
}

// The layout size.
bool TesselPaneDialogs::ResizeLayout(QWidget* view, double& width, double& height, bool& allLayouts) {
  CDlgResizeLayout dialog(width, height, view);
  if (!dialog.DoModal()) return false;
  width = dialog.Width();
  height = dialog.Height();
  allLayouts = dialog.AllLayouts();
  return true;
}

// The warning when the pages do not fit the layout.
int TesselPaneDialogs::NotEnoughPlace(QWidget* parent) {
  const int answer = CDlgNotEnoughPlace(parent).DoModal();
  // Aborting the insertion, Escape and the close box all cancel it.
  return answer == kPlaceInRow || answer == kPlaceOnNextLayout || answer == kPlaceInColumn ? answer
                                                                                          : kDialogCancelled;
}

// A signature's sheets.
bool TesselPaneDialogs::EditSignature(QWidget* parent, UiSink& sink, ScreenPicture* screen, Signature& signature,
                                      int sheetIndex, bool newSignature) {
  CDlgEditSignature dialog(signature, sheetIndex, newSignature, sink, parent, screen);
  return dialog.DoModal();
}

// A gutter's two halves.
bool TesselPaneDialogs::GutterParams(QWidget* parent, GutterHalves& gutter, int orientation) {
  return CDlgGutterParams(gutter, orientation, parent).DoModal();
}

// A cell's page number and turn.
bool TesselPaneDialogs::PageParams(QWidget* parent, PageCell& cell, int side, int& pageNumber, int& frontRotation,
                                   int& backRotation) {
  return CDlgPageParams(cell, side, pageNumber, frontRotation, backRotation, parent).DoModal();
}

}  // namespace tessel
