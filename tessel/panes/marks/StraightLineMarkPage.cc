/*
 * Builds a line mark page whose three rows edit a SheetLineMark's line length, line width and
 * distance, each under a control id given by the caller.
 */
#include "tessel/panes/marks/StraightLineMarkPage.h"

#include "tessel/imposition/SheetLineMark.h"

namespace tessel {

StraightLineMarkPage::StraightLineMarkPage(CDlgMarkSettings& dialog, int lineLengthId, int lineWidthId,
                                           int distanceId)
    : LineMarkPage(dialog, {{lineLengthId, "Line length:", &SheetLineMark::lineLength},
                            {lineWidthId, "Line width:", &SheetLineMark::lineWidth},
                            {distanceId, kDistanceLabel, &SheetLineMark::distance}}) {}

}  // namespace tessel
