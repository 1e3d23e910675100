/*
 * Implements AES block encryption and decryption for 16-, 24- or 32-byte keys through table
 * lookups, with the S-boxes and round tables built at compile time from GF(2^8) arithmetic. A
 * context must first be filled by one of the key-setup functions, which expands the key and
 * records the direction. The block functions check that direction and return without writing
 * output on a mismatch. Decrypt setup reorders and transforms the round keys so decryption rounds
 * have the same shape as encryption rounds. AesSetKey and AesDecrypt wrap the decrypt path and
 * return a status.
 */
#include "pdfio/crypto/AES.h"

#include <array>
#include <cstring>

namespace PDFIO {
namespace {

// All tables follow from the field GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 and
// are computed at compile time, which keeps typing errors out of them.
constexpr uint8_t Times2(uint8_t x) { return uint8_t(x << 1 ^ (x & 0x80 ? 0x1b : 0)); }

// Shift-and-add: for each set bit of b, XORs in a times the matching power of two. For example,
// 0x57 times 0x13 gives 0x07 ^ 0xae ^ 0x57 = 0xfe.
constexpr uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  for (; b; b >>= 1, a = Times2(a))
    if (b & 1) product ^= a;
  return product;
}

constexpr uint8_t Rotl8(uint8_t x, int n) { return uint8_t(x << n | x >> (8 - n)); }

struct SBoxes {
  std::array<uint8_t, 256> forward{}, inverse{};
};

constexpr SBoxes MakeSBoxes() {
  // 3 generates the multiplicative group, so the inverse of 3^k is 3^(255-k).
  std::array<uint8_t, 256> power{}, log{};
  uint8_t p = 1;
  // Walks k from 0 to 254, so every nonzero byte gets a logarithm, with log[1] = 0.
  for (int k = 0; k < 255; ++k, p = Multiply(p, 3)) power[k] = p, log[p] = uint8_t(k);
  SBoxes boxes;
  for (int x = 0; x < 256; ++x) {
    // Zero has no inverse and is mapped to zero, so forward[0] is 0x63. For x = 1, the index (255
    // - 0) % 255 = 0 gives power[0] = 1.
    const uint8_t inv = x ? power[(255 - log[x]) % 255] : 0;
    const uint8_t s = uint8_t(inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^ Rotl8(inv, 3) ^ Rotl8(inv, 4) ^ 0x63);
    boxes.forward[x] = s;
    // The forward box is a permutation, so each inverse slot is written exactly once.
    boxes.inverse[s] = uint8_t(x);
  }
  return boxes;
}

constexpr SBoxes kBoxes = MakeSBoxes();
constexpr const std::array<uint8_t, 256>& kS = kBoxes.forward;
constexpr const std::array<uint8_t, 256>& kSi = kBoxes.inverse;

constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return uint32_t(b0) << 24 | uint32_t(b1) << 16 | uint32_t(b2) << 8 | b3;
}

constexpr uint32_t Rotr32(uint32_t x, int n) { return n ? x >> n | x << (32 - n) : x; }

using Table = std::array<std::array<uint32_t, 256>, 4>;

// Round tables: SubBytes with one MixColumns column, rotated for each row.
constexpr Table MakeEncryptTables() {
  Table t{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = kS[x];
    // Holds the MixColumns coefficients 2, 1, 1, 3 applied to one S-box byte. Rotating by 8 per
    // row lets a full round be done with 16 lookups and XORs.
    const uint32_t w = Word(Multiply(s, 2), s, s, Multiply(s, 3));
    for (int r = 0; r < 4; ++r) t[r][x] = Rotr32(w, 8 * r);
  }
  return t;
}

constexpr Table MakeDecryptTables() {
  Table t{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = kSi[x];
    // Uses the InvMixColumns coefficients 14, 9, 13, 11 on inverse S-box bytes.
    const uint32_t w = Word(Multiply(s, 14), Multiply(s, 9), Multiply(s, 13), Multiply(s, 11));
    for (int r = 0; r < 4; ++r) t[r][x] = Rotr32(w, 8 * r);
  }
  return t;
}

