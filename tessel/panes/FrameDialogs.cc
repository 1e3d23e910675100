#include "tessel/panes/FrameDialogs.h"

namespace tessel {

// The guideline list of the current layout.
int TesselPaneDialogs::Guidelines(QWidget*, CDocumentTESSEL&, int, int, double) { return kDialogCancelled; }

// The layout size.
bool TesselPaneDialogs::ResizeLayout(QWidget*, double&, double&, bool&) { return false; }

// The warning when the pages do not fit the layout.
int TesselPaneDialogs::NotEnoughPlace(QWidget*) { return kDialogCancelled; }

// A signature's sheets.
bool TesselPaneDialogs::EditSignature(QWidget*, Signature&, int, bool) { return false; }

// A gutter's two halves.
bool TesselPaneDialogs::GutterParams(QWidget*, GutterHalves&, int) { return false; }

// A cell's page number and turn.
bool TesselPaneDialogs::PageParams(QWidget*, PageCell&, int, int&, int&, int&) { return false; }

}  // namespace tessel
