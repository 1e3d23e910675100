/*
 * A page element shows one page of a work file on a layout. It finds its source through the owning
 * set by file id and binds to that file's page. It keeps the page's placement count and preview
 * locks in step with whether it lies on a layout and how often it locked the preview, and
 * DetachPage undoes exactly what Bind did. Geometry is a position, a transform combined with the
 * page's own, and a crop in source units. The element writes and reads its keyword record, places
 * the page into sheet output with screen replacements, and caches a preview for the requested
 * size.
 */
#include "tessel/model/PageElement.h"

#include <algorithm>
#include <cmath>

#include "pdfio/Error.h"
#include "pdfio/Stack.h"
#include "tessel/model/DrawingContext.h"
#include "tessel/model/FrameDrawing.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/PageScreens.h"
#include "tessel/model/PathUtils.h"
#include "tessel/model/PlateColor.h"
#include "tessel/model/PlatesPreview.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/ScreenBuffer.h"
#include "tessel/model/SheetPageWriter.h"
#include "tessel/model/UniqueIds.h"
#include "tessel/model/ViewMapper.h"
#include "tessel/model/WorkFile.h"
#include "tessel/model/WorkFileMessage.h"

namespace tessel {
namespace {

// All-zero stands for "not set": such a trim or crop box means the whole page, and an unset crop
// writes no CROP line.
bool AllZero(const DRect& r) { return r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0; }

std::string Indent(int indent) { return std::string(static_cast<std::size_t>(std::clamp(indent, 0, 99)), ' '); }

// The document's position of the file with that id, or -1.
long DocumentIndexOf(const CPageLayoutSet* set, std::uint32_t id) {
  // Records name the file by its position in the set's list rather than by its id, so this linear
  // search maps the id to that position.
  if (!set) return -1;
  const auto& files = set->WorkFiles();
  for (std::size_t i = 0; i < files.size(); ++i)
    if (files[i]->id == id) return static_cast<long>(i);
  return -1;
}

}  // namespace

// ---- Construction ----

CPageElement::CPageElement(CPageLayoutSet* owner, std::uint32_t fileId, int page, int elementId,
                           const PageElementValues& values)
    : CLayoutElement(owner, elementId), workFileId(fileId), pageIndex(page) {
  // The page is bound before Initialise, which takes the source size from the bound page;
  // CommitTransform also needs the page to be bound.
  scalable = croppable = hasSizeType = inLayoutColors = 1;
  AttachSource();
  Initialise(values);
}

void CPageElement::Initialise(const PageElementValues& values) {
  // When unbound, the source size keeps what it held, and CommitTransform below leaves the
  // effective transform unchanged.
  if (workPage_) {
    sourceWidth_ = workPage_->width;
    sourceHeight_ = workPage_->height;
  }
  x_ = values.x;
  y_ = values.y;
  transform_ = values.transform;
  transparent = values.transparent;
  sizeType_ = values.sizeType;
  sizeCorrection_ = values.sizeCorrection;
  group = values.group;
  locked = values.locked;
  cropRect_ = values.crop;
  CommitTransform();
  UpdateBoxes();
}

CPageElement::CPageElement(Placed, CPageLayoutSet* owner, std::uint32_t fileId, int page, int elementId, double x,
                           double y, double width, double height, double cropLeft, double cropBottom, int orientation)
    : CLayoutElement(owner, elementId), workFileId(fileId), pageIndex(page) {
  scalable = croppable = hasSizeType = inLayoutColors = 1;
  AttachSource();
  if (workPage_) {
    sourceWidth_ = workPage_->width;
    sourceHeight_ = workPage_->height;
  }
  // The crop arrives measured from the page's lower-left corner and becomes a top-down rectangle
  // clamped to the page.
  const double W = sourceWidth_, H = sourceHeight_;
  const double left = cropLeft, top = H - cropBottom - height, right = cropLeft + width, bottom = H - cropBottom;
  // dl, dr, dt and db are how far the crop overhangs each page side. Example: W 210, H 297,
  // cropLeft -5, cropBottom 0, width 220 and height 297 give left -5 and right 215, so dl = dr = 5
  // and the crop is {0, 0, 210, 297}; at orientation 0 the element moves 5 to the right.
  const double dl = left < 0 ? -left : 0, dr = right > W ? right - W : 0;
  const double dt = top < 0 ? -top : 0, db = bottom > H ? bottom - H : 0;
  cropRect_ = {left + dl, top + dt, right - dr, bottom - db};
  // Normalises any orientation into 0..3, so -1 becomes 3.
  const int o = ((orientation % 4) + 4) % 4;
  // The strips cut off leave the box on the side where they lie after the turn.
  switch (o) {
    case 0: x_ = x + dl, y_ = y + dt; break;
    case 1: x_ = x + db, y_ = y + dl; break;
    case 2: x_ = x + dr, y_ = y + db; break;
    default: x_ = x + dt, y_ = y + dr; break;
  }
  transform_.Set(o, 0, 0, 1.0, 1.0, 0);
  sizeType_ = kSizeOwnCrop;
  locked = 1;
  CommitTransform();
  UpdateBoxes();
}

// Besides the base, copies only the file id, page index, bare flag and crop. It does not bind, so
// the copy shows no page until AttachSource runs.
CPageElement::CPageElement(const CPageElement& other)
    : CLayoutElement(other),
      workFileId(other.workFileId),
      pageIndex(other.pageIndex),
      bare(other.bare),
      cropRect_(other.cropRect_) {}

CPageElement::~CPageElement() = default;

PageElementValues CPageElement::Values() const {
  // The snapshot that Clone passes on: geometry and flags, without the element id or the binding.
  return {x_, y_, transform_, transparent, sizeType_, sizeCorrection_, group, locked, cropRect_};
}

ElementRef CPageElement::Clone(int newId) const {
  // Going through the main constructor makes the clone bind to the file anew under its new id.
  return ElementRef(new CPageElement(owner_, workFileId, pageIndex, newId, Values()));
}

// ---- Source ----

int CPageElement::Bind(const DocWorkFileRef& file) {
  // AttachSource calls DetachPage before this, so the old page's placement and locks are already
  // released before workPage_ is replaced.
  docFile_ = file;
  workPage_ = nullptr;
  // A page index outside the file leaves the element unbound, and Bind then returns 0.
  if (file && pageIndex >= 0 && static_cast<std::size_t>(pageIndex) < file->PageCount())
    workPage_ = file->Page(static_cast<std::size_t>(pageIndex));
  // An element that lies on a layout while it is bound again counts there.
  if (workPage_ && layout_) workPage_->AddPlacement();
  // Locks taken while unbound or on the previous page are applied to the new page.
  ApplyPreviewLocks(true);
  return workPage_ ? 1 : 0;
}

void CPageElement::ApplyPreviewLocks(bool lock) {
  if (!workPage_ || !workPage_->workPage) return;
  CWorkPagePreviewList& previews = workPage_->workPage->previews;
  // Repeats the lock or unlock previewLocks_ times, so the page's count holds exactly this
  // element's share.
  for (int i = 0; i < previewLocks_; ++i) lock ? previews.Lock() : previews.Unlock();
}

void CPageElement::DetachPage() {
  if (workPage_ && layout_) workPage_->RemovePlacement();
  // Unlocking comes before workPage_ is cleared because ApplyPreviewLocks needs the page.
  // previewLocks_ itself is kept for the next Bind.
  ApplyPreviewLocks(false);
  workPage_ = nullptr;
  // The cached preview belongs to the page let go of.
  cachedPreview_ = nullptr;
  // Sizes of -1 never match a request, so the next GetPreview renders again.
  cachedPreviewWidth_ = cachedPreviewHeight_ = -1;
}

int CPageElement::AttachSource() {
  DetachPage();
  // Without an owner the element binds to nothing and returns 0.
  return Bind(owner_ ? owner_->FindDocWorkFile(workFileId) : DocWorkFileRef());
}

void CPageElement::DetachSource() {
  DetachPage();
  docFile_.reset();
}

void CPageElement::LockPreview() {
  // The lock is counted even while unbound, so a later Bind can apply it.
  ++previewLocks_;
  if (workPage_ && workPage_->workPage) workPage_->workPage->previews.Lock();
}

void CPageElement::UnlockPreview() {
  if (previewLocks_ == 0) return;  // an unlock without its lock changes nothing
  --previewLocks_;
  if (workPage_ && workPage_->workPage) workPage_->workPage->previews.Unlock();
}

void CPageElement::OnAddedToLayout(CPageLayout* layout) {
  CLayoutElement::OnAddedToLayout(layout);
  // Together with Bind and DetachPage, this keeps one placement for each element that is both
  // bound and on a layout.
  if (workPage_) workPage_->AddPlacement();
}

void CPageElement::OnRemovedFromLayout() {
  CLayoutElement::OnRemovedFromLayout();
  if (workPage_) workPage_->RemovePlacement();
}

// ---- Pages and colours ----

CWorkPage* CPageElement::GetShownPage(bool ownPage) const {
  CWorkPage* own = workPage_ ? workPage_->workPage.get() : nullptr;
  // Returns the element's own page when asked for it or when no plate is chosen. Otherwise it
  // returns the page that prints on plateName, or null when the page has nothing there.
  if (!own || ownPage || plateName.empty()) return own;
  if (own->isSeparationPage) {
    if (own->plates.empty()) return own;
    const CWorkFile* file = own->file;
    if (!file) return nullptr;
    const std::vector<std::string>* aliases = owner_ ? &owner_->aliases : nullptr;
    // A plate matches by the name it prints under after the set's aliases, compared
    // case-insensitively; plate indices outside the file are skipped.
    for (int index : own->plates) {
      if (index < 0 || static_cast<std::size_t>(index) >= file->workPages.size()) continue;
      CWorkPage* plate = file->workPages[static_cast<std::size_t>(index)].get();
      if (plate && plate->plate && EqualNamesNoCase(plate->plate->GetAliasedName(aliases), plateName)) return plate;
    }
    return nullptr;
  }
  // A page that is not separated shows only on the black plate. For example, plateName "Cyan"
  // gives null, which makes IsUnavailable return 1.
  return EqualNamesNoCase(plateName, "black") ? own : nullptr;
}

int CPageElement::IsUnavailable() const { return GetShownPage(false) ? 0 : 1; }

int CPageElement::IsSeparated() const {
  const CWorkPage* own = GetShownPage(true);
  return own && own->isSeparationPage ? 1 : 0;
}

int CPageElement::IsComposite() const {
  const CWorkPage* own = GetShownPage(true);
  // Composite means neither a separation page nor itself one plate of a separation page.
  return own && !own->isSeparationPage && !own->plate ? 1 : 0;
}

int CPageElement::GetPlateColors(CPlateColor& out, bool useAliases, bool ignorePlateName) const {
  const CWorkPage* own = GetShownPage(true);
  if (!own) return 0;
  // Aliases apply only when the caller asks for them and the element has an owner.
  own->GetPlateColor(out, useAliases && owner_ ? &owner_->aliases : nullptr);
  if (plateName.empty() || ignorePlateName) return 1;
  return out.SelectPlate(plateName);
}

std::string CPageElement::GetSourceName(int mode) const {
  std::string name;
  const CWorkPage* own = GetShownPage(true);
  const std::string path = docFile_ && docFile_->workFile ? docFile_->workFile->path : std::string();
  // Mode 0 starts from the full path and mode 1 from SplitPath's name part. Any other mode starts
  // from nothing, so the result then begins with a space.
  if (mode == 0) name = path;
  if (mode == 1) name = SplitPath(path, kPathName);
  if (!own) return name;
  // The page's number as its label on the layout shows it (the index would
  // name page 4 "3", and each plate of one page another number).
  name += " " + std::to_string(own->pageNumber);
  if (own->plate) name += " " + own->plate->name;
  return name;
}

// ---- Geometry ----

void CPageElement::CommitTransform() {
  if (!workPage_) return;
  const CPlacementTransform* pageTransform = workPage_->GetTransform(false);
  // An unbound element returns early and keeps its last effective transform.
  effectiveTransform_ = pageTransform ? transform_.Combine(*pageTransform) : transform_;
}

void CPageElement::GetSourceBox(int type, DRect& out) const {
  if (!workPage_) return;
  const DRect whole{0, 0, workPage_->width, workPage_->height};
  // Types -1 and 0 give the whole page, 1 and 2 the page's bounding and logical boxes, 3 the trim
  // box and 4 the element's crop; 3 and 4 fall back to the whole page when unset. Other types, and
  // an unbound element, leave out untouched.
  switch (type) {
    case -1:
    case 0: out = whole; break;
    case 1: out = workPage_->boundingBox; break;
    case 2: out = workPage_->logicalBox; break;
    case 3: out = AllZero(workPage_->trimBox) ? whole : workPage_->trimBox; break;
    case 4: out = AllZero(cropRect_) ? whole : cropRect_; break;
    default: break;
  }
}

void CPageElement::SetCrop(const DRect& r) {
  // Takes a rectangle on the layout within the element's page box and stores it as a crop in
  // source units. To do so it works out which page side each layout edge lies on after the turn
  // and the mirrors.
  DRect P = DRect::Empty();
  GetBox(kPageBox, P);
  const int o = transform_.orientation & 3;
  const int h = (4 - o) % 4;
  const bool odd = o % 2 != 0;
  const int mx = odd ? transform_.yMirror : transform_.xMirror;
  const int my = odd ? transform_.xMirror : transform_.yMirror;
  // h undoes the turn, a mirror on an axis moves that side by half a turn, and odd turns swap
  // which mirror belongs to which axis. Example: orientation 0 without mirrors gives cx = cy = 0,
  // so P {10, 20, 220, 317} and r {15, 30, 100, 130} give left 5, top 10, right 90 and bottom 110.
  const int cx = mx ? (h + 2) % 4 : h, cy = my ? (h + 2) % 4 : h;
  double left = 0, top = 0;
  switch (cx) {
    case 0: left = r.x0 - P.x0; break;
    case 1: top = r.x0 - P.x0; break;
    case 2: left = P.x1 - r.x1; break;
    default: top = P.x1 - r.x1; break;
  }
  switch (cy) {
    case 0: top = r.y0 - P.y0; break;
    case 1: left = P.y1 - r.y1; break;
    case 2: top = P.y1 - r.y1; break;
    default: left = r.y0 - P.y0; break;
  }
  x_ = r.x0;
  y_ = r.y0;
  // On an odd turn the layout's width runs along the page's height, so the two extents swap.
  const double right = left + (odd ? r.y1 - r.y0 : r.x1 - r.x0);
  const double bottom = top + (odd ? r.x1 - r.x0 : r.y1 - r.y0);
  sizeType_ = kSizeOwnCrop;
  // Dividing by the scales turns layout millimetres back into source units.
  cropRect_ = {left / transform_.xScale, top / transform_.yScale, right / transform_.xScale,
               bottom / transform_.yScale};
  UpdateBoxes();
}

void CPageElement::RestoreCrop(const DRect& cropRect, int sizeType, double x, double y) {
  // Restores crop, size type and position together, then recomputes the boxes from them.
  cropRect_ = cropRect;
  sizeType_ = sizeType;
  x_ = x;
  y_ = y;
  UpdateBoxes();
}

// ---- Records ----

void CPageElement::WriteProperties(std::string& out, const std::string& ind) const {
  // POS is always written. Each other line is written only when its value differs from what the
  // reader starts from, and the record always ends with EndElement.
  KeywordLine().Text(ind).Text("  POS ").Length(x_).Text(" ").Length(y_).WriteTo(out);
  if (sizeType_ != 0 || sizeCorrection_ != 0)
    KeywordLine().Text(ind).Text("  SIZE ").Int(sizeType_).Text(" ").Length(sizeCorrection_).WriteTo(out);
  if (!transform_.IsIdentity()) KeywordLine().Text(ind).Text("  TR ").Text(transform_.Format()).WriteTo(out);
  if (transparent) KeywordLine().Text(ind).Text("  TRANSP").WriteTo(out);
  if (group != 0) KeywordLine().Text(ind).Text("  GRP ").Int(group).WriteTo(out);
  if (locked) KeywordLine().Text(ind).Text("  LOCKED").WriteTo(out);
  if (!AllZero(cropRect_)) {
    KeywordLine line;
    line.Text(ind).Text("  CROP");
    for (double v : {cropRect_.x0, cropRect_.y0, cropRect_.x1, cropRect_.y1}) line.Text(" ").Length(v);
    line.WriteTo(out);
  }
  KeywordLine().Text(ind).Text("EndElement").WriteTo(out);
}

void CPageElement::Write(std::string& out, int indent) const {
  const long index = DocumentIndexOf(owner_, workFileId);
  // An element whose file is not in the set writes nothing at all.
  if (index < 0) return;
  const std::string ind = Indent(indent);
  KeywordLine().Text(ind).Text("BeginElement PAGE ").Int(index).Text(" ").Int(pageIndex).WriteTo(out);
  WriteProperties(out, ind);
}

void CPageElement::ReadProperties(CKeywordReader& reader, PageElementValues& v) {
  for (;;) {
    const std::string word = reader.ReadKeyword();
    if (EqualNamesNoCase(word, "EndElement")) return;
    if (EqualNamesNoCase(word, "POS")) {
      v.x = reader.ReadLength();
      v.y = reader.ReadLength();
    } else if (EqualNamesNoCase(word, "SIZE")) {
      v.sizeType = reader.ReadInt();
      v.sizeCorrection = reader.ReadLength();
      // Only the size types a page knows; anything else is damage.
      if (v.sizeType < kSizeWholeNoCorrection || v.sizeType > kSizeOwnCrop) reader.Fail();
    } else if (EqualNamesNoCase(word, "TR")) {
      if (!v.transform.Read(reader)) reader.Fail();
    } else if (EqualNamesNoCase(word, "TRANSP")) {
      v.transparent = 1;
    } else if (EqualNamesNoCase(word, "GRP")) {
      v.group = reader.ReadInt();
    } else if (EqualNamesNoCase(word, "LOCKED")) {
      v.locked = 1;
    } else if (EqualNamesNoCase(word, "CROP")) {
      v.crop.x0 = reader.ReadLength();
      v.crop.y0 = reader.ReadLength();
      v.crop.x1 = reader.ReadLength();
      v.crop.y1 = reader.ReadLength();
    } else {
      reader.Fail();
    }
    // This check runs after every keyword, so a NaN or infinite value in any length fails the
    // record.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.sizeCorrection) ||
        !std::isfinite(v.crop.x0) || !std::isfinite(v.crop.y0) || !std::isfinite(v.crop.x1) ||
        !std::isfinite(v.crop.y1))
      reader.Fail();
  }
}

