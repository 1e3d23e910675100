// Pages placed on layouts whose PDF page has no content stream to draw: a
// work file damaged or cut short that still opens. The sheet output would
// impose such a page blank without a word, so the imposition names them.
#pragma once

#include <string>
#include <vector>

namespace tessel {

class CPageLayoutSet;
class CWorkPage;

// True when the PDF page behind a work page (each plate of a separation
// page) has no /Contents, or one that is no stream nor an array of
// streams, or cannot be read. False for a page of a closed file.
bool PageContentMissing(const CWorkPage& page);

// One line per distinct work page shown by a page element of the set's
// layouts whose content is missing, by file and page number:
// "<work file>: page <n> has no content stream and is imposed blank".
std::vector<std::string> MissingContentLines(const CPageLayoutSet& set);

}  // namespace tessel
