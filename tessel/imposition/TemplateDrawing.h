// Drawing a signature in the template views, through the drawing context,
// from the rectangles of the last ImpositionTemplate::LayoutForView.
#pragma once

namespace tessel {

class DrawingContext;
class Signature;
class TemplateSheet;

// Draws the signature: with labels its name line, then every sheet: each
// side framed and filled grey with its label ("Front", "Back") and its
// size text in the current measurement unit, the fold between the halves
// of a Work & Turn or Work & Tumble sheet dotted, the page cells, the
// marks, and around `currentSheet` a dotted frame. The name is drawn white
// when the signature is `currentSignature`. A sheet without a layout (its
// front rectangle empty) is left out. The context's pen, brush, modes,
// colours and clip are as they were afterwards.
void DrawTemplateSheet(const Signature& signature, DrawingContext& dc, bool withLabels,
                       const Signature* currentSignature, const TemplateSheet* currentSheet);

}  // namespace tessel
