// Where pages dropped on the layout view go, apart from the window: the
// files measured while the pointer hovers, the place of one dropped page,
// and the automatic placing of several pages (free places from the top
// left, then on the next layout, or in a row above or a column left of
// the layout as the user chooses when a layout is full).
//
// A drop is one undo step, "Add page(s)": the files not yet in the
// document are added inside it, then each layout step and page step is
// executed into it. A drop that places nothing (no page left in the
// document, or the first page refused) leaves no step behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tessel/app/layoutview/DragFormats.h"
#include "tessel/model/DRect.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/WorkFileMessage.h"

namespace tessel {

class CDocumentTESSEL;
class CPageLayout;
class CPageLayoutSet;

// A page placed now at (x, y) takes the layout set's defaults.
PageElementValues DefaultPlacement(const CPageLayoutSet& set, double x, double y);

// The width and height (mm) of the bounds box the page would have placed
// with the defaults of `defaults`; false when `set` has no such page.
bool MeasureWorkPage(CPageLayoutSet& set, std::uint32_t workFileId, int page, const CPageLayoutSet& defaults,
                     double& width, double& height);

// Dropped files as measured while they hover: each opened in a set of its
// own (so the document is not touched), as the drop would add it
// (SeparatedFlagFor); those that open as work files are kept, in order,
// with their pages counted, and when they hold one page in all, its size.
// The files that do not open (damaged, empty, no work file) are named in
// `others`, a line each with the reason (NotAdded); folders and paths
// that name nothing are left out.
struct DroppedFiles {
  std::vector<std::string> paths;
  std::vector<NotAddedFile> others;
  long long pages = 0;
  double width = 0, height = 0;  // the one page's, when pages == 1
};
DroppedFiles MeasureDroppedFiles(const std::vector<std::string>& paths, int separated,
                                 const CPageLayoutSet& defaults);

// Whether a rectangle (mm) touches a layout of that size (edges count).
bool TouchesLayout(const DRect& rect, double layoutWidth, double layoutHeight);

// Where one dropped page lands: unless `exact`, a rectangle that touches
// the layout moves to the nearest free place (the gutter kept free around
// it) when there is one; a rectangle wholly on the pasteboard stays.
DRect PlaceOnePage(const CPageLayout& layout, double gutter, const DRect& rect, bool exact);

// The pasteboard row (column) step: the room along the layout less the
// last page, shared among the pages still to come. Not positive (the last
// page, or a page as long as the layout): the page's own length and the
// 10 mm gap, so pages never pile up or run backwards.
double PasteboardStep(double layoutLength, double lastPageLength, long long remaining, double pageLength);

// What a drop places.
struct DropRequest {
  // Files (desktop or File Browser): added to the document first, each as
  // SeparatedFlagFor(path, separated) says; then every page of each, in
  // order.
  std::vector<std::string> files;
  int separated = 0;
  // Pages of the Work Files pane (used when there are no files).
  std::vector<DraggedWorkPage> pages;
  // One page in all: it lands at `rect` (mm, its left-top corner the
  // page's place), `exact` with Alt held.
  bool single = false;
  DRect rect = DRect::Empty();
  bool exact = false;
};

// The answer to "not enough place": a NotEnoughPlaceAnswer, any other
// value stops the drop (the pages placed so far stay).
using NotEnoughPlaceQuestion = std::function<int()>;

struct DropResult {
  int placed = 0;        // pages placed
  int layoutsMade = 0;   // layouts created for them
  bool stopped = false;  // the question was answered by stopping
  // Dropped files that no longer open as work files (changed since they
  // were measured), a line each with the reason; they add nothing.
  std::vector<NotAddedFile> refused;
};

// Executes the drop on the document's current layout (which must exist).
DropResult ExecuteDrop(CDocumentTESSEL& document, const DropRequest& request, const NotEnoughPlaceQuestion& ask);

}  // namespace tessel
