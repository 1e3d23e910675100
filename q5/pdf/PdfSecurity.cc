/*
 * Sets up decryption for an encrypted PDF that uses the Standard security handler, and supplies
 * the RC4 and AES pieces that undo it. init_security reads the trailer's /Encrypt dictionary and
 * derives the file key from the password given with /pass= or /hexpass=, trying the user and owner
 * checks in turn. It stores the key and method in the reader's string and stream crypt states.
 * decrypt_string then decrypts one string in place with a per-object key, and ARC4DECODE and
 * AESDECODE decrypt stream data as filters placed below the stream's own filters.
 */
#include "q5/pdf/PdfSecurity.h"

#include <cstring>
#include <string>

#include "pdfio/crypto/MD5.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/Switches.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/pdf/PdfReader.h"

namespace q5 {

// One byte beyond PDF_PASSWORD_MAX, so that after clear_pdf_password and a copy of at most
// PDF_PASSWORD_MAX bytes the password still ends in a zero byte for strlen.
char pdf_password[PDF_PASSWORD_MAX + 1];

namespace {

// Each use site looks the name up once, through the static local of its own lambda, and reuses the
// index on later calls.
#define PDF_NAME(text)                                 \
  ([]() -> int {                                       \
    static const int index_ = system_name_index(text); \
    return index_;                                     \
  }())

// The padding string of the Standard security handler.
constexpr std::uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                       0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                       0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// The security record of one opening.
struct SECURITY {
  const std::uint8_t* owner = nullptr;  // O, 32 bytes
  const std::uint8_t* user = nullptr;   // U, 32 bytes
  const std::uint8_t* id = nullptr;     // first /ID string, or null
  std::size_t id_length = 0;
  std::int32_t permissions = 0;
  std::uint8_t key[16] = {};
  // In bytes; 5 (40 bits) stays when /Length is absent.
  int key_length = 5;
  int revision = 0;
  int version = 0;
  // Set to 0 for the second round of tries, which for revision 3 and up adds four 0xFF bytes to
  // the key hash.
  int first_round = 1;
};

// A password longer than 32 bytes is cut to 32; a shorter one is filled up from kPadding, e.g. 5
// password bytes then 27 padding bytes.
void pad_password(std::uint8_t out[32], const std::uint8_t* password, std::size_t length) {
  if (length > 32) length = 32;
  std::memcpy(out, password, length);
  std::memcpy(out + length, kPadding, 32 - length);
}

// The key is the MD5 of the padded password, followed (with document data) by O, P and the first
// /ID string. For revision 3 and up, the first key_length bytes are then hashed 50 more times.
// Without document data it is the owner-password key, which only decrypts O.
void compute_file_key(SECURITY& s, const std::uint8_t* password, std::size_t length, bool with_document_data) {
  std::uint8_t padded[32];
  pad_password(padded, password, length);
  PDFIO::MD5Context c;
  PDFIO::MD5Init(&c);
  PDFIO::MD5Update(&c, padded, 32);
  if (with_document_data) {
    PDFIO::MD5Update(&c, s.owner, 32);
    std::uint8_t p[4];
    // P goes in low byte first: /P -4 is 0xFFFFFFFC and gives FC FF FF FF.
    for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(s.permissions) >> (8 * k));
    PDFIO::MD5Update(&c, p, 4);
    if (s.id) PDFIO::MD5Update(&c, s.id, s.id_length);
    if (s.revision >= 3 && !s.first_round) {
      static const std::uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
      PDFIO::MD5Update(&c, ff, 4);
    }
  }
  std::uint8_t digest[16];
  PDFIO::MD5Final(digest, &c);
  if (s.revision >= 3) {
    for (int round = 0; round < 50; ++round) {
      PDFIO::MD5Init(&c);
      PDFIO::MD5Update(&c, digest, static_cast<std::size_t>(s.key_length));
      PDFIO::MD5Final(digest, &c);
    }
  }
  // All 16 digest bytes are kept; the RC4 calls use only the first key_length.
  std::memcpy(s.key, digest, 16);
}

// Leaves the derived key in s.key whether or not the check passes, so a success can copy it
// straight from there.
bool check_user_password(SECURITY& s, const std::uint8_t* password, std::size_t length) {
  compute_file_key(s, password, length, true);
  std::uint8_t computed[32];
  PDFIO::RC4 rc4;
  // Revision 2: kPadding RC4-encrypted with the key must equal all 32 bytes of U.
  if (s.revision == 2) {
    std::memcpy(computed, kPadding, 32);
    rc4.SetKey(s.key, static_cast<std::size_t>(s.key_length));
    rc4.Crypt(computed, computed + 32);
    return std::memcmp(computed, s.user, 32) == 0;
  }
  // Revision 3 and up: the MD5 of kPadding and the ID is passed through 20 RC4 rounds, the key
  // XORed with the round number each time. Only the first 16 bytes of U are compared.
  PDFIO::MD5Context c;
  PDFIO::MD5Init(&c);
  PDFIO::MD5Update(&c, kPadding, 32);
  if (s.id) PDFIO::MD5Update(&c, s.id, s.id_length);
  PDFIO::MD5Final(computed, &c);
  for (int round = 0; round < 20; ++round) {
    std::uint8_t k[16];
    for (int i = 0; i < s.key_length; ++i) k[i] = static_cast<std::uint8_t>(s.key[i] ^ round);
    rc4.SetKey(k, static_cast<std::size_t>(s.key_length));
    rc4.Crypt(computed, computed + 16);
  }
  return std::memcmp(computed, s.user, 16) == 0;
}

// Decrypting O with the owner key yields the user password, which is then checked as one. On
// success s.key therefore holds the file key from that user check.
bool check_owner_password(SECURITY& s, const std::uint8_t* password, std::size_t length) {
  compute_file_key(s, password, length, false);
  std::uint8_t user[32];
  std::memcpy(user, s.owner, 32);
  PDFIO::RC4 rc4;
  if (s.revision == 2) {
    rc4.SetKey(s.key, static_cast<std::size_t>(s.key_length));
    rc4.Crypt(user, user + 32);
  } else {
    // Rounds run 19 down to 0, undoing the 20 encryptions that produced O.
    for (int round = 19; round >= 0; --round) {
      std::uint8_t k[16];
      for (int i = 0; i < s.key_length; ++i) k[i] = static_cast<std::uint8_t>(s.key[i] ^ round);
      rc4.SetKey(k, static_cast<std::size_t>(s.key_length));
      rc4.Crypt(user, user + 32);
    }
  }
  return check_user_password(s, user, 32);
}

// The four tries of one round: user then owner, each with the empty
// password and then with the given one.
bool try_passwords(SECURITY& s) {
  // The empty tries pass length 0, so the given pointer is never read for them. The length comes
  // from strlen, so a zero byte from /hexpass ends the password there.
  auto* given = reinterpret_cast<const std::uint8_t*>(pdf_password);
  std::size_t length = std::strlen(pdf_password);
  if (check_user_password(s, given, 0)) return true;
  if (length && check_user_password(s, given, length)) return true;
  if (check_owner_password(s, given, 0)) return true;
  if (length && check_owner_password(s, given, length)) return true;
  return false;
}

// /StrF or /StmF of a V 4 dictionary into one crypt state.
void read_crypt_filter(PDFREADER& r, const OBJ& encrypt, int nameidx, PDFIO::CryptState& crypt) {
  // An absent /StrF or /StmF leaves the crypt state as it was, still RC4 with the file key when
  // the password was accepted.
  OBJ* name = r.get_typed_opt(encrypt, nameidx, LITNAME);
  if (!name) return;
  if (name_record(*name) == system_name(PDF_NAME("Identity"))) {
    crypt.Clear();
    return;
  }
  OBJ* filters = r.get_typed_opt(encrypt, PDF_NAME("CF"), DICT);
  if (!filters) return;
  OBJ* filter = dict_find_slot(*filters, *name, NEED_READ);
  if (!filter) return;
  // The entry is resolved because it may be a reference; anything but a dictionary leaves the
  // state unchanged.
  OBJ cf = filter[1];
  r.resolve(&cf);
  if (cf.objtype() != DICT) return;
  OBJ* method = r.get_typed_opt(cf, PDF_NAME("CFM"), LITNAME);
  // Only AESV2 switches the method; any other /CFM keeps RC4.
  if (method && name_record(*method) == system_name(PDF_NAME("AESV2"))) crypt.method = PDFIO::kCryptAES;
}

// /StrF or /StmF names no encryption: /Identity, or absent (its default).
bool method_is_identity(PDFREADER& r, const OBJ& encrypt, int nameidx) {
  OBJ* name = r.get_typed_opt(encrypt, nameidx, LITNAME);
  return !name || name_record(*name) == system_name(PDF_NAME("Identity"));
}

void read_crypt_filters(PDFREADER& r, const OBJ& encrypt) {
  read_crypt_filter(r, encrypt, PDF_NAME("StrF"), r.string_crypt);
  read_crypt_filter(r, encrypt, PDF_NAME("StmF"), r.stream_crypt);
}

// Masking with 31 makes upper- and lower-case letters share an index.
int hex_half(char c) {
  // Digits and the letters a to f in either case, indexed by the low five
  // bits; anything else reads as the table has it, mostly 0.
  static const std::uint8_t table[32] = {0, 10, 11, 12, 13, 14, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 1,  2,  3,  4,  5,  6,  7, 8, 9, 0, 0, 0, 0, 0, 0};
  return table[static_cast<unsigned char>(c) & 31];
}

}  // namespace

