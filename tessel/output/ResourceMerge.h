// Merging a placed page's resources into its sheet page's resources. The
// six categories that content operators name (see ResourceCategory) are
// merged entry by entry; a name the sheet already uses gets a letter suffix
// and the rename map records the pair, so the translated content finds the
// resource under its new name. Patterns are copied with their matrix moved
// by the placement, since a pattern is anchored to the page's default space.
#pragma once

#include <string>

#include "pdfio/Document.h"
#include "pdfio/Matrix.h"
#include "tessel/output/ContentTranslator.h"
#include "tessel/output/PlateInk.h"
#include "tessel/output/ResourceNames.h"

namespace tessel::output {

// Adds the six categories of `pageResources` to `sheetResources` (a
// dictionary of the output document that the merge edits) and records
// every renamed entry in `map`, replacing an older pair for the same name.
// Either side that is not a dictionary, and page categories that are not
// dictionaries, are left out. `placement` maps the page's content space
// onto the sheet. Work-file objects are read, never changed.
void MergePageResources(RenameMap& map, PDFIO::Object* sheetResources, const PDFIO::Object& pageResources,
                        const PDFIO::Matrix* placement, PDFIO::Document* out);
// The grey images of a plate drawn in its ink (see InkImage).
struct InkImages {
  PDFIO::Object space;  // the reference of the ink's colour space
  InkImageCopies* copies = nullptr;
};

// The same with `names` indexing the sheet's resources: a writer that
// merges many pages into one sheet keeps one index for the page, so each
// merge costs what the placed page holds, not what the sheet holds. With
// `ink`, the page is a plate drawn in its ink and its grey images are
// merged as ink copies.
void MergePageResources(RenameMap& map, ResourceNames& names, PDFIO::Object* sheetResources,
                        const PDFIO::Object& pageResources, const PDFIO::Matrix* placement, PDFIO::Document* out,
                        const InkImages* ink = nullptr);

// Replaces `pattern` by a reference to a copy stored in `out` (a tiling
// pattern keeps its stream data) whose /Matrix is the old one followed by
// `placement`. A value that is not a dictionary stays as it is.
void RebasePattern(PDFIO::Object* pattern, const PDFIO::Matrix& placement, PDFIO::Document* out);

// Appends the letter suffix of n >= 0: a..z for 0..25, then aa, ab, ...:
// 26 aa, 701 zz, 702 aaa.
void MakeResourceSuffix(std::string& text, int n);

// Stores `value` as a new object of `document`; its reference.
PDFIO::Object StoreNewObject(PDFIO::Document* document, const PDFIO::Object& value);

// A shallow copy of a dictionary that keeps a stream's data (shared with
// the original, which stays the owner of its source).
PDFIO::Object CopyKeepingStream(const PDFIO::Object& dictionary);

}  // namespace tessel::output
