// The work-file stamp: the mark by which the system recognises PDF files
// that it wrote itself (sheet PDFs) or that its converter wrote (work files).
//
// The second /ID string of such a file is 16 bytes read as four
// little-endian 32-bit words w0..w3 with w3 = w0 + w1 + w2 + kWorkFileStamp
// (modulo 2^32). Both programs take the constant from here and nowhere else.
// The stamp is a recognition mark, not a proof of origin: anyone can forge it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PDFIO {

inline constexpr std::uint32_t kWorkFileStamp = 0x5173C0DEu;

namespace stamp_detail {
inline std::uint32_t Word(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
}  // namespace stamp_detail

// Sets w3 of a 16-byte identifier from w0..w2 and the stamp constant.
inline void StampId(std::uint8_t id[16]) {
  using stamp_detail::Word;
  std::uint32_t w3 = Word(id) + Word(id + 4) + Word(id + 8) + kWorkFileStamp;
  for (int i = 0; i < 4; ++i) id[12 + i] = static_cast<std::uint8_t>(w3 >> (8 * i));
}

// True when `bytes` is a 16-byte identifier that carries the stamp.
inline bool IsStampedId(const void* bytes, std::size_t length) {
  using stamp_detail::Word;
  if (length != 16) return false;
  auto* p = static_cast<const std::uint8_t*>(bytes);
  return Word(p + 12) == Word(p) + Word(p + 4) + Word(p + 8) + kWorkFileStamp;
}

}  // namespace PDFIO