void clear_pdf_password() { std::memset(pdf_password, 0, sizeof pdf_password); }

bool pdf_password_switch(std::string_view word, std::string_view value) {
  // Clearing first leaves no bytes of an earlier, longer password behind the new one.
  if (switch_matches(word, "/pass=")) {
    clear_pdf_password();
    std::memcpy(pdf_password, value.data(), std::min(value.size(), PDF_PASSWORD_MAX));
    return true;
  }
  if (switch_matches(word, "/hexpass=")) {
    clear_pdf_password();
    std::size_t n = 0;
    // Takes two hex digits per byte; an odd last digit is dropped, so a value of five digits gives
    // two bytes.
    for (std::size_t i = 0; i + 1 < value.size() && n < PDF_PASSWORD_MAX; i += 2)
      pdf_password[n++] = static_cast<char>(hex_half(value[i]) << 4 | hex_half(value[i + 1]));
    return true;
  }
  return false;
}

namespace {
// Records the cause for the error report, then unwinds with undefinedresult.
[[noreturn]] void refuse_encryption(const std::string& what) {
  set_pdf_error_cause(E_undefinedresult, "the file is encrypted with " + what);
  raise_undefinedresult();
}
}  // namespace

void init_security(PDFREADER& r) {
  r.string_crypt.Clear();
  r.stream_crypt.Clear();
  // No trailer dictionary, or no /Encrypt in it, leaves both states cleared: the file is read
  // unencrypted.
  if (r.trailer.objtype() != DICT) return;
  OBJ* enc = r.get(r.trailer, PDF_NAME("Encrypt"));
  if (!enc) return;
  if (enc->objtype() != DICT) raise_typecheck();
  OBJ encrypt = *enc;
  OBJ filter;
  r.get_typed(&filter, encrypt, PDF_NAME("Filter"), LITNAME);
  if (name_record(filter) != system_name(PDF_NAME("Standard"))) {
    out_printf("Not Standard security, stopping\n");
    refuse_encryption("the security handler /" + std::string(name_record(filter)->view()) + ", which q5 does not open");
  }
  SECURITY s;
  s.version = r.get_int(encrypt, PDF_NAME("V"));
  // AES-256 (version 5) whose strings and streams are not encrypted (only
  // embedded files are): the pages need no key, as with version 4.
  if (s.version == 5 && method_is_identity(r, encrypt, PDF_NAME("StrF")) &&
      method_is_identity(r, encrypt, PDF_NAME("StmF")))
    return;
  if (s.version != 1 && s.version != 2 && s.version != 4) {
    out_printf("Unknown version of Standard security, stopping\n");
    refuse_encryption(s.version == 5 ? std::string("AES-256 (/V 5) and a password, which q5 does not open")
                                     : "/V " + std::to_string(s.version) + ", an encryption version q5 does not open");
  }
  if (OBJ* length = r.get(encrypt, PDF_NAME("Length"))) {
    if (length->objtype() != xINT) raise_typecheck();
    // /Length is in bits, e.g. 128 gives a 16-byte key.
    s.key_length = length->ivalue() / 8;
  }
  // Keys of 40 to 128 bits: anything else is no key this handler can use.
  if (s.key_length < 5 || s.key_length > 16)
    refuse_encryption("a key of " + std::to_string(s.key_length * 8) + " bits, which q5 does not open");
  s.revision = r.get_int(encrypt, PDF_NAME("R"));
  if (s.revision < 2 || s.revision > 4) {
    // Revisions 5 and 6 (AES-256) are named as the version is.
    if (s.revision == 5 || s.revision == 6) out_printf("Unknown version of Standard security, stopping\n");
    refuse_encryption("revision " + std::to_string(s.revision) + " of the standard security handler, which q5 does not open");
  }
  OBJ o, u;
  r.get_typed(&o, encrypt, PDF_NAME("O"), STRING);
  r.get_typed(&u, encrypt, PDF_NAME("U"), STRING);
  if (o.size != 32 || u.size != 32) refuse_encryption("a damaged encryption dictionary (/O and /U are not 32 bytes)");
  s.owner = string_bytes(o);
  s.user = string_bytes(u);
  s.permissions = r.get_int(encrypt, PDF_NAME("P"));
  if (OBJ* id = r.get(r.trailer, PDF_NAME("ID"))) {
    if (!is_array_object(id) || id->size < 1) raise_undefinedresult();
    OBJ first = array_elements(*id)[0];
    r.resolve(&first);
    // An ID shorter than 16 bytes is refused, as is an /ID that is not a non-empty array.
    if (first.objtype() != STRING || first.size < 16) raise_undefinedresult();
    s.id = string_bytes(first);
    s.id_length = first.size;
  }
  // Set before the tries so that, if every try fails, a V 4 filter that is not /Identity still
  // leaves a nonzero key length and the file is refused.
  r.string_crypt.key_length = s.key_length;
  bool ok = try_passwords(s);
  // The second round changes the key hash only for revision 3 and up, so revision 2 is tried once.
  if (!ok && s.revision >= 3) {
    s.first_round = 0;
    ok = try_passwords(s);
  }
  if (ok) {
    std::memcpy(r.string_crypt.key, s.key, 16);
    r.string_crypt.key_length = s.key_length;
    r.string_crypt.method = PDFIO::kCryptRC4;
    // The stream state starts as a copy of the string state; for V 4 each may then be cleared
    // (Identity) or switched to AES by its crypt filter.
    r.stream_crypt = r.string_crypt;
    if (s.version == 4) read_crypt_filters(r, encrypt);
    return;
  }
  r.stream_crypt = r.string_crypt;
  if (s.version == 4) read_crypt_filters(r, encrypt);
  // When both V 4 filters are /Identity nothing needs the key, so the file opens even though no
  // password matched.
  if (r.string_crypt.key_length == 0 && r.stream_crypt.key_length == 0) return;
  r.string_crypt.Clear();
  r.stream_crypt.Clear();
  out_printf("Provide correct password for encrypted PDF\n");
  refuse_encryption("a password that was not given or is not right (give it with /pass= or /hexpass=)");
}

