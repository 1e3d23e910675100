/*
 * Decodes mesh shading data for MESHREADER. open checks the dictionary's DataSource and, for
 * string or file sources, the bit widths and Decode pairs, precomputing a minimum and step per
 * slot. The read methods then take flags, points and colour values in call order, from one shared
 * bit buffer or, for arrays, from a running element index.
 */
#include "q5/graphics/paint/MeshReader.h"

#include <cmath>

#include "q5/core/filters/Filter.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"

namespace q5 {

void MESHREADER::open(const OBJ& dict, int nvalues) {
  OBJ* source = dict_get_required(dict, name_obj("DataSource"));
  load_if_pdfref(source);
  source_ = *source;
  // Array sources return before the bit widths and Decode are read, so minimum_ and step_ stay
  // empty and take reads plain numbers instead.
  if (is_array_object(source)) {
    check_object_access(source, NEED_READ);
    array_ = true;
    return;
  }
  if (source->objtype() == STRING) {
    check_object_access(source, NEED_READ);
    bytes_ = string_bytes(*source);
    left_ = source->size;
  } else if (source->objtype() == PSFILE) {
    check_object_access(source, NEED_READ);
    file_ = check_stream(*source);
  } else {
    error_typecheck();
  }
  coord_bits_ = dict_get_int_range(dict, name_obj("BitsPerCoordinate"), 1, 32);
  comp_bits_ = dict_get_int_range(dict, name_obj("BitsPerComponent"), 1, 16);
  flag_bits_ = dict_get_int_range_opt(dict, name_obj("BitsPerFlag"), 0, 8, 0);
  OBJ* decode = dict_get_typed(dict, name_obj("Decode"), ARRAY);
  check_object_access(decode, NEED_READ);
  // One pair for x, one for y and one per colour value: with 3 values Decode needs 10 entries.
  if (decode->size != 4 + 2 * nvalues) error_rangecheck();
  for (int k = 0; k < 2 + nvalues; ++k) {
    const double lo = get_number(array_element(decode, 2 * k));
    const double hi = get_number(array_element(decode, 2 * k + 1));
    if (!std::isfinite(lo) || !std::isfinite(hi)) error_rangecheck();
    const int bits = k < 2 ? coord_bits_ : comp_bits_;
    minimum_.push_back(lo);
    // The step makes the largest raw value land on hi: with 8 bits, raw 255 gives lo + 255 * (hi -
    // lo) / 255 = hi. The 64-bit shift keeps 32 bits from overflowing.
    step_.push_back((hi - lo) / static_cast<double>((std::uint64_t{1} << bits) - 1));
  }
}

// The next `bits` bits (0 to 32), false when the data ends first.
bool MESHREADER::take_bits(int bits, std::uint32_t* value) {
  while (buffered_ < bits) {
    int c = -1;
    if (left_ > 0) {
      c = *bytes_++;
      --left_;
    } else if (file_) {
      c = file_->getc();
    }
    if (c < 0) return false;
    // The loop only runs while buffered_ < bits (at most 32), so buffered_ peaks at 39 and fits
    // the 64-bit buffer.
    buffer_ = (buffer_ << 8) | static_cast<std::uint64_t>(c);
    buffered_ += 8;
  }
  buffered_ -= bits;
  *value = static_cast<std::uint32_t>((buffer_ >> buffered_) & ((std::uint64_t{1} << bits) - 1));
  // Dropping the taken bits leaves only the unread buffered_ bits, so later shifts push no stale
  // bits up.
  buffer_ &= (std::uint64_t{1} << buffered_) - 1;
  return true;
}

bool MESHREADER::next_number(double* value) {
  if (index_ >= source_.size) return false;
  *value = get_number(array_element(&source_, index_++));
  if (!std::isfinite(*value)) error_rangecheck();
  return true;
}

// A coordinate (slot 0, 1) or colour value (slot 2 on), decoded.
bool MESHREADER::take(int bits, int slot, double* value) {
  if (array_) return next_number(value);
  std::uint32_t raw = 0;
  if (!take_bits(bits, &raw)) return false;
  *value = minimum_[slot] + raw * step_[slot];
  return true;
}

int MESHREADER::read_flag(int max) {
  std::int64_t flag = 0;
  if (array_) {
    if (index_ >= source_.size) return -1;
    flag = get_int(array_element(&source_, index_++));
  } else {
    std::uint32_t raw = 0;
    if (!take_bits(flag_bits_, &raw)) return -1;
    flag = raw;
  }
  if (flag < 0 || flag > max) error_rangecheck();
  return static_cast<int>(flag);
}

bool MESHREADER::read_point(double* point) {
  if (!take(coord_bits_, 0, &point[0])) return false;
  // An x without its y means the data was cut short, not a clean end.
  if (!take(coord_bits_, 1, &point[1])) error_rangecheck();
  return true;
}

void MESHREADER::read_colors(double* values, int n) {
  for (int k = 0; k < n; ++k)
    if (!take(comp_bits_, 2 + k, &values[k])) error_rangecheck();
}

}  // namespace q5
