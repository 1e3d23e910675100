// The Tessel program.
#include "tessel/app/frame/TesselApp.h"
#include "tessel/panes/bars/FramePanes.h"
#include "tessel/panes/dialogs/FrameDialogs.h"

// Installs the pane dialogs, which stay alive on main's stack for the whole run, then runs Tessel
// with the pane factory.
int main(int argc, char** argv) {
  tessel::TesselPaneDialogs dialogs;
  tessel::InstallPaneDialogs(&dialogs);
  return tessel::RunTessel(argc, argv, tessel::MakeTesselPanes);
}
