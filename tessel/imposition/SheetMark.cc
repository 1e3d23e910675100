/*
 * Common state and behaviour of every sheet mark. It covers copying the settings, which sheet
 * sides and signatures a mark applies to, and the colour separations it prints on. It also holds
 * the common part of every mark record, catalog names and grid lookups on the mark's sheet.
 * WriteCommon and ReadCommon keep one order of values, and each kind writes its own values after
 * them.
 */
#include "tessel/imposition/SheetMark.h"

#include <cstdint>
#include <cstdlib>

#include "tessel/imposition/ImpositionValues.h"
#include "tessel/imposition/MarkRecord.h"
#include "tessel/imposition/Signature.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {

namespace {

// Any side index other than the front counts as the back, bit 2.
int SideBit(int side) { return SideIndex(side) == kFront ? 1 : 2; }

// Compares ASCII letters only, ignoring case; other bytes must match exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Example: " Gold \t" gives "Gold"; text made only of blanks gives the empty view.
std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

const char* MarkKeyword(MarkKind kind) {
  switch (kind) {
    case MarkKind::Crop: return "Mark_Crop";
    case MarkKind::Folding: return "Mark_Folding";
    case MarkKind::Registration: return "Mark_Registration";
    case MarkKind::Text: return "Mark_Text";
    case MarkKind::Calibration: return "Mark_Calibration";
    case MarkKind::Collation: return "Mark_Collation";
    case MarkKind::Image: return "Mark_Image";
  }
  // A kind outside the switch gives the empty keyword.
  return "";
}

// Copies the settings only; the sheet and the kind stay those of the mark being copied into.
void SheetMark::CopyValues(const SheetMark& other) {
  signatureMode = other.signatureMode;
  signatureNumber = other.signatureNumber;
  sides = other.sides;
  mirrorOnBack = other.mirrorOnBack;
  enabled = other.enabled;
  allSeparations = other.allSeparations;
  cyan = other.cyan;
  magenta = other.magenta;
  yellow = other.yellow;
  black = other.black;
  spotColorsOn = other.spotColorsOn;
  spotColors = other.spotColors;
}

bool SheetMark::IsOnSide(int side) const { return enabled != 0 && (sides & SideBit(side)) != 0; }

int SheetMark::GetMissingFile(std::string&) const { return 0; }

void SheetMark::GetBlockSize(double& width, double& height) const { width = height = 0; }

// Mode 0 takes every signature. Mode 1 takes the one whose sequence from the first equals
// signatureNumber, and mode 2 the one whose sequence from the last has that absolute value.
// Example: signatureNumber 2 matches a fromLast of 2 or -2. enabled is not checked here.
bool SheetMark::AppliesTo(int side, int fromFirst, int fromLast) const {
  if ((sides & SideBit(side)) == 0) return false;
  if (signatureMode == 1 && signatureNumber != fromFirst) return false;
  if (signatureMode == 2 && std::int64_t(signatureNumber) != std::llabs(std::int64_t(fromLast))) return false;
  return true;
}

bool SheetMark::AppliesToSheetSide(int side) const {
  if (!sheet_) return false;
  const Signature* signature = sheet_->GetSignature();
  // A sheet without a signature is tested as sequence 0 from both ends.
  return AppliesTo(side, signature ? signature->FirstSequence() : 0, signature ? signature->LastSequence() : 0);
}

void SheetMark::BuildColorNames(std::vector<std::string>& out) const {
  out.clear();
  // With all separations no list is needed, so the names stay empty.
  if (allSeparations != 0) return;
  if (cyan) out.emplace_back("Cyan");
  if (magenta) out.emplace_back("Magenta");
  if (yellow) out.emplace_back("Yellow");
  if (black) out.emplace_back("Black");
  if (!spotColorsOn) return;
  // Example: "Gold, ,gold,Silver" adds Gold and Silver. The blank piece is skipped, and "gold"
  // matches Gold ignoring case; a spot name that matches a process colour already listed is
  // dropped the same way.
  std::string_view rest = spotColors;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view name = Trimmed(rest.substr(0, comma));
    // The last piece leaves nothing more to read.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (name.empty()) continue;
    bool known = false;
    for (const std::string& have : out) known = known || SameIgnoringCase(have, name);
    if (!known) out.emplace_back(name);
  }
}

void SheetMark::CheckRecordText(std::string_view field, std::string_view text) {
  // The limit holds for the escaped text, which can be longer than the text itself.
  if (EscapedRecordText(text).size() > kMaxEscapedText)
    throw ImpositionValueError(std::string(field), std::to_string(text.size()) + " bytes long",
                               "at most " + std::to_string(kMaxEscapedText) + " bytes once escaped");
}

void SheetMark::SetSpotColors(std::string_view names) {
  // Checked first, so refused names leave spotColors unchanged.
  CheckRecordText("spot colours", names);
  spotColors = names;
}

// The kind's version and the common part's, the same "1 1" for every kind.
// A new field moves a version: see "a field to a saved format" in docs/DEVELOPING.md.
void SheetMark::WriteCommon(MarkRecordWriter& record) const {
  // The kind's keyword, then the kind's version 1.
  record.Text(MarkKeyword(kind_)).Text(" 1 ");
  record.Text("1 ").Int(signatureMode).Text(" ").Int(signatureNumber).Text(" ").Int(sides).Text(" ");
  record.Int(mirrorOnBack).Text(" ").Int(enabled).Text(" ");
  record.Int(allSeparations).Text(" ").Int(cyan).Text(" ").Int(magenta).Text(" ").Int(yellow).Text(" ");
  record.Int(black).Text(" ").Int(spotColorsOn).Text(" ");
  // ReadCommon reads this back with ReadRecordText under the same kMaxEscapedText limit.
  record.Escaped(spotColors).Text(" ");
}

// Keeps neither version it checks (see "a field to a saved format" in docs/DEVELOPING.md).
void SheetMark::ReadCommon(CKeywordReader& reader) {
  ReadRecordVersion(reader);  // the kind's
  ReadRecordVersion(reader);  // the common part's
  signatureMode = reader.ReadInt();
  signatureNumber = reader.ReadInt();
  sides = reader.ReadInt();
  mirrorOnBack = reader.ReadInt();
  enabled = reader.ReadInt();
  allSeparations = reader.ReadInt();
  cyan = reader.ReadInt();
  magenta = reader.ReadInt();
  yellow = reader.ReadInt();
  black = reader.ReadInt();
  spotColorsOn = reader.ReadInt();
  spotColors = ReadRecordText(reader, kMaxEscapedText);
}

std::string SheetMark::CatalogName(int entry, const char* builtIn) {
  const char* text = CatalogText("ImpositionTemplate", entry);
  // Falls back to the built-in name when the catalog has no text for the entry.
  return text ? text : builtIn;
}

std::optional<GridPointValue> SheetMark::GridPoint(int side, int type, int column, int row) const {
  // Without a sheet there is no grid and no point.
  if (!sheet_) return std::nullopt;
  return MarkGrid(*sheet_, side).Point(type, column, row);
}

std::optional<GridLineEnds> SheetMark::GridLine(int side, int type, int vertical, int position, double offset,
                                                double inset, double size) const {
  if (!sheet_) return std::nullopt;
  return MarkGrid(*sheet_, side).Line(type, vertical, position, offset, inset, size);
}

void SheetMark::ClassifyGridPoint(int side, int column, int row, std::vector<GridCorner>& out) const {
  // Without a sheet, out is left as it was.
  if (sheet_) MarkGrid(*sheet_, side).Classify(column, row, out);
}

}  // namespace tessel
