// The seam of the security handler. Until the Standard handler is built, an
// encrypted document cannot be read: refusing it is better than handing out
// ciphertext as if it were content.
#include "pdfio/Document.h"

namespace PDFIO {

void Document::ResetSecurity() {
  stringCrypt.Clear();
  streamCrypt.Clear();
  fileCrypt.Clear();
}

void Document::SetupSecurity() {
  Object encrypt;
  if (Trailer().Type() == PDFOBJ_DICT) Trailer().Lookup(encrypt, Atom(NameId::kEncrypt));
  if (!encrypt.IsNull()) ThrowInvalid();
}

bool Document::DecryptsStrings() const { return stringCrypt.method != kCryptNone; }

void Document::DecryptString(std::int32_t, std::int32_t) { ThrowInvalid(); }

Stream* Document::WrapDecryption(Stream* raw, const StreamInfo&) {
  if (streamCrypt.key_length > 0) {
    delete raw;
    ThrowInvalid();
  }
  return raw;
}

}  // namespace PDFIO
