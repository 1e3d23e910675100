// Matching a colour name against the colour books. Kept apart from the
// exported entry points so the rules can run over any list of books.
#pragma once

#include "hueset/Hueset.h"

namespace hueset {

// Tries one book with every (prefix, suffix) pair. processBook selects the
// result rule of the process book (the ink of the element) over 4. Returns -1
// when nothing matches; otherwise stores position and element (when not null).
int MatchBook(const ColorTable& book, bool processBook, const char* name, int* position,
              const ColorTableElement** element);

// Tries the books in order; the first that matches decides. Book 0 is the
// process book. Outputs are only written on a match.
int FindInBooks(const ColorTable* const* books, int bookCount, const char* name, int* tableIndex,
                int* position, const ColorTableElement** element);

}  // namespace hueset
