#include "pdfio/PredictorDecoder.h"

#include <cstdlib>
#include <cstring>

#include "pdfio/Error.h"

namespace PDFIO {
namespace {

constexpr int64_t kMaxRowLength = 0x100000;

inline uint8_t Paeth(int left, int above, int upper_left) {
  const int p = left + above - upper_left;
  const int pa = std::abs(p - left), pb = std::abs(p - above), pc = std::abs(p - upper_left);
  if (pa <= pb && pa <= pc) return uint8_t(left);
  return uint8_t(pb <= pc ? above : upper_left);
}

}  // namespace

PredictorParams PredictorParams::Make(int predictor, int colors, int bits_per_component, int columns) {
  PredictorParams p;
  p.predictor = predictor;
  if (predictor == 1) return p;
  if (predictor != 2 && (predictor < 10 || predictor > 15)) ThrowRangeError();
  const int bits = bits_per_component;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8) ThrowRangeError();
  if (colors <= 0) ThrowRangeError();
  if (colors > kMaxRowLength || columns < 0) ThrowLimitError();  // also keeps the product below in range
  const int64_t row = (int64_t(colors) * bits * columns + 7) / 8;
  if (row < 0 || row > kMaxRowLength) ThrowLimitError();
  if (row == 0) ThrowRangeError();  // rows of no bytes would never end
  if (predictor == 2 && bits != 8) ThrowInvalid();
  p.colors = colors;
  p.columns = columns;
  p.bits_per_component = bits;
  p.bytes_per_pixel = int((int64_t(colors) * bits + 7) / 8);
  p.row_length = int(row);
  return p;
}

PredictorDecoder::PredictorDecoder(const PredictorParams& params)
    : params_(params),
      prior_(size_t(params.bytes_per_pixel + params.row_length)),
      current_(prior_.size()) {}

bool PredictorDecoder::NextRow(ByteInput& in) {
  int type = 1;  // TIFF predictor 2 is "sub" on every row
  if (params_.predictor >= 10) {
    type = in.Next();
    if (type < 0) return false;
    if (type > 4) ThrowIoError();
  }
  std::swap(prior_, current_);
  const size_t bpp = size_t(params_.bytes_per_pixel);
  uint8_t* row = current_.data() + bpp;
  const uint8_t* above = prior_.data() + bpp;
  size_t got = 0;
  while (got < size_t(params_.row_length)) {
    const size_t n = std::min(in.Available(), size_t(params_.row_length) - got);
    if (n == 0) break;
    std::memcpy(row + got, in.Cursor(), n);
    in.Consume(n);
    got += n;
  }
  // A short last row is decoded as far as it goes; the data ends after it.
  // left[i] and upper_left[i] are the bytes one pixel before row[i] and
  // above[i]: the zeros in front of the rows for the first pixel.
  const uint8_t* left = current_.data();
  const uint8_t* upper_left = prior_.data();
  switch (type) {
    case 0: break;
    case 1: for (size_t i = 0; i < got; ++i) row[i] = uint8_t(row[i] + left[i]); break;
    case 2: for (size_t i = 0; i < got; ++i) row[i] = uint8_t(row[i] + above[i]); break;
    case 3:
      for (size_t i = 0; i < got; ++i) row[i] = uint8_t(row[i] + ((left[i] + above[i]) >> 1));
      break;
    default:
      for (size_t i = 0; i < got; ++i) row[i] = uint8_t(row[i] + Paeth(left[i], above[i], upper_left[i]));
      break;
  }
  if (got < size_t(params_.row_length)) {
    // The next row's "above" bytes are never used: the data ends here.
    ended_ = true;
  }
  row_filled_ = got;
  row_taken_ = 0;
  return got != 0 || !ended_;
}

size_t PredictorDecoder::Decode(ByteInput& in, uint8_t* out, size_t room) {
  size_t produced = 0;
  while (produced < room) {
    if (row_taken_ == row_filled_) {
      if (ended_ || !NextRow(in)) {
        ended_ = true;
        break;
      }
      continue;
    }
    const size_t n = std::min(room - produced, row_filled_ - row_taken_);
    std::memcpy(out + produced, current_.data() + params_.bytes_per_pixel + row_taken_, n);
    row_taken_ += n;
    produced += n;
  }
  return produced;
}

}  // namespace PDFIO
