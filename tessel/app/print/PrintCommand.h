// The layout view's Print command: every layout of the document (and the
// plates of a document whose layouts hold lists of plates) offered in
// "Print page layouts"; after OK a "PDF File" is written at once, the other
// outputs print through the converter in "Print Status".
#pragma once

#include <filesystem>

class QWidget;

namespace tessel {

class CDocumentTESSEL;

// True when the dialog was confirmed (whatever the output then did).
bool RunPrintCommand(CDocumentTESSEL& document, QWidget* parent);

// The converter the print job runs (tests); empty: q5 in the program folder.
void InstallPrintConverter(std::filesystem::path converter);

}  // namespace tessel
