// The Tessel program.
#include "tessel/app/frame/TesselApp.h"
#include "tessel/panes/FrameDialogs.h"
#include "tessel/panes/FramePanes.h"

int main(int argc, char** argv) {
  tessel::TesselPaneDialogs dialogs;
  tessel::InstallPaneDialogs(&dialogs);
  return tessel::RunTessel(argc, argv, tessel::MakeTesselPanes);
}
