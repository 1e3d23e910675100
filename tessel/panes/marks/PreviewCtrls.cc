/*
 * Previews for the mark pages. PreviewContent keeps a private set with one layout, holding at most
 * one work file and one page element of that file. PagePreviewCtrl fits that element into the
 * control and draws it through a shared screen picture. MarkPreviewCtrl shows either such a page
 * or a text label, with a 3×3 grid of anchor points the user can click. Show must come before
 * Turn, and each control refits on resize. A page is drawn only while its file is still current on
 * disk, and a drawing failure leaves only the background.
 */
#include "tessel/panes/marks/PreviewCtrls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cfloat>

#include "tessel/app/drawing/QtDrawingContext.h"
#include "tessel/app/drawing/QtFontMetrics.h"
#include "tessel/app/drawing/ScreenPicture.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/TextMarkElement.h"
#include "tessel/model/UniqueIds.h"
#include "tessel/panes/marks/SheetPositionPicker.h"

namespace tessel {

namespace {

constexpr double kPageLayoutSize = 200;    // millimetres, until a page is shown
constexpr double kMarkLayoutSize = 10000;  // likewise for marks
constexpr int kPageMargin = 20;            // the mapper's fit leaves 10 px each side

// The program's picture when a control was handed it; the controls outside
// the program (tests, benchmarks) share one of their own.
ScreenPicture& PictureOf(ScreenPicture* screen) {
  if (screen) return *screen;
  // This function-local static is made on first use and shared by every control that was given no
  // picture.
  static ScreenPicture own;
  return own;
}

}  // namespace

PreviewContent::PreviewContent(double layoutSize) {
  const int index = set_.AddLayout(std::make_unique<CPageLayout>(layoutSize, layoutSize, nullptr, &set_));
  // The set's only layout is made current so that AddElementToCurrent in Show puts the page
  // element on it.
  set_.SetCurrentLayout(index, nullptr, 0);
  layout_ = set_.GetLayout(index);
}

PreviewContent::~PreviewContent() {
  // Clear uses layout_, so it must run before the layouts are removed.
  Clear();
  set_.RemoveAllLayouts();
}

bool PreviewContent::Show(const std::string& path, int pageIndex, int separated, int sizeType) {
  // The previous element is always removed, even when the same file is kept.
  RemoveElement();
  if (path.empty()) {
    Clear();
    return false;
  }
  // Stepping through the pages of one file keeps it added: adding it again
  // would read every page record of the file for each page shown. A file
  // that changed on disk since is read anew.
  const bool kept = file_ && path == path_ && file_->separated == separated && file_->workFile &&
                    file_->workFile->IsCurrentOnDisk();
  if (!kept) {
    Clear();
    file_ = set_.AddWorkFile(path, NextUniqueId(), separated);
    // A file that could not be added leaves the content empty, with no element.
    if (!file_) return false;
    path_ = path;
    // Another holder may keep the file registered as it was read before
    // the change: that is not what the file is now, and is not shown.
    if (!file_->workFile || !file_->workFile->IsCurrentOnDisk()) {
      Clear();
      return false;
    }
  }
  // A page the file does not have is no element (an image mark may name any).
  if (pageIndex < 0 || static_cast<std::size_t>(pageIndex) >= file_->PageCount()) return false;
  PageElementValues values;
  values.sizeType = sizeType;
  auto* element = new CPageElement(&set_, file_->id, pageIndex, static_cast<int>(NextUniqueId()), values);
  element->bare = 1;
  // elementRef_ and element_ are set here and reset together in RemoveElement.
  elementRef_ = ElementRef(element);
  element_ = element;
  set_.AddElementToCurrent(elementRef_);
  return true;
}

bool PreviewContent::Current() const {
  // True only while an element exists and its file has not changed on disk since it was read;
  // paint checks this before drawing.
  return element_ && file_ && file_->workFile && file_->workFile->IsCurrentOnDisk();
}

std::pair<double, double> PreviewContent::Turn(int sizeType, int orientation) {
  if (!element_) return {0, 0};
  element_->SetSizeType(sizeType, false);
  // The argument is 4 plus the orientation's low two bits; orientation 5 gives 5, the same as
  // orientation 1.
  element_->Rotate(4 + (orientation & 3));
  // The box is moved to the layout's origin, so the layout sized just below holds it exactly.
  element_->SetLeft(1, 0);
  element_->SetTop(1, 0);
  const double w = element_->GetBoxWidth(1), h = element_->GetBoxHeight(1);
  // The layout takes the size of the turned box, so fitting the layout fits the page.
  layout_->SetSize(w, h);
  return {w, h};
}

void PreviewContent::RemoveElement() {
  if (element_) {
    set_.RemoveElement(layout_, element_->id);
    element_ = nullptr;
    elementRef_ = ElementRef();
  }
}

void PreviewContent::Clear() {
  RemoveElement();
  if (file_) {
    set_.RemoveWorkFile(file_->id);
    file_ = DocWorkFileRef();
  }
  path_.clear();
}

void DrawPreview(QWidget& widget, QPainter& painter, const CPageLayout& layout, const ViewMapper& mapper,
                 const IRect& picture, ScreenPicture* program) {
  // The font metrics are built once, from the application font at the first paint.
  static const QtFontMetrics fonts(QApplication::font());
  const IRect client{0, 0, widget.width(), widget.height()};
  // Only the part of the picture inside the control is drawn. The function returns early when that
  // part is empty, or when the screen picture cannot be made the control's size.
  const IRect clip = picture.Intersect(client);
  ScreenPicture& screen = PictureOf(program);
  if (clip.IsEmpty() || !screen.Ensure(client.right, client.bottom)) return;
  ScreenBuffer& buffer = *screen.Buffer();
  // No exception may leave a paint handler: a page whose preview cannot be
  // read leaves the background.
  try {
    QPainter onPicture(&screen.Image());
    QtDrawingContext dc(onPicture, fonts, buffer.Bounds(), &buffer);
    layout.Draw(mapper, dc, buffer, client, clip);
  } catch (...) {
    return;
  }
  // Present, and then copying the clip rectangle, puts only the redrawn part on the widget, at the
  // same position it has in the picture.
  screen.Present(clip);
  const QRect r(clip.left, clip.top, static_cast<int>(clip.Width()), static_cast<int>(clip.Height()));
  painter.drawImage(r, screen.Display(), r);
}

// ---- PagePreviewCtrl ----

PagePreviewCtrl::PagePreviewCtrl(QWidget* parent, ScreenPicture* screen)
    : QWidget(parent), content_(kPageLayoutSize), screen_(screen) {}

PagePreviewCtrl::~PagePreviewCtrl() = default;

int PagePreviewCtrl::ShowPage(const std::string& path, int pageIndex, int separated, int orientation, int sizeType) {
  // The old picture and notice go before the new page is read, so a failed read shows neither.
  picture_ = {};
  notice_.clear();
  content_.Show(path, pageIndex, separated, sizeType);
  FitPage(sizeType, orientation);
  // Show sets an element only when it succeeds, so this is 1 exactly when the page could be shown.
  return content_.Element() ? 1 : 0;
}

void PagePreviewCtrl::FitPage(int sizeType, int orientation) {
  picture_ = {};
  if (content_.Element()) {
    const auto [w, h] = content_.Turn(sizeType, orientation);
    // A box of no size, or a control too small for it, shows nothing.
    if (FitPreviewBox(w, h, width(), height(), kPageMargin)) {
      mapper_.Compute(content_.Layout(), true, {width(), height()}, false, ViewMapper::kFitLayout, 1.0, DBL_MAX,
                      DBL_MAX, nullptr, nullptr);
      // picture_ is the fitted layout's rectangle in client pixels, and it is what paint draws; it
      // stays empty when the box does not fit.
      picture_ = mapper_.ConvertRect(0, 0, mapper_.layoutPixelsW, mapper_.layoutPixelsH, ViewMapper::kLayout,
                                     ViewMapper::kClient);
    }
  }
  update();
}

void PagePreviewCtrl::Clear() {
  content_.Clear();
  picture_ = {};
  notice_.clear();
  update();
}

void PagePreviewCtrl::SetNotice(const QString& notice) {
  notice_ = notice;
  update();
}

bool PagePreviewCtrl::GetPageBoxSizes(double& fullW, double& fullH, double& boxW, double& boxH) const {
  const CPageElement* e = content_.Element();
  // Without a page this returns false and leaves the four outputs untouched.
  if (!e) return false;
  DRect full = DRect::Empty(), box = DRect::Empty();
  e->GetSourceBox(0, full);
  e->GetSourceBox(1, box);
  fullW = full.Width(), fullH = full.Height();
  boxW = box.Width(), boxH = box.Height();
  return true;
}

void PagePreviewCtrl::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), palette().button());
  // The notice is drawn whenever there is no picture to draw, including when the file has changed
  // on disk since it was read.
  if (content_.Current() && !picture_.IsEmpty())
    DrawPreview(*this, painter, content_.Layout(), mapper_, picture_, screen_);
  else if (!notice_.isEmpty())
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, notice_);
}

void PagePreviewCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize refits with size type 0 and orientation 0, not with the values given to the last
  // ShowPage.
  if (content_.Element()) FitPage(0, 0);
}

// ---- MarkPreviewCtrl ----

MarkPreviewCtrl::MarkPreviewCtrl(QWidget* parent, ScreenPicture* screen)
    : QWidget(parent), content_(kMarkLayoutSize), screen_(screen) {
  // Mouse tracking delivers mouseMoveEvent without a button held, so the cursor can change over a
  // point.
  setMouseTracking(true);
}

MarkPreviewCtrl::~MarkPreviewCtrl() = default;

void MarkPreviewCtrl::Load(const std::string& path, int separated, int pageIndex, int rotation, int sizeType, int x,
                           int y) {
  fit_.reset();
  points_ = {};
  overPoint_ = false;
  label_ = ElementRef();
  content_.Show(path, pageIndex, separated, sizeType);
  // Anchor indices outside 0..2 are clamped; for example, 5 becomes 2.
  chosenX_ = std::clamp(x, 0, 2);
  chosenY_ = std::clamp(y, 0, 2);
  Fit(sizeType, rotation);
}

void MarkPreviewCtrl::Fit(int sizeType, int rotation) {
  sizeType_ = sizeType;
  rotation_ = rotation;
  Refit();
}

