/*
 * Paints a scaled picture of a sheet on which the operator picks where a mark is anchored, and
 * turns mouse moves and left presses into hover and pick changes. The widget keeps a
 * SheetPickerState built on a MarkGrid of the sheet, and paints from a SheetPickerLayout that
 * Layout() rebuilds only when the widget's size changes. paintEvent draws cells, sheet, points or
 * bands according to the state's placement type. Moves update the hovered cell (page-based points
 * only) and the cursor, while a press that hits and that the state accepts repaints and calls the
 * page callback. Outside setters change the state and repaint, and of them only SetPlacementType
 * also notifies the page.
 */
#include "tessel/panes/marks/SheetPositionPicker.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "tessel/imposition/TemplateSheet.h"

namespace tessel {

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kHatchGround(152, 152, 152);
const QColor kSheetGrey(192, 192, 192);

// PixelRect's right and bottom are exclusive, so left 10 and right 14 give a width of 4, covering
// pixels 10 to 13.
QRect ToQt(const PixelRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// Filled rectangles, each with a one-pixel black outline on its own outer
// pixels, as the sheet picture has always been drawn. Plain fills (black,
// then the inside) cost a fraction of stroked outlines on large sheets.
void OutlinedRects(QPainter& p, const std::vector<PixelRect>& rects, const QBrush& fill) {
  for (const PixelRect& r : rects) {
    if (r.IsEmpty()) continue;
    const QRect q = ToQt(r);
    p.fillRect(q, kBlack);
    // The inside is filled only when both sides exceed 2 pixels: a 5x5 rect gets a 3x3 fill inside
    // its black ring, and a 2-pixel-wide one stays all black.
    if (q.width() > 2 && q.height() > 2) p.fillRect(q.adjusted(1, 1, -1, -1), fill);
  }
}

// Bands that are not chosen: solid short ends, dotted long sides, the
// picture beneath showing through.
void Bands(QPainter& p, const std::vector<std::pair<PixelRect, bool>>& bands) {
  std::vector<QLine> sides;
  sides.reserve(2 * bands.size());
  for (const auto& [r, vertical] : bands) {
    if (r.IsEmpty()) continue;
    // rr and b are the last pixel column and row, inclusive, so the edges below land on the rect's
    // own outer pixels.
    const int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
    // A vertical band has solid top and bottom ends and dotted left and right sides; a horizontal
    // one is the other way round.
    if (vertical) {
      p.fillRect(l, t, rr - l + 1, 1, kBlack);
      p.fillRect(l, b, rr - l + 1, 1, kBlack);
      sides.emplace_back(l, t, l, b);
      sides.emplace_back(rr, t, rr, b);
    } else {
      p.fillRect(l, t, 1, b - t + 1, kBlack);
      p.fillRect(rr, t, 1, b - t + 1, kBlack);
      sides.emplace_back(l, t, rr, t);
      sides.emplace_back(l, b, rr, b);
    }
  }
  // One pixel on and one off, with a flat cap so each dot stays a single pixel; all dotted sides
  // go out in one drawLines call.
  QPen dots(kBlack, 1, Qt::CustomDashLine, Qt::FlatCap);
  dots.setDashPattern({1, 1});
  p.setPen(dots);
  p.drawLines(sides.data(), static_cast<int>(sides.size()));
}

// Ordinary points in the face colour; the chosen one black and larger.
void Points(QPainter& p, const std::vector<std::pair<int, int>>& at, const QColor& face) {
  std::vector<PixelRect> squares;
  squares.reserve(at.size());
  // The third argument sizes the square: 2 for ordinary points here, 4 for the chosen one below.
  for (const auto& [x, y] : at) squares.push_back(SheetPickerLayout::PointSquare(x, y, 2));
  OutlinedRects(p, squares, face);
}
void ChosenPoint(QPainter& p, int x, int y) { OutlinedRects(p, {SheetPickerLayout::PointSquare(x, y, 4)}, kBlack); }

void Cells(QPainter& p, const SheetPickerLayout& layout, std::pair<int, int> hatched) {
  std::vector<PixelRect> cells;
  // The product is taken in size_t so a large grid cannot overflow int.
  cells.reserve(static_cast<std::size_t>(layout.Rows()) * static_cast<std::size_t>(layout.Columns()));
  for (int row = 0; row < layout.Rows(); ++row) {
    for (int column = 0; column < layout.Columns(); ++column) {
      if (std::pair{column, row} != hatched) cells.push_back(layout.CellRect(column, row));
    }
  }
  OutlinedRects(p, cells, kWhite);
  const PixelRect cell = layout.CellRect(hatched.first, hatched.second);
  // When the hatched cell's rect is empty, only the white cells are drawn.
  if (cell.IsEmpty()) return;
  // The hatch leaves its ground showing between its lines.
  OutlinedRects(p, {cell}, kHatchGround);
  if (cell.right - cell.left > 2 && cell.bottom - cell.top > 2) {
    // The pattern brush paints only its white lines, leaving the grey ground showing between them.
    p.fillRect(ToQt(cell).adjusted(1, 1, -1, -1), QBrush(kWhite, Qt::DiagCrossPattern));
  }
}

}  // namespace

// none_ is declared before sheet_, so it exists before sheet_ binds to it when the sheet is null.
SheetPositionPicker::SheetPositionPicker(const TemplateSheet* sheet, QWidget* parent)
    : QWidget(parent),
      none_(sheet ? nullptr : std::make_unique<TemplateSheet>(nullptr)),
      sheet_(sheet ? *sheet : *none_),
      grid_(sheet_, kFront),
      state_(grid_) {
  setMouseTracking(true);
}

SheetPositionPicker::~SheetPositionPicker() = default;

const SheetPickerLayout& SheetPositionPicker::Layout() const {
  // layoutSize_ starts at (-1, -1), so the first call always builds the layout; after that it is
  // rebuilt only on a resize.
  if (layoutSize_ != size()) {
    layout_ = SheetPickerLayout(PickerSheetNumbers::Of(sheet_), width(), height());
    layoutSize_ = size();
  }
  return layout_;
}

const QCursor& SheetPositionPicker::PickCursor() {
  // A cross of white-edged black hairs with an open centre square, its hot
  // spot in the middle of the square.
  static const QCursor cursor = [] {
    QPixmap image(32, 32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Drawn twice, white 3 wide and then black 1 wide over it, to give black hairs a white edge.
    // The .5 coordinates centre a 1-pixel line on pixel 15, where the hot spot is.
    auto hairs = [&p](const QColor& colour, int width) {
      p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(15.5, 3), QPointF(15.5, 11));
      p.drawLine(QPointF(15.5, 20), QPointF(15.5, 28));
      p.drawLine(QPointF(3, 15.5), QPointF(11, 15.5));
      p.drawLine(QPointF(20, 15.5), QPointF(28, 15.5));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(12.5, 12.5, 6, 6));
    };
    hairs(kWhite, 3);
    hairs(kBlack, 1);
    // Painting on the pixmap must end before it is turned into a cursor.
    p.end();
    return QCursor(image, 15, 15);
  }();
  return cursor;
}

