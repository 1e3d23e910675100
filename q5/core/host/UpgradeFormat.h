// The upgrade-file format: PostScript code under the program's byte cipher.
//
// A byte c of the file decodes to c XOR (state >> 8); then
// state := (state + c) x multiplier + addend (modulo 2^32). The file starts
// with three 32-bit words (low-order byte first) decoded under the initial
// keys; they give the keys for the rest: addend := w0 + offset 0,
// multiplier := w1 + offset 1, state += w2 + offset 2. A third word with a
// bit of the rejection mask set marks a file this program must not run.
// Four filler bytes follow, then the program.
//
// The cipher only keeps the text from being read or edited by accident; it
// proves nothing about where a file came from. What makes an upgrade
// runnable is the site's approval: the MD5 digest of the decoded program
// must be listed in the setting UpgradeDigests (see Upgrade.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace q5 {

struct UPGRADE_CONSTANTS {
  static constexpr std::uint32_t initial_state = 0x7C3A91E5u;
  static constexpr std::uint32_t initial_multiplier = 0x0019660Du;
  static constexpr std::uint32_t initial_addend = 0x3C6EF35Fu;
  static constexpr std::uint32_t key_offset[3] = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u};
  static constexpr std::uint32_t rejection_mask = 0xF0000000u;
};

// One direction of the cipher.
struct UPGRADE_CIPHER {
  std::uint32_t state = UPGRADE_CONSTANTS::initial_state;
  std::uint32_t multiplier = UPGRADE_CONSTANTS::initial_multiplier;
  std::uint32_t addend = UPGRADE_CONSTANTS::initial_addend;

  std::uint8_t decode(std::uint8_t c) {
    auto plain = static_cast<std::uint8_t>(c ^ (state >> 8));
    advance(c);
    return plain;
  }
  std::uint8_t encode(std::uint8_t plain) {
    auto c = static_cast<std::uint8_t>(plain ^ (state >> 8));
    advance(c);
    return c;
  }
  // The keys that the header words select.
  void rekey(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2) {
    addend = w0 + UPGRADE_CONSTANTS::key_offset[0];
    multiplier = w1 + UPGRADE_CONSTANTS::key_offset[1];
    state = state + w2 + UPGRADE_CONSTANTS::key_offset[2];
  }

private:
  void advance(std::uint8_t c) { state = (state + c) * multiplier + addend; }
};

// An upgrade file holding `program`. `seed` picks the header words (any
// value; different seeds give different files for the same program);
// `reject` sets a rejection bit. The multiplier the words select is always
// odd, so the cipher never degenerates.
std::string encode_upgrade(std::string_view program, std::uint32_t seed, bool reject = false);

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits.
std::string md5_hex(std::string_view bytes);

}  // namespace q5
