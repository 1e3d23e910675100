// Halftones of placed pages: the screens a layout prescribes are built into
// halftone dictionaries, replace the ones a placed page's graphics states
// (also those of its forms) set, and a negative placement replaces their
// transfer functions. Everything new goes into the output document; the
// work file's objects are copied where they change, never edited.
#pragma once

#include "pdfio/Document.h"
#include "tessel/model/PageScreens.h"

namespace tessel::output {

// << /HalftoneType 1 /Frequency f /Angle a /SpotFunction /spot >>, then
// /AccurateScreens true when the entry asks for it and /TR `transfer` when
// the transfer is not null.
PDFIO::Object MakeHalftoneType1(const CScreenEntry& entry, const PDFIO::Object& transfer);

// The halftone of a whole block: a one-entry block is that entry's type 1
// halftone; otherwise a type 5 halftone whose components (keyed by
// colorant) are new objects of `out`, each with /TR: the transfer, or
// /Identity when the transfer is null.
PDFIO::Object MakeHalftoneType5(const CScreenBlock& block, const PDFIO::Object& transfer, PDFIO::Document* out);

// Replaces, in the page or form dictionary `dict` (a reference or a value),
// every /HT and /HT2 entry that a block of `list` was read from by that
// block's rebuilt halftone, and with a non-null `transfer` every /TR and
// /TR2 by it; forms are rewritten the same way. `dict` becomes a copy when
// anything was copied (the result is then true). Forms that refer to
// themselves, directly or through others, are walked once; more forms than
// kMaxFormVisits or deeper than kMaxFormDepth raise PDFIO_ERR_LIMIT.
bool RewritePageScreens(PDFIO::Document* out, PDFIO::Object* dict, const CScreenBlock* list,
                        const PDFIO::Object& transfer);

}  // namespace tessel::output
