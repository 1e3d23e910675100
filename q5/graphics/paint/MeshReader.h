// The reader of mesh shading data (ShadingType 4 to 7): bit-packed flags,
// coordinates and colour values from a string or a file, mapped through
// the Decode ranges, or the plain numbers of an array.
//
// Bits are read most significant first as one continuous stream: no vertex
// or patch is padded to a byte boundary. A missing flag or x coordinate is
// the end of the data; a missing y or colour value is a rangecheck.
#pragma once

#include <cstdint>
#include <vector>

#include "q5/core/vm/Obj.h"

namespace q5 {

class FILTER;

class MESHREADER {
public:
  // Reads DataSource, BitsPerCoordinate, BitsPerComponent, BitsPerFlag and
  // Decode of the dictionary for `nvalues` colour values per vertex.
  void open(const OBJ& dict, int nvalues);
  // The next flag, -1 at the end of data; rangecheck above `max`.
  int read_flag(int max);
  // x then y; false at the end of data (no x).
  bool read_point(double* point);
  // n colour values.
  void read_colors(double* values, int n);

private:
  bool take_bits(int bits, std::uint32_t* value);
  bool next_number(double* value);
  bool take(int bits, int slot, double* value);

  OBJ source_{};
  const std::uint8_t* bytes_ = nullptr;  // string data not yet taken
  std::int64_t left_ = 0;
  FILTER* file_ = nullptr;
  std::int32_t index_ = 0;               // array sources: next element
  bool array_ = false;
  int coord_bits_ = 0, comp_bits_ = 0, flag_bits_ = 0;
  std::uint64_t buffer_ = 0;             // bits not yet taken, low end
  int buffered_ = 0;
  std::vector<double> minimum_, step_;   // x, y, then each colour value
};

}  // namespace q5