constexpr Table kTe = MakeEncryptTables();
constexpr Table kTd = MakeDecryptTables();

inline uint32_t Load(const uint8_t* p) { return Word(p[0], p[1], p[2], p[3]); }

inline void Store(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

inline uint32_t SubWord(uint32_t w) {
  return Word(kS[w >> 24], kS[(w >> 16) & 255], kS[(w >> 8) & 255], kS[w & 255]);
}

int ExpandKey(const uint8_t* key, int key_bytes, AES_CTX* ctx) {
  std::memset(ctx, 0, sizeof *ctx);
  // The context is cleared before validation, so a rejected key leaves rounds at zero and no key
  // words behind.
  if (!key || (key_bytes != 16 && key_bytes != 24 && key_bytes != 32)) return 0;
  const int nk = key_bytes / 4;
  // Gives 10, 12 or 14 rounds, and so 44, 52 or 60 round-key words.
  ctx->rounds = nk + 6;
  const int words = 4 * (ctx->rounds + 1);
  uint32_t* w = ctx->round_keys;
  for (int i = 0; i < nk; ++i) w[i] = Load(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = nk; i < words; ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      // Rotating right by 24 moves the top byte to the bottom, and the round constant goes in the
      // top byte. The constant doubles in the field: 1, 2, 4, up to 0x80, then 0x1b and 0x36.
      temp = SubWord(Rotr32(temp, 24)) ^ uint32_t(rcon) << 24;
      rcon = Times2(rcon);
    } else if (nk > 6 && i % nk == 4) {
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  return 1;
}

}  // namespace

int aes_set_encrypt_key(const uint8_t* key, int key_bytes, AES_CTX* ctx) {
  if (!ExpandKey(key, key_bytes, ctx)) return 0;
  ctx->mode = kAesEncrypt;
  return 1;
}

int aes_set_decrypt_key(const uint8_t* key, int key_bytes, AES_CTX* ctx) {
  if (!ExpandKey(key, key_bytes, ctx)) return 0;
  // The equivalent inverse cipher: round keys in reverse order, the middle
  // ones passed through InvMixColumns so that decryption rounds have the
  // same shape as encryption rounds.
  uint32_t* rk = ctx->round_keys;
  const int n = ctx->rounds;
  // Swaps whole four-word groups from both ends toward the middle.
  for (int i = 0, j = 4 * n; i < j; i += 4, j -= 4)
    for (int k = 0; k < 4; ++k) std::swap(rk[i + k], rk[j + k]);
  for (int i = 4; i < 4 * n; ++i) {
    const uint32_t w = rk[i];
    // kTd first applies the inverse S-box, so passing the byte through kS first leaves pure
    // InvMixColumns. The first and last groups stay unchanged.
    rk[i] = kTd[0][kS[w >> 24]] ^ kTd[1][kS[(w >> 16) & 255]] ^ kTd[2][kS[(w >> 8) & 255]] ^ kTd[3][kS[w & 255]];
  }
  ctx->mode = kAesDecrypt;
  return 1;
}

void aes_encrypt_block(const AES_CTX* ctx, const uint8_t in[16], uint8_t out[16]) {
  if (ctx->mode != kAesEncrypt) return;
  const uint32_t* rk = ctx->round_keys;
  // Performs the initial key addition. The big-endian load puts input byte 0 in the top byte of
  // s0.
  uint32_t s0 = Load(in) ^ rk[0], s1 = Load(in + 4) ^ rk[1], s2 = Load(in + 8) ^ rk[2], s3 = Load(in + 12) ^ rk[3];
  for (int r = 1; r < ctx->rounds; ++r) {
    rk += 4;
    // Row r is taken from column (c + r) mod 4, which folds ShiftRows into the indexing.
    const uint32_t t0 = kTe[0][s0 >> 24] ^ kTe[1][(s1 >> 16) & 255] ^ kTe[2][(s2 >> 8) & 255] ^ kTe[3][s3 & 255] ^ rk[0];
    const uint32_t t1 = kTe[0][s1 >> 24] ^ kTe[1][(s2 >> 16) & 255] ^ kTe[2][(s3 >> 8) & 255] ^ kTe[3][s0 & 255] ^ rk[1];
    const uint32_t t2 = kTe[0][s2 >> 24] ^ kTe[1][(s3 >> 16) & 255] ^ kTe[2][(s0 >> 8) & 255] ^ kTe[3][s1 & 255] ^ rk[2];
    const uint32_t t3 = kTe[0][s3 >> 24] ^ kTe[1][(s0 >> 16) & 255] ^ kTe[2][(s1 >> 8) & 255] ^ kTe[3][s2 & 255] ^ rk[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  rk += 4;
  // The final round has no MixColumns, so it uses plain S-box bytes with the same row shift.
  auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return Word(kS[a >> 24], kS[(b >> 16) & 255], kS[(c >> 8) & 255], kS[d & 255]);
  };
  Store(out, last(s0, s1, s2, s3) ^ rk[0]);
  Store(out + 4, last(s1, s2, s3, s0) ^ rk[1]);
  Store(out + 8, last(s2, s3, s0, s1) ^ rk[2]);
  Store(out + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

void aes_decrypt_block(const AES_CTX* ctx, const uint8_t in[16], uint8_t out[16]) {
  if (ctx->mode != kAesDecrypt) return;
  const uint32_t* rk = ctx->round_keys;
  uint32_t s0 = Load(in) ^ rk[0], s1 = Load(in + 4) ^ rk[1], s2 = Load(in + 8) ^ rk[2], s3 = Load(in + 12) ^ rk[3];
  for (int r = 1; r < ctx->rounds; ++r) {
    rk += 4;
    // Row r is taken from column (c - r) mod 4, undoing the shift.
    const uint32_t t0 = kTd[0][s0 >> 24] ^ kTd[1][(s3 >> 16) & 255] ^ kTd[2][(s2 >> 8) & 255] ^ kTd[3][s1 & 255] ^ rk[0];
    const uint32_t t1 = kTd[0][s1 >> 24] ^ kTd[1][(s0 >> 16) & 255] ^ kTd[2][(s3 >> 8) & 255] ^ kTd[3][s2 & 255] ^ rk[1];
    const uint32_t t2 = kTd[0][s2 >> 24] ^ kTd[1][(s1 >> 16) & 255] ^ kTd[2][(s0 >> 8) & 255] ^ kTd[3][s3 & 255] ^ rk[2];
    const uint32_t t3 = kTd[0][s3 >> 24] ^ kTd[1][(s2 >> 16) & 255] ^ kTd[2][(s1 >> 8) & 255] ^ kTd[3][s0 & 255] ^ rk[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  rk += 4;
  auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return Word(kSi[a >> 24], kSi[(b >> 16) & 255], kSi[(c >> 8) & 255], kSi[d & 255]);
  };
  Store(out, last(s0, s3, s2, s1) ^ rk[0]);
  Store(out + 4, last(s1, s0, s3, s2) ^ rk[1]);
  Store(out + 8, last(s2, s1, s0, s3) ^ rk[2]);
  Store(out + 12, last(s3, s2, s1, s0) ^ rk[3]);
}

// Always prepares the context for decryption, never for encryption.
int AesSetKey(const uint8_t* key, int length, AES_CTX* context) { return aes_set_decrypt_key(key, length, context); }

int AesDecrypt(const uint8_t in[16], uint8_t out[16], const AES_CTX* context) {
  // Returns 0 on a wrong mode, where aes_decrypt_block on its own would return silently.
  if (context->mode != kAesDecrypt) return 0;
  aes_decrypt_block(context, in, out);
  return 1;
}

}  // namespace PDFIO
