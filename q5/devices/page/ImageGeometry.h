// The sample geometry the document writers share for images: the visible
// window of an image in samples, the stretch that keeps a very thin image
// visible and the hair of growth that closes gaps between abutting images.
#pragma once

#include "q5/core/language/BBox.h"
#include "q5/core/language/Matrix.h"
#include "q5/core/vm/Obj.h"

namespace q5 {

// The inverse of m; undefinedresult when m is singular.
MATRIX image_inverse(const MATRIX& m);

// A vector (no translation) through m.
POINT image_delta(const MATRIX& m, double x, double y);

// The box around the four corners of (x0, y0, x1, y1) under m.
BBOX image_mapped_box(const MATRIX& m, double x0, double y0, double x1, double y1);

// m (device to image) for the image reduced to its first sample, stretched
// over the whole image's area.
MATRIX image_one_sample(const MATRIX& m, int width, int height);

// Stretches one direction of N (image to device: a, b its column, e, f its
// translation) about a fixed image line when the page covers less than 0.9
// of a sample that way (lo, hi: the page's extent in samples), so that an
// image magnified beyond the page still covers it with moderate numbers.
void image_stretch_thin(double lo, double hi, double& a, double& b, double& e, double& f);

// q (points to image) for an image grown by u <= 0.01 samples each way,
// centred, so that abutting images leave no hairline gap; `columns` and
// `rows` are the written image's size.
MATRIX image_fix1pix(const MATRIX& q, double columns, double rows);

// Whether an image data source is a filter of that name ("DCTDecode").
bool image_source_is_filter(const OBJ& source, const char* name);

}  // namespace q5
