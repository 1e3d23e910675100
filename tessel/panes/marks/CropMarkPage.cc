/*
 * Defines the crop-mark page's constructor, handing its length, width and distance ids to
 * StraightLineMarkPage.
 */
#include "tessel/panes/marks/CropMarkPage.h"

namespace tessel {

CCropMarkPage::CCropMarkPage(CDlgMarkSettings& dialog)
    : StraightLineMarkPage(dialog, kLineLength, kLineWidth, kDistance) {}

}  // namespace tessel
