// Every limit of the PDF library in one place. Counts and sizes read from a
// file are checked against these before anything is allocated, and nesting
// is bounded so that no recursion or scan can be driven without bound by a
// hostile file.
#pragma once

#include <cstdint>

namespace PDFIO {

inline constexpr int kMaxStringBytes = 65535;        // one string token
// One array built on the stack: room for the /Kids of a flat page tree of
// a million pages (qpdf writes every page into one array).
inline constexpr int kMaxArrayElements = 0xFFFFF;
inline constexpr int kMaxTokenChars = 127;           // one name or keyword token
inline constexpr int kMaxDictEntries = 0x1FFFF;      // entries above a dictionary mark
inline constexpr int kMaxStackEntries = 0x7FFFFF;    // the operand stack
inline constexpr int kMaxObjectNumber = 0x7FFFFF;    // object numbers 0..this
inline constexpr int kMaxGeneration = 65535;
inline constexpr int kMaxResolveLoads = 4095;        // loads for one reference chain
// Arrays and dictionaries open at once while one object is parsed. Real files
// nest a few levels; the bound keeps hostile input from building values so
// deep that walking them would exhaust memory or the C stack of a user.
inline constexpr int kMaxNesting = 512;
// Cross-reference entries held by one document in all (object numbers are
// below 0x800000, so a larger count can only come from a damaged file).
inline constexpr std::int64_t kMaxXrefEntries = 0xFFFFFF;
// Levels of /Kids walked to find a page.
inline constexpr int kMaxPageTreeDepth = 256;
// The first bytes of a file in which its "%PDF-" header is looked for.
inline constexpr int kHeaderWindow = 2048;

}  // namespace PDFIO
