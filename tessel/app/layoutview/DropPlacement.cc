#include "tessel/app/layoutview/DropPlacement.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

#include "tessel/app/frame/PaneDialogs.h"
#include "tessel/model/AddPageElements.h"
#include "tessel/model/DocWorkFile.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/UiSink.h"
#include "tessel/model/WorkFile.h"
#include "tessel/model/WorkFileMessage.h"
#include "tessel/model/WorkFileOperations.h"

namespace tessel {
namespace {

// The id a file gets in a set of its own while it is measured.
constexpr std::uint32_t kMeasuredFileId = 1234;
// Pages put beside the layout keep this far from it (mm).
constexpr double kPasteboardGap = 10;

// A set with one large current layout, as the files are opened into
// while they hover.
struct MeasuringSet {
  CPageLayoutSet set;
  MeasuringSet() {
    set.InsertLayout(0, 10000, 10000, nullptr);
    set.SetCurrentLayout(0, nullptr, 1);
  }
};

bool Finite(double w, double h) { return std::isfinite(w) && std::isfinite(h); }

// A path to name when it does not open as a work file: something there
// that is not a folder. A path that names nothing (gone since the drag
// began) or a folder is no file the operator dropped.
bool NamesAFile(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace

PageElementValues DefaultPlacement(const CPageLayoutSet& set, double x, double y) {
  PageElementValues v;
  v.x = x;
  v.y = y;
  v.transform.Set(set.defaultRotation, set.defaultXMirroring, set.defaultYMirroring, set.defaultScalingX,
                  set.defaultScalingY, set.defaultInverting);
  v.transparent = set.defaultTransparency;
  v.sizeType = set.defaultSizeType;
  v.sizeCorrection = set.defaultSizeCorrection;
  return v;
}

bool MeasureWorkPage(CPageLayoutSet& set, std::uint32_t workFileId, int page, const CPageLayoutSet& defaults,
                     double& width, double& height) {
  if (page < 0 || !set.GetDocWorkPage(workFileId, page)) return false;
  // An element that is never added anywhere: only its boxes are read.
  const ElementRef element(new CPageElement(&set, workFileId, page, 0, DefaultPlacement(defaults, 0, 0)));
  DRect box = DRect::Empty();
  element->GetBox(kBoundsBox, box);
  width = box.Width();
  height = box.Height();
  return true;
}

DroppedFiles MeasureDroppedFiles(const std::vector<std::string>& paths, int separated,
                                 const CPageLayoutSet& defaults) {
  DroppedFiles out;
  for (const std::string& path : paths) {
    // Held open while it is measured, so that the choice of its pages and
    // the measuring set read it once.
    CWorkFile* opened = nullptr;
    if (const int code = OpenWorkFile(path, opened); code != 0 || !opened) {
      if (NamesAFile(path)) out.others.push_back(NotAdded(path, code));
      continue;
    }
    MeasuringSet measuring;
    const DocWorkFileRef file = measuring.set.AddWorkFile(path, kMeasuredFileId, SeparatedFlagFor(path, separated));
    ReleaseWorkFile(opened);
    if (!file) continue;
    out.paths.push_back(path);
    const long long before = out.pages;
    out.pages += static_cast<long long>(file->PageCount());
    if (before == 0 && out.pages == 1)
      MeasureWorkPage(measuring.set, kMeasuredFileId, 0, defaults, out.width, out.height);
    measuring.set.RemoveWorkFile(kMeasuredFileId);
  }
  return out;
}

bool TouchesLayout(const DRect& rect, double layoutWidth, double layoutHeight) {
  return rect.x0 <= layoutWidth && rect.y0 <= layoutHeight && rect.x1 >= 0 && rect.y1 >= 0;
}

DRect PlaceOnePage(const CPageLayout& layout, double gutter, const DRect& rect, bool exact) {
  DRect r = rect;
  if (exact || !TouchesLayout(r, layout.GetWidth(), layout.GetHeight())) return r;
  double dx = 0, dy = 0;
  if (layout.FindFreePlace(r, 0, gutter, dx, dy, 0)) {
    r.x0 += dx, r.x1 += dx;
    r.y0 += dy, r.y1 += dy;
  }
  return r;
}

double PasteboardStep(double layoutLength, double lastPageLength, long long remaining, double pageLength) {
  const double step = remaining > 0 ? (layoutLength - lastPageLength) / static_cast<double>(remaining) : 0;
  return step > 0 ? step : pageLength + kPasteboardGap;
}

namespace {

// One drop in progress: the compound step and what went into it.
class Dropping {
public:
  Dropping(CDocumentTESSEL& document, const NotEnoughPlaceQuestion& ask)
      : doc_(document), set_(document.GetLayoutSet()), ask_(ask) {}

  bool Begin() {
    auto compound = std::make_unique<COpAddPageElements>(&set_);
    compound_ = compound.get();
    if (!doc_.ExecuteTentative(std::move(compound))) {
      compound_ = nullptr;
      return false;
    }
    return true;
  }

  void AddFiles(const std::vector<std::string>& paths, int separated) {
    doc_.ExecuteInCurrent(std::make_unique<COpAddWorkFiles>(&set_, paths, separated));
  }

  bool PlacePage(const DraggedWorkPage& page, double x, double y) {
    const PageElementValues v = DefaultPlacement(set_, x, y);
    const CPlacementTransform& t = v.transform;
    if (!doc_.ExecuteInCurrent(std::make_unique<COpPlaceElement>(
            &set_, page.workFileId, page.pageIndex, x, y, t.orientation, t.xMirror, t.yMirror, t.invert,
            v.transparent, v.sizeType, v.sizeCorrection, t.xScale, t.yScale)))
      return false;
    ++result.placed;
    return true;
  }

  bool NextLayout() {
    auto step = std::make_unique<COpPlaceElement>(&set_, set_.GetCurrentLayoutIndex() + 1);
    const bool creates = step->Creates();
    if (!doc_.ExecuteInCurrent(std::move(step))) return false;
    if (creates) ++result.layoutsMade;
    return true;
  }

  // Shows where the drop stands, then asks how to go on.
  int Ask() {
    Refresh();
    doc_.GetSink().Beep();
    return ask_ ? ask_() : kDialogCancelled;
  }

  void Refresh() {
    if (!compound_) return;
    compound_->RefreshViews(doc_);
    doc_.FlushViewUpdates();
  }

  // The step stays only when it placed something; otherwise the undo and
  // redo lists are left as the drop found them.
  void End() {
    if (!compound_) return;
    // A withdrawn step still tells the views what it touched.
    const std::unique_ptr<CPageLayoutOperation> withdrawn = result.placed == 0 ? doc_.WithdrawTentative() : nullptr;
    Refresh();
    compound_ = nullptr;
  }

  void PlaceSeveral(const std::vector<DraggedWorkPage>& pairs);

  DropResult result;

private:
  CDocumentTESSEL& doc_;
  CPageLayoutSet& set_;
  const NotEnoughPlaceQuestion& ask_;
  COpAddPageElements* compound_ = nullptr;
};

// Free places on the current layout, else one of the answers.
enum PlaceMode : int { kFree = 0, kRow = kPlaceInRow, kNextLayout = kPlaceOnNextLayout, kColumn = kPlaceInColumn };

void Dropping::PlaceSeveral(const std::vector<DraggedWorkPage>& pairs) {
  struct Sized {
    DraggedWorkPage page;
    double w, h;
  };
  // The pages still in the document (and of a size that can be placed).
  std::vector<Sized> pages;
  for (const DraggedWorkPage& pair : pairs) {
    double w = 0, h = 0;
    if (MeasureWorkPage(set_, pair.workFileId, pair.pageIndex, set_, w, h) && Finite(w, h))
      pages.push_back({pair, w, h});
  }
  int mode = kFree;
  bool movedOn = false;
  bool stepKnown = false;
  double along = 0, step = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Sized& p = pages[i];
    const long long remaining = static_cast<long long>(pages.size() - 1 - i);
    for (;;) {
      CPageLayout* layout = set_.GetCurrentLayout();
      if (!layout) return;
      if (mode == kFree) {
        double dx = 0, dy = 0;
        const bool found = layout->FindFreePlace({0, 0, p.w, p.h}, 0, set_.gutter, dx, dy, 1) != 0;
        if (found || layout->CountElements(CPageLayout::kOwnElements) == 0) {
          if (!found) dx = dy = 0;
          PlacePage(p.page, dx, dy);
          break;
        }
        if (movedOn) {
          mode = kNextLayout;
          continue;
        }
        const int answer = Ask();
        if (answer != kRow && answer != kNextLayout && answer != kColumn) {
          result.stopped = true;
          return;
        }
        mode = answer;
        continue;
      }
      if (mode == kNextLayout) {
        if (!NextLayout()) return;
        mode = kFree;
        movedOn = true;
        continue;
      }
      const bool row = mode == kRow;
      if (!stepKnown) {
        const Sized& last = pages.back();
        step = row ? PasteboardStep(layout->GetWidth(), last.w, remaining, p.w)
                   : PasteboardStep(layout->GetHeight(), last.h, remaining, p.h);
        stepKnown = true;
      }
      if (row) PlacePage(p.page, along, -p.h - kPasteboardGap);
      else PlacePage(p.page, -p.w - kPasteboardGap, along);
      along += step;
      break;
    }
  }
}

}  // namespace

DropResult ExecuteDrop(CDocumentTESSEL& document, const DropRequest& request, const NotEnoughPlaceQuestion& ask) {
  CPageLayoutSet& set = document.GetLayoutSet();
  Dropping drop(document, ask);
  if (!set.GetCurrentLayout()) return drop.result;

  std::vector<DraggedWorkPage> pairs;
  if (!request.files.empty()) {
    // The files the document has, and those that still open as work files
    // (one may have gone or changed since it was measured).
    std::vector<std::string> usable;
    for (const std::string& path : request.files) {
      if (set.FindDocWorkFileByPath(path, SeparatedFlagFor(path, request.separated))) {
        usable.push_back(path);
        continue;
      }
      const DroppedFiles now = MeasureDroppedFiles({path}, request.separated, set);
      if (!now.paths.empty()) usable.push_back(path);
      drop.result.refused.insert(drop.result.refused.end(), now.others.begin(), now.others.end());
    }
    if (usable.empty() || !drop.Begin()) return drop.result;
    drop.AddFiles(usable, request.separated);
    for (const std::string& path : usable) {
      const DocWorkFileRef file = set.FindDocWorkFileByPath(path, SeparatedFlagFor(path, request.separated));
      if (!file) continue;
      for (std::size_t i = 0; i < file->PageCount(); ++i) pairs.push_back({file->id, static_cast<int>(i)});
    }
  } else {
    for (const DraggedWorkPage& page : request.pages)
      if (page.pageIndex >= 0 && set.GetDocWorkPage(page.workFileId, page.pageIndex)) pairs.push_back(page);
    if (pairs.empty() || !drop.Begin()) return drop.result;
  }

  if (request.single && pairs.size() == 1) {
    const CPageLayout* layout = set.GetCurrentLayout();
    const DRect r = PlaceOnePage(*layout, set.gutter, request.rect, request.exact);
    if (std::isfinite(r.x0) && std::isfinite(r.y0)) drop.PlacePage(pairs.front(), r.x0, r.y0);
  } else {
    drop.PlaceSeveral(pairs);
  }
  drop.End();
  return drop.result;
}

}  // namespace tessel
