// The colour books, in search order.
//
// The process book is complete. The seven books of outside parties are
// licensed data that is not part of the sources: a book whose tab-separated
// file is present in hueset/books/ is generated from it at build time
// (tools/hueset_books.py, which checks the row count); otherwise the book
// carries only its reference row, so that names from it still resolve the
// same way once the full book is supplied.
#include <cstddef>
#include <iterator>

#include "hueset/Hueset.h"

namespace {

// The nearest 16-bit ink amount to a whole percentage, halves rounded up
// (the generator rounds book files the same way).
constexpr uint16_t Pct(int percent) { return static_cast<uint16_t>((percent * 65535 + 50) / 100); }

static_assert(Pct(5) == 3277 && Pct(51) == 33423 && Pct(100) == 65535);

constexpr ColorTableElement kProcess[] = {
    {65535, 0, 0, 0, "Cyan"},
    {0, 65535, 0, 0, "Magenta"},
    {0, 0, 65535, 0, "Yellow"},
    {0, 0, 0, 65535, "Black"},
};

#ifdef HUESET_BOOK_PANTONE_PROCESS
#include "pantone-process.inc"
#else
constexpr ColorTableElement kPantoneProcess[] = {{0, 3277, 65535, 0, "1-1"}};
#endif

#ifdef HUESET_BOOK_PANTONE_COATED
#include "pantone-coated.inc"
#else
constexpr ColorTableElement kPantoneCoated[] = {{0, 0, 33423, 0, "100"}};
#endif

#ifdef HUESET_BOOK_PANTONE_UNCOATED
#include "pantone-uncoated.inc"
constexpr const ColorTableElement* kPantoneUncoatedRows = kPantoneUncoated;
constexpr int32_t kPantoneUncoatedCount = static_cast<int32_t>(std::size(kPantoneUncoated));
#else
// No reference row is known for this book: it stays empty until supplied.
constexpr const ColorTableElement* kPantoneUncoatedRows = nullptr;
constexpr int32_t kPantoneUncoatedCount = 0;
#endif

#ifdef HUESET_BOOK_DIC
#include "dic.inc"
#else
constexpr ColorTableElement kDic[] = {{Pct(0), Pct(16), Pct(17), Pct(0), "1p"}};
#endif

#ifdef HUESET_BOOK_FOCOLTONE
#include "focoltone.inc"
#else
constexpr ColorTableElement kFocoltone[] = {{Pct(15), Pct(30), Pct(50), Pct(25), "1000"}};
#endif

#ifdef HUESET_BOOK_TOYO
#include "toyo.inc"
#else
// The book stores this name with a trailing blank, which matters for matching.
constexpr ColorTableElement kToyo[] = {{Pct(33), Pct(90), Pct(3), Pct(0), "0001pc "}};
#endif

#ifdef HUESET_BOOK_TRUMATCH
#include "trumatch.inc"
#else
constexpr ColorTableElement kTrumatch[] = {{Pct(0), Pct(90), Pct(40), Pct(6), "1-a1"}};
#endif

template <size_t N>
constexpr ColorTable Book(const char* title, const char* pairs, const ColorTableElement (&rows)[N]) {
  return {title, pairs, rows, static_cast<int32_t>(N)};
}

// Name pairs are "prefix\0suffix\0" one after the other; the literal's own
// NUL ends the list as an empty prefix. The process book's single-blank
// prefix means "no prefix".
constexpr ColorTable kBooks[8] = {
    Book("Process Colors", " \0\0", kProcess),
    Book("PANTONE Process Color System", "PANTONE \0 CVS\0PANTONE S\0\0", kPantoneProcess),
    Book("PANTONE MATCHING SYSTEM - Coated", "PANTONE \0 CVC\0PANTONE \0 C\0", kPantoneCoated),
    {"PANTONE MATCHING SYSTEM - Uncoated", "PANTONE \0 CVU\0PANTONE \0 CV\0", kPantoneUncoatedRows, kPantoneUncoatedCount},
    Book("DIC Colors", "DIC \0\0", kDic),
    Book("FOCOLTONE Colors", "FOCOLTONE \0\0", kFocoltone),
    Book("TOYO Colors", "TOYO \0\0", kToyo),
    Book("TRUMATCH Colors", "TRUMATCH \0\0", kTrumatch),
};

}  // namespace

extern "C" const ColorTableList COLOR_AllColorTable = {
    {&kBooks[0], &kBooks[1], &kBooks[2], &kBooks[3], &kBooks[4], &kBooks[5], &kBooks[6], &kBooks[7]},
    8,
};

// Users read the list as eight pointers followed by a 32-bit count.
static_assert(offsetof(ColorTableList, count) == 8 * sizeof(void*));
