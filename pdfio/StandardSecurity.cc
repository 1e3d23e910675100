/*
 * Checks passwords for the Standard security handler. ComputeKey hashes a padded password, with
 * the document's data when asked, into the shared `key` field. ComputeU encrypts with that key
 * what the /U entry should hold, and CheckUser compares the two. CheckOwner derives a key from the
 * owner password, decrypts /O with it and checks the result as a user password. Every check
 * overwrites `key`, so after Authenticate it holds the key of the trial that succeeded.
 */
#include "pdfio/StandardSecurity.h"

#include <algorithm>
#include <cstring>

#include "pdfio/crypto/MD5.h"
#include "pdfio/crypto/RC4.h"

namespace PDFIO {

// Fills the tail of every password shorter than 32 bytes, and is what revision 2 encrypts into /U.
const uint8_t StandardSecurity::kPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

namespace {

// RC4 over `data` 20 times, with the key's bytes XOR i for i from `first`
// towards `last` (either direction), as revisions 3 and 4 do.
void Rc4Passes(uint8_t* data, size_t length, const uint8_t* key, int key_length, int first, int last) {
  // Runs both ways with both ends included: 0 to 19 and 19 to 0 each make 20 passes.
  const int step = first <= last ? 1 : -1;
  for (int i = first;; i += step) {
    uint8_t round_key[16];
    // Holds up to 16 bytes; callers pass a key length already clamped to 1..16.
    for (int k = 0; k < key_length; ++k) round_key[k] = uint8_t(key[k] ^ i);
    RC4 rc4;
    rc4.SetKey(round_key, size_t(key_length));
    rc4.Crypt(data, data + length);
    if (i == last) break;
  }
}

}  // namespace

void StandardSecurity::ComputeKey(const uint8_t* password, size_t length, bool full) {
  const int n = std::clamp(key_length, 1, 16);
  uint8_t padded[32];
  // Only 32 bytes count: a 5-byte password is followed by the first 27 bytes of the padding.
  length = std::min<size_t>(length, 32);
  if (length) std::memcpy(padded, password, length);
  std::memcpy(padded + length, kPadding, 32 - length);

  MD5Context md5;
  MD5Init(&md5);
  MD5Update(&md5, padded, 32);
  if (full) {
    // The permissions go in low byte first.
    const uint8_t p[4] = {uint8_t(permissions), uint8_t(permissions >> 8), uint8_t(permissions >> 16),
                          uint8_t(permissions >> 24)};
    MD5Update(&md5, owner, 32);
    MD5Update(&md5, p, 4);
    MD5Update(&md5, id.data(), id.size());
    if (revision >= 3 && !encrypt_metadata) MD5Update(&md5, "\xff\xff\xff\xff", 4);
  }
  // Writes the full 16-byte digest into `key`, whatever the key length.
  MD5Final(key, &md5);
  if (revision >= 3) {
    // Revision 3 and up rehash the first n key bytes 50 more times.
    for (int i = 0; i < 50; ++i) {
      MD5Init(&md5);
      MD5Update(&md5, key, size_t(n));
      MD5Final(key, &md5);
    }
  }
}

void StandardSecurity::ComputeU(uint8_t out[32]) const {
  const int n = std::clamp(key_length, 1, 16);
  if (revision == 2) {
    std::memcpy(out, kPadding, 32);
    RC4 rc4;
    rc4.SetKey(key, size_t(n));
    rc4.Crypt(out, out + 32);
    return;
  }
  MD5Context md5;
  MD5Init(&md5);
  MD5Update(&md5, kPadding, 32);
  MD5Update(&md5, id.data(), id.size());
  MD5Final(out, &md5);
  // The second half is zero; CheckUser compares only the first 16 bytes for these revisions.
  std::memset(out + 16, 0, 16);
  Rc4Passes(out, 16, key, n, 0, 19);
}

bool StandardSecurity::CheckUser(const uint8_t* password, size_t length) {
  ComputeKey(password, length, true);
  uint8_t computed[32];
  ComputeU(computed);
  return std::memcmp(computed, user, revision == 2 ? 32 : 16) == 0;
}

bool StandardSecurity::CheckUserText(std::string_view text) {
  return CheckUser(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool StandardSecurity::CheckOwner(std::string_view text) {
  // The owner key is derived without the document's data.
  ComputeKey(reinterpret_cast<const uint8_t*>(text.data()), text.size(), false);
  const int n = std::clamp(key_length, 1, 16);
  uint8_t password[32];
  std::memcpy(password, owner, 32);
  if (revision == 2) {
    RC4 rc4;
    rc4.SetKey(key, size_t(n));
    rc4.Crypt(password, password + 32);
  } else {
    uint8_t owner_key[16];
    std::memcpy(owner_key, key, 16);
    // Running the passes from 19 down to 0 undoes the 0 to 19 passes that produced /O.
    Rc4Passes(password, 32, owner_key, n, 19, 0);
  }
  // The recovered 32 bytes are checked as the user password; at full length no padding is added.
  return CheckUser(password, 32);
}

bool StandardSecurity::Authenticate(std::string_view stored_password) {
  // Each call starts with the metadata flag set.
  encrypt_metadata = true;
  for (;;) {
    if (CheckUserText("")) return true;
    if (!stored_password.empty() && CheckUserText(stored_password)) return true;
    if (CheckOwner("")) return true;
    if (!stored_password.empty() && CheckOwner(stored_password)) return true;
    // The loop runs at most twice: once with the flag set, once with it cleared.
    if (revision < 3 || !encrypt_metadata) return false;
    encrypt_metadata = false;
  }
}

}  // namespace PDFIO