void MarkPreviewCtrl::ShowLabel(const std::string& text, double fontSize, int rotation, int x, int y) {
  fit_.reset();
  points_ = {};
  overPoint_ = false;
  // A label replaces any page, so the content is cleared.
  content_.Clear();
  label_ = ElementRef();
  chosenX_ = std::clamp(x, 0, 2);
  chosenY_ = std::clamp(y, 0, 2);
  sizeType_ = 0;
  rotation_ = rotation & 3;
  // Empty text, or a font size of 0 or less, makes no label; Refit then has nothing to fit and
  // paint draws only the background.
  if (!text.empty() && fontSize > 0)
    label_ = ElementRef(new CTextMarkElement(&content_.Set(), static_cast<int>(NextUniqueId()), 0, 0, rotation_, text,
                                             fontSize, chosenX_, chosenY_, 0, 0, {}));
  Refit();
}

void MarkPreviewCtrl::Refit() {
  fit_.reset();
  if (label_) {
    // The label's own box, turned as it prints, at its printed size on the
    // screen while that fits: the font size shows as well as the text.
    fit_ = FitPreviewBox(label_->GetBoxWidth(kBoundsBox), label_->GetBoxHeight(kBoundsBox), width(), height(),
                         kMarkPreviewMargin, logicalDpiX() / 25.4);
    if (fit_) {
      // The label is moved to the origin so that the mapper's origin, taken from fit_->rect,
      // places it.
      label_->SetLeft(kBoundsBox, 0);
      label_->SetTop(kBoundsBox, 0);
    }
  } else if (content_.Element()) {
    const auto [w, h] = content_.Turn(sizeType_, rotation_);
    // Turn has already resized the layout to the page's box, and that box is what gets fitted.
    fit_ = FitPreviewBox(w, h, width(), height(), kMarkPreviewMargin);
  }
  if (fit_) {
    // The mapping draws the page exactly where the points are.
    mapper_.SetScale(fit_->scale);
    mapper_.layoutPixelsW = static_cast<int>(fit_->rect.Width());
    mapper_.layoutPixelsH = static_cast<int>(fit_->rect.Height());
    mapper_.originX = fit_->rect.left, mapper_.originY = fit_->rect.top;
    mapper_.scrollX = mapper_.scrollY = 0;
    mapper_.canvasW = width(), mapper_.canvasH = height();
    // The points come from the same rectangle as the mapping, so clicks land where the squares are
    // drawn.
    points_ = ComputeMarkPoints(fit_->rect);
  } else {
    points_ = {};
  }
  update();
}

