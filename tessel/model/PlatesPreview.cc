/*
 * Builds the composite preview of a separated page from its plates' preview pixels, and decides
 * when plate previews are shown. ComposePlates starts each output pixel at white and multiplies in
 * one factor per channel for each layer, then scales the product to kPreviewPaper. A layer with an
 * ink is tinted through a 256-entry table built once per layer. A layer without an ink darkens by
 * its own pixel values. ShowsPlatePreviews and PlateInkNames read the page's work file to find its
 * plates.
 */
#include "tessel/model/PlatesPreview.h"

#include <algorithm>
#include <cmath>

#include "hueset/Hueset.h"
#include "pdfio/Error.h"
#include "tessel/model/WorkFile.h"

namespace tessel {
namespace {

// What one plate's pixel value (grey, or the grey of an RGB pixel) leaves
// of each channel of white: 1 for paper, the ink's colour for black.
struct LayerFactors {
  // Indexed by the plate's pixel value, 0..255, and then by RGB channel.
  float channel[256][3];
};

void InkFactors(const std::array<double, 4>& ink, LayerFactors& f) {
  auto byte = [](double v) { return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  // One call converts two CMYK pixels: pixel 0 is bare paper and pixel 1 is the ink at full
  // strength.
  const unsigned char cmyk[8] = {0, 0, 0, 0, byte(ink[0]), byte(ink[1]), byte(ink[2]), byte(ink[3])};
  unsigned char rgb[6];
  COLOR_cmyk2rgb(cmyk, rgb, 2);
  // The table's white is not quite 255: the ink is taken relative to it.
  float full[3];
  // The max keeps the division safe when a converted paper channel is 0. The min caps the ratio at
  // 1, so an ink never brightens a channel. For example, paper 250 with ink 125 gives 0.5.
  for (int c = 0; c < 3; ++c) full[c] = std::min(1.0f, rgb[3 + c] / std::max(1.0f, float(rgb[c])));
  for (int v = 0; v < 256; ++v) {
    // A value of kPreviewPaper or above means no ink (factor 1), and 0 means full ink (factor
    // full[c]). Values in between blend linearly.
    const float amount = float(kPreviewPaper - std::min(v, int(kPreviewPaper))) / kPreviewPaper;
    for (int c = 0; c < 3; ++c) f.channel[v][c] = 1 - amount * (1 - full[c]);
  }
}

// Values at or above kPreviewPaper leave the channel unchanged, and 0 makes it black.
float OwnFactor(int v) { return float(std::min(v, int(kPreviewPaper))) / kPreviewPaper; }

}  // namespace

void ComposePlates(const std::vector<PlateLayer>& layers, int width, int height, std::vector<std::uint8_t>& rgb) {
  // Negative sizes are clamped before they are multiplied, so a zero or negative width or height
  // leaves an empty buffer.
  rgb.assign(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0) * 3, kPreviewPaper);
  if (width <= 0 || height <= 0) return;
  std::vector<LayerFactors> factors(layers.size());
  for (std::size_t k = 0; k < layers.size(); ++k)
    if (layers[k].ink) InkFactors(*layers[k].ink, factors[k]);
  std::vector<float> row(static_cast<std::size_t>(width) * 3);
  std::vector<int> columns(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 1.0f);
    for (std::size_t k = 0; k < layers.size(); ++k) {
      const PreviewPixels& layer = layers[k].preview;
      // A layer with no pixels or no size is skipped, and the other layers still show.
      if (!layer.pixels || layer.width <= 0 || layer.height <= 0) continue;
      const int n = layer.rgb ? 3 : 1;
      // Nearest-neighbour sampling: output row y reads source row y * layer.height / height,
      // computed in 64 bits so large sizes do not overflow. With height 100 and layer.height 50,
      // row 99 reads row 49.
      const std::uint8_t* line =
          layer.pixels + static_cast<std::size_t>(std::int64_t(y) * layer.height / height) * layer.rowBytes;
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = line + static_cast<std::size_t>(std::int64_t(x) * layer.width / width) * n;
        float* out = &row[static_cast<std::size_t>(x) * 3];
        if (!layers[k].ink) {
          for (int c = 0; c < 3; ++c) out[c] *= OwnFactor(p[layer.rgb ? c : 0]);
          continue;
        }
        // RGB becomes grey with weights 30/59/11 percent, rounded by +50. The largest result, (100
        // * 255 + 50) / 100, is 255, so it is always a valid table index.
        const int v = layer.rgb ? (30 * p[0] + 59 * p[1] + 11 * p[2] + 50) / 100 : p[0];
        for (int c = 0; c < 3; ++c) out[c] *= factors[k].channel[v][c];
      }
    }
    std::uint8_t* out = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    for (std::size_t i = 0; i < row.size(); ++i)
      out[i] = static_cast<std::uint8_t>(std::lround(std::clamp(row[i], 0.0f, 1.0f) * kPreviewPaper));
  }
}

bool ShowsPlatePreviews(const CWorkPage& page) {
  // Only separation pages that have plates and an open work file qualify.
  if (!page.isSeparationPage || page.plates.empty() || !page.file) return false;
  try {
    // A preview of its own lives in an information dictionary of its own
    // (an all-pages entry); the others stand for one of the plates.
    const PDFIO::Object info = page.GetInfoDict();
    if (info.Type() != PDFOBJ_DICT) return true;
    for (int n : page.plates) {
      const PDFIO::Object plate = page.file->GetPageInfo(n);
      // The page's dictionary is compared with each plate's by payload. If it is one of theirs,
      // the page has no preview of its own.
      if (plate.Type() == PDFOBJ_DICT && plate.DictValue() == info.DictValue()) return true;
    }
    // Plate previews are used when the page's own dictionary holds no preview array.
    return page.GetPreviewArray().Type() != PDFOBJ_ARRAY;
  } catch (PDFIO_ERROR_CODE) {
    // Any PDF error while reading falls back to showing the plate previews.
    return true;
  }
}

std::vector<std::string> PlateInkNames(const CWorkPage& page, const std::vector<std::string>* aliases) {
  std::vector<std::string> names;
  for (int n : page.plates) {
    // A plate number outside the file's pages, or a plate without a colour, gives an empty name.
    // This keeps the result aligned index by index with page.plates.
    const CWorkPage* plate = page.file && n >= 0 && static_cast<std::size_t>(n) < page.file->workPages.size()
                                 ? page.file->workPages[static_cast<std::size_t>(n)].get()
                                 : nullptr;
    names.push_back(plate && plate->plate ? plate->plate->GetAliasedName(aliases) : std::string());
  }
  return names;
}

}  // namespace tessel
