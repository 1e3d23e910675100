// The program's start: the application object and the number locale, the
// settings key, the text catalog from the program folder, the imposition
// engine, the window's font metrics; then the first window, with the
// document named on the command line.
//
//   tessel [--screenshot FILE.png] [DOCUMENT.tsl]
//
// --screenshot writes the window's picture once it is shown, then quits
// (messages are answered with their default button and printed on standard
// error, so nothing waits); it also prints the layout's rectangle in the
// window ("layout area: left top right bottom").
#pragma once

namespace tessel {

class UiSink;

int RunTessel(int argc, char** argv);

// The start's steps between the application object and the first window:
// the settings key, the catalog file of the program folder, the program's
// unit table (by the catalog's units text and MeasureIndex) and the
// imposition engine. Messages go to `sink`.
void StartProgramState(UiSink& sink);

}  // namespace tessel
