// How a CIE-based space goes into a PDF file without changing what its
// numbers mean. PDF has three calibrated forms: Lab, CalGray (X Y Z = white
// point × A^gamma) and CalRGB (X Y Z = matrix × (A^ga, B^gb, C^gc)). A space
// is measured through its own decoding at a grid of components and takes
// the form that reproduces it; one that none reproduces (CIEBasedDEF and
// DEFG tables among them) has its colours written as Lab values under its
// white point instead.
#pragma once

#include "q5/graphics/CieColor.h"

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

}  // namespace q5
