// What lies under a point of the template view: the signature, its sheet,
// the page cell and the side, and the column and row gaps between cells,
// from the rectangles of the last ImpositionTemplate::LayoutForView.
#pragma once

#include "tessel/model/DeviceRect.h"

namespace tessel {

class ImpositionTemplate;
class Signature;
class TemplateSheet;

inline constexpr int kNoGap = -3;

struct TemplateHit {
  Signature* signature = nullptr;
  TemplateSheet* sheet = nullptr;
  int cell = -1;
  bool front = true;  // the back of a two-sided sheet when false
  int columnGap = kNoGap;  // between cell columns gap and gap + 1
  int rowGap = kNoGap;
  IRect columnGapRect, rowGapRect;  // the gaps' highlight rectangles
};

// The hit at (x, y) in content pixels (client point plus scroll position).
// A sheet answers for the whole width and for its caption lines above it:
// `captionHeight` (h) over it, 7h/4 for all but Work & Tumble, and h/4
// below it. Cells are searched from the last. A gap is hit within a pixel
// of its cells' edges, so even a gap of no width can be hit; on a back
// mirrored left to right (turn styles) column gap k lies between cells
// k + 1 and k, on one mirrored top to bottom (Sheetwise and Work & Tumble)
// row gap k between rows k + 1 and k.
TemplateHit HitTestTemplate(const ImpositionTemplate& tpl, int x, int y, int captionHeight);

}  // namespace tessel