// Decrypts the string at opnd(1) in place with the key of object number and generation. With no
// key the string is left untouched.
void decrypt_string(std::int32_t number, std::int32_t generation, const PDFIO::CryptState& crypt) {
  OBJ* s = opnd(1);
  std::uint8_t* bytes = string_bytes(*s);
  std::size_t length = s->size;
  if (crypt.key_length <= 0) return;
  if (crypt.method == PDFIO::kCryptAES) {
    // Data that is not a positive number of whole blocks, or whose padding
    // is outside 1..16, gives the empty string.
    std::size_t plain = 0;
    // The first 16 bytes are the vector and are not delivered. E.g. 48 bytes whose last decrypted
    // byte is 4 give 48 - 16 - 4 = 28 bytes, moved to the front.
    if (length >= 32 && length % 16 == 0) {
      PDFIO::AESDecryptor aes;
      aes.SetObjectKey(static_cast<std::uint32_t>(number), static_cast<std::uint32_t>(generation), crypt);
      aes.DecryptBlocks(bytes, bytes + length);
      std::size_t pad = bytes[length - 1];
      if (pad >= 1 && pad <= 16) {
        plain = length - 16 - pad;
        std::memmove(bytes, bytes + 16, plain);
      }
    }
    s->size = static_cast<std::uint16_t>(plain);
    return;
  }
  PDFIO::RC4 rc4;
  rc4.SetObjectKey(static_cast<std::uint32_t>(number), static_cast<std::uint32_t>(generation), crypt);
  // RC4 keeps the length: the bytes are decrypted where they lie.
  rc4.Crypt(bytes, bytes + length);
}

