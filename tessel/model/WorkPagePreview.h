// The previews of a work page: small raster images that the converter
// stores for every page (the /Preview array of its information dictionary,
// full size first). Each is described when first needed, its pixels decoded
// only when a view draws it and freed again when no element shows the page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessel {

class CWorkPage;

// A preview's pixels as a drawing takes them (GetPixels).
struct PreviewPixels {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int rowBytes = 0;
  bool rgb = false;  // 3 components, else gray
};

class CWorkPagePreview {
public:
  // Sizes a file may ask for; larger ones are not previews, and the bytes
  // are computed and checked before anything is allocated.
  static constexpr int kMaxDimension = 32768;
  static constexpr std::int64_t kMaxBytes = std::int64_t(1) << 28;

  // Describes element `index` of the page's /Preview array: its size and
  // components (3 for /DeviceRGB, 1 for /DeviceGray, 8 bits each). Any other
  // colour space or depth, a size out of bounds or a read error gives a
  // 0 x 0 preview with 1 component, which draws nothing.
  void Load(CWorkPage* page, int index);

  // Rows of width pixels, top row first, RGB or grey bytes, not padded.
  // Decodes on first use; null when the preview is empty or its stream
  // cannot be decoded (the next call tries again). A stream shorter than
  // the image leaves the rest of the rows zero. A composite preview is
  // composed in the plates' own names' inks.
  const std::uint8_t* GetPixels();
  // A composite preview's pixels with its plates printing as `inkNames`
  // (PlateInkNames; empty: a plate's own colours), composed again when
  // the names differ from the last ones. Null when no plate has pixels.
  const std::uint8_t* GetComposite(const std::vector<std::string>& inkNames);
  void FreePixels();
  bool HasPixels() const { return !pixels.empty(); }

  CWorkPage* page = nullptr;
  int index = 0;
  std::vector<std::uint8_t> pixels;
  int row = 0;                            // the row a reader of the pixels reached
  const std::uint8_t* current = nullptr;  // the start of the pixels after decoding
  int width = 0;
  int height = 0;
  int components = 1;
  int rowBytes = 0;
  // A printed page shown by its plates (ShowsPlatePreviews): RGB pixels
  // composed from preview `index` of each plate, in the inks of `inkNames`.
  bool composite = false;
  std::vector<std::string> inkNames;
};

// A page's previews in /Preview order, with a lock count: while any element
// on a view holds a lock, decoded pixels are kept.
class CWorkPagePreviewList {
public:
  // Appends one described preview per element of the page's /Preview;
  // for a printed page shown by its plates, one composite preview per
  // preview of its first plate, of that preview's size.
  void LoadAll(CWorkPage* page);
  void Lock() { ++locks_; }
  // The last unlock frees the pixels of every preview.
  void Unlock();
  int LockCount() const { return locks_; }

  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  CWorkPagePreview& operator[](std::size_t i) { return *items_[i]; }

private:
  std::vector<std::unique_ptr<CWorkPagePreview>> items_;
  int locks_ = 0;
};

}  // namespace tessel
