// The code words of Group 3 and Group 4 fax coding: run-length codes of the
// two colours, the common extended make-up codes, and the modes of
// two-dimensional coding, as tables for the fax encoder and decoder.
#pragma once

#include <cstdint>

namespace q5 {

struct FAX_CODE {
  std::uint16_t code;  // right-aligned
  std::uint8_t bits;
};

// Special values of a run lookup.
constexpr std::int16_t FAX_EOL = -1;        // an end-of-line code (fill zeros before it included)
constexpr std::int16_t FAX_INVALID = -2;    // no code word
constexpr std::int16_t FAX_EXTENSION = -3;  // the one-dimensional extension (uncompressed mode)

// The longest run code, in bits: lookups take this many bits.
constexpr int FAX_RUN_LOOKUP_BITS = 13;

struct FAX_RUN_ENTRY {
  std::int16_t value;  // a run length (a make-up code when 64 or more) or a special value
  std::uint8_t bits;   // length of the code word (0 for the special values)
};

enum FAX_MODE : std::uint8_t {
  MODE_PASS,
  MODE_HORIZONTAL,
  MODE_V0,
  MODE_VR1,
  MODE_VR2,
  MODE_VR3,
  MODE_VL1,
  MODE_VL2,
  MODE_VL3,
  MODE_EXTENSION,  // 0000001: an extension code follows in the next three bits
  MODE_EOL,        // 0000000: an end-of-line code, or damage
};
constexpr int FAX_MODE_LOOKUP_BITS = 7;
struct FAX_MODE_ENTRY {
  FAX_MODE mode;
  std::uint8_t bits;
};

struct FAX_TABLES {
  // Decoding: indexed by the next 13 (runs) or 7 (modes) bits.
  FAX_RUN_ENTRY white[1 << FAX_RUN_LOOKUP_BITS];
  FAX_RUN_ENTRY black[1 << FAX_RUN_LOOKUP_BITS];
  FAX_MODE_ENTRY modes[1 << FAX_MODE_LOOKUP_BITS];
  // Encoding: terminating codes 0-63, make-up codes 64-1728 by run / 64 - 1,
  // the extended make-up codes 1792-2560 by (run - 1792) / 64.
  FAX_CODE white_terminating[64];
  FAX_CODE black_terminating[64];
  FAX_CODE white_makeup[27];
  FAX_CODE black_makeup[27];
  FAX_CODE extended_makeup[13];
  FAX_CODE mode_codes[9];  // by FAX_MODE, pass to VL3
};

const FAX_TABLES& fax_tables();

constexpr FAX_CODE FAX_EOL_CODE = {0x001, 12};

}  // namespace q5
