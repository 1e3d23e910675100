// The Standard security handler on a document: reading the encryption
// dictionary, trying the passwords, and decrypting strings as they are
// parsed and stream data as it is read. The library never encrypts.
#include <algorithm>
#include <cstring>
#include <memory>

#include "pdfio/DecodeStream.h"
#include "pdfio/Document.h"
#include "pdfio/Filters.h"
#include "pdfio/Stack.h"
#include "pdfio/StandardSecurity.h"
#include "pdfio/crypto/AESDecryptor.h"
#include "pdfio/crypto/RC4.h"

namespace PDFIO {
namespace {

// The 32 bytes of /O or /U.
void ReadKeyString(const Object& encrypt, int key, uint8_t out[32]) {
  Object value;
  encrypt.GetTyped(value, Atom(key), PDFOBJ_STRING);
  const std::string_view bytes = value.StringBytes();
  if (bytes.size() != 32) ThrowInvalid();
  std::memcpy(out, bytes.data(), 32);
}

// /P, the permission bits as a signed 32-bit word. Some writers store it
// unsigned (4294967292 for -4), which reads as a number beyond the integer
// range; the same 32 bits are meant, and the key depends on them.
int32_t ReadPermissions(const Object& encrypt) {
  Object value;
  encrypt.Lookup(value, Atom(NameId::kP));
  switch (Object::Resolve(value)) {
    case PDFOBJ_INT: return value.IntValue();
    case PDFOBJ_REAL: {
      const double v = value.RealValue();
      if (v >= -2147483648.0 && v < 4294967296.0 && v == double(int64_t(v))) return int32_t(uint32_t(int64_t(v)));
      ThrowTypeError();
    }
    case PDFOBJ_NULL: ThrowUnsupported();
    default: ThrowTypeError();
  }
}

// A crypt filter's method by its name in /CF: AESV2 gives AES; Identity
// turns decryption off; everything else leaves `state` as it is.
void ApplyCryptFilter(const Object& encrypt, int key, CryptState& state) {
  Object name;
  encrypt.Lookup(name, Atom(key));
  if (Object::Resolve(name) != PDFOBJ_NAME) return;
  if (name.AtomValue() == Atom(NameId::kIdentity)) {
    state.method = kCryptNone;
    state.key_length = 0;
    return;
  }
  Object filters, filter, method;
  encrypt.Lookup(filters, Atom(NameId::kCF));
  if (Object::Resolve(filters) != PDFOBJ_DICT) return;
  filters.Lookup(filter, name.AtomValue());
  if (Object::Resolve(filter) != PDFOBJ_DICT) return;
  filter.Lookup(method, Atom(NameId::kCFM));
  if (Object::Resolve(method) == PDFOBJ_NAME && method.AtomValue() == Atom(NameId::kAESV2)) state.method = kCryptAES;
}

// AES-128 needs a 16-byte object key, which only a 128-bit file key gives.
void CheckAesKey(const CryptState& state) {
  if (state.method == kCryptAES && state.key_length != 16) ThrowInvalid();
}

Stream* DecryptingStream(Stream* source, const StreamInfo& info, const CryptState& state) {
  if (state.key_length == 0 || info.number == 0) return nullptr;
  if (state.method == kCryptRC4) return new RC4Stream(source, info.number, info.generation, state);
  if (state.method == kCryptAES) return new AESStream(source, info.number, info.generation, state);
  return nullptr;
}

}  // namespace

void Document::ResetSecurity() {
  stringCrypt.Clear();
  streamCrypt.Clear();
  fileCrypt.Clear();
  metadataInClear = false;
}

void Document::ReadCryptFilters(const Object& encrypt) {
  ApplyCryptFilter(encrypt, NameId::kStrF, stringCrypt);
  ApplyCryptFilter(encrypt, NameId::kStmF, streamCrypt);
  ApplyCryptFilter(encrypt, NameId::kEFF, fileCrypt);
}

void Document::SetupSecurity() {
  ResetSecurity();
  Object encrypt;
  if (!Trailer().IsNull()) Trailer().Lookup(encrypt, Atom(NameId::kEncrypt));
  if (Object::Resolve(encrypt) == PDFOBJ_NULL) return;
  if (encrypt.Type() != PDFOBJ_DICT) ThrowTypeError();

  Object filter;
  encrypt.GetTyped(filter, Atom(NameId::kFilter), PDFOBJ_NAME);
  if (filter.AtomValue() != Atom(NameId::kStandard)) ThrowInvalid();
  StandardSecurity security;
  security.version = encrypt.GetIntValue(Atom(NameId::kV), 0);
  if (security.version != 1 && security.version != 2 && security.version != 4) ThrowInvalid();
  // Key lengths of the handler are 40 to 128 bits in whole bytes; anything
  // else would make the key derivation read past its 16 bytes.
  const int bits = encrypt.GetIntValue(Atom(NameId::kLength), 40);
  if (bits < 40 || bits > 128 || bits % 8 != 0) ThrowInvalid();
  security.key_length = bits / 8;
  security.revision = encrypt.GetIntValue(Atom(NameId::kR), 0);
  if (security.revision < 2 || security.revision > 4) ThrowInvalid();
  ReadKeyString(encrypt, NameId::kO, security.owner);
  ReadKeyString(encrypt, NameId::kU, security.user);
  security.permissions = ReadPermissions(encrypt);
  Object identifier(fileIdentifier), first;
  if (Object::Resolve(identifier) == PDFOBJ_ARRAY && identifier.GetCount() > 0 &&
      Object::Resolve(identifier.GetAt(first, 0)) == PDFOBJ_STRING) {
    // The whole string goes into the key, whatever its length.
    security.id = first.StringBytes();
  }

  stringCrypt.key_length = security.key_length;
  if (!security.Authenticate(std::string_view(password, strnlen(password, sizeof password)))) {
    if (security.version == 4) {
      // Only Identity filters for both strings and streams make a password
      // unnecessary; RC4 (/V2) filters must not read as "no decryption".
      stringCrypt.method = streamCrypt.method = kCryptRC4;
      ReadCryptFilters(encrypt);
      if (stringCrypt.method == kCryptNone && streamCrypt.method == kCryptNone) {
        ResetSecurity();
        return;
      }
    }
    ResetSecurity();
    ThrowInvalid();
  }
  std::memcpy(stringCrypt.key, security.key, 16);
  stringCrypt.method = kCryptRC4;
  streamCrypt = fileCrypt = stringCrypt;
  if (security.version == 4) ReadCryptFilters(encrypt);
  CheckAesKey(stringCrypt);
  CheckAesKey(streamCrypt);
  CheckAesKey(fileCrypt);
  metadataInClear = !security.encrypt_metadata;
}

bool Document::DecryptsStrings() const { return stringCrypt.method != kCryptNone && stringCrypt.key_length > 0; }

void Document::DecryptString(std::int32_t number, std::int32_t generation) {
  CheckStackType(1, PDFOBJ_STRING);
  std::string& bytes = StackEntry(1).StringValue()->bytes;
  uint8_t* data = reinterpret_cast<uint8_t*>(bytes.data());
  if (stringCrypt.method == kCryptRC4) {
    RC4 rc4;
    rc4.SetObjectKey(uint32_t(number), uint32_t(generation), stringCrypt);
    rc4.Crypt(data, data + bytes.size());
  } else if (stringCrypt.method == kCryptAES) {
    AESDecryptor aes;
    aes.SetObjectKey(uint32_t(number), uint32_t(generation), stringCrypt);
    bytes.resize(DecryptAesString(aes, data, bytes.size()));
  }
}

Stream* Document::WrapDecryption(Stream* raw, const StreamInfo& info) {
  if (streamCrypt.key_length == 0 || streamCrypt.method == kCryptNone || info.number == 0) return raw;
  // The caller has let go of `raw`; should reading the dictionary fail, it
  // is deleted without closing the descriptor it shares with the document.
  auto detach = [](Stream* s) {
    s->SetDescriptor(-1);
    delete s;
  };
  std::unique_ptr<Stream, decltype(detach)> owned(raw, detach);
  Object dict = Object::Ref(info.number, info.generation, this);
  const bool is_dict = Object::Resolve(dict) == PDFOBJ_DICT;
  if (is_dict) {
    Object type;
    dict.Lookup(type, Atom(NameId::kType));
    Object::Resolve(type);
    // Cross-reference streams are never encrypted; metadata streams stay in
    // the clear when the file says so.
    if (type.IsName(Atom(NameId::kXRef))) return owned.release();
    if (metadataInClear && type.Type() == PDFOBJ_NAME && type.AtomValue()->View() == "Metadata")
      return owned.release();
  }
  if (streamCrypt.method == kCryptAES && is_dict) {
    // AES data ends with padding that only its last block shows: the
    // decryption must see exactly the stored bytes.
    Object length;
    dict.Lookup(length, Atom(NameId::kLength));
    if (Object::Resolve(length) == PDFOBJ_INT) owned.reset(new LimitedStream(owned.release(), length.IntValue()));
  }
  if (Stream* decrypting = DecryptingStream(owned.get(), info, streamCrypt)) {
    owned.release();  // now held by the decrypting stream
    return decrypting;
  }
  return owned.release();
}

Stream* Document::WrapCryptFilter(Stream* source, const StreamInfo& info) {
  return DecryptingStream(source, info, fileCrypt);
}

}  // namespace PDFIO
