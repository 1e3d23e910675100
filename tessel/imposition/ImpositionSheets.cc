// Creating the sheet layouts of a built imposition: a layout per printed
// sheet side (both sides on one layout for Work & Turn and Work & Tumble),
// a placed page element per cell side that holds a real page, and the
// elements the sheet's marks make.
#include <algorithm>
#include <string>

#include "common/Numbers.h"

#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/UniqueIds.h"
#include "tessel/model/WorkFile.h"

namespace tessel {

namespace {

// Where a side's content origin lies on the layout its side goes to: the
// back of Work & Turn lies right of the front, that of Work & Tumble below.
double OriginX(const TemplateSheet& sheet, int side) {
  return sheet.LeftMargin(side) + (side == kBack && sheet.WorkStyle() == kWorkAndTurn ? sheet.Width(kFront) : 0);
}

double OriginY(const TemplateSheet& sheet, int side) {
  return sheet.TopMargin(side) + (side == kBack && sheet.WorkStyle() == kWorkAndTumble ? sheet.Height(kFront) : 0);
}

void AddSide(const ImpositionJob& job, const TemplateSheet& sheet, int side, CPageLayout& layout) {
  const double ox = OriginX(sheet, side), oy = OriginY(sheet, side);
  for (int c = 0; c < sheet.CellCount(); ++c)
    if (ElementRef element = job.CreatePageElement(sheet, c, side, ox, oy)) layout.InsertElement(element, false, -1);
  job.CreateSheetMarks(sheet, side, layout, ox, oy);
}

// How far a side's cells reach past the sheet: its margins are negative
// when the cells and gutters need more than the sheet. (Their bleed is
// cut back to the sheet edge; the trim itself is not.)
double CellOverhang(const TemplateSheet& sheet, int side) {
  return std::max({0.0, -sheet.LeftMargin(side), -sheet.RightMargin(side), -sheet.TopMargin(side),
                   -sheet.BottomMargin(side)});
}

// How far the layout's elements (the marks) reach past its edges. Element
// boxes are in mm from the top-left corner.
double ElementOverhang(const CPageLayout& layout) {
  double most = 0;
  const CElementRefList& elements = layout.OwnElements();
  for (std::size_t e = 0; e < elements.GetCount(); ++e) {
    DRect box = DRect::Empty();
    elements[e]->GetBox(kPlacedBox, box);
    if (box.IsEmpty()) continue;
    most = std::max({most, -box.x0, -box.y0, box.x1 - layout.GetWidth(), box.y1 - layout.GetHeight()});
  }
  return most;
}

// Less than this is rounding, not a fault of the template.
constexpr double kOverhangTolerance = 0.01;

void CheckSheetSide(const CPageLayout& layout, double cellOverhang, std::vector<std::string>& warnings) {
  const double overhang = std::max(cellOverhang, ElementOverhang(layout));
  if (overhang <= kOverhangTolerance) return;
  warnings.push_back(layout.name + ": pages or marks reach up to " + common::FormatFixed(overhang, 2) + " mm past the " +
                     common::FormatFixed(layout.GetWidth(), 2) + " x " + common::FormatFixed(layout.GetHeight(), 2) +
                     " mm sheet and are cut off there; enlarge the sheet or reduce the margins");
}

}  // namespace

int ImpositionJob::CreateImposition() {
  if (!set_) return 0;
  set_->RemoveAllLayouts();
  sheetWarnings_.clear();
  CreateImposition(tree_);
  set_->SetCurrentLayout(set_->GetLayoutCount() > 0 ? 0 : -1, nullptr, 1);
  return 1;
}

void ImpositionJob::CreateImposition(const SignatureNodeList& list) {
  for (const auto& node : list) {
    Signature& signature = *node->signature;
    int k = signature.SheetCount() == 1 ? 0 : 1;
    for (int s = 0; s < signature.SheetCount(); ++s, ++k) {
      std::unique_ptr<CPageLayout> front, back;
      TemplateSheet& sheet = signature.Sheet(s);
      CreateSheetLayouts(sheet, front, back, k);
      const bool twoSided = sheet.WorkStyle() != kSingleSided;
      CheckSheetSide(*front, std::max(CellOverhang(sheet, kFront), back || !twoSided ? 0 : CellOverhang(sheet, kBack)),
                     sheetWarnings_);
      if (back) CheckSheetSide(*back, CellOverhang(sheet, kBack), sheetWarnings_);
      set_->AddLayout(std::move(front));
      if (back) set_->AddLayout(std::move(back));
    }
    CreateImposition(node->children);
  }
}

void ImpositionJob::CreateSheetLayouts(TemplateSheet& sheet, std::unique_ptr<CPageLayout>& front,
                                       std::unique_ptr<CPageLayout>& back, int k) const {
  sheet.ComputeBleedRects();
  const int style = sheet.WorkStyle();
  const double width = sheet.Width(kFront) + (style == kWorkAndTurn ? sheet.Width(kBack) : 0);
  const double height = sheet.Height(kFront) + (style == kWorkAndTumble ? sheet.Height(kBack) : 0);
  front = std::make_unique<CPageLayout>(width, height, nullptr, set_);
  back.reset();
  CPageLayout* backSide = nullptr;
  if (style == kSheetwiseTurn || style == kSheetwiseTumble) {
    back = std::make_unique<CPageLayout>(sheet.Width(kBack), sheet.Height(kBack), nullptr, set_);
    backSide = back.get();
  } else if (style == kWorkAndTurn || style == kWorkAndTumble) {
    backSide = front.get();
  }

  const int q = sheet.GetSignature() ? sheet.GetSignature()->FirstSequence() : 0;
  const std::string base = "sheet_" + std::to_string(q) + (k == 0 ? "" : "(" + std::to_string(k) + ")");
  front->name = back ? base + "_front" : base;
  if (back) back->name = base + "_back";

  AddSide(*this, sheet, kFront, *front);
  if (backSide) AddSide(*this, sheet, kBack, *backSide);
}

ElementRef ImpositionJob::CreatePageElement(const TemplateSheet& sheet, int index, int side, double ox,
                                            double oy) const {
  const PageCell& cell = sheet.Cell(index);
  const int n = cell.PageNumber(side);
  if (n <= 0) return {};
  // The run list may have changed since the build; a position that is no
  // real page now is left blank like any other.
  const RunPage* page = GetRunPage(n);
  if (!page || !page->WorkPage()) return {};

  const DRect& r = cell.Rect(side);
  DRect bleed = cell.BleedRect(side);
  // The bleed rectangles of a back on the front's layout were moved into
  // its half; the cell rectangle was not.
  if (side == kBack && sheet.WorkStyle() == kWorkAndTurn)
    bleed.x0 -= sheet.Width(kFront), bleed.x1 -= sheet.Width(kFront);
  if (side == kBack && sheet.WorkStyle() == kWorkAndTumble)
    bleed.y0 -= sheet.Height(kFront), bleed.y1 -= sheet.Height(kFront);
  const double bL = r.x0 - bleed.x0, bT = r.y0 - bleed.y0, bR = bleed.x1 - r.x1, bB = bleed.y1 - r.y1;
  const int orientation = cell.Rotation(side) == template_->HeadPosition() ? 0 : 2;

  const RunPageParams& params = page->GetParams();
  const bool odd = n % 2 == 1;
  double dx = 0, dy = 0;
  if (!params.disableShingling) {
    if (cell.Rotation(kFront) % 2 == 1)
      dy = odd ? 0 : cell.Creep();
    else
      dx = odd ? cell.Creep() : 0;
  }

  // Where the cell's lower-left corner lies on the page, from the page's
  // left and bottom edges.
  double x = 0, y = 0;
  if (params.trimMode == 2) {
    x = dx + (odd ? params.oddTrimLeft : params.evenTrimLeft);
    y = dy + (odd ? params.oddTrimBottom : params.evenTrimBottom);
  } else {
    const CDocWorkPage& work = *page->WorkPage();
    // A page without a trim box is centred as a whole.
    const bool hasTrim = work.workPage && work.workPage->hasTrimBox && !work.trimBox.IsEmpty();
    const DRect trim = hasTrim ? work.trimBox : DRect{0, 0, work.width, work.height};
    x = trim.x0 - (template_->TrimWidth() - trim.Width()) * 0.5 + dx;
    y = (work.height - trim.y1) - (template_->TrimHeight() - trim.Height()) * 0.5 + dy;
  }
  if (orientation == 0)
    x -= bL, y -= bB;
  else
    x -= bR, y -= bT;

  return ElementRef(new CPageElement(CPageElement::Placed{}, set_, page->WorkFileId(), page->Page(),
                                     static_cast<int>(NextUniqueId()), r.x0 - bL + ox, r.y0 - bT + oy,
                                     r.Width() + bL + bR, r.Height() + bT + bB, x, y, orientation));
}

void ImpositionJob::CreateSheetMarks(const TemplateSheet& sheet, int side, CPageLayout& layout, double ox,
                                     double oy) const {
  for (const SheetMarkRef& held : sheet.Marks()) {
    const SheetMarkRef mark = held;  // the mark stays while it makes its elements
    CElementRefList elements;
    mark->GenerateElements(side, layout, ox, oy, elements);
    for (std::size_t i = 0; i < elements.GetCount(); ++i) layout.InsertElement(elements.At(i), false, -1);
  }
}

}  // namespace tessel
