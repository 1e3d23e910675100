// The colour model of plates and separations: a single named colour with
// its CMYK amounts (a process ink, a colour-book colour, or a name no book
// knows), a list of plate names (a separated page), a list of separation
// names (the colorants of a composite page), or "mixed".
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

class CPlateColor {
public:
  enum Kind {
    kUnknown = -1,  // not set, or a name that no colour book knows
    kCyan = 0,
    kMagenta = 1,
    kYellow = 2,
    kBlack = 3,
    kBookColor = 4,
    kSeparationList = -2,
    kMixed = -3,
    kPlateList = -4,
  };

  CPlateColor() = default;
  explicit CPlateColor(std::string_view name) { SetName(name); }

  // Empty name, kind -1, no names, extra value 0; the CMYK amounts stay.
  void Clear();
  // Clear, then the name, and its kind and CMYK from the colour books
  // (letter case matters there); an unknown name keeps the CMYK amounts.
  int SetName(std::string_view name);
  void CopyFrom(const CPlateColor& other) { *this = other; }
  void SetPlateList(const std::vector<std::string>& plates);
  void SetSeparationList(const std::vector<std::string>& separations);

  // aliases: (name, alias) pairs in list order. The alias of the first
  // pair naming this colour, else the own name; null means no aliases.
  std::string GetAliasedName(const std::vector<std::string>* aliases) const;
  // List kinds: every name through all pairs in order (pairs chain), then
  // later duplicates removed. Other kinds: the name only, kind and CMYK kept.
  void ApplyAliases(const std::vector<std::string>& aliases);

  // 0..3 for a single colour with exactly one non-zero ink, else -1.
  int GetProcessIndex() const;
  // Combines another element's or page's colour into this one.
  void Merge(const CPlateColor& other);
  // Removes the own names that other's names lack.
  void KeepCommonNames(const CPlateColor& other);
  // For a plate list: 1 and this colour becomes `name` when the list holds
  // it, else 0. For other kinds: 0 for "black" (any case), else 1.
  int SelectPlate(std::string_view name);

  // Text form: a number (ignored), the name as a string token (raw), the
  // kind, cyan, magenta, yellow, black and the extra value. False when a
  // token is missing or of the wrong kind; what was read before stays.
  bool Parse(std::string_view text);
  // The text form, beginning with 1. Throws std::invalid_argument for a
  // name no raw string token can carry.
  std::string Format() const;

  bool HasName(std::string_view n) const;

  double cyan = 0, magenta = 0, yellow = 0, black = 0;
  double extra = 0;
  std::string name;
  int kind = kUnknown;
  std::vector<std::string> names;
};

// The CMYK a plate colour prints in on a composite sheet (C, M, Y, K,
// 0..1): `alternate`, what the work files give the name, when there is
// one; else the colour books' amounts; else C 0, M 1, Y 1, K 0, a red that
// shows a colour no one could name. Marks in a plate colour and the plates
// of a printed page shown whole take their inks from here.
std::array<double, 4> PlateInkCmyk(std::string_view name, const std::array<double, 4>* alternate);

// How names are turned into CMYK: the colour-book library, or a stand-in
// for tests. Same contract as COLOR_GetColorCMYK.
using ColorLookup = int (*)(const char* name, double* cyan, double* magenta, double* yellow, double* black);
// Null restores the colour-book library.
void SetColorLookup(ColorLookup lookup);

}  // namespace tessel
