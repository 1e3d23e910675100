// Plays rows written by RecordingDrawingContext back into any drawing
// context, so that calls recorded from model drawing can be drawn again by
// another implementation (the Qt one) and the pixels compared.
#pragma once

#include <string>
#include <vector>

#include "tessel/model/DrawingContext.h"

namespace tessel {

// Replays each row in order; throws std::invalid_argument for a row it
// cannot read. Rows of calls that draw nothing (TransferBuffer) are skipped.
void ReplayDrawingRows(const std::vector<std::string>& rows, DrawingContext& dc);

}  // namespace tessel