// ---- Decryption filters ----

namespace {
const char kArc4Name[] = "ARC4Decode";
const char kAesName[] = "AESDecode";
}  // namespace

ARC4DECODE::ARC4DECODE(FILTER* src, bool close_src, std::int32_t number, std::int32_t generation,
                       const PDFIO::CryptState& crypt)
    : INLINE_DECODER(src, close_src) {
  rc4.SetObjectKey(static_cast<std::uint32_t>(number), static_cast<std::uint32_t>(generation), crypt);
}

// The RC4 state carries over between refills, so the keystream continues across buffer boundaries.
// A short read ends the stream after its bytes are delivered.
void ARC4DECODE::fill() {
  get_ptr = put_ptr = buf_start;
  std::size_t got = source->read(buf_start, BUFFER_SIZE);
  rc4.Crypt(buf_start, buf_start + got);
  put_ptr = buf_start + got;
  if (got < BUFFER_SIZE) status = STREAM_AT_END;
}

const char* ARC4DECODE::name() const { return kArc4Name; }

AESDECODE::AESDECODE(FILTER* src, bool close_src, std::int32_t number, std::int32_t generation,
                     const PDFIO::CryptState& crypt)
    : INLINE_DECODER(src, close_src) {
  aes.SetObjectKey(static_cast<std::uint32_t>(number), static_cast<std::uint32_t>(generation), crypt);
}

