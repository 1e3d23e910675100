// RunLengthDecode: a length byte n, then n + 1 literal bytes (n < 128) or one
// byte repeated 257 - n times (n > 128); 128 ends the data.
#pragma once

#include "pdfio/Decoder.h"

namespace PDFIO {

class RunLengthDecoder : public Decoder {
 public:
  size_t Decode(ByteInput& in, uint8_t* out, size_t room) override;

 private:
  int copy_ = 0;    // literal bytes still to copy
  int repeat_ = 0;  // repeats of byte_ still to output
  uint8_t byte_ = 0;
  bool ended_ = false;
};

}  // namespace PDFIO