ElementRef CPageElement::Read(CPageLayoutSet* owner, CKeywordReader& reader) {
  const int fileIndex = reader.ReadInt();
  const int page = reader.ReadInt();
  if (!owner) reader.Fail();
  // The owner turns the stored file index and page back into a placed work file, using the reader
  // for its checks.
  const DocWorkFileRef& file = owner->PlacedWorkFile(reader, fileIndex, page);
  PageElementValues values;
  ReadProperties(reader, values);
  // The element gets a fresh id from NextUniqueId, not one taken from the record.
  return ElementRef(new CPageElement(owner, file->id, page, static_cast<int>(NextUniqueId()), values));
}

// ---- Sheet output ----

void CPageElement::WritePdf(CSheetPageWriter& writer) const {
  CWorkPage* p = GetShownPage(false);
  if (!p || !p->file || !p->file->Document()) return;
  // A page not marked as separated, including a plate page chosen by plateName, is placed
  // directly; a separated page is placed plate by plate below.
  if (!p->isSeparationPage) {
    WritePlacedPage(writer, p, transparent != 0);
    return;
  }
  // A printed page of a separated file shown whole (no plate chosen), as a
  // colour preview: each plate (drawn in black, as the job separated it)
  // in its own ink, under the name it prints as, overprinting the plates
  // before it; only the first may knock out what lies below.
  const std::vector<std::string>* aliases = owner_ ? &owner_->aliases : nullptr;
  bool first = true;
  for (int n : p->plates) {
    if (n < 0 || static_cast<std::size_t>(n) >= p->file->workPages.size()) continue;
    CWorkPage* plate = p->file->workPages[static_cast<std::size_t>(n)].get();
    const std::string ink = plate->plate ? plate->plate->GetAliasedName(aliases) : std::string();
    // Later plates are always placed transparent so that they overprint the first. A plate page
    // without a plate record passes an empty ink, and PlaceWorkPage then sets no ink.
    WritePlacedPage(writer, plate, first ? transparent != 0 : true, ink);
    first = false;
  }
}

