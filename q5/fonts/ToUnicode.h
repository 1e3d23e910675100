// The text of a ToUnicode CMap read for its mappings alone, without running
// it. Documents' ToUnicode programs are often not sound PostScript (a
// CIDSystemInfo built of defs with no dictionary to hold them, a count
// that does not match its entries, a section never ended), and all the
// stand-in fonts need of them is which codes give which characters: the
// codespace ranges, bfchar and bfrange sections. Every other token is
// skipped; a broken entry is dropped and the reading goes on; the counts
// are bounded, so that no text makes the result grow past a fixed size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace q5 {

struct TEXT_CMAP {
  struct RANGE {
    std::string lo, hi;  // codes of 1 to 4 bytes, of one length
  };
  struct ENTRY {
    std::string lo, hi;           // the codes, of one length (equal for bfchar)
    std::vector<std::string> to;  // one destination counting up from lo, or one per code
  };
  std::vector<RANGE> codespace;
  std::vector<ENTRY> entries;
};

// The most codespace ranges and entries kept, the most destinations of an
// array, and the longest destination (bytes).
constexpr std::size_t TEXT_CMAP_MAX_RANGES = 256;
constexpr std::size_t TEXT_CMAP_MAX_ENTRIES = 100000;
constexpr std::size_t TEXT_CMAP_MAX_ARRAY = 256;
constexpr std::size_t TEXT_CMAP_MAX_DESTINATION = 512;

TEXT_CMAP read_text_cmap(std::string_view text);

}  // namespace q5
