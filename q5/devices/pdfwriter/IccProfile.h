// A CIE-based space as an ICC profile, for the colours PDF's Lab, CalGray
// and CalRGB forms cannot carry as they stand. Converting such colours to
// Lab is right for one colour at a time, but a mesh shading's colours are
// interpolated by the reader, and interpolating Lab values is not
// interpolating the source's components. Under an ICCBased space the
// reader takes the source's own components and interpolates those, as the
// source space does.
//
// The profile is a version 2 input profile with a Lab connection space:
// its A2B0 table holds the L* a* b* (under the space's white point, so
// that the white maps to the connection space's white) of the space's
// components on a regular grid, between identity curves.
#pragma once

#include <string>

#include "q5/graphics/color/CieColor.h"

namespace q5 {

// Whether a profile can stand for the space: every component's range lies
// within 0 to 1, the inputs of a profile.
bool cie_icc_profile_fits(const CIESPACE& space);

// The profile's bytes. The space's procedures run for each grid point;
// their errors propagate.
std::string cie_icc_profile(const CIESPACE& space);

}  // namespace q5
