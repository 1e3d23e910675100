// The Tessel program.
#include "tessel/app/TesselApp.h"
#include "tessel/panes/FramePanes.h"

int main(int argc, char** argv) { return tessel::RunTessel(argc, argv, tessel::MakeTesselPanes); }