void CPageElement::WritePlacedPage(CSheetPageWriter& writer, CWorkPage* p, bool transparentPage,
                                   const std::string& ink) const {
  // Records the PDFIO stack depth before placing. On an error the stack is popped back to that
  // depth and the error is rethrown as DamagedPageError with the file and the 1-based page number.
  const int depth = PDFIO::StackCount();
  try {
    PlaceWorkPage(writer, p, transparentPage, ink);
  } catch (PDFIO_ERROR_CODE code) {
    PDFIO::PopTo(depth);
    throw DamagedPageError(p->file->path, p->index + 1, code);
  }
}

void CPageElement::PlaceWorkPage(CSheetPageWriter& writer, CWorkPage* p, bool transparentPage,
                                 const std::string& ink) const {
  const CPlacementTransform& t = effectiveTransform_;
  CPagePlacement placement;
  placement.matrix = PDFIO::Matrix(p->pageOffset[0], p->pageOffset[1], p->pageOffset[2], p->pageOffset[3],
                                   p->pageOffset[4], p->pageOffset[5]);
  placement.xMirror = t.xMirror != 0;
  placement.yMirror = t.yMirror != 0;
  placement.invert = t.invert != 0;
  placement.transparent = transparentPage;
  // Each quarter turn of the element is -90 degrees for the writer.
  placement.rotation = -90 * t.orientation;
  placement.xScale = t.xScale;
  placement.yScale = t.yScale;
  if (!ink.empty()) {
    placement.inkName = ink;
    placement.inkCmyk = writer.PlateInk(ink);
  }

  PDFIO::Object page;
  p->file->Document()->GetPage(page, p->index);

  const double k = kPointsPerMillimetre, H = sourceHeight_;
  const DRect& s = sourceBox_;
  // The source box, in millimetres with y downward, becomes a clip in points with y upward.
  // Example: H 297 and box {0, 0, 210, 297} give about {0, 0, 595.28, 841.89}.
  const double clip[4] = {s.x0 * k, (H - s.y1) * k, s.x1 * k, (H - s.y0) * k};

  // The blocks are freed however the output ends.
  ScreenBlockList screens(CollectPageScreens(page));
  const ScreenList* list = nullptr;
  // Screen mode 1 uses the set's global screens; otherwise the file's own screens are used when
  // there is a file.
  if (owner_ && owner_->GetScreenMode() == 1)
    list = &owner_->GlobalScreens();
  else if (docFile_)
    list = &docFile_->screens;
  if (list) {
    const std::string plate = p->plate ? p->plate->name : std::string();
    for (CScreenBlock* block = screens.get(); block; block = block->next) {
      for (CScreenEntry& entry : block->entries) {
        CScreen key;
        // A plate page matches screens by its plate name, and a composite page by each entry's own
        // colorant.
        key.Set(p->plate ? std::string_view(plate) : std::string_view(entry.colorant), entry.frequency, entry.angle);
        for (const CScreen& screen : *list) {
          // The first matching screen with a replacement frequency wins, and the other screens are
          // not consulted.
          if (screen.Compare(key) != 0 || screen.replacementFrequency == 0) continue;
          entry.frequency = screen.replacementFrequency;
          entry.angle = screen.replacementAngle;
          break;
        }
      }
    }
    // A listed screen with frequency 0 and a replacement adds a Round-spot block ahead of the
    // page's own blocks. On a plate page only a screen named like the plate counts, and only the
    // first such screen is used.
    for (const CScreen& screen : *list) {
      if (screen.frequency != 0 || screen.replacementFrequency == 0) continue;
      if (p->plate && !EqualNamesNoCase(screen.name, plate)) continue;
      CScreenBlock* block = NewScreenBlock(1);
      block->entries[0].frequency = screen.replacementFrequency;
      block->entries[0].angle = screen.replacementAngle;
      block->entries[0].spotFunction = "Round";
      // The new block takes over the chain released from screens, and screens then owns the whole
      // chain again.
      block->next = screens.release();
      screens.reset(block);
      break;
    }
  }
  const double x = placedBox_.x0 * k;
  // The sheet's y runs upward, so the placed box's lower edge gives the distance from the bottom
  // of the page.
  const double y = writer.PageHeight() - placedBox_.y1 * k;
  writer.PlacePage(page, placement, x, y, clip, screens.get());
}

