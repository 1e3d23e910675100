// Mark lists as keyword text: the block from "BeginMarkList" to
// "EndMarkList" that stands in the sheet headers of templates and alone in
// mark set files (MarkSetFile.h). One record per mark, in list order:
//
//   BeginMarkList
//   Mark_Crop 1 1 0 0 1 0 1 1 0 0 0 0 0 () 1 10.00 0.10 3.00 4 0 0 0 0 2
//   EndMarkList
//
// Keywords are read without regard to letter case.
#pragma once

#include <string>

#include "tessel/imposition/SheetMark.h"

namespace tessel {

class CKeywordReader;

// Appends the list's lines to `out`, each ended with CR LF.
void WriteMarkList(std::string& out, const SheetMarkList& marks);

// Empties `marks`, then reads a mark list, constructing each mark for
// `sheet` (with that sheet's defaults) before its record is read. A first
// keyword other than "BeginMarkList", an unknown mark keyword and any
// record error throw KeywordSyntaxError with the reader's line; the marks
// read before stay in `marks`, the half-read one is dropped. Callers that
// must keep their marks on error read into a list of their own.
void ReadMarkList(CKeywordReader& reader, SheetMarkList& marks, TemplateSheet* sheet);

// Reads one mark: its keyword (one of the seven, in any case), then its
// record. Throws KeywordSyntaxError as ReadMarkList.
SheetMarkRef CreateMarkFromRecord(CKeywordReader& reader, TemplateSheet* sheet);

// A new mark of the kind with its defaults for `sheet`.
SheetMarkRef CreateMark(MarkKind kind, TemplateSheet* sheet);

}  // namespace tessel
