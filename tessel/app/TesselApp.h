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

int RunTessel(int argc, char** argv);

}  // namespace tessel