// ---- Drawing ----

PreviewPixels CPageElement::GetPreview(int w, int h) {
  CWorkPage* shown = GetShownPage(false);
  if (!shown) return {};
  // The cache is reused only for the same requested size and the same shown page.
  if (w != cachedPreviewWidth_ || h != cachedPreviewHeight_ || !cachedPreview_ || cachedPreview_->page != shown) {
    cachedPreviewWidth_ = w;
    cachedPreviewHeight_ = h;
    // The request is what gets cached; on an odd orientation code the page is asked for the
    // swapped size.
    if (effectiveTransform_.GetOrientationCode() & 1) std::swap(w, h);
    cachedPreview_ = shown->GetPreview(w, h);
  }
  if (!cachedPreview_) return {};
  // A printed page shown by its plates: each in the ink its plate prints as here.
  const std::uint8_t* pixels =
      cachedPreview_->composite
          ? cachedPreview_->GetComposite(PlateInkNames(*shown, owner_ ? &owner_->aliases : nullptr))
          : cachedPreview_->GetPixels();
  // The result is empty when there are no pixels or either dimension is not positive.
  if (!pixels || cachedPreview_->width <= 0 || cachedPreview_->height <= 0) return {};
  return {pixels, cachedPreview_->width, cachedPreview_->height, cachedPreview_->rowBytes,
          cachedPreview_->components == 3};
}

}  // namespace tessel
