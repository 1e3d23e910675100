#include "tessel/model/PageLayout.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "tessel/model/DrawingContext.h"
#include "tessel/model/FrameDrawing.h"
#include "tessel/model/FreeAreaList.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/ScreenBuffer.h"
#include "tessel/model/SheetPageWriter.h"
#include "tessel/model/ViewMapper.h"
#include "tessel/model/WorkFile.h"

namespace tessel {
namespace {

// The dotted guides start this many pixels before the window's edge, so
// that their dots stay put on the document while it scrolls.
int DotPhase(int scroll) { return ((scroll % 8) + 8) % 8; }

// Where a dotted line that would start at `start` may begin instead to
// cover from `from` on with the same dots: whole periods of eight pixels
// on, as the scroll phase counts them.
int DotStart(int start, int from) { return from <= start ? start : start + (from - start) / 8 * 8; }

}  // namespace

CPageLayout::CPageLayout(CPageLayoutSet* set) : owner_(set) { UpdatePlateColors(); }

CPageLayout::CPageLayout(double width, double height, CPageLayout* sourceSheet, CPageLayoutSet* set)
    : width_(width), height_(height), sourceSheet_(sourceSheet), owner_(set) {
  UpdatePlateColors();
}

CPageLayout::~CPageLayout() = default;

int CPageLayout::SetSize(double width, double height) {
  // The pasteboard lies around the current layout only; anchoring it to
  // another one would nudge it for nothing.
  const bool current = owner_ && owner_->GetCurrentLayout() == this;
  if (current) owner_->BeginLayoutChange();
  width_ = width;
  height_ = height;
  if (current) owner_->EndLayoutChange();
  return 0;
}

void CPageLayout::GetElements(CElementRefList& list, int flags) const {
  list.RemoveAll();
  if (flags & kOwnElements)
    for (const ElementRef& e : elements_) list.Add(e.get());
  if ((flags & kPasteboardElements) && owner_)
    for (const ElementRef& e : owner_->Pasteboard()) list.Add(e.get());
  if ((flags & kSourceSheetElements) && sourceSheet_)
    for (const ElementRef& e : sourceSheet_->elements_) list.Add(e.get());
}

int CPageLayout::CountElements(int flags) const {
  std::size_t n = 0;
  if (flags & kOwnElements) n += elements_.GetCount();
  if ((flags & kPasteboardElements) && owner_) n += owner_->Pasteboard().GetCount();
  if ((flags & kSourceSheetElements) && sourceSheet_) n += sourceSheet_->elements_.GetCount();
  return static_cast<int>(n);
}

void CPageLayout::InsertElement(const ElementRef& element, bool toPasteboard, long position) {
  if (!element) return;
  if (toPasteboard) {
    if (owner_) owner_->InsertPasteboardElement(element, position);
    return;
  }
  const std::size_t count = elements_.GetCount();
  const bool append = position < 0 || static_cast<std::size_t>(position) >= count;
  elements_.Insert(append ? count : static_cast<std::size_t>(position), element.get());
  element->OnAddedToLayout(this);
  // Merging in list order is what a recomputation does, so an element put
  // on top only needs its own colours merged: building a layout of n
  // elements stays linear. Anywhere else the order of names may change.
  if (append)
    MergeElementColors(*element);
  else
    UpdatePlateColors();
}

int CPageLayout::NextFreeGroup() const {
  std::set<int> used;
  for (const ElementRef& e : elements_) used.insert(e->group);
  if (owner_)
    for (const ElementRef& e : owner_->Pasteboard()) used.insert(e->group);
  int k = 1;
  for (auto it = used.lower_bound(1); it != used.end() && *it == k; ++it) ++k;
  return k;
}

int CPageLayout::FindFreePlace(const DRect& box, int skipSelected, double margin, double& dx, double& dy,
                               int mode) const {
  dx = dy = 0;
  const double w = width_, h = height_;
  if (!std::isfinite(margin)) return 0;
  // Wholly on the pasteboard: it may lie anywhere.
  if (box.x0 > w || box.x1 < 0 || box.y0 > h || box.y1 < 0) return 1;
  FreeAreaList free;
  free.Reset(0, 0, w, h, static_cast<int>(elements_.GetCount()));
  for (const ElementRef& e : elements_) {
    if (skipSelected && e->selected) continue;
    DRect b = DRect::Empty();
    e->GetBox(kBoundsBox, b);
    free.Occupy(b);
  }
  DRect search{box.x0 - margin, box.y0 - margin, box.x1 + margin, box.y1 + margin};
  const int found = free.FindPlace(margin, w, h, mode, search);
  if (!found) return 0;
  dx = search.x0 + margin - box.x0;
  dy = search.y0 + margin - box.y0;
  return 1;
}

void CPageLayout::ShiftSelectedRuns(long places) {
  // Neither kind changes its own order, so the new order follows from how
  // many unselected elements lie below each selected one: that count
  // changes by `places` for every selected element.
  std::vector<std::size_t> selected, unselected;
  std::vector<long> below;
  for (std::size_t i = 0; i < elements_.GetCount(); ++i) {
    if (elements_[i]->selected) {
      selected.push_back(i);
      below.push_back(static_cast<long>(unselected.size()) + places);
    } else {
      unselected.push_back(i);
    }
  }
  CElementRefList order;
  std::size_t k = 0;
  for (std::size_t u = 0; u < unselected.size(); ++u) {
    for (; k < selected.size() && below[k] <= static_cast<long>(u); ++k) order.Add(elements_[selected[k]]);
    order.Add(elements_[unselected[u]]);
  }
  for (; k < selected.size(); ++k) order.Add(elements_[selected[k]]);
  elements_ = std::move(order);
}

bool CPageLayout::MergeElementColors(const CLayoutElement& element) {
  if (!element.inLayoutColors) return false;
  if (colorElements_ == 0) composite_ = separated_ = CPlateColor();
  ++colorElements_;
  CPlateColor record;
  element.GetPlateColors(record, false, true);
  composite_.Merge(record);
  record = CPlateColor();
  if (element.GetPlateColors(record, false, false)) separated_.Merge(record);
  return true;
}

void CPageLayout::UpdatePlateColors() {
  // Fresh records, not just cleared ones, so the result never depends on
  // what the records held before.
  composite_ = separated_ = CPlateColor();
  colorElements_ = 0;
  for (const ElementRef& e : elements_) MergeElementColors(*e);
  if (colorElements_ == 0) {
    composite_.SetName("Black");
    separated_.SetName("Black");
  }
}

void CPageLayout::CollectPlateColors(std::vector<std::string>& names, bool useAliases) const {
  CPlateColor color;
  GetPlateColor(color, useAliases, true);
  if (color.kind == CPlateColor::kPlateList || color.kind == CPlateColor::kSeparationList)
    names.insert(names.end(), color.names.begin(), color.names.end());
  else if (!color.name.empty())
    names.push_back(color.name);
}

void CPageLayout::GetPlateColor(CPlateColor& out, bool useAliases, bool composite) const {
  out.CopyFrom(composite ? composite_ : separated_);
  if (useAliases && owner_) out.ApplyAliases(owner_->aliases);
}

void CPageLayout::SetElementsName(const std::string& text) {
  for (const ElementRef& e : elements_) e->plateName = text;
  UpdatePlateColors();
}

void CPageLayout::Draw(const ViewMapper& mapper, DrawingContext& dc, ScreenBuffer& pixels, const IRect& clientArea,
                       const IRect& clipBox) const {
  const IRect repaint = clipBox.Intersect(clientArea);
  if (repaint.IsEmpty()) return;
  const IRect area = mapper.ConvertRect(0, 0, mapper.layoutPixelsW, mapper.layoutPixelsH, ViewMapper::kLayout,
                                        ViewMapper::kClient);
  dc.SetClipRect(repaint);
  dc.FillRect(repaint, kPasteboardColor);
  dc.FillRect(area.Intersect(repaint), kLayoutColor);
  const Pen oldPen = dc.SelectPen(Pen::Black());
  DrawFrameLines(dc, area, repaint, 1);

  CElementRefList shown;
  GetElements(shown, kOwnElements | kPasteboardElements);
  for (const ElementRef& e : shown) {
    IRect box;
    e->GetDeviceBox(kBoundsBox, box, mapper);
    if (mapper.ConvertRect(box, ViewMapper::kLayout, ViewMapper::kClient).Intersects(repaint))
      e->Draw(mapper, dc, pixels, repaint, pixels.ColumnTable());
  }

  if (owner_) {
    dc.SelectPen({PenStyle::kDot, 1, kGuideColor});
    const RasterOp oldOp = dc.SetRasterOp(RasterOp::kXorPen);
    const BackgroundMode oldMode = dc.SetBackgroundMode(BackgroundMode::kTransparent);
    // A guide that falls on a pixel already drawn is left out: drawn twice
    // with the exclusive-or pen it would vanish. (Guides are kept sorted,
    // but a document may list them in any order.) Only guides that cross
    // the repaint are drawn, and only across it: a small update costs what
    // it shows, not the length of every guide.
    std::set<int> drawn;
    for (double g : owner_->VerticalGuides()) {
      const int x = mapper.DocToDeviceX(g, ViewMapper::kWithDocOrigin, ViewMapper::kClient, ViewMapper::kRoundX);
      if (x < repaint.left || x >= repaint.right || !drawn.insert(x).second) continue;
      dc.MoveTo(x, DotStart(clientArea.top - DotPhase(mapper.scrollY), repaint.top));
      dc.LineTo(x, repaint.bottom);
    }
    drawn.clear();
    for (double g : owner_->HorizontalGuides()) {
      const int y = mapper.DocToDeviceY(g, ViewMapper::kWithDocOrigin, ViewMapper::kClient, ViewMapper::kRoundY);
      if (y < repaint.top || y >= repaint.bottom || !drawn.insert(y).second) continue;
      dc.MoveTo(DotStart(clientArea.left - DotPhase(mapper.scrollX), repaint.left), y);
      dc.LineTo(repaint.right, y);
    }
    dc.SetBackgroundMode(oldMode);
    dc.SetRasterOp(oldOp);
  }
  dc.SelectPen(oldPen);
  dc.TransferBuffer(pixels, repaint);
  dc.ResetClip();
}

void CPageLayout::WritePdf(CSheetPageWriter& writer, PDFIO::Document* document, int layoutNumber,
                           const std::string& plateName) const {
  writer.plateAlternates.clear();
  if (owner_)
    for (const DocWorkFileRef& file : owner_->WorkFiles())
      if (file && file->workFile)
        for (const auto& [name, cmyk] : file->workFile->plateAlternates) writer.plateAlternates.emplace(name, cmyk);
  writer.BeginPage(document, width_ * kPointsPerMillimetre, height_ * kPointsPerMillimetre, layoutNumber,
                   plateName.empty() ? nullptr : plateName.c_str());
  for (const ElementRef& e : elements_)
    if (!e->IsUnavailable()) e->WritePdf(writer);
  writer.EndPage();
}

}  // namespace tessel
