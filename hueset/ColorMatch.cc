#include "hueset/ColorMatch.h"

#include <cstring>

namespace hueset {
namespace {

// Letter case is folded for ASCII only: names come from PostScript and PDF
// separations, and the locale must not change what matches.
char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWithFolded(const char* name, const char* prefix, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (name[i] == '\0' || FoldCase(name[i]) != FoldCase(prefix[i])) return false;
  return true;
}

// A word of the name ends at a blank or at the end of the name.
bool EndsWord(const char* at) { return *at == ' ' || *at == '\0'; }

int ProcessResult(const ColorTableElement& e) {
  if (e.cyan) return 0;
  if (e.magenta) return 1;
  if (e.yellow) return 2;
  return 3;
}

// Only the first occurrence of the element's name counts, even when a later
// one would stand as a word of its own: "DIC 101p" is not "1p".
bool ElementMatches(const char* name, const char* elementName, bool needsBlankBefore) {
  const char* at = std::strstr(name, elementName);
  if (!at || !EndsWord(at + std::strlen(elementName))) return false;
  if (needsBlankBefore && (at == name || at[-1] != ' ')) return false;
  return true;
}

}  // namespace

int MatchBook(const ColorTable& book, bool processBook, const char* name, int* position,
              const ColorTableElement** element) {
  for (const char* pair = book.namePairs; pair && *pair;) {
    const char* prefix = pair;
    size_t prefixLength = std::strlen(prefix);
    const char* suffix = prefix + prefixLength + 1;
    size_t suffixLength = std::strlen(suffix);
    pair = suffix + suffixLength + 1;

    // One leading blank is dropped, which lets the process book say "no prefix".
    if (*prefix == ' ') ++prefix, --prefixLength;
    if (!StartsWithFolded(name, prefix, prefixLength)) continue;
    if (suffixLength) {
      const char* at = std::strstr(name, suffix);
      if (!at || !EndsWord(at + suffixLength)) continue;
    }
    for (int32_t j = 0; j < book.count; ++j) {
      const ColorTableElement& e = book.elements[j];
      if (!ElementMatches(name, e.name, prefixLength != 0)) continue;
      if (position) *position = book.count - j;
      if (element) *element = &e;
      return processBook ? ProcessResult(e) : 4;
    }
  }
  return -1;
}

int FindInBooks(const ColorTable* const* books, int bookCount, const char* name, int* tableIndex,
                int* position, const ColorTableElement** element) {
  if (!name) return -1;
  for (int i = 0; i < bookCount; ++i) {
    int result = MatchBook(*books[i], i == 0, name, position, element);
    if (result < 0) continue;
    if (tableIndex) *tableIndex = i;
    return result;
  }
  return -1;
}

}  // namespace hueset
