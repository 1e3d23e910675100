// CMaps: the operators of CMap files (begincmap ... endcmap, the codespace,
// CID, bf and notdef sections, usefont, usecmap), their compiled form under
// the key CodeMap of the CMap dictionary, and decoding (cmap_decode,
// mapchar).
//
// CodeMap is an array:
//   0  header string: shortest and longest code length, range count (16-bit
//      big-endian), current font number, CMapType, object count (16-bit),
//      mapping and notdef pending counts (16-bit each), then 12 bytes per
//      codespace range {low 4 bytes, high 4 bytes, length 32-bit};
//   1  the mapping store, 2 the notdef store: arrays of strings of sorted,
//      non-overlapping 12-byte records (made by endcmap);
//   3  the stored destinations (names, strings longer than 4 bytes);
//   4, 5 the records added since the last endcmap (or usecmap), in order,
//      for the mapping and notdef stores.
// A record: code (4 bytes, left-aligned, right-aligned for CMapType 2),
// value (CID, inline string bytes left-aligned, or object index), count of
// further codes (16-bit), kind (code length | 0x80 CID | 0x08 stored
// object | inline length << 4), font number.
//
// Later records win over earlier ones where they overlap; endcmap resolves
// the overlaps (a range cut around a later char keeps its other codes) and
// sorts, once, so that decoding is a binary search.
#pragma once

#include <cstdint>
#include <string>

#include "q5/core/vm/Obj.h"

namespace q5 {

// What one code decoded to.
struct CMAP_VALUE {
  enum class KIND : std::uint8_t { cid, string, object } kind = KIND::cid;
  std::int32_t cid = 0;
  std::string bytes;  // KIND::string
  OBJ object{};       // KIND::object: a name or a string
  int font = 0;
};

// Decodes the first code of bytes[0..length) with the CMap dictionary;
// *used receives the code's length. rangecheck without a finished CodeMap.
CMAP_VALUE cmap_decode(const OBJ& cmap, const std::uint8_t* bytes, std::size_t length, std::size_t* used);

// The CIDInit operators (PDFSupport) and mapchar.
void register_cmap();

}  // namespace q5
