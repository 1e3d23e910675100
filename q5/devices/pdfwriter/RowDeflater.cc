/*
 * Compresses image rows into a Flate stream with PNG predictors. begin sets the row geometry and
 * opens the zlib stream, then each row call picks the predictor whose filtered bytes have the
 * smallest sum of absolute signed values and deflates its tag byte followed by those bytes. finish
 * ends the stream. The previous row is kept for the Up, Average and Paeth predictors, and
 * filter_entries gives the matching dictionary entries.
 */
#include "q5/devices/pdfwriter/RowDeflater.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "q5/core/filters/Predictors.h"

namespace q5 {

ROW_DEFLATER::~ROW_DEFLATER() {
  if (open_) deflateEnd(&z_);
}

bool ROW_DEFLATER::begin(int colors, int bits, std::int64_t columns) {
  colors_ = colors;
  bits_ = bits;
  columns_ = columns;
  // Bits round up to whole bytes: 10 columns of 1 colour at 1 bit give (10 + 7) / 8 = 2 bytes;
  // bpp_ stays at least 1 for samples under a byte.
  row_bytes_ = (columns * colors * bits + 7) / 8;
  bpp_ = std::max(1, colors * bits / 8);
  if (deflateInit2(&z_, 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  open_ = true;
  // Both row buffers lead with bpp_ zero bytes, so the left and upper-left neighbours of the first
  // bytes read as zero; upper_ starts all zero for the first row.
  const std::size_t size = static_cast<std::size_t>(bpp_ + row_bytes_);
  upper_.assign(size, 0);
  current_.assign(size, 0);
  trial_.assign(static_cast<std::size_t>(row_bytes_) + 1, 0);
  best_.assign(static_cast<std::size_t>(row_bytes_) + 1, 0);
  return true;
}

void ROW_DEFLATER::row(const std::uint8_t* data, std::string& out) {
  std::memcpy(current_.data() + bpp_, data, static_cast<std::size_t>(row_bytes_));
  const std::uint8_t* cur = current_.data() + bpp_;
  const std::uint8_t* up = upper_.data() + bpp_;
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(row_bytes_);
  std::uint64_t best_cost = UINT64_MAX;
  for (std::uint8_t tag = PNG_NONE; tag <= PNG_PAETH; ++tag) {
    std::uint8_t* t = trial_.data() + 1;
    std::uint64_t cost = 0;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
      const int left = cur[i - bpp_], upper = up[i];
      int predicted = 0;
      switch (tag) {
        case PNG_SUB: predicted = left; break;
        case PNG_UP: predicted = upper; break;
        case PNG_AVERAGE: predicted = (left + upper) >> 1; break;
        case PNG_PAETH: predicted = paeth(left, upper, up[i - bpp_]); break;
        default: break;
      }
      t[i] = static_cast<std::uint8_t>(cur[i] - predicted);
      // Each filtered byte counts as signed, so 255 costs 1, not 255.
      cost += static_cast<std::uint64_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(t[i]))));
    }
    if (cost < best_cost) {
      best_cost = cost;
      trial_[0] = tag;
      // The tag is stored before the swap, so best_ holds the winning tagged row and trial_
      // becomes scratch for the next tag.
      trial_.swap(best_);
    }
  }
  deflate_bytes(best_.data(), best_.size(), Z_NO_FLUSH, out);
  upper_.swap(current_);
}

bool ROW_DEFLATER::finish(std::string& out) {
  deflate_bytes(nullptr, 0, Z_FINISH, out);
  return !failed_;
}

void ROW_DEFLATER::deflate_bytes(const std::uint8_t* data, std::size_t n, int flush, std::string& out) {
  if (failed_) return;
  z_.next_in = const_cast<Bytef*>(data);
  z_.avail_in = static_cast<uInt>(n);
  std::uint8_t chunk[16384];
  for (;;) {
    z_.next_out = chunk;
    z_.avail_out = sizeof chunk;
    const int rc = deflate(&z_, flush);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - z_.avail_out);
    if (rc == Z_STREAM_END) return;
    // Z_BUF_ERROR only means no progress was possible this round and is not treated as failure.
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      failed_ = true;
      return;
    }
    // Done when the input is taken and zlib had room to spare.
    if (flush != Z_FINISH && z_.avail_in == 0 && z_.avail_out != 0) return;
  }
}

std::string ROW_DEFLATER::filter_entries() const {
  return "/Filter/FlateDecode/DecodeParms<</Predictor 15/Colors " + std::to_string(colors_) + "/BitsPerComponent " +
         std::to_string(bits_) + "/Columns " + std::to_string(columns_) + ">>";
}

}  // namespace q5
