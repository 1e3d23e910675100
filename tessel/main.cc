// The Tessel program.
#include "tessel/app/TesselApp.h"

int main(int argc, char** argv) { return tessel::RunTessel(argc, argv); }
