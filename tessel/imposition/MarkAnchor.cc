#include "tessel/imposition/MarkAnchor.h"

namespace tessel {

void MarkAnchor::SetPoint(int placement, int columnPosition, int rowPosition) {
  type = placement;
  column = {columnPosition, columnPosition};
  row = {rowPosition, rowPosition};
}

void MarkAnchor::SetLine(int placement, int isVertical, int position) {
  type = placement;
  vertical = isVertical;
  linePosition = position;
}

void MarkAnchor::InitPoint(int placement, int columnPosition, int rowPosition, double x, double y) {
  SetPoint(placement, columnPosition, rowPosition);
  offsetX = {x, x};
  offsetY = {y, y};
}

void MarkAnchor::InitLine(int placement, int isVertical, int position, double offset, double inset) {
  SetLine(placement, isVertical, position);
  lineOffset = {offset, offset};
  lineInset = inset;
}

}  // namespace tessel
