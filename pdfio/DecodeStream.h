// The filter streams of a stream's data chain that this library builds on
// its byte-level pieces: a decode filter runs a Decoder over its source,
// and the two decryption filters undo RC4 and AES for one object.
#pragma once

#include <cstdint>
#include <memory>

#include "pdfio/Decoder.h"
#include "pdfio/Filters.h"
#include "pdfio/crypto/AESDecryptor.h"
#include "pdfio/crypto/RC4.h"

namespace PDFIO {

struct CryptState;

// The bytes of a stream as a decoder's input, a chunk at a time.
class StreamInput : public ByteInput {
 public:
  explicit StreamInput(Stream* source) : source_(source) {}

 protected:
  bool Refill() override;

 private:
  Stream* source_;
  uint8_t chunk_[4096];
};

class DecodeStream : public FilterStream {
 public:
  // Takes ownership of `source` and `decoder`. Flate output goes through a
  // larger buffer than the others: zlib's fast path needs room to work.
  DecodeStream(Stream* source, std::unique_ptr<Decoder> decoder, std::size_t buffer_size = kBufferSize);

  void Fill() override;

 private:
  std::unique_ptr<Decoder> decoder_;
  StreamInput input_;
};

class RC4Stream : public FilterStream {
 public:
  RC4Stream(Stream* source, std::int32_t number, std::int32_t generation, const CryptState& state);
  void Fill() override;

 private:
  RC4 rc4_;
};

// AES-CBC data: the first block is the vector and is not returned, and the
// padding of the last block is removed when the source ends there (the
// chain limits the source to the stream's /Length for this purpose).
class AESStream : public FilterStream {
 public:
  AESStream(Stream* source, std::int32_t number, std::int32_t generation, const CryptState& state);
  void Fill() override;

 private:
  AESDecryptor aes_;
  uint8_t held_[16];     // the last decrypted block, kept until it is known
  bool holding_ = false;  // whether it is the final one
  bool first_ = true;
};

}  // namespace PDFIO
