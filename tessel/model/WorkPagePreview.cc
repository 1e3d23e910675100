#include "tessel/model/WorkPagePreview.h"

#include <algorithm>

#include "pdfio/Error.h"
#include "pdfio/Stream.h"
#include "tessel/model/PdfValues.h"
#include "tessel/model/PlatesPreview.h"
#include "tessel/model/WorkFile.h"

namespace tessel {
namespace {

using PDFIO::Atom;
using PDFIO::Object;
namespace NameId = PDFIO::NameId;

// The image stream of element `index` of the page's /Preview (null when
// there is none).
Object PreviewImage(const CWorkPage* page, int index) {
  const Object previews = page->GetPreviewArray();
  return previews.Type() == PDFOBJ_ARRAY ? pdf::At(previews, index) : Object();
}

using pdf::Resolved;

// Decoded data is read in pieces, so that what is allocated follows what
// the stream really holds, not only what its dictionary claims.
constexpr std::int64_t kReadPiece = 1 << 16;

}  // namespace

void CWorkPagePreview::Load(CWorkPage* owner, int position) {
  FreePixels();
  page = owner;
  index = position;
  width = height = rowBytes = 0;
  components = 1;
  try {
    const Object image = PreviewImage(owner, position);
    if (image.Type() != PDFOBJ_DICT) return;
    const Object w = Resolved(image, NameId::kWidth), h = Resolved(image, NameId::kHeight);
    if (w.Type() != PDFOBJ_INT || h.Type() != PDFOBJ_INT) return;
    const Object space = Resolved(image, NameId::kColorSpace);
    int n = 0;
    if (space.Type() == PDFOBJ_NAME && space.AtomValue() == Atom(NameId::kDeviceRGB)) n = 3;
    if (space.Type() == PDFOBJ_NAME && space.AtomValue() == Atom(NameId::kDeviceGray)) n = 1;
    if (n == 0) return;
    // The rows are read as bytes: another depth would be drawn as noise.
    const Object bits = Resolved(image, NameId::kBitsPerComponent);
    if (!bits.IsNull() && (bits.Type() != PDFOBJ_INT || bits.IntValue() != 8)) return;
    const std::int64_t iw = w.IntValue(), ih = h.IntValue();
    if (iw <= 0 || ih <= 0 || iw > kMaxDimension || ih > kMaxDimension || iw * ih * n > kMaxBytes) return;
    width = static_cast<int>(iw);
    height = static_cast<int>(ih);
    components = n;
    rowBytes = n * width;
  } catch (PDFIO_ERROR_CODE) {
    width = height = rowBytes = 0;
    components = 1;
  }
}

const std::uint8_t* CWorkPagePreview::GetPixels() {
  if (composite) return page ? GetComposite(PlateInkNames(*page, nullptr)) : nullptr;
  if (HasPixels()) return pixels.data();
  const std::int64_t size = std::int64_t(rowBytes) * height;
  if (size <= 0 || !page) return nullptr;
  std::vector<std::uint8_t> data;
  try {
    Object image = PreviewImage(page, index);
    if (image.Type() != PDFOBJ_DICT) return nullptr;
    std::unique_ptr<PDFIO::Stream> stream(Object::OpenStream(image, 1));
    while (static_cast<std::int64_t>(data.size()) < size) {
      const std::int64_t want = std::min(kReadPiece, size - static_cast<std::int64_t>(data.size()));
      const std::size_t at = data.size();
      data.resize(at + want);
      const std::int64_t got = stream->Read(data.data() + at, want);
      data.resize(at + std::max<std::int64_t>(got, 0));
      if (got < want) break;
    }
  } catch (PDFIO_ERROR_CODE) {
    return nullptr;
  }
  // A short stream leaves the rest of the image blank, never stale memory.
  data.resize(size, 0);
  pixels = std::move(data);
  row = 0;
  current = pixels.data();
  return current;
}

const std::uint8_t* CWorkPagePreview::GetComposite(const std::vector<std::string>& names) {
  if (!composite || !page || !page->file) return nullptr;
  if (HasPixels() && names == inkNames) return pixels.data();
  CWorkFile& file = *page->file;
  std::vector<std::array<double, 4>> inks(page->plates.size());
  std::vector<PlateLayer> layers;
  // Plate pixels decoded only for this are let go again: the plates'
  // previews are kept only while something shows a plate itself.
  std::vector<CWorkPagePreview*> decoded;
  for (std::size_t k = 0; k < page->plates.size(); ++k) {
    const int n = page->plates[k];
    if (n < 0 || static_cast<std::size_t>(n) >= file.workPages.size()) continue;
    CWorkPage& plate = *file.workPages[static_cast<std::size_t>(n)];
    if (plate.previews.empty()) plate.previews.LoadAll(&plate);
    if (plate.previews.empty()) continue;
    CWorkPagePreview& source = plate.previews[std::min<std::size_t>(index, plate.previews.size() - 1)];
    const bool held = source.HasPixels();
    const std::uint8_t* data = source.GetPixels();
    if (!data) continue;
    if (!held && plate.previews.LockCount() == 0) decoded.push_back(&source);
    const std::string& name = k < names.size() ? names[k] : std::string();
    if (!name.empty()) {
      const auto given = file.plateAlternates.find(name);
      inks[k] = PlateInkCmyk(name, given == file.plateAlternates.end() ? nullptr : &given->second);
    }
    layers.push_back({{data, source.width, source.height, source.rowBytes, source.components == 3},
                      name.empty() ? nullptr : &inks[k]});
  }
  if (layers.empty()) {
    for (CWorkPagePreview* p : decoded) p->FreePixels();
    return nullptr;
  }
  ComposePlates(layers, width, height, pixels);
  for (CWorkPagePreview* p : decoded) p->FreePixels();
  inkNames = names;
  row = 0;
  current = pixels.data();
  return current;
}

void CWorkPagePreview::FreePixels() {
  pixels.clear();
  pixels.shrink_to_fit();
  current = nullptr;
  row = 0;
}

void CWorkPagePreviewList::LoadAll(CWorkPage* page) {
  if (ShowsPlatePreviews(*page)) {
    // Sized as the first plate's previews (the plates of a page share a size).
    const int n = page->plates.front();
    if (n < 0 || static_cast<std::size_t>(n) >= page->file->workPages.size()) return;
    CWorkPage& first = *page->file->workPages[static_cast<std::size_t>(n)];
    if (first.previews.empty()) first.previews.LoadAll(&first);
    for (std::size_t i = 0; i < first.previews.size(); ++i) {
      auto preview = std::make_unique<CWorkPagePreview>();
      preview->page = page;
      preview->index = static_cast<int>(i);
      preview->composite = true;
      preview->components = 3;
      // The same bound as a preview read from the file: a larger picture
      // is not made, it is drawn as a frame.
      const std::int64_t w = first.previews[i].width, h = first.previews[i].height;
      if (w * h * 3 <= CWorkPagePreview::kMaxBytes) {
        preview->width = static_cast<int>(w);
        preview->height = static_cast<int>(h);
        preview->rowBytes = 3 * preview->width;
      }
      items_.push_back(std::move(preview));
    }
    return;
  }
  int count = 0;
  try {
    const Object previews = page->GetPreviewArray();
    if (previews.Type() != PDFOBJ_ARRAY) return;  // absent, or not an array: no previews
    count = previews.GetCount();
  } catch (PDFIO_ERROR_CODE) {
    return;
  }
  for (int i = 0; i < count; ++i) {
    auto preview = std::make_unique<CWorkPagePreview>();
    preview->Load(page, i);
    items_.push_back(std::move(preview));
  }
}

void CWorkPagePreviewList::Unlock() {
  if (locks_ > 0 && --locks_ == 0)
    for (auto& preview : items_) preview->FreePixels();
}

}  // namespace tessel
