#pragma once

#include "tessel/imposition/SheetLineMark.h"
#include "tessel/panes/marks/LineMarkPage.h"

namespace tessel {

// The pages of the marks that print straight lines (crop and folding
// marks): the line length, the line width and the distance from the trim
// edges, under the page's own control ids.
class StraightLineMarkPage : public LineMarkPage {
public:
  StraightLineMarkPage(CDlgMarkSettings& dialog, int lineLengthId, int lineWidthId, int distanceId)
      : LineMarkPage(dialog, {{lineLengthId, "Line length:", &SheetLineMark::lineLength},
                              {lineWidthId, "Line width:", &SheetLineMark::lineWidth},
                              {distanceId, kDistanceLabel, &SheetLineMark::distance}}) {}
};

}  // namespace tessel
