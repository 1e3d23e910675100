// Drawing one plate of a separated job in its ink, as a colour preview
// shows a printed page. The job drew each plate in black and greys: the
// darker a paint, the more of the plate's ink. The plate's content is
// copied onto the sheet with every colour it sets turned into a tint of
// the ink's /Separation colour space (ContentTranslator), its grey images
// drawn in that space too, and overprint kept on, so that the plates of a
// page print over one another instead of knocking each other out.
//
// What stays in its own colours: patterns, indexed colour spaces, shadings,
// colour images and the content of form XObjects.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "pdfio/Document.h"
#include "pdfio/Object.h"

namespace tessel::output {

// How a colour space's colours become an amount of ink.
enum class InkModel : int {
  kOwn,    // not turned: the paint keeps its own colour
  kGray,   // 1 - grey
  kRgb,    // 1 - (0.3 r + 0.59 g + 0.11 b), the grey of the colour
  kCmyk,   // 0.3 c + 0.59 m + 0.11 y + k, at most 1
  kTints,  // Separation and DeviceN: the tints summed, at most 1
  kLab,    // 1 - L* / 100
};

struct InkSpace {
  InkModel model = InkModel::kGray;
  int components = 1;
  // The ink of the space's initial colour: 1 (black, or full tints), but 0
  // for a four-component ICC space, whose initial colour is 0 0 0 0.
  double initial = 1;
};

// The ink model of a colour space: a name (/DeviceGray, /Pattern, ...) or
// an array ([/ICCBased stream], [/Separation ...], ...). Anything it cannot
// read, damage included, is kOwn.
InkSpace InkSpaceOf(const PDFIO::Object& space);

// The ink (0..1) of a colour of `space`, given by its `space.components`
// values.
double InkAmount(const InkSpace& space, const double* values);

// What the content translator needs to draw a plate in its ink.
struct ContentInk {
  std::string space;      // the sheet's resource name of the ink's colour space
  std::string overprint;  // the sheet's graphics state that turns overprint on
  // The placed page's own named colour spaces (by their names on the page).
  std::map<std::string, InkSpace, std::less<>> pageSpaces;

  // The space a content's cs or CS names: a device family, or one of the
  // page's spaces; kOwn for anything else.
  InkSpace SpaceNamed(std::string_view name) const;
};

// Fills `ink.pageSpaces` from the page's /Resources.
void ReadPageInkSpaces(const PDFIO::Object& resources, ContentInk& ink);

// Ink copies of images already stored in the output document, by source
// object and ink space, so that a page placed many times on a sheet is
// written with one copy of each image.
using InkImageCopies = std::map<std::string, PDFIO::Object, std::less<>>;

// When `image` is an image XObject drawn in greys (or in one tint of a
// /Separation space), replaces it by a reference to a copy stored in `out`
// that draws in `inkSpace` (a reference to the ink's colour space), with
// its /Decode turned so that black is full ink. Anything else, image masks
// (drawn in the current colour, which is already the ink) included, stays.
void InkImage(PDFIO::Object* image, const PDFIO::Object& inkSpace, PDFIO::Document* out, InkImageCopies& copies);

}  // namespace tessel::output
