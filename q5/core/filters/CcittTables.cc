/*
 * Builds, once, the lookup and encoding tables for the fax run-length and two-dimensional mode
 * codes from their bit-string code words. parse turns each string into a right-aligned value and a
 * length. enter writes an entry into every slot of a lookup table whose leading bits equal the
 * code, so a decoder can index by its next 13 or 7 input bits and learn both the meaning and how
 * many bits to consume. build fills the white and black run tables and the mode table, and copies
 * the parsed codes into the encoding arrays; fax_tables hands out the single instance.
 */
#include "q5/core/filters/CcittTables.h"

#include <cstring>

namespace q5 {

namespace {

// The code words, as written in the fax recommendations.
const char* const WHITE_TERMINATING[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};
// Index i is the make-up code for a run of (i + 1) * 64, so 64 up to 1728.
const char* const WHITE_MAKEUP[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};
const char* const BLACK_TERMINATING[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};
// Same layout as the white make-up codes: index i stands for a run of (i + 1) * 64.
const char* const BLACK_MAKEUP[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",  "000000110100",
    "000000110101",  "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
    "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101",
};
// Shared by both colours; index i stands for a run of 1792 + i * 64, up to 2560.
const char* const EXTENDED_MAKEUP[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
};
// By FAX_MODE: pass, horizontal, V0, VR1-3, VL1-3.
const char* const MODE_CODES[9] = {"0001", "001", "1", "011", "000011", "0000011", "010", "000010", "0000010"};
const char ONE_D_EXTENSION[] = "000000001111";  // uncompressed mode

// Each character shifts the value left one bit, and any character other than '1' counts as 0. For
// "011" the result is code 3, bits 3.
FAX_CODE parse(const char* text) {
  FAX_CODE c{0, static_cast<std::uint8_t>(std::strlen(text))};
  for (const char* p = text; *p; ++p) c.code = static_cast<std::uint16_t>((c.code << 1) | (*p == '1'));
  return c;
}

// Every index whose leading bits are the code gets the entry.
template <class Entry>
void enter(Entry* table, int index_bits, FAX_CODE code, Entry e) {
  // Example: the 7-bit mode table and the code "1" (bits 1) give free_bits 6 and first 64, so
  // indices 64 to 127 all map to it; "0001" fills 8 to 15.
  int free_bits = index_bits - code.bits;
  int first = code.code << free_bits;
  for (int i = 0; i < (1 << free_bits); ++i) table[first + i] = e;
}

void build_run_table(FAX_RUN_ENTRY* table, const char* const* terminating, const char* const* makeup) {
  // Every slot starts invalid, so bit patterns that begin no code word decode as FAX_INVALID.
  for (int i = 0; i < (1 << FAX_RUN_LOOKUP_BITS); ++i) table[i] = {FAX_INVALID, 0};
  auto add = [&](const char* text, int run) {
    FAX_CODE c = parse(text);
    enter(table, FAX_RUN_LOOKUP_BITS, c, FAX_RUN_ENTRY{static_cast<std::int16_t>(run), c.bits});
  };
  for (int r = 0; r < 64; ++r) add(terminating[r], r);
  for (int i = 0; i < 27; ++i) add(makeup[i], (i + 1) * 64);
  for (int i = 0; i < 13; ++i) add(EXTENDED_MAKEUP[i], 1792 + i * 64);
  enter(table, FAX_RUN_LOOKUP_BITS, parse(ONE_D_EXTENSION), FAX_RUN_ENTRY{FAX_EXTENSION, 0});
  // Eleven or more zeros followed by a one is an end-of-line code with fill
  // bits before it; thirteen zeros can only start one.
  enter(table, FAX_RUN_LOOKUP_BITS, FAX_CODE{0, 11}, FAX_RUN_ENTRY{FAX_EOL, 0});
}

FAX_TABLES build() {
  FAX_TABLES t{};
  build_run_table(t.white, WHITE_TERMINATING, WHITE_MAKEUP);
  build_run_table(t.black, BLACK_TERMINATING, BLACK_MAKEUP);
  for (int r = 0; r < 64; ++r) {
    t.white_terminating[r] = parse(WHITE_TERMINATING[r]);
    t.black_terminating[r] = parse(BLACK_TERMINATING[r]);
  }
  for (int i = 0; i < 27; ++i) {
    t.white_makeup[i] = parse(WHITE_MAKEUP[i]);
    t.black_makeup[i] = parse(BLACK_MAKEUP[i]);
  }
  for (int i = 0; i < 13; ++i) t.extended_makeup[i] = parse(EXTENDED_MAKEUP[i]);
  for (int m = 0; m < 9; ++m) {
    t.mode_codes[m] = parse(MODE_CODES[m]);
    // The nine mode codes fill disjoint ranges of slots, and together they cover every 7-bit index
    // except 0 and 1.
    enter(t.modes, FAX_MODE_LOOKUP_BITS, t.mode_codes[m], FAX_MODE_ENTRY{static_cast<FAX_MODE>(m), t.mode_codes[m].bits});
  }
  // Index 1 is the pattern 0000001 and index 0 is 0000000, the two slots no mode code reaches. The
  // extension entry consumes all seven bits, while EOL consumes none.
  t.modes[1] = {MODE_EXTENSION, 7};
  t.modes[0] = {MODE_EOL, 0};
  return t;
}

}  // namespace

const FAX_TABLES& fax_tables() {
  // A function-local static, built on the first call (C++ makes this initialisation thread-safe)
  // and then shared by every later caller as a read-only reference.
  static const FAX_TABLES tables = build();
  return tables;
}

}  // namespace q5
