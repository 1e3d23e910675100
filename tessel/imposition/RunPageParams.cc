/*
 * Converts run-page parameters to and from their one-line text form. Line writes and Parse reads,
 * and both walk the fields through ForEachField, so the two always agree on order. ReadLine feeds
 * Parse from a keyword reader.
 */
#include "tessel/imposition/RunPageParams.h"

#include <strings.h>

#include "common/Numbers.h"
#include "tessel/imposition/MarkRecord.h"
#include "tessel/model/KeywordReader.h"

namespace tessel {

namespace {

// The fields in the order of the text form.
template <typename Params, typename IntField, typename RealField>
void ForEachField(Params& p, IntField&& onInt, RealField&& onReal) {
  // Line passes a const record and Parse a mutable one, so this single list of fields drives both
  // directions; a field added or moved here changes the text form for writing and reading alike.
  onInt(p.trimMode);
  onReal(p.oddTrimLeft);
  onReal(p.oddTrimBottom);
  onReal(p.evenTrimLeft);
  onReal(p.evenTrimBottom);
  onInt(p.evenSameAsOdd);
  onReal(p.bleed);
  onInt(p.disableShingling);
  onInt(p.shinglingMode);
  onReal(p.shinglingStep);
  onReal(p.inmostCreep);
  onReal(p.outmostCreep);
  onInt(p.stepCorrection);
}

}  // namespace

std::string RunPageParams::Line() const {
  std::string line = "RunPageParams 1";
  ForEachField(
      *this, [&](int value) { line += " " + common::FormatInt(value); },
      [&](double value) { line += " " + common::FormatShortest(value); });
  return line;
}

bool RunPageParams::Parse(std::string_view text) {
  CKeywordReader reader;
  reader.OpenString(text);
  try {
    // The keyword is compared without regard to case, so "runpageparams" is accepted too.
    if (strcasecmp(reader.ReadKeyword().c_str(), "RunPageParams") != 0) return false;
    ReadRecordVersion(reader);
    ForEachField(
        *this, [&](int& value) { value = reader.ReadInt(); },
        [&](double& value) { value = ReadRecordNumber(reader); });
  } catch (const KeywordSyntaxError&) {
    return false;
  }
  return true;
}

bool RunPageParams::ReadLine(CKeywordReader& reader) {
  reader.ReadRestOfLine();
  std::string line;
  if (!reader.ReadLine(line)) return false;
  // A line longer than kMaxLine bytes is cut before parsing, so any values past that point are
  // lost.
  if (line.size() > kMaxLine) line.resize(kMaxLine);
  return Parse(line);
}

}  // namespace tessel