// Each refill decrypts up to 16 blocks. The last decrypted block is held
// back until more data follows, so that at the end its padding can be taken
// off; data that is not whole blocks, or padding outside 1..16, ends the
// stream without reading outside the data.
void AESDECODE::fill() {
  get_ptr = put_ptr = buf_start;
  std::uint8_t cipher[BUFFER_SIZE];
  std::size_t got = source->read(cipher, BUFFER_SIZE);
  std::size_t blocks = got / 16;
  std::uint8_t* p = cipher;
  // Only the first block of the whole stream is the vector and is not delivered; vector_seen keeps
  // later refills from skipping a block.
  if (blocks && !vector_seen) {
    aes.DecryptBlocks(p, p + 16);  // takes the vector
    vector_seen = 1;
    p += 16;
    --blocks;
  }
  if (blocks) {
    aes.DecryptBlocks(p, p + 16 * blocks);
    // The block held back by the previous refill comes first in the output, before the blocks of
    // this read.
    if (has_held) {
      std::memcpy(put_ptr, held, 16);
      put_ptr += 16;
    }
    std::memcpy(put_ptr, p, 16 * (blocks - 1));
    put_ptr += 16 * (blocks - 1);
    std::memcpy(held, p + 16 * (blocks - 1), 16);
    has_held = 1;
  }
  // E.g. a held block ending in 5 delivers its first 11 bytes. A last byte outside 1..16 delivers
  // none of that block.
  if (got < BUFFER_SIZE) {
    // The source ended (a part block after the last whole one is dropped):
    // the held block is the last, delivered without its padding.
    if (has_held && held[15] >= 1 && held[15] <= 16) {
      std::size_t n = 16 - held[15];
      std::memcpy(put_ptr, held, n);
      put_ptr += n;
    }
    has_held = 0;
    status = STREAM_AT_END;
  }
}

const char* AESDECODE::name() const { return kAesName; }

}  // namespace q5
