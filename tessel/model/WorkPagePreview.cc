#include "tessel/model/WorkPagePreview.h"

#include <algorithm>

#include "pdfio/Error.h"
#include "pdfio/Stream.h"
#include "tessel/model/PdfValues.h"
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

void CWorkPagePreview::FreePixels() {
  pixels.clear();
  pixels.shrink_to_fit();
  current = nullptr;
  row = 0;
}

void CWorkPagePreviewList::LoadAll(CWorkPage* page) {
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
