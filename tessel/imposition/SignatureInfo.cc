/*
 * Counts the page positions of a signature instance that lie past the end of the run list, and
 * turns that count into a bracketed suffix for the instance's label. The singular or plural text
 * comes from the "LayoutView" catalog, with a built-in fallback.
 */
#include "tessel/imposition/SignatureInfo.h"

#include "tessel/imposition/ImpositionValues.h"
#include "tessel/imposition/KeywordFileLoad.h"
#include "tessel/imposition/Signature.h"
#include "tessel/imposition/TemplateSheet.h"

namespace tessel {

int BlankPagesPastRunList(const Signature& instance, int runPageCount) {
  int blanks = 0;
  for (int s = 0; s < instance.SheetCount(); ++s) {
    const TemplateSheet& sheet = instance.Sheet(s);
    for (int c = 0; c < sheet.CellCount(); ++c)
      for (int side : {kFront, kBack}) {
        // The build numbers a position past the run list by its negative.
        const long number = sheet.Cell(c).PageNumber(side);
        // Only a negative number whose magnitude exceeds the run list counts. With runPageCount
        // 16, -17 is a blank, while -3 and every positive number are not.
        if (number < 0 && -number > runPageCount) ++blanks;
      }
  }
  return blanks;
}

std::string BlankPagesSuffix(const Signature& instance, int runPageCount) {
  const int blanks = BlankPagesPastRunList(instance, runPageCount);
  if (blanks == 0) return {};
  if (blanks == 1) return " (" + std::string(CatalogTextOr("LayoutView", 5, "1 blank page")) + ")";
  std::string count = CatalogTextOr("LayoutView", 6, "%d blank pages");
  // Only the first "%d" is replaced. A catalog text without one is used as it stands.
  if (const std::size_t at = count.find("%d"); at != std::string::npos) count.replace(at, 2, std::to_string(blanks));
  return " (" + count + ")";
}

}  // namespace tessel
