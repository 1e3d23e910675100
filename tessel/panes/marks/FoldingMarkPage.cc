/*
 * Defines the folding-mark page's constructor, handing its length, width and distance ids to
 * StraightLineMarkPage.
 */
#include "tessel/panes/marks/FoldingMarkPage.h"

namespace tessel {

CFoldingMarkPage::CFoldingMarkPage(CDlgMarkSettings& dialog)
    : StraightLineMarkPage(dialog, kLineLength, kLineWidth, kDistance) {}

}  // namespace tessel
