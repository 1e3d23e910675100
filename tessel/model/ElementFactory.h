// Reading one element record of a layout document: after "BeginElement"
// comes the kind keyword, and the kind's reader takes the rest of the
// record up to and including "EndElement".
//
// The six kinds and their readers stand in one table, in the order the
// kind keywords are tried; each kind fills its own entry with its reader.
#pragma once

#include <array>
#include <span>

#include "tessel/model/LayoutElement.h"

namespace tessel {

class CKeywordReader;

// A kind's record reader: called with the reader just past the kind
// keyword. Returns the element, or null for a record it cannot take; it may
// also throw KeywordSyntaxError with the line of the fault.
// Element records carry no version and the reader is not told the
// document's: a new field needs both (see "a field to a saved format" in
// docs/DEVELOPING.md).
using ElementReader = ElementRef (*)(CPageLayoutSet* owner, CKeywordReader& reader);

struct ElementKind {
  const char* keyword;
  ElementReader read;  // null until the kind is built
};

// PAGE, MRK_CROP, MRK_FOLD, MRK_REG, MRK_TEXT, MRK_IMAGE.
extern const std::array<ElementKind, 6> kElementKinds;

// Reads the kind keyword, compares it without regard to letter case with
// the table's keywords in order, and lets the matching reader read the
// record. Another word, a token that is not a keyword, a kind without a
// reader or a reader's failure gives null; `errorLine` (when given) then
// receives the line of the fault. Never throws for a damaged record.
ElementRef ReadLayoutElement(CPageLayoutSet* owner, CKeywordReader& reader, int* errorLine = nullptr);
// The same with another table (tests bring their own kinds).
ElementRef ReadLayoutElement(CPageLayoutSet* owner, CKeywordReader& reader, std::span<const ElementKind> kinds,
                             int* errorLine = nullptr);

}  // namespace tessel
