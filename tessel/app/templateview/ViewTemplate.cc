/*
 * Implements the template view: a scroll area whose viewport is the client, a trim-size bar above
 * it, and the command handlers of the template's editing commands. The area hands paints, resizes
 * and left-button presses and double clicks to the view. A resize runs RecalcLayout, which asks
 * the template for its layout at the client's size and sets the scroll ranges. PaintClient then
 * draws the signatures that meet the dirty rectangle, in content pixels offset by the scroll
 * position. Clicks, dialogs and the trim bar change the template only by building an operation and
 * handing it to the document's Execute. The layout set's page-numbering mode switches what a press
 * does and which cursor the client shows.
 */
#include "tessel/app/templateview/ViewTemplate.h"

#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <memory>

#include "platform/AtomicFile.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/UserFeedback.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/controls/QtCatalog.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/drawing/QtDrawingContext.h"
#include "tessel/app/drawing/QtFontMetrics.h"
#include "tessel/app/frame/PaneDialogs.h"
#include "tessel/app/frame/ViewClientArea.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/ImpositionValues.h"
#include "tessel/imposition/JobOperation.h"
#include "tessel/imposition/TemplateDrawing.h"
#include "tessel/imposition/TemplateFile.h"
#include "tessel/imposition/TemplateOperations.h"
#include "tessel/imposition/TemplateView.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/PathUtils.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {

namespace settings {
// Empty means no template folder yet; AskTemplatePath then falls back to the job's folder or the
// home folder.
CRegStringSetting LastTplFolder("LastTplFolder", "");
}  // namespace settings

// The client area with its scroll bars; it hands painting, resizes and
// the wheel to the view.
class TemplateArea final : public ViewClientArea {
public:
  TemplateArea(CViewTemplate& view, QWidget* parent) : ViewClientArea(parent), view_(view) {
    setObjectName(QStringLiteral("TemplateArea"));
    viewport()->setObjectName(QStringLiteral("TemplateClient"));
  }

protected:
  // A paint is handled here alone, and true keeps the base class from handling it again. A resize
  // lays out again so the scroll ranges follow the new size, and returns false so the viewport
  // still handles the resize itself.
  bool viewportEvent(QEvent* event) override {
    switch (event->type()) {
      case QEvent::Paint: view_.PaintClient(static_cast<QPaintEvent*>(event)); return true;
      case QEvent::Resize:
        view_.RecalcLayout();
        viewport()->update();
        return false;
      default: return QAbstractScrollArea::viewportEvent(event);
    }
  }
  // Only the left button reaches the view. The base handler runs in every case afterwards.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton)
      view_.OnPress(event->position().toPoint().x(), event->position().toPoint().y(), event->modifiers());
    QAbstractScrollArea::mousePressEvent(event);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton)
      view_.OnDoubleClick(event->position().toPoint().x(), event->position().toPoint().y());
    QAbstractScrollArea::mouseDoubleClickEvent(event);
  }

private:
  CViewTemplate& view_;
};

