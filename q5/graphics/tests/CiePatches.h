// Flat CIE-based colour patches that Ghostscript's own CIE-to-sRGB
// conversion renders within 3/255 of the exact formula: CIEBasedABC with
// the sRGB primaries and a 2.2 decode, CIEBasedA, and a D50 white.
// Saturated dark channels are left out: there Ghostscript's conversion
// leaves the exact formula by more than that.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace q5::testing {

// Pairs of a colour space array (ending in a blank) and its colour values.
inline const std::vector<std::pair<std::string, std::string>>& cie_patches() {
  static const std::string abc = "[/CIEBasedABC << /WhitePoint [0.9505 1 1.089] /RangeLMN [0 2 0 2 0 2] "
                                 "/DecodeABC [{2.2 exp} dup dup] "
                                 "/MatrixABC [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>] ";
  static const std::string a = "[/CIEBasedA << /WhitePoint [0.9505 1 1.089] /RangeLMN [0 2 0 2 0 2] "
                               "/DecodeA {2.2 exp} /MatrixA [0.9505 1 1.089] >>] ";
  static const std::string d50 = "[/CIEBasedABC << /WhitePoint [0.9642 1 0.8249] /RangeLMN [0 2 0 2 0 2] "
                                 "/MatrixABC [0.9642 0 0 0 1 0 0 0 0.8249] >>] ";
  static const std::vector<std::pair<std::string, std::string>> patches = {
      {abc, "0.8 0.4 0.2"}, {abc, "0.6 0.7 0.5"}, {abc, "0.3 0.35 0.4"}, {abc, "0.5 0.5 0.5"}, {abc, "0.9 0.2 0.5"},
      {abc, "0.4 0.6 0.8"}, {abc, "1 1 1"},       {a, "0.3"},           {a, "0.75"},          {d50, "1 1 1"},
  };
  return patches;
}

}  // namespace q5::testing