void MarkPreviewCtrl::Unload() {
  content_.Clear();
  label_ = ElementRef();
  fit_.reset();
  points_ = {};
  overPoint_ = false;
  update();
}

void MarkPreviewCtrl::SetPointsOffered(bool on) {
  pointsOffered_ = on;
  // Withdrawing the points also ends the hover state.
  if (!on) overPoint_ = false;
  update();
}

std::optional<std::pair<int, int>> MarkPreviewCtrl::Hit(int x, int y) const {
  // With no fitted box, or no points offered, nothing can be hit.
  if (!fit_ || !pointsOffered_) return std::nullopt;
  return HitMarkPoint(points_, x, y);
}

void MarkPreviewCtrl::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QBrush face = palette().button();
  painter.fillRect(event->rect(), face);
  // Without a fitted box only the background is drawn.
  if (!fit_) return;
  if (label_) {
    static const QtFontMetrics fonts(QApplication::font());
    QtDrawingContext dc(painter, fonts, {0, 0, width(), height()});
    static_cast<const CTextMarkElement&>(*label_).DrawLabel(mapper_, dc);
  } else if (content_.Current()) {
    DrawPreview(*this, painter, content_.Layout(), mapper_, fit_->rect, screen_);
  } else {
    return;
  }
  if (!pointsOffered_) return;
  painter.setPen(QPen(Qt::black, 1));
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const bool chosen = i == chosenX_ && j == chosenY_;
      // The chosen point's square is 9 px wide and each other square is 5 px (2 * c + 1).
      const int c = chosen ? 4 : 2;
      // From (x - c, y - c) to (x + c + 1, y + c + 1), the outline inside.
      const QRect square(points_.x[i] - c, points_.y[j] - c, 2 * c + 1, 2 * c + 1);
      painter.fillRect(square, chosen ? QBrush(Qt::black) : face);
      // A 1 px pen's drawRect covers one pixel more to the right and down, so the adjusted
      // rectangle keeps the outline inside the filled square.
      painter.drawRect(square.adjusted(0, 0, -1, -1));
    }
  }
}

void MarkPreviewCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The preview is refitted only when it holds a page or a label; an empty preview stays empty.
  if (content_.Element() || label_) Refit();
}

void MarkPreviewCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // The hit test is repeated on every move, and the pick cursor shows only over an offered point.
  overPoint_ = Hit(at.x(), at.y()).has_value();
  if (overPoint_) {
    setCursor(SheetPositionPicker::PickCursor());
  } else {
    setCursor(Qt::ArrowCursor);
  }
}

void MarkPreviewCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  const auto hit = Hit(at.x(), at.y());
  // Clicking the point already chosen emits nothing.
  if (!hit || (hit->first == chosenX_ && hit->second == chosenY_)) return;
  chosenX_ = hit->first, chosenY_ = hit->second;
  update();
  // pointChosen carries the column and then the row, each in 0..2.
  Q_EMIT pointChosen(chosenX_, chosenY_);
}

}  // namespace tessel
