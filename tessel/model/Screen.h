// A halftone screen: the colorant it applies to, its frequency and angle,
// and the replacement that the user may give it ("Change to").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel {

class CScreen {
public:
  // The longest name a screen can carry, in bytes.
  static constexpr std::size_t kMaxName = 127;

  const std::string& Name() const { return name; }

  // Empty name, all numbers 0.
  void Clear();
  // Copies the three values; the replacement becomes 0, 0. A name longer
  // than kMaxName throws std::length_error.
  void Set(std::string_view name, double frequency, double angle);

  // Reads the text form: a number (ignored), the name as a string token
  // (taken as it stands), frequency and angle, and in the long form the
  // replacement frequency and angle (the short form sets them to 0).
  // Returns 1, or 0 when a token is missing or of the wrong kind or the name
  // is too long; the fields read before the failure keep their new values.
  int Parse(std::string_view text, bool shortForm);
  // The text form: "1 "name" frequency angle [rfrequency rangle]". Throws
  // std::invalid_argument for a name that no raw string token can carry,
  // common::NumberFormatError for a number that is not finite.
  std::string Format(bool shortForm) const;

  // 1 when the names differ (letter case aside; names are not ordered);
  // otherwise the sign of the frequency difference, then of the angle
  // difference; 0 when all three are equal. Replacements are not compared.
  int Compare(const CScreen& other) const;

  std::string name;
  double frequency = 0;
  double angle = 0;
  double replacementFrequency = 0;
  double replacementAngle = 0;
};

using ScreenList = std::vector<CScreen>;

// The first screen of the list that compares equal, or null.
const CScreen* FindScreen(const CScreen& screen, const ScreenList& list);
CScreen* FindScreen(const CScreen& screen, ScreenList& list);

// Inserts before the first element that the new screen compares below;
// nothing when an equal screen is there (returns false); else at the end.
// Screens of one name stay in ascending order, names in order of arrival.
bool InsertScreenSorted(const CScreen& screen, ScreenList& list);

// ASCII letter case is ignored; other bytes compare as they are.
bool EqualNamesNoCase(std::string_view a, std::string_view b);

}  // namespace tessel
