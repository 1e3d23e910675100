/*
 * Builds the table that pairs each kind keyword with its class's static Read function, and
 * dispatches one record to the reader whose keyword matches. The short overload passes the
 * built-in table to the general one.
 */
#include "tessel/model/ElementFactory.h"

#include "tessel/model/CropMarkElement.h"
#include "tessel/model/FoldMarkElement.h"
#include "tessel/model/ImageMarkElement.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/RegMarkElement.h"
#include "tessel/model/Screen.h"
#include "tessel/model/TextMarkElement.h"

namespace tessel {

const std::array<ElementKind, 6> kElementKinds = {{
    {"PAGE", &CPageElement::Read},
    {"MRK_CROP", &CCropMarkElement::Read},
    {"MRK_FOLD", &CFoldMarkElement::Read},
    {"MRK_REG", &CRegMarkElement::Read},
    {"MRK_TEXT", &CTextMarkElement::Read},
    {"MRK_IMAGE", &CImageMarkElement::Read},
}};

ElementRef ReadLayoutElement(CPageLayoutSet* owner, CKeywordReader& reader, int* errorLine) {
  return ReadLayoutElement(owner, reader, kElementKinds, errorLine);
}

ElementRef ReadLayoutElement(CPageLayoutSet* owner, CKeywordReader& reader, std::span<const ElementKind> kinds,
                             int* errorLine) {
  try {
    const std::string word = reader.ReadKeyword();
    for (const ElementKind& kind : kinds) {
      if (!EqualNamesNoCase(word, kind.keyword)) continue;
      // A matching entry without a reader ends the search, so a later entry with the same keyword
      // is never tried.
      if (!kind.read) break;
      ElementRef element = kind.read(owner, reader);
      if (element) return element;
      // A reader's null result also ends the search; the fault is then reported at the line the
      // reader stopped on.
      break;
    }
  } catch (const KeywordSyntaxError& e) {
    if (errorLine) *errorLine = e.line;
    return nullptr;
  }
  // Also reached when no keyword matches.
  if (errorLine) *errorLine = reader.LineNumber();
  return nullptr;
}

}  // namespace tessel
