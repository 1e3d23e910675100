// The area a radial shading paints, as a clip, for the preview writer that
// paints radial shadings pixel by pixel and needs to know where to stop.
#pragma once

namespace q5 {

// coords = x0 y0 r0 x1 y1 r1 in the current user space (the shading's
// space); extend = the two Extend flags. Replaces the current path and
// intersects the clip (nonzero) with the union of the shading's circles, the
// extends included; leaves path and clip alone when the shading covers
// everything. A point or radius that does not fit device space is a
// PostScript error (undefinedresult or limitcheck), the clip kept.
void radial_shading_region(const double coords[6], const bool extend[2]);

}  // namespace q5
