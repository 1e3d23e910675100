// Files and pages dragged into the layout view from outside it: from the
// desktop (a URI list of local files), from the File Browser pane (its
// files) and from the Work Files pane (its pages). The files are opened
// and measured as the drag comes in, apart from the document; one page in
// all follows the pointer as its rectangle (snapped to the guidelines and,
// unless Alt is held, kept on the layout), several pages are placed
// automatically. The drop is one step, "Add page(s)" (DropPlacement.h).
// Dropped files that do not open as work files (damaged, empty) are named
// at the drop, as the Work Files pane names them.
//
// The panes' formats are taken only with this process's token; the drop
// is offered as a copy, so that no source ever deletes a dropped file.
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/UserFeedback.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/PaneDialogs.h"
#include "tessel/app/frame/ShowMessage.h"
#include "tessel/app/layoutview/DropPlacement.h"
#include "tessel/app/layoutview/ViewPlacer.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/RegSettings.h"

namespace tessel {
namespace {

using M = ViewMapper;

bool OnePage(int state) { return state == kMouseDropOneFile || state == kMouseDropOnePage; }
bool IsIncoming(int state) { return state >= kMouseDropOneFile && state <= kMouseDropPages; }

void AcceptAsCopy(QDropEvent* event) {
  if (event->possibleActions().testFlag(Qt::CopyAction)) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->acceptProposedAction();
  }
}

}  // namespace

void CViewPlacer::OnDragEnter(QDragEnterEvent* event) {
  event->ignore();
  incoming_ = Incoming{};
  if (mouseState_ != kMouseIdle || !CurrentLayout() || (frame_ && frame_->ActiveView() != this)) return;
  const QMimeData* mime = event->mimeData();
  if (!mime) return;
  QByteArray bytes[3];
  std::optional<std::string_view> formats[3];
  const char* names[3] = {kMimeUriList, kMimeBrowserFiles, kMimeDragWorkFiles};
  for (int i = 0; i < 3; ++i) {
    if (!mime->hasFormat(QLatin1String(names[i]))) continue;
    bytes[i] = mime->data(QLatin1String(names[i]));
    formats[i] = std::string_view(bytes[i].constData(), static_cast<std::size_t>(bytes[i].size()));
  }
  DropContent content = ReadDrop(formats[0], formats[1], formats[2]);
  CPageLayoutSet& set = GetDocument().GetLayoutSet();
  int state = kMouseIdle;
  if (content.kind == DropContent::kFiles) {
    DroppedFiles files;
    {
      const platform::WaitCursor wait;
      files = MeasureDroppedFiles(content.paths, settings::FileBrowser_AllpageView.Get(), set);
    }
    // Files that do not open are taken too: the drop names them.
    if (files.pages == 0 && files.others.empty()) return;
    content.paths = files.paths;
    incoming_.others = std::move(files.others);
    state = files.pages == 1 ? kMouseDropOneFile : kMouseDropFiles;
    incoming_.width = files.width;
    incoming_.height = files.height;
  } else if (content.kind == DropContent::kPages) {
    // Only pages the document has.
    std::vector<DraggedWorkPage> pages;
    for (const DraggedWorkPage& page : content.pages)
      if (set.GetDocWorkPage(page.workFileId, page.pageIndex)) pages.push_back(page);
    if (pages.empty()) return;
    content.pages = pages;
    state = kMouseDropPages;
    if (pages.size() == 1 &&
        MeasureWorkPage(set, pages[0].workFileId, pages[0].pageIndex, set, incoming_.width, incoming_.height))
      state = kMouseDropOnePage;
  } else {
    return;
  }
  incoming_.content = std::move(content);
  mouseState_ = state;
  AcceptAsCopy(event);
  OnDragMove(event);
}

// The one page centred on the pointer, snapped; false when the pointer
// is not over the client area.
bool CViewPlacer::IncomingRect(QPoint at, Qt::KeyboardModifiers modifiers) {
  if (!Client()->rect().contains(at)) return false;
  const CPageLayoutSet& set = GetDocument().GetLayoutSet();
  const CPageLayout* layout = CurrentLayout();
  const IPoint p = ToLayout(at);
  const double w = incoming_.width, h = incoming_.height;
  const double x = mapper_.DeviceToDocX(p.x, M::kLayout, M::kNoDocOrigin) - w / 2;
  const double y = mapper_.DeviceToDocY(p.y, M::kLayout, M::kNoDocOrigin) - h / 2;
  SnapRules rules;
  rules.snap = settings::FilmView_Snap2Guide.Get() != 0;
  rules.keepInside = !modifiers.testFlag(Qt::AltModifier);
  rules.grab = {SaturateToInt(w / 2 * mapper_.pixelsPerMmX), SaturateToInt(h / 2 * mapper_.pixelsPerMmY)};
  incoming_.rect = SnapToGuides({x, y, x + w, y + h}, mapper_, set.VerticalGuides(), set.HorizontalGuides(),
                                layout->GetWidth(), layout->GetHeight(), rules);
  return true;
}

void CViewPlacer::OnDragMove(QDragMoveEvent* event) {
  if (!IsIncoming(mouseState_) || !CurrentLayout()) {
    event->ignore();
    return;
  }
  const QPoint at = event->position().toPoint();
  UpdateCursorReadout(at);
  PlacerFeedback f;
  if (OnePage(mouseState_) && IncomingRect(at, event->modifiers())) {
    f.kind = PlacerFeedback::kRect;
    f.rect = ToClient(PixelRect(incoming_.rect, mapper_));
  }
  SetFeedback(f);
  AcceptAsCopy(event);
}

void CViewPlacer::OnDragLeave() {
  if (!IsIncoming(mouseState_)) return;
  SetFeedback({});
  UpdateCursorReadout(QPoint(-10000, -10000));
  incoming_ = Incoming{};
  mouseState_ = kMouseIdle;
}

void CViewPlacer::OnDrop(QDropEvent* event) {
  if (!IsIncoming(mouseState_) || !CurrentLayout()) {
    event->ignore();
    return;
  }
  const int state = mouseState_;
  const QPoint at = event->position().toPoint();
  DropRequest request;
  request.separated = settings::FileBrowser_AllpageView.Get();
  if (incoming_.content.kind == DropContent::kFiles) request.files = incoming_.content.paths;
  else request.pages = incoming_.content.pages;
  request.exact = event->modifiers().testFlag(Qt::AltModifier);
  request.single = OnePage(state) && IncomingRect(at, event->modifiers());
  request.rect = incoming_.rect;
  const std::vector<NotAddedFile> others = std::move(incoming_.others);
  SetFeedback({});
  incoming_ = Incoming{};
  mouseState_ = kMouseIdle;
  AcceptAsCopy(event);
  // Files that are no work files are named, as the Work Files pane names
  // them: alone they are refused, beside work files the operator decides.
  if (!others.empty() && !ConfirmFileDrop(request.files.size(), others)) return UpdateCursorReadout(at);
  DropResult result;
  {
    const platform::WaitCursor wait;
    result = ExecuteDrop(GetDocument(), request, [this] { return GetPaneDialogs().NotEnoughPlace(this); });
  }
  if (!result.refused.empty()) ConfirmFileDrop(0, result.refused);
  UpdateCursorReadout(at);
}

}  // namespace tessel