void SheetPositionPicker::Reset() {
  state_.Reset();
  update();
}

void SheetPositionPicker::SetPlacementType(int type) {
  state_.SetType(type);
  update();
  // Unlike SetPoint and SetLine, a type change is also told to the page.
  TellPage();
}

void SheetPositionPicker::SetPoint(int type, int a, int b) {
  state_.SetPoint(type, a, b);
  update();
}

void SheetPositionPicker::SetLine(int type, int index, int vertical) {
  state_.SetLine(type, index, vertical);
  update();
}

void SheetPositionPicker::TellPage() {
  // With no callback set, nothing is sent.
  if (page_) page_(kControlId, kClickCode);
}

void SheetPositionPicker::UpdateCell(std::pair<int, int> cell) {
  const PixelRect r = Layout().CellRect(cell.first, cell.second);
  // The repaint covers the cell with a 4-pixel margin on each side.
  if (!r.IsEmpty()) update(ToQt(r.Grown(4, 4)));
}

void SheetPositionPicker::SetHovered(std::pair<int, int> cell) {
  const auto old = state_.Hovered();
  state_.SetHovered(cell);
  // The state takes the cell even when it is unchanged; a repaint, of both the old and the new
  // cell, happens only on a change.
  if (old == cell) return;
  UpdateCell(old);
  UpdateCell(cell);
}

void SheetPositionPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor face = palette().color(QPalette::Button);
  p.fillRect(rect(), face);
  const int type = state_.Type();
  const SheetPickerLayout& layout = Layout();
  // With no type or an empty layout, only the face-colour background shows.
  if (type < 0 || layout.Empty()) return;
  const auto chosen = state_.Chosen();
  const auto& x = layout.X();
  const auto& y = layout.Y();
  auto at = [](const std::vector<int>& v, int i) { return v[static_cast<std::size_t>(i)]; };
  auto sheetAt = [](const std::array<int, 3>& v, int i) { return v[static_cast<std::size_t>(i)]; };

  std::vector<std::pair<int, int>> points;
  std::vector<std::pair<PixelRect, bool>> bands;
  switch (type) {
    case kPageBasedPoint: {
      const auto [column, row] = state_.Hovered();
      Cells(p, layout, {column, row});
      // The hovered cell offers a 3x3 set of points: for column 1, row 0, x indices 4 to 6 and y
      // indices 0 to 2. A chosen point is drawn even when it lies outside the hovered cell.
      if (column >= 0 && column < layout.Columns() && row >= 0 && row < layout.Rows()) {
        for (int i = 4 * column; i <= 4 * column + 2; ++i) {
          for (int j = 4 * row; j <= 4 * row + 2; ++j) points.emplace_back(at(x, i), at(y, j));
        }
      }
      Points(p, points, face);
      if (chosen) ChosenPoint(p, at(x, chosen->first), at(y, chosen->second));
      break;
    }
    case kSheetBasedPoint:
      OutlinedRects(p, {layout.Sheet()}, kSheetGrey);
      // Each SheetX value paired with each SheetY value, 3 by 3.
      for (int sx : layout.SheetX()) {
        for (int sy : layout.SheetY()) points.emplace_back(sx, sy);
      }
      Points(p, points, face);
      if (chosen) ChosenPoint(p, sheetAt(layout.SheetX(), chosen->first), sheetAt(layout.SheetY(), chosen->second));
      break;
    case kGutterBasedPoint:
      Cells(p, layout, {-1, -1});
      for (const PickerPosition& g : layout.GutterPoints()) points.emplace_back(at(x, g.first), at(y, g.second));
      Points(p, points, face);
      if (chosen) ChosenPoint(p, at(x, chosen->first), at(y, chosen->second));
      break;
    case kGutterBasedLine:
      Cells(p, layout, {-1, -1});
      for (bool vertical : {true, false}) {
        for (int index : layout.GutterLines(vertical)) bands.emplace_back(layout.GutterLine(index, vertical), vertical);
      }
      Bands(p, bands);
      // A nonzero second index means a vertical line.
      if (chosen) p.fillRect(ToQt(layout.GutterLine(chosen->first, chosen->second != 0)), kBlack);
      break;
    case kSheetBasedLine:
      OutlinedRects(p, {layout.Sheet()}, kSheetGrey);
      for (bool vertical : {true, false}) {
        for (int index = 0; index < 3; ++index) bands.emplace_back(layout.SheetLine(index, vertical), vertical);
      }
      Bands(p, bands);
      if (chosen) p.fillRect(ToQt(layout.SheetLine(chosen->first, chosen->second != 0)), kBlack);
      break;
    case kCollationPlace:
      Cells(p, layout, {-1, -1});
      for (const PickerPosition& c : layout.CollationPlaces()) {
        // A place whose first index is 3 modulo 4 (3, 7, ...) is drawn as a vertical band.
        bands.emplace_back(layout.CollationPlace(c.first, c.second), c.first % 4 == 3);
      }
      Bands(p, bands);
      if (chosen) p.fillRect(ToQt(layout.CollationPlace(chosen->first, chosen->second)), kBlack);
      break;
    default:
      break;
  }
}

void SheetPositionPicker::mouseMoveEvent(QMouseEvent* event) {
  const int type = state_.Type();
  if (type < 0) return;
  const QPoint at = event->position().toPoint();
  const SheetPickerLayout& layout = Layout();
  // Only page-based points follow the cell under the mouse; the hit test then uses that hovered
  // cell.
  if (type == kPageBasedPoint) SetHovered(layout.CellAt(at.x(), at.y()));
  if (layout.Hit(type, state_.Hovered(), at.x(), at.y())) {
    setCursor(PickCursor());
  } else {
    setCursor(Qt::ArrowCursor);
  }
}

void SheetPositionPicker::leaveEvent(QEvent*) {
  const auto old = state_.Hovered();
  state_.Leave();
  // Repaints happen only when leaving changed the hovered cell.
  if (state_.Hovered() != old) {
    UpdateCell(old);
    UpdateCell(state_.Hovered());
  }
}

void SheetPositionPicker::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || state_.Type() < 0) return;
  const QPoint at = event->position().toPoint();
  // A press comes after a move in practice; following the mouse here too
  // keeps a press without one on the cell under it.
  if (state_.Type() == kPageBasedPoint) SetHovered(Layout().CellAt(at.x(), at.y()));
  const auto hit = Layout().Hit(state_.Type(), state_.Hovered(), at.x(), at.y());
  // Nothing happens unless the press hits a position and the state accepts the pick; only then
  // does it repaint and notify the page.
  if (!hit || !state_.Pick(*hit)) return;
  update();
  TellPage();
}

}  // namespace tessel
