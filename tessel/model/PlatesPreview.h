// The preview of a printed page of a separated job, made from its plates'
// previews. A separated job's work file has a preview per plate, each
// drawn in black and greys; the printed page is shown as it prints: each
// plate tinted in its ink (the darker a pixel, the more ink) and the
// plates multiplied over one another, paper staying paper (254, the
// previews' blank that a transparent page lets through).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tessel/model/WorkPagePreview.h"

namespace tessel {

class CWorkPage;

// One plate's preview and what it prints in.
struct PlateLayer {
  PreviewPixels preview;
  // The ink (C, M, Y, K, 0..1), or null: the preview's own colours.
  const std::array<double, 4>* ink = nullptr;
};

// The paper of the previews.
inline constexpr std::uint8_t kPreviewPaper = 254;

// Composes `layers` into `rgb`: width x height pixels, 3 bytes each, rows
// top first. Each layer is stretched over the whole picture.
void ComposePlates(const std::vector<PlateLayer>& layers, int width, int height, std::vector<std::uint8_t>& rgb);

// Whether the separation page `page` is shown by its plates' previews: a
// printed page that the file gives no preview of its own (the plates of a
// pre-separated job, grouped).
bool ShowsPlatePreviews(const CWorkPage& page);

// The names the plates of `page` print as, in its plates' order, through
// the colour `aliases` (may be null); empty for a plate without a plate
// colour.
std::vector<std::string> PlateInkNames(const CWorkPage& page, const std::vector<std::string>* aliases);

}  // namespace tessel
