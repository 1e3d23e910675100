// How a CIE-based space goes into a PDF file without changing what its
// numbers mean. PDF has three calibrated forms: Lab, CalGray (X Y Z = white
// point × A^gamma) and CalRGB (X Y Z = matrix × (A^ga, B^gb, C^gc)). A space
// is measured through its own decoding at a grid of components and takes
// the form that reproduces it; one that none reproduces (CIEBasedDEF and
// DEFG tables among them) has its colours written as Lab values under its
// white point instead.
#pragma once

#include <cstdint>
#include <vector>

#include "q5/graphics/color/CieColor.h"

namespace q5 {

struct PDF_CIE_FORM {
  enum KIND { lab, calgray, calrgb, converted } kind = converted;
  // The form closest to a converted space (its gammas and matrix as far as
  // they could be fitted), for samples, which are not converted one by
  // one; converted again for CIEBasedDEF(G).
  KIND nearest = converted;
  double gamma[3] = {1, 1, 1};
  double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // the columns' X Y Z, A's first
  double lab_range[4] = {-100, 100, -100, 100};     // a* and b*
};

// The form of a CIEBasedA or CIEBasedABC space (its procedures run).
PDF_CIE_FORM pdf_cie_form(const CIESPACE& space);

// The L* a* b* values (under the space's white point) of its components
// (one to four, as the family has).
void cie_components_to_lab(const CIESPACE& space, const double* components, double lab[3]);

// Image samples of a space that only the conversion expresses (see
// cie_components_to_lab) turned into Lab bytes: L* over 0 to 100, a* and b*
// with 128 added, for an image with Decode [0 100 -128 127 -128 127]. The
// procedures run while the tables are built (the decoding of each sample
// value; of RangeABC and RangeLMN in 1024 steps), a pixel then costs the
// table look-ups and the matrices.
class CIE_LAB_SAMPLER {
public:
  // For samples of `levels` values (2 to 4096) through the decode pairs
  // (null: 0 1 each). The procedures' errors propagate.
  void build(const common::Ref<CIESPACE>& space, const double* decode, int levels);
  // True when the last build was for this space, decode and levels.
  bool built_for(const CIESPACE& space, const double* decode, int levels) const;
  void convert(const std::uint16_t* samples, std::uint8_t lab[3]) const;

private:
  struct CURVE {  // a procedure sampled over a range; empty: the identity
    double low = 0, high = 1;
    std::vector<double> values;
    double at(double v) const;
  };
  common::Ref<CIESPACE> space_;
  DEF_SAMPLER def_;
  int n_ = 0, levels_ = 0;
  std::vector<double> decode_;
  std::vector<double> decoded_[3];  // A B C after DecodeABC, by sample value (not DEF(G))
  CURVE abc_[3], lmn_[3];
};

}  // namespace q5