// The trim bar sits on top at its own height and the area takes all remaining space; the area
// takes the focus for the view. Zoom In and Zoom Out step the next page number, which does nothing
// outside page numbering. Edit and Delete Signature are enabled only while EditableSignature gives
// a signature, so never in page numbering.
CViewTemplate::CViewTemplate(CDocumentTESSEL& document, const QtFontMetrics& fonts, ScreenPicture* picture)
    : DocumentView(document, ViewKind::kTemplate), fonts_(fonts), picture_(picture) {
  setObjectName(QStringLiteral("ViewTemplate"));
  trimBar_ = new TrimSizeBar(*this, this);
  area_ = new TemplateArea(*this, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(trimBar_);
  column->addWidget(area_, 1);
  setFocusProxy(area_);

  CommandMap& commands = Commands();
  commands.On(cmd::kAddSignature, [this] { OnAddSignature(); });
  commands.On(cmd::kEditSignature, [this] { OnEditSignature(); });
  commands.On(cmd::kDeleteSignature, [this] { OnDeleteSignature(); });
  commands.On(cmd::kPageNumbering, [this] { OnPageNumbering(); });
  commands.On(cmd::kImportTemplate, [this] { OnImportTemplate(); });
  commands.On(cmd::kExportTemplate, [this] { OnExportTemplate(); });
  commands.OnUpdate(cmd::kPageNumbering, [this](CommandUpdate& update) {
    const ImpositionTemplate* tpl = Template();
    update.Enable(tpl && tpl->GetCurrentSignature());
    update.SetCheck(GetDocument().GetLayoutSet().pageNumberingMode ? 1 : 0);
  });
  commands.On(cmd::kEndPageNumbering, [this] { OnEndPageNumbering(); });
  commands.On(cmd::kZoomIn, [this] { StepNextNumber(1); });
  commands.On(cmd::kZoomOut, [this] { StepNextNumber(-1); });
  for (int id : {cmd::kEditSignature, cmd::kDeleteSignature}) {
    commands.OnUpdate(id, [this](CommandUpdate& update) { update.Enable(bool(EditableSignature())); });
  }
}

namespace {

// "Signature%d" or the catalog's text for it when it takes the same number.
std::string NewSignatureName(int index) {
  return CatalogNumberText("TemplatePageData", 5, "Signature%d", index).toStdString();
}

}  // namespace

// The new signature is built and named but not yet in the template. Its one sheet gets pending
// Sheetwise 2 x 2 dimensions, which ApplyDimensions then applies. The dialog edits it in place; on
// Cancel no operation runs and the template never receives it.
void CViewTemplate::OnAddSignature() {
  ImpositionTemplate* tpl = Template();
  if (!tpl) return;
  SignatureRef signature(new Signature(tpl));
  auto sheet = std::make_unique<TemplateSheet>(signature.get());
  sheet->SetPendingDimensions(kSheetwiseTurn, 2, 2);
  sheet->ApplyDimensions(true);
  signature->AddSheet(std::move(sheet));
  signature->SetName(NewSignatureName(tpl->NextSignatureIndex()));
  if (!GetPaneDialogs().EditSignature(this, GetDocument().GetSink(), picture_, *signature, 0, true)) return;
  CDocumentTESSEL& document = GetDocument();
  document.Execute(std::make_unique<COpAddSignature>(&document.GetLayoutSet(), signature));
}

// Import opens an existing file; export may name a new one and gets ".tpl" appended when the typed
// name has no suffix. Cancel or an empty selection gives none.
std::optional<std::filesystem::path> CViewTemplate::AskTemplatePath(bool save) {
  QFileDialog dialog(this, CatalogQString("TemplateView", save ? 3 : 2, save ? "Export Template" : "Import Template"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (save) dialog.setDefaultSuffix(QStringLiteral("tpl"));
  dialog.setNameFilter(CatalogQString("TemplateView", 4, "Template files (*.tpl)"));
  // Always a folder of our own choosing: a file dialog left to itself
  // opens where the program's last file dialog was, such as the mark sets'
  // folder. With no template folder yet, the job's folder once it is
  // saved, else the home folder.
  const std::string& folder = settings::LastTplFolder.Get();
  const std::string& job = GetDocument().GetPathName();
  // A remembered folder that has since been removed is passed over for the next choice.
  if (!folder.empty() && DirectoryExists(folder)) {
    dialog.setDirectory(QString::fromStdString(folder));
  } else if (!job.empty() && DirectoryExists(std::filesystem::path(job).parent_path().string())) {
    dialog.setDirectory(QString::fromStdString(std::filesystem::path(job).parent_path().string()));
  } else {
    dialog.setDirectory(QDir::homePath());
  }
  if (platform::CurrentDialogRunner().DoModal(dialog) != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  const std::filesystem::path path = files.front().toStdString();
  // The folder is stored before the file is read or written, so it is remembered even when that
  // then fails.
  settings::LastTplFolder.Set(path.parent_path().string());
  return path;
}

// Nothing happens without a template or without a chosen file. ImportTemplateFile fills
// `imported`, and only on success does an operation put it in place of the job's template.
void CViewTemplate::OnImportTemplate() {
  const ImpositionTemplate* tpl = Template();
  if (!tpl) return;
  const auto path = AskTemplatePath(false);
  if (!path) return;
  CDocumentTESSEL& document = GetDocument();
  ImpositionTemplateRef imported;
  // A failure has been told to the user; the job keeps its template.
  if (!ImportTemplateFile(*path, tpl->Job(), imported, document.GetSink())) return;
  document.Execute(std::make_unique<COpImportTemplate>(&document.GetLayoutSet(), imported));
}

void CViewTemplate::OnExportTemplate() {
  const ImpositionTemplate* tpl = Template();
  if (!tpl) return;
  const auto path = AskTemplatePath(true);
  if (!path) return;
  UiSink& sink = GetDocument().GetSink();
  // The wait cursor belongs to the try block, so it is gone before the catch block beeps and
  // reports.
  try {
    platform::WaitCursor wait;
    ExportTemplateFile(*path, *tpl);
  } catch (const std::exception& e) {
    sink.Beep();
    sink.ReportFileError(*path, "Cannot write the template file \"" + path->string() + "\": " + platform::WriteFailureReason(e));
  }
}

// Switching needs a current signature; the operation gets 0 when the mode is on and 1 when it is
// off.
void CViewTemplate::OnPageNumbering() {
  const ImpositionTemplate* tpl = Template();
  const SignatureRef current = tpl ? tpl->GetCurrentSignature() : SignatureRef();
  if (!current) return;
  CDocumentTESSEL& document = GetDocument();
  CPageLayoutSet& set = document.GetLayoutSet();
  document.Execute(std::make_unique<COpPageNumberingMode>(&set, current, set.pageNumberingMode ? 0 : 1));
}

// It only ever switches the mode off, never on.
void CViewTemplate::OnEndPageNumbering() {
  if (GetDocument().GetLayoutSet().pageNumberingMode) OnPageNumbering();
}

// The number changes in the layout set directly, not through an operation. With a next number of
// 1, a step of -1 gives max(1, 0) = 1, equal to the old number, so the cursor is not remade and
// nothing is repainted.
void CViewTemplate::StepNextNumber(int step) {
  CPageLayoutSet& set = GetDocument().GetLayoutSet();
  if (!set.pageNumberingMode) return;
  const int next = std::max(1, set.nextPageNumber + step);
  if (next == set.nextPageNumber) return;
  set.nextPageNumber = next;
  MakeNumberCursor(next);
  Client()->update();
}

// A negative number counts as 0, the plain arrow. The box is the width of "99" plus 4 pixels and
// one and a half lines high, centred in the 32-pixel square: a 20-pixel-wide box starts at (32 -
// 20) / 2 = 6. The pixmap has the device pixels, but the painter draws in the 32 logical units.
void CViewTemplate::MakeNumberCursor(int number) {
  numberCursor_ = std::max(0, number);
  if (numberCursor_ == 0) {
    Client()->unsetCursor();
    return;
  }
  constexpr int kSide = 32;
  const qreal ratio = devicePixelRatioF();
  QPixmap picture(QSize(kSide, kSide) * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    const QFontMetrics metrics(p.font());
    const int width = metrics.horizontalAdvance(QStringLiteral("99")) + 4;
    const int height = metrics.height() * 3 / 2;
    const QRect box((kSide - width) / 2, (kSide - height) / 2, width, height);
    p.fillRect(box, Qt::white);
    p.setPen(Qt::black);
    // Shrinking by one pixel keeps the stroked frame inside the filled box.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QString::number(numberCursor_));
  }
  Client()->setCursor(QCursor(picture, kSide / 2, kSide / 2));
}

// No template, or page numbering on, gives a null reference.
SignatureRef CViewTemplate::EditableSignature() const {
  const ImpositionTemplate* tpl = Template();
  if (!tpl || GetDocument().GetLayoutSet().pageNumberingMode) return {};
  return tpl->GetCurrentSignature();
}

// The dialog works on a clone, so Cancel leaves the current signature untouched. It opens at the
// template's current sheet, and OK replaces the current signature with the clone through an
// operation.
void CViewTemplate::OnEditSignature() {
  ImpositionTemplate* tpl = Template();
  const SignatureRef current = EditableSignature();
  if (!current) return;
  SignatureRef edited = current->Clone(tpl);
  if (!GetPaneDialogs().EditSignature(this, GetDocument().GetSink(), picture_, *edited, tpl->GetCurrentSheetIndex(),
                                   false))
    return;
  CDocumentTESSEL& document = GetDocument();
  document.Execute(std::make_unique<COpEditSignature>(&document.GetLayoutSet(), edited));
}

// The operation names the signature by its id; nothing asks the user first.
void CViewTemplate::OnDeleteSignature() {
  const SignatureRef current = EditableSignature();
  if (!current) return;
  CDocumentTESSEL& document = GetDocument();
  document.Execute(std::make_unique<COpDeleteSignature>(&document.GetLayoutSet(), current->Id()));
}

namespace {

// The edits show two decimals: a value within half of the last one is the
// template's own, so a template value with more decimals is never applied
// just because the bar shows it rounded.
bool SameTrim(double shown, double stored) { return std::abs(shown - stored) < 0.005; }

}  // namespace

// Only one operation runs per notification. With the template at 210.004 mm and the edit showing
// 210.00, the difference 0.004 is under 0.005 and the width counts as unchanged. With both edits
// changed, the width is applied and the height waits for a later notification.
void CViewTemplate::ApplyTrimSize() {
  const ImpositionTemplate* tpl = Template();
  if (!tpl) return;
  CDocumentTESSEL& document = GetDocument();
  CPageLayoutSet* set = &document.GetLayoutSet();
  const double width = trimBar_->WidthEdit().GetValue();
  const double height = trimBar_->HeightEdit().GetValue();
  if (!SameTrim(width, tpl->StoredTrimWidth())) {
    // The width goes first. The bar shows the template's values again
    // afterwards; a height the user gave meanwhile is put back into its
    // edit once the edit has finished its notification, not committed, so
    // the next notification applies it.
    if (!SameTrim(height, tpl->StoredTrimHeight())) {
      // The typed height is captured now, before the width's operation runs. The timer has the
      // view as its context, so the call is dropped if the view is gone.
      QTimer::singleShot(0, this, [this, typed = trimBar_->HeightEdit().text()] {
        trimBar_->HeightEdit().setText(typed);
      });
    }
    document.Execute(std::make_unique<COpChangeTrimWidth>(set, width));
  } else if (!SameTrim(height, tpl->StoredTrimHeight())) {
    document.Execute(std::make_unique<COpChangeTrimHeight>(set, height));
  }
}

// Choosing the head position already in use runs no operation.
void CViewTemplate::ApplyHeadPosition(int head) {
  const ImpositionTemplate* tpl = Template();
  if (!tpl || head == tpl->HeadPosition()) return;
  CDocumentTESSEL& document = GetDocument();
  document.Execute(std::make_unique<COpChangeHeadPosition>(&document.GetLayoutSet(), head));
}

QAbstractScrollArea* CViewTemplate::ScrollArea() const { return area_; }
QWidget* CViewTemplate::Client() const { return area_->viewport(); }

IPoint CViewTemplate::ScrollPosition() const {
  return {area_->horizontalScrollBar()->value(), area_->verticalScrollBar()->value()};
}

// The job is found through the layout set; a document without a job has no template.
ImpositionTemplate* CViewTemplate::Template() const {
  ImpositionJob* job = JobOperation::JobOf(&GetDocument().GetLayoutSet());
  return job ? &job->Template() : nullptr;
}

// The layout and scroll ranges exist before the base class's initial update runs. Sending
// kHintTrimBar to every view is what first fills this view's trim bar.
void CViewTemplate::OnInitialUpdate() {
  RecalcLayout();
  DocumentView::OnInitialUpdate();
  GetDocument().GetSink().UpdateAllViews(GetDocument(), kHintTrimBar, 0);
}

// kHintTemplate repaints at once with repaint(); unknown hints only schedule a paint with
// update().
void CViewTemplate::OnUpdate(int hint, long argument) {
  if (hint == kHintTemplatePicture) {
    const CPageLayoutSet& set = GetDocument().GetLayoutSet();
    MakeNumberCursor(set.pageNumberingMode ? set.nextPageNumber : 0);
    Client()->update();
    return;
  }
  if (hint == kHintTrimBar) {
    if (const ImpositionTemplate* tpl = Template())
      trimBar_->SetValues(tpl->StoredTrimWidth(), tpl->StoredTrimHeight(), tpl->HeadPosition());
    return;
  }
  if (hint == kHintTemplate) {
    if (argument != 0) RecalcLayout();
    Client()->repaint();
    return;
  }
  Client()->update();
}

// The template lays out for the client's width and height with offsets 0, 0. With a drawing of 800
// x 1200 in a 600 x 400 client, the horizontal range is 0 to 200 with a page of 600, and the
// vertical range 0 to 800 with a page of 400. A drawing smaller than the client gives a range of 0
// to 0.
ISize CViewTemplate::RecalcLayout() {
  ImpositionTemplate* tpl = Template();
  const QWidget* client = Client();
  const int width = client->width(), height = client->height();
  extent_ = tpl ? tpl->LayoutForView(width, height, 0, 0, fonts_) : ISize{0, 0};
  // A zero client area leaves the last layout and its ranges as they are.
  if (width <= 0 || height <= 0) return extent_;
  QScrollBar* h = area_->horizontalScrollBar();
  QScrollBar* v = area_->verticalScrollBar();
  h->setRange(0, std::max(0, extent_.cx - width));
  h->setPageStep(width);
  v->setRange(0, std::max(0, extent_.cy - height));
  v->setPageStep(height);
  return extent_;
}

// A client point plus the scroll position is the content point the template's hit test expects.
TemplateHit CViewTemplate::HitTest(int x, int y) const {
  const ImpositionTemplate* tpl = Template();
  if (!tpl) return {};
  const IPoint scroll = ScrollPosition();
  return HitTestTemplate(*tpl, x + scroll.x, y + scroll.y, TemplateLabelHeights().sheetLine);
}

// In page numbering a press misses unless it hits a cell of the current signature, and Shift goes
// into the operation. Otherwise the rotation's last argument is true with Ctrl or Shift alone and
// false with both. A plain press selects only when signature or sheet differs from the current
// ones; empty space sends id 0.
void CViewTemplate::OnPress(int x, int y, Qt::KeyboardModifiers modifiers) {
  const ImpositionTemplate* tpl = Template();
  if (!tpl) return;
  const TemplateHit hit = HitTest(x, y);
  CDocumentTESSEL& document = GetDocument();
  CPageLayoutSet* set = &document.GetLayoutSet();
  const bool ctrl = modifiers.testFlag(Qt::ControlModifier), shift = modifiers.testFlag(Qt::ShiftModifier);
  if (set->pageNumberingMode) {
    if (hit.cell < 0 || hit.signature != tpl->GetCurrentSignature().get()) {
      platform::Beep();
      return;
    }
    document.Execute(std::make_unique<COpChangePageNumber>(set, *hit.sheet, hit.cell, hit.front, shift));
  } else if (hit.cell >= 0 && (ctrl || shift)) {
    document.Execute(std::make_unique<COpRotatePage>(set, *hit.sheet, hit.cell, hit.front, !(ctrl && shift)));
  } else if (hit.signature != tpl->GetCurrentSignature().get() || hit.sheet != tpl->GetCurrentSheet()) {
    document.Execute(std::make_unique<COpChangeSignatureSelection>(set, hit.signature ? hit.signature->Id() : 0,
                                                                   hit.sheet ? hit.sheet->Id() : 0));
  }
}

// The tests run in order, so a point on both a column gap and a row gap opens the column gutter.
void CViewTemplate::OnDoubleClick(int x, int y) {
  if (!Template() || GetDocument().GetLayoutSet().pageNumberingMode) return;
  const TemplateHit hit = HitTest(x, y);
  if (hit.sheet && hit.columnGap != kNoGap) {
    EditGutter(hit, true);
  } else if (hit.sheet && hit.rowGap != kNoGap) {
    EditGutter(hit, false);
  } else if (hit.sheet && hit.cell >= 0) {
    EditPage(hit);
  } else if (hit.sheet || hit.signature) {
    // After the click, as a command of its own: the dialog does not open
    // inside the mouse event.
    QTimer::singleShot(0, this, [this] { OnEditSignature(); });
  }
}

// The gutter's halves are read for the clicked side and edited in place by the dialog. repaint()
// draws the highlight before the modal dialog blocks, and the highlight is cleared whatever the
// dialog returns. OK runs one operation with both halves.
void CViewTemplate::EditGutter(const TemplateHit& hit, bool columns) {
  const int gap = columns ? hit.columnGap : hit.rowGap;
  const int side = hit.front ? kFront : kBack;
  const TemplateSheet& sheet = *hit.sheet;
  GutterHalves halves = columns ? sheet.GetXGutter(gap, side) : sheet.GetYGutter(gap, side);
  highlight_ = columns ? hit.columnGapRect : hit.rowGapRect;
  highlightOn_ = true;
  Client()->repaint();
  const bool ok = GetPaneDialogs().GutterParams(this, halves, columns ? 1 : 0);
  highlightOn_ = false;
  Client()->update();
  if (!ok) return;
  CDocumentTESSEL& document = GetDocument();
  CPageLayoutSet* set = &document.GetLayoutSet();
  if (columns) {
    document.Execute(std::make_unique<COpChangeXGutter>(set, sheet, gap, hit.front, halves.first, halves.second));
  } else {
    document.Execute(std::make_unique<COpChangeYGutter>(set, sheet, gap, hit.front, halves.first, halves.second));
  }
}

// The pending marks are set on the model's cell directly, not through an operation, and put back
// to their old values afterwards.
void CViewTemplate::EditPage(const TemplateHit& hit) {
  const int side = hit.front ? kFront : kBack;
  PageCell& cell = hit.sheet->Cell(hit.cell);
  // The edited side shows marked while the dialog is open; the marks are
  // as before once it closes, whatever the dialog did with them.
  const bool wasMarked[2] = {cell.Pending(kFront), cell.Pending(kBack)};
  cell.SetPending(side, true);
  Client()->repaint();
  // The dialog starts from the cell's number for the clicked side and the rotations of both sides,
  // and returns its values in these variables.
  int number = cell.PageNumber(side), front = cell.Rotation(kFront), back = cell.Rotation(kBack);
  const bool ok = GetPaneDialogs().PageParams(this, cell, side, number, front, back);
  cell.SetPending(kFront, wasMarked[0]);
  cell.SetPending(kBack, wasMarked[1]);
  Client()->update();
  if (!ok) return;
  CDocumentTESSEL& document = GetDocument();
  document.Execute(std::make_unique<COpChangePageData>(&document.GetLayoutSet(), *hit.sheet, hit.cell, hit.front,
                                                       number, front, back));
}

// The dirty rectangle is filled with the background even without a template, and drawnSignatures_
// starts at 0 on every paint. The loop expects the signatures ordered top to bottom: it skips
// those ending above the visible part and stops at the first starting below it.
void CViewTemplate::PaintClient(QPaintEvent* event) {
  QPainter painter(Client());
  const QRect r = event->rect();
  painter.fillRect(r, QColor(kBackground.r, kBackground.g, kBackground.b));
  drawnSignatures_ = 0;
  const ImpositionTemplate* tpl = Template();
  if (!tpl) return;
  const IPoint scroll = ScrollPosition();
  // Content pixels: the client point plus the scroll position.
  painter.translate(-scroll.x, -scroll.y);
  // QRect's right() and bottom() are the last pixels, so 1 is added. A 100 x 50 dirty rectangle at
  // (0, 0) with a scroll of (0, 300) gives left 0, top 300, right 100, bottom 350.
  const IRect visible{r.left() + scroll.x, r.top() + scroll.y, r.right() + 1 + scroll.x, r.bottom() + 1 + scroll.y};
  QtDrawingContext dc(painter, fonts_, visible);
  dc.SetViewportOrigin({-scroll.x, -scroll.y});
  const SignatureRef current = tpl->GetCurrentSignature();
  const TemplateSheet* currentSheet = tpl->GetCurrentSheet();
  for (const SignatureRef& signature : tpl->Signatures()) {
    const ViewBox& box = signature->GetViewBox();
    if (box.bottom < visible.top) continue;
    if (box.top >= visible.bottom) break;
    if (drawnSignatures_ > 0) {
      // A line across the visible width parts it from the one before.
      const Pen old = dc.SelectPen(Pen::Black());
      dc.MoveTo(visible.left, box.top);
      dc.LineTo(visible.right, box.top);
      dc.SelectPen(old);
    }
    DrawTemplateSheet(*signature, dc, true, current.get(), currentSheet);
    ++drawnSignatures_;
  }
  if (highlightOn_) {
    // A yellow frame around the gap, crossed with white lines over it.
    painter.resetTransform();
    painter.setClipping(false);
    painter.translate(-scroll.x, -scroll.y);
    painter.setPen(QPen(QColor(kHighlightPen.r, kHighlightPen.g, kHighlightPen.b), 0));
    // A pen width of 0 is Qt's cosmetic pen, one device pixel wide whatever the transform.
    painter.setBrush(QBrush(Qt::white, Qt::DiagCrossPattern));
    // A stroked QRect spans its width plus the pen: the frame covers the
    // pixels left to right - 1 and top to bottom - 1.
    painter.drawRect(QRect(highlight_.left, highlight_.top, highlight_.right - highlight_.left - 1,
                           highlight_.bottom - highlight_.top - 1));
  }
}

}  // namespace tessel
