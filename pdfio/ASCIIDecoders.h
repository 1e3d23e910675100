// ASCII85Decode and ASCIIHexDecode: binary data written as text. White space
// (NUL, TAB, LF, FF, CR, space) is skipped; anything else that is not part of
// the encoding raises PDFIO_ERR_IO.
#pragma once

#include "pdfio/Decoder.h"

namespace PDFIO {

// Groups of five characters "!" to "u" (base 85) make four bytes; "z" is
// four zero bytes; "~>" or the end of the input ends the data, where a
// partial group of k characters gives k - 1 bytes.
class ASCII85Decoder : public Decoder {
 public:
  size_t Decode(ByteInput& in, uint8_t* out, size_t room) override;

 private:
  // Decodes the next group into pending_; false at the end of the data.
  bool NextGroup(ByteInput& in);

  uint8_t pending_[4] = {};
  int pending_count_ = 0;
  int pending_taken_ = 0;
  bool ended_ = false;
};

// Pairs of hex digits of either case; ">" or the end of the input ends the
// data, and an odd last digit counts as if followed by 0.
class ASCIIHexDecoder : public Decoder {
 public:
  size_t Decode(ByteInput& in, uint8_t* out, size_t room) override;

 private:
  bool ended_ = false;
};

}  // namespace PDFIO
