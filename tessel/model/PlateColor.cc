/*
 * Implements the plate colour model: turning names into CMYK through a replaceable lookup, the
 * handling of the list kinds, merging several elements' colours into one summary, and the text
 * form. Every list operation here compares names through EqualNamesNoCase, while the lookup
 * receives the name exactly as stored. Merge decides how a colour changes when a list, a single
 * colour, an unknown colour or a mixed one meets another.
 */
#include "tessel/model/PlateColor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/Numbers.h"
#include "hueset/Hueset.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"
#include "tessel/model/Screen.h"

namespace tessel {
namespace {

// The library function is the default. SetColorLookup replaces it for the whole process, and every
// SetName goes through it.
ColorLookup g_lookup = &COLOR_GetColorCMYK;

// A linear search, so the first spelling of a name is the one kept.
void AppendMissing(std::vector<std::string>& names, std::string_view n) {
  for (const auto& have : names)
    if (EqualNamesNoCase(have, n)) return;
  names.emplace_back(n);
}

// The single colours are kinds 0..4. The negative kinds (unknown, the two lists, mixed) are not
// single colours.
bool IsSingle(int kind) { return kind >= CPlateColor::kCyan && kind <= CPlateColor::kBookColor; }

}  // namespace

void SetColorLookup(ColorLookup lookup) { g_lookup = lookup ? lookup : &COLOR_GetColorCMYK; }

// Any name the lookup reports as unknown falls to the red default. A default-constructed colour
// has no amounts to carry over.
std::array<double, 4> PlateInkCmyk(std::string_view name, const std::array<double, 4>* alternate) {
  if (alternate) return *alternate;
  CPlateColor color;
  if (color.SetName(name) == CPlateColor::kUnknown) return {0, 1, 1, 0};
  return {color.cyan, color.magenta, color.yellow, color.black};
}

void CPlateColor::Clear() {
  name.clear();
  kind = kUnknown;
  names.clear();
  extra = 0;
}

int CPlateColor::SetName(std::string_view n) {
  Clear();
  name = std::string(n);
  kind = g_lookup(name.c_str(), &cyan, &magenta, &yellow, &black);
  return kind;
}

void CPlateColor::SetPlateList(const std::vector<std::string>& plates) {
  Clear();
  kind = kPlateList;
  names = plates;
}

void CPlateColor::SetSeparationList(const std::vector<std::string>& separations) {
  Clear();
  kind = kSeparationList;
  names = separations;
}

bool CPlateColor::HasName(std::string_view n) const {
  return std::any_of(names.begin(), names.end(), [&](const std::string& have) { return EqualNamesNoCase(have, n); });
}

std::string CPlateColor::GetAliasedName(const std::vector<std::string>* aliases) const {
  if (aliases) {
    // Pairs are read two at a time. An odd last element has no alias and is never matched. With
    // {"Red","Spot1","Black","K"}, a colour named "Black" returns "K".
    for (std::size_t i = 0; i + 1 < aliases->size(); i += 2)
      if (EqualNamesNoCase((*aliases)[i], name)) return (*aliases)[i + 1];
  }
  return name;
}

void CPlateColor::ApplyAliases(const std::vector<std::string>& aliases) {
  if (kind != kPlateList && kind != kSeparationList) {
    name = GetAliasedName(&aliases);
    return;
  }
  std::vector<std::string> result;
  for (std::string n : names) {
    // Every pair is tried in order on the current value, so {"A","B","B","C"} turns "A" into "C".
    // A name that aliases onto one already kept is then dropped by AppendMissing.
    for (std::size_t i = 0; i + 1 < aliases.size(); i += 2)
      if (EqualNamesNoCase(aliases[i], n)) n = aliases[i + 1];
    AppendMissing(result, n);
  }
  names = std::move(result);
}

// Cyan 1 with the other inks 0 gives 0. A book colour with only magenta gives 1. All inks at zero,
// or two non-zero inks, give -1.
int CPlateColor::GetProcessIndex() const {
  if (!IsSingle(kind)) return -1;
  const double inks[] = {cyan, magenta, yellow, black};
  int found = -1;
  for (int i = 0; i < 4; ++i) {
    if (inks[i] == 0) continue;
    if (found >= 0) return -1;
    found = i;
  }
  return found;
}

void CPlateColor::Merge(const CPlateColor& other) {
  // An unknown colour takes the other whole, including its CMYK amounts.
  if (kind == kUnknown) {
    CopyFrom(other);
    return;
  }
  if (kind == other.kind) {
    if (kind == kPlateList || kind == kSeparationList) {
      for (const auto& n : other.names) AppendMissing(names, n);
    } else if (kind != kMixed && !EqualNamesNoCase(name, other.name)) {
      Clear();
      kind = kMixed;
    }
    return;
  }
  // Different kinds: a plate list on either side wins and gains "Black". A separation list meeting
  // a single, unknown or mixed colour also gains "Black". A single or mixed colour meeting a
  // separation list is left unchanged. Any other pair becomes mixed.
  if (kind == kPlateList) {
    AppendMissing(names, "Black");
  } else if (other.kind == kPlateList) {
    CopyFrom(other);
    AppendMissing(names, "Black");
  } else if (kind == kSeparationList) {
    AppendMissing(names, "Black");
  } else if (other.kind != kSeparationList) {
    Clear();
    kind = kMixed;
  }
}

void CPlateColor::KeepCommonNames(const CPlateColor& other) {
  // Only the names list changes; the kind and the own name stay, so a single colour is left as it
  // is.
  std::erase_if(names, [&](const std::string& n) { return !other.HasName(n); });
}

int CPlateColor::SelectPlate(std::string_view plate) {
  if (kind == kPlateList) {
    if (!HasName(plate)) return 0;
    // On a match, SetName turns the plate list into a single colour with that name and drops the
    // list.
    SetName(plate);
    return 1;
  }
  return EqualNamesNoCase(plate, "black") ? 0 : 1;
}

bool CPlateColor::Parse(std::string_view text) {
  CKeywordReader reader;
  reader.OpenString(text);
  try {
    reader.ReadNumber();
    name = reader.ReadString();
    // The kind is taken as stored rather than looked up again from the name. The names list is not
    // touched.
    kind = reader.ReadInt();
    cyan = reader.ReadNumber();
    magenta = reader.ReadNumber();
    yellow = reader.ReadNumber();
    black = reader.ReadNumber();
    extra = reader.ReadNumber();
  } catch (const KeywordSyntaxError&) {
    return false;
  }
  return true;
}

std::string CPlateColor::Format() const {
  // Parse skips the leading 1 with its first ReadNumber, so Parse(Format()) restores the name, the
  // kind and all five numbers.
  std::string out = "1 " + RawKeywordToken(name, "colour name") + " " + common::FormatInt(kind);
  for (double v : {cyan, magenta, yellow, black, extra}) out += " " + common::FormatShortest(v);
  return out;
}

}  // namespace tessel
