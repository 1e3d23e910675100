/*
 * Writes a sheet's marks as keyword text and reads them back. Writing puts each non-null mark's
 * own record between the list's begin and end keywords. Reading checks the begin keyword, then
 * peeks at each next keyword. An end keyword stops the loop; any other keyword is pushed back so
 * it can be matched against the seven mark keywords. A mark of the matching kind is created for
 * the sheet and reads its own record before it joins the list.
 */
#include "tessel/imposition/MarkList.h"

#include <strings.h>

#include "tessel/imposition/SheetCalibrationMark.h"
#include "tessel/imposition/SheetCollationMark.h"
#include "tessel/imposition/SheetCropMark.h"
#include "tessel/imposition/SheetFoldingMark.h"
#include "tessel/imposition/SheetImageMark.h"
#include "tessel/imposition/SheetRegistrationMark.h"
#include "tessel/imposition/SheetTextMark.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"

namespace tessel {

namespace {

// strcasecmp gives 0 when the two strings are equal apart from letter case, so "mark_crop" matches
// "Mark_Crop".
bool IsKeyword(const std::string& token, const char* keyword) { return strcasecmp(token.c_str(), keyword) == 0; }

}  // namespace

void WriteMarkList(std::string& out, const SheetMarkList& marks) {
  WriteKeywordText(out, "BeginMarkList", true);
  // Null entries write nothing, so a list with gaps reads back shorter and without them.
  for (const auto& mark : marks)
    if (mark) mark->Write(out);
  WriteKeywordText(out, "EndMarkList", true);
}

SheetMarkRef CreateMark(MarkKind kind, TemplateSheet* sheet) {
  switch (kind) {
    case MarkKind::Crop: return SheetMarkRef(new SheetCropMark(sheet));
    case MarkKind::Folding: return SheetMarkRef(new SheetFoldingMark(sheet));
    case MarkKind::Registration: return SheetMarkRef(new SheetRegistrationMark(sheet));
    case MarkKind::Text: return SheetMarkRef(new SheetTextMark(sheet));
    case MarkKind::Calibration: return SheetMarkRef(new SheetCalibrationMark(sheet));
    case MarkKind::Image: return SheetMarkRef(new SheetImageMark(sheet));
    case MarkKind::Collation: return SheetMarkRef(new SheetCollationMark(sheet));
  }
  // Reached only for a value outside the seven enumerators, for example an integer cast to
  // MarkKind; the caller gets a null mark.
  return nullptr;
}

SheetMarkRef CreateMarkFromRecord(CKeywordReader& reader, TemplateSheet* sheet) {
  const std::string keyword = reader.ReadKeyword();
  static constexpr MarkKind kKinds[] = {MarkKind::Crop,        MarkKind::Folding, MarkKind::Registration,
                                        MarkKind::Text,        MarkKind::Calibration, MarkKind::Image,
                                        MarkKind::Collation};
  for (MarkKind kind : kKinds) {
    // Each kind's keyword is tried in turn, and the first match decides the kind.
    if (!IsKeyword(keyword, MarkKeyword(kind))) continue;
    // The reference drops a half-read mark when Read throws.
    SheetMarkRef mark = CreateMark(kind, sheet);
    mark->Read(reader);
    return mark;
  }
  // Fail throws, so an unknown keyword never falls off the end of the function.
  reader.Fail();
}

void ReadMarkList(CKeywordReader& reader, SheetMarkList& marks, TemplateSheet* sheet) {
  marks.clear();
  if (!IsKeyword(reader.ReadKeyword(), "BeginMarkList")) reader.Fail();
  for (;;) {
    // This peek consumes a token, so the UngetToken below is what lets CreateMarkFromRecord see
    // the mark keyword again. Without it, the record's first field would be read as the keyword.
    if (IsKeyword(reader.ReadKeyword(), "EndMarkList")) return;
    reader.UngetToken();
    // The mark is added only after its whole record has been read.
    marks.push_back(CreateMarkFromRecord(reader, sheet));
  }
}

}  // namespace tessel
