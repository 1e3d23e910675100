// FlateDecode: zlib data, inflated on demand.
#pragma once

#include <zlib.h>

#include "pdfio/Decoder.h"

namespace PDFIO {

class FlateDecoder : public Decoder {
 public:
  // Raises PDFIO_ERR_IO when zlib cannot be set up.
  FlateDecoder();
  ~FlateDecoder() override;
  FlateDecoder(const FlateDecoder&) = delete;
  FlateDecoder& operator=(const FlateDecoder&) = delete;

  // The data ends at zlib's end of stream (later input is not read); its
  // checksum is not compared. Truncated or corrupt data raises
  // PDFIO_ERR_IO, once the bytes decoded before the fault have been
  // returned.
  size_t Decode(ByteInput& in, uint8_t* out, size_t room) override;

 private:
  z_stream z_{};
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace PDFIO
