/*
 * Implements halftone screens and lists of them. Compare matches names regardless of ASCII letter
 * case and orders only by frequency, then angle. FindScreen and InsertScreenSorted are built on
 * Compare, so each list keeps the screens of one name in ascending order. Parse and Format carry
 * the text form through the keyword reader and writer.
 */
#include "tessel/model/Screen.h"

#include <stdexcept>

#include "common/Numbers.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"

namespace tessel {
namespace {

// Only ASCII letters fold; bytes of 0x80 and above compare as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Gives -1, 0 or 1; a NaN on either side gives 0.
int CompareNumbers(double a, double b) { return (a > b) - (a < b); }

}  // namespace

bool EqualNamesNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Assigning a fresh screen resets the name and all four numbers.
void CScreen::Clear() { *this = CScreen(); }

void CScreen::Set(std::string_view n, double f, double a) {
  // The length is checked before any field changes, so a throw leaves the screen as it was.
  if (n.size() > kMaxName)
    throw std::length_error("the screen name \"" + std::string(n) + "\" is longer than " + std::to_string(kMaxName) +
                            " bytes");
  name = std::string(n);
  frequency = f;
  angle = a;
  replacementFrequency = 0;
  replacementAngle = 0;
}

int CScreen::Parse(std::string_view text, bool shortForm) {
  CKeywordReader reader;
  reader.OpenString(text);
  try {
    // The leading number is read and discarded; Format always writes 1 there.
    reader.ReadNumber();
    std::string n = reader.ReadString();
    // A name that is too long returns 0 before the name is assigned, so the old name stays.
    if (n.size() > kMaxName) return 0;
    name = std::move(n);
    frequency = reader.ReadNumber();
    angle = reader.ReadNumber();
    if (shortForm) {
      replacementFrequency = 0;
      replacementAngle = 0;
    } else {
      replacementFrequency = reader.ReadNumber();
      replacementAngle = reader.ReadNumber();
    }
  } catch (const KeywordSyntaxError&) {
    return 0;
  }
  return 1;
}

std::string CScreen::Format(bool shortForm) const {
  std::string out = "1 " + RawKeywordToken(name, "screen name") + " " + common::FormatShortest(frequency) + " " +
                    common::FormatShortest(angle);
  if (!shortForm)
    out += " " + common::FormatShortest(replacementFrequency) + " " + common::FormatShortest(replacementAngle);
  return out;
}

int CScreen::Compare(const CScreen& other) const {
  // Screens of different names give 1 both ways round, so neither counts as below the other.
  if (!EqualNamesNoCase(name, other.name)) return 1;
  if (int s = CompareNumbers(frequency, other.frequency)) return s;
  return CompareNumbers(angle, other.angle);
}

const CScreen* FindScreen(const CScreen& screen, const ScreenList& list) {
  for (const CScreen& s : list)
    if (screen.Compare(s) == 0) return &s;
  return nullptr;
}

CScreen* FindScreen(const CScreen& screen, ScreenList& list) {
  return const_cast<CScreen*>(FindScreen(screen, static_cast<const ScreenList&>(list)));
}

// Into [K 60 45, K 85 45], inserting k 75 45 first compares above K 60, then below K 85, and lands
// between them. C 100 15 compares 1 with both and is appended.
bool InsertScreenSorted(const CScreen& screen, ScreenList& list) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    const int c = screen.Compare(*it);
    if (c == 0) return false;
    if (c < 0) {
      list.insert(it, screen);
      return true;
    }
  }
  list.push_back(screen);
  return true;
}

}  // namespace tessel
