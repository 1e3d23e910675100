#include "pdfio/FlateDecoder.h"

#include <limits>

#include "pdfio/Error.h"

namespace PDFIO {

FlateDecoder::FlateDecoder() {
  if (inflateInit(&z_) != Z_OK) ThrowIoError();
  // A wrong Adler-32 checksum after complete data is common in real files,
  // and other readers take their data: the checksum is read, not compared.
  // Data cut short still ends in an error (there is no end of stream).
  if (inflateValidate(&z_, 0) != Z_OK) ThrowIoError();
}

FlateDecoder::~FlateDecoder() { inflateEnd(&z_); }

size_t FlateDecoder::Decode(ByteInput& in, uint8_t* out, size_t room) {
  if (ended_) return 0;
  if (failed_) ThrowIoError();
  constexpr size_t kMaxStep = std::numeric_limits<uInt>::max();
  z_.next_out = out;
  z_.avail_out = uInt(room < kMaxStep ? room : kMaxStep);
  while (z_.avail_out > 0) {
    const size_t available = in.Available();
    const size_t take = available < kMaxStep ? available : kMaxStep;
    z_.next_in = const_cast<Bytef*>(in.Cursor());
    z_.avail_in = uInt(take);
    const uInt out_before = z_.avail_out;
    // At the end of the input zlib may still hold decoded bytes; finishing
    // hands them out and tells a complete stream from a truncated one.
    const int result = inflate(&z_, take ? Z_NO_FLUSH : Z_FINISH);
    in.Consume(take - z_.avail_in);
    if (result == Z_STREAM_END) {
      ended_ = true;
      break;
    }
    const bool progress = z_.avail_out != out_before || z_.avail_in != take;
    if (result == Z_OK || (result == Z_BUF_ERROR && progress)) continue;
    // A corrupt stream, or one that stops before its end: report it after
    // the bytes decoded so far.
    failed_ = true;
    break;
  }
  const size_t produced = size_t(z_.next_out - out);
  if (produced == 0 && failed_) ThrowIoError();
  return produced;
}

}  // namespace PDFIO
