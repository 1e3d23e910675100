#include "tessel/panes/FrameDialogs.h"

#include "tessel/app/QtUiSink.h"
#include "tessel/app/TesselApp.h"
#include "tessel/panes/EditSignatureDlg.h"

namespace tessel {

// The guideline list of the current layout.
int TesselPaneDialogs::Guidelines(QWidget*, CDocumentTESSEL&, int, int, double) { return kDialogCancelled; }

// The layout size.
bool TesselPaneDialogs::ResizeLayout(QWidget*, double&, double&, bool&) { return false; }

// The warning when the pages do not fit the layout.
int TesselPaneDialogs::NotEnoughPlace(QWidget*) { return kDialogCancelled; }

// A signature's sheets.
bool TesselPaneDialogs::EditSignature(QWidget* parent, Signature& signature, int sheetIndex, bool newSignature) {
  // The program's sink; a dialog opened before the program has one (or in
  // a test without it) still shows its messages.
  QtUiSink standalone;
  CTesselApp* app = CTesselApp::Instance();
  CDlgEditSignature dialog(signature, sheetIndex, newSignature, app ? app->Sink() : standalone, parent);
  return dialog.Run();
}

// A gutter's two halves.
bool TesselPaneDialogs::GutterParams(QWidget*, GutterHalves&, int) { return false; }

// A cell's page number and turn.
bool TesselPaneDialogs::PageParams(QWidget*, PageCell&, int, int&, int&, int&) { return false; }

}  // namespace tessel
