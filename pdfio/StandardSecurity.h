// The password side of PDF's Standard security handler (revisions 2 to 4):
// the file key from a password, and the user and owner password checks.
// It works on the bytes of the encryption dictionary only; the document
// reads them and sets its crypt states from the key (SetupSecurity).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace PDFIO {

struct StandardSecurity {
  uint8_t owner[32] = {};  // /O
  uint8_t user[32] = {};   // /U
  std::string id;          // the first /ID string, whole; empty when the file has none
  int32_t permissions = 0;  // /P
  int key_length = 5;       // n, in bytes (1 to 16)
  uint8_t key[16] = {};     // the file key, after a successful check
  int revision = 2;         // /R
  int version = 1;          // /V
  bool encrypt_metadata = true;

  // The 32-byte password padding string of the handler.
  static const uint8_t kPadding[32];

  // Derives the file key into `key` from a password (at most 32 bytes are
  // used); `full` adds the document's own data (/O, /P, the identifier and
  // the metadata flag), as the user password needs.
  void ComputeKey(const uint8_t* password, size_t length, bool full);

  // The /U value that the current file key gives.
  void ComputeU(uint8_t out[32]) const;

  // True when `password` is the user password; leaves its file key in `key`.
  bool CheckUser(const uint8_t* password, size_t length);
  bool CheckUserText(std::string_view text);

  // True when `text` is the owner password; leaves the file key in `key`.
  bool CheckOwner(std::string_view text);

  // The trials of opening a document: the empty user password, then the
  // stored one as user password, the empty and the stored one as owner
  // password; for revision 3 and up all again with the metadata flag
  // cleared (the dictionary's own flag is not trusted). True with the file
  // key in `key` at the first success.
  bool Authenticate(std::string_view stored_password);
};

}  // namespace PDFIO
