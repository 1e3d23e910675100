#include "pdfio/DecodeStream.h"

#include <cstring>

#include "pdfio/crypto/CryptState.h"

namespace PDFIO {

bool StreamInput::Refill() {
  const std::int64_t n = source_ ? source_->Read(chunk_, sizeof chunk_) : 0;
  cursor_ = chunk_;
  end_ = chunk_ + (n > 0 ? n : 0);
  return n > 0;
}

DecodeStream::DecodeStream(Stream* source, std::unique_ptr<Decoder> decoder, std::size_t buffer_size)
    : FilterStream(source), decoder_(std::move(decoder)), input_(source) {
  SetBuffer(nullptr, buffer_size);
}

void DecodeStream::Fill() {
  EnsureBuffer();
  const std::size_t n = source_ ? decoder_->Decode(input_, begin_, std::size_t(limit_ - begin_)) : 0;
  cursor_ = begin_;
  end_ = begin_ + n;
  position_ += std::int64_t(n);
  if (n == 0) atEnd_ = true;
}

RC4Stream::RC4Stream(Stream* source, std::int32_t number, std::int32_t generation, const CryptState& state)
    : FilterStream(source) {
  rc4_.SetObjectKey(uint32_t(number), uint32_t(generation), state);
}

void RC4Stream::Fill() {
  EnsureBuffer();
  const std::int64_t n = source_ ? source_->Read(begin_, limit_ - begin_) : 0;
  cursor_ = begin_;
  end_ = begin_ + (n > 0 ? n : 0);
  rc4_.Crypt(begin_, end_);
  position_ += end_ - begin_;
  if (n <= 0) atEnd_ = true;
}

AESStream::AESStream(Stream* source, std::int32_t number, std::int32_t generation, const CryptState& state)
    : FilterStream(source) {
  // A key that is not 16, 24 or 32 bytes decrypts nothing: the stream is empty.
  if (!aes_.SetObjectKey(uint32_t(number), uint32_t(generation), state)) atEnd_ = true;
}

void AESStream::Fill() {
  EnsureBuffer();
  // Whole blocks only: the buffer size is a multiple of 16, and a short
  // read happens only at the end of the source, where a partial block
  // cannot be decrypted and is dropped.
  static_assert(kBufferSize % 16 == 0);
  uint8_t* out = begin_;
  if (holding_) {
    std::memcpy(out, held_, 16);
    out += 16;
  }
  const std::int64_t want = (limit_ - out) / 16 * 16;
  const std::int64_t got = source_ ? source_->Read(out, want) / 16 * 16 : 0;
  aes_.DecryptBlocks(out, out + got);
  uint8_t* data_end = out + got;
  if (first_ && got > 0) {
    first_ = false;
    std::memmove(out, out + 16, std::size_t(got - 16));  // the vector is not data
    data_end -= 16;
  }
  const bool source_ended = got < want;
  if (!source_ended && data_end - begin_ >= 16) {
    // Keep the last block back until it is known whether it is the final one.
    data_end -= 16;
    std::memcpy(held_, data_end, 16);
    holding_ = true;
  } else if (source_ended) {
    holding_ = false;
    // The final block ends with its padding count (1 to 16).
    if (data_end - begin_ >= 16) {
      const int padding = data_end[-1];
      if (padding >= 1 && padding <= 16) data_end -= padding;
    }
    atEnd_ = true;
  }
  cursor_ = begin_;
  end_ = data_end;
  position_ += end_ - begin_;
}

}  // namespace PDFIO
