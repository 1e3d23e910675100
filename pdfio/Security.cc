// The seam of the security handler. Until the Standard handler is built, an
// encrypted document cannot be read: refusing it is better than handing out
// ciphertext as if it were content.
#include "pdfio/Document.h"

namespace PDFIO {

void Document::ResetSecurity() {}

void Document::SetupSecurity() {
  Object encrypt;
  if (!Trailer().IsNull()) Trailer().Lookup(encrypt, Atom(NameId::kEncrypt));
  if (!encrypt.IsNull()) ThrowInvalid();
}

bool Document::DecryptsStrings() const { return false; }

void Document::DecryptString(std::int32_t, std::int32_t) { ThrowInvalid(); }

}  // namespace PDFIO
